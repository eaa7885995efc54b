/*
 * Takes over the start of the guest function between ticks, so that its own code goes on with a
 * weight for a fractional frame. The entry runs Interpolate on a copy of the registers, which
 * reads the play context and the cue, writes the stack frame and sets the registers the
 * continuation reads. The copy is committed only on success. Any other outcome returns false with
 * the guest's registers unchanged, and the outcome decides which fallback counters move.
 */
#include "game/hooks/typed/TypedCutsceneCue.h"

#include <array>
#include <bit>

#include "game/gameplay/CutsceneFrames.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "runtime/guest/cpu/VfpBinary32.h"

namespace WexorNativeGame::typed {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
namespace a32 = wexor::recomp::a32;
namespace gameplay = wexor::gameplay;

constexpr std::uint32_t kEntry = 0x361F00;
constexpr std::uint32_t kContinuation = 0x361F7C;
// Of these 64 bytes the top 36 are written here: 12 for R4, R5 and LR, then 24 for s16 to s21. The
// 28 below them are reserved but left as they are.
constexpr std::uint32_t kFrameBytes = 64;

// NotHandled is the ordinary case where the guest does the work and no counter moves. The last
// three values count as fallbacks, and the two failures also have counters of their own.
enum class Outcome { Done, NotHandled, Decline, ReadFailure, WriteFailure };

struct Cue {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::array<std::uint32_t, 6> values{};
};

// Whether the play context lets the cue be sampled between ticks: a running cutscene needs the scene
// state 2, its second flag and a negative counter, as the guest function tests before interpolating.
Outcome ReadFrame(const NativeA32Memory& memory, std::uint32_t play, std::uint16_t* frame) {
    std::uint8_t running = 0;
    if (!ReadField(memory, play, 0x22B8, frame) || !ReadField(memory, play, 0x6028, &running)) {
        return Outcome::ReadFailure;
    }
    if (running == 0) {
        return Outcome::Done;
    }
    std::uint8_t scene = 0;
    std::uint8_t second = 0;
    std::uint32_t counter = 0;
    if (!ReadField(memory, play, 0x101, &scene) || !ReadField(memory, play, 0x6029, &second) ||
        !ReadField(memory, play, 0x7C60, &counter)) {
        return Outcome::ReadFailure;
    }
    // The counter is tested as a signed number, so 0xFFFFFFFF counts as -1 and passes while 0 does
    // not.
    return scene == 2 && second != 0 && static_cast<std::int32_t>(counter) < 0 ? Outcome::Done : Outcome::NotHandled;
}

Outcome ReadCue(const NativeA32Memory& memory, std::uint32_t play, std::uint32_t index, Cue* cue) {
    // The slot is computed in 64 bits so that a large index cannot wrap: index 0x40000000 times 4
    // would be 0 in 32 bits and select slot 0. Index 3 gives 0x22DC + 12 = 0x22E8.
    const std::uint64_t slot = 0x22DC + std::uint64_t{index} * 4;
    std::uint32_t address = 0;
    if (!AddressFits(play, slot, 4) || !ReadField(memory, play, static_cast<std::uint32_t>(slot), &address)) {
        return Outcome::ReadFailure;
    }
    if (address == 0) {
        return Outcome::Decline;
    }
    // The 36 bytes checked end exactly with the last value: six words from offset 12 take 24
    // bytes.
    if (!AddressFits(address, 0, 36) || !memory.IsMapped(address, 36) || !ReadGuest(memory, address + 2, &cue->start) ||
        !ReadGuest(memory, address + 4, &cue->end) || !ReadGuestWords(memory, address + 12, &cue->values)) {
        return Outcome::ReadFailure;
    }
    return Outcome::Done;
}

Outcome Interpolate(GuestState& g, NativeA32Memory& memory, const gameplay::TimeContext* time) {
    if (time == nullptr) {
        return Outcome::Decline;
    }
    const std::uint32_t play = g.r[1];
    std::uint16_t frame = 0;
    const Outcome readable = ReadFrame(memory, play, &frame);
    if (readable != Outcome::Done) {
        return readable;
    }
    const double f = gameplay::ResolveCutsceneContinuousFrame(frame, *time);
    // An exact match means there is no fraction to add, so the guest computes this frame itself.
    if (f == static_cast<double>(frame)) {
        return Outcome::NotHandled;
    }
    if (g.r[0] == 0) {
        return Outcome::Decline;
    }
    Cue cue;
    const Outcome cueRead = ReadCue(memory, play, g.r[2], &cue);
    if (cueRead != Outcome::Done) {
        return cueRead;
    }
    const std::uint32_t sp = g.r[kRegSp];
    // The whole frame is tested before the first store, and the lower bound keeps sp - 64 from
    // wrapping.
    if (sp < kFrameBytes || !GuestWritable(memory, sp - kFrameBytes, kFrameBytes)) {
        return Outcome::WriteFailure;
    }
    // The prologue: r4, r5, LR below SP, s16..s21 below them.
    const std::uint32_t words[] = {g.r[4], g.r[5], g.r[kRegLr]};
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (!memory.WriteFast(sp - 12 + 4 * i, words[i])) {
            return Outcome::WriteFailure;
        }
    }
    // s16 to s21 must be saved before the conversion loop below overwrites them. They go to sp -
    // 36 up to sp - 16, directly under the three core registers.
    for (std::uint32_t i = 0; i < 6; ++i) {
        if (!memory.WriteFast(sp - 36 + 4 * i, g.vfp[16 + i])) {
            return Outcome::WriteFailure;
        }
    }
    // Each conversion sees the FPSCR as it was on entry. Its low word is the float, its high word
    // the exception flags, which are gathered in the guest's register.
    const std::uint32_t controls = g.fpscr;
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::uint64_t converted = a32::VfpBinary32FromSigned(static_cast<std::int32_t>(cue.values[i]), controls);
        g.vfp[16 + i] = static_cast<std::uint32_t>(converted);
        g.fpscr |= static_cast<std::uint32_t>(converted >> 32);
    }
    const float weight = gameplay::InterpolateCutsceneCueWeight(cue.start, cue.end, f);
    const auto end = static_cast<float>(cue.end);
    const std::uint32_t incoming0 = g.r[0];
    g.r[0] = std::bit_cast<std::uint32_t>(weight);
    // The subtraction is signed: start 100 and end 90 leave 0xFFFFFFF6, which is -10.
    g.r[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(cue.end) - static_cast<std::int32_t>(cue.start));
    g.r[2] = frame;
    g.r[4] = incoming0;
    g.r[5] = g.r[3];
    g.r[kRegSp] = sp - kFrameBytes;
    g.r[kRegLr] = kContinuation;
    g.vfp[0] = std::bit_cast<std::uint32_t>(weight);
    g.vfp[1] = std::bit_cast<std::uint32_t>(end - static_cast<float>(f));
    g.vfp[2] = std::bit_cast<std::uint32_t>(1.0f);
    const std::uint64_t compared = a32::VfpBinary32Compare(
        std::bit_cast<std::uint32_t>(end), std::bit_cast<std::uint32_t>(static_cast<float>(cue.start)), false);
    // Only the top four bits take the compare's result; the exception flags gathered above stay in
    // the lower 28. An end greater than the start leaves C alone set, so the top digit becomes 2.
    g.fpscr = (g.fpscr & 0x0FFFFFFFu) | (static_cast<std::uint32_t>(compared) & 0xF0000000u);
    return Outcome::Done;
}

}  // namespace

bool ExecuteEnvironmentPathInterpolationEntry(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                              const gameplay::TimeContext* time, std::uint32_t* blocks) {
    // Interpolate may fail after it has changed some registers, so it gets a copy. The stack words
    // it may have written by then lie below the guest's SP.
    GuestState registers = guest;
    const Outcome outcome = Interpolate(registers, memory, time);
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    switch (outcome) {
        case Outcome::Done:
            break;
        case Outcome::NotHandled:
            return false;
        default:
            ++stats.retained_aot_fallbacks;
            stats.read_failures += outcome == Outcome::ReadFailure ? 1 : 0;
            stats.write_failures += outcome == Outcome::WriteFailure ? 1 : 0;
            return false;
    }
    guest = registers;
    FinishTypedStep(guest, result, blocks, kContinuation, kEntry);
    ++stats.calls;
    ++stats.actor_calls;
    ++stats.cutscene_calls;
    ++stats.cutscene_actor_cue_interpolation_calls;
    ++stats.cutscene_actor_cue_fractional_samples;
    return true;
}

}  // namespace WexorNativeGame::typed
