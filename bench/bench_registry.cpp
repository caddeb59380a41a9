// Cost of the key store's reads and atomic writes on a settings-sized key.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Registry.h"

namespace {

// Times one string read and one number write on a key already holding 40 string values. Each
// benchmark constructs a PrivateRoot before it calls Fill, and that order matters: Fill writes to
// whichever root folder is set at that moment.
const char* kKey = "Software\\Zentor Inc\\Vidarra Markup\\General";

// A private store for one benchmark, removed afterwards.
class PrivateRoot {
public:
    PrivateRoot()
    {
        char pattern[] = "/tmp/zentor-registry-bench-XXXXXX";
        if (const char* dir = mkdtemp(pattern))
            m_dir = dir;
        platform::Registry::SetRootFolderForTests(m_dir);
    }
    ~PrivateRoot()
    {
        platform::Registry::SetRootFolderForTests("");
        // The error_code form of remove_all reports a failed deletion without throwing, which a
        // destructor must not do.
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
};

bool Fill()
{
    bool ok = true;
    // The write stands to the left of &&, so the remaining values are still written after one has
    // failed.
    for (int i = 0; i < 40; ++i)
        ok = platform::Registry::SetString(platform::RegRoot::HKCU, kKey, "Value" + std::to_string(i),
                                           "0.021000000000") &&
            ok;
    return ok;
}

void BM_RegistryRead(benchmark::State& state)
{
    PrivateRoot root;
    if (!Fill()) {
        state.SkipWithError("cannot write the key store");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Registry::GetString(platform::RegRoot::HKCU, kKey, "Value20"));
}
BENCHMARK(BM_RegistryRead);

void BM_RegistryWrite(benchmark::State& state)
{
    PrivateRoot root;
    if (!Fill()) {
        state.SkipWithError("cannot write the key store");
        return;
    }
    // Counting up gives each write a value different from the one before it.
    uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Registry::SetDword(platform::RegRoot::HKCU, kKey, "Counter", ++n));
}
BENCHMARK(BM_RegistryWrite);

}  // namespace

BENCHMARK_MAIN();
