/*
 * Keeps one process-wide pointer to the sound device, swapped atomically; while it is null,
 * callers get a built-in device that has no output and opens no stream.
 */
#include "platform/SoundDevice.h"

#include <atomic>

namespace platform {
namespace {

class NoSoundDevice : public SoundDevice {
public:
    bool HasOutput() const override { return false; }
    std::unique_ptr<SoundStream> Open(const PcmFormat&) override { return nullptr; }
};

NoSoundDevice g_none;
std::atomic<SoundDevice*> g_device {nullptr};

}  // namespace

void SetSoundDevice(SoundDevice* device) { g_device.store(device); }

SoundDevice& CurrentSoundDevice()
{
    SoundDevice* d = g_device.load();
    return d ? *d : g_none;
}

}  // namespace platform
