// The settings pane offscreen: its items for each tracker mode, the values read from the filter
// and the camera, every group of changes reaching them (the stand-in filter notes its calls and
// whether the lock was held), the prefix rule, locking while recording and colour picking on a
// known pixel of the synthetic picture. The last tests open the pane in the real main frame.
#include "capture/ui/SettingsPane.h"
#include "capture/app/MainFrame.h"
#include "capture/model/CaptureLog.h"
#include "capture/ui/ArenaPane.h"
#include "framework/base/ZentLog.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/tracker/SyntheticCamera.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::Rgb;
using platform::TrackerFilter;

// Keeps the last value of each control and logs the calls that change something, in order. The
// getters log nothing, so reading the camera during a refresh does not disturb a comparison of the
// list.
struct FakeCamera : ICameraSettings {
    bool autoContrast = false, autoBrightness = false;
    int contrast = 100, exposure = -7, brightness = 50, sharpness = 60, saturation = 70;
    std::vector<std::string> calls;

    bool GetAutoContrast() override { return autoContrast; }
    void SetAutoContrast(bool on) override
    {
        autoContrast = on, calls.push_back(on ? "SetAutoContrast 1" : "SetAutoContrast 0");
    }
    bool GetAutoBrightness() override { return autoBrightness; }
    void SetAutoBrightness(bool on) override
    {
        autoBrightness = on, calls.push_back(on ? "SetAutoBrightness 1" : "SetAutoBrightness 0");
    }
    // The Apply calls have no value to keep; their place in the log shows whether they come after
    // the setting they apply.
    void ApplyContrastMode() override { calls.push_back("ApplyContrastMode"); }
    void ApplyExposureMode() override { calls.push_back("ApplyExposureMode"); }
    void ApplyBrightnessMode() override { calls.push_back("ApplyBrightnessMode"); }
    int GetContrast() override { return contrast; }
    // The second argument becomes the " auto" suffix of the log entry, so a test can see which
    // mode the pane passed along with the value.
    void SetContrast(int v, bool a) override { contrast = v, calls.push_back(Call("SetContrast", v, a)); }
    int GetExposure() override { return exposure; }
    void SetExposure(int v, bool a) override { exposure = v, calls.push_back(Call("SetExposure", v, a)); }
    int GetBrightness() override { return brightness; }
    void SetBrightness(int v, bool a) override
    {
        brightness = v, calls.push_back(Call("SetBrightness", v, a));
    }
    int GetSharpness() override { return sharpness; }
    void SetSharpness(int v) override { sharpness = v, calls.push_back(Call("SetSharpness", v, false)); }
    int GetSaturation() override { return saturation; }
    void SetSaturation(int v) override { saturation = v, calls.push_back(Call("SetSaturation", v, false)); }
    void ResetControls() override { calls.push_back("ResetControls"); }

    static std::string Call(const char* name, int v, bool a)
    {
        // Example: SetBrightness with 33 and true becomes "SetBrightness 33 auto", and with false
        // "SetBrightness 33".
        return std::string(name) + " " + std::to_string(v) + (a ? " auto" : "");
    }
};

// Stands in for the frame around the pane, with a real filter and a logged camera. A colour pick
// is driven by the test in steps: the pane starts it, MoveTo feeds colours and EndPick closes it.
struct FakeHost : ISettingsPaneHost {
    TrackerFilter filter;
    FakeCamera camera;
    // False makes both getters return null, as when no video graph exists.
    bool graph = true;
    int mode = 0;
    int theme = 2;
    bool pickAvailable = true;
    PickSample sample;
    // Set exactly while a pick is running, so it also serves as the flag that one is.
    PickEnd end;
    int picksStarted = 0;
    int picksCancelled = 0;

    TrackerFilter* GetFilter() override { return graph ? &filter : nullptr; }
    ICameraSettings* GetCamera() override { return graph ? &camera : nullptr; }
    int GetTrackerMode() override { return mode; }
    QString GetNextFileName() override
    {
        // A number of 0 counts as 1 here, so a filter without a number predicts a name ending in
        // 001.
        return QString::fromStdString(filter.PredictNextFileStem(std::max(filter.GetFileNumber(), 1)));
    }
    int GetTheme() override { return theme; }
    bool CanShowBackgroundImage() override { return true; }
    std::vector<BackgroundImage> shown;
    void ShowBackgroundImage(const BackgroundImage& image) override { shown.push_back(image); }
    bool IsColorPickAvailable() override { return pickAvailable; }
    // As the video view does it: the filter in pick mode, the pixel read under the lock.
    bool StartColorPick(PickSample s, PickEnd e) override
    {
        // Refused while another pick runs: taking it would overwrite the first one's callbacks,
        // and its end would not be reported.
        if (!pickAvailable || end)
            return false;
        ++picksStarted;
        sample = std::move(s);
        end = std::move(e);
        platform::FilterLock lock(filter);
        // Clears the position of an earlier pick before the mode is switched on, both under one
        // lock.
        filter.SetPickerPosition(-1, -1);
        filter.SetColorPickMode(true);
        return true;
    }
    void MoveTo(int column, int row)
    {
        Rgb c;
        {
            platform::FilterLock lock(filter);
            filter.SetPickerPosition(column, row);
            // The parameters come as column and row, but the filter takes the row first. The
            // colour is copied under the lock, and the callback runs after the lock is released,
            // so it is free to lock the filter itself.
            c = filter.GetPixelColor(row, column);
        }
        if (sample)
            sample(c);
    }
    void EndPick(bool accepted)
    {
        {
            // The inner block releases the lock before the pane's callback runs, since that
            // callback writes the colour to the filter and locks it again for the tracker.
            platform::FilterLock lock(filter);
            filter.SetColorPickMode(false);
        }
        sample = nullptr;
        // exchange empties the member before the call, so the callback finds no pick running and
        // could start another. A second EndPick finds nothing to call.
        if (PickEnd e = std::exchange(end, nullptr))
            e(accepted);
    }
    void CancelColorPick() override
    {
        // Counted, so a test can tell a pick that the pane cancelled from one that it ended
        // itself.
        ++picksCancelled;
        EndPick(false);
    }
};

// The items each mode shows (ids of rows a person sees) and hides.
struct ModeLayout {
    // Passed to Open, which gives it to the host and the filter alike.
    int mode;
    std::vector<int> shown;
    std::vector<int> hidden;
    // Null where the caption of the colours category is not checked.
    const char* colorsCaption;
};

// The pane shares ownership of the host, and the window belongs to the pane: wnd is good until
// pane.reset(). A test that needs another mode resets the pane and opens it again on the same
// host, so the filter's settings carry over.
class SettingsPaneTest : public ::testing::Test {
protected:
    SettingsPaneTest()
    {
        host.filter.SetRecordingFolder(dir.path());
        // A fixed date makes the predicted file names the same on any day: 14 December 2026 gives
        // 141226 or 12142026, depending on the format.
        host.filter.SetDateSource([] { return platform::LocalDate {2026, 12, 14}; });
        // One picture in the filter, so picking has pixels to read.
        platform::SyntheticCamera::Render(kFrame, picture);
        // ProcessFrame takes a frame it may change, so it gets a copy. The original stays as
        // rendered, and PixelAt reads the expected colours from it.
        platform::RgbFrame shown = picture;
        host.filter.StartProcessing();
        host.filter.ProcessFrame(shown, platform::SyntheticCamera::CameraMs(kFrame));
    }
    ~SettingsPaneTest() override
    {
        // The pane goes first because its end may still cancel a pick and call the host. The log
        // is a singleton that outlives the test, so it is closed here.
        pane.reset();
        CCaptureLog::Instance().Close();
    }

    // The pane's window as the pane makes it: built, refreshed and laid out for the mode.
    CPropWnd* Open(int mode)
    {
        // The pane asks the host for the mode while the tracker follows the filter's own, so both
        // are set before the pane is built.
        host.mode = mode;
        host.filter.SetTrackerMode(mode);
        pane = std::make_unique<CPropPane>(hostPtr);
        wnd = static_cast<CPropWnd*>(pane->CreateClientWindow(nullptr));
        // Tall enough to have many rows laid out at once.
        wnd->resize(330, 1000);
        wnd->show();
        QApplication::processEvents();
        // Switched on after the pane is built, so for the first pane of a test the filter's list
        // does not start with the calls made by building and refreshing it.
        host.filter.RecordCalls(true);
        return wnd;
    }

