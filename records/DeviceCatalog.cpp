/*
 * Holds a fixed table of device descriptions, looked up by numeric code, behind one shared
 * catalog. Build fills the rows through small helper functions and then sorts them by code, which
 * the binary search in Find depends on. Instance creates the catalog on first use and publishes it
 * through an atomic pointer, with a mutex guarding creation and release. ReleaseDeviceCatalog
 * deletes it, which ends the life of every row pointer Find gave out, and a later Instance call
 * builds a new one.
 */
#include "records/DeviceCatalog.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// A local static is constructed on first call, and thread-safely, so the lock is usable even from
// the initializers of other globals.
std::mutex& CatalogLock()
{
    static std::mutex lock;
    return lock;
}

// Holds a plain pointer, so nothing is deleted at program exit; ReleaseDeviceCatalog is what frees
// the catalog.
std::atomic<DeviceCatalog*>& CatalogSlot()
{
    static std::atomic<DeviceCatalog*> slot {nullptr};
    return slot;
}

// Left unscoped so that the values convert to the int32_t deviceClass without a cast. The null
// device uses 0, which is none of these.
enum : int32_t {
    kGenericDigital = 1,
    kGenericAnalog = 2,
    kDigitalInputCard = 3,
    kDrive = 5,
    kElectrode = 6,
    kHeadstage = 7,
    kPreamplifier = 8,
    kAdCardFamily = 9,
    kSoftware = 13,
    kProcessorFunction = 14,
};

// Sets the fields that the rows have in common; callers add the rest to the returned object before
// moving it into the table. A channel count of 0 stands where the table gives no fixed number.
std::unique_ptr<DeviceInfo> Row(uint16_t code, const char* identifier, const char* name, int32_t deviceClass,
                                uint16_t channels = 0)
{
    auto d = std::make_unique<DeviceInfo>();
    d->code = code;
    d->identifier = identifier;
    d->name = name;
    d->deviceClass = deviceClass;
    d->channelCount = channels;
    return d;
}

// The three spike acquisition rows differ only by code and gain.
std::unique_ptr<DeviceInfo> SpikeRow(uint16_t code)
{
    static const char* const names[] = {"HNQ1 Spike Acquisition, Gain 1", "HNQ1 Spike Acquisition, Gain 10",
                                        "HNQ1 Spike Acquisition, Gain 20"};
    static const float gains[] = {1.0f, 10.0f, 20.0f};
    // Picks the matching entry of both arrays: code 11 gives index 1 and gain 10. Anything other
    // than 10 or 11 falls to index 2, so call this with 10, 11 or 12 only.
    size_t i = code == 10 ? 0 : code == 11 ? 1 : 2;
    auto d = Row(code, "DEV_HNQ1_SPIKES", names[i], kProcessorFunction, 16);
    d->description = "SIG and DSP thresholding from a HNQ1";
    d->clientLibrary = "HnqAgent.dll";
    d->signalKind = "Spikes";
    d->outputTypes = {40};
    d->gains = {gains[i]};
    d->defaultGain = gains[i];
    return d;
}

// Stores the one gain both as the list of choices and as the default, so the two agree from the
// start.
std::unique_ptr<DeviceInfo> Preamp(uint16_t code, const char* identifier, const char* name, uint16_t channels,
                                   float gain)
{
    auto d = Row(code, identifier, name, kPreamplifier, channels);
    d->gains = {gain};
    d->defaultGain = gain;
    return d;
}

// grouping is the number of channels that belong together: 1 for single electrodes, 2 for
// stereotrodes, 4 for tetrodes.
std::unique_ptr<DeviceInfo> Electrode(uint16_t code, const char* identifier, const char* name, int grouping,
                                      uint16_t channels = 0)
{
    auto d = Row(code, identifier, name, kElectrode, channels);
    d->electrodeGrouping = grouping;
    return d;
}

}  // namespace

