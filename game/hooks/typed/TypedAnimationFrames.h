#pragma once

// The animation replacements that continue inside the guest function instead of returning: the SkelAnime
// update, the animation change and the player's animation change. Each does the bookkeeping natively,
// builds exactly the stack frame the guest function's prologue would have built, sets the registers the
// guest code expects at the continuation and leaves the continuation PC in *exitPc, so that the guest
// epilogue later returns to the first caller.
//
// They work on `registers`, a copy of the guest's register file that the caller stores back only on
// Done: every other outcome leaves the guest's registers as they were on entry. Every target (the frame,
// the committed fields, the pose tables the change's effect needs) is tested writable before the first
// write, so a refusal writes nothing.

#include <cstdint>

#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

namespace typed {

enum class AnimationOutcome { Done, Decline, ReadFailure, WriteFailure };

// 0x36B4EC; r0 = the SkelAnime record, r1 handed on to the continuation.
AnimationOutcome RunSkelAnimeUpdate(wexor::recomp::a32::GuestState& registers, NativeA32Memory& memory,
                                    float update_rate, std::uint32_t* exitPc);

// 0x35302C; r0 = record, r1 = animation id, r2 = mode, r3 = taper, s0..s3 = speed, start, end, morph frames.
AnimationOutcome RunAnimationChange(wexor::recomp::a32::GuestState& registers, NativeA32Memory& memory,
                                    std::uint32_t* exitPc);

// 0x360190; r0 = record, r1 = player record, r2 = animation id, r3 = mode, s0..s3 as above.
AnimationOutcome RunTavikAnimationChange(wexor::recomp::a32::GuestState& registers, NativeA32Memory& memory,
                                         std::uint32_t* exitPc);

// The animation entry of `id` for the player's change: id 0's when the archive has none for `id`.
bool ReadTavikAnimationEntry(const NativeA32Memory& memory, std::uint32_t archive, std::uint32_t id,
                             std::uint32_t* entry);

}  // namespace typed
}  // namespace WexorNativeGame
