// The Quest page's HUD layer: the button-area rules with the square test and the alternate HUD parking,
// the lower-left corner, the timer quad, the HUD scale step, the eight-quad render buffer in guest memory
// with its contract, the timer counter, and the context reader.
#include "game/topscreen/hud/TopScreenQuestGeometry.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenQuestGeometryContext;
using WexorNativeGame::TopScreenQuestQuad;
using WexorTestSupport::GuestImageBuilder;

// An axis-aligned w × h quad centred at (cx, cy), z 7.
TopScreenQuestQuad Rect(float cx, float cy, float w, float h) {
    // A quad is twelve floats, x, y and z for four vertices, in the order (x0, y0), (x1, y0), (x0,
    // y1), (x1, y1).
    const float x0 = cx - w / 2, x1 = cx + w / 2, y0 = cy - h / 2, y1 = cy + h / 2;
    return {x0, y0, 7, x1, y0, 7, x0, y1, 7, x1, y1, 7};
}

struct Box {
    float cx, cy, w, h;
};

// Takes the extremes over the four vertices, x at indices 0, 3, 6, 9 and y one further on. Vertex
// order is lost, so a mirrored quad gives the same box.
Box Bounds(const TopScreenQuestQuad& q) {
    const float x0 = std::min({q[0], q[3], q[6], q[9]}), x1 = std::max({q[0], q[3], q[6], q[9]});
    const float y0 = std::min({q[1], q[4], q[7], q[10]}), y1 = std::max({q[1], q[4], q[7], q[10]});
    return {(x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0};
}

// Besides the box with a small tolerance, this checks that the first vertex still has the z of 7
// that Rect gave it: the rules may change x and y but not depth.
void ExpectBox(const TopScreenQuestQuad& q, Box expected) {
    const Box b = Bounds(q);
    EXPECT_NEAR(b.cx, expected.cx, 1e-3f);
    EXPECT_NEAR(b.cy, expected.cy, 1e-3f);
    EXPECT_NEAR(b.w, expected.w, 1e-3f);
    EXPECT_NEAR(b.h, expected.h, 1e-3f);
    EXPECT_EQ(q[2], 7.0f);
}

TEST(TopScreenQuestGeometry, EachRulePlacesItsQuad) {
    struct Row {
        const char* name;
        TopScreenQuestGeometryContext context;
        TopScreenQuestQuad quad;
        Box expected;
        std::uint32_t moved, scaled, parked;
    };
    // Each context below changes one aspect of the defaults, so a row's result can be put down to
    // that setting.
    TopScreenQuestGeometryContext alternate;
    alternate.alternate_hud = true;
    TopScreenQuestGeometryContext special;
    special.special_mode = true;
    TopScreenQuestGeometryContext touch12;
    touch12.touch_button = 12;
    TopScreenQuestGeometryContext offset;
    offset.projection_offset = {5, -3};
    TopScreenQuestGeometryContext scaled;
    scaled.hud_scale = 0.5f;
    scaled.hud_margin_x = 4;
    scaled.hud_margin_y = 2;
    TopScreenQuestGeometryContext group;
    group.group_size = 0.5f;
    group.group_offset_x = -6;
    group.group_offset_y = 3;
    // The group target fits (400 - 112 * size + offset x, 24 * size + offset y): (288, 24) by
    // default, and 400 - 56 - 6 = 338 and 12 + 3 = 15 for the group row. A square quad becomes 32
    // * size wide, here 16. In the counters, parking also counts as a move, whereas scaling
    // towards a side counts as scaled but not as moved: with scale 0.5 and margins 4 and 2, (40,
    // 40) lands on (24, 22).
    const std::vector<Row> rows = {
        {"a square button goes to the group at 32 wide", {}, Rect(360, 200, 20, 20), {288, 24, 32, 32}, 1, 1, 0},
        {"a wide one by 0.68", {}, Rect(360, 200, 40, 10), {288, 24, 27.2f, 6.8f}, 1, 1, 0},
        {"or parked with the alternate HUD", alternate, Rect(360, 200, 40, 10), {500, 300, 40, 10}, 1, 0, 1},
        {"a square one still moves with the alternate HUD",
         alternate,
         Rect(360, 200, 20, 20),
         {288, 24, 32, 32},
         1,
         1,
         0},
        {"the group's size and offsets", group, Rect(360, 200, 20, 20), {338, 15, 16, 16}, 1, 1, 0},
        {"special mode parks the low buttons", special, Rect(360, 195, 20, 20), {500, 300, 20, 20}, 1, 0, 1},
        {"touch button 12 parks the button area", touch12, Rect(360, 200, 20, 20), {500, 300, 20, 20}, 1, 0, 1},
        {"the lower left is parked without an offset", {}, Rect(50, 200, 20, 20), {500, 300, 20, 20}, 1, 0, 1},
        {"and follows the offset with one", offset, Rect(50, 200, 20, 20), {55, 197, 20, 20}, 1, 0, 0},
        {"the lower left never scales",
         [&] {
             // The copy needs a non-zero offset, since without one the lower-left quad would be
             // parked and the row could not show that hud_scale leaves its size alone.
             TopScreenQuestGeometryContext c = scaled;
             c.projection_offset = {1, 1};
             return c;
         }(),
         Rect(50, 200, 20, 20),
         {51, 201, 20, 20},
         1,
         0,
         0},
        {"anything else scales towards its side", scaled, Rect(40, 40, 20, 20), {24, 22, 10, 10}, 0, 1, 0},
        {"and neutral settings leave it", {}, Rect(40, 40, 20, 20), {40, 40, 20, 20}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One quad per call keeps the special rule for quad 5 out of this table.
        std::vector<TopScreenQuestQuad> quads = {row.quad};
        const auto result = WexorNativeGame::TransformTopScreenQuestGeometry(quads, row.context);
        ExpectBox(quads[0], row.expected);
        EXPECT_EQ(result.quads, 1u);
        EXPECT_EQ(result.moved, row.moved);
        EXPECT_EQ(result.scaled, row.scaled);
        EXPECT_EQ(result.parked, row.parked);
    }
    // An open page switches the whole transform off: the quad keeps its place, although it would
    // otherwise go to the group, and even the count of quads seen stays 0.
    TopScreenQuestGeometryContext open;
    open.any_page_open = true;
    std::vector<TopScreenQuestQuad> quads = {Rect(360, 200, 20, 20)};
    EXPECT_EQ(WexorNativeGame::TransformTopScreenQuestGeometry(quads, open).quads, 0u);
    ExpectBox(quads[0], {360, 200, 20, 20});
}

TEST(TopScreenQuestGeometry, QuadFiveOfSixOrMoreMovesOnlyByTheTimerRule) {
    // The seven filler quads lie outside the button area, so with scale 0.5 they are scaled but
    // not moved. That makes the expected counts 0 moved and 7 scaled, with quad 5 in neither.
    std::vector<TopScreenQuestQuad> quads(8, Rect(40, 40, 4, 4));
    quads[5] = Rect(360, 200, 20, 20);  // in the button area, but above the timer line
    TopScreenQuestGeometryContext c;
    c.hud_scale = 0.5f;
    const auto result = WexorNativeGame::TransformTopScreenQuestGeometry(quads, c);
    ExpectBox(quads[5], {360, 200, 20, 20});
    EXPECT_EQ(result.moved, 0u);
    EXPECT_EQ(result.scaled, 7u);
    quads[5] = Rect(360, 210, 20, 20);
    WexorNativeGame::TransformTopScreenQuestGeometry(quads, c);
    // At y 210 the timer rule applies: x drops by 9 to 351, and y by (0.5 - 0.6) * 30 + 18 = 15 to
    // 195. The size stays 20 even though hud_scale is 0.5.
    ExpectBox(quads[5], {351, 210 - ((0.5f - 0.6f) * 30 + 18), 20, 20});
    // With five quads, quad 5 does not exist and quad 4 follows the ordinary rules.
    std::vector<TopScreenQuestQuad> five(5, Rect(360, 200, 20, 20));
    WexorNativeGame::TransformTopScreenQuestGeometry(five, {});
    // A quad at the same place as quad 5 above now goes to the button group, so the exception
    // depends on the number of quads as well as on the index.
    ExpectBox(five[4], {288, 24, 32, 32});
}

TEST(TopScreenQuestGeometry, TheTimerMovesOnlyBelowItsLine) {
    struct Row {
        float meanY;
        float scale;
        bool moves;
        float up;
    };
    // The line is at a mean y of 205, and a quad exactly on it stays. The upward shift is (scale -
    // 0.6) * 30 + 18, so 0.6 gives 18 and 1.2 gives 36.
    const Row rows[] = {{205, 0.6f, false, 0}, {205.5f, 0.6f, true, 18}, {205.5f, 1.2f, true, 36}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.meanY);
        TopScreenQuestQuad q = Rect(100, row.meanY, 10, 10);
        EXPECT_EQ(WexorNativeGame::RelocateTopScreenTimerQuad(q, row.scale), row.moves);
        // The shift to the left is 9 at both scales; only the upward part depends on the scale.
        ExpectBox(q, {row.moves ? 91.0f : 100.0f, row.meanY - row.up, 10, 10});
    }
}

void WriteQuad(GuestImageBuilder& image, std::uint32_t address, const TopScreenQuestQuad& q) {
    image.WriteQuad(address, q);
}

TopScreenQuestQuad ReadQuad(GuestImageBuilder& image, std::uint32_t address) {
    return image.ReadQuad(address);
}

TEST(TopScreenQuestRenderBuffer, EightQuadsAreTransformedInPlaceAndAnyOtherCountIsRefused) {
    for (const std::uint32_t entries : {8u, 7u}) {
        SCOPED_TRACE(entries);
        GuestImageBuilder image;
        // The header holds the entry count at +0 and the position stream at +0x10. The timer
        // geometry further down keeps its stream at +0x0C instead.
        const std::uint32_t buffer = image.Allocate(0x20);
        const std::uint32_t stream = image.Allocate(8 * 48);
        image.Write32(buffer, entries);
        image.Write32(buffer + 0x10, stream);
        // Eight quads are written even when the header says seven, so the refusal can come only
        // from the count and not from missing data.
        for (std::uint32_t i = 0; i < 8; ++i) {
            WriteQuad(image, stream + i * 48, Rect(360, 200, 20, 20));
        }
        WexorNativeGame::TopScreenQuestRenderBufferStats stats;
        std::string error;
        const bool ok =
            WexorNativeGame::TransformTopScreenQuestRenderBuffer(image.Memory(), buffer, {}, &stats, &error);
        EXPECT_EQ(ok, entries == 8) << error;
        if (entries == 8) {
            EXPECT_EQ(stats.entries, 8u);
            // Quad 5 is counted as seen although it does not move, so quads and moved differ by
            // one.
            EXPECT_EQ(stats.quads, 8u);
            EXPECT_EQ(stats.moved, 7u);  // quad 5 sits above the timer line
            ExpectBox(ReadQuad(image, stream), {288, 24, 32, 32});
            ExpectBox(ReadQuad(image, stream + 5 * 48), {360, 200, 20, 20});
        } else {
            EXPECT_EQ(error, "native Quest render-buffer contract mismatch");
            // The refusal comes before any write to the first quad, which is still at its built
            // position.
            ExpectBox(ReadQuad(image, stream), {360, 200, 20, 20});
        }
    }
    std::string error;
    GuestImageBuilder image;
    // 0x20000000 stands for an unreadable address throughout these tests. It fails at the header,
    // before a count or stream pointer can be looked at.
    EXPECT_FALSE(WexorNativeGame::TransformTopScreenQuestRenderBuffer(image.Memory(), 0x20000000, {}, nullptr, &error));
    EXPECT_EQ(error, "cannot read native Quest render-buffer header");
    const std::uint32_t buffer = image.Allocate(0x20);
    // The count has to be valid here, or the call would stop at the contract mismatch and not
    // reach the stream check.
    image.Write32(buffer, 8);
    image.Write32(buffer + 0x10, 0x00200000);  // the read-only code image
    EXPECT_FALSE(WexorNativeGame::TransformTopScreenQuestRenderBuffer(image.Memory(), buffer, {}, nullptr, &error));
    EXPECT_EQ(error, "native Quest materialized position stream is unavailable");
}

TEST(TopScreenTimerCounterLayout, MovesTheCountersQuadsUpToTheLimit) {
    GuestImageBuilder image;
    const std::uint32_t binding = image.Allocate(0x10);
    const std::uint32_t geometry = image.Allocate(0x10);
    const std::uint32_t stream = image.Allocate(3 * 48);
    // The counter is reached through the global at 0x004FC674: the binding holds the limit at +4
    // and the geometry pointer at +8, and the geometry holds the quad count at +0 and the position
    // stream at +0x0C.
    image.Write32(0x004FC674, binding);
    image.Write32(binding + 4, 2);  // the limit
    image.Write32(binding + 8, geometry);
    image.Write32(geometry, 3);
    image.Write32(geometry + 0x0C, stream);
    for (std::uint32_t i = 0; i < 3; ++i) {
        WriteQuad(image, stream + i * 48, Rect(100, 220, 10, 10));
    }
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenTimerCounterLayout(image.Memory(), 0.6f, &error)) << error;
    // The limit of 2 is below the count of 3, so the first two quads move by the timer rule, (100
    // - 9, 220 - 18) = (91, 202), and the third stays.
    ExpectBox(ReadQuad(image, stream), {91, 202, 10, 10});
    ExpectBox(ReadQuad(image, stream + 48), {91, 202, 10, 10});
    ExpectBox(ReadQuad(image, stream + 96), {100, 220, 10, 10});

    // The faults are set from the innermost data outwards. Each pointer broken later is followed
    // earlier in the chain, so the bad values left behind it do not hide the expected error. Only
    // the count must be put back to 3, since it is checked before the stream.
    image.Write32(geometry, 256);
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenTimerCounterLayout(image.Memory(), 0.6f, &error));
    EXPECT_EQ(error, "invalid TopScreen timer geometry");
    image.Write32(geometry, 3);
    image.Write32(geometry + 0x0C, 0x00200000);
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenTimerCounterLayout(image.Memory(), 0.6f, &error));
    EXPECT_EQ(error, "cannot read TopScreen timer positions");
    // An unreadable geometry block gives the same error as a count out of range.
    image.Write32(binding + 8, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenTimerCounterLayout(image.Memory(), 0.6f, &error));
    EXPECT_EQ(error, "invalid TopScreen timer geometry");
    image.Write32(0x004FC674, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenTimerCounterLayout(image.Memory(), 0.6f, &error));
    EXPECT_EQ(error, "cannot read TopScreen timer counter");
    // A null binding means there is no counter to lay out and is a success, in contrast to the
    // unreadable binding just before.
    image.Write32(0x004FC674, 0);
    EXPECT_TRUE(WexorNativeGame::ApplyTopScreenTimerCounterLayout(image.Memory(), 0.6f, &error));
}