// The table is complete and sorted when the constructor returns, so Instance never publishes a
// half-filled catalog.
DeviceCatalog::DeviceCatalog() { Build(); }
DeviceCatalog::~DeviceCatalog() = default;

// Rows may be added in any order, since the sort at the end arranges them. Each code must be
// unique: Find returns a single row, so a second one with the same code could not be reached.
void DeviceCatalog::Build()
{
    auto& r = m_rows;
    r.push_back(Row(0, "DEV_NONE", "Null Device", 0));
    r.push_back(
        Row(11000, "DEV_GENERIC_DIGITAL_BITS_ELECTRONICS", "Generic Digital Bits", kGenericDigital, 16));
    r.push_back(Row(11005, "DEV_GENERIC_DIGITAL_STROBED_ELECTRONICS", "Generic Digital Strobed Bits",
                    kGenericDigital, 1));
    r.push_back(Row(11500, "DEV_GENERIC_ANALOG_ELECTRONICS", "Generic Analog", kGenericAnalog));
    {
        auto d = Row(1000, "DEV_ZENTOR_DI", "Zentor Digital Input", kDigitalInputCard, 48);
        d->description = "Zentor Standard Digital Input Card";
        d->outputTypes = {80};
        r.push_back(std::move(d));
    }
    r.push_back(Row(40, "DEV_NANDRIVE", "16-channel NAN Drive", kDrive, 16));
    r.push_back(Electrode(50, "DEV_GENERIC_ELECTRODE", "Generic N-channel Electrodes", 1));
    r.push_back(Electrode(51, "DEV_GENERIC_STEREOTRODE", "Generic N-channel Stereotrodes", 2));
    r.push_back(Electrode(52, "DEV_GENERIC_TETRODE", "Generic N-channel Tetrodes", 4));
    {
        auto d = Electrode(55, "DEV_ZENTTRODE", "N-channel ZentTrode", 1);
        d->description = "Generic N-channel Zentor Electrode";
        r.push_back(std::move(d));
    }
    {
        // 32 channels in groups of 4 make the 8 tetrodes of the name.
        auto d = Electrode(56, "DEV_ZENTTRODE_TETRODE", "8 by 4-channel ZentTrode", 4, 32);
        d->description = "8-Channel Zentor Electrode";
        r.push_back(std::move(d));
    }
    {
        auto d = Electrode(60, "DEV_PLATE_RUVA1", "RUVA1 Plate", 1, 64);
        d->description = "4x16 Electrode Plate with RUVA1 arrangement";
        // Columns times rows must match the channel count: 16 * 4 = 64.
        d->plateColumns = 16;
        d->plateRows = 4;
        r.push_back(std::move(d));
    }
    r.push_back(Row(100, "DEV_KBQN_G1", "N Channel 1x Gain Headstage", kHeadstage));
    r.push_back(Row(101, "DEV_KBQ8_G1", "8 Channel 1x Gain Headstage", kHeadstage, 8));
    {
        auto d = Row(203, "DEV_KBQ32_G20", "32 Channel 20x Gain Headstage", kHeadstage, 32);
        d->gains = {20.0f};
        d->defaultGain = 20.0f;
        r.push_back(std::move(d));
    }
    r.push_back(Preamp(400, "DEV_QKV2_16SP_G50", "16 Spike Channel, 50x Gain Preamp", 16, 50.0f));
    r.push_back(Preamp(401, "DEV_QKV2_16SP_G100", "16 Spike Channel, 100x Gain Preamp", 16, 100.0f));
    r.push_back(Preamp(402, "DEV_QKV2_32SP_G50", "32 Spike Channel, 50x Gain Preamp", 32, 50.0f));
    r.push_back(Preamp(403, "DEV_QKV2_32SP_G100", "32 Spike Channel, 100x Gain Preamp", 32, 100.0f));
    r.push_back(Preamp(460, "DEV_QKV2_16FP_G50", "16 F.P. Channel, 50x Gain Preamp", 16, 50.0f));
    r.push_back(Preamp(461, "DEV_QKV2_16FP_G100", "16 F.P. Channel, 100x Gain Preamp", 16, 100.0f));
    {
        auto d = Preamp(450, "DEV_QKV_PROG_16SP", "16 Spike Channel, Prog. Gain Preamp", 16, 1.0f);
        // Replaces the single gain set by Preamp with the selectable ones; the default stays 1.0,
        // which is also in the new list.
        d->gains = {1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f};
        r.push_back(std::move(d));
    }
    {
        auto d = Row(500, "DEV_TESTADC", "Test ADC Emulator", kAdCardFamily, 16);
        d->description = "Emulator for an ADC card connected to a signal source";
        d->clientLibrary = "SimSourceAgent.dll";
        d->optionsPageTitle = "Data Generation Options";
        d->hasOptionsPage = true;
        d->outputTypes = {63};
        d->adValue1 = 16;
        d->adValue2 = 40000;
        d->inputMinVolts = -5.0f;
        d->inputMaxVolts = 5.0f;
        r.push_back(std::move(d));
    }
    {
        auto d = Row(510, "DEV_FYQ64", "FYQ64 Cards", kAdCardFamily, 64);
        d->clientLibrary = "Fyq64Agent.dll";
        d->outputTypes = {63};
        d->adValue1 = 16;
        d->adValue2 = 40000;
        d->inputMinVolts = -2.5f;
        d->inputMaxVolts = 2.5f;
        r.push_back(std::move(d));
    }
    r.push_back(Row(530, "DEV_NIDAQ_M16", "NIDAQ M-16", kAdCardFamily, 16));
    // Out of numeric order here, 543 before 540, which the final sort puts right.
    r.push_back(Row(543, "DEV_NIDAQ_6052E", "NIDAQ 6052E", kAdCardFamily, 16));
    r.push_back(Row(540, "DEV_NIDAQ_6070E", "NIDAQ 6070E", kAdCardFamily, 16));
    {
        auto d = Row(541, "DEV_NIDAQ_6071E_8KHZ", "NIDAQ 6071E (8 kHz/chan max)", kAdCardFamily, 64);
        d->description = "NIDAQ 6071E (64  chans, 8 kHz/chan max)";
        d->clientLibrary = "MioBoardAgent.dll";
        d->signalKind = "NIDAQ Cont";
        d->outputTypes = {63};
        r.push_back(std::move(d));
    }
    r.push_back(Row(542, "DEV_NIDAQ_6071E_40KHZ", "NIDAQ 6071E (40 kHz/chan max)", kAdCardFamily, 64));
    r.push_back(SpikeRow(10));
    r.push_back(SpikeRow(11));
    r.push_back(SpikeRow(12));
    {
        auto d = Row(30, "DEV_HNQ1_SORTER", "HNQ1 Sorting", kProcessorFunction, 16);
        d->clientLibrary = "HnqAgent.dll";
        d->signalKind = "Sorter";
        // Takes the same type that the spike rows 10 to 12 put out, and puts out that type again.
        d->inputTypes = {40};
        d->outputTypes = {40};
        r.push_back(std::move(d));
    }
    {
        auto d = Row(20, "DEV_HNQ1_DIGITAL_BITS", "HNQ1 Digital TTL Events", kProcessorFunction, 300);
        d->clientLibrary = "HnqAgent.dll";
        d->signalKind = "Events";
        d->outputTypes = {80};
        r.push_back(std::move(d));
    }
    {
        auto d = Row(21, "DEV_HNQ1_DIGITAL_STROBED", "HNQ1 Digital Strobed Events", kProcessorFunction, 1);
        d->clientLibrary = "HnqAgent.dll";
        d->signalKind = "Strobes";
        d->outputTypes = {80};
        r.push_back(std::move(d));
    }
    {
        auto d = Row(11010, "DEV_VIDARRA", "Zentor Vidarra Strobed Output", kGenericDigital, 15);
        d->description = "Zentor Vidarra";
        r.push_back(std::move(d));
    }
    {
        auto d = Row(1, "DEV_SOFT_HEARTBEATER", "Software Heartbeater", kSoftware, 1);
        d->description = "Software-only Heartbeat Event Generator";
        d->optionsPageTitle = "Heartbeat Options";
        d->hasOptionsPage = true;
        r.push_back(std::move(d));
    }
    r.push_back(Row(3, "DEV_KEYBOARD_EVENTS", "Keyboard Event Generator", kSoftware, 1));
    {
        auto d = Row(580, "DEV_SPIKE_SEP", "Spike Separator", kSoftware);
        d->clientLibrary = "BandSplitAgent.dll";
        d->inputTypes = {63};
        d->outputTypes = {63};
        r.push_back(std::move(d));
    }
    {
        auto d = Row(582, "DEV_LFP_SEP", "LFP Separator", kSoftware);
        d->clientLibrary = "BandSplitAgent.dll";
        d->inputTypes = {63};
        d->outputTypes = {63};
        r.push_back(std::move(d));
    }
    {
        auto d = Row(600, "DEV_THRESHOLDER", "Simple Thresholding", kSoftware);
        d->clientLibrary = "LevelCrossAgent.dll";
        d->description = "Thresholding Processing Client";
        // Input and output types differ here: it takes what rows such as 500 and 510 put out, and
        // its output type is what the sorting rows 30 and 700 take in.
        d->inputTypes = {63};
        d->outputTypes = {40};
        r.push_back(std::move(d));
    }
    {
        auto d = Row(700, "DEV_BASIC_SORTER", "Basic Sorting", kSoftware);
        d->clientLibrary = "TemplateBoxAgent.dll";
        d->description = "Template and Box Sorting";
        d->inputTypes = {40};
        d->outputTypes = {40};
        r.push_back(std::move(d));
    }
    // Only the owning pointers move, not the DeviceInfo objects. The order must be ascending by
    // code, the same comparison that Find uses.
    std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a->code < b->code; });
}

