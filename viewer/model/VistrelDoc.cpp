/*
 * Turns the server's strobed words, or a demo walk, into points on three tails. Poll drives it:
 * Decode collects the accepted words of a batch of records until a time gap closes the group,
 * DecodeWordGroup finds the tracking mode and the coordinates in it, and the AddPoint methods
 * store the points and tell the frame. A change of mode empties the tails and the open group
 * together, so points of two modes do not mix. The frame pointer may be null, and the calls to it
 * are guarded.
 */
#include "viewer/model/VistrelDoc.h"

#include "platform/AcqServerLink.h"
#include "platform/Rand15.h"
#include "platform/Registry.h"
#include "platform/WalkingAnimal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

namespace vistrel {
namespace {

struct DemoWalk : platform::WalkingAnimal {
    int lastMotion = 512;
    platform::Rand15 rand {1};
};
DemoWalk g_walk;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The upper six bits name the word and the lower ten carry a number from 0 to 1023: 0x4123 has
// code 0x4000 and value 0x123, which is 291.
constexpr uint16_t Code(uint16_t w) { return w & 0xFC00; }
constexpr int Val(uint16_t w) { return w & 0x03FF; }

}  // namespace

// Replaces the whole struct, so the position, the last motion and the random generator start again
// together.
void ResetDemoWalk() { g_walk = DemoWalk {}; }

const char* TrackingModeText(int mode)
{
    static const char* const texts[] = {"Undetermined", "Centroid", "Centroid+Motion", "LED 1",    "LED 2",
                                        "LED 3",        "LEDs 1&2", "LEDs 1&3",        "LEDs 2&3", "3 LEDs"};
    return mode >= 0 && mode <= 9 ? texts[mode] : texts[0];
}

CVistrelDoc::CVistrelDoc(const VistrelSettings& settings, std::function<double()> clock)
    : m_settings(settings),
      m_clock(clock ? std::move(clock) : SteadySeconds)
{
    // The demo's motion times count from the document's construction, not from the start of a
    // demo.
    m_startTime = m_clock();
}

CVistrelDoc::~CVistrelDoc()
{
    if (m_connected)
        ZT_CloseClient();
}

void CVistrelDoc::EndConnection(bool tellFrame)
{
    // Read before the flags are cleared below; ending a demo leaves no library client to close.
    const bool server = m_connected && !m_demo;
    // The state first: the library's message box runs the event loop, and the polls of the
    // view's timer must find the connection over.
    m_connected = false;
    m_demo = false;
    m_serverWnd = 0;
    m_group.clear();
    if (tellFrame && m_frame)
        m_frame->ConnectionChanged();
    if (server)
        ZT_CloseClient();
}

bool CVistrelDoc::ServerStillThere()
{
    // A window of 0 means that the server is not watched, which counts as present.
    if (m_serverWnd == 0 || platform::acq::IsServerWindow(m_serverWnd))
        return true;
    // Closing sends the unregister command, which cannot reach the server: the library tells
    // the user once that the server is closed.
    EndConnection(true);
    return false;
}

void CVistrelDoc::OnConnect(bool ctrl, bool alt, bool shift)
{
    // With several keys held, Ctrl wins over Alt and Alt over Shift.
    if (ctrl)
        ToggleDemo(2);
    else if (alt)
        ToggleDemo(6);
    else if (shift)
        ToggleDemo(9);
    else
        ToggleConnection();
}

void CVistrelDoc::ToggleConnection()
{
    // Ends a demo as well as a server connection.
    if (m_connected) {
        EndConnection();
        return;
    }
    // Done before the attempt, so the old tails are gone even when the start fails.
    ClearTails();
    // A failed start has already told the user why; a client it left behind goes too.
    if (!ZT_InitClientEx3(0, 0, m_frame ? m_frame->MainWindowId() : 0)) {
        ZT_CloseClient();
        return;
    }
    // Allocated at the first successful start and kept for later connections. On failure the
    // client is already open and has to be closed again.
    if (!m_records) {
        m_records.reset(new (std::nothrow) ZT_TimeStampStructure[kRecordCount]);
        if (!m_records) {
            ZT_CloseClient();
            if (m_frame)
                m_frame->ShowMessage("Couldn't allocate memory!");
            return;
        }
    }
    m_connected = true;
    // The server this connection talks to; a server that had not named its window yet is
    // not watched.
    const auto handle = platform::Registry::GetString(platform::RegRoot::HKCU, platform::acq::kServerKey,
                                                      platform::acq::kHandleValue);
    // A missing value or text without a number gives 0, and the connection then runs unwatched.
    const uint32_t id = handle ? static_cast<uint32_t>(std::strtoul(handle->c_str(), nullptr, 10)) : 0;
    m_serverWnd = id != 0 && platform::acq::IsServerWindow(id) ? id : 0;
}

void CVistrelDoc::ToggleDemo(int mode)
{
    m_mode = mode;
    ClearTails();
    if (m_frame)
        m_frame->UpdateModeTexts();
    ClearTails();
    // While connected, to a server or a demo, the call only ends that connection, but the new mode
    // and the emptied tails stay. Another call then starts the demo.
    if (m_connected) {
        EndConnection();
        return;
    }
    m_demo = true;
    m_connected = true;
}

void CVistrelDoc::SetTrackingMode(int mode)
{
    m_mode = mode;
    ClearTails();
    if (m_frame)
        m_frame->UpdateModeTexts();
}

void CVistrelDoc::ClearTails()
{
    m_tail1.clear();
    m_tail2.clear();
    m_tail3.clear();
    m_lastTs = 0;
    m_group.clear();
    m_pointCount = 0;
    if (m_frame)
        m_frame->InvalidateView();
}

void CVistrelDoc::AddPoint1(int x, int y)
{
    // (0, 0) does not enter the tail, yet it is still reported to the frame and counted. The -1
    // pairs stand for the points this call does not carry.
    if (x != 0 || y != 0)
        m_tail1.push_back({x, y});
    if (m_frame)
        m_frame->SetPositions(x, y, -1, -1, -1, -1);
    ++m_pointCount;
}

void CVistrelDoc::AddPoint2(int x, int y)
{
    if (x != 0 || y != 0)
        m_tail2.push_back({x, y});
    if (m_frame)
        m_frame->SetPositions(-1, -1, x, y, -1, -1);
    ++m_pointCount;
}

void CVistrelDoc::AddPoint3(int x, int y)
{
    if (x != 0 || y != 0)
        m_tail3.push_back({x, y});
    if (m_frame)
        m_frame->SetPositions(-1, -1, -1, -1, x, y);
    ++m_pointCount;
}

void CVistrelDoc::AddPointWithMotion(int x, int y, int motion, double seconds)
{
    // Unlike in AddPoint1 to AddPoint3, (0, 0) is dropped entirely here: no motion sample, no
    // report, no count.
    if (x == 0 && y == 0)
        return;
    m_tail1.push_back({x, y});
    if (m_frame) {
        if (motion != -1)
            m_frame->AddMotionSample(motion, seconds);
        m_frame->SetPositionAndMotion(x, y, motion);
    }
    ++m_pointCount;
}

// The order of the codes and the number of words decide the mode; the values then follow as x, y
// pairs. An unknown pattern returns false and leaves the mode and the tails alone.
bool CVistrelDoc::DecodeWordGroup(const std::vector<uint16_t>& w, int64_t ts)
{
    const size_t n = w.size();
    if (n < 2)
        return false;
    auto code = [&](size_t k) { return Code(w[k]); };
    auto val = [&](size_t k) { return Val(w[k]); };
    int mode = -1;
    // -1 marks a point the group does not hold; it cannot clash with a decoded value, which is at
    // least 0.
    TailPoint p1 {-1, -1}, p2 {-1, -1}, p3 {-1, -1};
    int motion = -1;
    switch (code(0)) {
    case 0x4000:
        if (code(1) == 0x4400 && n == 2) {
            mode = 1;
            p1 = {val(0), val(1)};
        } else if (code(1) == 0x4400 && n == 3 && code(2) == 0x5000) {
            // The words 0x4064, 0x44C8, 0x500A give mode 2 with the point (100, 200) and motion
            // 10.
            mode = 2;
            p1 = {val(0), val(1)};
            motion = val(2);
        }
        break;
    case 0x5400:
        if (code(1) != 0x5800)
            break;
        // A third word is accepted here with any code, and its value is not used.
        if (n == 2 || n == 3) {
            mode = 3;
            p1 = {val(0), val(1)};
        } else if (n == 4 && code(2) == 0x6400 && code(3) == 0x6800) {
            mode = 7;
            p1 = {val(0), val(1)};
            p3 = {val(2), val(3)};
        } else if (n == 4 && code(2) == 0x5C00 && code(3) == 0x6000) {
            mode = 6;
            p1 = {val(0), val(1)};
            p2 = {val(2), val(3)};
        } else if (n == 6 && code(2) == 0x5C00 && code(3) == 0x6000 && code(4) == 0x6400 &&
                   code(5) == 0x6800) {
            mode = 9;
            p1 = {val(0), val(1)};
            p2 = {val(2), val(3)};
            p3 = {val(4), val(5)};
        }
        break;
    case 0x5C00:
        if (code(1) != 0x6000)
            break;
        if (n == 2) {
            mode = 4;
            p2 = {val(0), val(1)};
        } else if (n == 4 && code(2) == 0x6400 && code(3) == 0x6800) {
            mode = 8;
            p2 = {val(0), val(1)};
            p3 = {val(2), val(3)};
        }
        break;
    case 0x6400:
        if (code(1) == 0x6800 && n == 2) {
            mode = 5;
            p3 = {val(0), val(1)};
        }
        break;
    case 0x4800:
    case 0x4C00:
    case 0x6C00:
    case 0x7000:
    case 0x7400:
    case 0x7800:
    case 0x7C00:
        // These codes carry no point, but the group counts as decoded and may switch the mode to
        // 0.
        mode = 0;
        break;
    default:
        break;
    }
    if (mode < 0)
        return false;
    // Must come before the points are added: the switch empties the tails and would take them
    // along.
    if (mode != m_mode)
        SetTrackingMode(mode);
    if (mode == 2) {
        // Ticks become seconds at 40000 per second. The time is that of the word that closed the
        // group, not of the group's own words.
        AddPointWithMotion(p1.x, p1.y, motion, static_cast<double>(ts) / 40000.0);
        return true;
    }
    if (p1.x != -1)
        AddPoint1(p1.x, p1.y);
    if (p2.x != -1)
        AddPoint2(p2.x, p2.y);
    if (p3.x != -1)
        AddPoint3(p3.x, p3.y);
    return true;
}

void CVistrelDoc::TrimTails()
{
    // A negative length from the key store keeps nothing, like 0.
    const size_t keep = static_cast<size_t>(std::max(m_settings.MaxTailLength, 0));
    for (Tail* t : {&m_tail1, &m_tail2, &m_tail3})
        while (t->size() > keep)
            t->pop_front();
}

void CVistrelDoc::Decode(const ZT_TimeStampStructure* records, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const ZT_TimeStampStructure& r = records[i];
        if (r.type != 4 || r.channel != 257)
            continue;
        uint16_t word = static_cast<uint16_t>(r.unit);
        // Bit 15 separates two sources: WhichDI 1 drops the words that have it, 2 drops those
        // without it, other values take both. The bit is then masked off, so the codes compare
        // alike.
        if (word & 0x8000) {
            if (m_settings.WhichDI == 1)
                continue;
        } else if (m_settings.WhichDI == 2) {
            continue;
        }
        word &= 0x7FFF;
        // The codes DecodeWordGroup knows all have bit 14. A word without it is skipped before
        // m_lastTs is set, so it does not hide a gap.
        if (!(word & 0x4000))
            continue;
        const int64_t ts = (static_cast<int64_t>(r.tsHigh) << 32) | r.ts;
        // The gap is measured from the previous accepted word. After words at 1000 and 1010, one
        // at 1400 is 390 ticks later and closes the group; one at 1300 would join it.
        if (ts - m_lastTs >= kFrameGapTicks) {
            // Decoding may change the mode, which clears the tails and the open group.
            m_closed.swap(m_group);
            m_group.clear();
            if (m_closed.size() >= 2)
                DecodeWordGroup(m_closed, ts);
        }
        m_group.push_back(word);
        m_lastTs = ts;
    }
}

