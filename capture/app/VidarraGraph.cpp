/*
 * Moves camera frames through the tracking filter into the slot that the video widget reads, and
 * gives access to the camera's picture controls. Build makes the filter, the overlay and the
 * source thread around one camera; UnbindWindow and BindWindow then exchange the widget while
 * camera and filter live on, and Teardown releases both. The source thread uses the camera and the
 * filter without null checks, so it has to be joined before either is released.
 * SetupCameraControls fills the table of ranges that the control methods depend on, and until it
 * has run they act as if the camera had no controls.
 */
#include "capture/app/VidarraGraph.h"

#include "capture/model/CameraScaling.h"
#include "capture/ui/VideoSurfaceWidget.h"
#include "framework/base/ZentLog.h"

#include <chrono>

using platform::CameraControl;

namespace {
// Not owned; the destructor clears it if it still points to the dying graph.
CVidarraGraph* g_graph = nullptr;
// The enumerator's value is the index into the five-entry range tables, so each control used here
// must lie in 0..4.
int Index(CameraControl c) { return static_cast<int>(c); }
}  // namespace

CVidarraGraph::CVidarraGraph() = default;

// Teardown has to join the thread here, since destroying a joinable std::thread ends the program.
CVidarraGraph::~CVidarraGraph()
{
    Teardown();
    ReleaseOverlayDevice();
    if (g_graph == this)
        g_graph = nullptr;
}

CVidarraGraph* CVidarraGraph::Instance() { return g_graph; }
void CVidarraGraph::SetInstance(CVidarraGraph* graph) { g_graph = graph; }

CVidarraGraph::BuildResult CVidarraGraph::Build(QWidget* owner, VideoSurfaceWidget* video,
                                                const std::string& cameraName)
{
    return Build(owner, video, platform::FindCamera(cameraName));
}

CVidarraGraph::BuildResult CVidarraGraph::Build(QWidget* owner, VideoSurfaceWidget* video,
                                                std::unique_ptr<platform::ICameraSource> camera)
{
    // The old widget is still in m_video at this point, so Teardown can detach the slot from it
    // before the new one is stored.
    if (m_filter || m_camera)
        Teardown();
    m_owner = owner;
    m_video = video;
    m_camera = std::move(camera);
    // The window pointers are already set here, but no filter exists, so GetFilter gives null.
    if (!m_camera)
        return BuildResult::NoCamera;
    m_filter = std::make_unique<platform::TrackerFilter>();
    m_filter->Initialize();
    m_filter->SetInputFormat(m_camera->Format());
    CreateOverlayDevice();
    if (m_video)
        m_video->SetSource(&m_slot);
    // A camera that fails to start is only logged: the result is still Ok, the filter exists and
    // IsRunning is false.
    if (m_camera->Start())
        StartThread();
    else
        ZENT_LOG("The camera \"%s\" does not deliver frames", m_camera->FriendlyName().c_str());
    SetupCameraControls();
    return BuildResult::Ok;
}

// Relies on an earlier Build for the camera and the filter; without a camera it only stores the
// pointers. UnbindWindow leaves the camera started, so Start can be called here a second time. The
// controls go back to their defaults on each binding.
void CVidarraGraph::BindWindow(QWidget* owner, VideoSurfaceWidget* video)
{
    m_owner = owner;
    m_video = video;
    if (!m_camera)
        return;
    CreateOverlayDevice();
    if (m_video)
        m_video->SetSource(&m_slot);
    if (m_camera->Start())
        StartThread();
    SetupCameraControls();
}

void CVidarraGraph::UnbindWindow()
{
    // Joined first, so no frame is in progress while the widget is detached. The pointers are
    // cleared last because the steps between still need m_video.
    StopThread();
    ReleaseOverlayDevice();
    if (m_video)
        m_video->SetSource(nullptr);
    m_owner = nullptr;
    m_video = nullptr;
}

void CVidarraGraph::Stop() { StopThread(); }

