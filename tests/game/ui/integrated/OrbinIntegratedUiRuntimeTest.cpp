// The integrated UI runtime over hand-made captured states: its all-guest profile, what it keeps of the
// file-select and name-entry screens, the screens it appends per subsystem, its HUD sources and catalog,
// and what a move leaves behind.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/integrated/OrbinIntegratedUiRuntime.h"
#include "game/ui/integrated/WexorNativeUiBackend.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace {

using wexor::ui::kUiSubsystemCount;
using wexor::ui::OrbinIntegratedUiRuntime;
using wexor::ui::OrbinIntegratedUiStats;
using wexor::ui::SemanticStatus;
using wexor::ui::SemanticWord;
using wexor::ui::UiBackend;
using wexor::ui::UiPrimitive;
using wexor::ui::UiSubsystem;
using wexor::ui::WexorHudAssetKind;
using wexor::ui::WexorHudTextureSources;
using wexor::ui::WexorUiSemanticState;

// Builds a captured word the way the tests need it. No value gives a default word, which the
// runtime must treat as unread, while a number is stored as raw unsigned bits and marked Read. A
// negative such as -3 is stored as 0xFFFFFFFD, so the signed values checked later also prove that
// the runtime converts back.
SemanticWord Word(std::optional<std::int32_t> value) {
    if (!value) return {};
    return {static_cast<std::uint32_t>(*value), SemanticStatus::Read};
}

// Takes the backend through its base interface, so the integrated runtime and the native backend
// are held to the same rule. For each subsystem the four guest flags must all be set and the four
// native flags all clear. Checking both sides matters because a plan could otherwise claim two
// owners for one stage.
void ExpectAllGuest(const UiBackend& backend) {
    std::string error;
    // The validator's text is streamed into the failure message, so a rejected profile explains
    // itself.
    EXPECT_TRUE(wexor::ui::ValidateUiBackendProfile(backend.Profile(), &error)) << error;
    for (std::size_t i = 0; i < kUiSubsystemCount; ++i) {
        const auto plan = backend.PlanFrame(static_cast<UiSubsystem>(i));
        EXPECT_TRUE(plan.guest_state && plan.guest_update && plan.guest_input && plan.guest_presentation) << i;
        EXPECT_FALSE(plan.native_state || plan.native_update || plan.native_input || plan.native_presentation) << i;
    }
}

TEST(OrbinIntegratedUiRuntimeTest, StartsAllGuestWithThePauseSharedSourcesAndTheirCatalog) {
    const OrbinIntegratedUiRuntime runtime;
    EXPECT_EQ(runtime.Profile().id, "orbin-integrated-shadow");
    ExpectAllGuest(runtime);
    const WexorHudTextureSources& sources = runtime.HudTextureSources();
    EXPECT_EQ(sources.hud_atlas.key, "wexor/native/pause_shared/pause_top_page");
    EXPECT_EQ(sources.item_icons.key, "wexor/native/pause_shared/item_icons");
    EXPECT_EQ(sources.number_glyphs.key, "wexor/native/pause_shared/number_glyphs");
    // The OR of these four addresses is 0 only if each one is 0, so one comparison covers them:
    // before any source is set, the textures are identified by key alone.
    EXPECT_EQ(sources.hud_atlas.object_address | sources.hud_atlas.data_address | sources.item_icons.data_address |
                  sources.number_glyphs.data_address,
              0u);
    // The full catalog size with all three sources present. Later tests rely on the same figure,
    // and it falls to 180 once the number glyphs are taken away.
    EXPECT_EQ(runtime.Catalog().Size(), 330u);
    EXPECT_FLOAT_EQ(runtime.Layout().canvas.width, 426.66666f);
    const OrbinIntegratedUiStats& stats = runtime.Stats();
    EXPECT_EQ(stats.observed_states, 0u);

    const wexor::ui::WexorNativeUiBackend native;
    EXPECT_EQ(native.Profile().id, "wexor-native");
    ExpectAllGuest(native);
}

