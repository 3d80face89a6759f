/*
 * Passes a QFrame's paint, mouse-press, double-click and key events to the optional callbacks of
 * the window that holds it, each run through Handler. Where a callback is unset, the frame's
 * default handling applies. A change of focus triggers a repaint.
 */
#include "ui/Panel.h"

#include "ui/Handler.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!OnPaint) return;
    QPainter painter(this);
    Handler([this](QPainter& p) { OnPaint(p); })(painter);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    if (!OnMouseDown) return QFrame::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    Handler([this](const QPoint& p) { OnMouseDown(p.x(), p.y()); })(pos);
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the left button double-clicks; any other button's second press is a plain press.
    if (!OnDblClick || event->button() != Qt::LeftButton) return mousePressEvent(event);
    Handler([this] { OnDblClick(); })();
}

void TPanel::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    if (OnKeyDown)
        Handler([this, &handled](int key, Qt::KeyboardModifiers m) { handled = OnKeyDown(key, m); })(
            event->key(), event->modifiers());
    // QFrame sees the key only when the callback did not report it handled, so unhandled keys
    // still reach the parent.
    if (!handled) QFrame::keyPressEvent(event);
}

void TPanel::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update();
}

void TPanel::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}