    // Null when the row is of another type or does not exist.
    template <class T> T* Item(int id) { return dynamic_cast<T*>(wnd->FindItem(id)); }
    bool Hidden(int id) { return wnd->FindItem(id)->isHidden(); }
    bool ReadOnly(int id) { return wnd->FindItem(id)->GetReadOnly(); }
    // The data is the number attached to the choice, which need not be the filter's value: 6 for
    // the recording rate stores 1, and 3 for the date stores format 2. Setting the choice only
    // changes the row; OnValueChanged then reports it as the grid would.
    void Choose(int id, int data)
    {
        auto* item = Item<CPropertyGridItemEnum>(id);
        ASSERT_NE(item, nullptr) << id;
        item->SetEnum(data);
        item->OnValueChanged(item->GetValue());
    }
    void ClickSwatch(int id)
    {
        auto* item = Item<CVDXCustomColorCheckBoxItem>(id);
        ASSERT_NE(item, nullptr) << id;
        // The flag tells the change handling that the swatch was clicked and not the check box;
        // both arrive through the same OnValueChanged.
        item->SetColorClicked(true);
        item->OnValueChanged(item->GetValue());
    }
    void Press(int id, int button)
    {
        auto* item = Item<CVDXCustom3ButtonBoxItem>(id);
        ASSERT_NE(item, nullptr);
        // The buttons get their places when their row is drawn, so the row is scrolled into view
        // and painted at once. Without that the button could still be missing.
        wnd->GetGrid()->scrollToItem(item);
        QApplication::processEvents();
        wnd->GetGrid()->viewport()->repaint();
        ASSERT_NE(item->GetButton(button), nullptr) << "button " << button << " was never laid out";
        ASSERT_TRUE(item->GetButton(button)->isEnabled()) << "button " << button;
        item->GetButton(button)->click();
    }
    // Types into the in-place editor of a text item as a person would.
    QLineEdit* Type(int id, const QString& keys)
    {
        CPropertyGridItem* item = wnd->FindItem(id);
        wnd->GetGrid()->setCurrentItem(item);
        // Column 1 holds the value; the editor is opened there and then fetched from the grid.
        wnd->GetGrid()->editItem(item, 1);
        auto* edit = qobject_cast<QLineEdit*>(wnd->GetGrid()->EditorOf(item));
        EXPECT_NE(edit, nullptr);
        if (!edit)
            return nullptr;
        for (QChar c : keys) {
            // The key code is 0 because a line edit inserts the event's text. Each character goes
            // through the row's checks before the next is sent, as with real typing.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        // The editor is still open, so nothing has been committed by leaving the row. Null means
        // that none opened.
        return edit;
    }
    // Takes the list and empties it. A bare call therefore throws away what happened so far, and
    // the next one returns the calls made since.
    std::vector<std::string> Calls() { return host.filter.TakeRecordedCalls(); }
    // Compares whole entries, so "SetShowTrack" does not match "SetShowTrack locked". The suffix
    // is how a test tells whether the lock was held.
    static bool Has(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The calls in this order, others between them allowed.
    static bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted)
    {
        // k is the next wanted entry and moves on at a match. For the calls A, X, B and the wanted
        // A, B it goes 1, 1, 2, which equals the wanted size. An entry in the wrong order stays
        // unmatched and k falls short.
        size_t k = 0;
        for (const std::string& c : calls)
            if (k < wanted.size() && c == wanted[k])
                ++k;
        return k == wanted.size();
    }
    // Puts the calls into the message of a failed check.
    static std::string Join(const std::vector<std::string>& calls)
    {
        std::string out;
        for (const std::string& c : calls)
            out += c + "; ";
        return out;
    }
    Rgb PixelAt(int column, int row) const
    {
        // Reads the untouched picture and not the filter, so the expected colour is independent of
        // what the filter does with its frame.
        const uint8_t* p = picture.Pixel(column, row);
        return {p[0], p[1], p[2]};
    }

    static constexpr int64_t kFrame = 40;
    testsupport::TempDir dir;
    // Shared with the pane, which takes part in owning it; the reference below is for shorter
    // access.
    std::shared_ptr<FakeHost> hostPtr = std::make_shared<FakeHost>();
    FakeHost& host = *hostPtr;
    platform::RgbFrame picture;
    std::unique_ptr<CPropPane> pane;
    CPropWnd* wnd = nullptr;
};

}  // namespace

TEST(SettingsConversions, TransparencyAlphaAndFileNumbers)
{
    // Shown tenths from the filter's alpha, and the alpha written back.
    const std::pair<int, int> shown[] = {{255, 0}, {0, 10}, {128, 4}, {200, 2}, {229, 1}};
    // Transparency is (255 - alpha) * 10 / 255 with the fraction dropped: 128 gives 4.98 and so 4,
    // and 229 gives 1.02 and so 1.
    for (auto [alpha, tenths] : shown)
        EXPECT_EQ(TransparencyOfAlpha(alpha), tenths) << alpha;
    // These are 255 * (10 - t) / 10 cut to whole numbers: 3 tenths give 178.5 and so 178. Read
    // back, each of them gives the same tenths again, so a slider does not creep when the pane is
    // refreshed.
    const int written[11] = {255, 229, 204, 178, 153, 127, 102, 76, 50, 25, 0};
    for (int t = 0; t <= 10; ++t)
        EXPECT_EQ(AlphaOfTransparency(t), written[t]) << t;
    // Zero and negative numbers stand for no number and give an empty text; the others are padded
    // to three digits.
    const std::pair<int, const char*> numbers[] = {{0, ""}, {-3, ""}, {7, "007"}, {42, "042"}, {123, "123"}};
    for (auto [n, text] : numbers)
        EXPECT_EQ(FileNumberText(n), QString::fromLatin1(text)) << n;
    // Reads the digits at the start and stops at the first other character, as an unfinished mask
    // leaves one. No leading digit gives 0.
    const std::pair<const char*, int> leading[] = {{"", 0}, {"12_", 12}, {"12", 12}, {"_5", 0}, {"007", 7}};
    for (auto [text, n] : leading)
        EXPECT_EQ(LeadingNumber(QString::fromLatin1(text)), n) << text;
}

TEST_F(SettingsPaneTest, EachModeShowsItsItemsAndTheScreenshotsShowThem)
{
    // Rows that several trackers share appear in more than one entry; the hidden lists hold the
    // rows most easily left over from another mode.
    const ModeLayout layouts[] = {
        {0,
         {PROP_CAMERA, PROP_AUTO_CONTRAST, PROP_DVR, PROP_PREFIX},
         {PROP_CONTOUR, PROP_COLORS, PROP_VISUALIZATION},
         nullptr},
        {1,
         {PROP_CONTOUR, PROP_BACKGROUND_IMAGE, PROP_THRESHOLD, PROP_MOTION_MEASURE, PROP_VISUALIZATION,
          PROP_SHOW_TRACK_COLOR, PROP_SHOW_COG_COLOR, PROP_CONTOUR_TRANSPARENCY},
         {PROP_COLORS, PROP_SHOW_TRACK, PROP_SHOW_COG},
         nullptr},
        {2,
         {PROP_COLORS, PROP_PURE_COLORS, PROP_COLORS_MIN_SIZE, PROP_FILTER_DETAILS, PROP_LED_THRESHOLD,
          PROP_COLOR_1, PROP_COLOR_3, PROP_VISUALIZATION, PROP_SHOW_TRACK, PROP_SHOW_COG},
         {PROP_CONTOUR, PROP_COLOR_THRESHOLD_1, PROP_COLOR_THRESHOLD_2, PROP_COLOR_THRESHOLD_3,
          PROP_SHOW_TRACK_COLOR, PROP_SHOW_COG_COLOR},
         "LED Tracker"},
        {3,
         {PROP_COLORS, PROP_PURE_COLORS, PROP_COLOR_1, PROP_COLOR_THRESHOLD_1, PROP_COLOR_THRESHOLD_3,
          PROP_SHOW_TRACK},
         {PROP_CONTOUR, PROP_LED_THRESHOLD, PROP_COLOR_THRESHOLD_2, PROP_SHOW_TRACK_COLOR},
         "Reflective Colors Tracker"},
    };
    // Marker colour 2 off: its threshold hides in mode 3.
    host.filter.SetMarkerActive(1, false);
    // The filter's colours count from 0, so switching off index 1 hides PROP_COLOR_THRESHOLD_2.
    // That was done before the first pane opened, because the layout reads it while the pane is
    // built.
    for (const ModeLayout& l : layouts) {
        SCOPED_TRACE(l.mode);
        Open(l.mode);
        EXPECT_EQ(host.filter.GetTrackerMode(), l.mode);
        for (int id : l.shown)
            EXPECT_FALSE(Hidden(id)) << id;
        for (int id : l.hidden)
            EXPECT_TRUE(Hidden(id)) << id;
        if (l.colorsCaption) {
            EXPECT_EQ(wnd->FindItem(PROP_COLORS)->GetCaption(), QString::fromLatin1(l.colorsCaption));
        }
        QImage shot;
        const QString path = testsupport::SaveScreenshot(
            wnd, QStringLiteral("capture-settings-pane-mode-%1").arg(l.mode), &shot);
        EXPECT_FALSE(path.isEmpty());
        // Captions are drawn down the left half, and the help area holds the selected item's text.
        const QRect captions(0, 0, shot.width() / 2, shot.height() / 2);
        // A pane that was laid out but not painted would have no text pixels here, so this catches
        // an empty picture.
        EXPECT_GT(testsupport::TextPixels(shot, captions, wnd->GetGrid()), 200);
        EXPECT_EQ(wnd->GetHelpText(), QStringLiteral("Camera settings"));
        // Ends this pane before the next one is built. The window is reached through a single
        // Instance, and the check after the loop expects it to be gone.
        pane.reset();
    }
    EXPECT_EQ(CPropWnd::Instance(), nullptr);  // gone with its pane
}

