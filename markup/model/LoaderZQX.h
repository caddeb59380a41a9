#pragma once
// Loader of the maker's neural data files (.zqx, magic "ZENT"): header information,
// spike channels, event markers (the strobed channel 257 as a Scalar marker of
// tracking words) and the block tables of the continuous channels, whose samples
// are read later on demand.

#include "markup/model/DataLoader.h"
#include "markup/model/ZqxBlockReader.h"
#include "markup/model/ZqxFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CChannel;
class CMarker;

class CLoaderZQX : public CDataLoader {
public:
    explicit CLoaderZQX(CVidarraDoc* document);
    ~CLoaderZQX() override;

    [[nodiscard]] bool Load(const std::string& path, bool loadEvents, bool loadData,
                            bool checkFrequency) override;
    void ReadAnalogWindow(int channelIndex, int32_t firstSample, int32_t endSample) override;
    int ReadAllAnalog() override;
    int64_t GetFileLength() override { return m_fileLength; }

    [[nodiscard]] bool ScanDataBlocks(bool loadEvents, bool loadData);
    // A copy of the open file with the project's markers as its events (ZqxExport.cpp).
    [[nodiscard]] bool Export(const std::string& outPath, bool exportInvalidated, int strobedMode,
                              const CMarker* scalar, const CMarker* led1, const CMarker* led2,
                              const CMarker* led3, const CMarker* centroid, const CMarker* motion);
    const ZqxSlowChannelHeader* FindSlowChannelHeader(int number) const;

    // What the export and the file info read back.
    const ZqxFileHeader& GetFileHeader() const { return m_header; }
    const std::vector<ZqxSpikeChannelHeader>& GetSpikeChannelHeaders() const { return m_spikeHeaders; }
    const std::vector<ZqxEventChannelHeader>& GetEventChannelHeaders() const { return m_eventHeaders; }
    const std::vector<ZqxSlowChannelHeader>& GetSlowChannelHeaders() const { return m_slowHeaders; }
    int GetEventHeaderCount() const { return m_numEventHeaders; }
    int GetEventTypeCount() const override { return m_numEventHeaders; }
    int GetSlowHeaderCount() const { return m_numSlowHeaders; }
    int64_t GetDataStart() const { return m_dataStart; }
    // File position where the scan stopped: the file length, or the start of the block
    // that ended the scan with an error. Later walks stop there too.
    int64_t GetWalkLimit() const { return m_walkLimit; }
    const std::array<int32_t, zqx::kCountEntries>& GetEventCounts() const { return m_eventCounts; }
    // Document channel that holds slow channel c (0..211), -1 none.
    int GetSlowChannelDocIndex(int c) const;

private:
    [[nodiscard]] bool LoadFile(const std::string& path, bool loadEvents, bool loadData, bool checkFrequency);
    [[nodiscard]] bool ScanBlocks(bool loadEvents, bool loadData);
    void ReserveSpikes(const std::array<CChannel*, zqx::kMaxSpikeChannel + 1>& channels) const;
    size_t WalkBufferSize() const;
    void Reset();

    ZqxBlockReader m_file;
    std::string m_path;
    ZqxFileHeader m_header;
    std::vector<ZqxSpikeChannelHeader> m_spikeHeaders;
    std::vector<ZqxEventChannelHeader> m_eventHeaders;  // at most 260
    std::vector<ZqxSlowChannelHeader> m_slowHeaders;  // at most 214
    int m_numSpikeHeaders = 0;
    int m_numEventHeaders = 0;
    int m_numSlowHeaders = 0;
    int64_t m_fileLength = -1;
    int64_t m_dataStart = 0;
    int64_t m_walkLimit = 0;
    std::array<int, zqx::kMaxSlowChannel + 1> m_slowToDoc {};
    std::array<int32_t, zqx::kCountEntries> m_eventCounts {};
};

// Makes the document create this loader for .zqx files (once at start-up).
void RegisterZqxLoader();

// Texts shown by the loader.
namespace zqxmsg {
inline constexpr const char* CannotOpen = "Cannot open data file!";
inline constexpr const char* NotZentor = "%s is not a valid Zentor Data File";
inline constexpr const char* TooOld = "File version is too old";
inline constexpr const char* FrequencyMismatch =
    "The import file's timestamp frequency (%d) is not compatible with that of the current project "
    "(%.2f).\nIt is not possible to import this file.";
inline constexpr const char* PointsWaveTooLong =
    "NumPointsWave is unreasonably long. Unable to read this file.";
inline constexpr const char* LowFrequency =
    "Timestamp or Spike Digitization Frequencies lower than 1 KHz are not supported.";
inline constexpr const char* BadCounts =
    "%s holds more channel headers than can be read.\nUnable to read this file.";
inline constexpr const char* TruncatedHeaders =
    "The channel headers of %s are incomplete.\nUnable to read this file.";
inline constexpr const char* ReadFailed = "Reading the data file failed.";
}  // namespace zqxmsg
