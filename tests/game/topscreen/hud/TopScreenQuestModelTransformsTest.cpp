// The Quest models: a model region moved as one group onto its target, the submit step that parks the
// main model and moves the child models into the B-button slot, and the draw model moved once between two
// submits, over synthetic model renderers (positions plus per-quad translations).
#include "game/topscreen/hud/TopScreenQuestModelTransforms.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenModelRegionStats;
using WexorNativeGame::TopScreenModelRegionTransform;
using WexorNativeGame::TopScreenQuestModelTransformStats;
using WexorNativeGame::TopScreenUiConfig;
using WexorTestSupport::GuestImageBuilder;

struct QuadSpec {
    float cx, cy, size;  // screen centre and side
    float tx, ty;        // translation
};

// A model renderer: quad count +0, positions +0x0C, translations +0x1C; each quad's vertices are placed
// so that vertices plus translation make the given square.
std::uint32_t BuildModelRenderer(GuestImageBuilder& image, const std::vector<QuadSpec>& quads,
                                 std::uint32_t positions = 0) {
    const std::uint32_t renderer = image.Allocate(0x20);
    // Passing an address puts the positions there instead of in a fresh allocation; the streams
    // test uses this to place them in the code image.
    positions = positions != 0 ? positions : image.Allocate(static_cast<std::uint32_t>(quads.size()) * 48);
    const std::uint32_t translations = image.Allocate(static_cast<std::uint32_t>(quads.size()) * 8);
    image.Write32(renderer, static_cast<std::uint32_t>(quads.size()));
    image.Write32(renderer + 0x0C, positions);
    image.Write32(renderer + 0x1C, translations);
    for (std::uint32_t i = 0; i < quads.size(); ++i) {
        const QuadSpec& q = quads[i];
        const float h = q.size / 2;
        const std::array<float, 8> xy = {-h, -h, h, -h, -h, h, h, h};
        // Addresses below kCodeEnd belong to the code image, so the floats go in as raw words
        // through WriteCodeWord. Both branches store the same values, and neither writes z.
        if (positions < GuestImageBuilder::kCodeEnd) {
            for (std::uint32_t v = 0; v < 4; ++v) {
                // For centre 350, translation 40 and side 10 the first vertex is stored as 350 -
                // 40 - 5 = 305.
                image.WriteCodeWord(positions + i * 48 + v * 12, std::bit_cast<std::uint32_t>(q.cx - q.tx + xy[v * 2]));
                image.WriteCodeWord(positions + i * 48 + v * 12 + 4,
                                    std::bit_cast<std::uint32_t>(q.cy - q.ty + xy[v * 2 + 1]));
            }
        } else {
            for (std::uint32_t v = 0; v < 4; ++v) {
                image.WriteFloat(positions + i * 48 + v * 12, q.cx - q.tx + xy[v * 2]);
                image.WriteFloat(positions + i * 48 + v * 12 + 4, q.cy - q.ty + xy[v * 2 + 1]);
            }
        }
        image.WriteFloat(translations + i * 8, q.tx);
        image.WriteFloat(translations + i * 8 + 4, q.ty);
    }
    return renderer;
}

// The screen centre and side of quad i.
QuadSpec ScreenQuad(GuestImageBuilder& image, std::uint32_t renderer, std::uint32_t i) {
    // Reads the translation back from guest memory, so a change to either stream shows in the
    // result. The side is the x distance between the first two vertices, which assumes the quad is
    // still axis-aligned.
    const std::uint32_t positions = image.Read32(renderer + 0x0C);
    const std::uint32_t translations = image.Read32(renderer + 0x1C);
    const auto f = [&](std::uint32_t a) { return std::bit_cast<float>(image.Read32(a)); };
    const float tx = f(translations + i * 8), ty = f(translations + i * 8 + 4);
    float sx = 0, sy = 0;
    for (std::uint32_t v = 0; v < 4; ++v) {
        sx += f(positions + i * 48 + v * 12);
        sy += f(positions + i * 48 + v * 12 + 4);
    }
    const float side = f(positions + i * 48 + 12) - f(positions + i * 48);
    return {sx / 4 + tx, sy / 4 + ty, side, tx, ty};
}

