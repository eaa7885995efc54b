#pragma once

// Whether the block-entry policy ends the running title-module code at a block entry (an observable exit)
// so that the native-block callback handles the block: six gates, each true unless its PC's rule says
// otherwise, and the conditions of the exit's own sites. A missing pointer makes its gate false, a failed
// guest read means no exit, and a gate whose single-screen runtime is not part of this build is false.

#include <cstdint>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorA32Window {

// The camera update site (free camera) and the camera zoom site.
inline constexpr std::uint32_t kNativeCameraUpdatePc = 0x2D84C4;
inline constexpr std::uint32_t kNativeCameraZoomPc = 0x23A930;
// The single-screen input update boundary, the return site of the pause draw and the quest status page.
inline constexpr std::uint32_t kNativeInputUpdateBoundaryPc = 0x41E988;
inline constexpr std::uint32_t kNativePauseDrawReturnPc = 0x419830;
inline constexpr std::uint32_t kNativeQuestStatusPagePc = 0x42B9F4;

struct NativeBlockEntryGates {
    bool site = true;
    bool itemDispatch = true;
    bool active = true;  // title-module code is running
    bool gameplay = true;
    bool objectBank = true;
    bool rain = true;

    bool All() const { return site && itemDispatch && active && gameplay && objectBank && rain; }
};

// The six gates at `pc`; `active` is what the title module answers now.
NativeBlockEntryGates EvaluateNativeBlockEntryGates(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                                                    const NativeWidescreenProjectionState& state, bool active);

// The exit's own conditions at `pc`: its input-boundary, pause-draw and quest-page rules and membership in
// the state's observed sites (bisection; none when the list is empty).
bool NativeObservableExitSiteHolds(std::uint32_t pc, const NativeWidescreenProjectionState& state);

// Whether the entry at `pc` exits: `active`, the six gates and the site conditions all hold. The checks
// have no effect on the guest, so the cheap ones go first and a miss stops at the observed-site search.
bool ShouldTakeNativeObservableExit(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                                    const NativeWidescreenProjectionState& state, bool active);

// Writes the observed-entry marker (when the state reaches the dispatch state) and leaves the title
// module at `pc` with `guest`; does not return.
[[noreturn]] void TakeNativeObservableExit(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                                           NativeWidescreenProjectionState& state);

}  // namespace WexorA32Window
