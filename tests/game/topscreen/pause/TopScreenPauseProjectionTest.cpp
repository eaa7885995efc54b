// The minimap projection over the synthetic guest image: the map lands on the wide screen's right edge or
// below it while hidden, its indicators follow, repeated application never adds an offset twice, the
// system-menu layer's large quads turn transparent, and every read or write that fails is named.
#include "game/topscreen/pause/TopScreenPauseProjection.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenPauseProjectionState;
using WexorNativeGame::TopScreenSystemMenuLayerStats;
using WexorNativeGame::TopScreenUiConfig;
using WexorTestSupport::GuestImageBuilder;

// The game's records, each on a heap page of its own so that a case can leave exactly one unmapped.
constexpr std::uint32_t kScene = 0x08000000;      // +0x100, +0x101 here; +0x20AC on 0x08002000
constexpr std::uint32_t kExtension = 0x08010000;  // +0x12B8 on 0x08011000
constexpr std::uint32_t kRoot = 0x08020000;
constexpr std::uint32_t kBounds = 0x08030000;
constexpr std::uint32_t kPosition = 0x08040000;
// The four roots take 0x1000 each, as do their owners and streams, so the three ranges cannot
// overlap. Dropping the page at one of these bases hits root 0 alone.
constexpr std::uint32_t kIndicator = 0x08050000;  // root k at + 0x1000 k
constexpr std::uint32_t kIndicatorOwner = 0x08060000;
constexpr std::uint32_t kIndicatorStream = 0x08070000;
constexpr std::uint32_t kLayerRenderer = 0x08080000;
constexpr std::uint32_t kLayerPositions = 0x08090000;
constexpr std::uint32_t kLayerColours = 0x080A0000;
// A read-only word of the code image, where a write must fail.
constexpr std::uint32_t kConstants = 0x00400000;

// One case's inputs, with defaults that describe a visible map and no open page. The right bound
// is x plus the larger bound, 300 + 50 = 350, and most expected offsets below start from that
// number. Changing a default therefore changes the arithmetic in several tests.
struct MapScene {
    float boundA = 0.0f;
    float boundB = 50.0f;
    float x = 300.0f;
    float y = 20.0f;
    std::uint32_t mode = 1;
    std::uint8_t edge = 0;
    // Cases redirect this to a read-only word so that the values can be read but not written back.
    // stream0 does the same for the first indicator stream.
    std::uint32_t position = kPosition;
    std::uint32_t stream0 = kIndicatorStream;
    // Root 0 covers the three kinds of x: 100 is live, 400 sits exactly on the parking value and
    // 450 lies beyond it. An empty list stands for a root whose pointer is null.
    std::vector<std::vector<float>> indicators = {{100.0f, 400.0f, 450.0f}, {}, {20.0f}, {}};
    // Stored at 0x0050A530, the word LayLayer also sets as the system-menu owner. A nonzero value
    // means that a page is open.
    std::uint32_t pageOwnerD = 0;
    std::uint32_t touch = 0;
    std::uint32_t questOwner = 0;
    bool specialMode = false;
};

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Lays the scene into guest memory. Stores into a left-out page fail silently (that page's reads are what
// the case is about); stores into the code image go through the host path.
void Lay(NativeA32Memory& memory, const MapScene& scene) {
    // Write32 cannot store into the code image, so an address there is split into little-endian
    // bytes for the host write. Without this branch the redirected position and stream would not
    // hold the scene's values.
    const auto word = [&](std::uint32_t address, std::uint32_t value) {
        if (address >= GuestImageBuilder::kCodeBase && address < GuestImageBuilder::kCodeEnd) {
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                           static_cast<std::uint8_t>(value >> 16),
                                           static_cast<std::uint8_t>(value >> 24)};
            (void)memory.WriteHostBytes(address, bytes);
        } else {
            (void)memory.Write32(address, value);
        }
    };
    // The map is reached through two pointers: the word here leads to the root, whose +0x0C gives
    // the bounds and whose +0x1C gives the position pair. Each record can be made unreadable
    // separately because each has its own page.
    word(0x004FDA84, kRoot);
    word(kRoot + 0x0C, kBounds);
    word(kRoot + 0x1C, scene.position);
    word(kBounds, Bits(scene.boundA));
    word(kBounds + 0x24, Bits(scene.boundB));
    word(scene.position, Bits(scene.x));
    word(scene.position + 4, Bits(scene.y));
    word(0x004FDABC, scene.mode);
    (void)memory.Write8(0x00587966, scene.edge);
    word(0x0050AF68, scene.touch);
    word(0x004FC688, scene.questOwner);
    word(0x0050A530, scene.pageOwnerD);
    word(0x005043E0, kScene);
    (void)memory.Write8(kScene + 0x100, 3);
    (void)memory.Write8(kScene + 0x101, 2);
    // The scene points to its extension from its third page, and the flag lies on the extension's
    // second page. That is why the failure rows drop kScene + 0x2000 and kExtension + 0x1000
    // rather than the record bases.
    word(kScene + 0x20AC, kExtension);
    word(kExtension + 0x12B8, scene.specialMode ? 1 : 0);
    // For each root the chain is pointer table, root, owner, stream. With k = 2, the word at
    // 0x004FDA94 holds 0x08052000, its owner is 0x08062000 and its x values start at 0x08072000,
    // one every 8 bytes.
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::vector<float>& xs = scene.indicators[k];
        if (xs.empty()) {
            // A null root has to be passed over without an error: the default scene has two of
            // them and the projection still succeeds.
            word(0x004FDA8C + 4 * k, 0);
            continue;
        }
        const std::uint32_t root = kIndicator + 0x1000 * k;
        const std::uint32_t owner = kIndicatorOwner + 0x1000 * k;
        const std::uint32_t stream = k == 0 ? scene.stream0 : kIndicatorStream + 0x1000 * k;
        word(0x004FDA8C + 4 * k, root);
        word(root + 0x0C, static_cast<std::uint32_t>(xs.size()));
        word(root + 8, owner);
        word(owner + 0x1C, stream);
        for (std::size_t j = 0; j < xs.size(); ++j) {
            word(stream + 8 * static_cast<std::uint32_t>(j), Bits(xs[j]));
            word(stream + 8 * static_cast<std::uint32_t>(j) + 4, Bits(77.0f));  // y stays the game's
        }
    }
}