TEST(TopScreenQuestGeometryContext, ReadsItsFieldsAndKeepsTheCallers) {
    GuestImageBuilder image;
    const std::uint32_t scene = image.Allocate(0x3000);
    const std::uint32_t extension = image.Allocate(0x1400);
    image.Write32(0x005043E0, scene);
    // Special mode is expected with the scene bytes 3 and 2 and with the word at +0x12B8 of the
    // extension set to 1; the extension itself is found through the scene at +0x20AC.
    image.Write8(scene + 0x100, 3);
    image.Write8(scene + 0x101, 2);
    image.Write32(scene + 0x20AC, extension);
    image.Write32(extension + 0x12B8, 1);
    image.Write32(0x0050AF68, 12);
    image.Write32(0x0050672C, 1);
    image.Write32(0x004FC690, 4);
    WexorNativeGame::TopScreenPauseProjectionState projection;
    projection.offset_x = 3;
    // The large offset checks that the value is passed on as it is, without being clamped to the
    // screen.
    projection.offset_y = 3000;
    TopScreenQuestGeometryContext context;
    // The reader does not own hud_scale: a value set by the caller must survive the call, unlike
    // the state fields, which are overwritten.
    context.hud_scale = 0.7f;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenQuestGeometryContext(image.Memory(), &context, &projection, &error))
        << error;
    EXPECT_EQ(context.touch_button, 12u);
    EXPECT_TRUE(context.any_page_open);
    EXPECT_TRUE(context.special_mode);
    EXPECT_EQ(context.projection_offset, (std::array<float, 2>{3, 3000}));
    EXPECT_TRUE(context.alternate_hud);
    EXPECT_EQ(context.hud_scale, 0.7f);

    // The mode word 4 selected the alternate HUD above; 2 does not.
    image.Write32(0x004FC690, 2);
    image.Write32(scene + 0x20AC, 0);  // no extension: no special mode
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenQuestGeometryContext(image.Memory(), &context, nullptr, &error));
    EXPECT_FALSE(context.special_mode);
    EXPECT_FALSE(context.alternate_hud);
    // The same context is reused, so these checks show that old results are cleared: the offset
    // (3, 3000) goes back to zero when no projection is passed.
    EXPECT_EQ(context.projection_offset, (std::array<float, 2>{0, 0}));

    // A null extension just means no special mode, but a non-null pointer that cannot be read is
    // an error.
    image.Write32(scene + 0x20AC, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenQuestGeometryContext(image.Memory(), &context, nullptr, &error));
    EXPECT_EQ(error, "cannot read Quest special-mode owner");
    image.Write32(0x005043E0, 0x20000000);
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenQuestGeometryContext(image.Memory(), &context, nullptr, &error));
    EXPECT_EQ(error, "cannot read Quest scene mode");
    // The builder's second list names pages to leave unreadable, here the one holding the touch
    // button at 0x0050AF68. The temporary builder lives until the end of the full expression, so
    // its memory stays valid during the call.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenQuestGeometryContext(GuestImageBuilder({}, {0x0050A000}).Memory(),
                                                                    &context, nullptr, &error));
    EXPECT_EQ(error, "cannot read Quest geometry state roots");
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenQuestGeometryContext(GuestImageBuilder({}, {0x00506000}).Memory(),
                                                                    &context, nullptr, &error));
    EXPECT_EQ(error, "cannot read Quest native-page gate");
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenQuestGeometryContext(GuestImageBuilder({}, {0x004FC000}).Memory(),
                                                                    &context, nullptr, &error));
    EXPECT_EQ(error, "cannot read Quest alternate HUD mode");
    // The scene pointer in this image is still broken, yet the reported error is the missing
    // output, so that check comes before the guest reads.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenQuestGeometryContext(image.Memory(), nullptr, nullptr, &error));
    EXPECT_EQ(error, "missing Quest geometry context output");
}

}  // namespace
