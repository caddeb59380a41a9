// Cost of one stored log message once the ring is full (the steady state of a long session).
#include <benchmark/benchmark.h>

#include "framework/base/ZentLog.h"

namespace {

class NullSubscriber : public ZentLogSubscriber {
public:
    void OnLogMessage(int, const char*, int, const struct tm&, int, const char* message, int, int) override
    {
        benchmark::DoNotOptimize(message);
    }
};

void BM_LogStoredMessage(benchmark::State& state)
{
    ZentLog log;
    NullSubscriber subscriber;
    log.AddSubscriber(&subscriber);
    for (int i = 0; i < ZentLog::kCapacity; ++i) {
        log.SetContext(".\\Marker.cpp", i, 0);
        log.Log("warm-up %d", i);
    }
    int n = 0;
    for (auto _ : state) {
        ++n;
        log.SetContext(".\\Marker.cpp", 120, 0);
        log.Log("Marker %s: occurrence %d inserted at %.6f s", "Lever press", n, n * 0.025);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogStoredMessage);

}  // namespace

BENCHMARK_MAIN();
