// The widescreen frustum policy at the game's frustum and orthographic entries: which calls it counts per
// call site, when it writes s0 to s3 (only when the widened frustum differs), that s4 and s5 and every
// orthographic register stay as the game passed them, and what the scene-view probe is told.

#include "game/hooks/policy/NativeWidescreenFrustumPolicy.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "runtime/guest/cpu/GuestState.h"
#include "game/timing/NativeA32SceneViewProbe.h"

namespace {

using wexor::recomp::a32::GuestState;
using WexorA32Window::ApplyNativeWidescreenFrustumPolicy;
using WexorA32Window::NativeSceneProjectionState;
using WexorA32Window::NativeWidescreenProjectionState;

// Calls ApplyNativeWidescreenFrustumPolicy directly on hand-built guest registers, without running
// guest code. Planes fills s0 to s5 and the link register, the policy is called with an entry PC,
// and the case then checks both the registers and the counters in the projection state. Counters
// and call sites add up in that state across calls, so a case that needs them empty builds a new
// one. Where nothing may be written, the whole GuestState is compared with a copy taken before the
// call.
constexpr std::uint32_t kFrustum = 0x2FDE9C;
constexpr std::uint32_t kOrthographic = 0x300AA8;

// The parameter order is the register order s0 to s5. r14 carries the return address, which
// becomes the second half of the call site's key; all other registers stay zero.
GuestState Planes(float left, float right, float bottom, float top, float nearPlane, float farPlane,
                  std::uint32_t returnAddress) {
    GuestState guest{};
    const float planes[] = {left, right, bottom, top, nearPlane, farPlane};
    for (int index = 0; index < 6; ++index) {
        // The registers hold raw 32-bit patterns, so the float's bits are copied. A plain
        // assignment would convert the value, turning 0.5f into 0 instead of 0x3F000000.
        guest.vfp[index] = std::bit_cast<std::uint32_t>(planes[index]);
    }
    guest.r[14] = returnAddress;
    return guest;
}

float S(const GuestState& guest, int index) {
    return std::bit_cast<float>(guest.vfp[index]);
}

TEST(NativeWidescreenFrustumPolicy, AFrustumTheViewDoesNotWidenIsCountedButNeverWritten) {
    // The state as constructed (before the session's first update) and a 5:3 view both keep the frustum.
    for (const bool updated : {false, true}) {
        SCOPED_TRACE(updated ? "5:3 view" : "before the first update");
        NativeWidescreenProjectionState state;
        if (updated) {
            state.sceneProjection.aspectValid = 1;
        }
        // 0.8 wide by 0.48 high is itself 5:3, the shape that needs no widening.
        GuestState guest = Planes(-0.4f, 0.4f, -0.24f, 0.24f, 1.0f, 1000.0f, 0x00200004);
        const GuestState before = guest;
        ApplyNativeWidescreenFrustumPolicy(kFrustum, guest, state);
        // Comparing bytes covers the registers beyond the planes too, and would show even a change
        // from 0.0 to -0.0.
        EXPECT_EQ(std::memcmp(&guest, &before, sizeof(GuestState)), 0);
        // frustumCalls leaves out a call whose planes stay as they were, while the call site below
        // still counts it.
        EXPECT_EQ(state.sceneProjection.frustumCalls, 0u);
        ASSERT_EQ(state.sceneProjection.callsites.size(), 1u);
        EXPECT_EQ(state.sceneProjection.callsites.begin()->second.calls, 1u);
    }
}

TEST(NativeWidescreenFrustumPolicy, AWiderViewMovesLeftAndRightApartAboutTheirCentreAndKeepsNearAndFar) {
    NativeWidescreenProjectionState state;
    NativeSceneProjectionState& scene = state.sceneProjection;
    scene.aspectMode = 1;
    scene.aspectValid = 1;
    scene.horizontalExpansion = 1.2f;
    scene.fovMultiplier = 1.5f;  // widens the vertical extent too, never near and far
    WexorNativeGame::NativeA32SceneViewProbe probe;
    state.sceneViewProbe = &probe;
    // The planes are off centre on purpose. Scaling s0 and s1 by 1.2 about zero would give 0.24
    // and 1.2, moving the centre from 0.6 to 0.72; a symmetric frustum would hide that.
    GuestState guest = Planes(0.2f, 1.0f, -0.5f, 0.5f, 2.0f, 500.0f, 0x00200004);
    const std::uint32_t nearBits = guest.vfp[4];
    const std::uint32_t farBits = guest.vfp[5];

    ApplyNativeWidescreenFrustumPolicy(kFrustum, guest, state);
    EXPECT_EQ(scene.frustumCalls, 1u);
    EXPECT_NEAR((S(guest, 0) + S(guest, 1)) * 0.5f, 0.6f, 1e-6f);                                // centre kept
    EXPECT_GT(S(guest, 1) - S(guest, 0), 0.8f * 1.2f);                                           // and widened by more
    // The height was 1.0, so the new height is the vertical growth itself. The width must grow by
    // 1.2 times that factor, which shows that the field of view multiplier acts on both axes.
    EXPECT_NEAR((S(guest, 1) - S(guest, 0)) / 0.8f, 1.2f * (S(guest, 3) - S(guest, 2)), 1e-5f);  // than 1.2
    EXPECT_EQ(guest.vfp[4], nearBits);
    EXPECT_EQ(guest.vfp[5], farBits);
    // The call site keeps what the game passed; the probe is told what the game now builds.
    const auto& site = scene.callsites.at({kFrustum, 0x00200004});
    EXPECT_FLOAT_EQ(site.firstLeft, 0.2f);
    EXPECT_FLOAT_EQ(site.lastFrustum[1], 1.0f);
    EXPECT_FLOAT_EQ(site.lastFrustum[5], 500.0f);
    ASSERT_TRUE(probe.perspective.has_value());
    EXPECT_EQ(probe.perspective->guest_return_address, 0x00200004u);
    EXPECT_FLOAT_EQ(probe.perspective->frustum[0], S(guest, 0));
    EXPECT_FLOAT_EQ(probe.perspective->frustum[5], 500.0f);
}

TEST(NativeWidescreenFrustumPolicy, ADegenerateOrNonFiniteLeftOrRightIsNeitherCountedNorChanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float left;
        float right;
    } cases[] = {{"s0 equals s1", 0.5f, 0.5f},
                 {"NaN s0", nan, 1.0f},
                 {"infinite s1", -1.0f, infinity},
                 {"negative infinite s0", -infinity, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint32_t pc : {kFrustum, kOrthographic}) {
            NativeWidescreenProjectionState state;
            // An expansion of 2 would widen any usable frustum, so unchanged registers here come
            // from the rejected planes and not from a view that needs no widening.
            state.sceneProjection.horizontalExpansion = 2.0f;
            GuestState guest = Planes(c.left, c.right, -1.0f, 1.0f, 1.0f, 10.0f, 0x00200004);
            const GuestState before = guest;
            ApplyNativeWidescreenFrustumPolicy(pc, guest, state);
            // Bytes are compared because a NaN never equals itself as a float.
            EXPECT_EQ(std::memcmp(&guest, &before, sizeof(GuestState)), 0);
            // Unlike an unwidened frustum, a rejected one does not even create a call site.
            EXPECT_TRUE(state.sceneProjection.callsites.empty());
            EXPECT_EQ(state.sceneProjection.orthographicCalls, 0u);
        }
    }
}