// Can be repeated: each step checks for null or does nothing the second time. The window pointers
// are kept.
void CVidarraGraph::Teardown()
{
    StopThread();
    ReleaseOverlayDevice();
    if (m_video)
        m_video->SetSource(nullptr);
    if (m_camera)
        m_camera->Stop();
    m_camera.reset();
    if (m_filter)
        m_filter->Shutdown();
    m_filter.reset();
}

void CVidarraGraph::StartThread()
{
    // Assigning to a joinable std::thread would end the program, so a second start is ignored.
    if (m_thread.joinable())
        return;
    // Set before the thread is made; otherwise Run could see false and return at once.
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

// The loop sees the flag only between frames, so the join may wait for a grab, a pacing sleep or
// the filter.
void CVidarraGraph::StopThread()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

bool CVidarraGraph::PumpFrame()
{
    if (!m_camera || !m_filter)
        return false;
    int64_t cameraMs = 0;
    if (!m_camera->Grab(m_work, cameraMs))
        return false;
    m_filter->ProcessFrame(m_work, cameraMs);
    m_slot.Put(m_work, cameraMs);
    return true;
}

void CVidarraGraph::Run()
{
    // Frames are paced by camera time: a device's own timestamps pass at once, the synthetic
    // camera (which answers at once) is held to its 30 fps.
    // The pace counts from this thread's first frame: after a rebinding the camera's time goes
    // on from where it was, and pacing it from the thread's start would hold every frame back.
    const auto start = std::chrono::steady_clock::now();
    // -1 means no frame yet. With a first frame at 5000 ms, one stamped 5033 is held until 33 ms
    // after the start; a late frame passes without waiting.
    int64_t firstMs = -1;
    platform::RgbFrame frame;
    while (m_running) {
        int64_t cameraMs = 0;
        if (!m_camera->Grab(frame, cameraMs)) {
            // Keeps a camera that has no frame from spinning the loop, while the running flag is
            // still checked about every 10 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (firstMs < 0)
            firstMs = cameraMs;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(cameraMs - firstMs));
        m_filter->ProcessFrame(frame, cameraMs);
        m_slot.Put(frame, cameraMs);
    }
}

// --- Overlay ---

void CVidarraGraph::CreateOverlayDevice()
{
    ReleaseOverlayDevice();
    if (!m_video)
        return;
    // A 640 x 480 widget gets a 641 x 481 image, and a widget of no size still gets 1 x 1.
    const int w = std::abs(m_video->width()) + 1, h = std::abs(m_video->height()) + 1;
    m_overlay = QImage(w, h, QImage::Format_ARGB32);
    if (m_overlay.isNull()) {
        ZENT_LOG("The overlay image of %d x %d cannot be made; the video runs without overlay", w, h);
        return;
    }
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    ClearOverlay();
}

void CVidarraGraph::ReleaseOverlayDevice()
{
    m_overlay = QImage();
    if (m_video)
        m_video->SetOverlay(QImage());
}

void CVidarraGraph::ClearOverlay()
{
    // Zero in ARGB32 has alpha 0, so the picture shows through everywhere.
    if (!m_overlay.isNull())
        m_overlay.fill(0);
}

// Drawing into the overlay does not reach the widget until this is called.
void CVidarraGraph::PushOverlay()
{
    if (m_video && !m_overlay.isNull())
        m_video->SetOverlay(m_overlay);
}

// The image is made anew and empty, so the overlay has to be drawn and pushed again.
void CVidarraGraph::ResizeOverlay() { CreateOverlayDevice(); }

// --- Camera ---

int CVidarraGraph::GetScaled(CameraControl control)
{
    int value = 0;
    bool automatic = false;
    // A 0 can mean a missing camera, a missing control or a failed read as well as a real value.
    if (!m_camera || !m_hasControl[Index(control)] || !m_camera->GetControl(control, value, automatic))
        return 0;
    const platform::ControlRange& r = m_ranges[Index(control)];
    return ScaleFromDevice(value, r.minimum, r.maximum);
}

void CVidarraGraph::SetScaled(CameraControl control, int value, bool automatic)
{
    if (!m_camera || !m_hasControl[Index(control)])
        return;
    const platform::ControlRange& r = m_ranges[Index(control)];
    m_camera->SetControl(control, ScaleToDevice(value, r.minimum, r.maximum), automatic);
}

void CVidarraGraph::Reset(CameraControl control)
{
    // The default is already in device units, so it is written unscaled, with automatic mode on.
    if (m_camera && m_hasControl[Index(control)])
        m_camera->SetControl(control, m_ranges[Index(control)].defaultValue, true);
}

void CVidarraGraph::SetupCameraControls()
{
    // Cleared first, so no range of an earlier camera remains when there is none now.
    for (int i = 0; i < 5; ++i) {
        m_ranges[i] = {};
        m_hasControl[i] = false;
    }
    if (!m_camera)
        return;
    for (CameraControl c : {CameraControl::Brightness, CameraControl::Contrast, CameraControl::Saturation,
                            CameraControl::Sharpness, CameraControl::Exposure}) {
        // The flag must be set before Reset, which skips a control without it.
        m_hasControl[Index(c)] = m_camera->QueryControl(c, m_ranges[Index(c)]);
        Reset(c);
    }
}

int CVidarraGraph::GetBrightness() { return GetScaled(CameraControl::Brightness); }
int CVidarraGraph::GetContrast() { return GetScaled(CameraControl::Contrast); }
int CVidarraGraph::GetSaturation() { return GetScaled(CameraControl::Saturation); }
int CVidarraGraph::GetSharpness() { return GetScaled(CameraControl::Sharpness); }
void CVidarraGraph::SetBrightness(int value, bool automatic)
{
    SetScaled(CameraControl::Brightness, value, automatic);
}
void CVidarraGraph::SetContrast(int value, bool automatic)
{
    SetScaled(CameraControl::Contrast, value, automatic);
}
void CVidarraGraph::SetSaturation(int value) { SetScaled(CameraControl::Saturation, value, false); }
void CVidarraGraph::SetSharpness(int value) { SetScaled(CameraControl::Sharpness, value, false); }

// Unlike the scaled controls, exposure is read and written in device units.
int CVidarraGraph::GetExposure()
{
    int value = 0;
    bool automatic = false;
    if (!m_camera || !m_hasControl[Index(CameraControl::Exposure)] ||
        !m_camera->GetControl(CameraControl::Exposure, value, automatic))
        return 0;
    return value;
}

void CVidarraGraph::SetExposure(int value, bool automatic)
{
    if (m_camera && m_hasControl[Index(CameraControl::Exposure)])
        m_camera->SetControl(CameraControl::Exposure, value, automatic);
}

// Writes the device's current value back unscaled, so only the automatic mode changes.
void CVidarraGraph::ApplyContrastMode()
{
    int value = 0;
    bool automatic = false;
    if (m_camera && m_hasControl[Index(CameraControl::Contrast)] &&
        m_camera->GetControl(CameraControl::Contrast, value, automatic))
        m_camera->SetControl(CameraControl::Contrast, value, m_autoContrast);
}

// Exposure has no flag of its own and follows the automatic contrast.
void CVidarraGraph::ApplyExposureMode() { SetExposure(GetExposure(), m_autoContrast); }

void CVidarraGraph::ApplyBrightnessMode()
{
    int value = 0;
    bool automatic = false;
    if (m_camera && m_hasControl[Index(CameraControl::Brightness)] &&
        m_camera->GetControl(CameraControl::Brightness, value, automatic))
        m_camera->SetControl(CameraControl::Brightness, value, m_autoBrightness);
}

void CVidarraGraph::ResetBrightness() { Reset(CameraControl::Brightness); }
void CVidarraGraph::ResetContrast() { Reset(CameraControl::Contrast); }
void CVidarraGraph::ResetSaturation() { Reset(CameraControl::Saturation); }
void CVidarraGraph::ResetSharpness() { Reset(CameraControl::Sharpness); }
void CVidarraGraph::ResetExposure() { Reset(CameraControl::Exposure); }