TEST_F(SettingsPaneTest, OpeningThePaneLeavesAviOutputAsLoaded)
{
    // Set before the pane exists. The row is built checked, so opening must take over the filter's
    // value instead of writing the row's into it.
    host.filter.SetOutputAvi(false);
    Open(1);
    EXPECT_FALSE(host.filter.GetOutputAvi());
    EXPECT_FALSE(Item<CVDXCustomCheckBoxItem>(PROP_OUTPUT_AVI)->GetCheck());
    // With AVI output off, the rows that describe what goes into the video are hidden from the
    // start.
    EXPECT_TRUE(Hidden(PROP_FILE_NAME));
    EXPECT_TRUE(Hidden(PROP_TIMECODE_FORMAT));
}

TEST_F(SettingsPaneTest, RefreshShowsWhatFilterAndCameraHold)
{
    // The values are stored before Open, so what the rows show afterwards comes from the refresh
    // made while opening.
    host.filter.SetImageQuality(55);
    host.filter.SetRecordingRate(10);
    host.filter.SetFileNamePrefix("ab");
    host.filter.SetDatePrefixFormat(3);
    host.filter.SetFileNumber(7);
    host.filter.SetTrackAlpha(128);
    host.camera.exposure = 0;  // a camera without the control: shown as 1/32 s and asked for -5
    host.camera.autoContrast = true;
    Open(1);
    EXPECT_EQ(Item<CVDXCustomSliderItem>(PROP_IMAGE_QUALITY)->GetValue(), 55);
    EXPECT_EQ(Item<CPropertyGridItemEnum>(PROP_RECORDING_RATE)->GetValue(), QStringLiteral("10"));
    EXPECT_EQ(wnd->FindItem(PROP_PREFIX)->GetValue(), QStringLiteral("ab"));
    EXPECT_EQ(Item<CPropertyGridItemEnum>(PROP_DATE)->GetValue(), QStringLiteral("mmddyyyy"));
    EXPECT_EQ(wnd->FindItem(PROP_NUMBER)->GetValue(), QStringLiteral("007"));
    EXPECT_EQ(host.filter.GetCurrentFileNumber(), 7);
    // Made of the prefix ab, the date as 12142026 and the number as 007.
    EXPECT_EQ(wnd->FindItem(PROP_NEXT_AVAILABLE)->GetValue(), QStringLiteral("ab12142026007"));
    EXPECT_EQ(Item<CVDXCustomSliderItem>(PROP_SHUTTER)->GetValue(), -5);
    EXPECT_EQ(Item<CVDXCustomSliderItem>(PROP_SHUTTER)->GetValue(), -5);
    // The shutter value is a power of two: -5 is shown as 1/32 s.
    EXPECT_EQ(wnd->FindItem(PROP_SHUTTER)->GetValue(), QStringLiteral("1/32 s"));
    EXPECT_TRUE(Hidden(PROP_CONTRAST));
    EXPECT_TRUE(Hidden(PROP_SHUTTER));
    EXPECT_FALSE(Hidden(PROP_BRIGHTNESS));
    // Alpha 128 is shown as 4 tenths, and 4 tenths are written back as 255 * 6 / 10 = 153. Opening
    // the pane can thus move an alpha that lies between two tenths.
    EXPECT_EQ(Item<CVDXCustomSliderItem>(PROP_TRACK_TRANSPARENCY)->GetValue(), 4);
    EXPECT_EQ(host.filter.GetTrackAlpha(), 153);  // written back in tenths through the change handling
    EXPECT_EQ(wnd->FindItem(PROP_BACKGROUND_IMAGE)->GetValue(), QStringLiteral("No image"));

    // A rate the choice lacks leaves it as it was.
    host.filter.SetRecordingRate(30);
    wnd->RefreshRecording();
    Item<CPropertyGridItemEnum>(PROP_RECORDING_RATE)->SetEnum(3);
    host.filter.SetFileNumber(0);
    wnd->RefreshRecording();
    // The number 0 clears the 007 shown before.
    EXPECT_EQ(wnd->FindItem(PROP_NUMBER)->GetValue(), QString());
}

TEST_F(SettingsPaneTest, CameraItemsReachTheCamera)
{
    Open(1);
    // Drops the calls made while opening, since the list is compared as a whole below.
    host.camera.calls.clear();
    Item<CVDXCustomCheckBoxItem>(PROP_AUTO_CONTRAST)->SetCheck(true);
    EXPECT_TRUE(Hidden(PROP_CONTRAST));
    EXPECT_TRUE(Hidden(PROP_SHUTTER));
    Item<CVDXCustomCheckBoxItem>(PROP_AUTO_CONTRAST)->SetCheck(false);
    EXPECT_FALSE(Hidden(PROP_CONTRAST));
    EXPECT_FALSE(Hidden(PROP_SHUTTER));
    Item<CVDXCustomCheckBoxItem>(PROP_AUTO_BRIGHTNESS)->SetCheck(true);
    EXPECT_TRUE(Hidden(PROP_BRIGHTNESS));
    Item<CVDXCustomSliderItem>(PROP_CONTRAST)->SetValue(120);
    Item<CVDXCustomSliderItem>(PROP_SHUTTER)->SetValue(-9);
    Item<CVDXCustomSliderItem>(PROP_BRIGHTNESS)->SetValue(33);
    Item<CVDXCustomSliderItem>(PROP_SHARPNESS)->SetValue(44);
    Item<CVDXCustomSliderItem>(PROP_SATURATION)->SetValue(55);
    // Switching automatic contrast applies the exposure mode as well, which is why the shutter row
    // hides with it. The brightness carries the auto mark because its automatic mode was still on
    // when the slider moved; contrast was back to manual by then.
    const std::vector<std::string> want = {
        "SetAutoContrast 1", "ApplyContrastMode", "ApplyExposureMode",     "SetAutoContrast 0",
        "ApplyContrastMode", "ApplyExposureMode", "SetAutoBrightness 1",   "ApplyBrightnessMode",
        "SetContrast 120",   "SetExposure -9",    "SetBrightness 33 auto", "SetSharpness 44",
        "SetSaturation 55"};
    EXPECT_EQ(host.camera.calls, want);
    // -9 stands for 1/512 s, two to the ninth.
    EXPECT_EQ(wnd->FindItem(PROP_SHUTTER)->GetValue(), QStringLiteral("1/512 s"));
}

