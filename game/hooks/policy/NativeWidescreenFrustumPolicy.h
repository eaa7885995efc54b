#pragma once

// The widescreen frustum policy at the entries of the game's frustum and orthographic functions (planes
// in s0 to s5, return address in LR): it widens the frustum the game passes to the output's aspect and the
// field-of-view multiplier, and counts every call per call site. Only s0 to s3 of a frustum call are
// ever written, and only when the widened value differs; orthographic calls are counted, never changed.

#include <cstdint>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorA32Window {

inline constexpr std::uint32_t kNativeFrustumPc = 0x2FDE9C;
inline constexpr std::uint32_t kNativeOrthographicPc = 0x300AA8;

// Acts only at the two entries; any other PC is left alone.
void ApplyNativeWidescreenFrustumPolicy(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                        NativeWidescreenProjectionState& state);

}  // namespace WexorA32Window
