#pragma once
// Mouse events sent straight to a widget, shaped as the window system delivers them: a move
// names no button of its own, only the ones held down.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

// `button` is the one pressed or released, or the one held during a move (Qt::NoButton: none).
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress || type == QEvent::MouseMove
        ? Qt::MouseButtons(button)
        : Qt::NoButton;
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A left-button drag from one point to another, in `steps` moves.
inline void DragMouse(QWidget* w, QPoint from, QPoint to, int steps = 4)
{
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int k = 1; k <= steps; ++k)
        SendMouse(w, QEvent::MouseMove, from + (to - from) * k / steps, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

}  // namespace testsupport
