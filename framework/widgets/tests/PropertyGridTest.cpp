/*
 * Sends made-up mouse and key events to a property grid and checks the values, notices, child
 * widgets and pixels that result. The grid reports to an owner callback that appends to a shared
 * list of notices, and Show empties that list once the first layout is done, so the counts start
 * from the shown state. Tests that click or measure first add their items, then call Show, then
 * ask for rectangles, because positions depend on the layout. Those rectangles are relative to the
 * viewport, so clicks go to View() and pixels are read from a grab of it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/widgets/PropertyGrid.h"
#include "tools/testsupport/Screenshot.h"

namespace {

// Outside a running event loop processEvents leaves deferred deletions waiting, so they are sent
// explicitly. Several rounds are made because handling one event may post another.
void Pump()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    // The first button argument is the one that caused the event, the second the buttons still
    // held after it. That is why a release names the left button but reports none as down.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint pos)
{
    Mouse(w, QEvent::MouseButtonPress, pos);
    Mouse(w, QEvent::MouseButtonRelease, pos);
}

// Follows the order in which Qt delivers a real double click: the second press is replaced by the
// double-click event. The item therefore sees one complete click first.
void DoubleClick(QWidget* w, QPoint pos)
{
    Click(w, pos);
    Mouse(w, QEvent::MouseButtonDblClick, pos);
    Mouse(w, QEvent::MouseButtonRelease, pos);
}

void Key(QWidget* w, int key)
{
    // Space carries its text as a real key press does; the other keys sent through here have none.
    // No release follows.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                    key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(w, &press);
}

// One call to the owner. The item pointer is compared but not followed.
struct Notice {
    int code;
    CPropertyGridItem* item;
};

// A grid in a window with an owner that records what it is told.
class PropertyGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = std::make_unique<CPropertyGrid>();
        grid->resize(420, 400);
        grid->SetOwner([this](int code, CPropertyGridItem* item) { notices.push_back({code, item}); });
        category = grid->AddCategory("Settings");
    }

    // Drops the notices caused by filling and first showing the grid, so call it after the items
    // have been added.
    void Show()
    {
        grid->show();
        Pump();
        notices.clear();
    }

    int ValueChanges(CPropertyGridItem* item) const
    {
        int n = 0;
        // Each comparison adds 0 or 1. The count runs from the last time the list was cleared.
        for (const Notice& x : notices)
            n += x.code == kGridItemValueChanged && x.item == item;
        return n;
    }

    QWidget* View() const { return grid->viewport(); }
    // RGB32 has no transparency, so the colours read from the picture can be compared directly.
    QImage Shot() { return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<CPropertyGrid> grid;
    CPropertyGridCategory* category = nullptr;
    std::vector<Notice> notices;
};

TEST_F(PropertyGridTest, SelectionIsToldOnceForAnItemWhicheverCellIsClicked)
{
    auto* first = category->AddChildItem(new CVDXCustomCheckBoxItem("Outline"));
    auto* second = category->AddChildItem(new CVDXCustomCheckBoxItem("Fill"));
    Show();
    auto selections = [this](CPropertyGridItem* item) {
        int n = 0;
        for (const Notice& x : notices)
            n += x.code == kGridSelectionChanged && x.item == item;
        return n;
    };
    const QRect caption = grid->visualRect(grid->indexFromItem(first, 0));
    const QRect value = first->GetValueRect();
    // Far enough to the right to miss the check box, so a click here is about selection alone.
    const QPoint beside(value.left() + 60, value.center().y());
    Click(View(), caption.center());
    EXPECT_EQ(selections(first), 1);
    Click(View(), beside);  // the same row's value cell: no new selection
    Click(View(), caption.center());
    EXPECT_EQ(selections(first), 1);
    second->Select();
    EXPECT_EQ(selections(second), 1);
    // Selecting an item again counts as new once another item has been selected in between.
    first->Select();
    EXPECT_EQ(selections(first), 2);
}

TEST_F(PropertyGridTest, CheckBoxTogglesByClickInTheBoxDoubleClickAndSpace)
{
    auto* box = category->AddChildItem(new CVDXCustomCheckBoxItem("Show track"));
    Show();
    const QRect vr = box->GetValueRect();
    ASSERT_FALSE(vr.isEmpty());
    // Five pixels from the left edge falls in the box and sixty falls beside it; PtInCheckBox
    // confirms both at the end of the test.
    const QPoint inBox(vr.left() + 5, vr.center().y());
    const QPoint beside(vr.left() + 60, vr.center().y());

    // One click on the box both selects the item and toggles it.
    Click(View(), inBox);
    EXPECT_TRUE(box->GetCheck());
    EXPECT_EQ(ValueChanges(box), 1);
    EXPECT_EQ(grid->currentItem(), box);

    Click(View(), beside);  // a single click beside the box only selects
    EXPECT_TRUE(box->GetCheck());
    EXPECT_EQ(ValueChanges(box), 1);

    DoubleClick(View(), beside);  // a double click anywhere in the value area toggles
    EXPECT_FALSE(box->GetCheck());
    EXPECT_EQ(ValueChanges(box), 2);

    DoubleClick(View(), inBox);  // on the box: the click and the double click, twice
    // The first click turns the box on and the double click turns it off again, so it ends as it
    // began while the count goes from 2 to 4.
    EXPECT_FALSE(box->GetCheck());
    EXPECT_EQ(ValueChanges(box), 4);

    // Keys go to the grid itself, which passes Space on to the current item.
    Key(grid.get(), Qt::Key_Space);
    EXPECT_TRUE(box->GetCheck());
    EXPECT_EQ(ValueChanges(box), 5);

    box->SetCheck(true);  // notifies although nothing changed
    EXPECT_EQ(ValueChanges(box), 6);

    // A disabled item is a read-only one: clicks, double clicks and Space must neither change it
    // nor notify.
    box->SetEnabled(false);
    EXPECT_TRUE(box->GetReadOnly());
    Click(View(), inBox);
    DoubleClick(View(), beside);
    Key(grid.get(), Qt::Key_Space);
    EXPECT_TRUE(box->GetCheck());
    EXPECT_EQ(ValueChanges(box), 6);
    // The hit test is purely about position, so it answers the same for a locked item.
    EXPECT_TRUE(box->PtInCheckBox(inBox));
    EXPECT_FALSE(box->PtInCheckBox(beside));
}

TEST_F(PropertyGridTest, ColourCheckBoxTellsASwatchClickFromABoxClick)
{
    auto* item = category->AddChildItem(new CVDXCustomColorCheckBoxItem("Outline"));
    item->SetColor(255, 0, 0);
    Show();
    EXPECT_EQ(item->GetRed(), 255);
    EXPECT_EQ(item->GetBlue(), 0);
    const QRect vr = item->GetValueRect();
    const QRect swatch = CVDXCustomColorCheckBoxItem::SwatchRect(vr);
    const QPoint inSwatch = swatch.center();
    const QPoint inBox(vr.left() + 5, vr.center().y());

    // Both parts of the item send the same notice, so the owner has to ask IsColorClicked to learn
    // which one was hit. A swatch click leaves the tick alone.
    Click(View(), inSwatch);
    EXPECT_TRUE(item->IsColorClicked());
    EXPECT_FALSE(item->GetCheck());
    EXPECT_EQ(ValueChanges(item), 1);

    Click(View(), inBox);
    EXPECT_FALSE(item->IsColorClicked());
    EXPECT_TRUE(item->GetCheck());
    EXPECT_EQ(ValueChanges(item), 2);

    item->SetColorClicked(true);
    // Setting the tick from code notifies as well. That is the third notice, and the swatch click
    // further down is the fourth.
    item->SetCheck(false);  // clears the swatch click
    EXPECT_FALSE(item->IsColorClicked());

    // A greyed colour of an editable item still reports the swatch click.
    item->EnableColor(false);
    Click(View(), inSwatch);
    EXPECT_TRUE(item->IsColorClicked());
    EXPECT_EQ(ValueChanges(item), 4);

    item->SetEnabled(false);
    // The last click left the flag set. It is cleared first so that a wrongly accepted click would
    // show.
    item->SetColorClicked(false);
    Click(View(), inSwatch);
    Click(View(), inBox);
    EXPECT_FALSE(item->IsColorClicked());
    EXPECT_FALSE(item->GetCheck());
    EXPECT_EQ(ValueChanges(item), 4);
}

TEST_F(PropertyGridTest, ColourSwatchShowsTheColourOrGrey)
{
    auto* item = category->AddChildItem(new CVDXCustomColorCheckBoxItem("Fill"));
    item->SetColor(0, 0, 255);
    Show();
    const QRect swatch = CVDXCustomColorCheckBoxItem::SwatchRect(item->GetValueRect());
    // The middle of the swatch keeps clear of its border.
    const QPoint inner = swatch.center();
    EXPECT_EQ(Shot().pixelColor(inner), QColor(0, 0, 255));
    item->EnableColor(false);
    item->RedrawNow();
    EXPECT_EQ(Shot().pixelColor(inner), QColor(0xCA, 0xC8, 0xBB));
    // The colour is enabled again before the item is locked, which shows that locking alone is
    // enough to grey the swatch.
    item->EnableColor(true);
    item->SetEnabled(false);
    EXPECT_EQ(Shot().pixelColor(inner), QColor(0xCA, 0xC8, 0xBB));
}

TEST_F(PropertyGridTest, HighlightPaintsTheValueAreaLightYellow)
{
    auto* plain = category->AddChildItem(new CVDXCustomGridItem("File name"));
    auto* choice = category->AddChildItem(new CVDXCustomEnumItem("Format"));
    auto* box = category->AddChildItem(new CVDXCustomCheckBoxItem("Sound"));
    Show();
    const QColor yellow(255, 255, 182);
    EXPECT_EQ(ColorFromRef(kGridHighlight), yellow);
    for (CPropertyGridItem* item :
         {static_cast<CPropertyGridItem*>(plain), static_cast<CPropertyGridItem*>(choice),
          static_cast<CPropertyGridItem*>(box)}) {
        // Three pixels in from the top right corner is clear of the text, which starts at the
        // left, so the background is what is read. This first pass makes sure the yellow is not
        // there already.
        const QPoint p = item->GetValueRect().topRight() + QPoint(-3, 3);
        EXPECT_NE(Shot().pixelColor(p), yellow) << item->GetCaption().toStdString();
    }
    plain->SetHighlight(true);
    choice->SetHighlight(true);
    box->SetHighlight(true);
    View()->repaint();
    for (CPropertyGridItem* item :
         {static_cast<CPropertyGridItem*>(plain), static_cast<CPropertyGridItem*>(choice),
          static_cast<CPropertyGridItem*>(box)}) {
        const QPoint p = item->GetValueRect().topRight() + QPoint(-3, 3);
        EXPECT_EQ(Shot().pixelColor(p), yellow) << item->GetCaption().toStdString();
    }
    EXPECT_TRUE(plain->GetHighlight());
    EXPECT_TRUE(choice->GetHighlight());
}

TEST_F(PropertyGridTest, SliderValueTexts)
{
    struct Case {
        int id;
        const char* caption;
        int value;
        const char* text;
    };
    // Id 503 shows the value as a power of two under 1, whatever its sign: -11 and 2 to the 11th
    // give "1/2048 s", and both -5 and 5 give "1/32 s". Id 712 shows tenths, so 3 becomes "0.3",
    // also under another caption. For id 504 the plain number is shown.
    const Case cases[] = {
        {503, "Shutter", 0, "1/1 s"},     {503, "Shutter", -11, "1/2048 s"},
        {503, "Shutter", -5, "1/32 s"},   {503, "Shutter", 5, "1/32 s"},
        {712, "Transparency", 0, "0.0"},  {712, "Transparency", 5, "0.5"},
        {712, "Transparency", 10, "1.0"}, {712, "Arena Transparency", 3, "0.3"},
        {504, "Gain", 42, "42"},          {504, "Gain", -7, "-7"},
    };
    for (const Case& c : cases) {
        auto* slider = category->AddChildItem(new CVDXCustomSliderItem(c.caption, -20, 20));
        slider->SetID(c.id);
        notices.clear();
        slider->SetValue(c.value);
        EXPECT_EQ(slider->GetValue(), c.value);
        // The slider's own GetValue returns the number and hides the base class's, so the shown
        // text has to be asked for by the qualified name.
        EXPECT_EQ(slider->CPropertyGridItem::GetValue().toStdString(), c.text) << c.caption << " " << c.value;
        EXPECT_EQ(ValueChanges(slider), 1);
        slider->SetValue(c.value);  // notifies again although nothing changed
        EXPECT_EQ(ValueChanges(slider), 2);
    }
}

TEST_F(PropertyGridTest, SliderExistsWhileItsItemIsSelectedAndEditable)
{
    auto* first = category->AddChildItem(new CVDXCustomGridItem("Name"));
    auto* slider = category->AddChildItem(new CVDXCustomSliderItem("Brightness", 0, 100));
    slider->SetPageSize(10);
    slider->SetValue(30);
    Show();
    // Nothing is selected yet, so no slider widget exists.
    EXPECT_EQ(slider->GetSlider(), nullptr);

    Click(View(), slider->GetValueRect().center());
    ASSERT_NE(slider->GetSlider(), nullptr);
    QSlider* s = slider->GetSlider();
    const QRect vr = slider->GetValueRect();
    // The value text keeps the width of seven capital X plus 2 pixels, and the slider fills the
    // rest of the cell.
    const int textWidth = QFontMetrics(View()->font()).horizontalAdvance("XXXXXXX");
    EXPECT_EQ(s->geometry().left(), vr.left() + textWidth + 2);
    EXPECT_EQ(s->geometry().right(), vr.right());
    EXPECT_EQ(s->value(), 30);
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 100);
    EXPECT_EQ(s->pageStep(), 10);
    EXPECT_TRUE(s->isVisible());

    notices.clear();
    // Setting the widget's value emits the same change signal as a drag, so the item must follow
    // and notify once.
    s->setValue(55);  // the user drags
    EXPECT_EQ(slider->GetValue(), 55);
    EXPECT_EQ(slider->CPropertyGridItem::GetValue(), "55");
    EXPECT_EQ(ValueChanges(slider), 1);

    // The arrow keys are sent to the grid and move the value by one: 55, 56, 55, 54. These three
    // steps bring the count from 1 to 4.
    Key(grid.get(), Qt::Key_Right);
    EXPECT_EQ(slider->GetValue(), 56);
    Key(grid.get(), Qt::Key_Left);
    Key(grid.get(), Qt::Key_Left);
    EXPECT_EQ(slider->GetValue(), 54);
    EXPECT_EQ(ValueChanges(slider), 4);

    slider->SetValue(12);  // a refresh moves the slider too, without a second notice
    // Moving the widget from code makes it emit its change signal too, which must not come back as
    // another notice.
    EXPECT_EQ(s->value(), 12);
    EXPECT_EQ(ValueChanges(slider), 5);

    Click(View(), first->GetValueRect().center());
    // The item lets go of its slider as soon as the selection leaves it; the Pump that follows
    // completes any deferred deletion. The pointer s is not used after this.
    EXPECT_EQ(slider->GetSlider(), nullptr);
    Pump();

    // A locked item can still be selected but gets no slider. Locking or unlocking it while
    // selected removes or creates the slider at once.
    slider->SetEnabled(false);
    Click(View(), slider->GetValueRect().center());
    EXPECT_EQ(grid->currentItem(), slider);
    EXPECT_EQ(slider->GetSlider(), nullptr);
    slider->SetEnabled(true);
    EXPECT_NE(slider->GetSlider(), nullptr);
    slider->SetEnabled(false);
    EXPECT_EQ(slider->GetSlider(), nullptr);

    // No room beside the text: no slider.
    slider->SetEnabled(true);
    // The selection moves away before the resize, so that selecting the slider item again decides
    // about the room anew.
    grid->setCurrentItem(first);
    // The whole grid is now as wide as the text alone, which leaves the value cell too narrow for
    // text and slider.
    grid->resize(textWidth, 400);
    Pump();
    grid->setCurrentItem(slider);
    EXPECT_LT(slider->GetValueRect().width(), textWidth + 2);
    EXPECT_EQ(slider->GetSlider(), nullptr);
}

TEST_F(PropertyGridTest, ButtonBoxReportsThePressedButton)
{
    auto* item = category->AddChildItem(new CVDXCustom3ButtonBoxItem("Next file"));
    item->SetValue(QStringLiteral("R1.avi"));
    item->SetIconSize(16, 16);
    item->SetButtonTooltip(1, "Edit");
    item->SetButtonTooltip(2, "Reset");
    item->SetButtonTooltip(3, "Browse");
    item->SetButtonIcon(1, QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    Show();
    // -1 means that no button has been pressed; the buttons themselves count from 1.
    EXPECT_EQ(item->GetPressedButton(), -1);
    ASSERT_NE(item->GetButton(2), nullptr);
    EXPECT_EQ(item->GetButton(2)->toolTip(), "Reset");
    EXPECT_TRUE(item->GetButton(3)->isVisible());

    const QRect vr = item->GetValueRect();
    const int fifth = vr.width() / 5;
    // The text keeps two fifths of the cell, and after a gap of 4 pixels three equal buttons share
    // the rest. The 12 covers three gaps of 4: two between buttons and one at the right. For a
    // cell 200 wide, a fifth is 40, the first button starts at 84, and each is (200 - 84 - 12) / 3
    // = 34 wide.
    const int x0 = vr.left() + 2 * fifth + 4;
    const int w = (vr.left() + vr.width() - x0 - 12) / 3;
    EXPECT_EQ(item->GetButton(1)->geometry(), QRect(x0, vr.top() + 1, w, vr.height() - 2));
    EXPECT_EQ(item->GetButton(3)->geometry().left(), x0 + 2 * (w + 4));

    item->GetButton(2)->click();
    EXPECT_EQ(item->GetPressedButton(), 2);
    EXPECT_EQ(ValueChanges(item), 1);
    // Pressing a button notifies but leaves the item's text as it was.
    EXPECT_EQ(item->GetValue(), "R1.avi");

    // A value wider than the room left of the buttons pushes them right instead of lying under them.
    item->SetValue(QStringLiteral("Rat12_0001_long_name.avi"));
    View()->repaint();
    const int textRight = vr.left() + grid->viewport()->fontMetrics().horizontalAdvance(item->GetValue());
    // Makes sure the longer name really reaches past the usual start of the buttons; otherwise the
    // next check would prove nothing.
    ASSERT_GT(textRight, x0);
    EXPECT_GT(item->GetButton(1)->x(), textRight);
    EXPECT_LE(item->GetButton(3)->geometry().right(), vr.left() + vr.width());

    item->EnableButton(3, false);
    EXPECT_FALSE(item->GetButton(3)->isEnabled());
    item->EnableButton(4, false);  // no such button
    item->SetEnabled(false);
    EXPECT_TRUE(item->GetReadOnly());
    for (int b = 1; b <= 3; ++b)
        EXPECT_FALSE(item->GetButton(b)->isEnabled()) << b;
    item->SetEnabled(true);
    EXPECT_TRUE(item->GetButton(1)->isEnabled());

    // Locked while its row was hidden: the buttons made when it shows again stay disabled.
    auto* later = category->AddChildItem(new CVDXCustom3ButtonBoxItem("Background image"));
    later->SetHidden(true);
    later->SetEnabled(false);
    later->SetHidden(false);
    grid->RelayoutItems();
    Pump();
    for (int b = 1; b <= 3; ++b) {
        ASSERT_NE(later->GetButton(b), nullptr) << b;
        EXPECT_FALSE(later->GetButton(b)->isEnabled()) << b;
    }
}

TEST_F(PropertyGridTest, OneButtonSitsInTheRightmostFifthAndFollowsItsRow)
{
    auto* other = grid->AddCategory("Camera");
    other->AddChildItem(new CVDXCustomGridItem("Gain"));
    auto* item = category->AddChildItem(new CVDXCustom3ButtonBoxItem("Background"));
    item->SetButtonCount(1);
    // The category under test has to lie below the other one, so that collapsing the upper one
    // moves its rows.
    grid->insertTopLevelItem(0, grid->takeTopLevelItem(1));  // "Camera" above "Settings"
    // Taking an item out of the tree loses its expanded state, so both categories are expanded
    // again.
    other->setExpanded(true);
    category->setExpanded(true);
    Show();
    grid->RelayoutItems();
    ASSERT_NE(item->GetButton(1), nullptr);
    EXPECT_EQ(item->GetButton(2), nullptr);
    QRect vr = item->GetValueRect();
    const int fifth = vr.width() / 5;
    EXPECT_EQ(item->GetButton(1)->geometry().left(), vr.left() + 4 * fifth + 4);
    // Rounding a fifth down loses at most 3.2 pixels over four fifths, which the gap of 4 makes up
    // for. For a cell 204 wide, 4 * 40 + 4 = 164, against 816 / 5 = 163.
    EXPECT_GT(item->GetButton(1)->geometry().left(), vr.left() + vr.width() * 4 / 5);

    // Collapsing its category hides the button; expanding shows it at the new row.
    category->setExpanded(false);
    Pump();
    EXPECT_FALSE(item->GetButton(1)->isVisible());
    // A hidden button keeps its last position, which serves as the mark to compare with.
    const int oldTop = item->GetButton(1)->geometry().top();
    other->setExpanded(false);
    category->setExpanded(true);
    Pump();
    EXPECT_TRUE(item->GetButton(1)->isVisible());
    vr = item->GetValueRect();
    EXPECT_EQ(item->GetButton(1)->geometry().top(), vr.top() + 1);
    // With the upper category collapsed the row lies higher, so the button must have moved and not
    // merely reappeared in its old place.
    EXPECT_LT(vr.top() + 1, oldTop);

    item->SetHidden(true);
    EXPECT_FALSE(item->GetButton(1)->isVisible());
    item->SetHidden(false);
    EXPECT_TRUE(item->GetButton(1)->isVisible());
}

TEST_F(PropertyGridTest, ChoiceIsSilentWhenSetAndNotifiesWhenTheUserPicks)
{
    auto* choice = category->AddChildItem(new CVDXCustomEnumItem("Format", 1));
    choice->AddConstraint("MJPEG", 0);
    choice->AddConstraint("Uncompressed", 1);
    choice->AddConstraint("H.264", 2);
    choice->SetID(560);
    Show();
    EXPECT_EQ(choice->GetValue(), "Uncompressed");
    // Setting a choice from code is silent, unlike setting a check box or slider, so the owner
    // hears of user picks alone.
    choice->SetEnum(2);
    EXPECT_EQ(choice->GetValue(), "H.264");
    choice->SetEnum(7);  // matches no choice: shows empty
    EXPECT_EQ(choice->GetValue(), "");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(grid->FindItem(560), choice);

    Click(View(), choice->GetValueRect().center());
    Pump();
    // The combo box is looked up as a child of the viewport once the click has selected the item.
    auto* combo = View()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(0);
    // Qt keeps this signal for picks made by the user, so changing the index from code does not
    // send it and the test has to emit it.
    emit combo->activated(0);
    Pump();
    EXPECT_EQ(choice->GetEnum(), 0);
    EXPECT_EQ(choice->GetValue(), "MJPEG");
    EXPECT_EQ(ValueChanges(choice), 1);

    choice->SetEnabled(false);
    // Clears the selection, so that the next click selects the item afresh and would open an
    // editor if one were allowed.
    grid->setCurrentItem(nullptr);
    Click(View(), choice->GetValueRect().center());
    Pump();
    EXPECT_EQ(View()->findChild<QComboBox*>(), nullptr);
}

TEST_F(PropertyGridTest, TextItemReportsTypingAndTheCommittedValue)
{
    auto* prefix = category->AddChildItem(new CVDXCustomGridItem("Prefix"));
    auto* number = category->AddChildItem(new CVDXCustomGridItem("Number"));
    // Three digit places, with an underscore shown for an empty one, so "12" appears as "12_".
    number->SetMask("999;_");
    number->SetValue("12");
    Show();
    Click(View(), prefix->GetValueRect().center());
    Pump();
    auto* edit = View()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, "R");
    QApplication::sendEvent(edit, &typed);
    // Each typed key is reported as an edit in progress. The value and its notice wait until
    // Return commits the text.
    EXPECT_EQ(notices.back().code, kGridEditChanged);
    EXPECT_EQ(notices.back().item, prefix);
    EXPECT_EQ(ValueChanges(prefix), 0);
    Key(edit, Qt::Key_Return);
    Pump();
    EXPECT_EQ(prefix->GetValue(), "R");
    EXPECT_EQ(ValueChanges(prefix), 1);

    Click(View(), number->GetValueRect().center());
    Pump();
    // The editor found before belonged to the other item, so it is looked up again.
    edit = View()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->inputMask(), "999;_");
    EXPECT_EQ(edit->displayText(), "12_");
}

TEST_F(PropertyGridTest, ReadOnlyTextIsGrey)
{
    auto* item = category->AddChildItem(new CVDXCustomGridItem("Folder"));
    // Wide letters give enough pixels of the pure text colour in spite of smoothed edges.
    item->SetValue("WWWWWWWW");
    item->SetEnabled(false);
    Show();
    const QImage shot = Shot();
    const QRect vr = item->GetValueRect();
    EXPECT_GT(testsupport::CountPixelsNear(shot, vr, QColor(128, 128, 128), 12), 5);
    // The value rectangle leaves out the caption, so any near-black pixel in it would come from
    // the value text.
    EXPECT_EQ(testsupport::CountPixelsNear(shot, vr, QColor(0, 0, 0), 40), 0);
}

TEST_F(PropertyGridTest, ALockedCheckBoxLooksGreyed)
{
    // The items form two pairs, plain and coloured. In each the first gets locked and the second
    // stays editable as the reference.
    CVDXCustomCheckBoxItem* items[] = {
        category->AddChildItem(new CVDXCustomCheckBoxItem("AVI File")),
        category->AddChildItem(new CVDXCustomCheckBoxItem("DVT File")),
        category->AddChildItem(new CVDXCustomColorCheckBoxItem("Show Track")),
        category->AddChildItem(new CVDXCustomColorCheckBoxItem("Show Contour")),
    };
    for (CVDXCustomCheckBoxItem* item : items)
        item->SetCheck(true);
    items[0]->SetEnabled(false);
    items[2]->SetEnabled(false);
    Show();
    const QImage shot = Shot();
    // The darkest pixel of the box with its tick: a greyed box has no black in it.
    auto darkest = [&](CPropertyGridItem* item) {
        const QRect vr = item->GetValueRect();
        int least = 255;
        // Covers 13 by 13 pixels around the box, starting one pixel left of the cell.
        for (int y = vr.center().y() - 6; y <= vr.center().y() + 6; ++y)
            for (int x = vr.left() - 1; x < vr.left() + 12; ++x)
                least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    for (int k : {0, 2}) {
        SCOPED_TRACE(items[k]->GetCaption().toStdString());
        // Comparing with the editable neighbour avoids fixed shades, which depend on the widget
        // style. The margin of 40 keeps small differences from passing.
        EXPECT_GT(darkest(items[k]), darkest(items[k + 1]) + 40);
    }
}

TEST_F(PropertyGridTest, DemoGridWithEveryItemType)
{
    grid->resize(460, 330);
    auto* camera = grid->AddCategory("Camera");
    auto* shutter = camera->AddChildItem(new CVDXCustomSliderItem("Shutter", -11, -5));
    shutter->SetID(CVDXCustomSliderItem::kShutterItemId);
    shutter->SetPageSize(1);
    shutter->SetValue(-8);
    auto* gain = camera->AddChildItem(new CVDXCustomSliderItem("Transparency", 0, 10));
    gain->SetPageSize(1);
    gain->SetValue(6);
    auto* format = camera->AddChildItem(new CVDXCustomEnumItem("Video Format", 1));
    format->AddConstraint("640 x 480", 1);
    format->AddConstraint("320 x 240", 2);
    format->SetHighlight(true);
    auto* box = category->AddChildItem(new CVDXCustomCheckBoxItem("Show Track"));
    box->SetCheck(true);
    auto* colour = category->AddChildItem(new CVDXCustomColorCheckBoxItem("Tracking Color 1"));
    colour->SetColor(220, 40, 40);
    colour->SetCheck(true);
    auto* grey = category->AddChildItem(new CVDXCustomColorCheckBoxItem("Tracking Color 2"));
    grey->SetColor(40, 200, 40);
    // Greys the swatch while the item itself stays editable, so the picture holds both kinds of
    // swatch.
    grey->EnableColor(false);
    auto* name = category->AddChildItem(new CVDXCustomGridItem("File Name Prefix"));
    name->SetValue("Rat");
    name->SetHighlight(true);
    auto* next = category->AddChildItem(new CVDXCustom3ButtonBoxItem("Next File"));
    next->SetValue("Rat_0001.avi");
    next->SetButtonIcon(1, QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
    next->SetButtonIcon(2, QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    next->SetButtonIcon(3, QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto* one = category->AddChildItem(new CVDXCustom3ButtonBoxItem("Background"));
    one->SetValue("No image");
    one->SetButtonCount(1);
    one->SetButtonIcon(1, QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton));
    auto* locked = category->AddChildItem(new CVDXCustomGridItem("Recording Folder"));
    locked->SetValue("/data/recordings/");
    locked->SetEnabled(false);
    Show();
    // A slider exists just for the selected item, so one is selected to get it into the picture.
    grid->setCurrentItem(gain);
    Pump();
    ASSERT_NE(gain->GetSlider(), nullptr);

    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(grid.get(), "framework_property_grid", &shot).isEmpty());
    // Every row shows: the yellow highlight, the swatch colours and the caption texts.
    const QPoint origin = View()->mapTo(grid.get(), QPoint(0, 0));
    EXPECT_EQ(
        shot.pixelColor(CVDXCustomColorCheckBoxItem::SwatchRect(colour->GetValueRect()).center() + origin),
        QColor(220, 40, 40));
    EXPECT_EQ(shot.pixelColor(name->GetValueRect().topRight() + QPoint(-3, 3) + origin),
              QColor(255, 255, 182));
    // Counts dark pixels in the left 160 columns over the full height, where the captions are
    // drawn.
    EXPECT_GT(testsupport::CountPixelsNear(shot, QRect(0, 0, 160, shot.height()), QColor(0, 0, 0), 60), 200);
}

}  // namespace
