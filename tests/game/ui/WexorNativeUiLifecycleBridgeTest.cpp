// The UI lifecycle bridge over a synthetic guest image: which block entries it matches and what it counts,
// the one capture per host frame, the predicates on the captured state, the pause-shared textures, the
// version-choice selector, the shadow presentation and the reset after a state load.

#include "game/ui/WexorNativeUiLifecycleBridge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/ui_model/contracts/UiFunctionContract.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::ui::UiPauseSharedTextureSlot;
using wexor::ui::UiSeamPhase;
using wexor::ui::UiSubsystem;
using WexorNativeGame::NativeOmoteUraSelectorState;
using WexorNativeGame::NativeUiLifecycleObservation;
using WexorNativeGame::WexorNativeUiLifecycleBridge;
using WexorTestSupport::GuestImageBuilder;

// The 63 entry PCs in ascending order.
constexpr std::array<std::uint32_t, 63> kSortedEntryPcs = {
    0x2D7974, 0x2D7A78, 0x2D7C28, 0x2E2E60, 0x2E9B4C, 0x2EB05C, 0x2EBA9C, 0x2EC3E4, 0x316CEC, 0x33187C, 0x33C1B8,
    0x33C20C, 0x33C25C, 0x33C730, 0x34BE04, 0x353998, 0x355830, 0x35D190, 0x377A04, 0x41DEF0, 0x41E968, 0x41EC50,
    0x42401C, 0x424324, 0x424C20, 0x424F20, 0x425164, 0x4252BC, 0x427CE4, 0x42B9F4, 0x42D0E4, 0x42DA14, 0x42DDA8,
    0x42DF3C, 0x42F5A8, 0x42F9A8, 0x4338EC, 0x433AB4, 0x434C80, 0x438740, 0x4392C8, 0x4456A8, 0x449A38, 0x44E0D4,
    0x45554C, 0x45598C, 0x457318, 0x4596D0, 0x45ACCC, 0x46345C, 0x4676A4, 0x4682A0, 0x469B70, 0x46ACB8, 0x46B114,
    0x46B554, 0x470DF0, 0x4715C0, 0x475CA8, 0x476E1C, 0x47A940, 0x480BD8, 0x4C1044,
};

// Guest places of the captured values the predicates look at.
constexpr std::uint32_t kPauseOpenWord = 0x005043E8;    // pause shell + 0x14
// File select and name entry count as front-end presentation only with a high enough value here:
// in the table below 2 and 3 pass, 1 does not.
constexpr std::uint32_t kSaveWord14E4 = 0x00588E3C;     // live save record + 0x14E4
constexpr std::uint32_t kFileSelectState = 0x00504FB0;  // file select + 0x10
constexpr std::uint32_t kNameEntryState = 0x005077F4;   // name entry + 0x04
// Nonzero when there is a selector; the tests use both 1 and 3. The actor's address is in the next
// word.
constexpr std::uint32_t kSelectorPresent = 0x005043F4;
constexpr std::uint32_t kSelectorActor = 0x0050BB50;
// Used where a test wants the HUD marked active along with the capture.
constexpr std::uint32_t kHudUpdatePc = 0x2D7974;   // gameplay HUD, update, replaceable
// Used where a test wants a capture without the HUD becoming active.
constexpr std::uint32_t kItemsResetPc = 0x2EB05C;  // items, reset, replaceable

// The list must be in ascending order without gaps or extras, since the expected table is compared
// element by element.
TEST(WexorNativeUiLifecycleBridgeTest, GuestEntryPointsAreTheContractPcsSorted) {
    const std::vector<std::uint32_t>& entries = WexorNativeUiLifecycleBridge::GuestEntryPoints();
    ASSERT_EQ(entries.size(), 63u);
    EXPECT_EQ(entries.front(), 0x2D7974u);
    EXPECT_EQ(entries.back(), 0x4C1044u);
    // The form of std::equal with both ends also compares the lengths.
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), kSortedEntryPcs.begin(), kSortedEntryPcs.end()));
}

// A bridge over an otherwise zeroed guest image. image must stay declared before bridge, which is
// built on its memory.
class BridgeTest : public ::testing::Test {
protected:
    // A selector actor with its backdrop texture object at +0x498.
    std::uint32_t BuildSelector(std::uint8_t state, std::uint8_t selection, std::uint8_t active,
                                std::uint32_t backdropObject) {
        // 0x500 bytes reach past the backdrop pointer, which ends at 0x49C.
        const std::uint32_t actor = image.Allocate(0x500);
        image.Write8(actor + 4, state);
        image.Write8(actor + 5, selection);
        image.Write8(actor + 6, active);
        image.Write32(actor + 0x498, backdropObject);
        // Both words are needed: the flag saying that a selector exists and the pointer to it.
        image.Write32(kSelectorPresent, 1);
        image.Write32(kSelectorActor, actor);
        return actor;
    }

