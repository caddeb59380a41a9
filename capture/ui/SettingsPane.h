#pragma once
// Pane 901 "Properties": every camera, recording, tracking and visualisation setting of the
// capture program in one property grid. The values live in the tracking filter and the camera;
// the grid shows them, and every change of an item goes straight back to them (OnGridNotify).
// Setting a check box or a slider notifies like a user change, so each refresh also writes the
// values it read back through the same handler.
#include "capture/model/CameraSettings.h"
#include "capture/model/RecordingControl.h"
#include "capture/ui/CapturePanes.h"
#include "framework/widgets/PropertyGrid.h"
#include "framework/widgets/ZentPane.h"
#include "platform/tracker/TrackerFilter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

// Identifiers of the settings grid's items; the wizard and the frame address items by them.
enum SettingsItemId : int {
    // Camera.
    PROP_CAMERA = 500,
    PROP_AUTO_CONTRAST = 501,
    PROP_CONTRAST = 502,
    PROP_SHUTTER = 503,
    PROP_AUTO_BRIGHTNESS = 504,
    PROP_BRIGHTNESS = 505,
    PROP_SHARPNESS = 506,
    PROP_SATURATION = 507,
    // Recording.
    PROP_DVR = 550,
    PROP_IMAGE_QUALITY = 551,
    PROP_RECORDING_RATE = 552,
    PROP_OUTPUT = 553,
    PROP_OUTPUT_AVI = 554,
    PROP_OUTPUT_DVT = 555,
    PROP_FILE_NAME = 556,
    PROP_PREFIX = 557,
    PROP_DATE = 558,
    PROP_NUMBER = 559,
    PROP_NEXT_AVAILABLE = 560,
    PROP_FILE_NAME_IN_VIDEO = 561,
    PROP_FILE_NAME_LOCATION = 562,
    PROP_TIMECODE = 563,
    PROP_TIMECODE_IN_VIDEO = 564,
    PROP_TIMECODE_LOCATION = 565,
    PROP_TIMECODE_FORMAT = 566,
    // Object contour tracker.
    PROP_CONTOUR = 600,
    PROP_BACKGROUND_IMAGE = 601,
    PROP_OBJECT_VS_BACKGROUND = 602,
    PROP_USE_BACKGROUND = 603,
    PROP_THRESHOLD = 604,
    PROP_CLOSE_CONTOUR = 605,
    PROP_DETAIL_FILTER = 606,
    PROP_MIN_OBJECT_SIZE = 607,
    PROP_MOTION_MEASURE = 608,
    // LED and reflective colours tracker.
    PROP_COLORS = 650,
    PROP_PURE_COLORS = 651,
    PROP_COLORS_MIN_SIZE = 652,
    PROP_FILTER_DETAILS = 653,
    PROP_LED_THRESHOLD = 654,
    PROP_COLOR_1 = 655,
    PROP_COLOR_2 = 656,
    PROP_COLOR_3 = 657,
    PROP_COLOR_THRESHOLD_1 = 658,
    PROP_COLOR_THRESHOLD_2 = 659,
    PROP_COLOR_THRESHOLD_3 = 660,
    // Visualisation.
    PROP_VISUALIZATION = 700,
    PROP_SHOW_TRACK_COLOR = 701,
    PROP_SHOW_TRACK = 702,
    PROP_TRACK_PORTION = 703,
    PROP_POINTS_TO_SHOW = 704,
    PROP_TRACK_TRANSPARENCY = 705,
    PROP_SHOW_TRACKING_WINDOW = 706,
    PROP_SHOW_COG_COLOR = 707,
    PROP_SHOW_COG = 708,
    PROP_CROSS_HAIR_SIZE = 709,
    PROP_SHOW_CONTOUR = 710,
    PROP_FILL_CONTOUR = 711,
    PROP_FILL_ALL_OBJECTS = 712,
    PROP_CONTOUR_TRANSPARENCY = 713,
};

// The starting number as the "Number" field shows it: "" for 0 and less, else three digits.
QString FileNumberText(int number);
// The decimal value of a text's leading digits; 0 when it starts with none.
int LeadingNumber(const QString& text);

// The background image as the filter copies it out: 24-bit BGR rows, bottom-up, padded to 4.
struct BackgroundImage {
    int dataSize = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;
};

// What the pane needs of the rest of the program; the main frame provides it.
class ISettingsPaneHost {
public:
    virtual ~ISettingsPaneHost() = default;
    // The capture graph's filter and camera; null while there is no graph.
    virtual platform::TrackerFilter* GetFilter() = 0;
    virtual ICameraSettings* GetCamera() = 0;
    // The tracker mode the program keeps.
    virtual int GetTrackerMode() = 0;
    // The next free file name; "" while the main window does not exist.
    virtual QString GetNextFileName() = 0;
    // The frame's theme number.
    virtual int GetTheme() = 0;
    // The background image window; false when the program has none.
    virtual bool CanShowBackgroundImage() = 0;
    virtual void ShowBackgroundImage(const BackgroundImage& image) = 0;
    // Colour picking on the video picture: sample gets the colour of each frame pixel under the
    // mouse; end(accepted) comes exactly once: a left press accepts, a right release cancels,
    // and it also ends when the video view goes away. The host takes the filter in and out of
    // its pick mode. False: picking is not possible now (no video view), and no callback comes.
    using PickSample = std::function<void(platform::Rgb)>;
    using PickEnd = std::function<void(bool accepted)>;
    virtual bool StartColorPick(PickSample sample, PickEnd end) = 0;
    virtual bool IsColorPickAvailable() = 0;
    // Ends a running pick as cancelled (end is called).
    virtual void CancelColorPick() = 0;
};

