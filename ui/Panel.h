#pragma once
// A panel whose painting, mouse-down and double click are handed to the window that holds it.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
