/*
 * Drives the colour picker button and its popup grid with hand-made mouse and key events, then
 * checks the chosen colour, the number of notifications and when the popup goes away. The events
 * go straight to the popup, so no real pointer or keyboard focus is needed. Two tests open the
 * popup through a picker, and the last one builds a popup alone to check its geometry. The popup
 * is expected to be gone only after the event loop has run, so processEvents comes before those
 * checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "framework/widgets/ColorPicker.h"
#include "platform/ColorRef.h"
#include "tools/testsupport/Screenshot.h"

namespace {

// sendEvent delivers at once, so the widget has handled both events when this returns. The
// position is in the widget's own coordinates.
void Click(QWidget* w, QPoint pos)
{
    QPointF local(pos), global(w->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The last button argument is the set still held down, which is empty once the left button is
    // released.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// No release follows: the popup is expected to act on the press alone.
void Key(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

}  // namespace

TEST(ColorPicker, ChoosingACellSetsTheColourAndNotifiesOnce)
{
    QWidget dialog;
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(new QLabel("Marker colour:"));
    auto* picker = new CZentColorPicker(&dialog);
    layout->addWidget(picker);
    picker->SetColor(platform::RGBtoColorRef(0, 0, 255));
    dialog.show();

    std::vector<uint32_t> changes;
    QObject::connect(picker, &CZentColorPicker::colorChanged, [&](uint32_t c) { changes.push_back(c); });

    picker->click();
    CXTColorPopupEx* popup = picker->Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(changes.empty());  // opening is not a choice
    // The popup opens below the button.
    EXPECT_GE(popup->pos().y(), picker->mapToGlobal(QPoint(0, picker->height())).y());
    // The current colour is the highlighted cell.
    EXPECT_EQ(CXTColorPopupEx::StandardColors()[static_cast<size_t>(popup->HotIndex())].colorRef,
              platform::RGBtoColorRef(0, 0, 255));

    // The canvas must hold the dialog and the popup, which starts at the button's x and may be
    // wider than the dialog. Each is grabbed by itself because they are separate windows.
    QImage screen(std::max(dialog.width(), picker->x() + popup->width()) + 8,
                  picker->y() + picker->height() + popup->height() + 8, QImage::Format_ARGB32);
    screen.fill(dialog.palette().color(QPalette::Window));
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter p(&screen);
        p.drawPixmap(0, 0, dialog.grab());
        p.drawPixmap(picker->x(), picker->y() + picker->height() + 1, popup->grab());
    }
    QLabel shot;
    shot.setPixmap(QPixmap::fromImage(screen));
    shot.resize(screen.size());
    testsupport::SaveScreenshot(&shot, "color_picker_open");

    // Red is the first cell of the third row.
    const int red = 2 * CXTColorPopupEx::kColumns;
    Click(popup, popup->CellRect(red).center());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], platform::RGBtoColorRef(255, 0, 0));
    EXPECT_EQ(picker->GetColor(), platform::RGBtoColorRef(255, 0, 0));
    QApplication::processEvents();
    EXPECT_EQ(picker->Popup(), nullptr);  // closed and deleted itself
}

TEST(ColorPicker, KeyboardChoiceAndEscape)
{
    CZentColorPicker picker;
    picker.SetColor(0x00FFFFFFu);  // white, the last cell
    picker.show();
    int notified = 0;
    uint32_t last = 0;
    QObject::connect(&picker, &CZentColorPicker::colorChanged, [&](uint32_t c) {
        ++notified;
        last = c;
    });

    picker.ShowPopup();
    ASSERT_NE(picker.Popup(), nullptr);
    Key(picker.Popup(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(picker.Popup(), nullptr);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(picker.GetColor(), 0x00FFFFFFu);

    picker.ShowPopup();
    Key(picker.Popup(), Qt::Key_Right);  // wraps to black, the first cell
    // Down moves one whole row, from index 0 to index kColumns.
    Key(picker.Popup(), Qt::Key_Down);  // dark red
    Key(picker.Popup(), Qt::Key_Return);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(last, platform::RGBtoColorRef(128, 0, 0));
}

TEST(ColorPicker, PopupShowsOnlyTheGrid)
{
    CXTColorPopupEx popup(0);
    // QRect::bottom() is the last pixel row inside the cell, so a cell with top 10 and height 18
    // has bottom 27 but ends at 28. That is why the expected height adds 1 before the margin.
    const QRect lastCell = popup.CellRect(static_cast<int>(CXTColorPopupEx::StandardColors().size()) - 1);
    // No strip below the grid: the popup ends one margin under the last row.
    EXPECT_EQ(popup.sizeHint().height(), lastCell.bottom() + 1 + CXTColorPopupEx::kMargin);
    EXPECT_EQ(popup.Rows(), 5);
    // The corner lies in the margin, which belongs to no cell.
    EXPECT_EQ(popup.IndexAt(QPoint(0, 0)), -1);
    EXPECT_EQ(popup.IndexAt(popup.CellRect(9).center()), 9);
}