    // A new host frame whose first matched entry captures.
    void CaptureFrame(std::uint32_t frame) {
        // Beginning a frame captures nothing by itself; it only lets the next matched entry do so.
        // The entry used here also marks the HUD as active.
        bridge.BeginHostFrame(frame);
        ASSERT_TRUE(bridge.ObserveGuestEntry(kHudUpdatePc).matched);
    }

    GuestImageBuilder image;
    WexorNativeUiLifecycleBridge bridge{image.Memory()};
};

// Four entries are observed in one frame, so the counters add up while the state is captured once;
// the misses afterwards must leave those counters as they are.
TEST_F(BridgeTest, MatchedEntriesFollowTheirContractAndThePlanAndAMissTouchesNothing) {
    const struct {
        std::uint32_t pc;
        UiSubsystem subsystem;
        UiSeamPhase phase;
    } cases[] = {
        {0x2D7974, UiSubsystem::GameplayHud, UiSeamPhase::Update},  // replaceable: guest_update of the plan
        {0x34BE04, UiSubsystem::GameplayHud, UiSeamPhase::Action},  // an action always runs
        {0x2E2E60, UiSubsystem::GameplayHud, UiSeamPhase::Update},  // retained ordering owner
        {0x2EB05C, UiSubsystem::Items, UiSeamPhase::Reset},
    };
    bridge.BeginHostFrame(7);
    std::uint64_t matched = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pc);
        const NativeUiLifecycleObservation observation = bridge.ObserveGuestEntry(c.pc);
        ++matched;
        ASSERT_TRUE(observation.matched);
        ASSERT_NE(observation.contract, nullptr);
        EXPECT_EQ(observation.contract->guest_pc, c.pc);
        EXPECT_EQ(observation.contract->subsystem, c.subsystem);
        EXPECT_EQ(observation.contract->phase, c.phase);
        // The integrated runtime keeps every owner in the guest.
        EXPECT_TRUE(observation.plan.guest_update && !observation.plan.native_presentation);
        EXPECT_TRUE(observation.guest_runs);
        EXPECT_EQ(bridge.Stats().matched_entries, matched);
        EXPECT_EQ(bridge.Stats().last_guest_entry, c.pc);
        EXPECT_EQ(bridge.LastObservedSubsystem(), c.subsystem);
        EXPECT_TRUE(bridge.ActiveSubsystems()[static_cast<std::size_t>(c.subsystem)]);
    }
    const auto& stats = bridge.Stats();
    EXPECT_EQ(stats.guest_routed_entries, 4u);
    EXPECT_EQ(stats.host_routed_entries, 0u);
    // Index 0 is the gameplay HUD, which owns the first three cases; the fourth belongs to the
    // items.
    EXPECT_EQ(stats.calls_by_subsystem[0], 3u);
    EXPECT_EQ(stats.calls_by_subsystem[static_cast<std::size_t>(UiSubsystem::Items)], 1u);
    EXPECT_EQ(stats.calls_by_phase[static_cast<std::size_t>(UiSeamPhase::Update)], 2u);
    EXPECT_EQ(stats.calls_by_phase[static_cast<std::size_t>(UiSeamPhase::Action)], 1u);
    EXPECT_EQ(stats.calls_by_phase[static_cast<std::size_t>(UiSeamPhase::Reset)], 1u);
    EXPECT_EQ(stats.host_frame, 7u);

    // A PC beside an entry, below the first and above the last.
    for (const std::uint32_t pc : {0x2D7978u, 0x2D7970u, 0x4C1048u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(pc);
        const NativeUiLifecycleObservation miss = bridge.ObserveGuestEntry(pc);
        EXPECT_FALSE(miss.matched);
        EXPECT_TRUE(miss.guest_runs);
        EXPECT_EQ(miss.contract, nullptr);
        // A miss answers with a plan that leaves everything to the guest, so a caller can follow
        // it without checking matched first. The contract, however, is null.
        EXPECT_TRUE(miss.plan.guest_state && miss.plan.guest_update && miss.plan.guest_input &&
                    miss.plan.guest_presentation);
        EXPECT_FALSE(miss.plan.native_state || miss.plan.native_update || miss.plan.native_input ||
                     miss.plan.native_presentation);
    }
    EXPECT_EQ(bridge.Stats().matched_entries, 4u);
    // Still the last matched entry, not the last PC asked about.
    EXPECT_EQ(bridge.Stats().last_guest_entry, 0x2EB05Cu);
    EXPECT_EQ(bridge.Stats().state_captures, 1u);
}

