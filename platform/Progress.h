#pragma once
// Progress of long operations; the programs' status-bar progress pane implements it.
#include <string>

namespace platform {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void BeginProgress(const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void EndProgress() = 0;
};

// Not owned; null restores the default sink, which does nothing.
void SetProgressSink(ProgressSink* sink);
ProgressSink& Progress();

}  // namespace platform