// The settings grid window. At most one exists; other parts reach it through Instance().
class CPropWnd : public QWidget {
    Q_OBJECT
public:
    CPropWnd(ISettingsPaneHost* host, QWidget* parent = nullptr);
    ~CPropWnd() override;

    // The window of the open pane 901; null when there is none.
    static CPropWnd* Instance();

    CPropertyGrid* GetGrid() const { return m_grid; }
    // Items and categories by identifier (depth first); null for an unknown one.
    CPropertyGridItem* FindItem(int id) const;
    void Rebuild();
    void Redraw();
    void ClearSelection();
    void RefreshAll();
    void RefreshCamera();
    void RefreshRecording();
    void RefreshTracking();
    void ApplyTrackingMode(int mode);
    void ShowModeItems(int mode);
    void LockForRecording();
    void UnlockAfterRecording();
    void ApplyTheme();
    QString GetNextFileNameText();
    // Item 560 shows the next free file name (the frame calls it when the name changes).
    void RefreshNextFileName();
    // A background image became ready: 603 and the show and delete buttons enabled, "Ready".
    void OnBackgroundReady();
    // Highlights (or clears) an item and selects it; wizards point at items this way.
    void HighlightItem(int id, bool on);
    void ClearHighlights();
    // The help area's text for the selected item.
    QString GetHelpText() const;
    // The help text an item was built with (602 changes with its choice).
    QString GetItemHelp(int id) const;

    // The grid's notifications (selection 2, value 3, edit text 4).
    void OnGridNotify(int code, CPropertyGridItem* item);
    void OnPureColorsChanged(CPropertyGridItem* item);
    void OnColorCheckChanged(CPropertyGridItem* item, int index);
    // Starts picking the item's colour on the video picture; false when it cannot start.
    bool PickColorFromVideo(CVDXCustomColorCheckBoxItem* item, std::function<void()> done);
    bool IsPickingColor() const { return m_picking; }
    void ShowBackgroundImage();

private:
    void BuildCameraCategory();
    void BuildRecordingCategory();
    void BuildTrackerCategories();
    void BuildContourCategory();
    void BuildColorsCategory();
    void BuildVisualizationCategory();
    void BuildVisualizationItems(CPropertyGridCategory* category);

    void OnValueChanged(CPropertyGridItem* item);
    void OnEditChanged(CPropertyGridItem* item);
    void OnCameraItem(CPropertyGridItem* item);
    void OnRecordingItem(CPropertyGridItem* item);
    void OnTrackerItem(CPropertyGridItem* item);
    void OnVisualizationItem(CPropertyGridItem* item);
    // Offers the colour dialog with the filter's colour; true and the colour on OK.
    bool ChooseColor(platform::Rgb current, platform::Rgb& chosen);
    void ReinitTracker(int changedId);
    void EndColorPick(bool accepted);
    void UpdateHelp(CPropertyGridItem* item);
    void SetHelp(int id, const QString& help);
    // Helpers that tolerate a missing item.
    template <class T> T* Item(int id) const { return dynamic_cast<T*>(FindItem(id)); }
    void Hide(int id, bool hidden);
    void Enable(int id, bool enable);
    void Check(int id, bool checked);
    void Value(int id, int value);
    void Colour(int id, platform::Rgb c);
    void Choice(int id, int data);
    void HideChildren(int id, bool hidden);
    void EnableChildren(int id, bool enable);

    ISettingsPaneHost* m_host;
    CPropertyGrid* m_grid = nullptr;
    QLabel* m_help = nullptr;
    bool m_building = false;
    // Colour picking in progress: the item being picked and its colour before.
    bool m_picking = false;
    int m_pickItem = 0;
    platform::COLORREF m_pickOldColor = 0;
    std::function<void()> m_pickDone;
    std::shared_ptr<bool> m_alive;
};

// Pane 901. The frame's recording side reaches the grid through IRecordingPane.
class CPropPane : public CZentPane, public IRecordingPane {
public:
    explicit CPropPane(std::shared_ptr<ISettingsPaneHost> host);
    ~CPropPane() override;
    QString GetTitle() const override { return QStringLiteral("Properties"); }
    QSize GetDefaultSize() const override { return QSize(300, 500); }
    QWidget* CreateClientWindow(QWidget* parent) override;
    void OnBroadcast(CZentPane* sender, int hint, intptr_t extra) override;
    CPropWnd* GetPropWnd() const { return m_wnd; }

    void LockForRecording() override;
    void UnlockAfterRecording() override;
    void ShowNextFileName(const std::string& name) override;
    void OnBackgroundReady(bool valid) override;

private:
    std::shared_ptr<ISettingsPaneHost> m_host;
    QPointer<CPropWnd> m_wnd;
};