TEST_F(BridgeTest, TheStateIsCapturedOncePerHostFrame) {
    EXPECT_FALSE(bridge.SemanticStateCaptured());
    bridge.BeginHostFrame(1);
    ASSERT_TRUE(bridge.ObserveGuestEntry(kHudUpdatePc).matched);
    ASSERT_TRUE(bridge.ObserveGuestEntry(kItemsResetPc).matched);
    EXPECT_EQ(bridge.Stats().state_captures, 1u);
    EXPECT_TRUE(bridge.SemanticStateCaptured());
    // Kept to compare with the second frame, as the counter adds up over captures.
    const std::uint64_t read = bridge.Stats().fields_read;
    EXPECT_GT(read, 200u) << "the mapped globals read";
    EXPECT_EQ(bridge.Stats().fields_missing, 0u);
    EXPECT_EQ(bridge.Runtime().Stats().observed_states, 1u) << "the router passed the capture on";

    bridge.BeginHostFrame(2);
    ASSERT_TRUE(bridge.ObserveGuestEntry(kItemsResetPc).matched);
    EXPECT_EQ(bridge.Stats().state_captures, 2u);
    // The second capture reads the same set of fields, so the total doubles.
    EXPECT_EQ(bridge.Stats().fields_read, 2 * read);
    // The new observation frame began with that entry: the HUD of the last frame is no longer active.
    EXPECT_FALSE(bridge.NativeGameplayPresentationActive());
    EXPECT_TRUE(bridge.ActiveSubsystems()[static_cast<std::size_t>(UiSubsystem::Items)]);
}

// The composition block is reported through its own call. It starts an observation frame and sets
// the HUD flag, but is neither a matched entry nor a reason to capture.
TEST_F(BridgeTest, TheCompositionBlockAloneMarksTheHudWithoutCountingOrCapturing) {
    bridge.BeginHostFrame(1);
    ASSERT_TRUE(bridge.ObserveGuestEntry(kItemsResetPc).matched);
    bridge.BeginHostFrame(2);
    bridge.ObserveGameplayComposition();
    EXPECT_TRUE(bridge.NativeGameplayPresentationActive());
    EXPECT_FALSE(bridge.ActiveSubsystems()[static_cast<std::size_t>(UiSubsystem::Items)]) << "a new frame";
    EXPECT_EQ(bridge.LastObservedSubsystem(), UiSubsystem::GameplayHud);
    // Both counts are still those of frame 1.
    EXPECT_EQ(bridge.Stats().matched_entries, 1u);
    EXPECT_EQ(bridge.Stats().state_captures, 1u);
    // A frame without any observation keeps the flags of the last one.
    bridge.BeginHostFrame(3);
    // The flags are cleared by the first observation of a frame and not by BeginHostFrame, so a
    // frame in which nothing ran shows the previous state.
    EXPECT_TRUE(bridge.NativeGameplayPresentationActive());

    // The same holds for a bridge that has neither begun a host frame nor captured anything.
    WexorNativeUiLifecycleBridge fresh(image.Memory());
    fresh.ObserveGameplayComposition();
    EXPECT_TRUE(fresh.NativeGameplayPresentationActive());
    EXPECT_EQ(fresh.Stats().matched_entries, 0u);
    EXPECT_EQ(fresh.Stats().state_captures, 0u);
}

TEST_F(BridgeTest, OnlyTheMagicCompositeBeginsTheNativeHudPresentation) {
    bridge.BeginHostFrame(1);
    EXPECT_TRUE(WexorNativeGame::BeginsNativeGameplayUiPresentation(bridge.ObserveGuestEntry(0x4596D0)));
    EXPECT_FALSE(WexorNativeGame::BeginsNativeGameplayUiPresentation(bridge.ObserveGuestEntry(0x45ACCC)));
    // Four bytes past the right entry: the observation has no contract, and the function must cope
    // with that.
    EXPECT_FALSE(WexorNativeGame::BeginsNativeGameplayUiPresentation(bridge.ObserveGuestEntry(0x4596D4)));
    int qualifying = 0;
    // Goes through the whole table to show that no second entry qualifies.
    for (const std::uint32_t pc : kSortedEntryPcs) {
        qualifying += WexorNativeGame::BeginsNativeGameplayUiPresentation(bridge.ObserveGuestEntry(pc)) ? 1 : 0;
    }
    EXPECT_EQ(qualifying, 1);
}