float ReadFloat(GuestImageBuilder& image, std::uint32_t address) {
    return std::bit_cast<float>(image.Read32(address));
}

// Computes the address from the default streams and does not follow stream0, so it only suits
// scenes that leave stream0 alone.
float Indicator(GuestImageBuilder& image, std::uint32_t root, std::uint32_t j) {
    return ReadFloat(image, kIndicatorStream + 0x1000 * root + 8 * j);
}

TEST(TopScreenPauseProjectionTest, TheMapsRightBoundLandsOnTheEdgeAndTheIndicatorsFollow) {
    struct Row {
        const char* name;
        std::uint32_t mode;
        std::uint8_t edge;
        // Null means that no configuration is passed. The row using it expects the same 71 as a
        // margin of 4.
        const TopScreenUiConfig* config;
        float offset;
    };
    TopScreenUiConfig margin4;
    margin4.hud_margin_x = 4;
    TopScreenUiConfig marginMinus3;
    marginMinus3.hud_margin_x = -3;
    // The offset is the edge minus the right bound minus the margin. The edge is 425 in mode 1 and
    // 438 in modes 0 and 2, and the edge byte takes off another 36. A negative margin pushes the
    // map past the edge: 438 - 350 + 3 = 91.
    const Row rows[] = {
        {"mode_one_margin_4", 1, 0, &margin4, 71.0f},  // 425 - 350 - 4
        {"no_configuration", 1, 0, nullptr, 71.0f},
        {"other_mode", 0, 0, &margin4, 84.0f},  // 438 - 350 - 4
        {"edge_byte", 1, 1, &margin4, 35.0f},   // 425 - 36 - 350 - 4
        {"negative_margin", 2, 0, &marginMinus3, 91.0f},
    };
    for (const Row& row : rows) {
        // Each row needs its own image and state, since values captured for one row would be taken
        // as the starting point of the next.
        GuestImageBuilder image;
        MapScene scene;
        scene.mode = row.mode;
        scene.edge = row.edge;
        // The larger bound has to be picked by value, not by its place in the record. Using the
        // second field here would give a right bound of 300 instead of 350.
        scene.boundA = 50.0f;  // the bounds in either order
        scene.boundB = 0.0f;
        Lay(image.Memory(), scene);
        TopScreenPauseProjectionState state;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error, row.config))
            << row.name << ": " << error;
        // Exact comparison is fine, because these are small whole numbers that a float holds
        // without rounding.
        EXPECT_EQ(state.offset_x, row.offset) << row.name;
        EXPECT_EQ(state.offset_y, 0.0f) << row.name;
        EXPECT_EQ(ReadFloat(image, kPosition), 300.0f + row.offset) << row.name;
        EXPECT_EQ(ReadFloat(image, kPosition + 4), 20.0f) << row.name;
        EXPECT_EQ(Indicator(image, 0, 0), 100.0f + row.offset) << row.name;
        EXPECT_EQ(Indicator(image, 0, 1), 400.0f) << row.name << ": a parked indicator is never moved";
        EXPECT_EQ(Indicator(image, 0, 2), 450.0f) << row.name;
        EXPECT_EQ(Indicator(image, 2, 0), 20.0f + row.offset) << row.name;
        EXPECT_EQ(ReadFloat(image, kIndicatorStream + 4), 77.0f) << row.name;
    }
}

