// The HID and ir:rst rings as the host writes them: ticks, bursts, wrap-around and button changes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/hid/HidSharedMemory.h"

namespace WexorNativeGame {
namespace {

using DuomarRecomp::Input::HidState;

// Calls the ring writers directly, with ticks chosen by the test, and checks the bytes they leave
// at fixed offsets in the block. For the HID rings the sampler carries the next index, the next
// due tick and the running profile from one call to the next, so the advances within a test form a
// sequence. Pad, accelerometer and gyroscope keep separate schedules, and the two sensors are
// switched through their enable counts. The ir:rst writer has no sampler and takes its position
// and the held buttons from the block itself. Direction bits and motion scaling are checked on
// their own by tables.
constexpr std::uint32_t kBlock = 0x10000000;
constexpr std::uint64_t kPad = kHidPadPeriodTicks;
constexpr std::uint64_t kAccel = kHidAccelerometerPeriodTicks;
constexpr std::uint64_t kGyro = kHidGyroscopePeriodTicks;

class HidSharedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The guest maps the block read-only; the host still fills it.
        NativeA32MemoryRegionConfig config;
        config.name = "hid";
        config.base_address = kBlock;
        config.size = kHidSharedMemorySize;
        config.writable = false;
        ASSERT_TRUE(memory.MapRegion(config));
    }

    template <typename T>
    T At(std::uint32_t offset) {
        // Copying through a byte array reads a value at any offset without alignment trouble. A
        // failed read is reported and yields zeros.
        std::array<std::uint8_t, sizeof(T)> bytes{};
        EXPECT_TRUE(memory.ReadBytes(kBlock + offset, bytes));
        T value{};
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }

    // Reads three neighbouring 16-bit values; offset 0x128, for example, covers 0x128, 0x12A and
    // 0x12C.
    std::array<std::int16_t, 3> Triple(std::uint32_t offset) {
        return {At<std::int16_t>(offset), At<std::int16_t>(offset + 2), At<std::int16_t>(offset + 4)};
    }

    // The gyroscope factor is fixed at 14.375, so an input of 1.0 is expected as 14. Leaving out
    // the state samples a default-constructed HidState.
    NativeA32HidAdvanceResult Advance(std::uint64_t now, const HidState& state = {}) {
        return AdvanceHidBlockToTick(memory, kBlock, sampler, state, now, 14.375f);
    }

    NativeA32Memory memory;
    // Lives as long as one test, so schedules and indices persist between its Advance calls and
    // start fresh in the next test.
    NativeA32HidSampler sampler;
};

TEST_F(HidSharedMemoryTest, FirstAdvanceWritesOnePadSampleAtTheCurrentTick) {
    HidState state;
    state.buttons = 0xFFFF'FFFF;  // only bits 0-13 reach the block
    state.circle_pad_x = -7;
    state.circle_pad_y = 12;
    state.touch_x = 160;
    state.touch_y = 120;
    state.touch_pressed = true;

    // A first advance takes the current tick as the start of the schedule. It does not make up for
    // the ticks before 5000.
    const NativeA32HidAdvanceResult result = Advance(5000, state);
    EXPECT_EQ(result.status, NativeA32HidAdvanceStatus::Written);
    EXPECT_EQ(result.pad_samples, 1u);
    EXPECT_EQ(result.accelerometer_samples, 0u);
    EXPECT_EQ(result.gyroscope_samples, 0u);

    // The pad ring begins with the stamp of the latest pass through entry 0, the stamp of the pass
    // before at 0x08 and the index last written at 0x10.
    EXPECT_EQ(At<std::uint64_t>(0x00), 5000u);
    EXPECT_EQ(At<std::uint64_t>(0x08), 0u);
    EXPECT_EQ(At<std::uint32_t>(0x10), 0u);
    // 0x1C repeats the current state outside the ring, while entry 0 starts at 0x28 with state,
    // pressed, released and the two axes. Fourteen allowed bits give 0x3FFF.
    EXPECT_EQ(At<std::uint32_t>(0x1C), 0x3FFFu);
    EXPECT_EQ(At<std::uint32_t>(0x28), 0x3FFFu);
    EXPECT_EQ(At<std::uint32_t>(0x2C), 0x3FFFu);  // pressed: nothing was held before
    EXPECT_EQ(At<std::uint32_t>(0x30), 0u);
    EXPECT_EQ(At<std::int16_t>(0x34), -7);
    EXPECT_EQ(At<std::int16_t>(0x36), 12);
    // The touch ring has the same head at 0xA8, 0xB0 and 0xB8. Its first entry, at 0xC8, holds x,
    // y and the pressed flag.
    EXPECT_EQ(At<std::uint64_t>(0xA8), 5000u);
    EXPECT_EQ(At<std::uint32_t>(0xB8), 0u);
    EXPECT_EQ(At<std::uint16_t>(0xC8), 160u);
    EXPECT_EQ(At<std::uint16_t>(0xCA), 120u);
    EXPECT_EQ(At<std::uint32_t>(0xCC), 1u);
    // The sampler holds the index to be written next, one ahead of the index stored in the block.
    EXPECT_EQ(sampler.next_pad_index, 1u);
    EXPECT_EQ(sampler.next_pad_tick, 5000 + kPad);
    EXPECT_EQ(sampler.profile.samples_written, 1u);
    EXPECT_EQ(sampler.profile.last_sample_tick, 5000u);

    // Not yet a period later: nothing is due.
    EXPECT_EQ(Advance(5000 + kPad - 1).status, NativeA32HidAdvanceStatus::NothingDue);
}