TEST_F(BridgeTest, PredicatesFollowTheCapturedState) {
    // The rules the cases spell out: a selector is presented in states 3 to 8; file select or name
    // entry need a save word of 2 or more to count as front end; touch is active for an open pause
    // shell or an active front end. A subsystem's own flag ignores the save word, as in "file
    // select without the save word".
    const struct {
        const char* name;
        std::uint32_t pauseOpen, word14e4, fileSelect, nameEntry;
        std::optional<std::uint8_t> selectorState;  // a running selector actor in that state
        bool touch, frontend, fileSelectActive, nameEntryActive;
        std::uint64_t versionCaptures;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, std::nullopt, false, false, false, false, 0},
        {"pause open", 1, 0, 0, 0, std::nullopt, true, false, false, false, 0},
        {"selector prompting", 0, 0, 0, 0, 2, false, false, false, false, 0},
        {"selector presented", 0, 0, 0, 0, 3, true, true, false, false, 1},
        {"selector last state", 0, 0, 0, 0, 8, true, true, false, false, 1},
        {"selector past", 0, 0, 0, 0, 9, false, false, false, false, 0},
        {"file select over a save", 0, 2, 5, 0, std::nullopt, true, true, true, false, 0},
        {"name entry over a save", 0, 3, 0, 1, std::nullopt, true, true, false, true, 0},
        {"file select without the save word", 0, 1, 5, 0, std::nullopt, false, false, true, false, 0},
        {"save word alone", 0, 2, 0, 0, std::nullopt, false, false, false, false, 0},
        {"prompting selector over file select", 0, 2, 5, 0, 2, true, true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case, so no word or actor from an earlier one remains.
        GuestImageBuilder caseImage;
        caseImage.Write32(kPauseOpenWord, c.pauseOpen);
        caseImage.Write32(kSaveWord14E4, c.word14e4);
        caseImage.Write32(kFileSelectState, c.fileSelect);
        caseImage.Write32(kNameEntryState, c.nameEntry);
        if (c.selectorState) {
            const std::uint32_t actor = caseImage.Allocate(0x500);
            caseImage.Write8(actor + 4, *c.selectorState);
            // The selection is 1, which the statistics must report once the choice has been
            // presented.
            caseImage.Write8(actor + 5, 1);
            caseImage.Write8(actor + 6, 1);
            caseImage.Write32(kSelectorPresent, 1);
            caseImage.Write32(kSelectorActor, actor);
        }
        WexorNativeUiLifecycleBridge caseBridge(caseImage.Memory());
        EXPECT_FALSE(caseBridge.NativeTouchPresentationActive()) << "nothing captured yet";
        caseBridge.BeginHostFrame(1);
        // Entering through the items shows that the predicates depend on the captured state and
        // not on which entry triggered the capture.
        ASSERT_TRUE(caseBridge.ObserveGuestEntry(kItemsResetPc).matched);
        EXPECT_EQ(caseBridge.NativeTouchPresentationActive(), c.touch);
        EXPECT_EQ(caseBridge.NativeFrontendPresentationActive(), c.frontend);
        EXPECT_EQ(caseBridge.NativePresentationActive(UiSubsystem::FileSelect), c.fileSelectActive);
        EXPECT_EQ(caseBridge.NativePresentationActive(UiSubsystem::NameEntry), c.nameEntryActive);
        // Holds even for the case with the pause open: the shell itself is not presented natively,
        // although touch is.
        EXPECT_FALSE(caseBridge.NativePresentationActive(UiSubsystem::PauseShell));
        EXPECT_EQ(caseBridge.Stats().version_choice_captures, c.versionCaptures);
        // -1 means that no choice has been captured yet; 0 would be a valid selection.
        EXPECT_EQ(caseBridge.Stats().version_choice_last_selection, c.versionCaptures != 0 ? 1 : -1);
        EXPECT_FALSE(caseBridge.NativeVersionChoiceAwaitingReveal());
        EXPECT_FALSE(caseBridge.NativeVersionChoicePrompting());
        caseBridge.RevealNativeVersionChoice();
        // Revealing does nothing unless a choice is waiting for it, so the counter stays at 0 for
        // every case.
        EXPECT_EQ(caseBridge.Stats().version_choice_reveals, 0u);
    }
}

TEST_F(BridgeTest, TheBackdropAddressIsGivenOnlyWhileTheChoiceIsPresentedWithABackdrop) {
    // State 4 lies within the presented range and the active byte is set, so only the backdrop is
    // missing.
    const std::uint32_t actor = BuildSelector(4, 0, 1, 0);
    CaptureFrame(1);
    EXPECT_TRUE(bridge.NativeFrontendPresentationActive());
    EXPECT_EQ(bridge.NativeVersionChoiceBackdropGuestAddress(), std::nullopt) << "no backdrop object";

    image.Write32(actor + 0x498, image.BuildTextureObject(0x08300000));
    CaptureFrame(2);
    EXPECT_EQ(bridge.NativeVersionChoiceBackdropGuestAddress(), 0x08300000u);

    // The state byte is still 4: a selector that is not active does not count as presented,
    // whatever its state.
    image.Write8(actor + 6, 0);  // the selector stopped
    CaptureFrame(3);
    EXPECT_EQ(bridge.NativeVersionChoiceBackdropGuestAddress(), std::nullopt);
    // Frames 1 and 2 count even though the first had no backdrop; frame 3 does not.
    EXPECT_EQ(bridge.Stats().version_choice_captures, 2u);
}