TEST_F(SettingsPaneTest, RecordingItemsReachTheFilter)
{
    // Colour dialogs get their answers from here, so the swatch clicks below do not wait for a
    // user.
    platform::ScriptedDialogProvider colours;
    platform::ScopedDialogProvider scoped(&colours);
    Open(1);
    Item<CVDXCustomSliderItem>(PROP_IMAGE_QUALITY)->SetValue(35);
    EXPECT_EQ(host.filter.GetImageQuality(), 35);
    Choose(PROP_RECORDING_RATE, 6);
    EXPECT_EQ(host.filter.GetRecordingRate(), 1);
    Choose(PROP_DATE, 3);
    EXPECT_EQ(host.filter.GetDatePrefixFormat(), 2);
    // The date is now day, month and two-digit year, and the number, still unset, counts as 1.
    EXPECT_EQ(wnd->FindItem(PROP_NEXT_AVAILABLE)->GetValue(), QStringLiteral("141226001"));
    Item<CVDXCustomCheckBoxItem>(PROP_OUTPUT_DVT)->SetCheck(false);
    EXPECT_FALSE(host.filter.GetOutputDvt());
    Item<CVDXCustomCheckBoxItem>(PROP_OUTPUT_AVI)->SetCheck(false);
    EXPECT_FALSE(host.filter.GetOutputAvi());
    EXPECT_TRUE(Hidden(PROP_FILE_NAME));
    Item<CVDXCustomCheckBoxItem>(PROP_OUTPUT_AVI)->SetCheck(true);
    EXPECT_FALSE(Hidden(PROP_FILE_NAME));

    // Number: typed digits, "12_" reads as 12, and the next name follows each key.
    Type(PROP_NUMBER, QStringLiteral("12"));
    // Read while the editor is open: the filter follows each key and does not wait for the row to
    // be left.
    EXPECT_EQ(host.filter.GetFileNumber(), 12);
    EXPECT_EQ(wnd->FindItem(PROP_NEXT_AVAILABLE)->GetValue(), QStringLiteral("141226012"));

    Choose(PROP_TIMECODE_LOCATION, 3);
    EXPECT_EQ(host.filter.GetTimeCodeLocation(), 3);
    Choose(PROP_TIMECODE_FORMAT, 2);
    EXPECT_EQ(host.filter.GetTimeCodeFormat(), 2);
    // Empties the list, so the order checked below is that of the next change.
    Calls();
    Choose(PROP_FILE_NAME_LOCATION, 4);
    EXPECT_EQ(host.filter.GetFileNameLocation(), 4);
    // The location is set first and the overlay applied after it, both under the lock; the other
    // way round the overlay would be built from the old place.
    EXPECT_TRUE(InOrder(Calls(), {"SetFileNameLocation locked", "ApplyOverlaySettings locked"}));

    Item<CVDXCustomColorCheckBoxItem>(PROP_TIMECODE_IN_VIDEO)->SetCheck(false);
    EXPECT_FALSE(host.filter.GetTimeCodeVisible());
    // The swatch: the colour dialog starts on the filter's colour; Cancel changes nothing.
    host.filter.SetTimeCodeColor({10, 20, 30});
    // An empty answer is Cancel. The two answers are used up in order by the two clicks.
    colours.colorAnswers = {std::nullopt, platform::RGBtoColorRef(1, 2, 3)};
    ClickSwatch(PROP_TIMECODE_IN_VIDEO);
    EXPECT_EQ(host.filter.GetTimeCodeColor(), (Rgb {10, 20, 30}));
    ClickSwatch(PROP_TIMECODE_IN_VIDEO);
    ASSERT_EQ(colours.calls.size(), 2u);
    // The filter's colour was changed behind the pane's back, so a start colour of (10, 20, 30)
    // shows that the dialog asks the filter and not the row.
    EXPECT_EQ(colours.calls[0].initialColor, platform::RGBtoColorRef(10, 20, 30));
    EXPECT_EQ(host.filter.GetTimeCodeColor(), (Rgb {1, 2, 3}));
    EXPECT_EQ(Item<CVDXCustomColorCheckBoxItem>(PROP_TIMECODE_IN_VIDEO)->GetColor(),
              platform::RGBtoColorRef(1, 2, 3));
    EXPECT_FALSE(host.filter.GetTimeCodeVisible());  // a swatch click is not a check

    colours.colorAnswers = {platform::RGBtoColorRef(4, 5, 6)};
    Calls();
    ClickSwatch(PROP_FILE_NAME_IN_VIDEO);
    EXPECT_EQ(host.filter.GetFileNameColor(), (Rgb {4, 5, 6}));
    // The colour has to be stored before the overlay is applied, in the same way as the location.
    EXPECT_TRUE(InOrder(Calls(), {"SetFileNameColor locked", "ApplyOverlaySettings locked"}));
}

// Fewer than three digits are a whole number: leaving the row by a key or by Return, the item
// shows the number the filter took, as three digits, and the next name follows it.
TEST_F(SettingsPaneTest, NumberOfFewerDigitsIsTakenWhicheverWayTheRowIsLeft)
{
    // The keys typed, the key that leaves the row, the number the filter must hold and the text
    // the row must show.
    struct Case {
        const char* typed;
        Qt::Key leave;
        int number;
        const char* shown;
    };
    const Case cases[] = {{"7", Qt::Key_Down, 7, "007"},
                          {"42", Qt::Key_Up, 42, "042"},
                          {"5", Qt::Key_Return, 5, "005"},
                          {"123", Qt::Key_Down, 123, "123"}};
    Open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Both sides start at 999, so a number that was not taken over is noticed in the filter as
        // well as in the row.
        host.filter.SetFileNumber(999);
        wnd->FindItem(PROP_NUMBER)->SetValue(QStringLiteral("999"));
        // With no keys this merely opens the editor. Its old text is then selected and removed
        // with Backspace, as a user would clear it.
        QLineEdit* edit = Type(PROP_NUMBER, QString());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QKeyEvent clear(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(edit, &clear);
        for (const char* k = c.typed; *k; ++k) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QLatin1Char(*k)));
            QApplication::sendEvent(edit, &press);
        }
        QKeyEvent leave(QEvent::KeyPress, c.leave, Qt::NoModifier);
        QApplication::sendEvent(edit, &leave);
        QApplication::processEvents();
        // Return ends the editing without having to move on, so the change of row is checked for
        // the arrow keys alone.
        if (c.leave != Qt::Key_Return) {
            EXPECT_NE(wnd->GetGrid()->currentItem(), wnd->FindItem(PROP_NUMBER));
        }
        EXPECT_EQ(host.filter.GetFileNumber(), c.number);
        EXPECT_EQ(wnd->FindItem(PROP_NUMBER)->GetValue(), QString::fromLatin1(c.shown));
        // No prefix and no date are set, so the next name is just the three digits.
        EXPECT_EQ(wnd->FindItem(PROP_NEXT_AVAILABLE)->GetValue(), QString::fromLatin1(c.shown));
    }
}

TEST_F(SettingsPaneTest, PrefixKeepsOnlyCharactersThatStayInTheRecordingFolder)
{
    // The keys typed, the text left in the editor and the prefix the filter must hold.
    struct Case {
        const char* typed;
        const char* kept;
        const char* filter;
    };
    // Refusing works key by key: in "a/b" the slash is dropped and b still arrives, while the
    // fourth letter of "abcd" finds the prefix full. A dot at the start is dropped, and the
    // letters after it then begin the prefix.
    const Case cases[] = {
        {"abcd", "abc", "abc"},  // a fourth character
        {"a/b", "ab", "ab"},  // the slash is refused, typing goes on
        {"../", "", ""},        {"x:", "x", "x"},      {".ab", "ab", "ab"},  // no leading dot
        {"a\\", "a", "a"},      {"A-1", "A-1", "A-1"},
    };
    Open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Filter and row are both emptied, so no case builds on the text of the one before.
        host.filter.SetFileNamePrefix("");
        wnd->FindItem(PROP_PREFIX)->SetValue(QString());
        QLineEdit* edit = Type(PROP_PREFIX, QString::fromLatin1(c.typed));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.kept));
        EXPECT_EQ(host.filter.GetFileNamePrefix(), c.filter);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);  // commits and closes the editor
        QApplication::processEvents();
        // Checked again after the commit, since leaving the editor reports the value once more.
        EXPECT_EQ(host.filter.GetFileNamePrefix(), c.filter);
        EXPECT_EQ(wnd->FindItem(PROP_PREFIX)->GetValue(), QString::fromLatin1(c.filter));
    }
    // A text that reaches the item some other way is refused too, and the item shows the filter's.
    host.filter.SetFileNamePrefix("ok");
    auto* prefix = wnd->FindItem(PROP_PREFIX);
    // Goes round the editor and its key checks. The text is refused as a whole, so the earlier
    // prefix stays, whereas the same keys typed into an empty editor leave nothing.
    prefix->OnValueChanged(QStringLiteral("../"));
    EXPECT_EQ(host.filter.GetFileNamePrefix(), "ok");
    EXPECT_EQ(prefix->GetValue(), QStringLiteral("ok"));
}

