// Frame plans follow the route's owners and fall back to the guest for subsystems past the last one;
// profile validation reports its first fault, in a fixed order of checks, with its own message.

#include <string>

#include <gtest/gtest.h>

#include "game/ui_model/UiBackend.h"

namespace {

using wexor::ui::BuildFramePlan;
using wexor::ui::BuildWexorNativeUiProfile;
using wexor::ui::UiBackendProfile;
using wexor::ui::UiExecutionOwner;
using wexor::ui::UiFramePlan;
using wexor::ui::UiSubsystem;
using wexor::ui::ValidateUiBackendProfile;

constexpr auto kGuest = UiExecutionOwner::Guest;
constexpr auto kNative = UiExecutionOwner::Native;
constexpr auto kInvalidOwner = static_cast<UiExecutionOwner>(2);

UiBackendProfile AllNativeProfile() {
    UiBackendProfile profile = BuildWexorNativeUiProfile();
    profile.id = "all-native";
    for (auto& route : profile.routes) {
        route.state_owner = route.update_owner = route.input_owner = route.presentation_owner = kNative;
    }
    return profile;
}

std::string ValidationError(const UiBackendProfile& profile) {
    std::string error = "untouched";
    EXPECT_FALSE(ValidateUiBackendProfile(profile, &error));
    return error;
}

TEST(UiBackendTest, SubsystemsPastTheLastRunInTheGuestWhateverTheProfile) {
    const UiBackendProfile profile = AllNativeProfile();
    for (const std::uint8_t subsystem : {10, 255}) {
        const UiFramePlan plan = BuildFramePlan(profile, static_cast<UiSubsystem>(subsystem));
        EXPECT_TRUE(plan.guest_state && plan.guest_update && plan.guest_input && plan.guest_presentation)
            << int(subsystem);
        EXPECT_FALSE(plan.native_state || plan.native_update || plan.native_input || plan.native_presentation)
            << int(subsystem);
    }
}

TEST(UiBackendTest, EachFlagFollowsItsOwnOwnerAndAnInvalidOwnerSetsNeither) {
    UiBackendProfile profile = BuildWexorNativeUiProfile();
    auto& route = profile.routes[static_cast<std::size_t>(UiSubsystem::Map)];
    route.state_owner = kNative;
    route.update_owner = kGuest;
    route.input_owner = kNative;
    route.presentation_owner = kInvalidOwner;

    const UiFramePlan plan = BuildFramePlan(profile, UiSubsystem::Map);
    EXPECT_FALSE(plan.guest_state);
    EXPECT_TRUE(plan.native_state);
    EXPECT_TRUE(plan.guest_update);
    EXPECT_FALSE(plan.native_update);
    EXPECT_FALSE(plan.guest_input);
    EXPECT_TRUE(plan.native_input);
    EXPECT_FALSE(plan.guest_presentation);
    EXPECT_FALSE(plan.native_presentation);

    EXPECT_EQ(ValidationError(profile), "UI backend route has an invalid execution owner");
}

TEST(UiBackendTest, TheNativeProfileIsValidAndRunsEverythingInTheGuest) {
    const UiBackendProfile profile = BuildWexorNativeUiProfile();
    EXPECT_EQ(profile.id, "wexor-native");
    std::string error;
    EXPECT_TRUE(ValidateUiBackendProfile(profile, &error));
    EXPECT_TRUE(ValidateUiBackendProfile(profile));
    EXPECT_EQ(error, "");
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(profile.routes[i].subsystem, static_cast<UiSubsystem>(i));
        const UiFramePlan plan = BuildFramePlan(profile, static_cast<UiSubsystem>(i));
        EXPECT_TRUE(plan.guest_state && plan.guest_update && plan.guest_input && plan.guest_presentation) << i;
        EXPECT_FALSE(plan.native_state || plan.native_update || plan.native_input || plan.native_presentation) << i;
    }
    EXPECT_TRUE(ValidateUiBackendProfile(AllNativeProfile()));
}

TEST(UiBackendTest, ValidationReportsTheFirstFaultInItsOrder) {
    // Route 3 naming subsystem 4 fails on the order even with a bad owner on the same route.
    UiBackendProfile misordered = BuildWexorNativeUiProfile();
    misordered.routes[3].subsystem = UiSubsystem::QuestStatus;
    EXPECT_EQ(ValidationError(misordered), "UI backend routes must contain every subsystem in canonical order");
    misordered.routes[3].update_owner = kInvalidOwner;
    EXPECT_EQ(ValidationError(misordered), "UI backend routes must contain every subsystem in canonical order");

    // A bad owner on an earlier route is found before the order of a later one.
    UiBackendProfile earlierOwner = misordered;
    earlierOwner.routes[1].input_owner = static_cast<UiExecutionOwner>(0xFF);
    EXPECT_EQ(ValidationError(earlierOwner), "UI backend route has an invalid execution owner");

    // The empty id comes before any route.
    UiBackendProfile unnamed = earlierOwner;
    unnamed.id.clear();
    EXPECT_EQ(ValidationError(unnamed), "UI backend profile id is required");

    // Without an error string the answer is the same.
    EXPECT_FALSE(ValidateUiBackendProfile(unnamed));
}

}  // namespace
