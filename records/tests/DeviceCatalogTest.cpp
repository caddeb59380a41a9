/*
 * Checks lookups of device rows by code in a shared catalog, which several threads may ask for at
 * once and which can be released and then used again.
 */
#include "records/DeviceCatalog.h"

#include <gtest/gtest.h>

#include <thread>

TEST(DeviceCatalog, FindsRowsByCode)
{
    const DeviceCatalog& c = DeviceCatalog::Instance();
    EXPECT_EQ(c.Rows().size(), 42u);
    EXPECT_EQ(c.Find(0), nullptr);  // row 0 exists but code 0 names no device
    for (uint16_t code : {10000, 10001, 10002})
        EXPECT_EQ(c.Find(code), nullptr);
    const DeviceInfo* g10 = c.Find(11);
    ASSERT_NE(g10, nullptr);
    EXPECT_EQ(g10->name, "HNQ1 Spike Acquisition, Gain 10");
    EXPECT_EQ(g10->defaultGain, 10.0f);
    EXPECT_EQ(g10->channelCount, 16);
    EXPECT_EQ(g10->outputTypes, std::vector<uint8_t> {40});
    ASSERT_NE(c.Find(543), nullptr);
    EXPECT_EQ(c.Find(543)->name, "NIDAQ 6052E");
    EXPECT_EQ(c.Find(541)->description, "NIDAQ 6071E (64  chans, 8 kHz/chan max)");
    EXPECT_EQ(c.Find(500)->inputMinVolts, -5.0f);
    EXPECT_EQ(c.Find(510)->inputMaxVolts, 2.5f);
    EXPECT_EQ(c.Find(450)->gains.size(), 6u);
    EXPECT_EQ(c.Find(600)->inputTypes, std::vector<uint8_t> {63});
    // Rows are ordered by code; the comparison lets neighbours share one.
    for (size_t i = 1; i < c.Rows().size(); ++i)
        EXPECT_LE(c.Rows()[i - 1]->code, c.Rows()[i]->code);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    for (const auto& row : c.Rows())
        EXPECT_EQ(row->identifier.rfind("DEV_", 0), 0u) << row->code;
}

TEST(DeviceCatalog, ThreadsShareOneInstanceAndReleaseRebuilds)
{
    DeviceCatalog* seen[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot, and the slots are read after the joins, so no lock is
    // needed. i is captured by value because the loop changes it.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &DeviceCatalog::Instance(); });
    for (auto& t : threads)
        t.join();
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(seen[i], seen[0]);
    ReleaseDeviceCatalog();
    ReleaseDeviceCatalog();  // twice is harmless
    // The pointers in seen are not used after the release; the catalog is fetched anew through
    // Instance.
    EXPECT_NE(DeviceCatalog::Instance().Find(1000), nullptr);
}