// The state keeps both the game's value and the value last written for each coordinate. A word
// that still equals the written value is recognised as the projection's own, and the offset is
// then worked out again from the game's value.
TEST(TopScreenPauseProjectionTest, RepeatedApplicationStartsFromTheGamesOwnValues) {
    GuestImageBuilder image;
    Lay(image.Memory(), MapScene{});
    TopScreenPauseProjectionState state;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << error;
    const std::uint32_t x = image.Read32(kPosition);
    const std::uint32_t icon = image.Read32(kIndicatorStream);
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << error;
    EXPECT_EQ(image.Read32(kPosition), x);
    EXPECT_EQ(image.Read32(kIndicatorStream), icon);
    // Equal words alone would not prove the point. If 371 were mistaken for the game's x, the
    // right bound would be 421, the offset 425 - 421 - 4 = 0, and the words would stay the same.
    // The captured 300 and 100 show which value was used.
    EXPECT_EQ(state.map_x.game_value, 300.0f);
    EXPECT_EQ(state.icons[0][0].game_value, 100.0f);
    EXPECT_EQ(state.icons[0][0].address, kIndicatorStream);

    // Hidden: the map goes 3000 below and the indicators park at 400; twice gives the same again.
    state.visible = false;
    // The second pass finds y at 3020. Adding 3000 to that word as it stands would give 6020, so
    // the pass must start from the captured 20. The sideways offset of 71 still applies while the
    // map is hidden.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << error;
        EXPECT_EQ(state.offset_y, 3000.0f);
        EXPECT_EQ(ReadFloat(image, kPosition), 371.0f);
        EXPECT_EQ(ReadFloat(image, kPosition + 4), 3020.0f);
        EXPECT_EQ(Indicator(image, 0, 0), 400.0f);
        // An indicator already beyond 400 keeps its own x and is not pulled back to the parking
        // value.
        EXPECT_EQ(Indicator(image, 0, 2), 450.0f);
    }
    // Shown again: back from the game's values, not from the parked ones.
    state.visible = true;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << error;
    EXPECT_EQ(ReadFloat(image, kPosition + 4), 20.0f);
    // The captured 100 plus 71. Starting from the parked 400 would have left the indicator where
    // it was, since a value of 400 or more counts as parked by the game.
    EXPECT_EQ(Indicator(image, 0, 0), 171.0f);

    // The game moved the map itself: its new value is the one to start from.
    image.WriteFloat(kPosition, 310.0f);
    // The word now holds 310, not the 371 last written, so it is captured afresh. The right bound
    // becomes 360 and the offset 425 - 360 - 4 = 61, which lands on 371 again; only the captured
    // value and the offset show the change.
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << error;
    EXPECT_EQ(state.map_x.game_value, 310.0f);
    EXPECT_EQ(ReadFloat(image, kPosition), 371.0f) << "the right bound lands on the same edge";
    EXPECT_EQ(state.offset_x, 61.0f);
}

