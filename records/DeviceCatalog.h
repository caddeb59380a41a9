#pragma once
// The fixed table of acquisition devices, signal processors and accessories
// that a record stream can name by a 16-bit device code. Built on first use,
// read-only afterwards; ReleaseDeviceCatalog() frees it at program exit
// (after worker threads have stopped; a later Instance() builds it again).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DeviceInfo {
    uint16_t code = 0;
    std::string name;
    std::string description;
    std::string clientLibrary;  // empty for devices without a client library
    std::string identifier;  // "DEV_..."
    uint16_t channelCount = 0;
    // 1 generic digital, 2 generic analog, 3 digital input card, 5 drive,
    // 6 electrode, 7 headstage, 8 preamplifier, 9 A/D card family,
    // 13 software source or processing client, 14 acquisition processor function.
    int32_t deviceClass = 0;
    std::vector<uint8_t> inputTypes;  // record type codes consumed
    std::vector<uint8_t> outputTypes;  // record type codes produced
    std::string signalKind;  // "Spikes", "Sorter", "Events", "Strobes", "NIDAQ Cont" or ""
    std::string optionsPageTitle;
    bool hasOptionsPage = false;
    int electrodeGrouping = 0;  // channels per electrode, electrode rows only
    std::vector<float> gains;
    float defaultGain = 1.0f;
    // A/D source rows only.
    int adValue1 = 0;
    int adValue2 = 0;
    float inputMinVolts = 0.0f;
    float inputMaxVolts = 0.0f;
    // Electrode plates only.
    int plateColumns = 0;
    int plateRows = 0;
};

class DeviceCatalog {
public:
    static DeviceCatalog& Instance();
    // The row with exactly that code, or null; code 0 always gives null.
    const DeviceInfo* Find(uint16_t code) const;
    const std::vector<std::unique_ptr<DeviceInfo>>& Rows() const { return m_rows; }

    DeviceCatalog(const DeviceCatalog&) = delete;
    DeviceCatalog& operator=(const DeviceCatalog&) = delete;
    ~DeviceCatalog();

private:
    friend void ReleaseDeviceCatalog();
    DeviceCatalog();
    void Build();

    std::vector<std::unique_ptr<DeviceInfo>> m_rows;  // sorted by code
};

void ReleaseDeviceCatalog();
