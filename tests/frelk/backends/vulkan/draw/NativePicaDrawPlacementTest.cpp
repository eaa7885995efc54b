// A draw's place on its target taken from the last placement: it must be the one the mapping, viewport and
// scissor functions give for the draw, whichever input changed since the placement was kept.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawPlacement.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {
namespace {

// One full set of the inputs the placement functions read. The random walk changes a single case
// in place, step after step, so each step differs from the last by at most one input.
struct PlacementCase {
    RendererDuomar::PicaDrawView draw;
    std::uint32_t tw = 0;
    std::uint32_t th = 0;
    std::uint32_t outputHeight = 0;
    std::uint8_t domain = 0;
    NativePicaPictureKind kind = NativePicaPictureKind::None;
};

// The placement as the target part computed it for every draw before it kept one.
NativePicaDrawPlacement PlainPlacement(const PlacementCase& c) {
    const RendererDuomar::PicaDrawView& draw = c.draw;
    const std::uint32_t fw = draw.framebufferWidth;
    const std::uint32_t fh = draw.framebufferHeight;
    NativePicaDrawPlacement placement;
    // The mapping comes first because the viewport and the scissor are both computed from it.
    // Taking either from an older mapping would mix two pictures in one placement.
    placement.mapping = MapNativePicaPicture(fw, fh, c.tw, c.th, c.outputHeight, c.domain, c.kind);
    placement.viewport = MapNativePicaViewport(draw, placement.mapping);
    NativePicaRect scissor = MapNativePicaScissor(draw, placement.mapping, c.tw, c.th);
    const std::array<float, 4>& v = placement.viewport;
    // The viewport covers when it starts at or before the origin and ends at or past both target
    // sides. On a 1920 by 1080 target {0, 0, 1920, 1080} covers, while a corner at 10.5 does not.
    // A NaN in the viewport makes its comparison false, so the draw counts as not covering.
    const bool viewportCovers = v[0] <= 0.0f && v[1] <= 0.0f && v[0] + v[2] >= static_cast<float>(c.tw) &&
                                v[1] + v[3] >= static_cast<float>(c.th);
    // The sums are widened to 64 bits before the addition, so a large scissor cannot wrap around.
    // The comparison with the unsigned target side is then signed as well, and a negative end
    // stays below it instead of turning into a huge number.
    const bool scissorCovers = scissor.x < 1 && scissor.y <= 0 && std::int64_t{scissor.x} + scissor.width >= c.tw &&
                               std::int64_t{scissor.y} + scissor.height >= c.th;
    // Coverage is decided on the scissor before it is clamped to the picture below. Clamping first
    // could turn a covering draw of the UI domain or of the opaque kind into one that does not
    // cover.
    placement.coversTarget = viewportCovers && scissorCovers;
    if (c.domain == kNativePicaUiDomain || c.kind == NativePicaPictureKind::Opaque) {
        scissor = ClampNativePicaScissorToPicture(scissor, placement.mapping, fw, fh);
    }
    placement.scissor = scissor;
    return placement;
}

// Bit for bit: a kept placement is a copy, so even a NaN must come back as it was computed.
bool SamePlacement(const NativePicaDrawPlacement& a, const NativePicaDrawPlacement& b) {
    // Comparing bytes is stricter than == in one way and looser in another: 0.0 and -0.0 count as
    // different, and a NaN counts as equal to the same NaN.
    return std::memcmp(&a.mapping, &b.mapping, sizeof(a.mapping)) == 0 &&
           std::memcmp(a.viewport.data(), b.viewport.data(), sizeof(a.viewport)) == 0 && a.scissor == b.scissor &&
           a.coversTarget == b.coversTarget;
}

TEST(NativePicaDrawPlacementTest, KeptPlacementsAgreeWithThePlainMappingWhicheverInputChanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A kept placement has to tell its inputs apart, and floats make that hard. -0.0 equals 0.0
    // under == although its bits differ, and NaN does not equal itself, so both are among the
    // values.
    const std::vector<float> corners = {0.0f, -0.0f, -3.0f, 10.5f, 200.0f, nan};
    const std::vector<float> extents = {0.0f, -0.0f, 120.0f, 240.0f, 400.0f, 480.0f, 1e9f, nan};
    const std::vector<std::uint32_t> targetSides = {0, 240, 400, 540, 960, 1080, 1920};
    const std::vector<std::uint16_t> framebufferSides = {0, 240, 320, 400, 480};
    const std::vector<std::uint32_t> outputHeights = {0, 400, 479, 480, 1080};
    const std::vector<std::uint16_t> scissorCoordinates = {0, 10, 239, 240, 399, 479, 500};

    // One change per row: each input the placement reads, in turn.
    using Change = std::function<void(PlacementCase&, std::mt19937&)>;
    // The upper bound is inclusive, hence size minus one. An empty list would wrap that bound to
    // the largest size, so each list must hold at least one value.
    const auto pick = [](const auto& values, std::mt19937& random) {
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
    };
    // The row that changes nothing has to stay at index 0, because the count check at the end
    // skips that index. The lambdas hold the value lists by reference.
    const std::vector<std::pair<std::string, Change>> changes = {
        {"nothing", [](PlacementCase&, std::mt19937&) {}},
        {"target width", [&](PlacementCase& c, std::mt19937& r) { c.tw = pick(targetSides, r); }},
        {"target height", [&](PlacementCase& c, std::mt19937& r) { c.th = pick(targetSides, r); }},
        {"output height", [&](PlacementCase& c, std::mt19937& r) { c.outputHeight = pick(outputHeights, r); }},
        {"framebuffer width",
         [&](PlacementCase& c, std::mt19937& r) { c.draw.framebufferWidth = pick(framebufferSides, r); }},
        {"framebuffer height",
         [&](PlacementCase& c, std::mt19937& r) { c.draw.framebufferHeight = pick(framebufferSides, r); }},
        {"viewport x", [&](PlacementCase& c, std::mt19937& r) { c.draw.viewportCornerX = pick(corners, r); }},
        {"viewport y", [&](PlacementCase& c, std::mt19937& r) { c.draw.viewportCornerY = pick(corners, r); }},
        {"viewport width", [&](PlacementCase& c, std::mt19937& r) { c.draw.viewportWidth = pick(extents, r); }},
        {"viewport height", [&](PlacementCase& c, std::mt19937& r) { c.draw.viewportHeight = pick(extents, r); }},
        {"scissor mode",
         [](PlacementCase& c, std::mt19937& r) {
             // The number is drawn as an int and then narrowed, since the standard distribution
             // does not accept 8-bit integer types.
             c.draw.scissorMode = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 3)(r));
         }},
        {"scissor x1", [&](PlacementCase& c, std::mt19937& r) { c.draw.scissorX1 = pick(scissorCoordinates, r); }},
        {"scissor y1", [&](PlacementCase& c, std::mt19937& r) { c.draw.scissorY1 = pick(scissorCoordinates, r); }},
        {"scissor x2", [&](PlacementCase& c, std::mt19937& r) { c.draw.scissorX2 = pick(scissorCoordinates, r); }},
        {"scissor y2", [&](PlacementCase& c, std::mt19937& r) { c.draw.scissorY2 = pick(scissorCoordinates, r); }},
        {"domain",
         [](PlacementCase& c, std::mt19937& r) {
             c.domain = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 3)(r));
         }},
        {"picture kind",
         [](PlacementCase& c, std::mt19937& r) {
             c.kind = static_cast<NativePicaPictureKind>(std::uniform_int_distribution<int>(0, 3)(r));
         }},
    };

    // A fixed seed repeats the same walk on a given standard library, so the step number in a
    // failure message can be reached again.
    std::mt19937 random(313);
    PlacementCase c;
    c.draw.framebufferWidth = 400;
    c.draw.framebufferHeight = 240;
    c.draw.viewportWidth = 400.0f;
    c.draw.viewportHeight = 240.0f;
    c.tw = 1920;
    c.th = 1080;
    c.outputHeight = 1080;
    c.domain = kNativePicaSceneDomain;
    // One memo lives through the whole walk. What it kept at one step is what the next step could
    // wrongly reuse.
    NativePicaDrawPlacementMemo memo;
    std::vector<int> differingResults(changes.size(), 0);
    for (int step = 0; step < 40000; ++step) {
        const std::size_t row = std::uniform_int_distribution<std::size_t>(0, changes.size() - 1)(random);
        // The plain placement is taken on both sides of the change, so a row is counted only when
        // its change really moved the result. Picking the value already in force counts as zero.
        const NativePicaDrawPlacement before = PlainPlacement(c);
        changes[row].second(c, random);
        const NativePicaDrawPlacement expected = PlainPlacement(c);
        differingResults[row] += SamePlacement(before, expected) ? 0 : 1;
        const NativePicaDrawPlacement& kept = memo.Place(c.draw, c.tw, c.th, c.outputHeight, c.domain, c.kind);
        ASSERT_TRUE(SamePlacement(kept, expected)) << "step " << step << ", changed " << changes[row].first;
        // The function that keeps nothing is held to the same answer, so the memo and the direct
        // call cannot drift apart.
        ASSERT_TRUE(SamePlacement(PlaceNativePicaDraw(c.draw, c.tw, c.th, c.outputHeight, c.domain, c.kind), expected))
            << "step " << step;
    }
    // Every input was seen to move the placement, so a kept placement that ignored one would have shown.
    for (std::size_t row = 1; row < changes.size(); ++row) {
        EXPECT_GT(differingResults[row], 10) << changes[row].first;
    }
}

}  // namespace
}  // namespace Frelk