TEST(NativeWidescreenFrustumPolicy, CallSitesAreKeptPerFunctionAndReturnAddress) {
    NativeWidescreenProjectionState state;
    state.sceneProjection.horizontalExpansion = 1.5f;
    GuestState first = Planes(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f, 0x00200004);
    GuestState second = Planes(-2.0f, 2.0f, -1.0f, 1.0f, 1.0f, 10.0f, 0x00300008);
    // Returns to the same address as the first call but with other planes, so the first and last
    // recorded values can be told apart.
    GuestState again = Planes(-3.0f, 3.0f, -1.0f, 1.0f, 1.0f, 10.0f, 0x00200004);
    ApplyNativeWidescreenFrustumPolicy(kFrustum, first, state);
    ApplyNativeWidescreenFrustumPolicy(kFrustum, second, state);
    ApplyNativeWidescreenFrustumPolicy(kFrustum, again, state);

    // Shares its return address with a frustum call, so only the PC in the key keeps the two sites
    // apart.
    GuestState ortho = Planes(0.0f, 400.0f, 0.0f, 240.0f, -1.0f, 1.0f, 0x00200004);
    const GuestState orthoBefore = ortho;
    ApplyNativeWidescreenFrustumPolicy(kOrthographic, ortho, state);
    ApplyNativeWidescreenFrustumPolicy(kOrthographic, ortho, state);
    ApplyNativeWidescreenFrustumPolicy(0x00100000, ortho, state);  // neither entry

    const NativeSceneProjectionState& scene = state.sceneProjection;
    // Two frustum sites and one orthographic site; the repeated calls and the unrelated PC add
    // none.
    ASSERT_EQ(scene.callsites.size(), 3u);
    const auto& a = scene.callsites.at({kFrustum, 0x00200004});
    EXPECT_EQ(a.calls, 2u);
    EXPECT_FLOAT_EQ(a.firstLeft, -1.0f);  // of the first call
    // The plane as passed by the third call, not the widened one now in its s0.
    EXPECT_FLOAT_EQ(a.lastFrustum[0], -3.0f);
    EXPECT_EQ(scene.callsites.at({kFrustum, 0x00300008}).calls, 1u);
    EXPECT_EQ(scene.frustumCalls, 3u);
    const auto& o = scene.callsites.at({kOrthographic, 0x00200004});
    EXPECT_EQ(o.calls, 2u);
    EXPECT_FLOAT_EQ(o.firstRight, 400.0f);
    // An orthographic call records its first left and right but leaves the frustum array at zero.
    for (const float value : o.lastFrustum) {
        EXPECT_EQ(value, 0.0f);
    }
    EXPECT_EQ(scene.orthographicCalls, 2u);
    EXPECT_EQ(std::memcmp(&ortho, &orthoBefore, sizeof(GuestState)), 0);
    // Ordered by PC, then by return address.
    EXPECT_EQ(scene.callsites.begin()->first, (std::pair<std::uint32_t, std::uint32_t>{kFrustum, 0x00200004}));
}

}  // namespace