// Compares centre and side only. Whether the translation was kept has to be checked separately by
// the caller.
void ExpectQuad(const QuadSpec& actual, float cx, float cy, float size) {
    EXPECT_NEAR(actual.cx, cx, 1e-3f);
    EXPECT_NEAR(actual.cy, cy, 1e-3f);
    EXPECT_NEAR(actual.size, size, 1e-3f);
}

TEST(TopScreenModelRegion, SelectedQuadsMoveAsOneGroupOntoTheTarget) {
    GuestImageBuilder image;
    const std::uint32_t one = BuildModelRenderer(image, {{350, 200, 10, 40, -20}});
    TopScreenModelRegionStats stats;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::TransformTopScreenModelRegion(image.Memory(), one, {300, 430, 140, 123.5f, 45.25f, 2},
                                                               &stats, &error))
        << error;
    // The vertices are rewritten relative to the kept translation: the screen span in x becomes
    // 113.5 to 133.5, stored as 73.5 to 93.5 with 40 still to be added.
    ExpectQuad(ScreenQuad(image, one, 0), 123.5f, 45.25f, 20);
    EXPECT_EQ(ScreenQuad(image, one, 0).tx, 40.0f);  // the translation stays
    EXPECT_TRUE(stats.valid);
    EXPECT_EQ(stats.quads, 1u);
    EXPECT_EQ(stats.selected, 1u);
    EXPECT_EQ(stats.vertices_moved, 4u);

    // Two selected quads keep their spacing scaled about their common centre; the third is outside.
    const std::uint32_t three =
        BuildModelRenderer(image, {{340, 200, 10, 0, 0}, {360, 200, 10, 5, 5}, {200, 200, 10, 0, 0}});
    // The first three numbers of the region choose the quads, and the last three are the target x,
    // target y and scale.
    ASSERT_TRUE(WexorNativeGame::TransformTopScreenModelRegion(image.Memory(), three, {300, 430, 140, 100, 50, 0.5f},
                                                               &stats, &error));
    // The common centre is (350, 200), so the quads lie 10 to either side. Halved and put on x 100
    // they land at 95 and 105. The second quad has a translation of (5, 5), so the grouping must
    // work on screen positions and not on raw vertices.
    ExpectQuad(ScreenQuad(image, three, 0), 95, 50, 5);
    ExpectQuad(ScreenQuad(image, three, 1), 105, 50, 5);
    ExpectQuad(ScreenQuad(image, three, 2), 200, 200, 10);
    EXPECT_EQ(stats.selected, 2u);
}

TEST(TopScreenModelRegion, EmptyRenderersSucceedAndFailuresWriteNothing) {
    GuestImageBuilder image;
    // The stats start out filled, so the checks below prove that a call with nothing to do also
    // resets them.
    TopScreenModelRegionStats stats{true, 1, 1, 1};
    std::string error;
    EXPECT_TRUE(WexorNativeGame::TransformTopScreenModelRegion(image.Memory(), 0, {}, &stats, &error));
    EXPECT_FALSE(stats.valid);
    const std::uint32_t empty = image.Allocate(0x20);
    // A count of 256 is treated like an empty renderer: success with valid false. The timer
    // counter layout, by contrast, reports the same count as an error.
    image.Write32(empty, 256);
    image.Write32(empty + 0x0C, 0x08300000);
    image.Write32(empty + 0x1C, 0x08300000);
    EXPECT_TRUE(WexorNativeGame::TransformTopScreenModelRegion(image.Memory(), empty, {}, &stats, &error));
    EXPECT_FALSE(stats.valid);
    EXPECT_FALSE(WexorNativeGame::TransformTopScreenModelRegion(image.Memory(), 0x20000000, {}, &stats, &error));
    EXPECT_EQ(error, "cannot read TopScreen model-region render-buffer header");
    // With a count of 1 the streams are needed, so the unreadable translations now make the call
    // fail.
    image.Write32(empty, 1);
    image.Write32(empty + 0x1C, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::TransformTopScreenModelRegion(image.Memory(), empty, {}, &stats, &error));
    EXPECT_EQ(error, "cannot read TopScreen model-region streams");
    // Positions in the read-only code image.
    const std::uint32_t readOnly = BuildModelRenderer(image, {{350, 200, 10, 0, 0}}, 0x00200000);
    // This quad can be read and selected, so the failure comes only at the write, and the quad
    // must then still be at (350, 200).
    EXPECT_FALSE(WexorNativeGame::TransformTopScreenModelRegion(image.Memory(), readOnly, {300, 430, 140, 0, 0, 1},
                                                                &stats, &error));
    EXPECT_EQ(error, "cannot write TopScreen model-region positions");
    ExpectQuad(ScreenQuad(image, readOnly, 0), 350, 200, 10);
}

