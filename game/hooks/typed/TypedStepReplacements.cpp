/*
 * Runs nine guest step functions natively: four move a float and five a signed 16-bit value, each
 * at the address in R0. The entry selects the function by its guest address and gives it a copy of
 * the registers. Each step reads the value, then its constants from guest memory, does the
 * arithmetic on a local and writes the value back last. Success returns to the guest caller
 * through R14; any other outcome is reported as not handled.
 */
#include "game/hooks/typed/TypedStepReplacements.h"

#include <bit>
#include <initializer_list>
#include <stdexcept>

#include "game/gameplay/StepFunctions.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
namespace gameplay = wexor::gameplay;

enum class Outcome { Done, Decline, ReadFailure, WriteFailure };

// Turns an outcome into the handled flag. Whatever is not Done counts as a fallback, and read and
// write failures are also counted by kind, so a decline raises the fallback count alone.
bool Count(Outcome outcome) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    if (outcome == Outcome::Done) {
        ++stats.calls;
        ++stats.math_calls;
        return true;
    }
    ++stats.retained_aot_fallbacks;
    if (outcome == Outcome::ReadFailure) {
        ++stats.read_failures;
    } else if (outcome == Outcome::WriteFailure) {
        ++stats.write_failures;
    }
    return false;
}

// The float literals of the replaced function, in the order given; false when one is unreadable or not
// finite.
bool ReadLiterals(const NativeA32Memory& memory, std::initializer_list<std::uint32_t> addresses, float* out) {
    // The output moves on by one for each address, so the caller's array needs at least as many
    // elements as there are addresses.
    for (const std::uint32_t address : addresses) {
        if (!typed::ReadFiniteLiteral(memory, address, out++)) {
            return false;
        }
    }
    return true;
}

// Reinterprets the register's bits without converting the number: 0x3F800000 reads as 1.0.
float S(const GuestState& guest, int index) {
    return std::bit_cast<float>(guest.vfp[index]);
}

// Drops the upper half and keeps the sign of the lower one: 0x0001FFFF becomes -1.
std::int16_t Low16(std::uint32_t word) {
    return static_cast<std::int16_t>(word & 0xFFFFu);
}

// The registers and memory are held by reference, so steps can change both even through a const
// Step.
struct Step {
    std::uint32_t pc;
    GuestState& guest;
    NativeA32Memory& memory;
    float rate;

    // R0 is read anew on each access, so a step must not put its return value there before the
    // field is written.
    std::uint32_t address() const { return guest.r[0]; }

    bool ReadFloat(float* value) const { return typed::ReadFloatField(memory, address(), 0, value); }
    bool ReadHalf(std::int16_t* value) const {
        std::uint16_t bits = 0;
        if (!typed::ReadField(memory, address(), 0, &bits)) {
            return false;
        }
        *value = static_cast<std::int16_t>(bits);
        return true;
    }
    bool WriteFloat(float value) const { return typed::WriteField(memory, address(), 0, value); }
    bool WriteHalf(std::int16_t value) const {
        return typed::WriteField(memory, address(), 0, static_cast<std::uint16_t>(value));
    }
};

// The math functions change the local value in place. Only after it has been written back does a
// step set its return register.
Outcome StepFloat(const Step& step) {
    float value = 0.0f;
    float literals[4] = {};
    const GuestState& g = step.guest;
    const NativeA32Memory& m = step.memory;
    if (!step.ReadFloat(&value)) {
        return Outcome::ReadFailure;
    }
    switch (step.pc) {
        case 0x3705A0: {
            // The order is that of StepToF's last two parameters, so the higher address comes
            // first; sorting the list would swap them.
            if (!ReadLiterals(m, {0x370630, 0x370628}, literals)) {
                return Outcome::ReadFailure;
            }
            const bool reached = gameplay::StepToF(value, S(g, 0), S(g, 1), step.rate, literals[0], literals[1]);
            if (!step.WriteFloat(value)) {
                return Outcome::WriteFailure;
            }
            step.guest.r[0] = reached ? 1 : 0;
            return Outcome::Done;
        }
        case 0x36E168: {
            if (!ReadLiterals(m, {0x36E280, 0x36E284}, literals)) {
                return Outcome::ReadFailure;
            }
            const float remaining =
                gameplay::SmoothStepToF(value, S(g, 0), S(g, 1), S(g, 2), S(g, 3), step.rate, literals[0], literals[1]);
            if (!step.WriteFloat(value)) {
                return Outcome::WriteFailure;
            }
            // This function returns its float in S0, so R0 keeps the address.
            step.guest.vfp[0] = std::bit_cast<std::uint32_t>(remaining);
            return Outcome::Done;
        }
        case 0x373500:
            if (!ReadLiterals(m, {0x373590, 0x373594}, literals)) {
                return Outcome::ReadFailure;
            }
            gameplay::ApproachF(value, S(g, 0), S(g, 1), S(g, 2), step.rate, literals[0], literals[1]);
            break;
        // The entry admits only the four float addresses, so this case stands for 0x36FC20 alone.
        // Like the case before it, it returns nothing in R0 or S0.
        default:  // 0x36FC20
            if (!ReadLiterals(m, {0x36FCA0, 0x36FCA4}, literals)) {
                return Outcome::ReadFailure;
            }
            gameplay::ApproachZeroF(value, S(g, 0), S(g, 1), step.rate, literals[0], literals[1]);
            break;
    }
    return step.WriteFloat(value) ? Outcome::Done : Outcome::WriteFailure;
}