TEST_F(SettingsPaneTest, ContourItemsReachTheFilterUnderTheLockAndReinitialiseTracking)
{
    Open(1);
    // What follows a change of a contour setting: the tracker is set up anew, then the current
    // tracking and its history are cleared, since they came from the old settings.
    const std::vector<std::string> reinit = {"InitContourTracker locked", "ResetTracking locked",
                                             "ResetTrackHistory locked"};
    struct Case {
        int id;
        int value;
        const char* call;
    };
    const Case sliders[] = {{PROP_THRESHOLD, 77, "SetBodyThreshold locked"},
                            {PROP_CLOSE_CONTOUR, 3, "SetCloseContourLevel locked"},
                            {PROP_DETAIL_FILTER, 4, "SetDetailFilter locked"},
                            {PROP_MIN_OBJECT_SIZE, 500, "SetBodyMinArea locked"}};
    for (const Case& c : sliders) {
        // Drops the calls of the slider before, so its re-initialisation cannot satisfy this
        // round.
        Calls();
        Item<CVDXCustomSliderItem>(c.id)->SetValue(c.value);
        // The setter comes first: the tracker is set up from the filter's values and would
        // otherwise start with the old one.
        std::vector<std::string> want {c.call};
        want.insert(want.end(), reinit.begin(), reinit.end());
        const auto calls = Calls();
        EXPECT_TRUE(InOrder(calls, want)) << c.id << ": " << Join(calls);
    }
    EXPECT_EQ(host.filter.GetBodyThreshold(), 77);
    EXPECT_EQ(host.filter.GetCloseContourLevel(), 3);
    EXPECT_EQ(host.filter.GetDetailFilter(), 4);
    EXPECT_EQ(host.filter.GetBodyMinArea(), 500);

    Choose(PROP_OBJECT_VS_BACKGROUND, 2);
    // The choice's number 2 is stored as type 1.
    EXPECT_EQ(host.filter.GetObjectBgrType(), 1);
    // The help text depends on the choice, so it has to change along with it.
    EXPECT_TRUE(wnd->GetItemHelp(PROP_OBJECT_VS_BACKGROUND)
                    .contains(QStringLiteral("bright target object on a dark")));

    // Motion measure leaves the tracker as it is.
    Calls();
    Item<CVDXCustomCheckBoxItem>(PROP_MOTION_MEASURE)->SetCheck(true);
    auto calls = Calls();
    EXPECT_TRUE(host.filter.GetMotionMeasure());
    EXPECT_TRUE(Has(calls, "SetMotionMeasure locked"));
    // Measuring motion does not alter how the object is found, so a reset would throw away the
    // track for nothing.
    EXPECT_FALSE(Has(calls, "InitContourTracker locked")) << Join(calls);

    // Background: capture, then the ready message enables use, show and delete.
    Press(PROP_BACKGROUND_IMAGE, 1);
    EXPECT_TRUE(Has(Calls(), "CaptureBackground locked"));
    platform::RgbFrame next;
    platform::SyntheticCamera::Render(kFrame + 1, next);
    // The button only asks for a background; the next processed frame becomes it. Without this
    // frame the filter would still have none.
    host.filter.ProcessFrame(next, platform::SyntheticCamera::CameraMs(kFrame + 1));
    ASSERT_TRUE(host.filter.IsBackgroundValid());
    // Called directly in place of the message that reports the captured image.
    wnd->OnBackgroundReady();
    EXPECT_FALSE(ReadOnly(PROP_USE_BACKGROUND));
    EXPECT_EQ(wnd->FindItem(PROP_BACKGROUND_IMAGE)->GetValue(), QStringLiteral("Ready"));
    Item<CVDXCustomCheckBoxItem>(PROP_USE_BACKGROUND)->SetCheck(true);
    EXPECT_TRUE(host.filter.GetUseBackground());
    // With a background in use the choice of object against background has no part in the search,
    // so its row is locked.
    EXPECT_TRUE(ReadOnly(PROP_OBJECT_VS_BACKGROUND));
    Press(PROP_BACKGROUND_IMAGE, 2);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].width, platform::SyntheticCamera::kWidth);
    EXPECT_EQ(host.shown[0].height, platform::SyntheticCamera::kHeight);
    // The buffer has exactly the size that the image states, which code reading the bits relies
    // on.
    EXPECT_EQ(static_cast<int>(host.shown[0].bits.size()), host.shown[0].dataSize);
    Calls();
    Press(PROP_BACKGROUND_IMAGE, 3);
    calls = Calls();
    EXPECT_FALSE(host.filter.IsBackgroundValid());
    // Deleting the image also ends its use; otherwise the tracker would go on comparing with an
    // image that is gone.
    EXPECT_FALSE(host.filter.GetUseBackground());
    EXPECT_EQ(wnd->FindItem(PROP_BACKGROUND_IMAGE)->GetValue(), QStringLiteral("No Image"));
    EXPECT_TRUE(ReadOnly(PROP_USE_BACKGROUND));
    EXPECT_FALSE(Item<CVDXCustomCheckBoxItem>(PROP_USE_BACKGROUND)->GetCheck());
    EXPECT_FALSE(Item<CVDXCustom3ButtonBoxItem>(PROP_BACKGROUND_IMAGE)->GetButton(2)->isEnabled());
    EXPECT_FALSE(Item<CVDXCustom3ButtonBoxItem>(PROP_BACKGROUND_IMAGE)->GetButton(3)->isEnabled());
    // The image is marked invalid and its use switched off before the tracker is set up again, so
    // the new setup does not see it.
    EXPECT_TRUE(
        InOrder(calls, {"SetBackgroundValid locked", "SetUseBackground locked", "InitContourTracker locked"}))
        << Join(calls);
}

