#pragma once
// Turns the strobed tracking words of the strobed-event marker (event id 257) back
// into centroid, motion and LED position markers, detects which combination the
// tracker sent, and generates random test tracks. Created on the stack for one
// operation; the markers belong to the caller.

#include "markup/model/TrackingWord.h"

#include "platform/Rand15.h"

#include <cstddef>
#include <cstdint>

class CMarker;

class CVTDataProcessor {
public:
    CVTDataProcessor() = default;
    virtual ~CVTDataProcessor() = default;
    CVTDataProcessor(const CVTDataProcessor&) = delete;
    CVTDataProcessor& operator=(const CVTDataProcessor&) = delete;

    // Decodes every word of the strobe marker into the given markers (any may be null).
    // detectOnly stops at the first group, from the third decoded one on, with a mode.
    bool ProcessStrobes(const CMarker* strobe, CMarker* centroid, CMarker* motion, CMarker* position1,
                        CMarker* position2, CMarker* position3, bool detectOnly);
    // The tracking mode of the words; 0 when fewer than three groups decode or none later has a mode.
    [[nodiscard]] TrackingMode DetectTrackingMode(const CMarker* strobe);
    // Decodes one group (bit 15 cleared) and appends its values at t; false changes nothing.
    bool DecodeGroup(const uint16_t* words, size_t count, int64_t t);

    // Append one occurrence; a position (0, 0) means "nothing found" and is never stored.
    void AddCentroid(int x, int y, int64_t t);
    void AddCentroidMotion(int x, int y, int motion, int64_t t);
    void AddLed1(int x, int y, int64_t t);
    void AddLed2(int x, int y, int64_t t);
    void AddLed3(int x, int y, int64_t t);

    // Most steps a random walk makes: a damaged data end must not make it run away.
    static constexpr int64_t kMaxRandomWalkSteps = 50'000'000;
    // A random walk of the given mode, one step every 800 ticks from 0 up to endTime. A walk of
    // more than kMaxRandomWalkSteps steps is refused with a message before anything is stored.
    bool GenerateRandomWalk(int mode, int64_t endTime, CMarker* centroid, CMarker* motion, CMarker* position1,
                            CMarker* position2, CMarker* position3);

    TrackingMode GetTrackingMode() const { return static_cast<TrackingMode>(m_mode); }

    // The 15-bit generator the random walk draws from; by default the process-wide one.
    void SetRandomGenerator(platform::Rand15* generator) { m_random = generator; }
    static platform::Rand15& SharedRandom();

private:
    void SetMarkers(CMarker* centroid, CMarker* motion, CMarker* p1, CMarker* p2, CMarker* p3);
    static void AddPosition(CMarker* marker, int x, int y, int64_t t);
    // One pass over the words: decodes every group, or with detectOnly stops once the mode is known.
    void WalkStrobes(const CMarker* strobe, bool detectOnly);
    // Sizes the given markers' columns once for the groups of the words (each group gives a
    // marker at most one occurrence), and afterwards gives back what a marker did not use.
    void ReserveForGroups(const CMarker* strobe);
    void ReleaseUnused();

    CMarker* m_centroid = nullptr;
    CMarker* m_motion = nullptr;
    CMarker* m_position[3] = {};
    int m_mode = TM_UNDETERMINED;
    platform::Rand15* m_random = nullptr;
};
