#pragma once

// The HID shared-memory block as the host fills it: the pad/touch, accelerometer and gyroscope rings with
// their tick stamps, written at the console's sampling periods, and the ir:rst C-stick ring. These functions
// only touch guest memory and the sampler record; kernel objects and events stay with the services.

#include <array>
#include <cstdint>

#include "runtime/services/hid/HidState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Periods in system ticks (268,111,856 per second).
inline constexpr std::uint64_t kHidPadPeriodTicks = 1'145'777;
inline constexpr std::uint64_t kHidAccelerometerPeriodTicks = 2'577'998;
inline constexpr std::uint64_t kHidGyroscopePeriodTicks = 2'654'572;

inline constexpr std::uint32_t kHidSharedMemorySize = 0x1000;
inline constexpr std::uint32_t kHidPadRingEntries = 8;
inline constexpr std::uint32_t kHidTouchRingEntries = 8;
inline constexpr std::uint32_t kHidAccelerometerRingEntries = 8;
inline constexpr std::uint32_t kHidGyroscopeRingEntries = 32;
inline constexpr std::uint32_t kIrstRingEntries = 8;

// Offsets inside the HID block.
namespace hid_layout {
inline constexpr std::uint32_t kPadTick = 0x00;
inline constexpr std::uint32_t kPadPreviousTick = 0x08;
inline constexpr std::uint32_t kPadIndex = 0x10;
inline constexpr std::uint32_t kPadCurrentState = 0x1C;
inline constexpr std::uint32_t kPadEntries = 0x28;  // 16 bytes each
inline constexpr std::uint32_t kTouchTick = 0xA8;
inline constexpr std::uint32_t kTouchPreviousTick = 0xB0;
inline constexpr std::uint32_t kTouchIndex = 0xB8;
inline constexpr std::uint32_t kTouchEntries = 0xC8;  // 8 bytes each
inline constexpr std::uint32_t kAccelerometerTick = 0x108;
inline constexpr std::uint32_t kAccelerometerPreviousTick = 0x110;
inline constexpr std::uint32_t kAccelerometerIndex = 0x118;
inline constexpr std::uint32_t kAccelerometerRaw = 0x120;
inline constexpr std::uint32_t kAccelerometerEntries = 0x128;  // 6 bytes each
inline constexpr std::uint32_t kGyroscopeTick = 0x158;
inline constexpr std::uint32_t kGyroscopePreviousTick = 0x160;
inline constexpr std::uint32_t kGyroscopeIndex = 0x168;
inline constexpr std::uint32_t kGyroscopeRaw = 0x170;
inline constexpr std::uint32_t kGyroscopeEntries = 0x178;  // 6 bytes each
}  // namespace hid_layout

// Offsets inside an ir:rst block.
namespace irst_layout {
inline constexpr std::uint32_t kTick = 0x00;
inline constexpr std::uint32_t kTickMinusOne = 0x08;
inline constexpr std::uint32_t kIndex = 0x10;
inline constexpr std::uint32_t kEntries = 0x18;  // 16 bytes each
}  // namespace irst_layout

// Circle-pad direction bits added to the pad state outside the dead zone.
inline constexpr std::uint32_t kHidCirclePadRight = 0x10000000;
inline constexpr std::uint32_t kHidCirclePadLeft = 0x20000000;
inline constexpr std::uint32_t kHidCirclePadUp = 0x40000000;
inline constexpr std::uint32_t kHidCirclePadDown = 0x80000000;
inline constexpr std::uint32_t kHidButtonMask = 0x3FFF;

