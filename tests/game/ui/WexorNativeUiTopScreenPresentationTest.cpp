// The bridge's single-screen presentation over a synthetic guest image with the real single-screen
// builders: which steps run under which guest conditions, what the hold cursors and the picker are left
// with, the touch controls' failure path, the quest-status hooks' counters and B-button copies, and the
// hearts and magic meter a play scene with a player reads from the live save record.

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/items/TopScreenDpadPickerPresentation.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/ui/support/TopScreenPlayScene.h"

namespace {

using wexor::ui::UiPrimitive;
using wexor::ui::UiSubsystem;
using wexor::ui::UiTextureIdentity;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kPauseWord = 0x0050A530;
constexpr std::uint32_t kItemPageMode = 0x0050672C;
constexpr std::uint32_t kGearPageMode = 0x00504484;
constexpr std::uint32_t kQuestRenderBufferWord = 0x004FC660;
constexpr std::uint32_t kFileSelectWord = 0x00504FA0;

std::size_t CountKey(const std::vector<UiPrimitive>& list, const std::string& key) {
    std::size_t count = 0;
    for (const UiPrimitive& p : list)
        count += p.texture.key == key ? 1 : 0;
    return count;
}

TopScreenDpadPickerHoldCursor BuiltCursor() {
    TopScreenDpadPickerHoldCursor cursor;
    cursor.segment_count = 3;
    cursor.center_x = 10.0f;
    cursor.mode = 2.0f;
    return cursor;
}

class TopScreenPresentationTest : public ::testing::Test {
protected:
    explicit TopScreenPresentationTest(GuestImageBuilder::Regions regions = {},
                                       std::vector<std::uint32_t> unmapped = {})
        : image(regions, std::move(unmapped)) {}

    void SetTextures() { WexorTestSupport::SetTopScreenPauseSharedTextures(image); }
    // An adult's picker opened from the gear page, whose page stays open.
    void OpenGearPicker() {
        image.Write32(kGearPageMode, 2);
        items.picker.phase = kTopScreenPickerChoosing;
        items.picker.phaseUpdates = 20;
        items.picker.action = TopScreenDpadAction::SwordToggle;
        items.picker.slots = {TopScreenDpadAction::View, TopScreenDpadAction::Velloru,
                              TopScreenDpadAction::DrummetBoots, TopScreenDpadAction::SkiffelBoots};
        items.picker.fromGearPage = true;
        items.pickerDraw.items[2] = 7;
    }
    static TopScreenPauseEdgeGeometry Edge() {
        TopScreenPauseEdgeGeometry edge;
        for (std::size_t i = 0; i < 2; ++i) {
            edge.positions[i] = {static_cast<float>(i) * 300.0f, 0.0f};
            edge.sizes[i] = {20.0f, 240.0f};
            edge.atlas_positions[i] = {0.0f, 0.0f};
            edge.atlas_sizes[i] = {16.0f, 256.0f};
        }
        edge.strength = 1.0f;
        return edge;
    }
    std::size_t PickerPrimitives() const {
        std::vector<UiPrimitive> list;
        TopScreenDpadPickerHoldCursor ring;
        return AppendTopScreenDpadPickerPresentation(
            items.picker, items.pickerDraw,
            *bridge.NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(10)),
            UiTextureIdentity{0, 0, "wexor/topscreen/3.0/ui_atlas"}, list, &ring);
    }

    GuestImageBuilder image;
    WexorNativeUiLifecycleBridge bridge{image.Memory()};
    TopScreenWideItemsRuntime items{image.Memory()};
};

TEST_F(TopScreenPresentationTest, OnlyTheGameplayHudAndTheTouchControlsHaveAPresentation) {
    SetTextures();
    for (std::uint32_t s = 1; s <= 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(bridge.BuildTopScreenPresentation(static_cast<UiSubsystem>(s)).empty());
    }
    EXPECT_EQ(bridge.Stats().shadow_presentation_frames, 0u);
    EXPECT_EQ(bridge.Stats().topscreen_velloru_failures, 0u);
    EXPECT_EQ(bridge.Stats().topscreen_velloru_frames, 0u);
}