struct QuestModels {
    std::uint32_t owner = 0;
    std::uint32_t main = 0;
    std::uint32_t child = 0;
};

QuestModels BuildQuestModels(GuestImageBuilder& image) {
    QuestModels m;
    m.owner = image.Allocate(0x430);
    // The first quad lies in the region that the submit step parks; the second, at (100, 100), is
    // there to show that the rest of the main model is left alone.
    m.main = BuildModelRenderer(image, {{350, 200, 10, 0, 0}, {100, 100, 10, 0, 0}});
    m.child = BuildModelRenderer(image, {{360, 180, 20, 0, 0}});
    const std::uint32_t childOwner = image.Allocate(0x10);
    image.Write32(childOwner + 8, m.child);
    image.Write32(0x004FC688, m.owner);
    image.Write32(m.owner + 0x10C, m.main);
    image.Write32(m.owner + 0x0C + 4, childOwner);  // child 0 is empty
    // The count covers slots, including the empty one, so the loop has to pass over slot 0 to
    // reach the real child in slot 1.
    image.Write32(m.owner + 0x224, 2);
    return m;
}

TEST(TopScreenQuestSubmitModels, TheMainModelIsParkedAndTheChildrenGoToTheBButtonSlot) {
    struct Row {
        const char* name;
        WexorNativeGame::TopScreenHudLayout layout;
        float slotX, slotY;
    };
    // Scale 0.5, margins 4/1: the slot is (0.5 * -152 + 400 - 4, 0.5 * 24 + 1) or, restored, with -42 and 68.
    const Row rows[] = {{"normal layout", WexorNativeGame::TopScreenHudLayout::Normal, 320, 13},
                        {"restoration layout", WexorNativeGame::TopScreenHudLayout::Restoration, 375, 35}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        const QuestModels m = BuildQuestModels(image);
        TopScreenUiConfig config;
        config.hud_scale = 0.5f;
        // With these margins the normal slot is -76 + 400 - 4 = 320 by 12 + 1 = 13, and the
        // restored one is -21 + 396 = 375 by 34 + 1 = 35.
        config.hud_margin_x = 4;
        config.hud_margin_y = 1;
        config.hud_layout = row.layout;
        TopScreenQuestModelTransformStats stats;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::ApplyTopScreenQuestSubmitModelTransforms(image.Memory(), config, &stats, &error))
            << error;
        // Parking changes the position but not the size, which stays 10.
        ExpectQuad(ScreenQuad(image, m.main, 0), 500, 300, 10);
        ExpectQuad(ScreenQuad(image, m.main, 1), 100, 100, 10);
        // The child shrinks by a fixed 0.6 as well as by the HUD scale: 20 * 0.6 * 0.5 = 6.
        ExpectQuad(ScreenQuad(image, m.child, 0), row.slotX, row.slotY, 20 * 0.6f * 0.5f);
        EXPECT_EQ(stats.main_moved, 1u);
        // The empty slot is not counted as a child seen, and draw_moved stays 0 because the draw
        // model is handled by a separate call.
        EXPECT_EQ(stats.children_seen, 1u);
        EXPECT_EQ(stats.children_moved, 1u);
        EXPECT_EQ(stats.draw_moved, 0u);
    }
    GuestImageBuilder image;
    std::string error;
    // No owner has been set up in this image yet, which counts as success with nothing to move.
    // The null stats pointer is accepted too.
    EXPECT_TRUE(WexorNativeGame::ApplyTopScreenQuestSubmitModelTransforms(image.Memory(), {}, nullptr, &error));
    const QuestModels m = BuildQuestModels(image);
    // An empty child slot is skipped, but a non-null one that cannot be read makes the whole step
    // fail.
    image.Write32(m.owner + 0x0C + 4, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenQuestSubmitModelTransforms(image.Memory(), {}, nullptr, &error));
    EXPECT_EQ(error, "cannot read TopScreen Quest child-model renderer");
    image.Write32(0x004FC688, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenQuestSubmitModelTransforms(image.Memory(), {}, nullptr, &error));
    EXPECT_EQ(error, "cannot read TopScreen Quest main model renderer");
}

