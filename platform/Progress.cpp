/*
 * Forwards the progress of a long operation to the installed sink, or to one that does nothing,
 * looking the sink up at every call.
 */
#include "platform/Progress.h"

#include <algorithm>

namespace platform {
namespace {

class NullProgressSink : public ProgressSink {
public:
    void BeginProgress(const std::string&) override { }
    void SetProgress(int) override { }
    void EndProgress() override { }
};

NullProgressSink g_nullSink;
ProgressSink* g_sink = nullptr;

}  // namespace

void SetProgressSink(ProgressSink* sink) { g_sink = sink; }

ProgressSink& Progress() { return g_sink ? *g_sink : g_nullSink; }

ProgressScope::ProgressScope(const std::string& text) { Progress().BeginProgress(text); }

void ProgressScope::SetPercent(int percent)
{
    if (m_ended || percent == m_last)
        return;
    m_last = percent;
    Progress().SetProgress(percent);
}

void ProgressScope::Set(int64_t done, int64_t total)
{
    if (done < m_nextAt || total <= 0 || m_ended)
        return;
    const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
    SetPercent(percent);
    // The smallest done that reaches the next percent, rounded up: with total 250 and percent 0 it
    // is (250 + 99) / 100 = 3, and 3 * 100 / 250 gives 1.
    m_nextAt = ((percent + 1) * total + 99) / 100;
}

void ProgressScope::End()
{
    if (!m_ended)
        Progress().EndProgress();
    m_ended = true;
}

}  // namespace platform
