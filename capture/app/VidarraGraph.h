#pragma once
// The capture graph: the camera feeds the tracking filter on a source thread of its own, the
// shown frames go to the video window through a latest-frame slot, and an ARGB overlay image of
// the video window's size (plus one) is blended over the picture. It also gives the program the
// camera's picture controls on a 0..255 scale over the device range.
//
// Lock discipline: the source thread takes the filter's lock once per frame; Stop, UnbindWindow
// and Teardown join that thread and so must be called without the filter's lock.
#include "capture/model/CameraSettings.h"
#include "capture/model/LatestFrameSlot.h"
#include "capture/ui/VideoSurfaceWidget.h"
#include "platform/tracker/CameraSource.h"
#include "platform/tracker/TrackerFilter.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QWidget;

class CVidarraGraph {
public:
    enum class BuildResult { Ok, NoCamera };

    CVidarraGraph();
    ~CVidarraGraph();
    CVidarraGraph(const CVidarraGraph&) = delete;
    CVidarraGraph& operator=(const CVidarraGraph&) = delete;

    // The process's one graph (set by the main frame); null when there is none.
    static CVidarraGraph* Instance();
    static void SetInstance(CVidarraGraph* graph);

    // Finds the camera by its name, creates the filter and runs the graph into the video window.
    // Without a camera nothing runs and NoCamera comes back (the caller reports it).
    [[nodiscard]] BuildResult Build(QWidget* owner, VideoSurfaceWidget* video, const std::string& cameraName);
    // Takes a camera made elsewhere (tests); null is the same as no camera found.
    [[nodiscard]] BuildResult Build(QWidget* owner, VideoSurfaceWidget* video,
                                    std::unique_ptr<platform::ICameraSource> camera);
    void BindWindow(QWidget* owner, VideoSurfaceWidget* video);
    void UnbindWindow();
    bool IsWindowBound() const { return m_owner && m_video; }
    bool IsBoundTo(const VideoSurfaceWidget* video) const { return IsWindowBound() && m_video == video; }
    bool HasCamera() const { return m_camera != nullptr; }
    bool IsRunning() const { return m_thread.joinable(); }
    void Stop();
    void Teardown();

    // The tracking filter; null before Build and after Teardown.
    platform::TrackerFilter* GetFilter() const { return m_filter.get(); }
    LatestFrameSlot& GetFrameSlot() { return m_slot; }

    // Overlay.
    void CreateOverlayDevice();
    void ReleaseOverlayDevice();
    void ClearOverlay();
    void PushOverlay();
    void ResizeOverlay();
    // The overlay; a null image when there is none (drawing is then skipped).
    QImage& GetOverlay() { return m_overlay; }

    // Camera controls; without a camera or a control they do nothing and the gets yield 0.
    int GetBrightness();
    int GetContrast();
    int GetSaturation();
    int GetSharpness();
    void SetBrightness(int value, bool automatic);
    void SetContrast(int value, bool automatic);
    void SetSaturation(int value);
    void SetSharpness(int value);
    int GetExposure();
    void SetExposure(int value, bool automatic);
    void ApplyContrastMode();
    void ApplyExposureMode();
    void ApplyBrightnessMode();
    void ResetBrightness();
    void ResetContrast();
    void ResetSaturation();
    void ResetSharpness();
    void ResetExposure();
    bool GetAutoContrast() const { return m_autoContrast; }
    void SetAutoContrast(bool on) { m_autoContrast = on; }
    bool GetAutoBrightness() const { return m_autoBrightness; }
    void SetAutoBrightness(bool on) { m_autoBrightness = on; }
    void SetupCameraControls();

    // One frame through the filter into the slot, on the caller's thread (tests; the source
    // thread runs the same).
    bool PumpFrame();

private:
    void Run();
    void StartThread();
    void StopThread();
    int GetScaled(platform::CameraControl control);
    void SetScaled(platform::CameraControl control, int value, bool automatic);
    void Reset(platform::CameraControl control);

    QPointer<QWidget> m_owner;
    QPointer<VideoSurfaceWidget> m_video;
    std::unique_ptr<platform::ICameraSource> m_camera;
    std::unique_ptr<platform::TrackerFilter> m_filter;
    LatestFrameSlot m_slot;
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    platform::RgbFrame m_work;
    QImage m_overlay;
    bool m_autoContrast = true;
    bool m_autoBrightness = true;
    platform::ControlRange m_ranges[5];
    bool m_hasControl[5] = {};
};

// The graph's picture controls behind the camera interface of the settings pane and the settings
// file. `graph` is set by whoever hands the interface out.
class CGraphCameraSettings : public ICameraSettings {
public:
    CVidarraGraph* graph = nullptr;

    bool GetAutoContrast() override { return graph->GetAutoContrast(); }
    void SetAutoContrast(bool on) override { graph->SetAutoContrast(on); }
    bool GetAutoBrightness() override { return graph->GetAutoBrightness(); }
    void SetAutoBrightness(bool on) override { graph->SetAutoBrightness(on); }
    void ApplyContrastMode() override { graph->ApplyContrastMode(); }
    void ApplyExposureMode() override { graph->ApplyExposureMode(); }
    void ApplyBrightnessMode() override { graph->ApplyBrightnessMode(); }
    int GetContrast() override { return graph->GetContrast(); }
    void SetContrast(int value, bool automatic) override { graph->SetContrast(value, automatic); }
    int GetExposure() override { return graph->GetExposure(); }
    void SetExposure(int value, bool automatic) override { graph->SetExposure(value, automatic); }
    int GetBrightness() override { return graph->GetBrightness(); }
    void SetBrightness(int value, bool automatic) override { graph->SetBrightness(value, automatic); }
    int GetSharpness() override { return graph->GetSharpness(); }
    void SetSharpness(int value) override { graph->SetSharpness(value); }
    int GetSaturation() override { return graph->GetSaturation(); }
    void SetSaturation(int value) override { graph->SetSaturation(value); }
    void ResetControls() override
    {
        graph->ResetBrightness();
        graph->ResetContrast();
        graph->ResetExposure();
        graph->ResetSaturation();
        graph->ResetSharpness();
    }
};