TEST_F(HidSharedMemoryTest, MissedPeriodsAreWrittenAsABurstWithTheirScheduledTicks) {
    const std::uint64_t start = 1'000'000;
    ASSERT_EQ(Advance(start).pad_samples, 1u);
    // The 3 extra ticks must not shift the schedule: the samples stay on whole periods, and the
    // next one is due at start + 6 * kPad.
    const NativeA32HidAdvanceResult burst = Advance(start + 5 * kPad + 3);
    EXPECT_EQ(burst.status, NativeA32HidAdvanceStatus::Written);
    EXPECT_EQ(burst.pad_samples, 5u);
    EXPECT_EQ(sampler.profile.last_sample_tick, start + 5 * kPad);
    EXPECT_EQ(sampler.next_pad_tick, start + 6 * kPad);
    EXPECT_EQ(At<std::uint32_t>(0x10), 5u);
    EXPECT_EQ(At<std::uint32_t>(0xB8), 5u);
    // Ring entry 0 has not come round again: its stamp is still the first sample's.
    EXPECT_EQ(At<std::uint64_t>(0x00), start);
}

TEST_F(HidSharedMemoryTest, RingWrapsAfterEightPadSamplesAndKeepsThePreviousStamp) {
    // A start other than 0 lets the first stamp be told from memory that was never written.
    const std::uint64_t start = 777;
    ASSERT_EQ(Advance(start).pad_samples, 1u);
    // Fills entries 1 to 7. The next index is already back at 0, but the stamp stays until entry 0
    // is really written again.
    ASSERT_EQ(Advance(start + 7 * kPad).pad_samples, 7u);
    EXPECT_EQ(sampler.next_pad_index, 0u);
    EXPECT_EQ(At<std::uint32_t>(0x10), 7u);
    EXPECT_EQ(At<std::uint64_t>(0x00), start);

    ASSERT_EQ(Advance(start + 8 * kPad).pad_samples, 1u);
    EXPECT_EQ(At<std::uint32_t>(0x10), 0u);
    EXPECT_EQ(At<std::uint64_t>(0x00), start + 8 * kPad);
    // The old stamp has to be moved here before the new one replaces it, in the pad ring and in
    // the touch ring alike.
    EXPECT_EQ(At<std::uint64_t>(0x08), start);
    EXPECT_EQ(At<std::uint64_t>(0xA8), start + 8 * kPad);
    EXPECT_EQ(At<std::uint64_t>(0xB0), start);
}

