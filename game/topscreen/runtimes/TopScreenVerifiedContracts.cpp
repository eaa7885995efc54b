/*
 * Answers from fixed tables which guest addresses have a substitute branch target, float load or
 * map icon coordinate, and carries out the native steps that change guest state. The resolvers are
 * plain lookups that leave their outputs alone on a miss. The title-logo hold writes guest memory
 * and the icon coordinate writes guest registers, and both fill a result that tells the caller
 * where execution goes on.
 */
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"

#include <algorithm>
#include <bit>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// The title screen's pointer to the record whose first word the held logo returns in r0.
constexpr std::uint32_t kTitleLogoStatePointer = 0x001DAD08;
constexpr std::uint32_t kTitleLogoResumePc = 0x001DAFF8;
constexpr std::uint32_t kLogoAlpha = 464;
constexpr std::uint32_t kLogoTargetAlpha = 476;
constexpr std::uint32_t kFadePhase = 196;
constexpr std::uint32_t kFadeStep = 198;

// Becomes 0xFFFFFFE2 when placed in a 32-bit register.
constexpr std::int32_t kDungeonMapIconX = -30;

}  // namespace

std::span<const TopScreenControlFlowContract> TopScreenVerifiedControlFlowContracts() {
    return kTopScreenControlFlowContracts;
}

std::span<const TopScreenFloatLoadContract> TopScreenVerifiedFloatLoadContracts() {
    return kTopScreenFloatLoadContracts;
}

std::span<const std::uint32_t> TopScreenDungeonMapIconCoordinateSites() {
    return kTopScreenDungeonMapIconCoordinateSites;
}

std::span<const std::uint32_t> TopScreenItemDispatchEntries() {
    return kTopScreenItemDispatchEntries;
}

bool ResolveTopScreenControlFlow(std::uint32_t pc, std::uint32_t* target) {
    if (target == nullptr) {
        return false;
    }
    for (const TopScreenControlFlowContract& contract : kTopScreenControlFlowContracts) {
        if (contract.pc == pc) {
            *target = contract.target;
            return true;
        }
    }
    return false;
}

// Hands over the register number and the raw value word without touching guest state; loading the
// register is left to the caller. Both outputs are required.
bool ResolveTopScreenFloatLoad(std::uint32_t pc, std::uint8_t* floatRegister, std::uint32_t* value) {
    if (floatRegister == nullptr || value == nullptr) {
        return false;
    }
    for (const TopScreenFloatLoadContract& contract : kTopScreenFloatLoadContracts) {
        if (contract.pc == pc) {
            *floatRegister = contract.floatRegister;
            *value = contract.value;
            return true;
        }
    }
    return false;
}

bool ApplyTopScreenTitleLogoFadeHold(NativeA32Memory& memory, std::uint32_t logo_object, std::uint32_t fade_object,
                                     std::uint32_t value, TopScreenTitleLogoFadeHoldResult* result,
                                     std::string* error) {
    if (result == nullptr) {
        return Fail(error, "missing title-logo fade-hold output");
    }
    std::uint32_t state = 0;
    std::uint32_t first = 0;
    // Objects at the top of the address space would wrap their fields onto unrelated words.
    const bool fits =
        logo_object <= 0xFFFFFFFFu - (kLogoTargetAlpha + 4) && fade_object <= 0xFFFFFFFFu - (kFadeStep + 2);
    // The checks come before the first write, so a null record pointer, an unreadable record or an
    // unwritable field fails with memory unchanged. Testing fits ahead of the sums matters: a
    // logo_object of 0xFFFFFFF0 plus 464 would wrap to 0x1C0.
    if (!memory.Read32(kTitleLogoStatePointer, &state) || state == 0 || !memory.Read32(state, &first) || !fits ||
        !memory.IsWritable(logo_object + kLogoAlpha, 4) || !memory.IsWritable(logo_object + kLogoTargetAlpha, 4) ||
        !memory.IsWritable(fade_object + kFadePhase, 2) || !memory.IsWritable(fade_object + kFadeStep, 2)) {
        return Fail(error, "cannot preflight title-logo fade-hold state");
    }
    // Current and target alpha receive the same word, which leaves no difference between them to
    // fade across.
    if (!memory.Write32(logo_object + kLogoAlpha, value) || !memory.Write32(logo_object + kLogoTargetAlpha, value) ||
        !memory.Write16(fade_object + kFadePhase, 3) || !memory.Write16(fade_object + kFadeStep, 1)) {
        return Fail(error, "cannot apply title-logo fade-hold state");
    }
    *result = {first, 1, kTitleLogoResumePc};
    return true;
}

std::pair<std::uint32_t, std::uint32_t> ResolveTopScreenCameraNormal1Scalar(std::uint32_t bits, std::uint8_t percent) {
    // At 100 percent the bits pass through without float arithmetic, so even a NaN pattern stays
    // exact.
    if (percent == 100) {
        return {bits, bits};
    }
    const float scale = static_cast<float>(percent) * 0.01f;
    // The pair holds the original bits first and the scaled bits second: 0x40000000, which is 2.0,
    // at 50 percent yields 0x3F800000, which is 1.0.
    const float scaled = scale * std::bit_cast<float>(bits);
    return {bits, std::bit_cast<std::uint32_t>(scaled)};
}

bool ExecuteTopScreenDungeonMapIconCoordinate(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                              wexor::recomp::a32::ExecutionResult* result, std::uint32_t* handled) {
    using wexor::recomp::a32::ExecutionResult;
    using wexor::recomp::a32::ExecutionResultKind;
    // Both tests come before the first register change, so a false return leaves guest, result and
    // handled untouched.
    if (result == nullptr ||
        std::find(kTopScreenDungeonMapIconCoordinateSites.begin(), kTopScreenDungeonMapIconCoordinateSites.end(), pc) ==
            kTopScreenDungeonMapIconCoordinateSites.end()) {
        return false;
    }
    // An A32 instruction is four bytes long, so execution resumes just after the one at pc. The
    // same address goes into r15 and into the result, which keeps the two in agreement.
    const std::uint32_t resume = pc + 4;
    guest.r[2] = static_cast<std::uint32_t>(kDungeonMapIconX);
    guest.r[15] = resume;
    // Continue at the next instruction; the site that answered rides in the detail word.
    *result = ExecutionResult::Make(ExecutionResultKind::Branch, resume, pc);
    if (handled != nullptr) {
        *handled = 1;
    }
    return true;
}

}  // namespace WexorNativeGame
