#pragma once
// The settings the Options sheet edits, copied out of the application object when the sheet
// opens and back only when it closes with OK. The colour pages work on the application's
// colour sets directly.
#include <string>

class CVidarraApp;

// Limits of the checked fields.
inline constexpr double kChanBufMBMin = 0.064;
inline constexpr double kChanBufMBMax = 2048.0;

struct OptionsValues {
    // General
    std::string vkjDir, vidDir, neuralDir;
    int useLastDir = 1;
    int fileSaveBehavior = 0;
    int clickAddAdv = 1;
    bool selectOccurrenceForCurrentTime = true;
    // File Import
    int readBufferMB = 16;
    double chanBufMB = 20.0;
    bool skipContinuous = false;
    double defaultFreq = 40000.0;
    // Latency Correction
    bool doLatencyCorrection = true;
    double latencyCorrectionTime = 0.021;
    bool doCoordsSnapToFrame = true;
    // Display
    int animTimerIntervalMsec = 50;
    bool showWelcomeDlg = true;
    bool disableEmptySpikeChs = true;
    bool disableContChs = true;
    // Audio
    bool showUnitsInAudioView = false;

    static OptionsValues FromApp(const CVidarraApp& app);
    void ToApp(CVidarraApp& app) const;
    bool operator==(const OptionsValues&) const = default;
};