// Separates two kinds of failure: an unreadable backdrop only zeroes its own field, while an
// unreadable actor fails the whole read.
TEST(NativeOmoteUraSelectorStateTest, ReadsTheActorAndToleratesAnUnreadableBackdrop) {
    GuestImageBuilder image;
    NativeOmoteUraSelectorState selector;
    // Dirtied on purpose, so the comparison shows that a successful read without an actor resets
    // the record.
    selector.state = 9;
    ASSERT_TRUE(WexorNativeGame::ReadNativeOmoteUraSelectorState(image.Memory(), &selector));
    EXPECT_EQ(selector, NativeOmoteUraSelectorState{}) << "no actor: everything 0";

    const std::uint32_t actor = image.Allocate(0x500);
    image.Write8(actor + 4, 5);
    image.Write8(actor + 5, 1);
    image.Write8(actor + 6, 1);
    image.Write32(actor + 0x498, 0x20000000);  // not mapped
    // 3 rather than 1, to show that the presence word is tested for nonzero.
    image.Write32(0x005043F4, 3);
    image.Write32(0x0050BB50, actor);
    ASSERT_TRUE(WexorNativeGame::ReadNativeOmoteUraSelectorState(image.Memory(), &selector));
    // In order: present, actor address, state, selection, active and backdrop address.
    EXPECT_EQ(selector, (NativeOmoteUraSelectorState{true, actor, 5, 1, 1, 0}));

    image.Write32(actor + 0x498, image.BuildTextureObject(0x08123400));
    ASSERT_TRUE(WexorNativeGame::ReadNativeOmoteUraSelectorState(image.Memory(), &selector));
    EXPECT_EQ(selector.backdrop_texture_address, 0x08123400u);

    // An actor that cannot be read fails and leaves the record as it was.
    image.Write32(0x0050BB50, 0x20000000);
    const NativeOmoteUraSelectorState before = selector;
    EXPECT_FALSE(WexorNativeGame::ReadNativeOmoteUraSelectorState(image.Memory(), &selector));
    EXPECT_EQ(selector, before);
    // A null output is refused with false instead of being written through.
    EXPECT_FALSE(WexorNativeGame::ReadNativeOmoteUraSelectorState(image.Memory(), nullptr));
}

// The reader leaves its record alone on failure, so the bridge has to clear its own copy;
// otherwise frame 2 would go on showing the selector of frame 1.
TEST_F(BridgeTest, AFailedSelectorReadClearsTheSelector) {
    BuildSelector(5, 1, 1, 0);
    CaptureFrame(1);
    ASSERT_NE(bridge.VersionChoiceSelector().instance_address, 0u);
    image.Write32(kSelectorActor, 0x20000000);
    CaptureFrame(2);
    EXPECT_EQ(bridge.VersionChoiceSelector(), NativeOmoteUraSelectorState{});
    EXPECT_FALSE(bridge.NativeFrontendPresentationActive());
}

TEST_F(BridgeTest, PauseSharedTexturesAreReadAnewFromTheSlotTable) {
    // Casts a plain number to the slot type, which allows the out-of-range slot 16 below.
    const auto slot = [](std::uint32_t index) { return static_cast<UiPauseSharedTextureSlot>(index); };
    EXPECT_EQ(bridge.NativePauseSharedTextureIdentity(slot(5)), std::nullopt) << "table word 0";
    // The object is there but its image address is 0, which counts as no texture just like an
    // empty table word.
    const std::uint32_t emptyObject = image.BuildTextureObject(0);
    image.SetPauseSharedTexture(5, emptyObject);
    EXPECT_EQ(bridge.NativePauseSharedTextureIdentity(slot(5)), std::nullopt) << "image word 0";

    const std::uint32_t object = image.BuildTextureObject(0x08200000);
    image.SetPauseSharedTexture(5, object);
    const auto identity = bridge.NativePauseSharedTextureIdentity(slot(5));
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->object_address, object);
    EXPECT_EQ(identity->data_address, 0x08200000u);
    EXPECT_EQ(identity->key, "wexor/native/pause_shared/velloru_page");
    EXPECT_EQ(bridge.NativePauseSharedTextureGuestAddress(slot(5)), 0x08200000u);
    // The overload taking a plain index must agree with the one taking the slot.
    EXPECT_EQ(bridge.NativePauseSharedTextureGuestAddress(5u), 0x08200000u);

    // The game reloads the texture elsewhere: the next call names the new data.
    image.Write32(object + 0x4C, 0x08210000);
    EXPECT_EQ(bridge.NativePauseSharedTextureIdentity(slot(5))->data_address, 0x08210000u);

    // Slot 16 is no slot: nothing is read, even where the word after the table names a texture.
    image.Write32(0x0055B490 + 4 * 16, object);
    EXPECT_EQ(bridge.NativePauseSharedTextureIdentity(slot(16)), std::nullopt);
    EXPECT_EQ(bridge.NativePauseSharedTextureGuestAddress(16u), std::nullopt);
    // An unreadable texture object.
    image.SetPauseSharedTexture(0, 0x20000000);
    EXPECT_EQ(bridge.NativePauseSharedTextureIdentity(slot(0)), std::nullopt);
}