TEST_F(TopScreenPresentationTest, WithoutThePauseTopTextureTheListIsEmptyButTheCursorsAndPickerWereObserved) {
    bridge.wide_items = &items;
    bridge.dpad_picker_hold_cursor = BuiltCursor();
    bridge.shortcut_hold_cursor = BuiltCursor();
    // The picker's gear page has closed: observing it puts the picker back to rest.
    items.picker.phase = kTopScreenPickerOpening;
    items.picker.fromGearPage = true;
    image.Write32(kGearPageMode, 0);

    EXPECT_TRUE(bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud).empty());
    EXPECT_EQ(bridge.dpad_picker_hold_cursor.segment_count, 0u);
    EXPECT_EQ(bridge.dpad_picker_hold_cursor.mode, 1.0f);
    EXPECT_EQ(bridge.shortcut_hold_cursor.segment_count, 0u);
    EXPECT_EQ(items.picker.phase, kTopScreenPickerIdle);
    EXPECT_EQ(bridge.Stats().shadow_presentation_frames, 0u);
}

TEST_F(TopScreenPresentationTest, ThePickerOpenedFromTheGearPageIsAppendedTwiceWhileTheItemPageModeIsTwo) {
    SetTextures();
    bridge.wide_items = &items;
    OpenGearPicker();
    const std::size_t picker = PickerPrimitives();
    ASSERT_GT(picker, 0u);

    image.Write32(kItemPageMode, 2);
    const std::vector<UiPrimitive> both = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    items.picker.fromGearPage = false;  // the item page's picker: its page is the item page, still open
    const std::vector<UiPrimitive> once = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    ASSERT_EQ(items.picker.phase, kTopScreenPickerChoosing) << "the picker's page stayed open";
    EXPECT_EQ(both.size(), once.size() + picker);
    image.Write32(kItemPageMode, 0);
    items.picker.fromGearPage = true;
    const std::vector<UiPrimitive> gearOnly = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    EXPECT_EQ(gearOnly.size(), picker) << "mode 0: no shortcuts, the gear page's picker once";
    EXPECT_EQ(bridge.Stats().shadow_presentation_frames, 3u);
    EXPECT_EQ(bridge.Stats().shadow_presentation_primitives, both.size() + once.size() + gearOnly.size());
}

TEST_F(TopScreenPresentationTest, AnObservedPauseMenuDrawsNoEdgeOrPickerAndPutsThePickerToRest) {
    SetTextures();
    bridge.wide_items = &items;
    bridge.SetTopScreenPauseEdgePresentation(Edge());
    OpenGearPicker();
    const std::string itemPage = "wexor/native/pause_shared/item_page";

    // Control: without the pause menu the edge and the picker are drawn.
    const std::vector<UiPrimitive> open = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    EXPECT_GT(CountKey(open, itemPage), 0u);
    EXPECT_GE(open.size(), CountKey(open, itemPage) + PickerPrimitives());

    image.Write32(kPauseWord, 0);
    bridge.pause_menu_observed = true;
    items.shortcuts.holdCount = 4;
    items.gearHoldSlot = 3;
    items.gearHoldCount = 6;
    const std::vector<UiPrimitive> paused = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    EXPECT_TRUE(paused.empty());
    EXPECT_EQ(items.picker, TopScreenDpadPickerState{});
    EXPECT_EQ(items.pickerDraw, TopScreenDpadPickerDrawState{});
    EXPECT_EQ(items.shortcuts.holdCount, -1);
    EXPECT_EQ(items.gearHoldSlot, -1);
    EXPECT_EQ(items.gearHoldCount, 0u);

    // The guest's own pause word counts as open as well.
    bridge.pause_menu_observed = false;
    image.Write32(kPauseWord, 1);
    EXPECT_EQ(CountKey(bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud), itemPage), 0u);
}

// A running play scene without a player, whose HUD gate is open, and the game's touch-button renderer
// with its visibility quad (34) at full alpha.
void OpenHudGate(GuestImageBuilder& image) {
    WexorTestSupport::OpenTopScreenPlaySceneHud(image, false);
}

std::size_t ClusterQuads(const std::vector<UiPrimitive>& list, std::uint32_t quad) {
    std::size_t count = 0;
    for (const UiPrimitive& p : list)
        count += p.role == 22 && p.source_quad == quad ? 1 : 0;
    return count;
}

