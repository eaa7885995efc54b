/*
 * Routes camera and cutscene guest PCs to their native replacements and runs the cutscene frame
 * block itself. The entry function first decides whether a PC belongs here, then reports
 * separately whether the guest block was replaced. The cutscene block works on a copy of the
 * registers, which is stored back only when it succeeds; otherwise the failure is counted and the
 * guest block stays unhandled. Game time comes from the context and decides whether the cutscene
 * frame advances or holds.
 */
#include "game/hooks/typed/TypedCamera.h"

#include <array>

#include "game/gameplay/CutsceneFrames.h"
#include "game/hooks/typed/TypedCameraQuake.h"
#include "game/hooks/typed/TypedCameraWaterDistortion.h"
#include "game/hooks/typed/TypedCutsceneCamera.h"
#include "game/hooks/typed/TypedCutsceneCue.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
namespace gameplay = wexor::gameplay;

constexpr std::uint32_t kCutsceneFrameBlock = 0x322054;
constexpr std::uint32_t kCutsceneFrame = 32;
constexpr std::uint32_t kCommandArgument = 0x229C;
constexpr std::uint32_t kCommandFunction = 0x2C5BA0;
constexpr std::uint32_t kHoldExit = 0x321FB8;

enum class Outcome { Done, Decline, ReadFailure, WriteFailure };

// Returns false in every case, so a caller can count a refusal and report it as unhandled in one
// statement. A decline raises only the fallback counter; a read or write failure raises its own
// counter as well.
bool CountFailure(Outcome outcome) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    ++stats.retained_aot_fallbacks;
    if (outcome == Outcome::ReadFailure) {
        ++stats.read_failures;
    } else if (outcome == Outcome::WriteFailure) {
        ++stats.write_failures;
    }
    return false;
}

// The cutscene script's frame (r4 = the cutscene state, r7 = the play context, r5 = r7 + 0x2000). On a
// tick the frame advances and the block's call of the command function is made with the epilogue's
// registers popped, as the guest leaves them; between ticks the frame holds.
Outcome CutsceneFrame(GuestState& g, NativeA32Memory& memory, const gameplay::TimeContext* time, std::uint32_t* exit) {
    const std::uint32_t state = g.r[4];
    const std::uint32_t play = g.r[7];
    // R5 is checked against R7 as proof that the registers are those this block expects: with play
    // at 0x08000000, R5 must be 0x08002000. The sum is unsigned and wraps.
    if (time == nullptr || state == 0 || play == 0 || g.r[5] != play + 0x2000) {
        return Outcome::Decline;
    }
    std::uint16_t frame = 0;
    if (!typed::ReadField(memory, state, kCutsceneFrame, &frame)) {
        return Outcome::ReadFailure;
    }
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    const gameplay::CutsceneFrameStep step = gameplay::AdvanceCutsceneNormalFrame(frame, *time);
    // A hold counts as success, not as a refusal. Neither memory nor registers change and the
    // stack frame stays in place, because the guest goes on inside the same function at the hold
    // exit.
    if (!step.advanced) {
        *exit = kHoldExit;
        ++stats.cutscene_intermediate_holds;
        return Outcome::Done;
    }
    std::uint32_t argument = 0;
    std::array<std::uint32_t, 6> saved{};
    if (!typed::ReadField(memory, play, kCommandArgument, &argument) ||
        !typed::ReadGuestWords(memory, g.r[kRegSp], &saved) || !typed::AddressFits(g.r[kRegSp], 0, 24)) {
        return Outcome::ReadFailure;
    }
    // This is the block's only memory write and comes after all reads, so a failed read cannot
    // leave the frame advanced without its command call.
    if (!typed::WriteField(memory, state, kCutsceneFrame, step.frame)) {
        return Outcome::WriteFailure;
    }
    g.r[0] = play;
    g.r[1] = state;
    g.r[2] = argument;
    // The six saved words are R4 to R8 and then LR. With SP at 0x1000, R4 comes from 0x1000, R8
    // from 0x1010 and LR from 0x1014, and SP ends at 0x1018. With LR restored, the command
    // function returns straight to this function's caller.
    for (std::size_t i = 0; i < 5; ++i) {
        g.r[4 + i] = saved[i];
    }
    g.r[kRegLr] = saved[5];
    g.r[kRegSp] += 24;
    *exit = kCommandFunction;
    ++stats.cutscene_logical_frame_advances;
    ++stats.cutscene_command_dispatches;
    return Outcome::Done;
}

bool RunCutsceneFrame(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                      const gameplay::TimeContext* time, std::uint32_t* blocks) {
    GuestState registers = guest;
    std::uint32_t exit = 0;
    const Outcome outcome = CutsceneFrame(registers, memory, time, &exit);
    if (outcome != Outcome::Done) {
        return CountFailure(outcome);
    }
    // The copy is committed before FinishTypedStep, which must work on the live registers. Holds
    // and advances both reach this point and both count as calls.
    guest = registers;
    typed::FinishTypedStep(guest, result, blocks, exit, kCutsceneFrameBlock);
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    ++stats.calls;
    ++stats.cutscene_calls;
    ++stats.cutscene_normal_frame_block_calls;
    return true;
}

}  // namespace

// Returns true when the PC belongs to this group, even if nothing was replaced; *handled tells
// whether a native step took the block's place. On false, *handled is not written, so callers must
// not read it.
bool ExecuteWexorTypedCameraEntry(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                  const WexorTypedGameplayContext& context, std::uint32_t* blocks, bool* handled) {
    const bool quake = typed::CameraQuakeEntryType(pc) != 0;
    const bool water = typed::IsCameraWaterDistortionSampleEntry(pc);
    // Every PC dispatched below has to pass this filter. The last branch has no test of its own
    // and takes whatever remains, so a PC added here without a branch would run as the cutscene
    // frame block.
    if (!quake && !water && pc != 0x4788DC && pc != kCutsceneFrameBlock && pc != 0x361F00 && pc != 0x33CB90 &&
        pc != 0x200118 && pc != 0x1E0474) {
        return false;
    }
    *handled = false;
    if (result == nullptr) {
        return true;
    }
    // The two observers watch the guest and never replace its block.
    if (pc == 0x33CB90) {
        typed::ObserveCameraAnimationApplyFrame(guest, memory);
        return true;
    }
    if (pc == 0x200118) {
        typed::SampleMainCutsceneCameraAnimation(guest, memory, context.time);
        return true;
    }
    if (pc == 0x1E0474) {
        *handled = typed::ExecuteActorCutsceneCameraAdvanceBlock(guest, memory, result, context.time, blocks);
        return true;
    }
    if (quake) {
        // The callback works on a copy: a refusal leaves the registers as they were.
        GuestState registers = guest;
        *handled = typed::ExecuteCameraQuakeCallback(pc, registers, memory, result, context.time, blocks);
        if (*handled) {
            guest = registers;
        }
    } else if (water) {
        *handled = typed::ExecuteCameraWaterDistortionSampleBlock(pc, guest, memory, result, context.time, blocks);
    } else if (pc == 0x361F00) {
        *handled = typed::ExecuteEnvironmentPathInterpolationEntry(guest, memory, result, context.time, blocks);
    } else if (pc == 0x4788DC) {
        *handled = typed::CompleteCameraQuakeCallbackReturn(guest, result, blocks);
    } else {
        *handled = RunCutsceneFrame(guest, memory, result, context.time, blocks);
    }
    return true;
}

}  // namespace WexorNativeGame