TEST_F(HidSharedMemoryTest, PressedAndReleasedCompareWithThePreviousEntry) {
    HidState state;
    state.buttons = 0x1 | 0x4;
    ASSERT_EQ(Advance(0, state).pad_samples, 1u);
    // From 0x5 to 0x6: pressed is 0x6 & ~0x5 = 0x2, released is 0x5 & ~0x6 = 0x1, and the held 0x4
    // appears in neither.
    state.buttons = 0x2 | 0x4;
    ASSERT_EQ(Advance(kPad, state).pad_samples, 1u);
    EXPECT_EQ(At<std::uint32_t>(0x38), 0x6u);  // entry 1 state
    EXPECT_EQ(At<std::uint32_t>(0x3C), 0x2u);  // pressed
    EXPECT_EQ(At<std::uint32_t>(0x40), 0x1u);  // released
    EXPECT_EQ(sampler.profile.last_additions, 0x2u);
    EXPECT_EQ(sampler.profile.last_removals, 0x1u);
}

TEST(HidCirclePadDirectionBitsTest, DeadZoneAndSectors) {
    struct Case {
        std::int16_t x;
        std::int16_t y;
        std::uint32_t bits;
    };
    // A direction needs x*x + y*y above 40 * 40 = 1600; (28, 28) gives 1568 and stays neutral.
    // Beyond that, an axis counts unless the stick leans less than 30 degrees towards it. The last
    // row sums to 2147483648, one more than a signed 32-bit integer can hold.
    const Case cases[] = {
        {28, 28, 0},                                     // inside radius 40
        {30, 30, kHidCirclePadUp | kHidCirclePadRight},  // 1800 > 1600: just outside
        {40, 0, 0},                                      // exactly on the radius
        {0, 41, kHidCirclePadUp},
        {0, -100, kHidCirclePadDown},
        {100, 100, kHidCirclePadUp | kHidCirclePadRight},
        {-100, -100, kHidCirclePadDown | kHidCirclePadLeft},
        {-100, 0, kHidCirclePadLeft},
        {100, 10, kHidCirclePadRight},   // shallow: horizontal only
        {10, 100, kHidCirclePadUp},      // steep: vertical only
        {100, -57, kHidCirclePadRight},  // |y/x| 0.57, just under tan 30
        {100, -58, kHidCirclePadRight | kHidCirclePadDown},
        {-32768, -32768, kHidCirclePadDown | kHidCirclePadLeft},  // no overflow in x*x + y*y
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HidCirclePadDirectionBits(c.x, c.y), c.bits) << c.x << "," << c.y;
    }
}

TEST(HidMotionScalingTest, ScalesSaturatesAndRoundsHalfAwayFromZero) {
    struct Case {
        float value;
        float factor;
        std::int16_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite products are limited to the 16-bit range: 64.1 * 512 is about 32819 and becomes
    // 32767. NaN and infinity give 0 instead of a limit, also when the infinity first arises in
    // the multiplication.
    const Case cases[] = {
        {1.0f, 512.0f, 512}, {64.1f, 512.0f, 32767}, {-64.1f, 512.0f, -32768},   {nan, 512.0f, 0},
        {inf, 512.0f, 0},    {-inf, 512.0f, 0},      {0.5f / 512.0f, 512.0f, 1}, {-0.5f / 512.0f, 512.0f, -1},
        {1.0f, 14.375f, 14}, {-1.0f, 14.375f, -14},  {2.0f, 14.375f, 29},  // 28.75
        {1e30f, 1e30f, 0},                                                 // the product overflows to infinity
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleHidMotionAxis(c.value, c.factor), c.expected) << c.value << " x " << c.factor;
    }
}

TEST_F(HidSharedMemoryTest, AccelerometerEntryAndRawTriple) {
    // The count is set directly, without the service command; any sensor sample depends on it
    // being above zero.
    sampler.accelerometer_enable_count = 1;
    HidState state;
    state.accelerometer[0] = 1.0f;
    state.accelerometer[1] = 2.0f;
    state.accelerometer[2] = -64.1f;
    const NativeA32HidAdvanceResult result = Advance(100, state);
    EXPECT_EQ(result.accelerometer_samples, 1u);
    // Entry 0 holds the scaled axes in input order: 1 * 512, 2 * 512, and -64.1 * 512 cut off at
    // -32768.
    EXPECT_EQ(Triple(0x128), (std::array<std::int16_t, 3>{512, 1024, -32768}));
    // -2x, -2z (saturated), 2y
    EXPECT_EQ(Triple(0x120), (std::array<std::int16_t, 3>{-1024, 32767, 2048}));
    EXPECT_EQ(At<std::uint32_t>(0x118), 0u);
    EXPECT_EQ(At<std::uint64_t>(0x108), 100u);
    EXPECT_EQ(sampler.profile.last_accelerometer, (std::array<std::int16_t, 3>{512, 1024, -32768}));
}