TEST(OrbinIntegratedUiRuntimeTest, FileSelectObservationsCountKnownAndActiveStatesAndKeepTheLastKnownValues) {
    struct Step {
        // One observation and the statistics expected after it. The counters are running totals
        // over the rows so far, and a value without its known flag is the one left by an earlier
        // row, so the order of the rows matters.
        const char* name;
        std::optional<std::int32_t> controller;
        std::optional<std::int32_t> slot;
        // Expected after the step.
        std::uint64_t known, active;
        // Describes the latest observation alone: it drops to false as soon as a state arrives
        // without the word, while the value beside it stays.
        bool controller_known;
        std::int32_t controller_value;
        bool slot_known;
        std::int32_t slot_value;
    };
    // The known count rises in rows 1, 2 and 6, where both the controller and the slot are read.
    // The active count rises in rows 1, 5 and 6, where the controller is not 0, with or without a
    // slot. Row 5 therefore leaves known at 2 but takes active from 1 to 2, and row 6 shows that a
    // negative slot still counts as known.
    const Step steps[] = {
        {"active with a slot", 3, 1, 1, 1, true, 3, true, 1},
        {"known but 0, slot known", 0, 2, 2, 1, true, 0, true, 2},
        {"known but 0, slot unknown", 0, std::nullopt, 2, 1, true, 0, false, 2},
        {"nothing known keeps the values", std::nullopt, std::nullopt, 2, 1, false, 0, false, 2},
        {"active without a slot", 5, std::nullopt, 2, 2, true, 5, false, 2},
        {"negative slot", 5, -2, 3, 3, true, 5, true, -2},
    };
    // Declared outside the loop on purpose for the table: a fresh runtime per row would lose the
    // totals and the kept values.
    OrbinIntegratedUiRuntime runtime;
    std::uint64_t observed = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        WexorUiSemanticState state;
        state.file_select.controller_state = Word(step.controller);
        state.file_select.selected_slot = Word(step.slot);
        runtime.ObserveState({&state});
        const OrbinIntegratedUiStats& stats = runtime.Stats();
        // The macro evaluates its arguments once, so the increment is safe here, and each row
        // counts as an observation even when it holds nothing known.
        EXPECT_EQ(stats.observed_states, ++observed);
        EXPECT_EQ(stats.known_file_select_states, step.known);
        EXPECT_EQ(stats.active_file_select_states, step.active);
        EXPECT_EQ(stats.controller_state_known, step.controller_known);
        EXPECT_EQ(stats.controller_state, step.controller_value);
        EXPECT_EQ(stats.selected_slot_known, step.slot_known);
        EXPECT_EQ(stats.selected_slot, step.slot_value);
        EXPECT_EQ(stats.known_name_entry_states, 0u);
    }
    // A view without a state knows nothing.
    runtime.ObserveState({});
    // Six rows plus this empty view make 7. The missing state still counts as observed, clears the
    // known flag and leaves the 5 of the last row in place.
    EXPECT_EQ(runtime.Stats().observed_states, observed + 1);
    EXPECT_FALSE(runtime.Stats().controller_state_known);
    EXPECT_EQ(runtime.Stats().controller_state, 5);
}

// Three observations in a row on one runtime: a full state, a partial one and an empty one. The
// second and third are checked against what the first left behind, so they can't be reordered.
TEST(OrbinIntegratedUiRuntimeTest, NameEntryObservationsKeepEachKnownValueAndTheCursorOnlyWhole) {
    OrbinIntegratedUiRuntime runtime;
    WexorUiSemanticState state;
    auto& entry = state.name_entry;
    entry.controller_state = Word(1);
    entry.keyboard_page = Word(3);
    // A negative column checks the signed reading; it comes back as -3 and not as a huge unsigned
    // number.
    entry.cursor_column = Word(-3);
    entry.cursor_row = Word(4);
    entry.length = Word(5);
    entry.action_choice = Word(2);
    entry.confirmation_choice = Word(1);
    entry.save_commit_timer = Word(30);
    runtime.ObserveState({&state});
    {
        const OrbinIntegratedUiStats& stats = runtime.Stats();
        EXPECT_EQ(stats.known_name_entry_states, 1u);
        EXPECT_EQ(stats.active_name_entry_states, 1u);
        EXPECT_TRUE(stats.name_entry_controller_state_known);
        EXPECT_EQ(stats.name_entry_controller_state, 1);
        EXPECT_EQ(stats.name_entry_keyboard_page, 3);
        EXPECT_TRUE(stats.name_entry_cursor_known);
        EXPECT_EQ(stats.name_entry_cursor_column, -3);
        EXPECT_EQ(stats.name_entry_cursor_row, 4);
        EXPECT_EQ(stats.name_entry_length, 5);
        EXPECT_EQ(stats.name_entry_action_choice, 2);
        EXPECT_EQ(stats.name_entry_confirmation_choice, 1);
        EXPECT_TRUE(stats.name_entry_save_commit_timer_known);
        EXPECT_EQ(stats.name_entry_save_commit_timer, 30);
    }
    // Known but 0; a column without its row; the rest unread.
    WexorUiSemanticState next;
    next.name_entry.controller_state = Word(0);
    next.name_entry.cursor_column = Word(7);
    runtime.ObserveState({&next});
    const OrbinIntegratedUiStats& stats = runtime.Stats();
    // A read controller is enough to count here although most other words are unread. Its value of
    // 0 keeps the active count at 1.
    EXPECT_EQ(stats.known_name_entry_states, 2u);
    EXPECT_EQ(stats.active_name_entry_states, 1u);
    EXPECT_EQ(stats.name_entry_controller_state, 0);
    // The cursor is taken as a pair. The new column 7 has no row, so it is dropped and the old
    // position (-3, 4) stays; storing the column alone would give (7, 4), a position that was in
    // neither state.
    EXPECT_FALSE(stats.name_entry_cursor_known);
    EXPECT_EQ(stats.name_entry_cursor_column, -3);
    EXPECT_EQ(stats.name_entry_cursor_row, 4);
    EXPECT_FALSE(stats.name_entry_keyboard_page_known);
    EXPECT_EQ(stats.name_entry_keyboard_page, 3);
    EXPECT_FALSE(stats.name_entry_length_known);
    EXPECT_EQ(stats.name_entry_length, 5);
    EXPECT_FALSE(stats.name_entry_action_choice_known);
    EXPECT_FALSE(stats.name_entry_confirmation_choice_known);
    EXPECT_FALSE(stats.name_entry_save_commit_timer_known);
    EXPECT_EQ(stats.name_entry_save_commit_timer, 30);
    // Nothing of the name entry known: the counters stay.
    WexorUiSemanticState empty;
    runtime.ObserveState({&empty});
    EXPECT_EQ(runtime.Stats().known_name_entry_states, 2u);
    EXPECT_FALSE(runtime.Stats().name_entry_controller_state_known);
}