// The trackers for LEDs and for reflective colours share rows, and the mode decides whose setting
// a row writes. Each half therefore checks the settings of its own tracker, and the first also
// that the other's stay as they were.
TEST_F(SettingsPaneTest, LedAndMarkerItemsReachTheirOwnSettings)
{
    Open(2);
    Calls();
    Item<CVDXCustomSliderItem>(PROP_LED_THRESHOLD)->SetValue(90);
    EXPECT_EQ(host.filter.GetLedThreshold(), 90);
    // The LED colours are applied between the new threshold and the tracker's setup, which needs
    // both.
    EXPECT_TRUE(InOrder(Calls(),
                        {"SetLedThreshold locked", "ApplyLedColors locked", "InitLedTracker locked",
                         "ResetTracking locked", "ResetTrackHistory locked"}));
    Item<CVDXCustomSliderItem>(PROP_COLORS_MIN_SIZE)->SetValue(40);
    EXPECT_EQ(host.filter.GetLedMinArea(), 40);
    Item<CVDXCustomCheckBoxItem>(PROP_FILTER_DETAILS)->SetCheck(true);
    EXPECT_TRUE(host.filter.GetUseDetailFilterLed());
    EXPECT_FALSE(host.filter.GetUseDetailFilterMarkers());
    Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_2)->SetCheck(false);
    EXPECT_FALSE(host.filter.GetLedActive(1));
    // The colour is put into the row while it is unchecked; the check that follows hands the
    // colour and the active state to the filter together.
    Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_2)->SetColor(9, 8, 7);
    Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_2)->SetCheck(true);
    EXPECT_TRUE(host.filter.GetLedActive(1));
    EXPECT_EQ(host.filter.GetLedColor(1), (Rgb {9, 8, 7}));
    // Pure colours overwrite the LED colours with the automatic ones.
    Item<CVDXCustomCheckBoxItem>(PROP_PURE_COLORS)->SetCheck(true);
    EXPECT_TRUE(host.filter.GetUseAutoColorsLed());
    EXPECT_EQ(host.filter.GetLedColor(1), host.filter.GetLedAutoColor(1));
    // The marker thresholds write nothing in LED mode; the tracker is still re-initialised.
    const int before = host.filter.GetMarkerThreshold(0);
    Calls();
    Item<CVDXCustomSliderItem>(PROP_COLOR_THRESHOLD_1)->SetValue(before + 5);
    auto calls = Calls();
    EXPECT_EQ(host.filter.GetMarkerThreshold(0), before);
    EXPECT_TRUE(Has(calls, "InitLedTracker locked")) << Join(calls);

    // The first pane must be gone before another is built for the next mode.
    pane.reset();
    Open(3);
    Item<CVDXCustomSliderItem>(PROP_COLOR_THRESHOLD_3)->SetValue(66);
    EXPECT_EQ(host.filter.GetMarkerThreshold(2), 66);
    Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_1)->SetCheck(false);
    EXPECT_FALSE(host.filter.GetMarkerActive(0));
    // The threshold row follows its colour: unchecking the colour hides it, checking shows it
    // again.
    EXPECT_TRUE(Hidden(PROP_COLOR_THRESHOLD_1));
    Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_1)->SetCheck(true);
    EXPECT_TRUE(host.filter.GetMarkerActive(0));
    EXPECT_FALSE(Hidden(PROP_COLOR_THRESHOLD_1));
    Item<CVDXCustomSliderItem>(PROP_COLORS_MIN_SIZE)->SetValue(25);
    EXPECT_EQ(host.filter.GetMarkersMinArea(), 25);
    Calls();
    Item<CVDXCustomCheckBoxItem>(PROP_FILTER_DETAILS)->SetCheck(true);
    EXPECT_TRUE(host.filter.GetUseDetailFilterMarkers());
    EXPECT_TRUE(InOrder(Calls(),
                        {"SetUseDetailFilterMarkers locked", "InitColorTracker locked",
                         "ResetTracking locked", "ResetTrackHistory locked"}));
}

TEST_F(SettingsPaneTest, VisualisationItemsReachTheFilter)
{
    platform::ScriptedDialogProvider colours;
    platform::ScopedDialogProvider scoped(&colours);
    Open(2);
    Calls();
    Item<CVDXCustomSliderItem>(PROP_CONTOUR_TRANSPARENCY)->SetValue(3);
    // One slider drives three alphas. 3 tenths give 255 * 7 / 10 = 178.5, cut to 178.
    EXPECT_EQ(host.filter.GetContourAlpha(), 178);
    EXPECT_EQ(host.filter.GetFillAlpha(), 178);
    EXPECT_EQ(host.filter.GetAllContAlpha(), 178);
    EXPECT_TRUE(
        InOrder(Calls(), {"SetContourAlpha locked", "SetFillAlpha locked", "SetAllContAlpha locked"}));
    Item<CVDXCustomSliderItem>(PROP_TRACK_TRANSPARENCY)->SetValue(5);
    // 5 tenths give 127.5, cut to 127.
    EXPECT_EQ(host.filter.GetTrackAlpha(), 127);
    Item<CVDXCustomSliderItem>(PROP_CROSS_HAIR_SIZE)->SetValue(40);
    EXPECT_EQ(host.filter.GetCrossHairSize(), 40);

    // Track on, then "Part" in LED mode clears the LED trajectory and shows "Points to Show".
    Item<CVDXCustomCheckBoxItem>(PROP_SHOW_TRACK)->SetCheck(true);
    EXPECT_FALSE(Hidden(PROP_TRACK_PORTION));
    Calls();
    Choose(PROP_TRACK_PORTION, 2);
    EXPECT_FALSE(host.filter.GetShowWholeTrack());
    EXPECT_FALSE(Hidden(PROP_POINTS_TO_SHOW));
    // The LED trajectory is cleared without the lock and the history after it with the lock; the
    // missing suffix on the first entry is part of what is compared.
    EXPECT_TRUE(InOrder(Calls(), {"ClearTrajectory1", "ResetTrackHistory locked"}));
    Item<CVDXCustomSliderItem>(PROP_POINTS_TO_SHOW)->SetValue(150);
    EXPECT_EQ(host.filter.GetTrackPoints(), 150);
    Choose(PROP_TRACK_PORTION, 1);
    EXPECT_TRUE(host.filter.GetShowWholeTrack());
    EXPECT_TRUE(Hidden(PROP_POINTS_TO_SHOW));
    // Track off hides portion and points, whatever the portion; switching off takes no lock.
    Choose(PROP_TRACK_PORTION, 2);
    // The list is emptied after the portion was changed, so the next entry belongs to switching
    // the track off.
    Calls();
    Item<CVDXCustomCheckBoxItem>(PROP_SHOW_TRACK)->SetCheck(false);
    EXPECT_TRUE(Has(Calls(), "SetShowTrack"));
    EXPECT_FALSE(host.filter.GetShowTrack());
    EXPECT_TRUE(Hidden(PROP_TRACK_PORTION));
    EXPECT_TRUE(Hidden(PROP_POINTS_TO_SHOW));

    // A row and the getter that shows its effect, so one loop can cover them all.
    struct Switch {
        int id;
        bool (TrackerFilter::*get)();
    };
    const Switch switches[] = {{PROP_SHOW_TRACKING_WINDOW, &TrackerFilter::GetShowTrackWnd},
                               {PROP_SHOW_COG, &TrackerFilter::GetShowCentreOfGravity},
                               {PROP_SHOW_CONTOUR, &TrackerFilter::GetShowContour},
                               {PROP_FILL_CONTOUR, &TrackerFilter::GetFillContour},
                               {PROP_FILL_ALL_OBJECTS, &TrackerFilter::GetShowAllContours}};
    for (const Switch& s : switches) {
        auto* item = Item<CVDXCustomCheckBoxItem>(s.id);
        // On and then off, so the check does not depend on the filter's default.
        item->SetCheck(true);
        // The parentheses are needed because a call binds more tightly than the member pointer
        // operator.
        EXPECT_TRUE((host.filter.*s.get)()) << s.id;
        item->SetCheck(false);
        EXPECT_FALSE((host.filter.*s.get)()) << s.id;
    }

    struct Swatch {
        int id;
        Rgb (TrackerFilter::*get)();
    };
    const Swatch swatches[] = {{PROP_SHOW_TRACK_COLOR, &TrackerFilter::GetTrackColor},
                               {PROP_SHOW_TRACKING_WINDOW, &TrackerFilter::GetTrackWndColor},
                               {PROP_SHOW_COG_COLOR, &TrackerFilter::GetCentreOfGravityColor},
                               {PROP_SHOW_CONTOUR, &TrackerFilter::GetContourColor},
                               {PROP_FILL_CONTOUR, &TrackerFilter::GetFillColor},
                               {PROP_FILL_ALL_OBJECTS, &TrackerFilter::GetAllContColor}};
    // The counter makes the colours differ: (0, 100, 200), then (1, 101, 201) and so on. A swatch
    // wired to the wrong setting would show another row's colour.
    int n = 0;
    for (const Swatch& s : swatches) {
        // Read before the click, because the dialog has to start with the colour that was in force
        // then.
        const Rgb before = (host.filter.*s.get)();
        colours.colorAnswers = {platform::RGBtoColorRef(n, 100 + n, 200 + n)};
        ClickSwatch(s.id);
        EXPECT_EQ(colours.calls.back().initialColor, platform::RGBtoColorRef(before.r, before.g, before.b))
            << s.id;
        EXPECT_EQ((host.filter.*s.get)(), (Rgb {uint8_t(n), uint8_t(100 + n), uint8_t(200 + n)})) << s.id;
        EXPECT_EQ(Item<CVDXCustomColorCheckBoxItem>(s.id)->GetColor(),
                  platform::RGBtoColorRef(n, 100 + n, 200 + n));
        ++n;
    }
    // Colour and alpha are separate: the contour colour kept the alpha written above.
    EXPECT_EQ(host.filter.GetContourAlpha(), 178);
}

