// The alternate renderers: hidden and shown again around the game's draw, moved to their top-screen places
// from positions captured once per renderer pair, and the touch-coordinate words given no-touch values.
#include "game/topscreen/pause/TopScreenAlternateRenderers.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenTouchCoordinateSuppression.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenAlternateRendererState;
using WexorNativeGame::TopScreenPauseControllerState;

constexpr std::uint32_t kRenderers = 0x00600000;  // one 0x1000-byte renderer record per page
// Index 3 gives 0x00603000, the last page inside the 0x4000 bytes that MapRenderers maps; a larger
// index would point at unmapped memory.
constexpr std::uint32_t RendererAt(std::uint32_t index) {
    return kRenderers + index * 0x1000;
}

// The page with the renderer pointers is writable in either case, so a test can still set pointers
// when writable is false; the flag affects only the renderer records. Both regions start as zeros,
// so a pointer word that is never set reads as no renderer.
void MapRenderers(NativeA32Memory& memory, bool writable = true) {
    ASSERT_TRUE(memory.MapRegion({"renderer words", 0x005C4000, 0x1000, true, false, {}}));
    ASSERT_TRUE(memory.MapRegion({"renderers", kRenderers, 0x4000, writable, false, {}}));
}

// The guest keeps floats as 32-bit words, so the bits are reinterpreted, not converted: 0x3F800000
// reads as 1.0f.
float ReadFloat(NativeA32Memory& memory, std::uint32_t address) {
    std::uint32_t bits = 0;
    memory.Read32(address, &bits);
    return std::bit_cast<float>(bits);
}

// Stores the renderer's address in the pointer word, then fills the record: x at +0x80, y at +0x84
// and a single visibility byte at +0x6C. The position must go in as float bits, since a plain
// conversion would store 10 instead of the pattern for 10.0f.
void PlaceRenderer(NativeA32Memory& memory, std::uint32_t word, std::uint32_t renderer, float x, float y,
                   std::uint8_t visibility) {
    ASSERT_TRUE(memory.Write32(word, renderer));
    ASSERT_TRUE(memory.Write32(renderer + 0x80, std::bit_cast<std::uint32_t>(x)));
    ASSERT_TRUE(memory.Write32(renderer + 0x84, std::bit_cast<std::uint32_t>(y)));
    ASSERT_TRUE(memory.Write8(renderer + 0x6C, visibility));
}

TEST(TopScreenAlternateRenderersTest, PositionsStartFromTheCapturedOnesSoRepeatedCallsDoNotDrift) {
    NativeA32Memory memory;
    MapRenderers(memory);
    PlaceRenderer(memory, 0x005C4CD8, RendererAt(1), 10.0f, 20.0f, 0);
    PlaceRenderer(memory, 0x005C4CE0, RendererAt(3), 100.0f, 50.0f, 1);
    TopScreenPauseControllerState state;
    // The sevens match no expected result, so both entries have to be written by the call,
    // including the 0 for the hidden renderer.
    std::array<std::uint32_t, 2> visible = {7, 7};
    std::string error;
    // The second pass runs on the positions the first one wrote. Were the offset added to the
    // current position, x of renderer 3 would go 100, 75, 50; taken from the captured 100 it stays
    // at 75.
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(WexorNativeGame::PrepareTopScreenPauseAlternateRenderers(memory, &state, &visible, &error))
            << error;
        // The renderer in word 0x005C4CE0 moves by -25 and -6 (100 to 75, 50 to 44), the one in
        // word 0x005C4CD8 by +45 and -6 (10 to 55, 20 to 14).
        EXPECT_EQ(ReadFloat(memory, RendererAt(3) + 0x80), 75.0f);
        EXPECT_EQ(ReadFloat(memory, RendererAt(3) + 0x84), 44.0f);
        EXPECT_EQ(ReadFloat(memory, RendererAt(1) + 0x80), 55.0f);
        EXPECT_EQ(ReadFloat(memory, RendererAt(1) + 0x84), 14.0f);
        // Renderer 1 is hidden and yet was moved above; visibility decides only whether its
        // address or 0 is reported. The first entry belongs to word 0x005C4CD8, the second to
        // 0x005C4CE0.
        EXPECT_EQ(visible, (std::array<std::uint32_t, 2>{0, RendererAt(3)}));
    }

    // Another pair is captured anew; a missing renderer counts as not visible and is not touched.
    PlaceRenderer(memory, 0x005C4CD8, RendererAt(2), 200.0f, 100.0f, 1);
    ASSERT_TRUE(memory.Write32(0x005C4CE0, 0));
    ASSERT_TRUE(WexorNativeGame::PrepareTopScreenPauseAlternateRenderers(memory, &state, &visible, &error)) << error;
    EXPECT_EQ(state.captured_renderers, (std::array<std::uint32_t, 2>{RendererAt(2), 0}));
    // The offset is applied to the new renderer's own position, 200 + 45 and 100 - 6, with nothing
    // left from the 10 and 20 captured for the earlier pair.
    EXPECT_EQ(ReadFloat(memory, RendererAt(2) + 0x80), 245.0f);
    EXPECT_EQ(ReadFloat(memory, RendererAt(2) + 0x84), 94.0f);
    EXPECT_EQ(visible, (std::array<std::uint32_t, 2>{RendererAt(2), 0}));
}