// Building the presentation is what copies the HUD textures into the runtime, and it does so only
// if the state has been captured and the HUD is active in the current frame.
TEST_F(BridgeTest, TheShadowPresentationTakesThisFramesHudTexturesOnlyWhenTheHudRan) {
    // Slot 2 feeds the HUD atlas, slot 10 the item icons and slot 9 the number glyphs.
    image.SetPauseSharedTexture(2, image.BuildTextureObject(0x08100000));
    image.SetPauseSharedTexture(10, image.BuildTextureObject(0x08110000));
    image.SetPauseSharedTexture(9, image.BuildTextureObject(0x08120000));
    // Marks the HUD as active without capturing, so the missing capture alone has to keep the
    // sources empty.
    bridge.ObserveGameplayComposition();
    EXPECT_TRUE(bridge.BuildShadowPresentation(UiSubsystem::GameplayHud).empty()) << "nothing captured";
    EXPECT_EQ(bridge.Runtime().HudTextureSources().hud_atlas.data_address, 0u);

    CaptureFrame(1);
    (void)bridge.BuildShadowPresentation(UiSubsystem::GameplayHud);
    const auto& sources = bridge.Runtime().HudTextureSources();
    EXPECT_EQ(sources.hud_atlas.data_address, 0x08100000u);
    EXPECT_EQ(sources.hud_atlas.key, "wexor/native/pause_shared/pause_top_page");
    EXPECT_EQ(sources.item_icons.data_address, 0x08110000u);
    EXPECT_EQ(sources.number_glyphs.data_address, 0x08120000u);

    // A frame without a HUD entry leaves the sources as they were.
    image.SetPauseSharedTexture(2, image.BuildTextureObject(0x08130000));
    bridge.BeginHostFrame(2);
    ASSERT_TRUE(bridge.ObserveGuestEntry(kItemsResetPc).matched);
    EXPECT_TRUE(bridge.BuildShadowPresentation(UiSubsystem::GameplayHud).empty());
    EXPECT_EQ(bridge.Runtime().HudTextureSources().hud_atlas.data_address, 0x08100000u);
    // A value past index 9, the touch controls in the summary test, gives an empty result instead
    // of an access by that index.
    EXPECT_TRUE(bridge.BuildShadowPresentation(static_cast<UiSubsystem>(10)).empty());
    // A missing texture becomes the empty identity.
    image.SetPauseSharedTexture(10, 0);
    CaptureFrame(3);
    (void)bridge.BuildShadowPresentation(UiSubsystem::GameplayHud);
    EXPECT_EQ(bridge.Runtime().HudTextureSources().hud_atlas.data_address, 0x08130000u);
    EXPECT_TRUE(bridge.Runtime().HudTextureSources().item_icons.key.empty());
}

// The hint is stepped as part of the capture, with bounds read through the chain of pointers built
// here.
TEST_F(BridgeTest, ACaptureStepsTheItemsHintWithTheCursorBounds) {
    // The item cursor: owner -> model -> stream, lane 0 with one quad on the page's half.
    const std::uint32_t owner = image.Allocate(0x10);
    const std::uint32_t model = image.Allocate(0x10);
    const std::uint32_t stream = image.Allocate(0x200);
    // Four quads of 48 bytes.
    const std::uint32_t lane = image.Allocate(192);
    // The presence word and the owner pointer work as a pair, as they do for the selector.
    image.Write32(0x0050672C, 1);
    image.Write32(0x005067A8, owner);
    image.Write32(owner + 4, model);
    image.Write32(model + 4, stream);
    image.Write32(stream + 0x1A0, lane);
    image.WriteQuad(lane, GuestImageBuilder::RectQuad(100.0f, 40.0f, 30.0f, 20.0f));
    for (std::uint32_t quad = 1; quad < 4; ++quad) {  // the other page's half: not counted
        image.WriteQuad(lane + 48 * quad, GuestImageBuilder::RectQuad(400.0f, 0.0f, 10.0f, 10.0f));
    }
    CaptureFrame(1);
    const auto& hint = bridge.ItemsHintState();
    EXPECT_TRUE(hint.has_last);
    // The quad runs from x 100 to 130, so its centre is 115; the hint holds it shifted right by
    // 84. The width of 30 is not scaled.
    EXPECT_FLOAT_EQ(hint.last_bounds.center_x, 115.0f + 84.0f);
    EXPECT_FLOAT_EQ(hint.last_bounds.width, 30.0f);

    // A cursor that cannot be read makes default bounds: the hint forgets the cursor.
    image.Write32(0x005067A8, 0x20000000);
    // The failed read does not stop the capture; it only makes the hint drop its last bounds.
    CaptureFrame(2);
    EXPECT_FALSE(bridge.ItemsHintState().has_last);
}

