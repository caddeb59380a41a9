#pragma once
// The sound device of the programs: Qt Multimedia's default output, one QAudioSink per
// stream in push mode. Streams must be opened on a thread with an event loop.
#include "platform/SoundDevice.h"

namespace platform {

class QtSoundDevice : public SoundDevice {
public:
    bool HasOutput() const override;
    std::unique_ptr<SoundStream> Open(const PcmFormat& format) override;
};

}  // namespace platform
