// The host's writing of HID and ir:rst samples into their shared-memory blocks (HidSharedMemory.h).

#include "runtime/services/hid/HidSharedMemory.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using DuomarRecomp::Input::HidState;
namespace hl = hid_layout;
namespace il = irst_layout;

// The block is filled from the host's side, so a block the guest mapped read-only is still written.
template <typename T>
bool Store(NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, T value) {
    // The sum is done in 64 bits so that it cannot wrap. A 4-byte value at base 0xFFFFFFFE would
    // end at 0x100000002, which the next check refuses; in 32 bits it would have landed at the
    // bottom of guest memory. A value ending exactly at 2^32 still passes.
    const std::uint64_t address = std::uint64_t{base} + offset;
    if (address + sizeof(T) > (std::uint64_t{1} << 32)) {
        return false;
    }
    std::array<std::uint8_t, sizeof(T)> bytes{};
    // The number of bytes stored follows from the argument's C++ type, so a caller's field type is
    // part of the block layout: an int16_t fills 2 bytes, a std::uint32_t fills 4.
    std::memcpy(bytes.data(), &value, sizeof(T));  // guest and host are both little-endian
    return memory.WriteHostBytes(static_cast<std::uint32_t>(address), bytes);
}

// Counterpart of Store with the same range check. On failure *value keeps what the caller put
// there.
template <typename T>
bool Load(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, T* value) {
    const std::uint64_t address = std::uint64_t{base} + offset;
    if (address + sizeof(T) > (std::uint64_t{1} << 32)) {
        return false;
    }
    std::array<std::uint8_t, sizeof(T)> bytes{};
    if (!memory.ReadBytes(static_cast<std::uint32_t>(address), bytes)) {
        return false;
    }
    std::memcpy(value, bytes.data(), sizeof(T));
    return true;
}

// Narrows to 16 bits by clamping instead of wrapping. Doubling or negating an s16 can leave its
// range: -2 * -32768 is 65536, which becomes 32767 here, while a plain cast would give 0.
std::int16_t Saturate(std::int32_t value) {
    if (value > std::numeric_limits<std::int16_t>::max()) {
        return std::numeric_limits<std::int16_t>::max();
    }
    if (value < std::numeric_limits<std::int16_t>::min()) {
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(value);
}

// Three consecutive s16 values, 6 bytes in all. The chain stops at the first failed store and
// leaves the values before it in the block.
bool StoreTriple(NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset,
                 const std::array<std::int16_t, 3>& values) {
    return Store(memory, base, offset, values[0]) && Store(memory, base, offset + 2, values[1]) &&
           Store(memory, base, offset + 4, values[2]);
}

// The newest-entry-0 tick pair: the previous stamp moves to the second slot.
bool StampRingStart(NativeA32Memory& memory, std::uint32_t base, std::uint32_t tick_offset,
                    std::uint32_t previous_offset, std::uint64_t tick) {
    // The old stamp has to be read before the new one overwrites it. Callers do this only when
    // they fill slot 0, so the two stamps lie one lap of the ring apart: for the pad, 8 samples of
    // 1,145,777 ticks, or 9,166,216 ticks, when the schedule runs on without a restart.
    std::uint64_t old_tick = 0;
    return Load(memory, base, tick_offset, &old_tick) && Store(memory, base, previous_offset, old_tick) &&
           Store(memory, base, tick_offset, tick);
}

// One sensor's schedule: writes every due period. Returns false when the writer failed.
template <typename Writer>
bool RunSchedule(std::uint64_t now, std::uint64_t period, std::uint64_t& next_tick, bool& initialized,
                 std::uint32_t& written, Writer&& write) {
    // The first run starts the schedule at the current tick, so one sample is due at once and the
    // time since tick 0 is not filled in.
    if (!initialized) {
        next_tick = now;
        initialized = true;
    }
    // With a period of 100, next_tick 1000 and now 1250, this writes samples stamped 1000, 1100
    // and 1200 and leaves next_tick at 1300. The writer gets the scheduled tick, not `now`.
    while (now >= next_tick) {
        // A failed write leaves next_tick where it is, so the same period is due again on the next
        // call. Samples written before it stay counted in `written`.
        if (!write(next_tick)) {
            return false;
        }
        ++written;
        // Near the top of the 64-bit range the addition would wrap to a small tick and the loop
        // would find almost endless periods due. The schedule is parked at the maximum instead.
        if (next_tick > std::numeric_limits<std::uint64_t>::max() - period) {
            next_tick = std::numeric_limits<std::uint64_t>::max();
            break;
        }
        next_tick += period;
    }
    return true;
}

}  // namespace