TEST(TopScreenPauseProjectionTest, AHiddenFramesOffsetIsUndoneAndEqualBoundsMoveNothingSideways) {
    GuestImageBuilder image;
    MapScene scene;
    scene.y = 1700.0f;  // left over from a hidden frame, before any state was captured
    Lay(image.Memory(), scene);
    TopScreenPauseProjectionState state;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << error;
    // With nothing captured, the value itself is the only sign of an old offset. The projection
    // takes 3000 off, 1700 - 3000 = -1300, and writes that back because the map is visible.
    EXPECT_EQ(state.map_y.game_value, -1300.0f);
    EXPECT_EQ(ReadFloat(image, kPosition + 4), -1300.0f);

    GuestImageBuilder equal;
    // Resets y to 20, so that the second image starts without the leftover offset.
    scene = MapScene{};
    // Equal bounds mean a map with no width. The usual formula would give 425 - 325 - 4 = 96, but
    // the sideways offset must stay 0.
    scene.boundA = scene.boundB = 25.0f;
    Lay(equal.Memory(), scene);
    TopScreenPauseProjectionState hidden;
    hidden.visible = false;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(equal.Memory(), hidden, &error)) << error;
    EXPECT_EQ(hidden.offset_x, 0.0f);
    EXPECT_EQ(ReadFloat(equal, kPosition), 300.0f);
    EXPECT_EQ(ReadFloat(equal, kPosition + 4), 3020.0f) << "a hidden map is still pushed down";
    EXPECT_EQ(Indicator(equal, 0, 0), 400.0f);
}

TEST(TopScreenPauseProjectionTest, AnOpenPageMovesNothingAndTheQuestGateNeedsItsModel) {
    GuestImageBuilder image;
    MapScene scene;
    scene.pageOwnerD = 1;
    scene.touch = 11;
    scene.questOwner = 0x08100000;
    Lay(image.Memory(), scene);
    TopScreenPauseProjectionState state;
    // Offsets from an earlier frame are put in first, so that the zeros expected below prove they
    // were cleared and not merely left unset.
    state.offset_x = 9.0f;
    state.offset_y = 3000.0f;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << error;
    EXPECT_EQ(ReadFloat(image, kPosition), 300.0f);
    EXPECT_EQ(Indicator(image, 0, 0), 100.0f);
    EXPECT_EQ(state.offset_x, 0.0f);
    EXPECT_EQ(state.offset_y, 0.0f);
    // The gate is still evaluated while a page is open, although the map is neither moved nor
    // captured.
    EXPECT_TRUE(state.quest_gate);
    EXPECT_FALSE(state.map_x.captured);

    struct Row {
        std::uint32_t touch;
        bool special;
        std::uint32_t questOwner;
        bool gate;
    };
    // The gate needs a nonzero quest owner together with either touch 11 or the special flag. An
    // owner of 1 is enough here, with no record laid behind it. The last row has the flag but no
    // owner and stays closed.
    for (const Row row :
         {Row{11, false, 0, false}, Row{0, true, 1, true}, Row{0, false, 1, false}, Row{12, true, 0, false}}) {
        GuestImageBuilder other;
        MapScene gated;
        gated.touch = row.touch;
        gated.specialMode = row.special;
        gated.questOwner = row.questOwner;
        Lay(other.Memory(), gated);
        TopScreenPauseProjectionState fresh;
        ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseProjection(other.Memory(), fresh, &error)) << error;
        EXPECT_EQ(fresh.quest_gate, row.gate) << row.touch << " " << row.special << " " << row.questOwner;
    }
}

// A layer quad as four (x, y, z) vertices spanning width by height.
void LayQuad(NativeA32Memory& memory, std::uint32_t quad, float width, float height) {
    // The quad starts at (10, 5) and not at the origin, so size has to be measured as a
    // difference. A quad 130 wide ends at x = 140 and one 80 tall ends at y = 85; comparing plain
    // coordinates with the limits would wrongly catch both.
    const float corners[4][2] = {{10, 5}, {10 + width, 5}, {10, 5 + height}, {10 + width, 5 + height}};
    for (std::uint32_t v = 0; v < 4; ++v) {
        // Three floats per vertex make 12 bytes, and four vertices make 48 bytes per quad. The
        // colour stream has four floats per vertex, hence 64 bytes per quad.
        const std::uint32_t at = kLayerPositions + 48 * quad + 12 * v;
        (void)memory.Write32(at, Bits(corners[v][0]));
        (void)memory.Write32(at + 4, Bits(corners[v][1]));
        (void)memory.Write32(at + 8, Bits(0.5f));
    }
    for (std::uint32_t i = 0; i < 16; ++i) {
        (void)memory.Write32(kLayerColours + 64 * quad + 4 * i, Bits(0.25f));
    }
}