TEST_F(HidSharedMemoryTest, GyroscopeEntryRawTripleAndThirtyTwoEntryRing) {
    sampler.gyroscope_enable_count = 1;
    HidState state;
    // With the factor 14.375 the axes become 14, -43125 limited to -32768, and 0 for NaN.
    state.gyroscope[0] = 1.0f;
    state.gyroscope[1] = -3000.0f;  // saturates to -32768; its negation saturates to 32767
    state.gyroscope[2] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(Advance(0, state).gyroscope_samples, 1u);
    EXPECT_EQ(Triple(0x178), (std::array<std::int16_t, 3>{14, -32768, 0}));
    // The raw triple is ordered x, z, -y. The negation must saturate, because 32768 does not fit
    // in 16 bits.
    EXPECT_EQ(Triple(0x170), (std::array<std::int16_t, 3>{14, 0, 32767}));

    // Entry 0 was written at tick 0, so 31 more periods fill entries 1 to 31 without wrapping.
    ASSERT_EQ(Advance(31 * kGyro, state).gyroscope_samples, 31u);
    EXPECT_EQ(At<std::uint32_t>(0x168), 31u);
    // Entries are 6 bytes apart, which puts the last one at 0x178 + 186 = 0x232.
    EXPECT_EQ(Triple(0x178 + 6 * 31), (std::array<std::int16_t, 3>{14, -32768, 0}));
    EXPECT_EQ(At<std::uint64_t>(0x158), 0u);
    ASSERT_EQ(Advance(32 * kGyro, state).gyroscope_samples, 1u);
    EXPECT_EQ(At<std::uint32_t>(0x168), 0u);
    EXPECT_EQ(At<std::uint64_t>(0x158), 32 * kGyro);
    EXPECT_EQ(At<std::uint64_t>(0x160), 0u);
}

TEST_F(HidSharedMemoryTest, DisabledAccelerometerRestartsWhileDisabledGyroscopeCatchesUp) {
    sampler.accelerometer_enable_count = 1;
    sampler.gyroscope_enable_count = 1;
    const NativeA32HidAdvanceResult first = Advance(0);
    EXPECT_EQ(first.accelerometer_samples, 1u);
    EXPECT_EQ(first.gyroscope_samples, 1u);

    sampler.accelerometer_enable_count = 0;
    sampler.gyroscope_enable_count = 0;
    // This advance with both sensors off is needed: it is where the accelerometer drops its
    // schedule while the gyroscope keeps its own.
    const NativeA32HidAdvanceResult idle = Advance(10 * kAccel);
    EXPECT_EQ(idle.accelerometer_samples, 0u);
    EXPECT_EQ(idle.gyroscope_samples, 0u);
    EXPECT_FALSE(sampler.accelerometer_schedule_initialized);
    EXPECT_TRUE(sampler.gyroscope_schedule_initialized);

    sampler.accelerometer_enable_count = 1;
    sampler.gyroscope_enable_count = 1;
    const std::uint64_t now = 10 * kAccel + 5;
    const NativeA32HidAdvanceResult resumed = Advance(now);
    EXPECT_EQ(resumed.accelerometer_samples, 1u);  // restarted at the current tick
    EXPECT_EQ(sampler.next_accelerometer_tick, now + kAccel);
    // The sample at tick 0 is already written, so the missed ones lie at kGyro, 2 * kGyro and so
    // on up to now, which is now / kGyro rounded down.
    EXPECT_EQ(resumed.gyroscope_samples, now / kGyro);  // every missed period since tick 0
}

