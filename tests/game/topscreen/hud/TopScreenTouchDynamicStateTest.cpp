// The touch samples of the HUD: held rows and the extended-input flag, the HUD alpha from quad 34 of the
// pause touch-button renderer, the auxiliary inputs with the three view variants, the touch-copy latch
// carried across two updates, the eased view alpha and the song UI reader's answers and messages.
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/song/TopScreenVelloruState.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenAuxiliaryTouchInputs;
using WexorNativeGame::TopScreenExtendedInputFrame;
using WexorNativeGame::TopScreenTouchCopyState;
using WexorNativeGame::TopScreenTouchDynamicState;
using WexorTestSupport::GuestImageBuilder;

using Scene = GuestImageBuilder::SceneRecord;

// Returns the addresses of the scene and its player, which the tests use to patch single fields.
// State 3 with substate 2 is the play scene; other substates stand for being outside it.
Scene BuildScene(GuestImageBuilder& image, std::uint8_t state, std::uint8_t substate) {
    return image.BuildSceneRecord(state, substate);
}

// The pause touch-button renderer with 35 quads whose quad 34 has the given vertex alphas.
void BuildTouchRenderer(GuestImageBuilder& image, const std::array<float, 4>& alphas) {
    const std::uint32_t renderer = image.Allocate(0x40);
    // Each quad takes 64 bytes: four vertices of 16 bytes, with the alpha in the last four. Quad
    // 34 starts at 34 · 64 = 2176, so its alphas lie at 2188, 2204, 2220 and 2236, and the last
    // one ends exactly at the buffer's 2240 bytes.
    const std::uint32_t colours = image.Allocate(35 * 64);
    image.Write32(0x0050AF38, renderer);
    image.Write32(renderer + 0x00, 35);
    image.Write32(renderer + 0x18, colours);
    for (std::uint32_t v = 0; v < 4; ++v) {
        image.WriteFloat(colours + 34 * 64 + v * 16 + 12, alphas[v]);
    }
}