TEST_F(SettingsPaneTest, RecordingLocksTheSensitiveItemsAndUnlockingRestoresThem)
{
    Open(1);
    // Filling all objects is on before the lock, so that the lock has something to switch off.
    host.filter.SetShowAllContours(true);
    Item<CVDXCustomCheckBoxItem>(PROP_FILL_ALL_OBJECTS)->SetCheck(true);
    Calls();
    wnd->LockForRecording();
    EXPECT_TRUE(Has(Calls(), "SetShowAllContours locked"));
    // Rows of the other trackers are in the list too, such as PROP_COLOR_2, which this mode does
    // not show: locking goes by the item and not by what is visible.
    const int locked[] = {PROP_AUTO_CONTRAST,
                          PROP_CONTRAST,
                          PROP_SHUTTER,
                          PROP_SATURATION,
                          PROP_IMAGE_QUALITY,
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
                          PROP_MOTION_MEASURE,
                          PROP_PURE_COLORS,
                          PROP_COLOR_2,
                          PROP_FILL_ALL_OBJECTS};
    for (int id : locked)
        EXPECT_TRUE(ReadOnly(id)) << id;
    // These change only how the result is drawn, so they stay usable during a recording.
    const int editable[] = {PROP_SHOW_TRACK,           PROP_TRACK_PORTION,    PROP_POINTS_TO_SHOW,
                            PROP_TRACK_TRANSPARENCY,   PROP_SHOW_COG,         PROP_CROSS_HAIR_SIZE,
                            PROP_CONTOUR_TRANSPARENCY, PROP_SHOW_TRACK_COLOR, PROP_SHOW_TRACKING_WINDOW,
                            PROP_SHOW_COG_COLOR,       PROP_SHOW_CONTOUR,     PROP_FILL_CONTOUR};
    for (int id : editable)
        EXPECT_FALSE(ReadOnly(id)) << id;
    // The rows can still be switched on and off, but their swatches are disabled, so the colours
    // stay the same throughout a recording.
    for (int id : {PROP_SHOW_TRACK_COLOR, PROP_SHOW_TRACKING_WINDOW, PROP_SHOW_COG_COLOR, PROP_SHOW_CONTOUR,
                   PROP_FILL_CONTOUR})
        EXPECT_FALSE(Item<CVDXCustomColorCheckBoxItem>(id)->IsColorEnabled()) << id;
    EXPECT_FALSE(Item<CVDXCustomCheckBoxItem>(PROP_FILL_ALL_OBJECTS)->GetCheck());
    EXPECT_FALSE(host.filter.GetShowAllContours());
    // A read-only check box ignores the space bar.
    auto* avi = Item<CVDXCustomCheckBoxItem>(PROP_OUTPUT_AVI);
    // False means that the key was not handled, and the filter's value shows that it had no
    // effect.
    EXPECT_FALSE(avi->OnKeyDown(Qt::Key_Space));
    EXPECT_TRUE(host.filter.GetOutputAvi());
    testsupport::SaveScreenshot(wnd, QStringLiteral("capture-settings-pane-locked"));
    // Locked boxes look it, in the pane's own colours: no black tick as in the open ones.
    auto darkest = [&](int id) {
        // Finds the darkest grey in a square of 13 by 13 pixels where the row's check box is
        // drawn. The row is scrolled into view first, and both the picture and the value's
        // rectangle are taken after that, so they belong together.
        CPropertyGrid* grid = wnd->GetGrid();
        CPropertyGridItem* item = wnd->FindItem(id);
        grid->scrollToItem(item);
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect vr = grid->ValueRectOf(item);
        int least = 255;
        for (int y = vr.center().y() - 6; y <= vr.center().y() + 6; ++y)
            for (int x = vr.left() - 1; x < vr.left() + 12; ++x)
                least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    // The open box to compare with must be ticked, or there would be no black tick to measure
    // against.
    ASSERT_TRUE(Item<CVDXCustomCheckBoxItem>(PROP_SHOW_TRACK)->GetCheck());
    // The darkest point of a locked box has to be more than 40 grey levels lighter than the open
    // tick.
    for (int id : {PROP_OUTPUT_AVI, PROP_OUTPUT_DVT})
        EXPECT_GT(darkest(id), darkest(PROP_SHOW_TRACK) + 40) << id;

    wnd->UnlockAfterRecording();
    for (int id : locked) {
        if (id != PROP_USE_BACKGROUND) {  // stays off without a background image
            EXPECT_FALSE(ReadOnly(id)) << id;
        }
    }
    EXPECT_TRUE(ReadOnly(PROP_USE_BACKGROUND));
    EXPECT_TRUE(Item<CVDXCustomColorCheckBoxItem>(PROP_SHOW_CONTOUR)->IsColorEnabled());
    // Unlocking makes the row editable but does not switch the filling back on; the user has to do
    // that.
    EXPECT_FALSE(Item<CVDXCustomCheckBoxItem>(PROP_FILL_ALL_OBJECTS)->GetCheck());
    EXPECT_FALSE(host.filter.GetShowAllContours());
}

TEST_F(SettingsPaneTest, PickingOnAKnownPixelSetsTheTrackingColour)
{
    double cx = 0, cy = 0;
    platform::SyntheticCamera::DiscCentre(kFrame, cx, cy);
    // Cut to whole pixels, which still lies within the disc, as the point is its centre.
    const int column = static_cast<int>(cx), row = static_cast<int>(cy);
    const Rgb disc = PixelAt(column, row);
    const Rgb floor = PixelAt(5, 5);
    // If both pixels had the same colour, the pick could not show which of them it read.
    ASSERT_NE(disc, floor);

    host.filter.SetUseAutoColorsLed(false);  // the colours are the user's to pick
    Open(2);
    const Rgb before = host.filter.GetLedColor(0);
    // The list starts empty, though the checks of this part look at the colour and at the number
    // of picks.
    Calls();
    ClickSwatch(PROP_COLOR_1);
    ASSERT_EQ(host.picksStarted, 1);
    ASSERT_TRUE(wnd->IsPickingColor());
    host.MoveTo(5, 5);
    // While the pointer moves, the swatch shows the colour below it as a preview; the filter keeps
    // the old one until the pick is accepted.
    EXPECT_EQ(Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_1)->GetColor(),
              platform::RGBtoColorRef(floor.r, floor.g, floor.b));
    host.MoveTo(column, row);
    EXPECT_EQ(Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_1)->GetColor(),
              platform::RGBtoColorRef(disc.r, disc.g, disc.b));
    EXPECT_EQ(host.filter.GetLedColor(0), before);  // nothing written while picking
    // The grid stays usable meanwhile (no loop holds it), and a second pick waits its turn.
    Item<CVDXCustomSliderItem>(PROP_LED_THRESHOLD)->SetValue(77);
    EXPECT_EQ(host.filter.GetLedThreshold(), 77);
    ClickSwatch(PROP_COLOR_2);
    // The second swatch is refused while the first pick runs, so the count stays at 1.
    EXPECT_EQ(host.picksStarted, 1);
    Calls();
    host.EndPick(true);  // left press
    EXPECT_FALSE(wnd->IsPickingColor());
    EXPECT_EQ(host.filter.GetLedColor(0), disc);
    auto calls = Calls();
    // Pick mode ends first, then the colour is stored and applied, and the tracker is set up last
    // from the new colour.
    EXPECT_TRUE(
        InOrder(calls, {"SetColorPickMode locked", "SetLedColor", "ApplyLedColors", "InitLedTracker locked"}))
        << Join(calls);
    // The mark of the swatch click has to go with the pick, or the next change of the check box
    // would be taken for another click.
    EXPECT_FALSE(Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_1)->IsColorClicked());

    // A right release puts the old colour back, and the filter gets that colour.
    ClickSwatch(PROP_COLOR_1);
    // Moves the preview away from the stored colour, so that going back to it can be seen.
    host.MoveTo(5, 5);
    host.EndPick(false);
    EXPECT_EQ(Item<CVDXCustomColorCheckBoxItem>(PROP_COLOR_1)->GetColor(),
              platform::RGBtoColorRef(disc.r, disc.g, disc.b));
    EXPECT_EQ(host.filter.GetLedColor(0), disc);

    // Pure colours on: the swatch does nothing.
    Item<CVDXCustomCheckBoxItem>(PROP_PURE_COLORS)->SetCheck(true);
    ClickSwatch(PROP_COLOR_2);
    // Still the two picks made for colour 1.
    EXPECT_EQ(host.picksStarted, 2);

    // Reflective colours: the marker colour is picked the same way.
    pane.reset();
    Open(3);
    ClickSwatch(PROP_COLOR_3);
    ASSERT_EQ(host.picksStarted, 3);
    host.MoveTo(column, row);
    host.EndPick(true);
    // Colour 3 is index 2 in the filter, which counts from 0.
    EXPECT_EQ(host.filter.GetMarkerColor(2), disc);

    // The pane going away ends a running pick and takes the filter out of pick mode.
    ClickSwatch(PROP_COLOR_1);
    ASSERT_EQ(host.picksStarted, 4);
    Calls();
    pane.reset();
    // The host holds callbacks into the window, so the pane has to cancel before the window goes.
    EXPECT_EQ(host.picksCancelled, 1);
    EXPECT_TRUE(Has(Calls(), "SetColorPickMode locked"));
    // Empty: nothing is left that could call into the destroyed window.
    EXPECT_FALSE(host.end);
}