// Sets the owner word, the renderer pointer, and the renderer's quad count and two stream
// pointers. Quads are laid separately, and colours can point elsewhere to make the colour write
// fail.
void LayLayer(NativeA32Memory& memory, std::uint32_t count, std::uint32_t colours = kLayerColours) {
    (void)memory.Write32(0x0050A530, 1);
    (void)memory.Write32(0x0050A510, kLayerRenderer);
    (void)memory.Write32(kLayerRenderer, count);
    (void)memory.Write32(kLayerRenderer + 0x0C, kLayerPositions);
    (void)memory.Write32(kLayerRenderer + 0x18, colours);
}

TEST(TopScreenSystemMenuLayerTest, OnlyQuadsWiderThan130AndTallerThan80TurnTransparent) {
    GuestImageBuilder image;
    LayLayer(image.Memory(), 3);
    // One unit over both limits. The next two quads sit exactly on one limit while far exceeding
    // the other, so both comparisons must be strict and both must hold.
    LayQuad(image.Memory(), 0, 131, 81);
    LayQuad(image.Memory(), 1, 130, 200);
    LayQuad(image.Memory(), 2, 300, 80);
    TopScreenSystemMenuLayerStats stats;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenSystemMenuLayerSuppression(image.Memory(), &stats, &error)) << error;
    // All three quads are counted as seen, and one as made transparent.
    EXPECT_EQ(stats, (TopScreenSystemMenuLayerStats{true, kLayerRenderer, 3, 1}));
    for (std::uint32_t vertex = 0; vertex < 4; ++vertex) {
        const std::uint32_t at = kLayerColours + 16 * vertex;
        EXPECT_EQ(ReadFloat(image, at), 1.0f);
        EXPECT_EQ(ReadFloat(image, at + 4), 1.0f);
        EXPECT_EQ(ReadFloat(image, at + 8), 1.0f);
        // Only the fourth component becomes 0; the other three are set to 1 and do not keep the
        // 0.25 they had.
        EXPECT_EQ(ReadFloat(image, at + 12), 0.0f);
    }
    for (std::uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(ReadFloat(image, kLayerColours + 64 + 4 * i), 0.25f) << "quads 1 and 2 keep their colours";
    }

    struct Row {
        const char* name;
        std::uint32_t owner, renderer, count, positions, colours;
        TopScreenSystemMenuLayerStats stats;
    };
    // A missing owner, renderer or stream, or a count of 0 or 256, is not an error: the call
    // succeeds and changes nothing. The stats report how far it got, with the quad count left at 0
    // even when the renderer holds 3 or 256.
    const Row rows[] = {
        {"no_owner", 0, kLayerRenderer, 3, kLayerPositions, kLayerColours, {false, 0, 0, 0}},
        {"no_renderer", 1, 0, 3, kLayerPositions, kLayerColours, {true, 0, 0, 0}},
        {"no_quads", 1, kLayerRenderer, 0, kLayerPositions, kLayerColours, {true, kLayerRenderer, 0, 0}},
        {"too_many", 1, kLayerRenderer, 256, kLayerPositions, kLayerColours, {true, kLayerRenderer, 0, 0}},
        {"no_positions", 1, kLayerRenderer, 3, 0, kLayerColours, {true, kLayerRenderer, 0, 0}},
        {"no_colours", 1, kLayerRenderer, 3, kLayerPositions, 0, {true, kLayerRenderer, 0, 0}},
    };
    for (const Row& row : rows) {
        GuestImageBuilder layer;
        layer.Write32(0x0050A530, row.owner);
        layer.Write32(0x0050A510, row.renderer);
        layer.Write32(kLayerRenderer, row.count);
        layer.Write32(kLayerRenderer + 0x0C, row.positions);
        layer.Write32(kLayerRenderer + 0x18, row.colours);
        // Large enough to be made transparent if a guard let it through, which the untouched 0.25
        // below rules out.
        LayQuad(layer.Memory(), 0, 200, 200);
        // Filled with nines so that a call which succeeds without writing its stats would be
        // noticed.
        TopScreenSystemMenuLayerStats seen{true, 9, 9, 9};
        ASSERT_TRUE(WexorNativeGame::ApplyTopScreenSystemMenuLayerSuppression(layer.Memory(), &seen, &error))
            << row.name;
        EXPECT_EQ(seen, row.stats) << row.name;
        EXPECT_EQ(ReadFloat(layer, kLayerColours + 12), 0.25f) << row.name;
    }
}