TEST_F(TopScreenPresentationTest, TheHudBlockFollowsItsSwitchesAndTheRestDrawsWithoutIt) {
    SetTextures();
    OpenHudGate(image);
    bridge.wide_items = &items;
    bridge.SetTopScreenPauseEdgePresentation(Edge());
    // (An open gear or item page is a competing owner that closes the HUD gate, so no picker here.)
    const std::string itemPage = "wexor/native/pause_shared/item_page";

    const std::vector<UiPrimitive> all = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    ASSERT_EQ(ClusterQuads(all, 5), 1u) << "the cluster's D-pad";
    std::size_t clusterOthers = 0;
    for (std::uint32_t q = 0; q < 5; ++q)
        clusterOthers += ClusterQuads(all, q);
    ASSERT_GT(clusterOthers, 0u);

    TopScreenUiConfig config = bridge.TopScreenConfig();
    config.render_dpad_icons = false;
    bridge.SetTopScreenConfig(config);
    const std::vector<UiPrimitive> noDpad = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    EXPECT_EQ(ClusterQuads(noDpad, 5), 0u);
    std::size_t othersWithout = 0;
    for (std::uint32_t q = 0; q < 5; ++q)
        othersWithout += ClusterQuads(noDpad, q);
    EXPECT_EQ(othersWithout, clusterOthers) << "the other five cluster quads stay";

    config.render_hud = false;
    bridge.SetTopScreenConfig(config);
    const std::vector<UiPrimitive> noHud = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    std::size_t cluster = 0;
    for (std::uint32_t q = 0; q < 6; ++q)
        cluster += ClusterQuads(noHud, q);
    EXPECT_EQ(cluster, 0u) << "nothing of the HUD block";
    EXPECT_GT(CountKey(noHud, itemPage), 0u) << "the pause edge still draws";
    EXPECT_EQ(noHud.size(), CountKey(noHud, itemPage)) << "and nothing else in this scene";
    EXPECT_GT(all.size(), noHud.size());
}

TEST_F(TopScreenPresentationTest, TheActiveFileSelectTextureIsReadThroughItsObject) {
    EXPECT_EQ(bridge.NativeActiveFileSelectTextureIdentity(), std::nullopt) << "word 0";
    const std::uint32_t empty = image.BuildTextureObject(0);
    image.Write32(kFileSelectWord, empty);
    EXPECT_EQ(bridge.NativeActiveFileSelectTextureIdentity(), std::nullopt) << "image word 0";
    const std::uint32_t object = image.BuildTextureObject(0x08150000);
    image.Write32(kFileSelectWord, object);
    const auto identity = bridge.NativeActiveFileSelectTextureIdentity();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->object_address, object);
    EXPECT_EQ(identity->data_address, 0x08150000u);
    EXPECT_EQ(identity->key, "wexor/native/localized/file_select_active");
    image.Write32(kFileSelectWord, 0x20000000);
    EXPECT_EQ(bridge.NativeActiveFileSelectTextureIdentity(), std::nullopt) << "unreadable object";
}

// The instrument page's state lies on the page at 0x00509000, left unmapped here.
class TopScreenTouchControlsFailureTest : public TopScreenPresentationTest {
protected:
    TopScreenTouchControlsFailureTest() : TopScreenPresentationTest({}, {0x00509000}) {}
};

TEST_F(TopScreenTouchControlsFailureTest, AFailedPageReadIsCountedAndKeptAndDrawsNothing) {
    EXPECT_TRUE(bridge.BuildTopScreenPresentation(UiSubsystem::TouchControls).empty());
    EXPECT_EQ(bridge.Stats().topscreen_velloru_failures, 0u) << "no page texture: nothing is read";

    SetTextures();
    EXPECT_TRUE(bridge.BuildTopScreenPresentation(UiSubsystem::TouchControls).empty());
    EXPECT_EQ(bridge.Stats().topscreen_velloru_failures, 1u);
    EXPECT_EQ(bridge.Stats().topscreen_velloru_error, "cannot read native velloru owner state");
    EXPECT_EQ(bridge.Stats().topscreen_velloru_frames, 0u);
    EXPECT_EQ(bridge.Stats().shadow_presentation_frames, 0u);
}

TEST_F(TopScreenPresentationTest, TheQuestRenderBufferHookCountsAMissingBufferAndYieldsToACompetingPage) {
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 1u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 1u) << "render buffer word 0";

    const std::uint32_t buffer = image.Allocate(0x200);
    image.Write32(buffer, 8);
    image.Write32(buffer + 0x10, image.Allocate(384));
    image.Write32(kQuestRenderBufferWord, buffer);
    image.Write32(kPauseWord, 1);  // the pause menu owns the page
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 2u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 1u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_transforms, 0u);

    // Control: without the competing page the hook goes on and counts one outcome.
    image.Write32(kPauseWord, 0);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 3u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures + bridge.Stats().topscreen_quest_transforms, 2u);
}

