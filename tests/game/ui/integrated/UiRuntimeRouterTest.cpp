// The router over a counting backend: the frame plan decides whether the backend is asked for an intent
// or for primitives at all, and what the guest keeps.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/integrated/OrbinIntegratedUiRuntime.h"
#include "game/ui/integrated/UiRuntimeRouter.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace {

using wexor::ui::UiBackend;
using wexor::ui::UiBackendIntent;
using wexor::ui::UiBackendProfile;
using wexor::ui::UiBackendStateView;
using wexor::ui::UiExecutionOwner;
using wexor::ui::UiFramePlan;
using wexor::ui::UiInputEvent;
using wexor::ui::UiPrimitive;
using wexor::ui::UiRuntimeRouter;
using wexor::ui::UiSubsystem;
using wexor::ui::WexorUiSemanticState;

// Answers with a set intent and one primitive, and counts every call.
class CountingBackend final : public UiBackend {
public:
    // Keeps its own copy of the profile, so each test chooses the routes and the backend plans
    // from them.
    explicit CountingBackend(UiBackendProfile profile) : profile_(std::move(profile)) {}

    const UiBackendProfile& Profile() const override { return profile_; }
    // Counts the request, then derives the plan from the stored profile with the shared builder,
    // so the router sees plans made by the real rules and not hand-written ones.
    UiFramePlan PlanFrame(UiSubsystem subsystem) const override {
        ++plans;
        return wexor::ui::BuildFramePlan(profile_, subsystem);
    }
    // Keeps the pointer and not a copy, which lets a test check that the very same state arrived.
    // It is valid only while the caller's state lives.
    void ObserveState(UiBackendStateView state) override {
        ++observations;
        observed = state.state;
    }
    UiBackendIntent HandleInput(const UiInputEvent&) override {
        ++inputs;
        return intent;
    }
    void AppendPresentation(UiSubsystem subsystem, UiBackendStateView state,
                            std::vector<UiPrimitive>& primitives) const override {
        ++presentations;
        presented = state.state;
        UiPrimitive primitive;
        primitive.subsystem = subsystem;
        primitives.push_back(primitive);
    }

    // Holds something by default, so a router that asked the backend when it should not would
    // return a visible intent.
    UiBackendIntent intent = wexor::ui::ClosePauseIntent{};
    // Mutable because planning and presenting are const in the interface but must still be
    // counted.
    mutable int plans = 0;
    int observations = 0;
    int inputs = 0;
    mutable int presentations = 0;
    const WexorUiSemanticState* observed = nullptr;
    mutable const WexorUiSemanticState* presented = nullptr;

private:
    UiBackendProfile profile_;
};

// The all-guest profile with the pause shell's input and the items page's presentation native.
UiBackendProfile PartlyNativeProfile() {
    UiBackendProfile profile = wexor::ui::BuildWexorNativeUiProfile();
    profile.id = "test";
    // Each route sets its owners separately, so the pause shell gets native input while its
    // presentation stays with the guest. The items page below is the reverse, and together they
    // show that the router looks at the stage as well as the subsystem.
    profile.routes[static_cast<std::size_t>(UiSubsystem::PauseShell)].input_owner = UiExecutionOwner::Native;
    profile.routes[static_cast<std::size_t>(UiSubsystem::Items)].presentation_owner = UiExecutionOwner::Native;
    return profile;
}

// The backend would answer both requests with something, so the empty results and the two zero
// counts together prove that it was not called, rather than called and ignored.
TEST(UiRuntimeRouterTest, UnderTheAllGuestProfileTheGuestKeepsInputAndPresentationWithoutAskingTheBackend) {
    CountingBackend backend(wexor::ui::BuildWexorNativeUiProfile());
    UiRuntimeRouter router(backend);
    const WexorUiSemanticState state;
    for (std::size_t i = 0; i < wexor::ui::kUiSubsystemCount; ++i) {
        const auto subsystem = static_cast<UiSubsystem>(i);
        const wexor::ui::UiInputRoute route = router.RouteInput({subsystem});
        EXPECT_TRUE(route.guest_handles_input) << i;
        EXPECT_FALSE(route.has_intent) << i;
        EXPECT_EQ(route.intent.index(), 0u) << i;
        EXPECT_TRUE(router.BuildPresentation(subsystem, state).empty()) << i;
    }
    EXPECT_EQ(backend.inputs, 0);
    EXPECT_EQ(backend.presentations, 0);
}