TEST(TopScreenAlternateRenderersTest, PositionFailuresNameTheirStep) {
    std::string error;
    NativeA32Memory memory;
    MapRenderers(memory, false);
    TopScreenPauseControllerState state;
    std::array<std::uint32_t, 2> visible{};
    EXPECT_FALSE(WexorNativeGame::PrepareTopScreenPauseAlternateRenderers(memory, nullptr, &visible, &error));
    EXPECT_EQ(error, "missing TopScreen alternate-renderer output");
    ASSERT_TRUE(memory.Write32(0x005C4CD8, RendererAt(0)));
    // The record can be read, so the capture succeeds, but its page is read-only and the check
    // before writing fails.
    EXPECT_FALSE(WexorNativeGame::PrepareTopScreenPauseAlternateRenderers(memory, &state, &visible, &error));
    EXPECT_EQ(error, "cannot preflight TopScreen alternate renderer position");
    ASSERT_TRUE(memory.Write32(0x005C4CE0, 0x00900000));
    // Clearing the state drops the capture of the previous call, so this one has to read positions
    // again and meets the unmapped address 0x00900000 while doing so.
    state = {};
    EXPECT_FALSE(WexorNativeGame::PrepareTopScreenPauseAlternateRenderers(memory, &state, &visible, &error));
    EXPECT_EQ(error, "cannot capture TopScreen alternate renderer position");

    NativeA32Memory empty;
    EXPECT_FALSE(WexorNativeGame::PrepareTopScreenPauseAlternateRenderers(empty, &state, &visible, &error));
    EXPECT_EQ(error, "cannot read TopScreen alternate renderer");
}