TEST(TopScreenQuestDrawModel, MovesTheDrawModelOnceBetweenTwoSubmits) {
    GuestImageBuilder image;
    const std::uint32_t scene = image.Allocate(0x3000);
    // The scene bytes, the two globals and the owner's word at +0x428 set up the state in which
    // the draw step is expected to act, so that the pause word below is what holds it back.
    image.Write8(scene + 0x100, 3);
    image.Write8(scene + 0x101, 2);
    image.Write32(scene + 0x20AC, image.Allocate(0x10));
    image.Write32(0x005043F0, 1);
    image.Write32(0x0050AF68, 5);
    const std::uint32_t owner = image.Allocate(0x430);
    // The quad starts at (10, 10), far from the button area, and is still expected to move.
    const std::uint32_t renderer = BuildModelRenderer(image, {{10, 10, 10, 0, 0}});
    const std::uint32_t child = image.Allocate(0x10);
    image.Write32(child + 8, renderer);
    image.Write32(owner + 0x0C, child);
    image.Write32(owner + 0x428, 6);
    image.Write32(0x004FC688, owner);
    TopScreenUiConfig config;
    config.hud_scale = 1.0f;
    config.hud_margin_x = 0;
    config.hud_margin_y = 0;
    config.hud_layout = WexorNativeGame::TopScreenHudLayout::Normal;
    WexorNativeGame::TopScreenPauseProjectionState projection;

    // The pause state closes the gate: nothing moves and the flag stays clear.
    image.Write32(0x00588E3C, 1);
    TopScreenQuestModelTransformStats stats;
    std::string error;
    // A closed gate is a success, not an error. The flag must stay clear, or the first call after
    // the pause would wrongly take the model as already moved.
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenQuestDrawModelTransform(image.Memory(), scene, config, projection,
                                                                       &stats, &error));
    EXPECT_FALSE(projection.model_adjusted);
    EXPECT_EQ(stats.draw_moved, 0u);
    image.Write32(0x00588E3C, 0);

    // Slot (248, 24) plus (8, 10), scale 0.7.
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenQuestDrawModelTransform(image.Memory(), scene, config, projection,
                                                                       &stats, &error))
        << error;
    EXPECT_TRUE(projection.model_adjusted);
    EXPECT_EQ(stats.draw_moved, 1u);
    // The centre is (248 + 8, 24 + 10) = (256, 34) and the side 10 * 0.7 = 7.
    ExpectQuad(ScreenQuad(image, renderer, 0), 256, 34, 7);
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenQuestDrawModelTransform(image.Memory(), scene, config, projection,
                                                                       &stats, &error));
    // The stats are per call: the 1 from the previous call is replaced by 0.
    EXPECT_EQ(stats.draw_moved, 0u);
    ExpectQuad(ScreenQuad(image, renderer, 0), 256, 34, 7);  // not scaled a second time
    // After the next submit clears the flag it moves again.
    projection.model_adjusted = false;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenQuestDrawModelTransform(image.Memory(), scene, config, projection,
                                                                       &stats, &error));
    // The scale works on the vertices as they now stand, so a second pass gives 7 * 0.7 = 4.9
    // while the centre stays put. This is why model_adjusted must hold back repeated calls when
    // the model has not been rebuilt.
    ExpectQuad(ScreenQuad(image, renderer, 0), 256, 34, 4.9f);

    // The flag is cleared first because a set flag makes the call succeed without moving anything,
    // and the broken child pointer might not be noticed.
    projection.model_adjusted = false;
    image.Write32(owner + 0x0C, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenQuestDrawModelTransform(image.Memory(), scene, config, projection,
                                                                        &stats, &error));
    EXPECT_EQ(error, "cannot read TopScreen Quest draw-model renderer");
    // A failed attempt leaves the flag clear, so a later call can still move the model.
    EXPECT_FALSE(projection.model_adjusted);
    // The child pointer is still broken here, but the scene is read first and so decides the
    // error.
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenQuestDrawModelTransform(image.Memory(), 0x20000000, config, projection,
                                                                        &stats, &error));
    EXPECT_EQ(error, "cannot read TopScreen Quest draw scene context");
}

}  // namespace
