// The window session's lighting probe is the one its composition tracker reports to.
#include <cstdint>

#include <gtest/gtest.h>

#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeSessionMembers.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorA32Window::NativeA32WindowSession;

TEST(NativeA32WindowSessionLighting, AnAcceptedLightEnteredThroughTheTrackerIsRecordedByTheProbe) {
    WexorNativeGameLaunch launch;
    NativeA32WindowSession session(launch);
    WexorTestSupport::GuestImageBuilder image;
    const std::uint32_t owner = image.Allocate(0x100);
    // A point light: position +0..+8, colour bytes +12..+14, radius +16.
    const std::uint32_t light = image.Allocate(32);
    image.Write8(light + 12, 255);
    image.Write16(light + 16, 300);

    wexor::recomp::a32::GuestState state{};
    state.r[0] = owner;
    state.r[1] = light;
    state.r[2] = owner + 16;
    // The entry at which the game accepts a point light into an owner's list.
    session.Members().compositionTracker_.ObserveBlockEntry(0x213DFC, state, image.Memory());

    const auto* bound = session.Members().lightingProbe_.FindBoundLights(owner);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->count, 1);
    EXPECT_EQ(bound->slots[0].kind, 2);
    EXPECT_EQ(bound->slots[0].sourceIdentity, light);
    EXPECT_EQ(bound->slots[0].radius, 300.0f);
}

}  // namespace