// Works like StepFloat, but takes its parameters from the core registers and holds the return
// value in a local until the write has succeeded.
Outcome StepHalf(const Step& step) {
    std::int16_t value = 0;
    float literals[2] = {};
    GuestState& g = step.guest;
    const NativeA32Memory& m = step.memory;
    if (!step.ReadHalf(&value)) {
        return Outcome::ReadFailure;
    }
    const std::int16_t target = Low16(g.r[1]);
    // The two smooth steps use R2 and R3 as full signed words, while the other three use only the
    // low half of R2.
    const auto scale = static_cast<std::int32_t>(g.r[2]);
    const auto maxStep = static_cast<std::int32_t>(g.r[3]);
    // Starting from R0 leaves that register unchanged for 0x370084, which sets no result.
    std::uint32_t result = g.r[0];
    switch (step.pc) {
        case 0x370378:
            if (!ReadLiterals(m, {0x37040C}, literals)) {
                return Outcome::ReadFailure;
            }
            result = gameplay::ScaledStepToS(value, target, Low16(g.r[2]), step.rate, literals[0]) ? 1 : 0;
            break;
        case 0x372AA8:
            if (!ReadLiterals(m, {0x372B48, 0x372B4C}, literals)) {
                return Outcome::ReadFailure;
            }
            result = gameplay::StepToS(value, target, Low16(g.r[2]), step.rate, literals[0], literals[1]) ? 1 : 0;
            break;
        case 0x3529D4:
            if (!ReadLiterals(m, {0x352AA0, 0x352AA4}, literals)) {
                return Outcome::ReadFailure;
            }
            result = gameplay::StepToAngleS(value, target, Low16(g.r[2]), step.rate, literals[0], literals[1]) ? 1 : 0;
            break;
        case 0x375A18: {
            std::uint32_t minStep = 0;
            // R0 to R3 are taken, so the fifth argument is read from the word at the stack
            // pointer.
            if (!typed::ReadGuest(m, g.r[kRegSp], &minStep) || !ReadLiterals(m, {0x375B68, 0x375B6C}, literals)) {
                return Outcome::ReadFailure;
            }
            result = static_cast<std::uint32_t>(gameplay::SmoothStepToS(value, target, scale, maxStep,
                                                                        static_cast<std::int32_t>(minStep), step.rate,
                                                                        literals[0], literals[1]));
            break;
        }
        default:  // 0x370084
            if (!ReadLiterals(m, {0x370168, 0x37016C}, literals)) {
                return Outcome::ReadFailure;
            }
            // This function returns the new value instead of changing its argument, so the
            // assignment is needed for the write below.
            value =
                gameplay::SmoothStepToSUpdateRate(value, target, scale, maxStep, step.rate, literals[0], literals[1]);
            break;
    }
    if (!step.WriteHalf(value)) {
        return Outcome::WriteFailure;
    }
    g.r[0] = result;
    return Outcome::Done;
}

// This list and the switch in StepFloat must agree: an address added only here would run the
// default case.
bool IsFloatStep(std::uint32_t pc) {
    return pc == 0x3705A0 || pc == 0x36E168 || pc == 0x373500 || pc == 0x36FC20;
}

// The same holds for the switch in StepHalf, whose default is 0x370084.
bool IsHalfStep(std::uint32_t pc) {
    return pc == 0x370378 || pc == 0x372AA8 || pc == 0x3529D4 || pc == 0x375A18 || pc == 0x370084;
}

}  // namespace

// The return value says whether the address belongs to this group, and handled says whether the
// step was carried out. A caller needs both, as a declined step returns true with handled false.
bool ExecuteWexorTypedStepEntry(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                const WexorTypedGameplayContext& context, std::uint32_t* blocks, bool* handled) {
    if (!IsFloatStep(pc) && !IsHalfStep(pc)) {
        return false;
    }
    *handled = false;
    // Without a place for the result nothing runs, and no statistic is raised.
    if (result == nullptr) {
        return true;
    }
    // The registers change only on success: the step works on a copy.
    GuestState registers = guest;
    const Step step{pc, registers, memory, context.update_rate};
    Outcome outcome = Outcome::Decline;
    try {
        outcome = IsFloatStep(pc) ? StepFloat(step) : StepHalf(step);
    } catch (...) {
        // The step functions reject parameters they cannot step with; the guest function then runs.
        outcome = Outcome::Decline;
    }
    if (outcome == Outcome::Done) {
        guest = registers;
        // None of the steps changes R14, so it still holds the guest caller's return address.
        typed::FinishTypedStep(guest, result, blocks, guest.r[kRegLr], pc);
    }
    *handled = Count(outcome);
    return true;
}

}  // namespace WexorNativeGame