// One state holds data for all three presented screens at once, so a screen that ignored the
// requested subsystem would show up in the wrong pass of the loop.
TEST(OrbinIntegratedUiRuntimeTest, PresentsTheHudFileSelectAndNameEntryByTheirSubsystemsOnly) {
    const OrbinIntegratedUiRuntime runtime;
    WexorUiSemanticState state;
    state.hud.currency = {42, SemanticStatus::Read};
    state.file_select.controller_state = Word(1);
    state.name_entry.controller_state = Word(1);
    for (std::size_t i = 0; i < kUiSubsystemCount; ++i) {
        const auto subsystem = static_cast<UiSubsystem>(i);
        SCOPED_TRACE(wexor::ui::UiSubsystemName(subsystem));
        // Starts with one default primitive as a marker, to prove that the runtime appends to the
        // caller's list and neither clears nor overwrites it.
        std::vector<UiPrimitive> primitives(1);
        runtime.AppendPresentation(subsystem, {&state}, primitives);
        const bool presented = subsystem == UiSubsystem::GameplayHud || subsystem == UiSubsystem::FileSelect ||
                               subsystem == UiSubsystem::NameEntry;
        // The comparison works both ways: the three listed subsystems must add something and the
        // others must leave just the marker. It is an ASSERT because the checks below index past
        // the marker.
        ASSERT_EQ(primitives.size() > 1, presented);
        EXPECT_EQ(primitives[0].texture.key, "") << "what was there stays first";
        for (std::size_t p = 1; p < primitives.size(); ++p)
            EXPECT_EQ(primitives[p].subsystem, subsystem);
        if (subsystem == UiSubsystem::GameplayHud) {
            // The currency icon and its digits from the pause-shared textures.
            EXPECT_EQ(primitives[1].texture.key, "wexor/native/pause_shared/pause_top_page");
            EXPECT_EQ(primitives.back().texture.key, "wexor/native/pause_shared/number_glyphs");
        }
        if (subsystem == UiSubsystem::FileSelect)
            EXPECT_EQ(primitives[3].texture.key, "orbin/file_select/title/select_file");
        if (subsystem == UiSubsystem::NameEntry) EXPECT_EQ(primitives[3].texture.key, "orbin/name_entry/title/name");
        // Without a state even the three presented subsystems must add nothing.
        std::vector<UiPrimitive> without_state;
        runtime.AppendPresentation(subsystem, {}, without_state);
        EXPECT_TRUE(without_state.empty());
    }
    // HandleInput is not const, so it needs its own runtime beside the const one above. Index 0 is
    // the intent's first alternative, which the router's tests also treat as holding nothing.
    OrbinIntegratedUiRuntime input;
    EXPECT_EQ(input.HandleInput({UiSubsystem::FileSelect}).index(), 0u) << "no intent";
}