TEST(TopScreenAlternateRenderersTest, SuppressionHidesTheFourAndRestoresTheirOwnBytes) {
    NativeA32Memory memory;
    MapRenderers(memory);
    PlaceRenderer(memory, 0x005C4CD4, RendererAt(0), 0.0f, 0.0f, 1);
    PlaceRenderer(memory, 0x005C4CD8, RendererAt(1), 0.0f, 0.0f, 0);
    PlaceRenderer(memory, 0x005C4CE0, RendererAt(3), 0.0f, 0.0f, 1);  // 0x005C4CDC stays 0: skipped
    TopScreenAlternateRendererState state;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::BeginTopScreenAlternateRendererSuppression(memory, &state, &error)) << error;
    // Each slot follows its pointer word, from 0x005C4CD4 up in steps of 4. The third pointer is
    // null and its slot is 0, the same value as for renderer 1, which exists but was already
    // hidden.
    EXPECT_EQ(state.visibility, (std::array<std::uint8_t, 4>{1, 0, 0, 1}));
    for (const std::uint32_t index : {0u, 1u, 3u}) {
        // Starting at 9 keeps a read that stores nothing from passing as a hidden renderer.
        std::uint8_t byte = 9;
        memory.Read8(RendererAt(index) + 0x6C, &byte);
        EXPECT_EQ(byte, 0) << index;
    }
    ASSERT_TRUE(WexorNativeGame::EndTopScreenAlternateRendererSuppression(memory, state, &error)) << error;
    // Renderer 1 has to come back as 0: showing all of them at the end would reveal one that the
    // game itself had hidden.
    for (const auto [index, expected] : {std::pair{0u, 1}, std::pair{1u, 0}, std::pair{3u, 1}}) {
        std::uint8_t byte = 9;
        memory.Read8(RendererAt(index) + 0x6C, &byte);
        EXPECT_EQ(byte, expected) << index;
    }

    EXPECT_FALSE(WexorNativeGame::BeginTopScreenAlternateRendererSuppression(memory, nullptr, &error));
    EXPECT_EQ(error, "missing alternate renderer-state output");
    // Only the third of the four pointers is bad. Renderer 0 comes before it, so its byte, checked
    // below, would already be 0 if Begin hid each renderer as it reached it instead of checking
    // all four first.
    ASSERT_TRUE(memory.Write32(0x005C4CDC, 0x00900000));  // unmapped renderer
    EXPECT_FALSE(WexorNativeGame::BeginTopScreenAlternateRendererSuppression(memory, &state, &error));
    EXPECT_EQ(error, "cannot preflight alternate renderer");
    EXPECT_FALSE(WexorNativeGame::EndTopScreenAlternateRendererSuppression(memory, state, &error));
    EXPECT_EQ(error, "cannot preflight alternate renderer restore");
    std::uint8_t byte = 9;
    memory.Read8(RendererAt(0) + 0x6C, &byte);
    EXPECT_EQ(byte, 1) << "a failed preflight writes nothing";

    NativeA32Memory empty;
    EXPECT_FALSE(WexorNativeGame::BeginTopScreenAlternateRendererSuppression(empty, &state, &error));
    EXPECT_EQ(error, "cannot read alternate renderer pointer");
}

TEST(TopScreenAlternateRenderersTest, TouchCoordinatesGetNoTouchValuesOnlyWhenAllSixAreWritable) {
    NativeA32Memory memory;
    // The 0x5A fill makes written zeros visible and lets an untouched halfword be recognised as
    // 0x5A5A.
    std::vector<std::uint8_t> image(0x1000, 0x5A);
    ASSERT_TRUE(memory.MapRegion({"touch", 0x0050B000, 0x1000, true, false, image}));
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenTouchCoordinateSuppression(memory, &error)) << error;
    // The addresses are not one continuous run: after 0x0050BB42 the next is 0x0050BB48, so a
    // block fill across the range would overwrite the halfwords at 0x0050BB44 and 0x0050BB46.
    const std::pair<std::uint32_t, std::uint16_t> expected[] = {
        {0x0050BB3A, 0x7FFF}, {0x0050BB3C, 0x7FFF}, {0x0050BB3E, 0}, {0x0050BB40, 0}, {0x0050BB42, 0}, {0x0050BB48, 0}};
    for (const auto& [address, value] : expected) {
        std::uint16_t half = 1;
        memory.Read16(address, &half);
        EXPECT_EQ(half, value) << std::hex << address;
    }
    std::uint16_t between = 0;
    memory.Read16(0x0050BB44, &between);
    EXPECT_EQ(between, 0x5A5A) << "the words between are not touched";

    NativeA32Memory readOnly;
    ASSERT_TRUE(readOnly.MapRegion({"touch", 0x0050B000, 0x1000, false, false, image}));
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenTouchCoordinateSuppression(readOnly, &error));
    EXPECT_EQ(error, "cannot preflight TopScreen touch-coordinate state");
}

}  // namespace
