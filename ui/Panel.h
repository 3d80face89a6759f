#pragma once
// A panel whose painting, mouse-down, double click and keys are handed to the window that holds it.
#include <QFrame>
#include <functional>

class QPainter;

class TPanel : public QFrame {
public:
    explicit TPanel(QWidget* parent = nullptr) : QFrame(parent) {}

    // Paints over the panel after its frame; errors go to the program's error display.
    std::function<void(QPainter&)> OnPaint;
    // Any mouse button pressed at x, y (panel coordinates).
    std::function<void(int x, int y)> OnMouseDown;
    // A double click; when unset, the second click counts as another mouse-down.
    std::function<void()> OnDblClick;
    // A key pressed while the panel has the focus (give it a focus policy); true when handled.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The panel is repainted when it gains or loses the focus, so that it can show it.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