// Setting the input frame is also what steps the song browser, so a held flag must have no effect
// while the page is inactive.
TEST_F(BridgeTest, TheInputFrameStepsTheSongBrowserOnlyWhileTheSongPageReads) {
    WexorNativeGame::TopScreenExtendedInputFrame frame;
    frame.flags[15] = 1;
    bridge.SetTopScreenInputFrame(frame);
    EXPECT_EQ(bridge.TopScreenInputFrame().flags, frame.flags);
    // The zero image has no game context: the page reads as inactive and nothing changes.
    EXPECT_EQ(bridge.velloru_browser.selected, -2);
    EXPECT_EQ(bridge.TakePendingVelloruGuideSound(), 0u);
    // Set by hand, because the inactive page raises no request of its own. Taking it returns the
    // value and clears the field.
    bridge.velloru_browser.soundRequest = 0x01000498;
    EXPECT_EQ(bridge.TakePendingVelloruGuideSound(), 0x01000498u);
    EXPECT_EQ(bridge.TakePendingVelloruGuideSound(), 0u) << "taken once";

    // The same edge goes to both setters. Clearing the first must leave the second alone, as they
    // are separate values.
    std::optional<WexorNativeGame::TopScreenPauseEdgeGeometry> edge = WexorNativeGame::TopScreenPauseEdgeGeometry{};
    bridge.SetTopScreenPauseEdgePresentation(edge);
    bridge.SetTopScreenPausePageRedrawEdgePresentation(edge);
    EXPECT_TRUE(bridge.TopScreenPauseEdge().has_value());
    bridge.SetTopScreenPauseEdgePresentation(std::nullopt);
    EXPECT_FALSE(bridge.TopScreenPauseEdge().has_value());
    EXPECT_TRUE(bridge.TopScreenPausePageRedrawEdge().has_value());
}