// Sorts the position by its slope |y / x| after the dead-zone test. Squares are taken in 64 bits
// because two full-range s16 values, such as -32768 and -32768, sum to 2^31, one more than an
// int32 holds.
std::uint32_t HidCirclePadDirectionBits(std::int16_t x, std::int16_t y) {
    const std::int64_t wide_x = x;
    const std::int64_t wide_y = y;
    // 1600 is 40 squared and the limit is inclusive: (40, 0) and (24, 32) give no direction, (41,
    // 0) does.
    if (wide_x * wide_x + wide_y * wide_y <= 1600) {
        return 0;
    }
    // A vertical position has no finite slope. Infinity avoids the division by zero and also fails
    // the horizontal test below.
    const float ratio =
        x == 0 ? std::numeric_limits<float>::infinity() : std::fabs(static_cast<float>(y) / static_cast<float>(x));
    std::uint32_t bits = 0;
    // The limits are the tangents of 30 and 60 degrees, so between those angles both bits are set.
    // (100, 20) has ratio 0.2 and gives right only, (100, 100) has ratio 1 and gives up and right,
    // (20, 100) has ratio 5 and gives up only.
    if (x == 0 || ratio > 0.57735026f) {
        // y is never 0 here: with x at 0 the dead zone has already returned, and with any other x
        // the ratio would be 0.
        bits |= y < 1 ? kHidCirclePadDown : kHidCirclePadUp;
    }
    if (x != 0 && ratio < 1.7320509f) {
        bits |= x < 1 ? kHidCirclePadLeft : kHidCirclePadRight;
    }
    return bits;
}

// At the accelerometer's factor of 512, an input of 1.0 gives 512 and an input of 70.0 gives
// 35840, which is clamped to 32767.
std::int16_t ScaleHidMotionAxis(float value, float factor) {
    const float product = value * factor;
    // This test must come before the clamp. std::fmax ignores a NaN operand, so a NaN would
    // otherwise come out as -32768, and an infinity as a full-scale reading.
    if (!std::isfinite(product)) {
        return 0;
    }
    // Clamping comes before the cast because converting an out-of-range float to an integer type
    // is undefined behaviour.
    const float clamped = std::fmin(std::fmax(product, -32768.0f), 32767.0f);
    return static_cast<std::int16_t>(std::round(clamped));
}

// Stores go to the block first and the sampler is updated last. After a failure the block may hold
// part of the sample, but the next call fills the same slots again.
bool WriteHidPadTouchSampleToBlock(NativeA32Memory& memory, std::uint32_t base, NativeA32HidSampler& sampler,
                                   const HidState& state, std::uint64_t tick) {
    const std::uint32_t i = sampler.next_pad_index % kHidPadRingEntries;
    // Adding the ring size first keeps the subtraction from going below zero: for slot 0 the
    // previous slot is (0 + 8 - 1) % 8 = 7.
    const std::uint32_t previous_index = (i + kHidPadRingEntries - 1) % kHidPadRingEntries;
    std::uint32_t previous = 0;
    // The last pad state is read back from the block, not from the sampler, so the press and
    // release bits always relate to what the previous entry holds at this moment.
    if (!Load(memory, base, hl::kPadEntries + 16 * previous_index, &previous)) {
        return false;
    }
    // The mask keeps bits 0-13 and the direction bits occupy 28-31, so the two parts cannot
    // collide.
    const std::uint32_t pad_state =
        (state.buttons & kHidButtonMask) | HidCirclePadDirectionBits(state.circle_pad_x, state.circle_pad_y);
    // If the previous state is binary 0011 and the new one 0110, pressed is 0100 and released is
    // 0001. The bit held in both appears in neither.
    const std::uint32_t pressed = pad_state & ~previous;
    const std::uint32_t released = previous & ~pad_state;
    const std::uint32_t entry = hl::kPadEntries + 16 * i;
    if (!Store(memory, base, hl::kPadCurrentState, pad_state) || !Store(memory, base, hl::kPadIndex, i) ||
        !Store(memory, base, entry, pad_state) || !Store(memory, base, entry + 4, pressed) ||
        !Store(memory, base, entry + 8, released) || !Store(memory, base, entry + 12, state.circle_pad_x) ||
        !Store(memory, base, entry + 14, state.circle_pad_y)) {
        return false;
    }
    // Stamps change once per lap, when slot 0 is filled. The other seven slots leave them alone.
    if (i == 0 && !StampRingStart(memory, base, hl::kPadTick, hl::kPadPreviousTick, tick)) {
        return false;
    }

    // Touch has its own index and stamps, but both rings have 8 entries and move together in this
    // method.
    const std::uint32_t j = sampler.next_touch_index % kHidTouchRingEntries;
    const std::uint32_t touch = hl::kTouchEntries + 8 * j;
    // The touch flag is widened to a 32-bit word, which completes the 8-byte entry: 2 bytes for x,
    // 2 for y, 4 for the flag.
    if (!Store(memory, base, hl::kTouchIndex, j) || !Store(memory, base, touch, state.touch_x) ||
        !Store(memory, base, touch + 2, state.touch_y) ||
        !Store(memory, base, touch + 4, std::uint32_t{state.touch_pressed ? 1u : 0u})) {
        return false;
    }
    if (j == 0 && !StampRingStart(memory, base, hl::kTouchTick, hl::kTouchPreviousTick, tick)) {
        return false;
    }

    // Reached only when every store has succeeded, so the indices and the profile never count a
    // partial sample.
    sampler.next_pad_index = (i + 1) % kHidPadRingEntries;
    sampler.next_touch_index = (j + 1) % kHidTouchRingEntries;
    NativeA32HidRuntimeProfile& profile = sampler.profile;
    ++profile.samples_written;
    profile.last_sample_tick = tick;
    profile.last_buttons = pad_state;
    profile.last_additions = pressed;
    profile.last_removals = released;
    profile.last_circle_pad_x = state.circle_pad_x;
    profile.last_circle_pad_y = state.circle_pad_y;
    profile.next_pad_index = sampler.next_pad_index;
    return true;
}

