#pragma once
// Loader and writer of NEX files (magic "NEX1"): neuron variables become spike channels and
// units, event, interval and marker variables become markers, continuous variables become
// continuous channels whose samples are read on demand. The export writes the open project
// as such a file, dividing the timestamps when they do not fit into 31 bits.

#include "markup/model/DataLoader.h"
#include "markup/model/ExportDialogs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nex {

constexpr size_t kFileHeaderSize = 544;
constexpr size_t kVarHeaderSize = 208;
constexpr size_t kNameSize = 64;
constexpr int kMaxChannel = 1024;
constexpr int kMaxContinuous = 212;
constexpr int kMaxUnit = 26;
constexpr int kExportValueLength = 6;

enum VarType : int32_t { Neuron = 0, Event = 1, Interval = 2, Continuous = 5, Marker = 6 };

}  // namespace nex

struct NexSpikeVar {
    std::string name;
    int64_t offset = 0;
    int32_t count = 0;
    int32_t channel = -1;
    int32_t unit = -1;
    int32_t fileIndex = 0;
};

struct NexMarkerVar {
    int32_t kind = 0;  // MarkerType
    std::string name;
    int64_t offset = 0;
    int32_t count = 0;
    int32_t valueLength = 0;
};

struct NexContVar {
    std::string name;
    int64_t offset = 0;
    int32_t fragments = 0;
    int32_t samples = 0;
    int32_t index = 0;
    double frequency = 0.0;
    double adToMillivolts = 0.0;
};

class CLoaderNEX : public CDataLoader {
public:
    explicit CLoaderNEX(CVidarraDoc* document) : CDataLoader(document) { }

    [[nodiscard]] bool Load(const std::string& path, bool loadEvents, bool loadData,
                            bool checkFrequency) override;
    void ReadAnalogWindow(int channelIndex, int32_t firstSample, int32_t endSample) override;
    int ReadAllAnalog() override;
    int64_t GetFileLength() override { return m_fileLength; }
    // Its event, interval and marker variables.
    int GetEventTypeCount() const override { return m_eventTypes; }

    // Splits "<name><digits><unit letter>" into channel number and unit (U = 0, a..z = 1..26).
    static bool ParseVariableName(NexSpikeVar& var);

    // The whole export with its dialogs; false when cancelled or failed.
    bool Export();
    // Writes the project to path with timestamps shifted right by shift bits; false (after its
    // message) when the file cannot be written. Never touches path unless all of it was written.
    [[nodiscard]] bool WriteFile(const std::string& path, const NexExportChoice& choice, int shift);
    // Bits the timestamps of the project must be shifted by to fit into 31 bits.
    static int TimestampShift(int64_t largestTime);

private:
    [[nodiscard]] bool LoadFile(const std::string& path, bool loadEvents, bool loadData, bool checkFrequency);

    int64_t m_fileLength = -1;
    int m_eventTypes = 0;
    std::vector<NexContVar> m_continuous;
};

// Makes the document create this loader for .nex files.
void RegisterNexLoader();

// Makes the document create every data loader (.zqx, .nex, .dvt).
void RegisterDataLoaders();

namespace nexmsg {
inline constexpr const char* CannotOpen = "Cannot open data file!";
inline constexpr const char* FrequencyMismatch =
    "The import file's timestamp frequency (%.2f) is not compatible with that of the current project "
    "(%.2f).\nIt is not possible to import this file.";
inline constexpr const char* CannotParseNames =
    "Vidarra Markup was unable to parse Zev variable names to channels/units.\nIt is not possible to use "
    "this .nex file.";
inline constexpr const char* NotNex =
    "%s is not a valid Zev data file.\nIt is not possible to use this file.";
inline constexpr const char* Damaged =
    "%s is damaged: a variable's data lies beyond the end of the file.\nIt is not possible to use this file.";
inline constexpr const char* NegativeCount =
    "%s is damaged: the variable %s has a negative count.\nIt is not possible to use this file.";
inline constexpr const char* BadRate =
    "%s is damaged: the continuous variable %s has no sampling rate.\nIt is not possible to use this file.";
inline constexpr const char* BadValueLength =
    "%s is damaged: the marker variable %s has values of %d bytes (1 to 32 can be read).\nIt is not possible "
    "to use this file.";
inline constexpr const char* TooManyChannels =
    "%s holds more channels than a project can show (channels 1 to 1024, at most 212 continuous "
    "variables, 1024 channels in all).\nIt is not possible to use this file.";
inline constexpr const char* ReadFailed = "Reading the data file failed.";
inline constexpr const char* Exists = "Data file %s already exists.\nDo you want to overwrite this file?";
inline constexpr const char* CannotWrite = "Cannot open file %s";
inline constexpr const char* OverwriteSource =
    "Sorry, overwriting the original file is not allowed. Please choose a different file name.";
inline constexpr const char* TooLarge =
    "The data do not fit into a Zev file: its offsets are limited to 2 GB.";
}  // namespace nexmsg
