#pragma once
// One neural channel of the document: spike times with units and valid flags, or
// continuous samples in fragments read through a block cache.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ZqxSpikeChannelHeader;

enum ChannelKind : int32_t { CK_SPIKES = 0, CK_CONTINUOUS = 1 };

class CChannel {
public:
    static constexpr int NameSize = 32;
    static constexpr int UnitSlots = 27;

    CChannel();
    virtual ~CChannel();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    void Reset();
    // Takes over one spike-channel header of a ZQX file.
    void SetFromZqxHeader(const ZqxSpikeChannelHeader& header);
    // Cache for up to min(samples, ChanBufMB x 1048576) samples; nothing when samples < 1.
    void AllocSampleCache(int64_t samples);
    int16_t GetSample(int32_t index);
    int32_t TimeToSampleIndex(int64_t ticks, int* hint = nullptr) const;
    int32_t GetSampleAtTime(int64_t ticks, int* hint = nullptr);
    // Whether the block cache holds sample index now, without reading the file.
    bool IsSampleCached(int32_t index) const;
    // True when the cache holds a window of samples (its minimum and maximum are known).
    bool HasCachedWindow() const { return m_cache && m_windowFirst >= 0 && m_windowEnd > m_windowFirst; }
    bool SortTimestamps();
    const char* GetKindName() const;

    void SetName(const std::string& name);
    void SetSignalName(const std::string& name);
    std::string GetName() const { return m_name; }
    std::string GetSignalName() const { return m_signalName; }

    int16_t* GetCache() { return m_cache.get(); }

    int32_t m_index = 0;
    char m_name[NameSize] = {};
    char m_signalName[NameSize] = {};
    int32_t m_channelNumber = 0;
    int32_t m_signalNumber = 0;
    int32_t m_waveformRate = 10;
    int32_t m_reference = 0;
    int32_t m_gain = 1000;
    bool m_enabled = true;
    int32_t m_kind = CK_SPIKES;
    double m_ticksPerSample = 1.0;
    int32_t m_unitCount = 0;
    int32_t m_waveformCounts[UnitSlots] = {};
    int32_t m_unitSounds[UnitSlots] = {};
    std::vector<int64_t> m_timestamps;
    std::vector<int16_t> m_units;
    std::vector<bool> m_valid;
    std::vector<int64_t> m_fragmentStarts;
    std::vector<uint32_t> m_fragmentFirstSamples;
    int32_t m_sampleCount = 0;
    int32_t m_fragmentCount = 0;
    int32_t m_sourceChannel = -1;
    int32_t m_cacheCapacity = 0;
    int32_t m_windowFirst = -1;
    int32_t m_windowEnd = -1;
    int16_t m_windowMax = 0;
    int16_t m_windowMin = 0;

private:
    std::unique_ptr<int16_t[]> m_cache;
};