TEST(UiRuntimeRouterTest, NativeRoutesAskTheBackendAndTheIntentCountsOnlyWhenItHoldsSomething) {
    CountingBackend backend(PartlyNativeProfile());
    UiRuntimeRouter router(backend);
    const wexor::ui::UiInputRoute route = router.RouteInput({UiSubsystem::PauseShell});
    EXPECT_FALSE(route.guest_handles_input);
    EXPECT_TRUE(route.has_intent);
    // Index 1 is the close-pause intent set by default in the backend.
    EXPECT_EQ(route.intent.index(), 1u);
    EXPECT_EQ(backend.inputs, 1);

    // Resets the intent to its first alternative, index 0. The backend is still asked, so the
    // input count goes to 2, but the route reports no intent.
    backend.intent = {};
    const wexor::ui::UiInputRoute empty = router.RouteInput({UiSubsystem::PauseShell});
    EXPECT_FALSE(empty.has_intent);
    EXPECT_EQ(backend.inputs, 2);
    // The items page's input stays with the guest.
    EXPECT_TRUE(router.RouteInput({UiSubsystem::Items}).guest_handles_input);
    EXPECT_EQ(backend.inputs, 2);

    WexorUiSemanticState state;
    const std::vector<UiPrimitive> items = router.BuildPresentation(UiSubsystem::Items, state);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subsystem, UiSubsystem::Items);
    // Same address, so the router hands the caller's state through without copying it.
    EXPECT_EQ(backend.presented, &state);
    // Native input does not bring native presentation with it: the list is empty and the
    // presentation count stays at 1.
    EXPECT_TRUE(router.BuildPresentation(UiSubsystem::PauseShell, state).empty());
    EXPECT_EQ(backend.presentations, 1);

    // Observation reaches the backend although this profile leaves the state stage with the guest.
    router.ObserveState(state);
    EXPECT_EQ(backend.observations, 1);
    EXPECT_EQ(backend.observed, &state);
    // Earlier calls may already have asked for plans, so the check uses the difference: one call
    // to the router makes exactly one to the backend.
    const int plans = backend.plans;
    EXPECT_FALSE(router.PlanFrame(UiSubsystem::Items).guest_presentation);
    EXPECT_EQ(backend.plans, plans + 1);
}

// Asked directly, the runtime does append primitives for a file-select or HUD state like this one.
// The lists are empty here because its all-guest plan stops the router before it asks.
TEST(UiRuntimeRouterTest, RoutesToTheIntegratedRuntimeItsObservationsButNoneOfItsScreens) {
    wexor::ui::OrbinIntegratedUiRuntime runtime;
    UiRuntimeRouter router(runtime);
    WexorUiSemanticState state;
    state.file_select.controller_state = {1, wexor::ui::SemanticStatus::Read};
    state.hud.currency = {5, wexor::ui::SemanticStatus::Read};
    router.ObserveState(state);
    // Read from the runtime itself, which shows that the router works on this object and not on a
    // copy. The runtime is declared first and so outlives the router.
    EXPECT_EQ(runtime.Stats().observed_states, 1u);
    EXPECT_EQ(runtime.Stats().active_file_select_states, 1u);
    EXPECT_TRUE(router.BuildPresentation(UiSubsystem::FileSelect, state).empty());
    EXPECT_TRUE(router.BuildPresentation(UiSubsystem::GameplayHud, state).empty());
    EXPECT_TRUE(router.RouteInput({UiSubsystem::NameEntry}).guest_handles_input);
}

}  // namespace