TEST(TopScreenTouchDynamicState, HeldRowsAndTheExtendedFlagPushRowsDownAndQuad34GivesTheAlpha) {
    struct Row {
        const char* name;
        std::array<std::uint32_t, 4> held;  // the words of rows 0..3
        std::uint8_t flag2;
        std::array<float, 4> alphas;
        std::array<float, 4> offsets;
        float alpha;
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // The alpha is the mean of the four vertices, then clamped: (0.5 + 0.5 + 0.25 + 0.25) / 4 =
    // 0.375. A single NaN vertex spoils the mean, and the result is then 0. A held word counts
    // when it is not zero, so 5 pushes its row by the same 2 units as 1.
    const Row rows[] = {
        {"nothing held", {0, 0, 0, 0}, 0, {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f},
        {"rows 0 and 3 held", {1, 0, 0, 5}, 0, {0.5f, 0.5f, 0.25f, 0.25f}, {2, 0, 0, 2}, 0.375f},
        {"the extended flag pushes rows 2 and 3", {0, 0, 0, 0}, 1, {1, 1, 1, 1}, {0, 0, 2, 2}, 1.0f},
        {"only bit 0 of the flag counts", {0, 0, 0, 0}, 2, {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f},
        {"the alpha is clamped above", {0, 0, 0, 0}, 0, {2, 2, 2, 2}, {0, 0, 0, 0}, 1.0f},
        {"and below", {0, 0, 0, 0}, 0, {-1, -1, 0, 0}, {0, 0, 0, 0}, 0.0f},
        {"a NaN alpha is transparent", {0, 0, 0, 0}, 0, {kNaN, 1, 1, 1}, {0, 0, 0, 0}, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        // The words are not in row order in memory: rows 2 and 3 come at 0x0050AF78 and
        // 0x0050AF7C, before rows 0 and 1. Reading them as one run from the lowest address would
        // swap the pairs.
        image.Write32(0x0050AF80, row.held[0]);
        image.Write32(0x0050AF84, row.held[1]);
        image.Write32(0x0050AF78, row.held[2]);
        image.Write32(0x0050AF7C, row.held[3]);
        BuildTouchRenderer(image, row.alphas);
        TopScreenExtendedInputFrame input;
        input.flags[2] = row.flag2;
        TopScreenTouchDynamicState state;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::ReadTopScreenTouchDynamicState(image.Memory(), input, &state, &error)) << error;
        EXPECT_EQ(state.row_offsets, row.offsets);
        EXPECT_FLOAT_EQ(state.hud_alpha, row.alpha);
    }
}

TEST(TopScreenTouchDynamicState, FailuresNameTheirReadAndKeepTheRowOffsets) {
    std::string error;
    TopScreenTouchDynamicState state;
    // A value the reader would not produce from these images, so that the check after the failed
    // read can tell an untouched alpha from a rewritten one.
    state.hud_alpha = 0.5f;
    {
        GuestImageBuilder image;
        image.Write32(0x0050AF80, 1);
        // No renderer: the rows are stored, the alpha is not.
        EXPECT_FALSE(WexorNativeGame::ReadTopScreenTouchDynamicState(image.Memory(), {}, &state, &error));
        EXPECT_EQ(error, "native TopScreen touch color stream is unavailable");
        // This reader stores its output in stages, so a caller that gets false may already hold
        // new row offsets next to the old alpha. The auxiliary reader below differs: it leaves its
        // output as it was.
        EXPECT_EQ(state.row_offsets, (std::array<float, 4>{2, 0, 0, 0}));
        EXPECT_EQ(state.hud_alpha, 0.5f);
    }
    {
        GuestImageBuilder image;
        const std::uint32_t renderer = image.Allocate(0x40);
        image.Write32(0x0050AF38, renderer);
        // Nothing is mapped at 0x20000000. A pointer that is set but unreadable gives a different
        // message from a renderer that is absent.
        image.Write32(renderer + 0x18, 0x20000000);
        EXPECT_FALSE(WexorNativeGame::ReadTopScreenTouchDynamicState(image.Memory(), {}, &state, &error));
        EXPECT_EQ(error, "cannot read native TopScreen touch visibility color");
    }
    {
        // The second argument lists pages to leave out of the image. The held words at 0x0050AF78
        // to 0x0050AF84 lie in this page, so the very first read fails.
        GuestImageBuilder image({}, {0x0050A000});
        EXPECT_FALSE(WexorNativeGame::ReadTopScreenTouchDynamicState(image.Memory(), {}, &state, &error));
        EXPECT_EQ(error, "cannot read native TopScreen touch-button state");
    }
    GuestImageBuilder image;
    // This image has no renderer either, yet the message is about the output: the null check comes
    // before the reads.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenTouchDynamicState(image.Memory(), {}, nullptr, &error));
    EXPECT_EQ(error, "TopScreen touch dynamic-state output is null");
}

TEST(TopScreenAuxiliaryTouchInputs, TheViewVariantIsReadOnlyOutsideTheFirstViewAndTheHudMode) {
    struct Row {
        const char* name;
        std::uint32_t viewMode;
        std::uint16_t hudMode;
        bool special;
    };
    // The view record always says 32; whether it is read decides the answer.
    const Row rows[] = {
        {"the ordinary view reads the record", 0, 0, true},
        {"the first view indicator does not", 1, 0, false},
        {"a play scene in a HUD mode does not", 0, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        const Scene s = BuildScene(image, 3, 2);
        // A HUD mode other than 0 in the play scene decides the view indicator by itself, so the
        // reader then skips the view record and special_view stays false even though the record
        // says 32.
        image.Write16(s.scene + 0x2DD4, row.hudMode);
        // The nested owner is found through the player, at 0x12B8, while the Quest model is a
        // global word at 0x004FC688. The two are reported separately.
        image.Write32(s.player + 0x12B8, 0x08300000);
        image.Write32(0x0050AFA4, row.viewMode);
        image.Write32(0x0050AF68, 7);
        image.Write32(0x004FC688, 0x08300000);
        const std::uint32_t view = image.Allocate(0x500);
        image.Write32(0x0051B2F4, view);
        image.Write16(view + 0x4B2, 32);
        TopScreenAuxiliaryTouchInputs inputs;
        // Set beforehand to show that the reader replaces the whole struct. A caller has to copy
        // the latch in after this read, since a value set earlier is lost.
        inputs.touch_copy_latch = true;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::ReadTopScreenAuxiliaryTouchInputs(image.Memory(), &inputs, &error)) << error;
        EXPECT_TRUE(inputs.scene_present);
        EXPECT_EQ(inputs.scene_state, 3);
        EXPECT_EQ(inputs.scene_substate, 2);
        EXPECT_EQ(inputs.hud_mode, row.hudMode);
        EXPECT_EQ(inputs.view_mode, row.viewMode);
        EXPECT_EQ(inputs.special_view, row.special);
        EXPECT_EQ(inputs.touch_button, 7u);
        EXPECT_TRUE(inputs.nested_owner);
        EXPECT_TRUE(inputs.quest_model_present);
        EXPECT_FALSE(inputs.touch_copy_latch);  // not read here
    }
}

TEST(TopScreenAuxiliaryTouchInputs, OutsideThePlaySceneOnlyTheSceneBytesAreReadAndFailuresNameTheirRead) {
    GuestImageBuilder image;
    const Scene s = BuildScene(image, 3, 1);
    // A mode that would show up as 9 if the reader looked at it outside substate 2.
    image.Write16(s.scene + 0x2DD4, 9);
    TopScreenAuxiliaryTouchInputs inputs;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenAuxiliaryTouchInputs(image.Memory(), &inputs, &error)) << error;
    EXPECT_EQ(inputs.hud_mode, 0);  // read only in substate 2
    // No view record was set up. A null record pointer is not a failure; it just means no special
    // view.
    EXPECT_FALSE(inputs.special_view);

    struct Row {
        const char* name;
        std::uint32_t sceneWord;
        std::uint32_t playerWord;
        std::uint32_t viewWord;
        const char* message;
    };
    // All three scenes are in substate 1, so the player's nested owner and the view record are
    // read outside the play scene as well. Each row breaks one pointer, and a scene or player word
    // of 0 means that the builder's valid pointer is kept.
    const Row rows[] = {
        {"an unmapped scene", 0x20000000, 0, 0, "cannot read native TopScreen auxiliary PlayState mode"},
        {"an unmapped player", 0, 0x20000000, 0, "cannot read native TopScreen nested HUD owner"},
        {"an unmapped view record", 0, 0, 0x20000000, "cannot read native TopScreen View variant"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder failing;
        const Scene f = BuildScene(failing, 3, 1);
        if (row.sceneWord != 0) {
            failing.Write32(0x005043E0, row.sceneWord);
        }
        if (row.playerWord != 0) {
            failing.Write32(f.scene + 0x20AC, row.playerWord);
        }
        failing.Write32(0x0051B2F4, row.viewWord);
        TopScreenAuxiliaryTouchInputs kept;
        // A marker that has to survive: on failure nothing is written to the output, not even the
        // fields that were read before the failing one.
        kept.touch_button = 99;
        EXPECT_FALSE(WexorNativeGame::ReadTopScreenAuxiliaryTouchInputs(failing.Memory(), &kept, &error));
        EXPECT_EQ(error, row.message);
        EXPECT_EQ(kept.touch_button, 99u);
    }
    // Leaves out the page that holds the Quest model word at 0x004FC688. The temporary builder
    // lives until the call has returned, which is long enough for the reader to use its memory.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenAuxiliaryTouchInputs(GuestImageBuilder({}, {0x004FC000}).Memory(),
                                                                    &inputs, &error));
    EXPECT_EQ(error, "cannot read native TopScreen auxiliary-touch state");
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenAuxiliaryTouchInputs(image.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen auxiliary-touch input output is null");
}

TEST(TopScreenTouchCopyState, TheLatchFollowsTheNestedOwnerSeenInThePreviousUpdate) {
    GuestImageBuilder image;
    const Scene s = BuildScene(image, 3, 2);
    image.Write32(0x004FC688, 0x08300000);
    image.Write32(s.player + 0x12B8, 0x08300000);
    TopScreenTouchCopyState state;

    // One update is a begin followed by a finish. Begin works out the latch from what the previous
    // finish saw, so the nested owner takes effect one update late: the first begin gives false
    // although the owner is already there.
    ASSERT_TRUE(WexorNativeGame::BeginTopScreenTouchCopyUpdate(image.Memory(), state));
    EXPECT_FALSE(state.latch);  // nothing seen yet, touch button not 11
    ASSERT_TRUE(WexorNativeGame::FinishTopScreenTouchCopyUpdate(image.Memory(), false, state));
    EXPECT_TRUE(state.nested_owner_seen);
    ASSERT_TRUE(WexorNativeGame::BeginTopScreenTouchCopyUpdate(image.Memory(), state));
    EXPECT_TRUE(state.latch);

    // A skipped finish keeps what was seen; outside the play scene nothing is seen.
    image.Write8(s.scene + 0x101, 1);
    ASSERT_TRUE(WexorNativeGame::FinishTopScreenTouchCopyUpdate(image.Memory(), true, state));
    EXPECT_TRUE(state.nested_owner_seen);
    ASSERT_TRUE(WexorNativeGame::FinishTopScreenTouchCopyUpdate(image.Memory(), false, state));
    EXPECT_FALSE(state.nested_owner_seen);

    // Touch button 11 latches by itself, but only with a Quest model owner.
    image.Write32(0x0050AF68, 11);
    // The finish above cleared nested_owner_seen, so the latch here can come only from touch
    // button 11.
    ASSERT_TRUE(WexorNativeGame::BeginTopScreenTouchCopyUpdate(image.Memory(), state));
    EXPECT_TRUE(state.latch);
    image.Write32(0x004FC688, 0);
    ASSERT_TRUE(WexorNativeGame::BeginTopScreenTouchCopyUpdate(image.Memory(), state));
    EXPECT_FALSE(state.latch);

    // A failed read leaves the state alone.
    image.Write32(0x005043E0, 0x20000000);
    state.nested_owner_seen = true;
    EXPECT_FALSE(WexorNativeGame::FinishTopScreenTouchCopyUpdate(image.Memory(), false, state));
    EXPECT_TRUE(state.nested_owner_seen);
}

TEST(TopScreenViewAlpha, EasesAFifthOfTheWayTowardsItsTarget) {
    GuestImageBuilder image;
    const Scene s = BuildScene(image, 3, 2);
    image.Write32(0x0050AF68, 2);
    image.WriteFloat(s.player + 0x6C, 0.5f);
    float alpha = 1.0f;
    ASSERT_TRUE(WexorNativeGame::AdvanceTopScreenViewAlpha(image.Memory(), alpha));
    // One step covers a fifth of the distance: 1 + (0.72 - 1) · 0.2 = 0.944, so the target for
    // this fade is 0.72.
    EXPECT_FLOAT_EQ(alpha, 0.944f);
    // A fade not above 0.1 aims back at 1.
    image.WriteFloat(s.player + 0x6C, 0.1f);
    ASSERT_TRUE(WexorNativeGame::AdvanceTopScreenViewAlpha(image.Memory(), alpha));
    EXPECT_FLOAT_EQ(alpha, 0.944f + (1.0f - 0.944f) * 0.2f);
    image.Write32(s.scene + 0x20AC, 0x20000000);
    const float before = alpha;
    EXPECT_FALSE(WexorNativeGame::AdvanceTopScreenViewAlpha(image.Memory(), alpha));
    EXPECT_EQ(alpha, before);
}

TEST(TopScreenVelloruUiActive, TheSongUiHalfThePlayersSongFlagOrTheActionMakeItActive) {
    struct Row {
        const char* name;
        std::uint16_t songUi;
        std::uint32_t flags;
        std::uint16_t action;
        bool active;
    };
    // 255 is the song UI's inactive value, used so that the other sources can be tested alone. Of
    // the player's flags bit 24 counts and bit 23 does not; of the actions 2 counts and 1 does
    // not.
    const Row rows[] = {
        {"the song UI half", 3, 0, 0, true},
        {"the player's song flag", 255, 1u << 24, 0, true},
        {"the song action", 255, 0, 2, true},
        {"action 1 alone", 255, 1u << 23, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        const Scene s = BuildScene(image, 3, 2);
        image.Write16(s.scene + 0x2B82, row.songUi);
        image.Write16(s.scene + 0x2B80, row.action);
        image.Write32(s.player + 0x1714, row.flags);
        // Starts as the opposite of the expected answer, so a reader that returned true without
        // writing its output would fail the row.
        bool active = !row.active;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::ReadTopScreenVelloruUiActive(image.Memory(), &active, &error)) << error;
        EXPECT_EQ(active, row.active);
    }
    std::string error;
    bool active = true;
    // A missing scene is a valid state and gives a successful false. Only a pointer that cannot be
    // followed is an error.
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenVelloruUiActive(GuestImageBuilder().Memory(), &active, &error));
    EXPECT_FALSE(active);  // no scene
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenVelloruUiActive(GuestImageBuilder().Memory(), nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen Velloru UI output");
    EXPECT_FALSE(
        WexorNativeGame::ReadTopScreenVelloruUiActive(GuestImageBuilder({}, {0x00504000}).Memory(), &active, &error));
    EXPECT_EQ(error, "cannot read TopScreen Velloru scene owner");
    GuestImageBuilder image;
    image.Write32(0x005043E0, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenVelloruUiActive(image.Memory(), &active, &error));
    EXPECT_EQ(error, "cannot read TopScreen Velloru UI state");
    // Building the scene again replaces the broken scene pointer. With the song UI at 255 that
    // half cannot answer, so the reader goes on to the player's flags and fails at the unmapped
    // player.
    const Scene s = BuildScene(image, 3, 2);
    image.Write16(s.scene + 0x2B82, 255);
    image.Write32(s.scene + 0x20AC, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenVelloruUiActive(image.Memory(), &active, &error));
    EXPECT_EQ(error, "cannot read TopScreen Velloru state flags");
}

}  // namespace