void CVistrelDoc::DemoStep()
{
    DemoWalk& w = g_walk;
    w.Step(w.rand);
    const int x = w.x, y = w.y;
    switch (m_mode) {
    case 1:
    case 3:
        AddPoint1(x, y);
        break;
    case 4:
        AddPoint2(x, y);
        break;
    case 5:
        AddPoint3(x, y);
        break;
    case 6:
        AddPoint1(x, y);
        // The further points keep a fixed offset from the one walk position, so they move as a
        // rigid shape.
        AddPoint2(x + 20, y + 30);
        break;
    case 7:
        AddPoint1(x, y);
        AddPoint3(x + 20, y + 30);
        break;
    case 8:
        AddPoint2(x, y);
        AddPoint3(x + 20, y + 30);
        break;
    case 9:
        AddPoint1(x, y);
        AddPoint2(x + 20, y + 30);
        AddPoint3(x - 30, y - 10);
        break;
    case 2: {
        w.lastMotion = w.Motion(w.rand);
        AddPointWithMotion(x, y, w.lastMotion, m_clock() - m_startTime);
        break;
    }
    // In mode 0 the walk moves on but no point is added.
    default:
        break;
    }
}

void CVistrelDoc::Poll()
{
    if (m_paused || !m_connected)
        return;
    if (m_demo) {
        DemoStep();
    } else if (m_records) {
        if (!ServerStillThere())
            return;
        // Goes in as the buffer's capacity and afterwards serves as the number of records to
        // decode.
        int32_t n = kRecordCount;
        ZT_GetTimeStampStructures(&n, m_records.get());
        // A client whose server's maps were cut under it has given them up and said so: the
        // connection ends as for a closed server.
        if (ZT_IsLongWaveMode() < 0) {
            EndConnection(true);
            return;
        }
        Decode(m_records.get(), n);
    }
    if (m_frame)
        m_frame->UpdateAllViews();
    // Trimming follows the update, so the views can briefly find more points than MaxTailLength.
    TrimTails();
}

}  // namespace vistrel