// Gives nearly everything a value that differs from its default, resets, and checks which values
// return to the default and which stay.
TEST_F(BridgeTest, AResetAfterAStateLoadForgetsTheOldGameButKeepsWhatItsOwnersRestore) {
    WexorNativeGame::TopScreenUiConfig config;
    // Kept across the reset, and also the source of the projection's visible flag afterwards,
    // which is why that ends up false although it was set to true.
    config.minimap_visible = false;
    bridge.SetTopScreenConfig(config);
    // The bridge only points at this object. The reset reaches through the pointer to clear its
    // picker and hold counters but keeps the pointer itself.
    WexorNativeGame::TopScreenWideItemsRuntime items(image.Memory());
    bridge.wide_items = &items;
    image.SetPauseSharedTexture(2, image.BuildTextureObject(0x08100000));
    // The pause word and the selector stay in guest memory across the reset, so the next capture
    // finds them again.
    image.Write32(kPauseOpenWord, 1);
    BuildSelector(4, 1, 1, image.BuildTextureObject(0x08300000));
    CaptureFrame(41);
    (void)bridge.BuildShadowPresentation(UiSubsystem::GameplayHud);
    ASSERT_TRUE(bridge.NativeTouchPresentationActive());
    // Shows that a choice was really captured, so the -1 after the reset is a change.
    ASSERT_EQ(bridge.Stats().version_choice_last_selection, 1);
    bridge.TopScreenPauseProjection().visible = true;
    bridge.TopScreenPauseProjection().offset_y = 3000.0f;
    bridge.SetTopScreenPauseEdgePresentation(WexorNativeGame::TopScreenPauseEdgeGeometry{});
    bridge.pause_menu_observed = true;
    bridge.quest_b_button_copies.resize(2);
    bridge.touch_copy_state = {true, true};
    bridge.view_alpha = 0.72f;
    bridge.velloru_browser.selected = 3;
    bridge.dpad_picker_hold_cursor.segment_count = 5;
    items.picker.phase = 2;
    items.shortcuts.holdCount = 4;
    items.gearHoldSlot = 3;
    items.gearHoldCount = 9;
    WexorNativeGame::TopScreenExtendedInputFrame frame;
    frame.flags[3] = 1;
    bridge.SetTopScreenInputFrame(frame);

    // The number given becomes the current host frame, while the other statistics start over.
    bridge.ResetAfterStateLoad(77);
    EXPECT_FALSE(bridge.NativeGameplayPresentationActive());
    EXPECT_FALSE(bridge.NativeTouchPresentationActive());
    EXPECT_FALSE(bridge.NativeFrontendPresentationActive());
    EXPECT_EQ(bridge.NativeVersionChoiceBackdropGuestAddress(), std::nullopt);
    EXPECT_EQ(bridge.Stats().matched_entries, 0u);
    EXPECT_EQ(bridge.Stats().state_captures, 0u);
    EXPECT_EQ(bridge.Stats().version_choice_last_selection, -1);
    EXPECT_EQ(bridge.Stats().host_frame, 77u);
    EXPECT_EQ(bridge.VersionChoiceSelector(), NativeOmoteUraSelectorState{});
    EXPECT_FALSE(bridge.LastObservedSubsystem().has_value());
    EXPECT_EQ(bridge.Runtime().HudTextureSources().hud_atlas.data_address, 0u) << "a fresh runtime";
    EXPECT_EQ(bridge.Runtime().Stats().observed_states, 0u);
    EXPECT_FALSE(bridge.TopScreenPauseProjection().visible) << "the minimap flag of the configuration";
    EXPECT_EQ(bridge.TopScreenPauseProjection().offset_y, 0.0f);
    EXPECT_FALSE(bridge.TopScreenPauseEdge().has_value());
    EXPECT_FALSE(bridge.pause_menu_observed);
    EXPECT_EQ(bridge.touch_copy_state.latch, false);
    EXPECT_EQ(bridge.touch_copy_state.nested_owner_seen, false);
    EXPECT_EQ(bridge.view_alpha, 1.0f);
    // -2 is the browser's initial value, the same one the input-frame test sees on a new bridge.
    EXPECT_EQ(bridge.velloru_browser.selected, -2);
    EXPECT_EQ(bridge.dpad_picker_hold_cursor.segment_count, 0u);
    EXPECT_EQ(bridge.dpad_picker_hold_cursor.mode, 1.0f);
    // Reached through wide_items. The hold fields go back to their idle values, where -1 means no
    // slot or no count running and gearHoldCount is simply 0.
    EXPECT_EQ(items.picker.phase, 0u);
    EXPECT_EQ(items.shortcuts.holdCount, -1);
    EXPECT_EQ(items.gearHoldSlot, -1);
    EXPECT_EQ(items.gearHoldCount, 0);
    // Left to their owners.
    EXPECT_EQ(bridge.wide_items, &items);
    // Only the container is checked here: its size of 2 must survive.
    EXPECT_EQ(bridge.quest_b_button_copies.size(), 2u);
    EXPECT_EQ(bridge.TopScreenInputFrame().flags[3], 1);
    EXPECT_FALSE(bridge.TopScreenConfig().minimap_visible);

    // The first matched entry after the load captures, with no host frame begun since.
    ASSERT_TRUE(bridge.ObserveGuestEntry(kItemsResetPc).matched);
    // The reset has to clear the mark for an already captured frame; otherwise this entry would
    // count as a later one in frame 77 and the predicates would stay empty.
    EXPECT_EQ(bridge.Stats().state_captures, 1u);
    EXPECT_TRUE(bridge.NativeTouchPresentationActive());
}

// Counters that were never touched are written as well, so a reader can rely on every key being
// there.
TEST(WexorNativeUiLifecycleSummaryTest, WritesEveryCounterByItsKeyInFieldOrder) {
    WexorNativeGame::WexorNativeUiLifecycleStats stats;
    stats.matched_entries = 3;
    stats.host_frame = 9;
    // Index 9 must come out under "touch_controls", and phase index 8 on the next line under
    // "action". A shift between enum order and name table would show here.
    stats.calls_by_subsystem[9] = 2;
    stats.calls_by_phase[8] = 1;
    const auto summary = WexorNativeGame::WexorNativeUiLifecycleSummary(stats);
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary.size(), 26u);
    // A JSON object sorted by key would begin with "calls_by_phase", so this also requires a type
    // that keeps insertion order.
    EXPECT_EQ(summary.begin().key(), "topscreen_velloru_frames");
    EXPECT_EQ(summary["matched_entries"], 3);
    // Set by the default of the statistics and not by this test.
    EXPECT_EQ(summary["version_choice_last_selection"], -1);
    // The host frame is a position and not a counter, so it is left out although it was set to 9.
    EXPECT_FALSE(summary.contains("host_frame"));
    EXPECT_EQ(summary["calls_by_subsystem"]["touch_controls"], 2);
    EXPECT_EQ(summary["calls_by_phase"]["action"], 1);
    // All ten phases are listed, although only one of them has a count.
    EXPECT_EQ(summary["calls_by_phase"].size(), 10u);
}

}  // namespace