// What diagnostics read about the sampling.
struct NativeA32HidRuntimeProfile {
    bool shared_memory_mapped = false;
    std::uint64_t samples_written = 0;
    std::uint64_t accelerometer_samples_written = 0;
    std::uint64_t gyroscope_samples_written = 0;
    std::uint64_t event_batches_signaled = 0;
    std::uint64_t last_sample_tick = 0;
    std::uint32_t last_buttons = 0;
    std::uint32_t last_additions = 0;
    std::uint32_t last_removals = 0;
    std::int16_t last_circle_pad_x = 0;
    std::int16_t last_circle_pad_y = 0;
    std::array<std::int16_t, 3> last_accelerometer{};
    std::array<std::int16_t, 3> last_gyroscope{};
    std::uint32_t next_pad_index = 0;
    std::uint32_t next_accelerometer_index = 0;
    std::uint32_t next_gyroscope_index = 0;
};

// The host's side of the HID block: schedules, ring positions, sensor enable counts and the profile.
struct NativeA32HidSampler {
    std::uint64_t next_pad_tick = 0;
    std::uint64_t next_accelerometer_tick = 0;
    std::uint64_t next_gyroscope_tick = 0;
    bool pad_schedule_initialized = false;
    bool accelerometer_schedule_initialized = false;
    bool gyroscope_schedule_initialized = false;
    std::uint32_t next_pad_index = 0;            // 0-7
    std::uint32_t next_touch_index = 0;          // 0-7
    std::uint32_t next_accelerometer_index = 0;  // 0-7
    std::uint32_t next_gyroscope_index = 0;      // 0-31
    std::uint32_t accelerometer_enable_count = 0;
    std::uint32_t gyroscope_enable_count = 0;
    NativeA32HidRuntimeProfile profile;
};

enum class NativeA32HidAdvanceStatus : std::uint8_t {
    NotReady = 0,  // no mapped block or its pad/touch events are missing
    NothingDue = 1,
    Written = 2,      // samples written and events signalled
    WriteFailed = 3,  // a shared-memory write failed; the window session treats this as fatal
};

struct NativeA32HidAdvanceResult {
    NativeA32HidAdvanceStatus status = NativeA32HidAdvanceStatus::NotReady;
    std::uint32_t pad_samples = 0;
    std::uint32_t accelerometer_samples = 0;
    std::uint32_t gyroscope_samples = 0;
    bool events_signaled = false;
};

// The pad state's direction bits for a circle-pad position (none inside radius 40).
std::uint32_t HidCirclePadDirectionBits(std::int16_t x, std::int16_t y);

// value × factor in single precision, clamped to the s16 range and rounded half away from zero;
// a non-finite product gives 0.
std::int16_t ScaleHidMotionAxis(float value, float factor);

// One pad and touch sample into the block at `base`; advances the rings only on success.
bool WriteHidPadTouchSampleToBlock(NativeA32Memory& memory, std::uint32_t base, NativeA32HidSampler& sampler,
                                   const DuomarRecomp::Input::HidState& state, std::uint64_t tick);
bool WriteHidAccelerometerSampleToBlock(NativeA32Memory& memory, std::uint32_t base, NativeA32HidSampler& sampler,
                                        const DuomarRecomp::Input::HidState& state, std::uint64_t tick);
bool WriteHidGyroscopeSampleToBlock(NativeA32Memory& memory, std::uint32_t base, NativeA32HidSampler& sampler,
                                    const DuomarRecomp::Input::HidState& state, std::uint64_t tick,
                                    float gyroscope_coefficient);

// Writes every sample that fell due up to `now` (missed periods as a burst with their scheduled ticks).
// Reports NothingDue, Written (counts filled, nothing signalled here) or WriteFailed.
NativeA32HidAdvanceResult AdvanceHidBlockToTick(NativeA32Memory& memory, std::uint32_t base,
                                                NativeA32HidSampler& sampler,
                                                const DuomarRecomp::Input::HidState& state, std::uint64_t now,
                                                float gyroscope_coefficient);

// One C-stick sample into the ir:rst block at `base`; the ring index lives only in guest memory.
bool WriteIrstSampleToBlock(NativeA32Memory& memory, std::uint32_t base, std::uint64_t tick, std::int16_t x,
                            std::int16_t y, std::uint32_t buttons);

}  // namespace WexorNativeGame
