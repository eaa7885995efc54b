/*
 * Adjusts the guest's perspective bounds in its floating-point registers to the configured field
 * of view and expansion, and keeps statistics for each pair of PC and return address. Orthographic
 * calls are only counted. The scene view probe, when present, receives the resolved bounds.
 */
#include "game/hooks/policy/NativeWidescreenFrustumPolicy.h"

#include <bit>

#include "frelk/wexor/scene/PicaProjectionDecoding.h"
#include "game/timing/NativeA32SceneViewProbe.h"

namespace WexorA32Window {

namespace {

float Single(const wexor::recomp::a32::GuestState& guest, int index) {
    return std::bit_cast<float>(guest.vfp[index]);
}

// A NaN or an infinity: the magnitude bits above the largest finite value.
bool Finite(std::uint32_t bits) {
    // The mask drops the sign: minus infinity, 0xFF800000, becomes 0x7F800000 and fails.
    return (bits & 0x7FFFFFFFu) <= 0x7F7FFFFFu;
}

}  // namespace

void ApplyNativeWidescreenFrustumPolicy(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                        NativeWidescreenProjectionState& state) {
    if (pc != kNativeFrustumPc && pc != kNativeOrthographicPc) {
        return;
    }
    const float left = Single(guest, 0);
    const float right = Single(guest, 1);
    // A NaN compares unequal to itself, so the equality test alone would let it through to the
    // resolver.
    if (!Finite(guest.vfp[0]) || !Finite(guest.vfp[1]) || left == right) {
        return;
    }
    NativeSceneProjectionState& scene = state.sceneProjection;
    NativeSceneProjectionState::CallsiteStats& site = scene.callsites[{pc, guest.r[14]}];
    // A count of 0 marks a new callsite, whose first bounds are kept.
    if (site.calls == 0) {
        site.firstLeft = left;
        site.firstRight = right;
    }
    ++site.calls;
    if (pc == kNativeOrthographicPc) {
        ++scene.orthographicCalls;
        return;
    }

    Frelk::Wexor::PerspectiveFovInput input;
    input.left = left;
    input.right = right;
    input.bottom = Single(guest, 2);
    input.top = Single(guest, 3);
    input.nearPlane = Single(guest, 4);
    input.farPlane = Single(guest, 5);
    // Stores the game's own six values, before any are replaced.
    for (int index = 0; index < 6; ++index) {
        site.lastFrustum[index] = Single(guest, index);
    }
    input.multiplier = scene.fovMultiplier;
    input.aspectScaleX = scene.horizontalExpansion;
    input.aspectScaleY = scene.verticalExpansion;
    input.enabled = true;
    const Frelk::Wexor::PerspectiveFovResult result = Frelk::Wexor::ResolvePerspectiveFov(input);
    // Near and far are not written back, and frustumCalls counts only calls whose bounds changed.
    if (result.left != input.left || result.right != input.right || result.bottom != input.bottom ||
        result.top != input.top) {
        guest.vfp[0] = std::bit_cast<std::uint32_t>(result.left);
        guest.vfp[1] = std::bit_cast<std::uint32_t>(result.right);
        guest.vfp[2] = std::bit_cast<std::uint32_t>(result.bottom);
        guest.vfp[3] = std::bit_cast<std::uint32_t>(result.top);
        ++scene.frustumCalls;
    }
    // Unchanged calls are observed too.
    if (state.sceneViewProbe != nullptr) {
        state.sceneViewProbe->ObservePerspective(pc, guest.r[14], result.left, result.right, result.bottom, result.top,
                                                 result.nearPlane, result.farPlane);
    }
}

}  // namespace WexorA32Window
