#include "platform/Progress.h"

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

}  // namespace platform