const DeviceInfo* DeviceCatalog::Find(uint16_t code) const
{
    // The null device has a row in the table, but looking up code 0 gives null, just like an
    // unknown code.
    if (code == 0)
        return nullptr;
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), code,
                               [](const std::unique_ptr<DeviceInfo>& d, uint16_t c) { return d->code < c; });
    // lower_bound stops at the first code not below the one sought, so a match must still be
    // confirmed: 541 finds its own row, 544 lands on 580 and gives null, and a code above 11500
    // reaches the end.
    return it != m_rows.end() && (*it)->code == code ? it->get() : nullptr;
}

DeviceCatalog& DeviceCatalog::Instance()
{
    // The usual case takes no lock. The acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the finished rows.
    DeviceCatalog* catalog = CatalogSlot().load(std::memory_order_acquire);
    if (!catalog) {
        std::lock_guard<std::mutex> guard(CatalogLock());
        // Another thread may have built the catalog while this one waited, so look again before
        // building. Relaxed is enough because the mutex already orders this load after that
        // thread's store.
        catalog = CatalogSlot().load(std::memory_order_relaxed);
        if (!catalog) {
            // If building throws, the slot is still null and the guard unlocks, so the next call
            // tries again.
            catalog = new DeviceCatalog();
            CatalogSlot().store(catalog, std::memory_order_release);
        }
    }
    return *catalog;
}

// Call it only when no thread still uses the catalog or a row from it, because the lock does not
// protect references already handed out. Without a catalog the exchange yields null and delete
// does nothing, so repeated calls are harmless.
void ReleaseDeviceCatalog()
{
    std::lock_guard<std::mutex> guard(CatalogLock());
    delete CatalogSlot().exchange(nullptr, std::memory_order_acq_rel);
}