bool WriteHidAccelerometerSampleToBlock(NativeA32Memory& memory, std::uint32_t base, NativeA32HidSampler& sampler,
                                        const HidState& state, std::uint64_t tick) {
    const std::array<std::int16_t, 3> entry = {ScaleHidMotionAxis(state.accelerometer[0], 512.0f),
                                               ScaleHidMotionAxis(state.accelerometer[1], 512.0f),
                                               ScaleHidMotionAxis(state.accelerometer[2], 512.0f)};
    // The raw triple is not a copy of the ring entry: it holds -2x, -2z and 2y, so the second and
    // third axes change places. An entry of (0, -512, 100) gives (0, -200, -1024).
    const std::array<std::int16_t, 3> raw = {Saturate(-2 * std::int32_t{entry[0]}),
                                             Saturate(-2 * std::int32_t{entry[2]}),
                                             Saturate(2 * std::int32_t{entry[1]})};
    const std::uint32_t k = sampler.next_accelerometer_index % kHidAccelerometerRingEntries;
    // Entries are 6 bytes apart, so slot 7 starts at 0x152 and ends at 0x158, exactly where the
    // gyroscope's tick begins. A longer ring would overwrite the gyroscope's fields.
    if (!Store(memory, base, hl::kAccelerometerIndex, k) || !StoreTriple(memory, base, hl::kAccelerometerRaw, raw) ||
        !StoreTriple(memory, base, hl::kAccelerometerEntries + 6 * k, entry)) {
        return false;
    }
    if (k == 0 && !StampRingStart(memory, base, hl::kAccelerometerTick, hl::kAccelerometerPreviousTick, tick)) {
        return false;
    }
    sampler.next_accelerometer_index = (k + 1) % kHidAccelerometerRingEntries;
    ++sampler.profile.accelerometer_samples_written;
    sampler.profile.last_accelerometer = entry;
    sampler.profile.next_accelerometer_index = sampler.next_accelerometer_index;
    return true;
}

bool WriteHidGyroscopeSampleToBlock(NativeA32Memory& memory, std::uint32_t base, NativeA32HidSampler& sampler,
                                    const HidState& state, std::uint64_t tick, float gyroscope_coefficient) {
    const std::array<std::int16_t, 3> entry = {ScaleHidMotionAxis(state.gyroscope[0], gyroscope_coefficient),
                                               ScaleHidMotionAxis(state.gyroscope[1], gyroscope_coefficient),
                                               ScaleHidMotionAxis(state.gyroscope[2], gyroscope_coefficient)};
    // Here the raw triple is x, z and -y without doubling: (10, 20, 30) gives (10, 30, -20). The
    // negation is done in 32 bits because -32768 has no positive s16 counterpart; it saturates to
    // 32767.
    const std::array<std::int16_t, 3> raw = {entry[0], entry[2], Saturate(-std::int32_t{entry[1]})};
    const std::uint32_t k = sampler.next_gyroscope_index % kHidGyroscopeRingEntries;
    if (!Store(memory, base, hl::kGyroscopeIndex, k) || !StoreTriple(memory, base, hl::kGyroscopeRaw, raw) ||
        !StoreTriple(memory, base, hl::kGyroscopeEntries + 6 * k, entry)) {
        return false;
    }
    // This ring has 32 slots, so its stamps move every 32 samples rather than every 8.
    if (k == 0 && !StampRingStart(memory, base, hl::kGyroscopeTick, hl::kGyroscopePreviousTick, tick)) {
        return false;
    }
    sampler.next_gyroscope_index = (k + 1) % kHidGyroscopeRingEntries;
    ++sampler.profile.gyroscope_samples_written;
    sampler.profile.last_gyroscope = entry;
    sampler.profile.next_gyroscope_index = sampler.next_gyroscope_index;
    return true;
}

