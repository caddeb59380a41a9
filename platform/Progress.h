#pragma once
// Progress of long operations; the programs' status-bar progress pane implements it.
#include <cstdint>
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

// Begins a progress display and ends it exactly once: at End() or when the scope is left, also
// by an early return or an exception. Percentages go to the sink only when they change.
class ProgressScope {
public:
    explicit ProgressScope(const std::string& text);
    ~ProgressScope() { End(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void SetPercent(int percent);
    // done of total as a percentage (0 to 100); cheap enough to call for every block of a file.
    void Set(int64_t done, int64_t total);
    void End();

private:
    int m_last = -1;
    int64_t m_nextAt = 0;  // the next done at which the percentage changes
    bool m_ended = false;
};

}  // namespace platform
