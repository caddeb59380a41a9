#pragma once
// Checks that a screenshot of a main frame shows what a person would see: menu titles, toolbar
// icons, pane titles, label texts. A blank grab fails them. Widget-level questions (colours,
// text colour, buttons shown) are in Screenshot.h.
#include <gtest/gtest.h>

#include "tools/testsupport/Screenshot.h"

#include <QDockWidget>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QRect>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace picturecheck {

// The rectangle of a widget's area in a grab of `top` (grabs are in device pixels).
inline QRect AreaIn(const QImage& shot, const QWidget* top, const QWidget* widget, QRect area)
{
    const QPoint origin = widget->mapTo(top, area.topLeft());
    const qreal dpr = shot.devicePixelRatio();
    const QRect r(QPoint(int(origin.x() * dpr), int(origin.y() * dpr)),
                  QSize(int(area.width() * dpr), int(area.height() * dpr)));
    return r & shot.rect();
}

inline QRect AreaIn(const QImage& shot, const QWidget* top, const QWidget* widget)
{
    return AreaIn(shot, top, widget, widget->rect());
}

// The colour most pixels of the rectangle have: its background.
inline QRgb Background(const QImage& shot, const QRect& r)
{
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y)];
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}

// Pixels of the rectangle far from its background in some channel: glyphs, icons, lines
// (gradients and anti-aliased edges stay under the distance).
inline int InkPixels(const QImage& shot, const QRect& r, int distance = 80)
{
    const QRgb bg = Background(shot, r);
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(bg)), std::abs(qGreen(p) - qGreen(bg)),
                                    std::abs(qBlue(p) - qBlue(bg))});
            if (d > distance)
                ++ink;
        }
    return ink;
}

// Every title of the menu bar is drawn.
inline void ExpectMenuTitlesDrawn(const QImage& shot, QMainWindow& frame)
{
    QMenuBar* bar = frame.menuBar();
    ASSERT_FALSE(bar->actions().isEmpty());
    for (QAction* menu : bar->actions())
        EXPECT_GT(InkPixels(shot, AreaIn(shot, &frame, bar, bar->actionGeometry(menu))), 10)
            << "menu " << menu->text().toStdString();
}

// The toolbar shows its buttons.
inline void ExpectToolbarDrawn(const QImage& shot, QMainWindow& frame, const QToolBar* toolbar)
{
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(toolbar->isVisible()) << toolbar->objectName().toStdString();
    // Greyed buttons of disabled commands are drawn too, paler than the enabled ones.
    EXPECT_GT(InkPixels(shot, AreaIn(shot, &frame, toolbar), 40), 40) << toolbar->objectName().toStdString();
}

// The dock's title text is drawn in its title bar.
inline void ExpectDockTitleDrawn(const QImage& shot, QMainWindow& frame, const QDockWidget* dock)
{
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(dock->isVisible()) << dock->windowTitle().toStdString();
    ASSERT_NE(dock->widget(), nullptr);
    const int titleHeight = dock->widget()->geometry().top();
    ASSERT_GT(titleHeight, 5) << dock->windowTitle().toStdString();
    const int textWidth = QFontMetrics(dock->font()).horizontalAdvance(dock->windowTitle()) + 12;
    const QRect title(0, 0, std::min(textWidth, dock->width()), titleHeight);
    EXPECT_GT(InkPixels(shot, AreaIn(shot, &frame, dock, title)), 15) << dock->windowTitle().toStdString();
}

// The label's text is drawn inside its frame.
inline void ExpectLabelDrawn(const QImage& shot, QWidget& top, const QLabel* label)
{
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible()) << label->text().toStdString();
    EXPECT_GT(InkPixels(shot, AreaIn(shot, &top, label, label->contentsRect())), 10)
        << label->text().toStdString();
}

}  // namespace picturecheck
