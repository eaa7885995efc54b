#pragma once

// What every timer and countdown block shares: a copy of the register file that becomes the guest's only
// when the block succeeds, the counters it will count then, and the run that turns the block's outcome into
// the result record and the counters (a decline, a read failure or a write failure counts its fallback and
// leaves the registers as they were).

#include <array>
#include <cstdint>
#include <utility>

#include "game/gameplay/TimeContext.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "runtime/guest/cpu/A32CompareFlags.h"

namespace WexorNativeGame::typed {

using TimerCounter = std::uint64_t WexorTypedGameplayStats::*;

enum class TimerOutcome { Done, Decline, ReadFailure, WriteFailure };

class TimerBlockStep {
public:
    explicit TimerBlockStep(const wexor::recomp::a32::GuestState& guest) : regs(guest) {}

    // The register file as the block leaves it.
    wexor::recomp::a32::GuestState regs;
    std::uint32_t exit = 0;

    // Counts `counter` by `amount` once the block succeeds.
    void Count(TimerCounter counter, std::uint64_t amount = 1) {
        if (amount != 0 && count_ < counted_.size()) {
            counted_[count_++] = {counter, amount};
        }
    }
    // The field changed: its advance counter; it held: its hold counter.
    void CountChange(bool changed, TimerCounter advances, TimerCounter holds) { Count(changed ? advances : holds); }

    void SetFlags(std::uint32_t nzcv) { regs.cpsr = wexor::recomp::a32::WithNzcv(regs.cpsr, nzcv); }
    void SetCompare(std::uint32_t lhs, std::uint32_t rhs) { wexor::recomp::a32::SetCompareFlags(regs, lhs, rhs); }
    // Whether the guest's flags are those of `CMP lhs, rhs`.
    bool FlagsAreCompare(std::uint32_t lhs, std::uint32_t rhs) const {
        return (regs.cpsr & wexor::recomp::a32::kCpsrNzcvMask) == wexor::recomp::a32::CompareNzcv(lhs, rhs);
    }

    void Apply(WexorTypedGameplayStats& stats) const {
        for (std::size_t i = 0; i < count_; ++i) {
            stats.*counted_[i].first += counted_[i].second;
        }
    }

private:
    std::array<std::pair<TimerCounter, std::uint64_t>, 8> counted_{};
    std::size_t count_ = 0;
};

// Whether `base` + `offset` is formed without passing 2^32 and equals `expected`.
constexpr bool IsBasePlus(std::uint32_t base, std::uint32_t offset, std::uint32_t expected) {
    return AddressFits(base, offset, 0) && base + offset == expected;
}

// Signed halfwords as the guest's LDRSH and STRH see them.
inline bool ReadField(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, std::int16_t* value) {
    std::uint16_t raw = 0;
    if (!ReadField(memory, base, offset, &raw)) {
        return false;
    }
    *value = static_cast<std::int16_t>(raw);
    return true;
}
inline bool WriteField(NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, std::int16_t value) {
    return WriteField(memory, base, offset, static_cast<std::uint16_t>(value));
}

constexpr std::uint32_t SignExtend16(std::uint16_t value) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
}
constexpr std::uint32_t SignExtend8(std::uint8_t value) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
}

// Runs `body` on a step over `guest`; on success stores the registers back, fills the result (the exit PC,
// `entry` as its value, one block) and counts `calls`, `category`, `blockCalls` and the step's counters.
template <typename Body>
bool RunTimerBlock(std::uint32_t entry, TimerCounter category, TimerCounter blockCalls,
                   wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                   std::uint32_t* blocks, Body&& body) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    if (result == nullptr) {
        return false;
    }
    TimerBlockStep step(guest);
    const TimerOutcome outcome = body(step);
    if (outcome != TimerOutcome::Done) {
        ++stats.retained_aot_fallbacks;
        if (outcome == TimerOutcome::ReadFailure) {
            ++stats.read_failures;
        } else if (outcome == TimerOutcome::WriteFailure) {
            ++stats.write_failures;
        }
        return false;
    }
    guest = step.regs;
    FinishTypedStep(guest, result, blocks, step.exit, entry);
    ++stats.calls;
    ++(stats.*category);
    ++(stats.*blockCalls);
    step.Apply(stats);
    return true;
}

inline bool Tick(const wexor::gameplay::TimeContext& time) {
    return time.crossed_logical_frame;
}

}  // namespace WexorNativeGame::typed