NativeA32HidAdvanceResult AdvanceHidBlockToTick(NativeA32Memory& memory, std::uint32_t base,
                                                NativeA32HidSampler& sampler, const HidState& state, std::uint64_t now,
                                                float gyroscope_coefficient) {
    NativeA32HidAdvanceResult result;
    // Failure is assumed from the start, so each early return below reports it together with the
    // counts of samples that were written before it.
    result.status = NativeA32HidAdvanceStatus::WriteFailed;

    // Every sample of a burst uses the same input state. When three pad samples are due, only the
    // first can carry press and release bits, since the second and third find an identical
    // previous entry.
    if (!RunSchedule(
            now, kHidPadPeriodTicks, sampler.next_pad_tick, sampler.pad_schedule_initialized, result.pad_samples,
            [&](std::uint64_t tick) { return WriteHidPadTouchSampleToBlock(memory, base, sampler, state, tick); })) {
        return result;
    }

    // The sensors run only while their enable count is above zero, and after the pad, which has no
    // such condition. A failure here also skips the gyroscope for this call.
    if (sampler.accelerometer_enable_count != 0) {
        if (!RunSchedule(now, kHidAccelerometerPeriodTicks, sampler.next_accelerometer_tick,
                         sampler.accelerometer_schedule_initialized, result.accelerometer_samples,
                         [&](std::uint64_t tick) {
                             return WriteHidAccelerometerSampleToBlock(memory, base, sampler, state, tick);
                         })) {
            return result;
        }
    } else {
        // Enabling again restarts the accelerometer at the then current tick.
        sampler.accelerometer_schedule_initialized = false;
    }

    // A disabled gyroscope keeps its schedule, so enabling it again writes the missed periods.
    if (sampler.gyroscope_enable_count != 0) {
        if (!RunSchedule(now, kHidGyroscopePeriodTicks, sampler.next_gyroscope_tick,
                         sampler.gyroscope_schedule_initialized, result.gyroscope_samples, [&](std::uint64_t tick) {
                             return WriteHidGyroscopeSampleToBlock(memory, base, sampler, state, tick,
                                                                   gyroscope_coefficient);
                         })) {
            return result;
        }
    }

    const bool wrote = result.pad_samples != 0 || result.accelerometer_samples != 0 || result.gyroscope_samples != 0;
    result.status = wrote ? NativeA32HidAdvanceStatus::Written : NativeA32HidAdvanceStatus::NothingDue;
    return result;
}

bool WriteIrstSampleToBlock(NativeA32Memory& memory, std::uint32_t base, std::uint64_t tick, std::int16_t x,
                            std::int16_t y, std::uint32_t buttons) {
    // The position comes from the guest's block, so the guest's own changes to it are followed.
    std::uint32_t index = 0;
    if (!Load(memory, base, il::kIndex, &index)) {
        return false;
    }
    std::uint32_t previous = 0;
    // The index is reduced before use, since guest memory may hold any value there. This keeps the
    // read inside the eight entries.
    if (!Load(memory, base, il::kEntries + 16 * (index % kIrstRingEntries), &previous)) {
        return false;
    }
    // Slot 7 is followed by slot 0. An index of 0xFFFFFFFF also leads to 0, in agreement with its
    // reduction to slot 7 above.
    const std::uint32_t next = (index + 1) % kIrstRingEntries;
    const std::uint32_t entry = il::kEntries + 16 * next;
    // The index is stored last, so it does not name the new entry until that entry is complete,
    // and a failed store leaves it on the old one. The second stamp is tick - 1, with 1 used for
    // tick 0, where the subtraction would wrap to the largest 64-bit value.
    return Store(memory, base, il::kTick, tick) && Store(memory, base, il::kTickMinusOne, tick == 0 ? 1 : tick - 1) &&
           Store(memory, base, entry, buttons) && Store(memory, base, entry + 4, buttons & ~previous) &&
           Store(memory, base, entry + 8, previous & ~buttons) && Store(memory, base, entry + 12, x) &&
           Store(memory, base, entry + 14, y) && Store(memory, base, il::kIndex, next);
}

}  // namespace WexorNativeGame