TEST(TopScreenPauseProjectionTest, EveryFailedReadOrWriteIsNamed) {
    struct Row {
        const char* name;
        std::vector<std::uint32_t> unmapped;
        // Changes the scene before it is laid, for failures that need a pointer redirected instead
        // of a page removed. The lambdas capture nothing, so they convert to this plain function
        // pointer.
        void (*edit)(MapScene&);
        std::string error;
    };
    const auto none = [](MapScene&) {};
    // Each row breaks one step and leaves the earlier ones working, so the message shows which
    // step was reached. Dropping kScene + 0x2000, for instance, keeps the mode bytes on the first
    // page readable and fails only at the extension pointer.
    const Row rows[] = {
        {"layer_owner", {0x0050A000}, none, "cannot read TopScreen system-menu owner"},
        {"roots", {0x004FC000}, none, "cannot read pause projection roots"},
        {"scene_root", {0x00504000}, none, "cannot read pause projection roots"},
        {"scene_mode", {kScene}, none, "cannot read pause projection scene mode"},
        {"extension", {kScene + 0x2000}, none, "cannot read pause projection extension"},
        {"nested_owner", {kExtension + 0x1000}, none, "cannot read pause projection nested owner"},
        {"page_states", {0x00506000}, none, "cannot read pause page states"},
        {"owners", {kRoot}, none, "cannot read pause projection owners"},
        {"bounds", {kBounds}, none, "cannot read pause projection values"},
        {"position", {kPosition}, none, "cannot read pause projection values"},
        {"edge_byte", {0x00587000}, none, "cannot read pause projection values"},
        {"write_position", {}, [](MapScene& s) { s.position = kConstants; }, "cannot write pause projection values"},
        {"indicator", {kIndicator}, none, "cannot read minimap indicator renderer"},
        {"indicator_stream", {kIndicatorOwner}, none, "cannot read minimap indicator position stream"},
        {"indicator_position", {kIndicatorStream}, none, "cannot read minimap indicator position"},
        {"write_indicator",
         {},
         [](MapScene& s) { s.stream0 = kConstants + 0x100; },
         "cannot write minimap indicator position"},
    };
    for (const Row& row : rows) {
        GuestImageBuilder image({}, row.unmapped);
        MapScene scene;
        row.edit(scene);
        Lay(image.Memory(), scene);
        TopScreenPauseProjectionState state;
        std::string error;
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, &error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        // The error string is optional: with a null pointer the same failure must still be
        // returned.
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state, nullptr)) << row.name;
    }
    // The map written before an indicator failed stays written, and its position state matches it.
    GuestImageBuilder image({}, {kIndicatorStream});
    // Only the indicator positions are unreadable here, and they come after the map's own values
    // have been written.
    Lay(image.Memory(), MapScene{});
    TopScreenPauseProjectionState state;
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenPauseProjection(image.Memory(), state));
    EXPECT_EQ(ReadFloat(image, kPosition), 371.0f);
    // Without this record, the next call would find 371 in guest memory and take it for a position
    // the game had set.
    EXPECT_EQ(state.map_x.written, 371.0f);

    struct LayerRow {
        const char* name;
        std::vector<std::uint32_t> unmapped;
        std::uint32_t colours;
        std::string error;
    };
    const LayerRow layerRows[] = {
        {"streams", {kLayerRenderer}, kLayerColours, "cannot read TopScreen system-menu layer streams"},
        {"quad", {kLayerPositions}, kLayerColours, "cannot read TopScreen system-menu layer quad"},
        {"colour_unmapped", {kLayerColours}, kLayerColours, "cannot write TopScreen system-menu layer color"},
        {"colour_read_only", {}, kConstants, "cannot write TopScreen system-menu layer color"},
    };
    for (const LayerRow& row : layerRows) {
        GuestImageBuilder layer({}, row.unmapped);
        LayLayer(layer.Memory(), 1, row.colours);
        LayQuad(layer.Memory(), 0, 200, 200);
        // The opposite check to the nines above: a failing call must leave the caller's fives as
        // they were.
        TopScreenSystemMenuLayerStats stats{true, 5, 5, 5};
        std::string error;
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenSystemMenuLayerSuppression(layer.Memory(), &stats, &error))
            << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(stats, (TopScreenSystemMenuLayerStats{true, 5, 5, 5})) << row.name << ": stats only on success";
        // No map scene is laid in this image, because the projection passes on the layer's failure
        // before it needs one.
        TopScreenPauseProjectionState projection;
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenPauseProjection(layer.Memory(), projection, &error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name << ": the layer runs first";
    }
}

}  // namespace
