/*
 * Turns a strobe marker's timed words into occurrences of up to five target markers.
 * ProcessStrobes sets the targets, then StrobeGrouper cuts the words into groups, and DecodeGroup
 * decodes each one and, by its mode, calls the Add methods that append times and values. Detection
 * runs the same walk without targets and stops once a mode is known, while GenerateRandomWalk
 * feeds made-up points into the same Add methods. The targets are borrowed pointers kept as
 * members, so they must be set before anything is added; null ones are skipped.
 */
#include "markup/model/VTDataProcessor.h"

#include "markup/model/Marker.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tracking;

platform::Rand15& CVTDataProcessor::SharedRandom()
{
    // Built on first use and shared by processors without a generator of their own, so a run goes
    // on in the sequence where the previous one stopped.
    static platform::Rand15 generator;
    return generator;
}

void CVTDataProcessor::SetMarkers(CMarker* centroid, CMarker* motion, CMarker* p1, CMarker* p2, CMarker* p3)
{
    m_centroid = centroid;
    m_motion = motion;
    m_position[0] = p1;
    m_position[1] = p2;
    m_position[2] = p3;
}

// The point (0, 0) counts as no position and is dropped. Time and both values are appended
// together, so entry i of each column describes the same occurrence.
void CVTDataProcessor::AddPosition(CMarker* marker, int x, int y, int64_t t)
{
    if (!marker || (x == 0 && y == 0))
        return;
    marker->m_startTimes.push_back(t);
    marker->m_values1.push_back(static_cast<int16_t>(x));
    marker->m_values2.push_back(static_cast<int16_t>(y));
}

void CVTDataProcessor::AddCentroid(int x, int y, int64_t t) { AddPosition(m_centroid, x, y, t); }

void CVTDataProcessor::AddCentroidMotion(int x, int y, int motion, int64_t t)
{
    if ((!m_centroid && !m_motion) || (x == 0 && y == 0))
        return;
    AddPosition(m_centroid, x, y, t);
    if (m_motion) {
        m_motion->m_startTimes.push_back(t);
        m_motion->m_values1.push_back(static_cast<int16_t>(motion));
    }
}

void CVTDataProcessor::AddLed1(int x, int y, int64_t t) { AddPosition(m_position[0], x, y, t); }

void CVTDataProcessor::AddLed2(int x, int y, int64_t t) { AddPosition(m_position[1], x, y, t); }

void CVTDataProcessor::AddLed3(int x, int y, int64_t t) { AddPosition(m_position[2], x, y, t); }

bool CVTDataProcessor::DecodeGroup(const uint16_t* words, size_t count, int64_t t)
{
    DecodedGroup g;
    // A group that cannot be decoded adds nothing and leaves m_mode as it was.
    if (!DecodeWords(words, count, g))
        return false;
    m_mode = g.mode;
    switch (g.mode) {
    case TM_CENTROID:
        AddCentroid(g.centroidX, g.centroidY, t);
        break;
    case TM_CENTROID_MOTION:
        AddCentroidMotion(g.centroidX, g.centroidY, g.motion, t);
        break;
    case TM_LED1:
        AddLed1(g.led[0][0], g.led[0][1], t);
        break;
    case TM_LED2:
        AddLed2(g.led[1][0], g.led[1][1], t);
        break;
    case TM_LED3:
        AddLed3(g.led[2][0], g.led[2][1], t);
        break;
    case TM_LED12:
        AddLed1(g.led[0][0], g.led[0][1], t);
        AddLed2(g.led[1][0], g.led[1][1], t);
        break;
    case TM_LED13:
        AddLed1(g.led[0][0], g.led[0][1], t);
        AddLed3(g.led[2][0], g.led[2][1], t);
        break;
    case TM_LED23:
        AddLed2(g.led[1][0], g.led[1][1], t);
        AddLed3(g.led[2][0], g.led[2][1], t);
        break;
    case TM_LED123:
        AddLed1(g.led[0][0], g.led[0][1], t);
        AddLed2(g.led[1][0], g.led[1][1], t);
        AddLed3(g.led[2][0], g.led[2][1], t);
        break;
    default:
        break;
    }
    return true;
}