TEST_F(TopScreenPresentationTest, TheQuestSubmitHookClearsTheTransformedFlagAndTheCopies) {
    bridge.TopScreenPauseProjection().model_adjusted = true;
    bridge.quest_b_button_copies.resize(2);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B86C, 0));
    EXPECT_FALSE(bridge.TopScreenPauseProjection().model_adjusted);
    EXPECT_TRUE(bridge.quest_b_button_copies.empty());
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 1u);

    // Any other PC is no hook and changes nothing.
    bridge.quest_b_button_copies.resize(1);
    EXPECT_FALSE(bridge.ApplyTopScreenGuestHook(0x0042B870, 0));
    EXPECT_EQ(bridge.quest_b_button_copies.size(), 1u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 1u);
}

TEST_F(TopScreenPresentationTest, TheQuestDrawHookKeepsTheCopiesWhileTheHudGateIsClosed) {
    bridge.quest_b_button_copies.resize(1);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0));  // no scene: the gate stays closed
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 1u);
    EXPECT_EQ(bridge.quest_b_button_copies.size(), 1u);
}

// The game's Quest model owner with one main renderer (512 × 512 atlas) whose only quad is centred at
// (`x`, `y`) on screen; the B-button copy area of the default layout is centred at (289.6, 17.8).
std::uint32_t BuildQuestModelOwner(GuestImageBuilder& image, float x, float y) {
    GuestImageBuilder::RendererQuad quad;
    quad.vertices = GuestImageBuilder::RectQuad(x - 8.0f, y - 8.0f, 16.0f, 16.0f);
    quad.uvs = {0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f};
    const std::uint32_t renderer = image.BuildQuadRenderer(std::span(&quad, 1));
    image.WriteFloat(renderer + 4, 512.0f);
    image.WriteFloat(renderer + 8, 512.0f);
    const std::uint32_t owner = image.Allocate(0x240);
    image.Write32(owner + 0x10C, renderer);
    image.Write32(0x004FC688, owner);
    return renderer;
}

std::size_t CountRole(const std::vector<UiPrimitive>& list, wexor::ui::UiPrimitiveRole role) {
    std::size_t count = 0;
    for (const UiPrimitive& p : list)
        count += p.role == role ? 1 : 0;
    return count;
}

TEST_F(TopScreenPresentationTest, TheQuestDrawHookCopiesTheBButtonOnlyWithTheHudGateOpenAndTheSubmitEndsThem) {
    SetTextures();
    const std::uint32_t renderer = BuildQuestModelOwner(image, 290.0f, 18.0f);
    const std::uint32_t positions = image.Read32(renderer + 0x0C);
    const std::uint32_t x0 = image.Read32(positions);
    bridge.quest_b_button_copies.resize(1);

    // No play scene: the gate is closed, the copies of an earlier draw stay and the game's quad is untouched.
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0));
    EXPECT_EQ(bridge.quest_b_button_copies.size(), 1u);
    EXPECT_EQ(image.Read32(positions), x0);

    // With the gate open but the HUD switched off nothing is captured either.
    OpenHudGate(image);
    TopScreenUiConfig config = bridge.TopScreenConfig();
    config.render_hud = false;
    bridge.SetTopScreenConfig(config);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0));
    EXPECT_EQ(bridge.quest_b_button_copies.size(), 1u);

    config.render_hud = true;
    bridge.SetTopScreenConfig(config);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0));
    ASSERT_EQ(bridge.quest_b_button_copies.size(), 1u) << "refilled with the one quad in the copy area";
    EXPECT_EQ(bridge.quest_b_button_copies[0].source, 0u);
    EXPECT_FLOAT_EQ(bridge.quest_b_button_copies[0].positions[0][0], 282.0f);
    // The game's own quad is parked off screen around (500, 300), so it is drawn only by the copy.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(image.Read32(positions)), 492.0f);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 3u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 0u);

    // Every gameplay presentation until the submit draws the copy on the item icons (role 7, which the
    // HUD's own item buttons share).
    const std::string icons = "wexor/native/pause_shared/item_icons";
    const auto copies = [&] {
        std::size_t count = 0;
        for (const UiPrimitive& p : bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud))
            count += p.role == 7 && p.texture.key == icons ? 1 : 0;
        return count;
    };
    const std::size_t drawn = copies();
    EXPECT_EQ(copies(), drawn) << "the next frame draws it again";
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B86C, 0));
    EXPECT_TRUE(bridge.quest_b_button_copies.empty());
    EXPECT_EQ(copies(), drawn - 1) << "the submit ends the copy";
}

