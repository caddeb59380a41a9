// The frame hand-over between the capture thread and the GUI, and the picture-control scale.
#include "capture/model/CameraScaling.h"
#include "capture/model/CaptureClock.h"
#include "capture/model/LatestFrameSlot.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(LatestFrameSlotTest, NewestFrameWinsAndReplacedOnesAreCounted)
{
    LatestFrameSlot slot;
    platform::RgbFrame frame, out;
    int64_t ms = -1;
    EXPECT_FALSE(slot.Take(out));
    for (int k = 1; k <= 3; ++k) {
        frame.Resize(2, 1);
        frame.rgb[0] = static_cast<uint8_t>(k);
        slot.Put(frame, k * 10);
    }
    ASSERT_TRUE(slot.Take(out, &ms));
    EXPECT_EQ(out.rgb[0], 3);
    EXPECT_EQ(ms, 30);
    EXPECT_EQ(slot.DroppedFrames(), 2);
    EXPECT_FALSE(slot.Take(out));

    // A producer thread and a taker: every frame is either taken or counted as dropped.
    LatestFrameSlot shared;
    std::thread producer([&] {
        platform::RgbFrame f;
        for (int k = 0; k < 2000; ++k) {
            f.Resize(4, 4);
            shared.Put(f, k);
        }
    });
    int64_t taken = 0;
    platform::RgbFrame g;
    for (;;) {
        const bool done = shared.PutFrames() == 2000;
        if (shared.Take(g))
            ++taken;
        else if (done)
            break;
    }
    producer.join();
    EXPECT_EQ(taken + shared.DroppedFrames(), 2000);
}

TEST(CameraScalingTest, DeviceRangeToByteScaleAndBack)
{
    struct Case {
        int minimum, maximum, device, scaled;
    };
    // Reading: (value - min) / (max - min) * 255, to the nearest.
    for (const Case c : {Case {0, 1023, 513, 128}, Case {0, 1023, 512, 128}, Case {0, 1023, 1023, 255},
                         Case {0, 1023, 0, 0}, Case {-64, 64, 0, 128}, Case {-64, 64, -63, 2},
                         Case {5, 5, 5, 0}, Case {10, 3, 7, 0}})
        EXPECT_EQ(ScaleFromDevice(c.device, c.minimum, c.maximum), c.scaled)
            << c.minimum << ".." << c.maximum << " " << c.device;
    // Setting: min + (max - min) * (scaled / 255), to the nearest; a fixed control gets its minimum.
    for (const Case c : {Case {0, 1023, 514, 128}, Case {0, 1023, 509, 127}, Case {0, 1023, 1023, 255},
                         Case {0, 1023, 0, 0}, Case {-64, 64, -53, 21}, Case {5, 5, 5, 200},
                         Case {10, 3, 10, 100}})
        EXPECT_EQ(ScaleToDevice(c.scaled, c.minimum, c.maximum), c.device)
            << c.minimum << ".." << c.maximum << " " << c.scaled;
}

TEST(CameraScalingTest, EveryValueComesBackFromTheDevice)
{
    // Ranges of at least 256 steps give every byte value back; smaller ones give every device
    // value back, so a value read, set and read again never drifts.
    struct Range {
        int minimum, maximum;
    };
    for (const Range r : {Range {0, 255}, Range {0, 1023}, Range {-1000, 1000}, Range {16, 4095}, Range {1, 65535}})
        for (int v = 0; v <= 255; ++v)
            ASSERT_EQ(ScaleFromDevice(ScaleToDevice(v, r.minimum, r.maximum), r.minimum, r.maximum), v)
                << r.minimum << ".." << r.maximum;
    for (const Range r : {Range {-64, 64}, Range {0, 100}, Range {-10, 10}, Range {0, 255}}) {
        for (int d = r.minimum; d <= r.maximum; ++d)
            ASSERT_EQ(ScaleToDevice(ScaleFromDevice(d, r.minimum, r.maximum), r.minimum, r.maximum), d)
                << r.minimum << ".." << r.maximum;
        for (int v = 0; v <= 255; ++v) {
            const int once = ScaleFromDevice(ScaleToDevice(v, r.minimum, r.maximum), r.minimum, r.maximum);
            ASSERT_EQ(ScaleFromDevice(ScaleToDevice(once, r.minimum, r.maximum), r.minimum, r.maximum), once)
                << r.minimum << ".." << r.maximum << " " << v;
        }
    }
}

TEST(CaptureClockTest, LogDateHasNoLeadingZeros)
{
    EXPECT_EQ(FormatLogDate(LocalDateTime {2008, 3, 5}), "3.5.2008");
    EXPECT_EQ(FormatLogDate(LocalDateTime {2026, 12, 14}), "12.14.2026");
}

}  // namespace