TEST_F(HidSharedMemoryTest, ScheduleSaturatesAtTheEndOfTime) {
    const std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    const NativeA32HidAdvanceResult result = Advance(end);
    EXPECT_EQ(result.pad_samples, 1u);
    // Adding a period here would wrap to a small tick and make the pad look long overdue, so the
    // next due tick stays at the maximum.
    EXPECT_EQ(sampler.next_pad_tick, end);
}

TEST(HidSharedMemoryFailureTest, UnmappedBlockFailsWithoutAdvancingTheRings) {
    // No region is mapped, so the write to the block cannot succeed.
    NativeA32Memory memory;
    NativeA32HidSampler sampler;
    sampler.accelerometer_enable_count = 1;
    const NativeA32HidAdvanceResult result = AdvanceHidBlockToTick(memory, kBlock, sampler, {}, 10, 14.375f);
    EXPECT_EQ(result.status, NativeA32HidAdvanceStatus::WriteFailed);
    EXPECT_EQ(result.pad_samples, 0u);
    // Index and counters move after a successful write, so a failed advance loses no ring
    // position.
    EXPECT_EQ(sampler.next_pad_index, 0u);
    EXPECT_EQ(sampler.profile.samples_written, 0u);

    // A block whose end lies past the address space fails instead of wrapping round.
    EXPECT_FALSE(WriteHidGyroscopeSampleToBlock(memory, 0xFFFFFF00u, sampler, {}, 0, 1.0f));
}

TEST_F(HidSharedMemoryTest, IrstRingAdvancesFromTheIndexInGuestMemory) {
    // The index in the fresh block is 0 and is stepped before writing, so the first sample lands
    // in entry 1 at 0x28, not in entry 0.
    ASSERT_TRUE(WriteIrstSampleToBlock(memory, kBlock, 0, 5, -6, 0x3));
    EXPECT_EQ(At<std::uint64_t>(0x00), 0u);
    EXPECT_EQ(At<std::uint64_t>(0x08), 1u);  // tick 0 writes 1, not a wrapped -1
    EXPECT_EQ(At<std::uint32_t>(0x10), 1u);
    EXPECT_EQ(At<std::uint32_t>(0x28), 0x3u);
    EXPECT_EQ(At<std::uint32_t>(0x2C), 0x3u);
    EXPECT_EQ(At<std::uint32_t>(0x30), 0x0u);
    EXPECT_EQ(At<std::int16_t>(0x34), 5);
    EXPECT_EQ(At<std::int16_t>(0x36), -6);

    // The guest may move the index itself; the writer follows it and wraps at eight.
    const std::array<std::uint8_t, 4> seven = {7, 0, 0, 0};
    // The region is read-only for the guest, so the test plants the index through the host write.
    ASSERT_TRUE(memory.WriteHostBytes(kBlock + 0x10, seven));
    const std::array<std::uint8_t, 4> held = {0x5, 0, 0, 0};
    // Entry 7 is the one before the wrap. Its state, 0x5 at 0x18 + 112 = 0x88, is what the next
    // sample is compared with.
    ASSERT_TRUE(memory.WriteHostBytes(kBlock + 0x18 + 16 * 7, held));
    // From 7 the index wraps to 0. The buttons go from 0x5 to 0x6, so 0x2 is pressed and 0x1
    // released.
    ASSERT_TRUE(WriteIrstSampleToBlock(memory, kBlock, 1000, 0, 0, 0x6));
    EXPECT_EQ(At<std::uint64_t>(0x00), 1000u);
    // The second stamp is the tick less one, here 1000 - 1.
    EXPECT_EQ(At<std::uint64_t>(0x08), 999u);
    EXPECT_EQ(At<std::uint32_t>(0x10), 0u);
    EXPECT_EQ(At<std::uint32_t>(0x18), 0x6u);
    EXPECT_EQ(At<std::uint32_t>(0x1C), 0x2u);  // pressed
    EXPECT_EQ(At<std::uint32_t>(0x20), 0x1u);  // released

    NativeA32Memory empty;
    EXPECT_FALSE(WriteIrstSampleToBlock(empty, kBlock, 0, 0, 0, 0));
}

}  // namespace
}  // namespace WexorNativeGame