// A play scene with a player, so the HUD block reads the live save record's hearts and magic meter.
class TopScreenPlayerHudTest : public TopScreenPresentationTest {
protected:
    TopScreenPlayerHudTest() {
        SetTextures();
        WexorTestSupport::OpenTopScreenPlaySceneHud(image, true);
    }
    std::vector<UiPrimitive> Hud(const WexorTestSupport::TopScreenLifeAndMagic& fields, std::uint32_t beat = 0) {
        WexorTestSupport::WriteTopScreenLifeAndMagic(image, fields);
        WexorTestSupport::WriteTopScreenHeartBeat(image, beat);
        return bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    }
    static std::vector<UiPrimitive> Role(const std::vector<UiPrimitive>& list, wexor::ui::UiPrimitiveRole role) {
        std::vector<UiPrimitive> out;
        for (const UiPrimitive& p : list)
            if (p.role == role) out.push_back(p);
        return out;
    }
};

TEST_F(TopScreenPlayerHudTest, HeartsAndTheMagicMeterFollowTheLiveSaveRecord) {
    const std::string pauseTop = "wexor/native/pause_shared/pause_top_page";
    // Two and a half of three hearts, the meter acquired and half full.
    const WexorTestSupport::TopScreenLifeAndMagic life{0x28, 0x30, 0x18, 0x30, true, 0};
    const std::vector<UiPrimitive> list = Hud(life, 0x00000106);  // beat index 6: the largest beat
    const std::vector<UiPrimitive> hearts = Role(list, 1);
    ASSERT_EQ(hearts.size(), 20u) << "every heart, the parked ones too";
    for (const UiPrimitive& heart : hearts)
        EXPECT_EQ(heart.texture.key, pauseTop);
    EXPECT_GT(hearts[2].destination.width, hearts[0].destination.width) << "the last heart with health beats";
    EXPECT_FLOAT_EQ(hearts[1].destination.width, hearts[0].destination.width);
    const std::vector<UiPrimitive> frame = Role(list, 2);
    const std::vector<UiPrimitive> fill = Role(list, 3);
    ASSERT_EQ(frame.size(), 3u) << "caps and body";
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].texture.key, pauseTop);
    EXPECT_GT(fill[0].destination.width, 0.0f);

    // Only the word's low byte is the beat index: 14 and on, no beat.
    const std::vector<UiPrimitive> still = Role(Hud(life, 0x0000060E), 1);
    ASSERT_EQ(still.size(), 20u);
    EXPECT_FLOAT_EQ(still[2].destination.width, still[0].destination.width);

    // A full meter fills twice the width.
    WexorTestSupport::TopScreenLifeAndMagic full = life;
    full.magic = 0x30;
    const std::vector<UiPrimitive> fullFill = Role(Hud(full), 3);
    ASSERT_EQ(fullFill.size(), 1u);
    EXPECT_NEAR(fullFill[0].destination.width, 2.0f * fill[0].destination.width, 1e-3f);
}

TEST_F(TopScreenPlayerHudTest, TheGameHidingTheHeartsOrAMeterNotAcquiredLeavesOnlyThoseOut) {
    const WexorTestSupport::TopScreenLifeAndMagic life{0x28, 0x30, 0x18, 0x30, true, 0};
    const std::vector<UiPrimitive> all = Hud(life);
    ASSERT_EQ(CountRole(all, 1), 20u);
    ASSERT_EQ(CountRole(all, 2) + CountRole(all, 3), 4u);
    ASSERT_GT(ClusterQuads(all, 5), 0u) << "the touch cluster draws beside them";

    struct Case {
        const char* name;
        std::uint16_t visibilityMode;
        bool acquired;
        std::size_t hearts;
        std::size_t meter;
    };
    const Case cases[] = {
        {"hearts hidden by mode 1", 1, true, 0, 4},
        {"hearts hidden by mode 52", 52, true, 0, 4},
        {"mode 3 shows them", 3, true, 20, 4},
        {"meter not acquired", 0, false, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorTestSupport::TopScreenLifeAndMagic fields = life;
        fields.hudVisibilityMode = c.visibilityMode;
        fields.magicAcquired = c.acquired;
        const std::vector<UiPrimitive> list = Hud(fields);
        EXPECT_EQ(CountRole(list, 1), c.hearts);
        EXPECT_EQ(CountRole(list, 2) + CountRole(list, 3), c.meter);
        EXPECT_EQ(list.size() - CountRole(list, 1) - CountRole(list, 2) - CountRole(list, 3), all.size() - 24u)
            << "nothing else changes";
    }

    // The HUD switch takes hearts and meter with the rest of the block.
    TopScreenUiConfig config = bridge.TopScreenConfig();
    config.render_hud = false;
    bridge.SetTopScreenConfig(config);
    const std::vector<UiPrimitive> off = Hud(life);
    EXPECT_EQ(CountRole(off, 1) + CountRole(off, 2) + CountRole(off, 3), 0u);
}

}  // namespace