bool CVTDataProcessor::ProcessStrobes(const CMarker* strobe, CMarker* centroid, CMarker* motion,
                                      CMarker* position1, CMarker* position2, CMarker* position3,
                                      bool detectOnly)
{
    SetMarkers(centroid, motion, position1, position2, position3);
    m_mode = TM_UNDETERMINED;
    if (!strobe)
        return true;
    // Count, size the columns once, then fill: appending to unsized columns copied them and
    // faulted in fresh memory over and over, far more than the decoding itself costs.
    if (!detectOnly)
        ReserveForGroups(strobe);
    WalkStrobes(strobe, detectOnly);
    if (!detectOnly)
        ReleaseUnused();
    return true;
}

// A group adds at most one occurrence to a target, so the group count is an upper limit: 100 old
// entries and 5000 groups reserve 5100. The grouping here must match WalkStrobes, or the columns
// may have to grow while filling.
void CVTDataProcessor::ReserveForGroups(const CMarker* strobe)
{
    CMarker* const markers[5] = {m_centroid, m_motion, m_position[0], m_position[1], m_position[2]};
    if (std::none_of(std::begin(markers), std::end(markers), [](const CMarker* m) { return m != nullptr; }))
        return;
    // The groups as the decoding walk closes them, without decoding them.
    size_t groups = 0;
    auto count = [&groups](const uint16_t*, size_t, int64_t) {
        ++groups;
        return true;
    };
    const std::vector<int64_t>& times = strobe->m_startTimes;
    const std::vector<int16_t>& words = strobe->m_values1;
    const size_t n = std::min(times.size(), words.size());
    StrobeGrouper grouper;
    for (size_t i = 0; i < n; ++i)
        grouper.Add(words[i], times[i], count);
    grouper.Finish(count);
    for (CMarker* marker : markers) {
        if (!marker)
            continue;
        const size_t size = marker->m_startTimes.size() + groups;
        marker->m_startTimes.reserve(size);
        marker->m_values1.reserve(size);
        if (marker != m_motion)
            marker->m_values2.reserve(size);
    }
}

void CVTDataProcessor::ReleaseUnused()
{
    // The caller asks for the markers of the tracking mode it detected, so each normally gets
    // an occurrence from nearly every group; one that got far fewer gives the room back.
    for (CMarker* marker : {m_centroid, m_motion, m_position[0], m_position[1], m_position[2]}) {
        // A marker reserved for 5000 that got 100 exceeds 2 * 100 + 1024 = 1224 and shrinks; with
        // 3000 the limit is 7024 and it stays. The fixed 1024 spares small columns a needless
        // reallocation.
        if (!marker || marker->m_startTimes.capacity() <= 2 * marker->m_startTimes.size() + 1024)
            continue;
        marker->m_startTimes.shrink_to_fit();
        marker->m_values1.shrink_to_fit();
        marker->m_values2.shrink_to_fit();
    }
}

void CVTDataProcessor::WalkStrobes(const CMarker* strobe, bool detectOnly)
{
    int decoded = 0;
    // Closes one group; false ends the walk (detection found its mode).
    auto closeGroup = [&](const uint16_t* words, size_t n, int64_t t) {
        // In a full run this is always true, so the walk reaches the end. In detection, groups
        // that fail to decode are not counted.
        if (!DecodeGroup(words, n, t) || !detectOnly)
            return true;
        ++decoded;
        if (decoded <= 2) {
            m_mode = TM_UNDETERMINED;  // the first groups may be cut off by the start of recording
            return true;
        }
        // The third decoded group is the first that can settle the mode. With good, bad, good,
        // good the fourth group decides, and fewer than three good ones leave the mode
        // undetermined.
        return m_mode == TM_UNDETERMINED;
    };

    const std::vector<int64_t>& times = strobe->m_startTimes;
    const std::vector<int16_t>& words = strobe->m_values1;
    const size_t n = std::min(times.size(), words.size());
    StrobeGrouper grouper;
    for (size_t i = 0; i < n; ++i)
        if (!grouper.Add(words[i], times[i], closeGroup))
            return;
    // The last frame's group has no later word to close it.
    grouper.Finish(closeGroup);
}

// Sets all targets to null, so nothing is appended, and earlier targets must be set again before
// further adding.
TrackingMode CVTDataProcessor::DetectTrackingMode(const CMarker* strobe)
{
    ProcessStrobes(strobe, nullptr, nullptr, nullptr, nullptr, nullptr, true);
    return GetTrackingMode();
}

