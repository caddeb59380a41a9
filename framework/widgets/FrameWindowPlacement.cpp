/*
 * Records where the main window stands and puts it back. ReadFrom stores the normal rectangle, the
 * show state and Qt's own geometry record; ApplyTo tries that record first and uses the rectangle,
 * passed through FitToScreens, only when the record is missing or rejected. ShowWithSavedPlacement
 * joins the two: it applies, shows, reads back, then sets the theme and title bars.
 */
#include "framework/widgets/FrameWindowPlacement.h"

#include "framework/widgets/ZentMainFrame.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect FitToScreens(QRect r)
{
    // One side that is too small raises both to at least the minimum: 50 x 900 becomes 640 x 900.
    if (r.width() < 100 || r.height() < 100)
        r.setSize(r.size().expandedTo(QSize(640, 480)));
    // Keep the window on the screens that exist now.
    QScreen* best = nullptr;
    int bestArea = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect i = s->availableGeometry().intersected(r);
        int area = i.isValid() ? i.width() * i.height() : 0;
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    if (!best || bestArea <= 0)
        best = QGuiApplication::primaryScreen();
    if (best) {
        QRect avail = best->availableGeometry();
        // Shrinking comes first, so that a move to one edge cannot push the other out. On a 1920 x
        // 1080 area at the origin, a 640 wide window at x 1800 reaches to 2439 and is moved back
        // to x 1280.
        r.setWidth(std::min(r.width(), avail.width()));
        r.setHeight(std::min(r.height(), avail.height()));
        if (r.right() > avail.right())
            r.moveRight(avail.right());
        if (r.bottom() > avail.bottom())
            r.moveBottom(avail.bottom());
        if (r.left() < avail.left())
            r.moveLeft(avail.left());
        if (r.top() < avail.top())
            r.moveTop(avail.top());
    }
    return r;
}

void ShowWindowByCommand(QWidget* window, int showCmd)
{
    switch (showCmd) {
    case 0:
        window->hide();
        break;
    case 3:
        window->showMaximized();
        break;
    case 2:
    case 6:
    case 7:
        window->showMinimized();
        break;
    default:
        // show() alone would keep a minimised or maximised state.
        if (window->isMinimized() || window->isMaximized())
            window->showNormal();
        else
            window->show();
        break;
    }
}

bool FrameWindowPlacement::ReadFrom(QWidget* window)
{
    if (!window)
        return false;
    QRect r = window->normalGeometry();
    if (!r.isValid())
        r = window->geometry();
    flags = 0;
    showCmd = window->isMaximized() ? 3 : 1;
    // As Windows reports them: a filled record has the unused positions at (-1, -1).
    ptMinPosition_x = ptMinPosition_y = -1;
    ptMaxPosition_x = ptMaxPosition_y = -1;
    rcNormalPosition_x = r.x();
    rcNormalPosition_y = r.y();
    // The far edges are one past QRect::right() and bottom(), so ApplyTo's subtraction gives the
    // size back: x 100 and width 800 store 900.
    rcNormalPosition_x2 = r.x() + r.width();
    rcNormalPosition_y2 = r.y() + r.height();
    geometry = window->saveGeometry().toBase64().toStdString();
    filled = true;
    return true;
}

bool FrameWindowPlacement::ApplyTo(QWidget* window) const
{
    if (!IsFilled() || !window)
        return false;
    // The window's own record knows its screen and frame; a damaged one falls back to the
    // rectangle.
    if (!geometry.empty() &&
        window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry))))
        return true;
    const QRect r = FitToScreens(
        QRect(QPoint(rcNormalPosition_x, rcNormalPosition_y),
              QSize(rcNormalPosition_x2 - rcNormalPosition_x, rcNormalPosition_y2 - rcNormalPosition_y)));
    // Wayland lets a program choose only its size.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->resize(r.size());
    else
        window->setGeometry(r);
    return true;
}

bool CZentMainFrame::ShowWithSavedPlacement(int showCmd)
{
    // The placement goes on before the window is shown, and the saved show state overrides the
    // caller's; the argument counts only when there is no record or the frame is not created yet.
    if (m_placement.IsFilled() && m_bCreated) {
        m_placement.ApplyTo(this);
        showCmd = m_placement.showCmd;
    }
    ShowWindowByCommand(this, showCmd);
    m_placement.ReadFrom(this);
    int theme = m_guiOptions.m_nTheme;
    // The theme and title bar options held in m_guiOptions take effect here. A number that matches
    // neither blue theme gives Icy Grey.
    SetTheme(theme == THEME_ZENTOR_BLUE_VISTA ? THEME_ZENTOR_BLUE_VISTA
                 : theme == THEME_ZENTOR_BLUE ? THEME_ZENTOR_BLUE
                                              : THEME_ICY_GREY);
    SetHideTitleBars(m_guiOptions.m_bHideTitleBars);
    return true;
}