TEST(OrbinIntegratedUiRuntimeTest, HudSourcesRebuildTheCatalogOnlyWhenTheyChange) {
    OrbinIntegratedUiRuntime runtime;
    // The address of the binding storage stands in for "not rebuilt": if equal sources caused a
    // rebuild into new storage, the pointer would differ.
    const auto* first = runtime.Catalog().Bindings().data();
    runtime.SetHudTextureSources(runtime.HudTextureSources());
    EXPECT_EQ(runtime.Catalog().Bindings().data(), first) << "equal sources keep the catalog";

    WexorHudTextureSources moved = runtime.HudTextureSources();
    // Only the item icon address changes, so finding it again in an icon's binding below shows
    // that the catalog was built anew from the new sources.
    moved.item_icons.data_address = 0x1820'0000;
    runtime.SetHudTextureSources(moved);
    EXPECT_EQ(runtime.HudTextureSources().item_icons.data_address, 0x1820'0000u);
    const auto* icon = runtime.Catalog().Find({WexorHudAssetKind::ItemIcon, 3});
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->texture.data_address, 0x1820'0000u);
    // Taken anew after the rebuild. It is not compared with the first pointer, since an allocator
    // may hand out the same address again; the changed binding is the proof of the rebuild.
    const auto* second = runtime.Catalog().Bindings().data();
    runtime.SetHudTextureSources(moved);
    EXPECT_EQ(runtime.Catalog().Bindings().data(), second);

    // Each field of each identity counts; an empty identity gives nothing.
    WexorHudTextureSources changed = moved;
    changed.hud_atlas.object_address = 0x10;
    runtime.SetHudTextureSources(changed);
    // The heart is drawn from the HUD atlas, so it shows the new object address. A comparison that
    // looked at data addresses alone would have missed this change and kept the old catalog.
    EXPECT_EQ(runtime.Catalog().Find({WexorHudAssetKind::Heart, 0})->texture.object_address, 0x10u);
    changed.number_glyphs = {};
    runtime.SetHudTextureSources(changed);
    // Dropping the number glyphs removes 330 - 180 = 150 bindings, digit 80 among them, while
    // those of the other two sources remain.
    EXPECT_EQ(runtime.Catalog().Size(), 180u);
    EXPECT_EQ(runtime.Catalog().Find({WexorHudAssetKind::Digit, 80}), nullptr);
}

// The source first gets values that differ from a fresh runtime's: one observation, controller
// state 2 and atlas address 0x44. Without them a move that did nothing would look the same as one
// that worked.
TEST(OrbinIntegratedUiRuntimeTest, AMoveTakesEverythingAndLeavesTheSourceEmpty) {
    OrbinIntegratedUiRuntime source;
    WexorUiSemanticState state;
    state.file_select.controller_state = Word(2);
    source.ObserveState({&state});
    WexorHudTextureSources sources = source.HudTextureSources();
    sources.hud_atlas.data_address = 0x44;
    source.SetHudTextureSources(sources);

    OrbinIntegratedUiRuntime target;
    // Assigns to an existing runtime, so this runs move assignment and not move construction.
    target = std::move(source);
    EXPECT_EQ(target.Profile().id, "orbin-integrated-shadow");
    EXPECT_EQ(target.Stats().observed_states, 1u);
    EXPECT_EQ(target.Stats().controller_state, 2);
    EXPECT_EQ(target.HudTextureSources().hud_atlas.data_address, 0x44u);
    EXPECT_EQ(target.HudTextureSources().item_icons.key, "wexor/native/pause_shared/item_icons");
    EXPECT_EQ(target.Catalog().Size(), 330u);
    EXPECT_EQ(target.Catalog().Find({WexorHudAssetKind::Heart, 0})->texture.data_address, 0x44u);

    // The language leaves a moved-from standard string valid but unspecified, so the empty keys
    // and id checked here are a promise of the runtime's own move. The source must stay readable
    // afterwards, with a catalog that matches its empty sources.
    EXPECT_TRUE(source.Profile().id.empty());
    EXPECT_TRUE(source.HudTextureSources().hud_atlas.key.empty());
    EXPECT_TRUE(source.HudTextureSources().item_icons.key.empty());
    EXPECT_TRUE(source.HudTextureSources().number_glyphs.key.empty());
    EXPECT_EQ(source.Catalog().Size(), 0u);
    // Copied, not emptied.
    EXPECT_EQ(source.Stats().observed_states, 1u);

    // A fresh runtime over a used one, as after a state load: statistics back to zero.
    target = OrbinIntegratedUiRuntime();
    // The earlier count of 1 and the address 0x44 must both be gone, so nothing of the old target
    // may be merged into the new one.
    EXPECT_EQ(target.Stats().observed_states, 0u);
    EXPECT_EQ(target.HudTextureSources().hud_atlas.data_address, 0u);
    // Moving onto itself keeps it whole.
    OrbinIntegratedUiRuntime& self = target;
    // Source and target are the same object here. Since a move empties its source, one without a
    // check for this case would wipe the runtime; the id and the 330 bindings show that it does
    // not.
    target = std::move(self);
    EXPECT_EQ(target.Profile().id, "orbin-integrated-shadow");
    EXPECT_EQ(target.Catalog().Size(), 330u);
}

}  // namespace