bool CVTDataProcessor::GenerateRandomWalk(int mode, int64_t endTime, CMarker* centroid, CMarker* motion,
                                          CMarker* position1, CMarker* position2, CMarker* position3)
{
    constexpr int64_t kStep = 800;
    // Rounds up without adding to endTime, which could overflow: 1600 gives 2 steps (0 and 800),
    // 1601 gives 3. The limit is tested before the targets or the mode change.
    const int64_t steps = endTime > 0 ? (endTime - 1) / kStep + 1 : 0;
    if (steps > kMaxRandomWalkSteps) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Fake data up to the end of the data would take %lld steps, more than the %lld "
                      "allowed.\nThe data end of this file may be damaged.",
                      static_cast<long long>(steps), static_cast<long long>(kMaxRandomWalkSteps));
        platform::AppMessage(text, platform::MsgIcon::Warning);
        return false;
    }
    SetMarkers(centroid, motion, position1, position2, position3);
    m_mode = mode;
    platform::Rand15& random = m_random ? *m_random : SharedRandom();
    auto uniform = [&] { return random.Next() / static_cast<double>(platform::Rand15::Max); };
    // Positions derived from the walk stay inside the tracking space.
    auto cx = [](int v) { return std::clamp(v, 0, kSpaceWidth - 1); };
    auto cy = [](int v) { return std::clamp(v, 0, kSpaceHeight - 1); };

    int x = 512, y = 384;
    double vx = 1.0, vy = 1.0;
    for (int64_t t = 0; t < endTime; t += kStep) {
        // All three numbers are drawn at each step, even in modes that do not use r3, so the same
        // generator state gives the same path in every mode.
        const double r1 = uniform();
        const double r2 = uniform();
        const double r3 = uniform();
        // The speed drifts by up to 2 in x and 1.6 in y per step and stays within 10 either way.
        // The cast below drops the fraction, so a speed under 1 does not move the point.
        vx = std::clamp(vx + 4.0 * r1 - 2.0, -10.0, 10.0);
        vy = std::clamp(vy + 3.2 * r2 - 1.6, -10.0, 10.0);
        x += static_cast<int>(vx);
        // Bounces off the edge with the speed reversed. On the low side, x = 3 with vx = -5.5
        // gives -2, which becomes 5 with vx = 5.5.
        if (x >= kSpaceWidth) {
            x = static_cast<int>((kSpaceWidth - 1) - vx);
            vx = -vx;
        } else if (x < 0) {
            x = static_cast<int>(-vx);
            vx = -vx;
        }
        y += static_cast<int>(vy);
        if (y >= kSpaceHeight) {
            y = static_cast<int>((kSpaceHeight - 1) - vy);
            vy = -vy;
        } else if (y < 0) {
            y = static_cast<int>(-vy);
            vy = -vy;
        }
        switch (mode) {
        case TM_CENTROID:
            AddCentroid(x, y, t);
            break;
        case TM_CENTROID_MOTION: {
            // Speed times 70 plus noise from -20 to 20: vx = 3, vy = 4 and r3 = 0.5 give 350. A
            // slow step can fall below zero, which the clamp catches.
            const int m = static_cast<int>(std::sqrt(vx * vx + vy * vy) * 70.0 + 40.0 * r3 - 20.0);
            AddCentroidMotion(x, y, std::clamp(m, 0, 1023), t);
            break;
        }
        case TM_LED1:
            AddLed1(x, y, t);
            break;
        case TM_LED2:
            AddLed2(x, y, t);
            break;
        case TM_LED3:
            AddLed3(x, y, t);
            break;
        case TM_LED12:
            AddLed1(x, y, t);
            AddLed2(cx(x + 20), cy(y + 30), t);
            break;
        case TM_LED13:
            AddLed1(x, y, t);
            AddLed3(cx(x + 20), cy(y + 30), t);
            break;
        case TM_LED23:
            AddLed2(x, y, t);
            AddLed3(cx(x + 20), cy(y + 30), t);
            break;
        case TM_LED123:
            AddLed1(x, y, t);
            AddLed2(cx(x + 20), cy(y + 30), t);
            AddLed3(cx(x - 30), cy(y - 10), t);
            break;
        default:
            break;
        }
    }
    return true;
}
