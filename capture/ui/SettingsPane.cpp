/*
 * Shows the camera, recording, tracker and display settings as rows of one property grid and
 * carries the user's changes to the camera or the tracking filter, both reached through the host.
 * The rows are built once with placeholder values; the refreshes then copy the real state into
 * them, and the tracking mode decides which tracker rows are visible. A change travels from the
 * grid's notification to a handler chosen by the range the row's id lies in, so the order of the
 * ids matters as much as their uniqueness. Rows are looked up by id each time, not kept as
 * pointers. The pane class at the end creates the window, fills it and then applies the mode, in
 * that order, and passes on calls from the rest of the program.
 */
#include "capture/ui/SettingsPane.h"

#include "capture/ui/ArenaPane.h"  // the transparency tenths both grids show

#include "framework/widgets/PropertyGridTheme.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/DialogProvider.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <string>

using platform::FilterLock;
using platform::Rgb;
using platform::TrackerFilter;

namespace {

// The window that Instance() returns. CreateClientWindow sets it, not the constructor, so a
// CPropWnd made directly is not registered here.
CPropWnd* g_propWnd = nullptr;

// This text and the next belong to the same row: OnTrackerItem swaps them through SetHelp when the
// user changes the choice. The row is built with this one because its first choice is "Dark on
// Bright".
const QString kHelpDarkOnBright = QStringLiteral(
    "Selects relative color of the tracked object vs. background. Currently it is set for tracking a dark "
    "target object on a bright background.");
const QString kHelpBrightOnDark = QStringLiteral(
    "Selects relative color of the tracked object vs. background. Currently it is set for tracking a bright "
    "target object on a dark background.");
// Shared by the size rows of the contour tracker and of the colour trackers.
const QString kHelpMinSize = QStringLiteral(
    "Select the smallest allowable size - in pixels - for trackable objects. Spurious tracking results are "
    "reduced because smaller objects are then ignored by tracking logic.");

// Each row carries its help text as item data in column 0, so UpdateHelp needs no table from ids
// to texts and SetHelp can replace the text of a single row.
constexpr int kHelpRole = Qt::UserRole + 1;

// Recording rates by choice data value 1..6.
constexpr int kRates[6] = {30, 15, 10, 5, 2, 1};

// The reverse of kRates[data - 1]: 30 gives 1, 2 gives 5. A rate that is not in the table, such as
// 25, gives 0, which is no valid choice; RefreshRecording then leaves the row as it is.
int RateChoice(int rate)
{
    for (int i = 0; i < 6; ++i)
        if (kRates[i] == rate)
            return i + 1;
    return 0;
}

std::string Utf8(const QString& s) { return s.toStdString(); }

QIcon ButtonIcon(QStyle::StandardPixmap kind) { return QApplication::style()->standardIcon(kind); }

// Adding the row hands it to its parent, and m_grid->clear() in Rebuild deletes it together with
// the tree. The concrete type is returned so that callers can go on setting up the row without a
// cast.
template <class T> T* AddItem(CPropertyGridItem* parent, T* item, int id, const QString& help)
{
    parent->addChild(item);
    item->SetID(id);
    item->setData(0, kHelpRole, help);
    return item;
}

// A slider that should not start at its minimum is set again by the caller, as Shutter is to -5.
CVDXCustomSliderItem* AddSlider(CPropertyGridItem* parent, int id, const QString& caption, int min, int max,
                                int page, const QString& help)
{
    auto* item = AddItem(parent, new CVDXCustomSliderItem(caption, min, max), id, help);
    item->SetPageSize(page);
    // The value text shows from the start; the refresh sets the real value.
    item->SetValue(min);
    return item;
}

// The choices get the data values 1, 2, 3... in the order of the list, and the handlers count on
// that: the rates index kRates with data - 1 and the date format is data - 1. Putting a new choice
// in the middle therefore changes the meaning of those after it.
CVDXCustomEnumItem* AddChoice(CPropertyGridItem* parent, int id, const QString& caption,
                              std::initializer_list<const char*> choices, const QString& help)
{
    auto* item = AddItem(parent, new CVDXCustomEnumItem(caption, 1), id, help);
    int data = 1;
    for (const char* c : choices)
        item->AddConstraint(QString::fromLatin1(c), data++);
    // The first choice stands until a refresh sets the real one. A refresh that meets a value
    // outside its range keeps what is there.
    item->SetEnum(1);
    return item;
}

// A plain row that only carries children.
CPropertyGridItem* AddGroup(CPropertyGridItem* parent, int id, const QString& caption, const QString& help)
{
    auto* item = AddItem(parent, new CPropertyGridItem(caption), id, help);
    // There are two sets of flags: the grid's own are cleared here, and Qt's editable flag is
    // taken away on the next line, so neither offers an editor for a row that has no value.
    item->SetFlags(0);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// Pads to three digits but does not cut: 7 gives "007", 1234 gives "1234". Zero and negative
// numbers give an empty text, which LeadingNumber reads back as 0.
QString FileNumberText(int number) { return number <= 0 ? QString() : QString::asprintf("%03d", number); }

// Reads the digits at the start and stops at the first other character: "12_" gives 12, "_12" and
// an empty text give 0. Only '0' to '9' count, so digits of other scripts end the number too.
int LeadingNumber(const QString& text)
{
    int n = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Keeps n within int. The last step allowed starts from at most 99999999 and ends at
        // 999999999; further digits are passed over without changing the number.
        if (n < 100000000)
            n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// ---- CPropWnd -----------------------------------------------------------------------------

CPropWnd::CPropWnd(ISettingsPaneHost* host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_alive(std::make_shared<bool>(true))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_grid = new CPropertyGrid(this);
    // The captions are longer than most values.
    m_grid->SetViewDivider(0.6);
    // Sliders beside their value and the background image's buttons beside "No image" need this
    // much, also in the wizard's narrow pane.
    m_grid->SetMinimumValueWidth(135);
    // Nested captions keep more of their text in a narrow pane.
    m_grid->setIndentation(14);
    m_help = new QLabel(this);
    m_help->setWordWrap(true);
    // As this is rich text, UpdateHelp has to escape captions and help texts before putting them
    // in.
    m_help->setTextFormat(Qt::RichText);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setMargin(4);
    m_help->setFrameShape(QFrame::StyledPanel);
    m_help->setMinimumHeight(64);
    m_help->setMaximumHeight(96);
    // Lets the label paint the Window colour that ApplyTheme puts into its palette.
    m_help->setAutoFillBackground(true);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_help);
    // Connected before Rebuild, so a selection made while the grid is filled can already update
    // the help label. Both m_grid and m_help must exist by now, because the handler uses them.
    // Value changes during the filling are held back by m_building.
    m_grid->SetOwner([this](int code, CPropertyGridItem* item) { OnGridNotify(code, item); });
    Rebuild();
    ApplyTheme();
}

CPropWnd::~CPropWnd()
{
    *m_alive = false;
    // m_picking is cleared before CancelColorPick so that a callback set off by the cancelling
    // returns at once. The weak pointer in the callbacks would not stop it: m_alive is a member
    // and is still held while this body runs. The completion step is dropped as well, since it
    // would go back to the rows and the filter.
    if (m_picking) {
        // The pick must not outlive the grid.
        m_picking = false;
        m_pickDone = nullptr;
        if (m_host)
            m_host->CancelColorPick();
    }
    // Cleared only when it still points here; if a newer window has been registered in the
    // meantime, that one stays.
    if (g_propWnd == this)
        g_propWnd = nullptr;
    // The grid is a child widget and is destroyed after this body has ended, so its callback into
    // this object has to go first.
    m_grid->SetOwner(nullptr);
}

CPropWnd* CPropWnd::Instance() { return g_propWnd; }

// Searches depth first and returns the first row with the id, or null when there is none. Every
// call walks the tree anew, which is what lets the rest of the class hold ids instead of pointers
// that Rebuild would leave dangling.
CPropertyGridItem* CPropWnd::FindItem(int id) const
{
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<CPropertyGridItem*(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) -> CPropertyGridItem* {
        auto* item = dynamic_cast<CPropertyGridItem*>(i);
        if (item && item->GetID() == id)
            return item;
        for (int k = 0; k < i->childCount(); ++k)
            if (CPropertyGridItem* found = walk(i->child(k)))
                return found;
        return nullptr;
    };
    for (int k = 0; k < m_grid->topLevelItemCount(); ++k)
        if (CPropertyGridItem* found = walk(m_grid->topLevelItem(k)))
            return found;
    return nullptr;
}

// Only schedules a repaint, so several calls in one handler usually end in a single paint.
void CPropWnd::Redraw() { m_grid->viewport()->update(); }

// Qt keeps the current item apart from the selection, so clearing the selection alone would leave
// a current row behind.
void CPropWnd::ClearSelection()
{
    m_grid->clearSelection();
    m_grid->setCurrentItem(nullptr);
}

// Deletes all rows and builds them again with their placeholder values. The caller has to run the
// refreshes and ApplyTrackingMode afterwards to get the real values and the rows of the mode back;
// CreateClientWindow does so for the first build.
void CPropWnd::Rebuild()
{
    // While this is set, OnGridNotify passes no value change on, so the starting values of the
    // rows cannot overwrite the filter's or the camera's settings.
    m_building = true;
    m_grid->clear();
    m_help->show();
    BuildCameraCategory();
    BuildRecordingCategory();
    BuildTrackerCategories();
    m_building = false;
    if (CPropertyGridItem* camera = FindItem(PROP_CAMERA))
        m_grid->setCurrentItem(camera);
    m_grid->RelayoutItems();
}

void CPropWnd::BuildCameraCategory()
{
    CPropertyGridCategory* c = m_grid->AddCategory(QStringLiteral("Camera"));
    c->SetID(PROP_CAMERA);
    c->setData(0, kHelpRole, QStringLiteral("Camera settings"));
    AddItem(c, new CVDXCustomCheckBoxItem(QStringLiteral("Auto Contrast")), PROP_AUTO_CONTRAST,
            QStringLiteral(
                "If selected, contrast is automatically adjusted by the camera and the manual contrast "
                "control is disabled."));
    AddSlider(c, PROP_CONTRAST, QStringLiteral("Contrast"), 0, 255, 10,
              QStringLiteral("Adjusts camera contrast from 0 up to 255."));
    // The slider counts in powers of two, as the help text shows: -11 stands for 2^-11 = 1/2048
    // second and -5 for 2^-5 = 1/32 second.
    auto* shutter = AddSlider(c, PROP_SHUTTER, QStringLiteral("Shutter"), -11, -5, 1,
                              QStringLiteral("Adjusts shutter speed from 1/2048 up to 1/32 seconds."));
    // The longest exposure of the range, and also the value RefreshCamera falls back to.
    shutter->SetValue(-5);
    AddItem(c, new CVDXCustomCheckBoxItem(QStringLiteral("Auto Brightness")), PROP_AUTO_BRIGHTNESS,
            QStringLiteral("If selected, brightness is automatically adjusted by the camera and the manual "
                           "brightness control is disabled."));
    AddSlider(c, PROP_BRIGHTNESS, QStringLiteral("Brightness"), 0, 255, 10,
              QStringLiteral("Adjusts camera brightness from 0 up to 255."));
    AddSlider(c, PROP_SHARPNESS, QStringLiteral("Sharpness"), 0, 255, 10,
              QStringLiteral("Adjusts camera sharpness from 0 up to 255."));
    AddSlider(c, PROP_SATURATION, QStringLiteral("Saturation"), 0, 255, 10,
              QStringLiteral("Adjusts camera color saturation from 0 up to 255."));
    // The manual rows stay hidden until RefreshCamera knows whether the automatic modes are on.
    // Without a camera it returns early and they remain hidden.
    Hide(PROP_CONTRAST, true);
    Hide(PROP_SHUTTER, true);
    Hide(PROP_BRIGHTNESS, true);
}

void CPropWnd::BuildRecordingCategory()
{
    CPropertyGridCategory* c = m_grid->AddCategory(QStringLiteral("DVR"));
    c->SetID(PROP_DVR);
    c->setData(0, kHelpRole, QStringLiteral("Digital video recording settings"));
    AddSlider(
        c, PROP_IMAGE_QUALITY, QStringLiteral("Image Quality"), 10, 90, 5,
        QStringLiteral("Adjusts the image quality in the recorded AVI file between 10 and 90.  Experiment to "
                       "find the lowest setting that is acceptable for your application."));
    AddChoice(
        c, PROP_RECORDING_RATE, QStringLiteral("Recording Rate (fps)"), {"30", "15", "10", "5", "2", "1"},
        QStringLiteral("Frame rate for recording .AVI and .DVT files and for sending coordinates to external "
                       "equipment."));
    CPropertyGridItem* output =
        AddGroup(c, PROP_OUTPUT, QStringLiteral("Output"), QStringLiteral("DVR output"));
    // Set without notifying: opening the pane must not switch the filter's AVI output on.
    AddItem(output, new CVDXCustomCheckBoxItem(QStringLiteral("AVI File")), PROP_OUTPUT_AVI, QString())
        ->SetCheck(true);
    AddItem(output, new CVDXCustomCheckBoxItem(QStringLiteral("DVT File")), PROP_OUTPUT_DVT,
            QStringLiteral("If selected a DVT file containing tracking data will be recorded."));
    output->setExpanded(true);

    CPropertyGridItem* name =
        AddGroup(c, PROP_FILE_NAME, QStringLiteral("File Name"), QStringLiteral("File name string."));
    auto* prefix = AddItem(name, new CVDXCustomGridItem(QStringLiteral("Prefix")), PROP_PREFIX,
                           QStringLiteral("Prefix for .AVI and .DVT file names (3 characters maximum)."));
    // Turns the plain row into one with a text editor; what is typed arrives in OnEditChanged, the
    // finished value in OnRecordingItem.
    prefix->SetFlags(kItemHasEdit);
    // "none" has the data value 1 and is the filter's date format 0; both directions of the copy
    // shift by one.
    AddChoice(name, PROP_DATE, QStringLiteral("Date"), {"none", "mmddyy", "ddmmyy", "mmddyyyy", "ddmmyyyy"},
              QStringLiteral("Choose a date format for .AVI and .DVT file names."));
    auto* number =
        AddItem(name, new CVDXCustomGridItem(QStringLiteral("Number")), PROP_NUMBER,
                QStringLiteral("Starting number for .AVI and .DVT file names (3 characters maximum). If "
                               "the file with such name already exists the first available number will "
                               "be used."));
    number->SetFlags(kItemHasEdit);
    // Digits optional: a shorter number is a whole one, not an input the grid refuses to commit.
    number->SetMask(QStringLiteral("000;_"));
    // The value of this row is output: RefreshNextFileName writes it. Its button does no more than
    // ask the host again.
    auto* next = AddItem(name, new CVDXCustom3ButtonBoxItem(QStringLiteral("Next Available")),
                         PROP_NEXT_AVAILABLE, QStringLiteral("Next available name for .AVI and .DVT files."));
    next->SetButtonCount(1);
    next->SetIconSize(20, 11);
    // The buttons are numbered from 1, here and in GetPressedButton.
    next->SetButtonIcon(1, ButtonIcon(QStyle::SP_BrowserReload));
    next->SetButtonTooltip(1, QStringLiteral("Refresh next available file name"));
    next->EnableButton(1, true);
    AddItem(name, new CVDXCustomColorCheckBoxItem(QStringLiteral("In Video")), PROP_FILE_NAME_IN_VIDEO,
            QStringLiteral("If selected, AVI file name is displayed in a corner of the video using the color "
                           "selected."));
    AddChoice(name, PROP_FILE_NAME_LOCATION, QStringLiteral("Location"),
              {"Upper Left", "Upper Right", "Lower Right", "Lower Left"},
              QStringLiteral("Choose a location for the filename display within the video window."));
    name->setExpanded(true);

    CPropertyGridItem* timecode =
        AddGroup(c, PROP_TIMECODE, QStringLiteral("Timecode"), QStringLiteral("Timecode string."));
    AddItem(timecode, new CVDXCustomColorCheckBoxItem(QStringLiteral("In Video")), PROP_TIMECODE_IN_VIDEO,
            QStringLiteral("If selected, elapsed time - since the last recording started - is displayed in a "
                           "corner of the video using the color selected."));
    AddChoice(timecode, PROP_TIMECODE_LOCATION, QStringLiteral("Location"),
              {"Upper Left", "Upper Right", "Lower Right", "Lower Left"},
              QStringLiteral("Choose a location for the timecode display within the video window."));
    AddChoice(timecode, PROP_TIMECODE_FORMAT, QStringLiteral("Format"), {"HH:MM:SS.SSS", "SSSSS.SSS"},
              QStringLiteral("Choose timecode display format."));
    timecode->setExpanded(true);
}

void CPropWnd::BuildTrackerCategories()
{
    BuildContourCategory();
    BuildColorsCategory();
    BuildVisualizationCategory();
}

void CPropWnd::BuildContourCategory()
{
    CPropertyGridCategory* c = m_grid->AddCategory(QStringLiteral("Object Contour Tracker"));
    c->SetID(PROP_CONTOUR);
    c->setData(0, kHelpRole, QStringLiteral("Tracker settings"));
    AddChoice(c, PROP_OBJECT_VS_BACKGROUND, QStringLiteral("Object vs. Background"),
              {"Dark on Bright", "Bright on Dark"}, kHelpDarkOnBright);
    // The button numbers set here are the ones OnTrackerItem switches on: 1 captures, 2 shows, 3
    // deletes. Moving a button means changing both places.
    auto* bg = AddItem(c, new CVDXCustom3ButtonBoxItem(QStringLiteral("Background Image")),
                       PROP_BACKGROUND_IMAGE, QStringLiteral("Capture, show or delete background image."));
    bg->SetButtonCount(3);
    bg->SetIconSize(20, 11);
    bg->SetButtonIcon(1, ButtonIcon(QStyle::SP_DialogApplyButton));
    bg->SetButtonTooltip(1, QStringLiteral("Capture background image"));
    bg->SetButtonIcon(2, ButtonIcon(QStyle::SP_FileDialogContentsView));
    bg->SetButtonTooltip(2, QStringLiteral("Show background image in another window"));
    bg->SetButtonIcon(3, ButtonIcon(QStyle::SP_TrashIcon));
    bg->SetButtonTooltip(3, QStringLiteral("Delete background image"));
    bg->EnableButton(1, true);
    // Show and delete need an image. They stay off until a refresh or OnBackgroundReady finds a
    // valid one in the filter.
    bg->EnableButton(2, false);
    bg->EnableButton(3, false);
    AddItem(
        c, new CVDXCustomCheckBoxItem(QStringLiteral("Use Background")), PROP_USE_BACKGROUND,
        QStringLiteral("When selected, a previously saved background image is subtracted from each frame.  "
                       "Define and use a background image when parts of the arena have color similar to the "
                       "target."));
    AddSlider(
        c, PROP_THRESHOLD, QStringLiteral("Threshold"), 0, 255, 10,
        QStringLiteral("With \"ShowContours\" selected, adjust the threshold so that the object countours "
                       "correspond with the image of the tracked object as closely as possible. Camera "
                       "brightness and contrast may also require adjustment."));
    AddSlider(c, PROP_CLOSE_CONTOUR, QStringLiteral("Close Contour"), 0, 10, 1,
              QStringLiteral("Adjusts as desired to merge segmented images of an animal's body into a single "
                             "image."));
    AddSlider(
        c, PROP_DETAIL_FILTER, QStringLiteral("Detail Filter"), 0, 10, 1,
        QStringLiteral("Adjusts the fineness of detail removed from the animal body. Also helps to remove "
                       "parasite objects."));
    AddSlider(c, PROP_MIN_OBJECT_SIZE, QStringLiteral("Min Object Size"), 1, 10000, 100, kHelpMinSize);
    AddItem(c, new CVDXCustomCheckBoxItem(QStringLiteral("Motion Measure")), PROP_MOTION_MEASURE,
            QStringLiteral(
                "When selected, a measure of frame-to-frame dissimilarity is written to the HNQ and the "
                "DVT file for each video frame."));
    // There is nothing to subtract yet; the row is enabled together with the delete button once
    // the background is valid.
    Enable(PROP_USE_BACKGROUND, false);
}

// One category serves two trackers, mode 2 (LEDs) and mode 3 (reflective markers). ShowModeItems
// gives it its caption and fills the shared rows from the settings of the mode in question.
void CPropWnd::BuildColorsCategory()
{
    CPropertyGridCategory* c = m_grid->AddCategory(QStringLiteral("Tracking Colors"));
    c->SetID(PROP_COLORS);
    c->setData(0, kHelpRole, QStringLiteral("Tracker settings"));
    AddItem(c, new CVDXCustomCheckBoxItem(QStringLiteral("Pure Colors")), PROP_PURE_COLORS,
            QStringLiteral(
                "When checked, Capture automatically finds LEDs or Markers using pure red, green, and/or "
                "blue hues. The user can not select other colors."));
    AddSlider(c, PROP_COLORS_MIN_SIZE, QStringLiteral("Min Object Size"), 1, 300, 10, kHelpMinSize);
    AddItem(c, new CVDXCustomCheckBoxItem(QStringLiteral("Filter Details")), PROP_FILTER_DETAILS,
            QStringLiteral(
                "Adjusts the fineness of detail removed from the tracked objects. Also helps to remove "
                "parasite objects."));
    const QString threshold = QStringLiteral("Threshold for brightness.");
    // This one threshold is for the LED tracker, whose colours share it. The marker tracker has a
    // threshold per colour, in the rows added by the loop below.
    AddSlider(c, PROP_LED_THRESHOLD, QStringLiteral("Threshold"), 0, 255, 10, threshold);
    const QString select = QStringLiteral("Select a color to track.");
    // The rows get the ids PROP_COLOR_1 + i and PROP_COLOR_THRESHOLD_1 + i, so each of the two
    // groups must have three consecutive ids. OnTrackerItem subtracts the first id again to get
    // the index 0 to 2.
    for (int i = 0; i < 3; ++i) {
        AddItem(c, new CVDXCustomColorCheckBoxItem(QStringLiteral("Color %1").arg(i + 1)), PROP_COLOR_1 + i,
                select);
        AddSlider(c, PROP_COLOR_THRESHOLD_1 + i, QStringLiteral("Threshold for Color %1").arg(i + 1), 0, 255,
                  10, threshold);
    }
}

void CPropWnd::BuildVisualizationCategory()
{
    CPropertyGridCategory* c = m_grid->AddCategory(QStringLiteral("Visualization"));
    c->SetID(PROP_VISUALIZATION);
    c->setData(0, kHelpRole, QStringLiteral("Visualization settings"));
    BuildVisualizationItems(c);
    // No tracking mode has been applied yet; ShowModeItems brings the category back for modes 1 to
    // 3.
    c->SetHidden(true);
}

// Track and centre of gravity each have two rows with the same caption but different ids: one with
// a colour, for contour mode, and one with just a check box, for the LED and marker modes.
// ShowModeItems shows one of each pair, and the refresh keeps both in step.
void CPropWnd::BuildVisualizationItems(CPropertyGridCategory* c)
{
    AddItem(c, new CVDXCustomColorCheckBoxItem(QStringLiteral("Show Track")), PROP_SHOW_TRACK_COLOR,
            QStringLiteral("When checked, the trajectory of the tracked object will be shown using the color "
                           "selected."));
    AddItem(
        c, new CVDXCustomCheckBoxItem(QStringLiteral("Show Track")), PROP_SHOW_TRACK,
        QStringLiteral("When checked, the trajectory of the tracked object(s) will be shown using the color "
                       "selected."));
    AddChoice(c, PROP_TRACK_PORTION, QStringLiteral("Track Portion"), {"Whole", "Part"},
              QStringLiteral("To select whether the complete trajectory or some portion will be shown."));
    AddSlider(c, PROP_POINTS_TO_SHOW, QStringLiteral("Points to Show"), 30, 300, 10,
              QStringLiteral("Number of points in the track to show."));
    AddSlider(c, PROP_TRACK_TRANSPARENCY, QStringLiteral("Track Transparency"), 0, 10, 1,
              QStringLiteral("Change transparency of the trajectory."));
    AddItem(c, new CVDXCustomColorCheckBoxItem(QStringLiteral("Show Tracking Window")),
            PROP_SHOW_TRACKING_WINDOW,
            QStringLiteral("When checked, the tracking window around each tracked object will be shown."));
    AddItem(
        c, new CVDXCustomColorCheckBoxItem(QStringLiteral("Show Center of Gravity")), PROP_SHOW_COG_COLOR,
        QStringLiteral("When checked, center of gravity of the tracked object will be shown using the color "
                       "selected."));
    AddItem(c, new CVDXCustomCheckBoxItem(QStringLiteral("Show Center of Gravity")), PROP_SHOW_COG,
            QStringLiteral(
                "When checked, center of gravity of the tracked object(s) will be shown using the color "
                "selected."));
    AddSlider(c, PROP_CROSS_HAIR_SIZE, QStringLiteral("Cross-Hair Size"), 10, 100, 10,
              QStringLiteral("Size - in pixels - of the cross-hair indicating the center of gravity of the "
                             "object."));
    AddItem(c, new CVDXCustomColorCheckBoxItem(QStringLiteral("Show Contour")), PROP_SHOW_CONTOUR,
            QStringLiteral("When checked, contour of the tracked object(s) will be shoun using the color "
                           "selected."));
    AddItem(c, new CVDXCustomColorCheckBoxItem(QStringLiteral("Fill Contour")), PROP_FILL_CONTOUR,
            QStringLiteral(
                "When checked, body of the tracked object(s) will be filled with the color selected."));
    AddItem(c, new CVDXCustomColorCheckBoxItem(QStringLiteral("Fill All Objects")), PROP_FILL_ALL_OBJECTS,
            QStringLiteral("Fill contours of all objects found."));
    AddSlider(c, PROP_CONTOUR_TRANSPARENCY, QStringLiteral("Contour Transparency"), 0, 10, 1,
              QStringLiteral("Adjust transparency of the contour and body."));
}

// ---- Small helpers ------------------------------------------------------------------------

void CPropWnd::Hide(int id, bool hidden)
{
    // An id without a row is ignored, so callers need not test for it.
    if (CPropertyGridItem* item = FindItem(id))
        item->SetHidden(hidden);
}

// The row's type decides how it is switched off: custom rows and custom choices have their own
// SetEnabled, while other rows can only be made read-only. For an unknown id both casts give null
// and the last test fails too, so nothing happens.
void CPropWnd::Enable(int id, bool enable)
{
    CPropertyGridItem* item = FindItem(id);
    if (auto* custom = dynamic_cast<CVDXCustomGridItem*>(item))
        custom->SetEnabled(enable);
    else if (auto* choice = dynamic_cast<CVDXCustomEnumItem*>(item))
        choice->SetEnabled(enable);
    else if (item)
        item->SetReadOnly(!enable);
}

// Also used for the colour rows, which count as check box items as well; their colour is set
// separately through Colour.
void CPropWnd::Check(int id, bool checked)
{
    if (auto* item = Item<CVDXCustomCheckBoxItem>(id))
        item->SetCheck(checked);
}

void CPropWnd::Value(int id, int value)
{
    if (auto* item = Item<CVDXCustomSliderItem>(id))
        item->SetValue(value);
}

// Changes the colour shown in the row and nothing in the filter; callers that want both make both
// calls.
void CPropWnd::Colour(int id, Rgb c)
{
    if (auto* item = Item<CVDXCustomColorCheckBoxItem>(id))
        item->SetColor(c.r, c.g, c.b);
}

// Takes the data value, counted from 1, not the position in the list.
void CPropWnd::Choice(int id, int data)
{
    if (auto* item = Item<CPropertyGridItemEnum>(id))
        item->SetEnum(data);
}

// Reaches the direct children only. Rows inside a group such as File Name are not changed
// themselves.
void CPropWnd::HideChildren(int id, bool hidden)
{
    if (CPropertyGridItem* item = FindItem(id))
        for (int k = 0; k < item->childCount(); ++k)
            if (auto* child = dynamic_cast<CPropertyGridItem*>(item->child(k)))
                child->SetHidden(hidden);
}

// Goes back through Enable by id so that each child is treated according to its type. As it does
// not descend into groups, it suits the camera and colour categories but not the recording one.
void CPropWnd::EnableChildren(int id, bool enable)
{
    if (CPropertyGridItem* item = FindItem(id))
        for (int k = 0; k < item->childCount(); ++k)
            if (auto* child = dynamic_cast<CPropertyGridItem*>(item->child(k)))
                Enable(child->GetID(), enable);
}

// ---- Refreshes ----------------------------------------------------------------------------

void CPropWnd::RefreshAll()
{
    // Each part returns early when its camera or filter is missing, so a host that has just one of
    // them still gets that part refreshed.
    RefreshCamera();
    RefreshRecording();
    RefreshTracking();
    Redraw();
}

void CPropWnd::RefreshCamera()
{
    ICameraSettings* cam = m_host ? m_host->GetCamera() : nullptr;
    if (!cam)
        return;
    const bool a = cam->GetAutoContrast();
    Check(PROP_AUTO_CONTRAST, a);
    // Contrast and shutter both depend on the one automatic contrast setting, so they appear and
    // disappear together.
    Hide(PROP_CONTRAST, a);
    Hide(PROP_SHUTTER, a);
    Value(PROP_CONTRAST, cam->GetContrast());
    int e = cam->GetExposure();
    // An exposure outside the slider's range is corrected in the camera too, not just in the row:
    // -13 or 0 becomes -5 in both. A refresh can therefore change the camera, which keeps the
    // shown and the real value the same.
    if (e < -11 || e > -5) {
        cam->SetExposure(-5, a);
        e = -5;
    }
    Value(PROP_SHUTTER, e);
    const bool b = cam->GetAutoBrightness();
    Check(PROP_AUTO_BRIGHTNESS, b);
    Hide(PROP_BRIGHTNESS, b);
    Value(PROP_BRIGHTNESS, cam->GetBrightness());
    Value(PROP_SHARPNESS, cam->GetSharpness());
    Value(PROP_SATURATION, cam->GetSaturation());
}

void CPropWnd::RefreshRecording()
{
    TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr;
    if (!f)
        return;
    Value(PROP_IMAGE_QUALITY, f->GetImageQuality());
    // A rate without a choice gives 0 and the row keeps its last value; the filter goes on with
    // its own rate.
    if (const int choice = RateChoice(f->GetRecordingRate()))
        Choice(PROP_RECORDING_RATE, choice);
    // The cut to three characters is for display; the filter's prefix is not changed here.
    if (CPropertyGridItem* prefix = FindItem(PROP_PREFIX))
        prefix->SetValue(QString::fromStdString(f->GetFileNamePrefix()).left(3));
    // Formats 0 to 4 become the choices 1 to 5. Any other value leaves the row alone.
    const int d = f->GetDatePrefixFormat();
    if (d >= 0 && d <= 4)
        Choice(PROP_DATE, d + 1);
    const int n = f->GetFileNumber();
    if (CPropertyGridItem* number = FindItem(PROP_NUMBER))
        number->SetValue(FileNumberText(n));
    // Sets the filter's current number back to the starting number. This comes before the next
    // file name is fetched, so that the host is asked with the number already in place.
    f->SetCurrentFileNumber(n);
    RefreshNextFileName();
    Check(PROP_OUTPUT_DVT, f->GetOutputDvt());
    const bool avi = f->GetOutputAvi();
    Check(PROP_OUTPUT_AVI, avi);
    // The whole File Name group goes away when no AVI file is written. OnRecordingItem applies the
    // same rule when the user switches the output.
    Hide(PROP_FILE_NAME, !avi);
    Check(PROP_TIMECODE_IN_VIDEO, f->GetTimeCodeVisible());
    Colour(PROP_TIMECODE_IN_VIDEO, f->GetTimeCodeColor());
    Choice(PROP_TIMECODE_LOCATION, f->GetTimeCodeLocation());
    Choice(PROP_TIMECODE_FORMAT, f->GetTimeCodeFormat());
    Hide(PROP_TIMECODE_FORMAT, !f->GetOutputAvi());
    Check(PROP_FILE_NAME_IN_VIDEO, f->GetFileNameVisible());
    Colour(PROP_FILE_NAME_IN_VIDEO, f->GetFileNameColor());
    Choice(PROP_FILE_NAME_LOCATION, f->GetFileNameLocation());
}

void CPropWnd::RefreshTracking()
{
    TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr;
    if (!f)
        return;
    // The modes as used throughout this class: 1 is the contour tracker, 2 the LED tracker, 3 the
    // marker tracker, and 0 shows no tracker rows.
    const int m = f->GetTrackerMode();
    bool autoColors = false;
    if (m == 2)
        autoColors = f->GetUseAutoColorsLed();
    else if (m == 3)
        autoColors = f->GetUseAutoColorsMarkers();
    if (m == 2 || m == 3)
        Check(PROP_PURE_COLORS, autoColors);
    // Filter Details and Min Object Size are single rows over two separate settings, one for LEDs
    // and one for markers, so the mode decides which setting is shown. In other modes they are not
    // touched.
    if (m == 2) {
        Check(PROP_FILTER_DETAILS, f->GetUseDetailFilterLed());
        Hide(PROP_FILTER_DETAILS, false);
        // The cast brings the threshold into the slider's range of 0 to 255 by keeping the low
        // eight bits; a value of -1 would show as 255.
        Value(PROP_LED_THRESHOLD, static_cast<uint8_t>(f->GetLedThreshold()));
        Hide(PROP_LED_THRESHOLD, false);
        Value(PROP_COLORS_MIN_SIZE, f->GetLedMinArea());
        Hide(PROP_COLORS_MIN_SIZE, false);
    } else if (m == 3) {
        Check(PROP_FILTER_DETAILS, f->GetUseDetailFilterMarkers());
        Hide(PROP_FILTER_DETAILS, false);
        Value(PROP_COLORS_MIN_SIZE, f->GetMarkersMinArea());
        Hide(PROP_COLORS_MIN_SIZE, false);
    }
    for (int i = 0; i < 3; ++i) {
        if (m == 2) {
            // With Pure Colors on, the row shows the automatic colour instead of the stored one.
            Colour(PROP_COLOR_1 + i, autoColors ? f->GetLedAutoColor(i) : f->GetLedColor(i));
            Check(PROP_COLOR_1 + i, f->GetLedActive(i));
        } else if (m == 3) {
            Colour(PROP_COLOR_1 + i, autoColors ? f->GetMarkerAutoColor(i) : f->GetMarkerColor(i));
            Value(PROP_COLOR_THRESHOLD_1 + i, static_cast<uint8_t>(f->GetMarkerThreshold(i)));
            const bool a = f->GetMarkerActive(i);
            Check(PROP_COLOR_1 + i, a);
            // A marker colour that is not tracked has no use for its threshold, so the row follows
            // the check box.
            Hide(PROP_COLOR_THRESHOLD_1 + i, !a);
        }
    }
    // Types 0 and 1 are the choices 1 and 2; anything else leaves the row unchanged.
    const int type = f->GetObjectBgrType();
    if (type == 0 || type == 1)
        Choice(PROP_OBJECT_VS_BACKGROUND, type + 1);
    Value(PROP_THRESHOLD, f->GetBodyThreshold());
    Value(PROP_DETAIL_FILTER, f->GetDetailFilter());
    Value(PROP_CLOSE_CONTOUR, f->GetCloseContourLevel());
    Value(PROP_MIN_OBJECT_SIZE, f->GetBodyMinArea());
    Check(PROP_MOTION_MEASURE, f->GetMotionMeasure());

    // Two separate facts: whether an image exists decides if the rows can be used, whether it is
    // in use decides the check mark and locks Object vs. Background.
    const bool valid = f->IsBackgroundValid();
    const bool use = f->GetUseBackground();
    Enable(PROP_USE_BACKGROUND, valid);
    Check(PROP_USE_BACKGROUND, use);
    Enable(PROP_OBJECT_VS_BACKGROUND, !use);
    if (auto* bg = Item<CVDXCustom3ButtonBoxItem>(PROP_BACKGROUND_IMAGE)) {
        // Showing needs both an image and a host that can display it; deleting needs just the
        // image.
        bg->EnableButton(2, valid && m_host->CanShowBackgroundImage());
        bg->EnableButton(3, valid);
        bg->SetValue(valid ? QStringLiteral("Ready") : QStringLiteral("No image"));
    }

    Check(PROP_SHOW_TRACKING_WINDOW, f->GetShowTrackWnd());
    Colour(PROP_SHOW_TRACKING_WINDOW, f->GetTrackWndColor());
    Check(PROP_SHOW_TRACK_COLOR, f->GetShowTrack());
    Colour(PROP_SHOW_TRACK_COLOR, f->GetTrackColor());
    Check(PROP_SHOW_COG_COLOR, f->GetShowCentreOfGravity());
    Colour(PROP_SHOW_COG_COLOR, f->GetCentreOfGravityColor());
    // The same two states go to the rows without a colour, so a change of mode does not bring up
    // an outdated check mark.
    Check(PROP_SHOW_TRACK, f->GetShowTrack());
    Check(PROP_SHOW_COG, f->GetShowCentreOfGravity());
    const bool t = f->GetShowTrack();
    Hide(PROP_TRACK_PORTION, !t);
    const bool w = f->GetShowWholeTrack();
    Choice(PROP_TRACK_PORTION, w ? 1 : 2);
    // The number of points matters only for a partial track, so the row is visible when the track
    // is shown and "Whole" is not chosen.
    Hide(PROP_POINTS_TO_SHOW, !t || w);
    Value(PROP_POINTS_TO_SHOW, f->GetTrackLength());
    // The filter stores an alpha value while the row counts transparency from 0 to 10; the
    // conversions both ways come from ArenaPane.h.
    Value(PROP_TRACK_TRANSPARENCY, TransparencyOfAlpha(f->GetTrackAlpha()));
    Value(PROP_CROSS_HAIR_SIZE, f->GetCrossHairSize());
    Check(PROP_SHOW_CONTOUR, f->GetShowContour());
    Colour(PROP_SHOW_CONTOUR, f->GetContourColor());
    Check(PROP_FILL_CONTOUR, f->GetFillContour());
    Colour(PROP_FILL_CONTOUR, f->GetFillColor());
    Value(PROP_CONTOUR_TRANSPARENCY, TransparencyOfAlpha(f->GetContourAlpha()));
    Check(PROP_FILL_ALL_OBJECTS, f->GetShowAllContours());
    Colour(PROP_FILL_ALL_OBJECTS, f->GetAllContColor());
}

// First hides the tracker rows of all modes and then lets ShowModeItems open those of the new one.
// Without the first step, a change from LEDs to markers would leave the LED threshold visible,
// because ShowModeItems never hides the rows of another tracker.
void CPropWnd::ApplyTrackingMode(int mode)
{
    // The contour category stands for all three here, since BuildTrackerCategories creates them
    // together.
    if (FindItem(PROP_CONTOUR)) {
        HideChildren(PROP_CONTOUR, true);
        Hide(PROP_CONTOUR, true);
        HideChildren(PROP_COLORS, true);
        Hide(PROP_COLORS, true);
        Hide(PROP_VISUALIZATION, true);
    }
    ShowModeItems(mode);
}

// Shows the rows of one mode and fills them from the filter. It hides nothing that belongs to a
// different tracker, so it relies on ApplyTrackingMode having cleared the view.
void CPropWnd::ShowModeItems(int mode)
{
    TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr;
    if (!f) {
        Redraw();
        return;
    }
    // Mode 0 is the one mode written to the filter here. The others are only displayed: the
    // handlers ask the filter for its mode, so the filter has to be in the same mode for edits to
    // reach the right settings.
    if (mode == 0) {
        f->SetTrackerMode(0);
        Redraw();
        return;
    }
    if (mode == 2) {
        Hide(PROP_COLORS, false);
        // With automatic colours on, they are also stored as the LED colours, so the filter's own
        // colours match what the rows show. The marker branch below displays its automatic colours
        // without storing them.
        if (f->GetUseAutoColorsLed()) {
            for (int i = 0; i < 3; ++i) {
                const Rgb c = f->GetLedAutoColor(i);
                Colour(PROP_COLOR_1 + i, c);
                f->SetLedColor(i, c);
            }
            Hide(PROP_PURE_COLORS, false);
            Check(PROP_PURE_COLORS, true);
        } else {
            for (int i = 0; i < 3; ++i)
                Colour(PROP_COLOR_1 + i, f->GetLedColor(i));
            Hide(PROP_PURE_COLORS, false);
            Check(PROP_PURE_COLORS, false);
        }
        Hide(PROP_FILTER_DETAILS, false);
        Check(PROP_FILTER_DETAILS, f->GetUseDetailFilterLed());
        for (int i = 0; i < 3; ++i)
            Hide(PROP_COLOR_1 + i, false);
        // This row belongs to the LED tracker alone and is not opened in the marker branch.
        Hide(PROP_LED_THRESHOLD, false);
        Value(PROP_LED_THRESHOLD, static_cast<uint8_t>(f->GetLedThreshold()));
        Hide(PROP_COLORS_MIN_SIZE, false);
        Value(PROP_COLORS_MIN_SIZE, f->GetLedMinArea());
        for (int i = 0; i < 3; ++i)
            Check(PROP_COLOR_1 + i, f->GetLedActive(i));
        // The category is shared, so its caption has to be set on each change of mode.
        if (CPropertyGridItem* c = FindItem(PROP_COLORS))
            c->setText(0, QStringLiteral("LED Tracker"));
    } else if (mode == 3) {
        Hide(PROP_COLORS, false);
        const bool a = f->GetUseAutoColorsMarkers();
        for (int i = 0; i < 3; ++i)
            Colour(PROP_COLOR_1 + i, a ? f->GetMarkerAutoColor(i) : f->GetMarkerColor(i));
        Hide(PROP_PURE_COLORS, false);
        Check(PROP_PURE_COLORS, a);
        Hide(PROP_FILTER_DETAILS, false);
        Check(PROP_FILTER_DETAILS, f->GetUseDetailFilterMarkers());
        for (int i = 0; i < 3; ++i)
            Hide(PROP_COLOR_1 + i, false);
        // The three thresholds were hidden by ApplyTrackingMode; those of active colours are
        // opened again here.
        for (int i = 0; i < 3; ++i) {
            const bool active = f->GetMarkerActive(i);
            Check(PROP_COLOR_1 + i, active);
            Hide(PROP_COLOR_THRESHOLD_1 + i, !active);
        }
        for (int i = 0; i < 3; ++i)
            Value(PROP_COLOR_THRESHOLD_1 + i, static_cast<uint8_t>(f->GetMarkerThreshold(i)));
        Hide(PROP_COLORS_MIN_SIZE, false);
        Value(PROP_COLORS_MIN_SIZE, f->GetMarkersMinArea());
        if (CPropertyGridItem* c = FindItem(PROP_COLORS))
            c->setText(0, QStringLiteral("Reflective Colors Tracker"));
    } else if (mode == 1) {
        // These rows are only opened; their values come from RefreshTracking, which reads the
        // contour settings in every mode.
        for (int id : {PROP_CONTOUR, PROP_BACKGROUND_IMAGE, PROP_USE_BACKGROUND, PROP_OBJECT_VS_BACKGROUND,
                       PROP_THRESHOLD, PROP_DETAIL_FILTER, PROP_CLOSE_CONTOUR, PROP_MIN_OBJECT_SIZE,
                       PROP_MOTION_MEASURE})
            Hide(id, false);
        // Using a background image rules this choice out, and the filter may have changed since
        // the last refresh.
        Enable(PROP_OBJECT_VS_BACKGROUND, !f->GetUseBackground());
    }
    // The display rows are common to the three trackers. They are also given their values here, so
    // a change of mode needs no full refresh for them.
    if (mode >= 1 && mode <= 3) {
        for (int id :
             {PROP_VISUALIZATION, PROP_SHOW_TRACKING_WINDOW, PROP_CROSS_HAIR_SIZE, PROP_SHOW_CONTOUR,
              PROP_FILL_CONTOUR, PROP_CONTOUR_TRANSPARENCY, PROP_FILL_ALL_OBJECTS, PROP_TRACK_TRANSPARENCY})
            Hide(id, false);
        Check(PROP_SHOW_TRACKING_WINDOW, f->GetShowTrackWnd());
        Value(PROP_CROSS_HAIR_SIZE, f->GetCrossHairSize());
        Check(PROP_SHOW_CONTOUR, f->GetShowContour());
        Check(PROP_FILL_CONTOUR, f->GetFillContour());
        Value(PROP_CONTOUR_TRANSPARENCY, TransparencyOfAlpha(f->GetContourAlpha()));
        Value(PROP_TRACK_TRANSPARENCY, TransparencyOfAlpha(f->GetTrackAlpha()));
        Check(PROP_FILL_ALL_OBJECTS, f->GetShowAllContours());
        Colour(PROP_SHOW_CONTOUR, f->GetContourColor());
        Colour(PROP_FILL_CONTOUR, f->GetFillColor());
        Colour(PROP_FILL_ALL_OBJECTS, f->GetAllContColor());
        const bool t = f->GetShowTrack();
        Check(PROP_SHOW_TRACK_COLOR, t);
        Check(PROP_SHOW_TRACK, t);
        // Portion needs a visible track, and the number of points needs a visible track that is
        // not shown whole.
        Hide(PROP_TRACK_PORTION, !t);
        if (!t)
            Hide(PROP_POINTS_TO_SHOW, true);
        else
            Hide(PROP_POINTS_TO_SHOW, f->GetShowWholeTrack());
        const bool g = f->GetShowCentreOfGravity();
        Check(PROP_SHOW_COG_COLOR, g);
        Check(PROP_SHOW_COG, g);
        // Contour mode offers the rows with a colour, the other two modes those without. The
        // colours are therefore set in contour mode only; elsewhere their rows are hidden.
        const bool contour = mode == 1;
        if (contour) {
            Colour(PROP_SHOW_TRACK_COLOR, f->GetTrackColor());
            Colour(PROP_SHOW_COG_COLOR, f->GetCentreOfGravityColor());
        }
        Hide(PROP_SHOW_TRACK_COLOR, !contour);
        Hide(PROP_SHOW_COG_COLOR, !contour);
        Hide(PROP_SHOW_TRACK, contour);
        Hide(PROP_SHOW_COG, contour);
    }
    Redraw();
}

void CPropWnd::RefreshNextFileName()
{
    if (CPropertyGridItem* next = FindItem(PROP_NEXT_AVAILABLE))
        next->SetValue(GetNextFileNameText());
}

// Asks the host on every call and stores nothing, so the text is as current as the host's answer.
// Without a host it is empty.
QString CPropWnd::GetNextFileNameText() { return m_host ? m_host->GetNextFileName() : QString(); }

// Makes the image usable in the rows but does not switch Use Background on; that stays the user's
// choice. If the filter has no valid image, the rows keep their state and only a repaint follows.
void CPropWnd::OnBackgroundReady()
{
    TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr;
    if (f && f->IsBackgroundValid()) {
        Enable(PROP_USE_BACKGROUND, true);
        if (auto* bg = Item<CVDXCustom3ButtonBoxItem>(PROP_BACKGROUND_IMAGE)) {
            bg->EnableButton(2, m_host->CanShowBackgroundImage());
            bg->EnableButton(3, true);
            bg->SetValue(QStringLiteral("Ready"));
        }
    }
    Redraw();
}

// ---- Locking while armed or recording -----------------------------------------------------

void CPropWnd::LockForRecording()
{
    // The camera rows are direct children of their category, so one call reaches them all.
    EnableChildren(PROP_CAMERA, false);
    // Most of the recording rows sit inside groups, where EnableChildren would not reach them, so
    // they are named one by one. A new recording or contour setting has to be added here and to
    // the unlocking if it must not change during a recording.
    for (int id : {PROP_IMAGE_QUALITY,
                   PROP_RECORDING_RATE,
                   PROP_PREFIX,
                   PROP_NUMBER,
                   PROP_DATE,
                   PROP_NEXT_AVAILABLE,
                   PROP_OUTPUT_AVI,
                   PROP_OUTPUT_DVT,
                   PROP_TIMECODE_IN_VIDEO,
                   PROP_TIMECODE_LOCATION,
                   PROP_TIMECODE_FORMAT,
                   PROP_FILE_NAME_IN_VIDEO,
                   PROP_FILE_NAME_LOCATION,
                   PROP_OBJECT_VS_BACKGROUND,
                   PROP_BACKGROUND_IMAGE,
                   PROP_USE_BACKGROUND,
                   PROP_THRESHOLD,
                   PROP_CLOSE_CONTOUR,
                   PROP_DETAIL_FILTER,
                   PROP_MIN_OBJECT_SIZE,
                   PROP_MOTION_MEASURE})
        Enable(id, false);
    EnableChildren(PROP_COLORS, false);
    Enable(PROP_FILL_ALL_OBJECTS, false);
    // Fill All Objects is not just disabled but switched off, in the row and in the filter.
    // UnlockAfterRecording enables the row again but does not restore the earlier setting.
    Check(PROP_FILL_ALL_OBJECTS, false);
    if (TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr) {
        FilterLock lock(*f);
        f->SetShowAllContours(false);
    }
    // For these displays only the colour is frozen; their check boxes are not touched, so a
    // display can still be switched on or off during a recording.
    for (int id : {PROP_SHOW_TRACK_COLOR, PROP_SHOW_TRACKING_WINDOW, PROP_SHOW_COG_COLOR, PROP_SHOW_CONTOUR,
                   PROP_FILL_CONTOUR})
        if (auto* item = Item<CVDXCustomColorCheckBoxItem>(id))
            item->EnableColor(false);
    Redraw();
}

void CPropWnd::UnlockAfterRecording()
{
    EnableChildren(PROP_CAMERA, true);
    for (int id : {PROP_IMAGE_QUALITY, PROP_RECORDING_RATE, PROP_PREFIX, PROP_NUMBER, PROP_DATE,
                   PROP_NEXT_AVAILABLE, PROP_TIMECODE_IN_VIDEO, PROP_TIMECODE_LOCATION, PROP_TIMECODE_FORMAT,
                   PROP_FILE_NAME_IN_VIDEO, PROP_FILE_NAME_LOCATION, PROP_OUTPUT_AVI, PROP_OUTPUT_DVT})
        Enable(id, true);
    // Unlocking must not simply enable everything: some rows depend on the background image, so
    // its state is read from the filter again and the rules of RefreshTracking are applied.
    TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr;
    const bool valid = f && f->IsBackgroundValid();
    Enable(PROP_OBJECT_VS_BACKGROUND, !(f && f->GetUseBackground()));
    Enable(PROP_BACKGROUND_IMAGE, true);
    if (auto* bg = Item<CVDXCustom3ButtonBoxItem>(PROP_BACKGROUND_IMAGE)) {
        // The row as a whole is enabled first; then show and delete get their own state, since
        // both need an image.
        bg->EnableButton(2, valid && m_host->CanShowBackgroundImage());
        bg->EnableButton(3, valid);
    }
    Enable(PROP_USE_BACKGROUND, valid);
    // Runs through the ids from Threshold to Motion Measure, so these must stay consecutive. An id
    // inserted between them would be enabled here as well.
    for (int id = PROP_THRESHOLD; id <= PROP_MOTION_MEASURE; ++id)
        Enable(id, true);
    EnableChildren(PROP_COLORS, true);
    Enable(PROP_FILL_ALL_OBJECTS, true);
    Enable(PROP_TRACK_PORTION, true);
    Enable(PROP_POINTS_TO_SHOW, true);
    for (int id : {PROP_SHOW_TRACK_COLOR, PROP_SHOW_TRACKING_WINDOW, PROP_SHOW_COG_COLOR, PROP_SHOW_CONTOUR,
                   PROP_FILL_CONTOUR})
        if (auto* item = Item<CVDXCustomColorCheckBoxItem>(id))
            item->EnableColor(true);
    Redraw();
}

// ---- Theme, help and highlight ------------------------------------------------------------

void CPropWnd::ApplyTheme()
{
    // Without a host the grid gets the look of frame theme 0.
    const PropertyGridTheme theme = GridThemeForFrameTheme(m_host ? m_host->GetTheme() : 0);
    ApplyPropertyGridTheme(m_grid, theme);
    QPalette help = m_help->palette();
    // Both backgrounds are light, so the text below can be black in either theme.
    help.setColor(QPalette::Window,
                  theme == PropertyGridTheme::Whidbey ? QColor(0xF7, 0xF7, 0xF3) : QColor(0xDD, 0xEC, 0xFE));
    help.setColor(QPalette::WindowText, QColor(0, 0, 0));
    m_help->setPalette(help);
    Redraw();
}

// Stores the text in the row and, if that row is selected, shows it at once; otherwise it appears
// when the row is selected next.
void CPropWnd::SetHelp(int id, const QString& help)
{
    if (CPropertyGridItem* item = FindItem(id))
        item->setData(0, kHelpRole, help);
    if (m_grid->GetSelectedItem() && m_grid->GetSelectedItem()->GetID() == id)
        UpdateHelp(m_grid->GetSelectedItem());
}

QString CPropWnd::GetItemHelp(int id) const
{
    CPropertyGridItem* item = FindItem(id);
    return item ? item->data(0, kHelpRole).toString() : QString();
}

void CPropWnd::UpdateHelp(CPropertyGridItem* item)
{
    if (!item) {
        m_help->clear();
        return;
    }
    // Both texts are passed to a single arg() call, which replaces the two markers together. With
    // two calls in a row, a "%2" inside a caption would be taken for the marker. The escaping
    // keeps characters such as "<" from being read as markup.
    m_help->setText(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(item->GetCaption().toHtmlEscaped(), item->data(0, kHelpRole).toString().toHtmlEscaped()));
}

// Reads the text from the selected row, not from the label, and so returns it without caption,
// markup or escapes.
QString CPropWnd::GetHelpText() const
{
    CPropertyGridItem* item = m_grid->GetSelectedItem();
    return item ? item->data(0, kHelpRole).toString() : QString();
}

// Switching the highlight on also selects the row, which brings up its help; switching it off
// leaves the selection alone. Categories are not selected, and rows that are neither custom rows
// nor custom choices get no highlight.
void CPropWnd::HighlightItem(int id, bool on)
{
    CPropertyGridItem* item = FindItem(id);
    if (auto* custom = dynamic_cast<CVDXCustomGridItem*>(item))
        custom->SetHighlight(on);
    else if (auto* choice = dynamic_cast<CVDXCustomEnumItem*>(item))
        choice->SetHighlight(on);
    if (item && on && !item->IsCategory())
        item->Select();
    Redraw();
}

// Visits the whole tree, hidden rows included, so the caller need not remember which rows were
// highlighted. The selection stays.
void CPropWnd::ClearHighlights()
{
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        if (auto* custom = dynamic_cast<CVDXCustomGridItem*>(i))
            custom->SetHighlight(false);
        else if (auto* choice = dynamic_cast<CVDXCustomEnumItem*>(i))
            choice->SetHighlight(false);
        for (int k = 0; k < i->childCount(); ++k)
            walk(i->child(k));
    };
    for (int k = 0; k < m_grid->topLevelItemCount(); ++k)
        walk(m_grid->topLevelItem(k));
    Redraw();
}

// ---- Change handling ----------------------------------------------------------------------

void CPropWnd::OnGridNotify(int code, CPropertyGridItem* item)
{
    // Comes before the test below because help needs neither host nor filter and should also work
    // while the grid is being built.
    if (code == kGridSelectionChanged) {
        UpdateHelp(item);
        return;
    }
    // The handlers use m_host and its filter without testing them again, so this condition is what
    // they depend on. A new way into them needs the same test.
    if (!m_building && item && m_host && m_host->GetFilter()) {
        if (code == kGridItemValueChanged)
            OnValueChanged(item);
        else if (code == kGridEditChanged)
            OnEditChanged(item);
    }
    Redraw();
}

// Sorts by id range, which works only while the ids keep the order camera, recording, contour,
// colours, visualization. The colour rows have no branch of their own and go to OnTrackerItem. An
// id after PROP_CONTOUR_TRANSPARENCY would match nothing and its changes would be dropped without
// notice.
void CPropWnd::OnValueChanged(CPropertyGridItem* item)
{
    const int id = item->GetID();
    if (id >= PROP_CAMERA && id < PROP_DVR)
        OnCameraItem(item);
    else if (id >= PROP_DVR && id < PROP_CONTOUR)
        OnRecordingItem(item);
    else if (id > PROP_CONTOUR && id < PROP_VISUALIZATION)
        OnTrackerItem(item);
    else if (id > PROP_VISUALIZATION && id <= PROP_CONTOUR_TRANSPARENCY)
        OnVisualizationItem(item);
}

void CPropWnd::OnCameraItem(CPropertyGridItem* item)
{
    ICameraSettings* cam = m_host->GetCamera();
    TrackerFilter* f = m_host->GetFilter();
    if (!cam)
        return;
    // At least one of these casts gives null; each case uses the one that fits the type its row
    // was built with.
    auto* check = dynamic_cast<CVDXCustomCheckBoxItem*>(item);
    auto* slider = dynamic_cast<CVDXCustomSliderItem*>(item);
    // Held until the handler returns, so the camera calls of one change are made under a single
    // lock.
    FilterLock lock(*f);
    switch (item->GetID()) {
    case PROP_AUTO_CONTRAST: {
        const bool a = check->GetCheck();
        Hide(PROP_CONTRAST, a);
        Hide(PROP_SHUTTER, a);
        cam->SetAutoContrast(a);
        // The setting is stored first and then applied, once for contrast and once for exposure,
        // because the shutter depends on the automatic contrast as well.
        cam->ApplyContrastMode();
        cam->ApplyExposureMode();
        break;
    }
    case PROP_AUTO_BRIGHTNESS: {
        const bool b = check->GetCheck();
        Hide(PROP_BRIGHTNESS, b);
        cam->SetAutoBrightness(b);
        cam->ApplyBrightnessMode();
        break;
    }
    case PROP_CONTRAST:
        // The camera takes the value together with the automatic flag, so the current flag is read
        // back and passed along unchanged.
        cam->SetContrast(slider->GetValue(), cam->GetAutoContrast());
        break;
    case PROP_SHUTTER:
        cam->SetExposure(slider->GetValue(), cam->GetAutoContrast());
        break;
    case PROP_BRIGHTNESS:
        cam->SetBrightness(slider->GetValue(), cam->GetAutoBrightness());
        break;
    case PROP_SHARPNESS:
        cam->SetSharpness(slider->GetValue());
        break;
    case PROP_SATURATION:
        cam->SetSaturation(slider->GetValue());
        break;
    default:
        break;
    }
}

// Returns false when no colour was chosen, and chosen is then left as it was; callers use it only
// after true.
bool CPropWnd::ChooseColor(Rgb current, Rgb& chosen)
{
    const std::optional<uint32_t> c =
        platform::Dialogs().ChooseColor(platform::RGBtoColorRef(current.r, current.g, current.b));
    if (!c)
        return false;
    chosen =
        Rgb {static_cast<uint8_t>(platform::GetRValue(*c)), static_cast<uint8_t>(platform::GetGValue(*c)),
             static_cast<uint8_t>(platform::GetBValue(*c))};
    return true;
}

void CPropWnd::OnRecordingItem(CPropertyGridItem* item)
{
    TrackerFilter* f = m_host->GetFilter();
    auto* check = dynamic_cast<CVDXCustomCheckBoxItem*>(item);
    auto* colour = dynamic_cast<CVDXCustomColorCheckBoxItem*>(item);
    auto* choice = dynamic_cast<CPropertyGridItemEnum*>(item);
    switch (item->GetID()) {
    case PROP_IMAGE_QUALITY:
        f->SetImageQuality(static_cast<CVDXCustomSliderItem*>(item)->GetValue());
        break;
    case PROP_RECORDING_RATE: {
        const int data = choice->GetEnum();
        // Turns the data value into a rate: 1 gives 30, 6 gives 1. The test keeps the index within
        // the table.
        if (data >= 1 && data <= 6)
            f->SetRecordingRate(kRates[data - 1]);
        break;
    }
    case PROP_PREFIX: {
        const std::string prefix = Utf8(item->GetValue());
        if (!platform::IsValidFileNamePrefix(prefix)) {
            // Refused: the prefix becomes part of a path, so the filter keeps its own.
            QApplication::beep();
            item->SetValue(QString::fromStdString(f->GetFileNamePrefix()));
            break;
        }
        // The prefix is part of the file name, so the next available name has to be fetched again;
        // date and number do the same below.
        f->SetFileNamePrefix(prefix);
        RefreshNextFileName();
        break;
    }
    case PROP_DATE:
        // The choices 1 to 5 become the formats 0 to 4.
        f->SetDatePrefixFormat(choice->GetEnum() - 1);
        RefreshNextFileName();
        break;
    case PROP_NUMBER:
        f->SetFileNumber(LeadingNumber(item->GetValue()));
        // Read back from the filter rather than from the text, so the row shows the number that
        // was taken, in its padded form: typing 7 gives "007".
        item->SetValue(FileNumberText(f->GetFileNumber()));
        RefreshNextFileName();
        break;
    case PROP_NEXT_AVAILABLE:
        RefreshNextFileName();
        break;
    case PROP_OUTPUT_AVI: {
        const bool a = check->GetCheck();
        f->SetOutputAvi(a);
        Hide(PROP_FILE_NAME, !a);
        break;
    }
    case PROP_OUTPUT_DVT:
        f->SetOutputDvt(check->GetCheck());
        break;
    case PROP_TIMECODE_IN_VIDEO:
        // A row with a colour reports two kinds of change through the same notification: a click
        // on its colour and a change of its check box. IsColorClicked tells them apart, and a
        // click must not alter the visibility.
        if (colour->IsColorClicked()) {
            Rgb c;
            if (ChooseColor(f->GetTimeCodeColor(), c)) {
                f->SetTimeCodeColor(c);
                colour->SetColor(c.r, c.g, c.b);
                colour->RedrawNow();
            }
        } else {
            f->SetTimeCodeVisible(check->GetCheck());
        }
        break;
    case PROP_TIMECODE_LOCATION:
        f->SetTimeCodeLocation(choice->GetEnum());
        break;
    case PROP_TIMECODE_FORMAT:
        f->SetTimeCodeFormat(choice->GetEnum());
        break;
    case PROP_FILE_NAME_IN_VIDEO:
        if (colour->IsColorClicked()) {
            Rgb c;
            if (ChooseColor(f->GetFileNameColor(), c)) {
                {
                    // Taken only after the colour dialog has returned, so the filter is not locked
                    // while the user is choosing. The braces release it before the row is
                    // repainted.
                    FilterLock lock(*f);
                    f->SetFileNameColor(c);
                    f->ApplyOverlaySettings();
                }
                colour->SetColor(c.r, c.g, c.b);
                colour->RedrawNow();
            }
        } else {
            f->SetFileNameVisible(check->GetCheck());
        }
        break;
    case PROP_FILE_NAME_LOCATION: {
        FilterLock lock(*f);
        f->SetFileNameLocation(choice->GetEnum());
        f->ApplyOverlaySettings();
        break;
    }
    default:
        break;
    }
}

void CPropWnd::OnEditChanged(CPropertyGridItem* item)
{
    TrackerFilter* f = m_host->GetFilter();
    // Other kinds of editor, or none at all, give null, and there is no text to follow.
    auto* edit = qobject_cast<QLineEdit*>(m_grid->EditorOf(item));
    if (!edit)
        return;
    const QString t = edit->text();
    if (item->GetID() == PROP_PREFIX) {
        if (!platform::IsValidFileNamePrefix(Utf8(t))) {
            // Cut back to the longest acceptable start: a fourth character, a path character or a
            // leading dot are refused alike.
            QString kept;
            // Adds one character at a time and stops at the first one that makes the prefix
            // invalid: "a/b" is cut to "a". What follows is dropped even if it would be valid by
            // itself.
            for (QChar c : t) {
                const QString longer = kept + c;
                if (!platform::IsValidFileNamePrefix(Utf8(longer)))
                    break;
                kept = longer;
            }
            QApplication::beep();
            edit->selectAll();
            edit->setText(kept);
            // Puts the cursor behind the kept text without selecting it, so typing goes on from
            // there.
            edit->end(false);
            return;
        }
        f->SetFileNamePrefix(Utf8(t));
        RefreshNextFileName();
    } else if (item->GetID() == PROP_NUMBER) {
        // Runs while the user types, so the filter gets partial numbers too: entering 12 sends 1
        // and then 12.
        f->SetFileNumber(LeadingNumber(t));
        // However the editor closes, the item shows the number the filter took.
        item->SetValue(FileNumberText(f->GetFileNumber()));
        RefreshNextFileName();
    }
}

void CPropWnd::OnTrackerItem(CPropertyGridItem* item)
{
    TrackerFilter* f = m_host->GetFilter();
    auto* check = dynamic_cast<CVDXCustomCheckBoxItem*>(item);
    auto* slider = dynamic_cast<CVDXCustomSliderItem*>(item);
    const int id = item->GetID();
    switch (id) {
    case PROP_OBJECT_VS_BACKGROUND: {
        FilterLock lock(*f);
        const int data = static_cast<CPropertyGridItemEnum*>(item)->GetEnum();
        if (data == 1) {
            f->SetObjectBgrType(0);
            // The help describes the current choice, so it changes along with it.
            SetHelp(id, kHelpDarkOnBright);
        } else if (data == 2) {
            f->SetObjectBgrType(1);
            SetHelp(id, kHelpBrightOnDark);
        }
        break;
    }
    case PROP_BACKGROUND_IMAGE: {
        auto* bg = static_cast<CVDXCustom3ButtonBoxItem*>(item);
        switch (bg->GetPressedButton()) {
        case 1: {
            // The row is not updated here. OnBackgroundReady enables the buttons and sets the text
            // once the filter has a valid image.
            FilterLock lock(*f);
            f->CaptureBackground();
            break;
        }
        case 2:
            ShowBackgroundImage();
            break;
        case 3: {
            FilterLock lock(*f);
            // Both flags go together: with the image gone, the filter must not go on subtracting
            // it. The row's buttons and the Use Background row are then brought into line.
            f->SetBackgroundValid(false);
            f->SetUseBackground(false);
            bg->EnableButton(2, false);
            bg->EnableButton(3, false);
            bg->SetValue(QStringLiteral("No Image"));
            Enable(PROP_USE_BACKGROUND, false);
            Check(PROP_USE_BACKGROUND, false);
            break;
        }
        default:
            break;
        }
        break;
    }
    case PROP_USE_BACKGROUND: {
        FilterLock lock(*f);
        const bool u = check->GetCheck();
        f->SetUseBackground(u);
        // The same rule as in RefreshTracking: the choice is locked while a background image is in
        // use.
        Enable(PROP_OBJECT_VS_BACKGROUND, !u);
        break;
    }
    case PROP_THRESHOLD: {
        FilterLock lock(*f);
        f->SetBodyThreshold(slider->GetValue());
        break;
    }
    case PROP_CLOSE_CONTOUR: {
        FilterLock lock(*f);
        f->SetCloseContourLevel(slider->GetValue());
        break;
    }
    case PROP_DETAIL_FILTER: {
        FilterLock lock(*f);
        f->SetDetailFilter(slider->GetValue());
        break;
    }
    case PROP_MIN_OBJECT_SIZE: {
        FilterLock lock(*f);
        f->SetBodyMinArea(slider->GetValue());
        break;
    }
    case PROP_MOTION_MEASURE: {
        FilterLock lock(*f);
        f->SetMotionMeasure(check->GetCheck());
        break;
    }
    case PROP_PURE_COLORS: {
        FilterLock lock(*f);
        OnPureColorsChanged(item);
        break;
    }
    case PROP_COLORS_MIN_SIZE: {
        // One row stands for two settings, so the mode decides which one is written. In any other
        // mode the change goes nowhere.
        const int m = f->GetTrackerMode();
        FilterLock lock(*f);
        if (m == 2)
            f->SetLedMinArea(slider->GetValue());
        else if (m == 3)
            f->SetMarkersMinArea(slider->GetValue());
        break;
    }
    case PROP_FILTER_DETAILS: {
        const int m = f->GetTrackerMode();
        FilterLock lock(*f);
        if (m == 2)
            f->SetUseDetailFilterLed(check->GetCheck());
        else if (m == 3)
            f->SetUseDetailFilterMarkers(check->GetCheck());
        break;
    }
    case PROP_LED_THRESHOLD:
        if (f->GetTrackerMode() == 2) {
            FilterLock lock(*f);
            f->SetLedThreshold(slider->GetValue());
        }
        break;
    case PROP_COLOR_1:
    case PROP_COLOR_2:
    case PROP_COLOR_3:
        // Handles the check box and a click on the colour. For a click the new colour is not known
        // when this call returns.
        OnColorCheckChanged(item, id - PROP_COLOR_1);
        break;
    case PROP_COLOR_THRESHOLD_1:
    case PROP_COLOR_THRESHOLD_2:
    case PROP_COLOR_THRESHOLD_3:
        if (f->GetTrackerMode() == 3) {
            FilterLock lock(*f);
            f->SetMarkerThreshold(id - PROP_COLOR_THRESHOLD_1, slider->GetValue());
        }
        break;
    default:
        break;
    }
    // Reached after every case, when the locks taken inside the cases have ended with their
    // braces; ReinitTracker then takes its own. Settings take effect through this restart, so a
    // new case must not return early.
    ReinitTracker(id);
}

// Restarts the tracker of the current mode after a setting has changed: it is initialised again
// first, then its tracking state and its track history are reset. In mode 0 nothing is done.
void CPropWnd::ReinitTracker(int changedId)
{
    TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr;
    if (!f)
        return;
    const int m = f->GetTrackerMode();
    FilterLock lock(*f);
    if (m == 3) {
        f->InitColorTracker();
        f->ResetTracking();
        f->ResetTrackHistory();
    } else if (m == 1) {
        // Switching the motion measure leaves the contour tracker running and keeps the track
        // recorded so far.
        if (changedId == PROP_MOTION_MEASURE)
            return;
        f->InitContourTracker();
        f->ResetTracking();
        f->ResetTrackHistory();
    } else if (m == 2) {
        // The colours are applied before the LED tracker is initialised, so that it starts with
        // the current ones.
        f->ApplyLedColors();
        f->InitLedTracker();
        f->ResetTracking();
        f->ResetTrackHistory();
    }
}

// Called with the filter lock already held by OnTrackerItem, so it takes none itself. Switching on
// copies the automatic colours over the stored ones; switching off copies nothing back, so the
// rows then start from the automatic colours and the user can change them from there.
void CPropWnd::OnPureColorsChanged(CPropertyGridItem* item)
{
    TrackerFilter* f = m_host->GetFilter();
    const int m = f->GetTrackerMode();
    const bool a = static_cast<CVDXCustomCheckBoxItem*>(item)->GetCheck();
    if (m == 2) {
        f->SetUseAutoColorsLed(a);
        for (int i = 0; i < 3; ++i) {
            Hide(PROP_COLOR_1 + i, false);
            if (a) {
                const Rgb c = f->GetLedAutoColor(i);
                f->SetLedColor(i, c);
                Colour(PROP_COLOR_1 + i, c);
            }
        }
        // LED colours are applied together in one call after the loop, marker colours one at a
        // time by index inside it.
        f->ApplyLedColors();
    } else if (m == 3) {
        f->SetUseAutoColorsMarkers(a);
        for (int i = 0; i < 3; ++i) {
            Hide(PROP_COLOR_1 + i, false);
            if (a) {
                const Rgb c = f->GetMarkerAutoColor(i);
                f->SetMarkerColor(i, c);
                Colour(PROP_COLOR_1 + i, c);
            }
            f->ApplyMarkerColor(i);
        }
    }
}

void CPropWnd::OnColorCheckChanged(CPropertyGridItem* item, int i)
{
    TrackerFilter* f = m_host->GetFilter();
    auto* colour = static_cast<CVDXCustomColorCheckBoxItem*>(item);
    const int m = f->GetTrackerMode();
    const bool al = f->GetUseAutoColorsLed();
    const bool am = f->GetUseAutoColorsMarkers();
    // Reads the colour as the row shows it now, which is the one sent to the filter when the box
    // is ticked.
    auto itemColour = [colour] {
        return Rgb {static_cast<uint8_t>(colour->GetRed()), static_cast<uint8_t>(colour->GetGreen()),
                    static_cast<uint8_t>(colour->GetBlue())};
    };
    if (colour->IsColorClicked()) {
        // With Pure Colors on for the current mode, colours cannot be chosen and the click is
        // ignored.
        if ((m == 2 && !al) || (m == 3 && !am)) {
            // The picked colour reaches the filter when the pick ends, accepted or not.
            const int id = item->GetID();
            // The row is remembered by its id and looked up again at the end, because a Rebuild
            // during the pick would delete the item. Mode and index are those from the start of
            // the pick.
            PickColorFromVideo(colour, [this, f, m, i, id] {
                auto* picked = Item<CVDXCustomColorCheckBoxItem>(id);
                if (!picked)
                    return;
                const Rgb c {static_cast<uint8_t>(picked->GetRed()), static_cast<uint8_t>(picked->GetGreen()),
                             static_cast<uint8_t>(picked->GetBlue())};
                if (m == 2) {
                    f->SetLedColor(i, c);
                    f->ApplyLedColors();
                } else {
                    f->SetMarkerColor(i, c);
                    f->ApplyMarkerColor(i);
                }
                // The restart at the end of OnTrackerItem ran when the pick began, before there
                // was a new colour, so another one is needed now.
                ReinitTracker(id);
            });
        }
        return;
    }
    const bool on = colour->GetCheck();
    // Ticking the box sends the row's colour along with the active flag, so the filter tracks what
    // the row shows. Clearing it just drops the flag and keeps the colour for the next time.
    if (on) {
        if (m == 2) {
            f->SetLedActive(i, true);
            f->SetLedColor(i, itemColour());
            f->ApplyLedColors();
        } else if (m == 3) {
            Hide(PROP_COLOR_THRESHOLD_1 + i, false);
            f->SetMarkerActive(i, true);
            f->SetMarkerColor(i, itemColour());
            f->ApplyMarkerColor(i);
        }
    } else {
        if (m == 2) {
            f->SetLedActive(i, false);
        } else if (m == 3) {
            Hide(PROP_COLOR_THRESHOLD_1 + i, true);
            f->SetMarkerActive(i, false);
        }
    }
}

// Starts a pick and returns without waiting for it: true means it is running and done will be
// called at its end, false means it did not start and done is never called. Only one pick can run
// at a time.
bool CPropWnd::PickColorFromVideo(CVDXCustomColorCheckBoxItem* item, std::function<void()> done)
{
    if (!m_host || m_picking || !m_host->IsColorPickAvailable())
        return false;
    // The state is complete before StartColorPick is called, so a callback that comes at once
    // already finds it.
    m_picking = true;
    m_pickItem = item->GetID();
    m_pickOldColor = item->GetColor();
    m_pickDone = std::move(done);
    // The host may hold the callbacks longer than this window exists. The weak pointer lets them
    // notice that without keeping anything alive.
    std::weak_ptr<bool> alive = m_alive;
    // The first callback previews a colour in the row and leaves the filter alone; the second ends
    // the pick with the user's decision.
    const bool started = m_host->StartColorPick(
        [this, alive](Rgb c) {
            // The order of the two tests matters: m_picking belongs to the window and may be read
            // only when the window still exists.
            if (alive.expired() || !m_picking)
                return;
            if (auto* picked = Item<CVDXCustomColorCheckBoxItem>(m_pickItem)) {
                picked->SetColor(c.r, c.g, c.b);
                picked->RedrawNow();
            }
        },
        [this, alive](bool accepted) {
            if (alive.expired() || !m_picking)
                return;
            EndColorPick(accepted);
        });
    if (!started) {
        m_picking = false;
        m_pickDone = nullptr;
        return false;
    }
    return true;
}

// Also runs the completion step after a cancelled pick. The old colour is back in the row by then,
// so the filter receives that one.
void CPropWnd::EndColorPick(bool accepted)
{
    // Cleared first, so that callbacks arriving late are ignored.
    m_picking = false;
    auto* item = Item<CVDXCustomColorCheckBoxItem>(m_pickItem);
    if (item && !accepted) {
        item->SetColor(platform::GetRValue(m_pickOldColor), platform::GetGValue(m_pickOldColor),
                       platform::GetBValue(m_pickOldColor));
        item->RedrawNow();
    }
    // Otherwise the next change of the check box would be taken for another click on the colour.
    if (item)
        item->SetColorClicked(false);
    Redraw();
    // Moved into a local and the member emptied before the call, so the completion step can begin
    // a new pick without its own function being overwritten while it runs.
    std::function<void()> done = std::move(m_pickDone);
    m_pickDone = nullptr;
    if (done)
        done();
}

void CPropWnd::ShowBackgroundImage()
{
    TrackerFilter* f = m_host->GetFilter();
    if (!m_host->CanShowBackgroundImage())
        return;
    BackgroundImage image;
    {
        // Sizes and pixels are read under one lock so that they belong to the same image. The lock
        // ends before the host is called, which keeps the filter free while the image is being
        // displayed. If the image has become invalid in the meantime, the host gets an image
        // without these fields filled in.
        FilterLock lock(*f);
        if (f->IsBackgroundValid()) {
            image.dataSize = f->GetBackgroundDataSize();
            image.width = f->GetBackgroundImageWidth();
            image.height = f->GetBackgroundImageHeight();
            image.bits = f->CopyBackgroundImage();
        }
    }
    m_host->ShowBackgroundImage(image);
}

void CPropWnd::OnVisualizationItem(CPropertyGridItem* item)
{
    TrackerFilter* f = m_host->GetFilter();
    const int id = item->GetID();
    auto* check = dynamic_cast<CVDXCustomCheckBoxItem*>(item);
    auto* colour = dynamic_cast<CVDXCustomColorCheckBoxItem*>(item);
    auto* slider = dynamic_cast<CVDXCustomSliderItem*>(item);

    if (colour && colour->IsColorClicked()) {
        // Each row selects a matching getter and setter; the dialog, the lock and the repaint then
        // follow once for all of them. A new colour row needs its own case here, or clicking its
        // colour does nothing.
        Rgb (TrackerFilter::*get)() = nullptr;
        void (TrackerFilter::*set)(Rgb) = nullptr;
        switch (id) {
        case PROP_SHOW_TRACK_COLOR:
            get = &TrackerFilter::GetTrackColor, set = &TrackerFilter::SetTrackColor;
            break;
        case PROP_SHOW_TRACKING_WINDOW:
            get = &TrackerFilter::GetTrackWndColor, set = &TrackerFilter::SetTrackWndColor;
            break;
        case PROP_SHOW_COG_COLOR:
            get = &TrackerFilter::GetCentreOfGravityColor, set = &TrackerFilter::SetCentreOfGravityColor;
            break;
        case PROP_SHOW_CONTOUR:
            get = &TrackerFilter::GetContourColor, set = &TrackerFilter::SetContourColor;
            break;
        case PROP_FILL_CONTOUR:
            get = &TrackerFilter::GetFillColor, set = &TrackerFilter::SetFillColor;
            break;
        case PROP_FILL_ALL_OBJECTS:
            get = &TrackerFilter::GetAllContColor, set = &TrackerFilter::SetAllContColor;
            break;
        default:
            return;
        }
        Rgb c;
        // As with the file name colour, the dialog comes first and the lock is taken just for the
        // write.
        if (ChooseColor((f->*get)(), c)) {
            {
                FilterLock lock(*f);
                (f->*set)(c);
            }
            colour->SetColor(c.r, c.g, c.b);
            colour->RedrawNow();
        }
        // A click on the colour ends here, so it does not also switch the display.
        return;
    }

    // Switching a display on takes the lock; switching it off is one call.
    auto sw = [f](bool on, void (TrackerFilter::*set)(bool)) {
        if (on) {
            FilterLock lock(*f);
            (f->*set)(true);
        } else {
            (f->*set)(false);
        }
    };
    switch (id) {
    // Both rows of the pair drive the same filter setting; which of them the user sees depends on
    // the mode.
    case PROP_SHOW_TRACK_COLOR:
    case PROP_SHOW_TRACK:
        if (check->GetCheck()) {
            FilterLock lock(*f);
            f->SetShowTrack(true);
            Hide(PROP_TRACK_PORTION, false);
            auto* portion = Item<CPropertyGridItemEnum>(PROP_TRACK_PORTION);
            // The points row returns only for a partial track; the choice 1 is "Whole".
            Hide(PROP_POINTS_TO_SHOW, portion && portion->GetEnum() == 1);
        } else {
            f->SetShowTrack(false);
            Hide(PROP_POINTS_TO_SHOW, true);
            Hide(PROP_TRACK_PORTION, true);
        }
        break;
    case PROP_SHOW_TRACKING_WINDOW:
        sw(check->GetCheck(), &TrackerFilter::SetShowTrackWnd);
        break;
    case PROP_SHOW_COG_COLOR:
    case PROP_SHOW_COG:
        sw(check->GetCheck(), &TrackerFilter::SetShowCentreOfGravity);
        break;
    case PROP_SHOW_CONTOUR:
        sw(check->GetCheck(), &TrackerFilter::SetShowContour);
        break;
    case PROP_FILL_CONTOUR:
        sw(check->GetCheck(), &TrackerFilter::SetFillContour);
        break;
    case PROP_FILL_ALL_OBJECTS:
        sw(check->GetCheck(), &TrackerFilter::SetShowAllContours);
        break;
    // Changing to a partial track clears the drawn trajectory of the current mode and resets the
    // history, so the shorter track starts empty. Changing to the whole track clears nothing.
    case PROP_TRACK_PORTION: {
        const int data = static_cast<CPropertyGridItemEnum*>(item)->GetEnum();
        if (data == 1) {
            f->SetShowWholeTrack(true);
            Hide(PROP_POINTS_TO_SHOW, true);
        } else if (data == 2) {
            f->SetShowWholeTrack(false);
            Hide(PROP_POINTS_TO_SHOW, false);
            // The numbers in these calls do not follow the mode numbers: mode 1 clears trajectory
            // 3, mode 2 clears 1 and mode 3 clears 2.
            const int m = f->GetTrackerMode();
            if (m == 3)
                f->ClearTrajectory2();
            else if (m == 1)
                f->ClearTrajectory3();
            else if (m == 2)
                f->ClearTrajectory1();
            FilterLock lock(*f);
            f->ResetTrackHistory();
        }
        break;
    }
    case PROP_POINTS_TO_SHOW:
        f->SetTrackPoints(slider->GetValue());
        break;
    case PROP_TRACK_TRANSPARENCY: {
        FilterLock lock(*f);
        f->SetTrackAlpha(AlphaOfTransparency(slider->GetValue()));
        break;
    }
    case PROP_CROSS_HAIR_SIZE: {
        FilterLock lock(*f);
        f->SetCrossHairSize(slider->GetValue());
        break;
    }
    case PROP_CONTOUR_TRANSPARENCY: {
        FilterLock lock(*f);
        // One slider sets the alpha of the contour, the fill and the fill of all objects. The
        // refreshes read only the contour's, so the three have to be written together for the row
        // to be right for each.
        const int a = AlphaOfTransparency(slider->GetValue());
        f->SetContourAlpha(a);
        f->SetFillAlpha(a);
        f->SetAllContAlpha(a);
        break;
    }
    default:
        break;
    }
}

// ---- CPropPane ----------------------------------------------------------------------------

CPropPane::CPropPane(std::shared_ptr<ISettingsPaneHost> host)
    : CZentPane(IDP_CAPTURE_PROPERTIES),
      m_host(std::move(host))
{
}

CPropPane::~CPropPane()
{
    // The window goes first: its last acts (ending a pick) still reach the host.
    delete m_wnd.data();
}

QWidget* CPropPane::CreateClientWindow(QWidget* parent)
{
    // The window gets a plain pointer to the host. The pane holds its share of the host and
    // deletes the window in its destructor, before that share is released.
    auto* wnd = new CPropWnd(m_host.get(), parent);
    wnd->setObjectName(QStringLiteral("SettingsGrid"));
    m_wnd = wnd;
    SetClientWindow(wnd);
    // From here on CPropWnd::Instance() returns this window; its destructor takes the entry back.
    g_propWnd = wnd;
    // Without a filter the rows keep the values they were built with, and the tracker display rows
    // stay hidden.
    if (m_host && m_host->GetFilter()) {
        wnd->RefreshCamera();
        wnd->RefreshRecording();
        wnd->RefreshTracking();
        wnd->Redraw();
        // Comes last because RefreshTracking also makes some rows visible; the mode has the final
        // say over what is shown.
        wnd->ApplyTrackingMode(m_host->GetTrackerMode());
    }
    return wnd;
}

void CPropPane::OnBroadcast(CZentPane* sender, int hint, intptr_t)
{
    // Skips the pane's own broadcasts, and those that arrive while there is no window.
    if (sender == this || !m_wnd)
        return;
    if (hint == HINT_THEME_CHANGED)
        m_wnd->ApplyTheme();
    else if (hint == HINT_PANE_SHOWN_AGAIN)
        m_wnd->setFocus();
}

void CPropPane::LockForRecording()
{
    if (m_wnd)
        m_wnd->LockForRecording();
}

void CPropPane::UnlockAfterRecording()
{
    if (m_wnd)
        m_wnd->UnlockAfterRecording();
}

// The name is given by the caller here, whereas RefreshNextFileName asks the host for it.
void CPropPane::ShowNextFileName(const std::string& name)
{
    if (!m_wnd)
        return;
    if (CPropertyGridItem* next = m_wnd->FindItem(PROP_NEXT_AVAILABLE))
        next->SetValue(QString::fromStdString(name));
    // A new day puts the filter's number back to 001; the Number item follows unless being typed.
    CPropertyGridItem* number = m_wnd->FindItem(PROP_NUMBER);
    TrackerFilter* f = m_host ? m_host->GetFilter() : nullptr;
    // An open editor on the row means the user is typing; setting the value then would interfere
    // with the entry, so the row keeps it.
    if (number && f && !m_wnd->GetGrid()->EditorOf(number))
        number->SetValue(FileNumberText(f->GetFileNumber()));
}

// The argument is not needed, because the window asks the filter itself whether the image is
// valid.
void CPropPane::OnBackgroundReady(bool)
{
    if (m_wnd)
        m_wnd->OnBackgroundReady();
}