TEST_F(SettingsPaneTest, WithoutTheGraphChangesDoNothing)
{
    // Set before Open, so the pane is built and refreshed with neither filter nor camera.
    host.graph = false;
    Open(1);
    Calls();
    host.filter.RecordCalls(true);
    Item<CVDXCustomSliderItem>(PROP_IMAGE_QUALITY)->SetValue(20);
    Item<CVDXCustomCheckBoxItem>(PROP_OUTPUT_AVI)->SetCheck(false);
    EXPECT_TRUE(Calls().empty());
    // The row was unchecked in the pane, but the change did not get through to the filter.
    EXPECT_TRUE(host.filter.GetOutputAvi());
    EXPECT_TRUE(host.camera.calls.empty());
    // The build state: category 700 hidden, AVI checked.
    EXPECT_TRUE(Hidden(PROP_VISUALIZATION));
}

TEST_F(SettingsPaneTest, WizardHighlightMarksAndSelectsAnItem)
{
    Open(1);
    // The second argument asks for the selection besides the mark, which brings up the item's help
    // text as well.
    wnd->HighlightItem(PROP_THRESHOLD, true);
    auto* threshold = Item<CVDXCustomSliderItem>(PROP_THRESHOLD);
    EXPECT_TRUE(threshold->GetHighlight());
    EXPECT_EQ(wnd->GetGrid()->GetSelectedItem(), threshold);
    EXPECT_EQ(wnd->GetHelpText(), wnd->GetItemHelp(PROP_THRESHOLD));
    wnd->GetGrid()->scrollToItem(threshold);
    QImage shot = testsupport::Grab(wnd);
    // The value's rectangle is given within the grid's viewport. Moved by the viewport's place in
    // the window it fits the grabbed picture, and it is then cut to the part that is visible.
    const QRect value = testsupport::RectIn(wnd->GetGrid()->viewport(), wnd)
                            .intersected(wnd->GetGrid()->ValueRectOf(threshold).translated(
                                testsupport::RectIn(wnd->GetGrid()->viewport(), wnd).topLeft()));
    // Counts pixels within 2 of the highlight's pale yellow. More than 50 means a filled area and
    // not a stray edge.
    EXPECT_GT(testsupport::CountPixelsNear(shot, value, QColor(255, 255, 182), 2), 50);
    wnd->ClearHighlights();
    EXPECT_FALSE(threshold->GetHighlight());
    EXPECT_EQ(wnd->FindItem(PROP_COLORS)->GetID(), PROP_COLORS);  // categories are found too
    // An id that no item has gives null, which callers can test for.
    EXPECT_EQ(wnd->FindItem(12345), nullptr);
}

TEST(SettingsPaneInFrame, OpensFromTheViewCommandAndReachesCameraAndFilter)
{
    testsupport::TempDir home;
    // Set before the frame is made, so the program's files and registry go to the temporary folder
    // and not to the user's own.
    setenv("ZENT_HOME", home.path().c_str(), 1);
    setenv("ZENT_REGISTRY_ROOT", (home.path() + "registry").c_str(), 1);
    // The log is shared by the whole process, so entries of earlier tests are removed before the
    // last code is read below.
    ZentLog::Instance().Clear();
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    {
        // The frame lives in this inner block, so it is gone before the check that its pane's
        // window is gone, while sink and home still exist.
        CMainFrame::Services s;
        s.programFolder = home.path();
        s.makeCamera = [] { return std::make_unique<platform::SyntheticCamera>(); };
        CMainFrame frame(s);
        ASSERT_EQ(frame.Create(), 0);
        frame.resize(1100, 800);
        frame.show();
        ASSERT_TRUE(frame.RunStartupSequence());
        TrackerFilter* filter = frame.GetFilter();
        // A loaded "OutputAvi=0" survives opening the pane after the start (the DVT records).
        filter->SetOutputAvi(false);
        filter->SetOutputDvt(true);
        frame.SwitchTrackerMode(1);
        // The default layout holds the pane: closed first, it is built again for the filter's mode.
        frame.ClosePane(frame.FindPane(IDP_CAPTURE_PROPERTIES));
        // processEvents alone does not carry out deferred deletions outside a running event loop,
        // so they are sent explicitly. Without this the old window could still be the Instance.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_EQ(CPropWnd::Instance(), nullptr);
        frame.GetCommandTable().Execute(ID_VIEW_PROPERTIES);
        CPropWnd* wnd = CPropWnd::Instance();
        ASSERT_NE(wnd, nullptr);
        EXPECT_FALSE(filter->GetOutputAvi());
        EXPECT_FALSE(wnd->FindItem(PROP_CONTOUR)->isHidden());  // laid out for the filter's mode
        // The newest entry of the log, so the test also sees that opening the pane was logged.
        EXPECT_EQ(ZentLog::Instance().GetCode(ZentLog::Instance().GetCounter()), "C121");

        CVidarraGraph* graph = frame.GetGraph();
        dynamic_cast<CVDXCustomSliderItem*>(wnd->FindItem(PROP_SHARPNESS))->SetValue(200);
        // A difference of 1 is allowed for rounding on the way to the camera's control and back.
        EXPECT_NEAR(graph->GetSharpness(), 200, 1);
        dynamic_cast<CVDXCustomCheckBoxItem*>(wnd->FindItem(PROP_AUTO_BRIGHTNESS))->SetCheck(false);
        EXPECT_FALSE(graph->GetAutoBrightness());
        dynamic_cast<CVDXCustomSliderItem*>(wnd->FindItem(PROP_THRESHOLD))->SetValue(61);
        EXPECT_EQ(filter->GetBodyThreshold(), 61);
        // Arming locks the recording-sensitive items through the frame's recording side;
        // disarming gives them back.
        filter->SetRecordingFolder(home.path());
        filter->SetFreeDiskBytes(int64_t(10) << 30);
        // OnArm switches to and fro: this call arms and the next one disarms.
        frame.OnArm();
        // If arming was refused, the failure shows the text of the last box, which gives the
        // reason.
        ASSERT_TRUE(frame.IsArmed()) << (sink.shown.empty() ? std::string() : sink.shown.back().text);
        EXPECT_TRUE(wnd->FindItem(PROP_PREFIX)->GetReadOnly());
        EXPECT_TRUE(wnd->FindItem(PROP_THRESHOLD)->GetReadOnly());
        // The cross hair's size affects the display alone and stays editable while armed.
        EXPECT_FALSE(wnd->FindItem(PROP_CROSS_HAIR_SIZE)->GetReadOnly());
        frame.OnArm();
        EXPECT_FALSE(frame.IsArmed());
        EXPECT_FALSE(wnd->FindItem(PROP_PREFIX)->GetReadOnly());
        EXPECT_FALSE(wnd->FindItem(PROP_THRESHOLD)->GetReadOnly());
        QApplication::processEvents();
        testsupport::SaveScreenshot(&frame, QStringLiteral("capture-settings-pane-in-frame"));
        frame.close();
    }
    EXPECT_EQ(CPropWnd::Instance(), nullptr);
    // The log is shared by the process and would stay open into the next test.
    CCaptureLog::Instance().Close();
}
