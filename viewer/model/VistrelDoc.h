#pragma once
// The viewer's document: connection to the acquisition server (or the demo walk), polling of
// the strobed tracking words, their grouping per video frame and decoding into positions, and
// the three tails of recent positions. Runs on the GUI thread, driven by the view's timer.
#include "client/ZentClient.h"
#include "viewer/model/VistrelSettings.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace vistrel {

struct TailPoint {
    int32_t x = 0, y = 0;
    bool operator==(const TailPoint&) const = default;
};
using Tail = std::deque<TailPoint>;

// "Undetermined", "Centroid", ... for modes 0 to 9.
const char* TrackingModeText(int mode);

// What the document asks of its frame and views.
class VistrelFrameLink {
public:
    virtual ~VistrelFrameLink() = default;
    virtual void UpdateModeTexts() = 0;
    virtual void SetPositions(int x1, int y1, int x2, int y2, int x3, int y3) = 0;
    virtual void SetPositionAndMotion(int x, int y, int motion) = 0;
    virtual void AddMotionSample(int value, double seconds) = 0;
    virtual void UpdateAllViews() = 0;
    virtual void InvalidateView() = 0;
    virtual void ShowMessage(const char* text) = 0;
    virtual uint32_t MainWindowId() const = 0;
    // The connection ended without the Connect command (the server went away).
    virtual void ConnectionChanged() = 0;
};

class CVistrelDoc {
public:
    static constexpr int kRecordCount = 8000;
    static constexpr int64_t kFrameGapTicks = 380;

    // clock: seconds of a steady clock (the demo's motion samples use it).
    explicit CVistrelDoc(const VistrelSettings& settings, std::function<double()> clock = {});
    ~CVistrelDoc();
    CVistrelDoc(const CVistrelDoc&) = delete;
    CVistrelDoc& operator=(const CVistrelDoc&) = delete;

    void SetFrame(VistrelFrameLink* frame) { m_frame = frame; }

    // The Connect command: Ctrl, Alt or Shift start the demo in modes 2, 6 or 9.
    void OnConnect(bool ctrl, bool alt, bool shift);
    void ToggleConnection();
    void ToggleDemo(int mode);
    void Poll();
    void SetTrackingMode(int mode);
    void ClearTails();
    void AddPoint1(int x, int y);
    void AddPoint2(int x, int y);
    void AddPoint3(int x, int y);
    void AddPointWithMotion(int x, int y, int motion, double seconds);
    bool DecodeWordGroup(const std::vector<uint16_t>& words, int64_t ts);
    void TrimTails();
    void DemoStep();
    void TogglePaused() { m_paused = !m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }

    const Tail& tail1() const { return m_tail1; }
    const Tail& tail2() const { return m_tail2; }
    const Tail& tail3() const { return m_tail3; }
    int mode() const { return m_mode; }
    bool paused() const { return m_paused; }
    bool connected() const { return m_connected; }
    bool demo() const { return m_demo; }
    int64_t lastTs() const { return m_lastTs; }
    int32_t pointCount() const { return m_pointCount; }

private:
    void Decode(const ZT_TimeStampStructure* records, int32_t n);
    // Closes the library's client when a server connection ends, whatever ends it; tellFrame
    // when the frame did not ask for it.
    void EndConnection(bool tellFrame = false);
    // The server the connection was made with still answers; else the connection ends.
    bool ServerStillThere();

    const VistrelSettings& m_settings;
    std::function<double()> m_clock;
    VistrelFrameLink* m_frame = nullptr;
    Tail m_tail1, m_tail2, m_tail3;
    int m_mode = 0;
    bool m_paused = false;
    bool m_connected = false;
    bool m_demo = false;
    int64_t m_lastTs = 0;
    int32_t m_pointCount = 0;
    std::unique_ptr<ZT_TimeStampStructure[]> m_records;
    // The frame whose words are still arriving: the first word of a later frame closes it, in
    // this poll or the next.
    std::vector<uint16_t> m_group;
    std::vector<uint16_t> m_closed;
    uint32_t m_serverWnd = 0;  // the server's window when connected to one, else 0
    double m_startTime = 0;
};

// The demo walk's state, one per process; tests reset it.
void ResetDemoWalk();

}  // namespace vistrel
