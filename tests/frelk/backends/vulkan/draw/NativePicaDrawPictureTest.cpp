// Where a native PICA draw lands on its target, without a device: stretch, fit and cover mappings, the
// viewport and scissor on the target, the picture scissor and bars, the content serials, the uniform
// ranges in their aligned order with the bindings that read them, and the toon parameter record.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {
namespace {

using Kind = NativePicaPictureKind;
using Range = NativePicaUniformRange;

// The viewport's size equals the framebuffer's and its origin keeps the default, so a mapped
// viewport shows the whole picture. Scissor fields also keep their defaults; tests that need them
// set them afterwards.
RendererDuomar::PicaDrawView FullViewport(std::uint16_t width, std::uint16_t height) {
    RendererDuomar::PicaDrawView draw;
    draw.framebufferWidth = width;
    draw.framebufferHeight = height;
    draw.viewportWidth = width;
    draw.viewportHeight = height;
    return draw;
}

TEST(NativePicaDrawPictureTest, MappingsStretchTheSceneAndFitOrCoverTheUi) {
    // `fw` and `fh` size the framebuffer, `tw` and `th` the target. Scales are target pixels per
    // framebuffer pixel, and offsets are target pixels, negative where the picture starts outside
    // the target.
    struct Row {
        const char* name;
        std::uint32_t fw, fh, tw, th, outputHeight;
        std::uint8_t domain;
        Kind kind;
        float offsetX, offsetY, scaleX, scaleY;
    };
    // Stretching scales each axis alone: 1920 / 400 = 4.8 and 1080 / 240 = 4.5. Fitting takes the
    // smaller for both, so the width is 400 * 4.5 = 1800 and the offset (1920 - 1800) / 2 = 60.
    // Covering takes the larger: the height is 240 * 4.8 = 1152 and the offset (1080 - 1152) / 2 =
    // -36. The 480x400 UI is narrowed to 240 * 2.7 = 648 at output height 1080, but at 400 it is
    // fitted normally, 480 * 2.7 = 1296 wide. A zero framebuffer side gives the identity mapping
    // instead of a division by zero.
    const Row rows[] = {
        {"scene stretched", 400, 240, 1920, 1080, 1080, 1, Kind::None, 0, 0, 4.8f, 4.5f},
        {"ui fitted", 400, 240, 1920, 1080, 1080, 2, Kind::None, 60, 0, 4.5f, 4.5f},
        {"opaque picture fitted", 400, 240, 1920, 1080, 1080, 3, Kind::Opaque, 60, 0, 4.5f, 4.5f},
        {"copies stretched", 400, 240, 1920, 1080, 1080, 3, Kind::Copies, 0, 0, 4.8f, 4.5f},
        // An overlay grows past the target's height so that it covers its width.
        {"overlay covers", 400, 240, 1920, 1080, 1080, 3, Kind::Overlay, 0, -36, 4.8f, 4.8f},
        {"overlay on a tall target", 400, 240, 800, 800, 800, 3, Kind::Overlay, (800 - 1333.3334f) / 2, 0,
         1333.3334f / 400, 800.0f / 240},
        // Two 240-wide screens: 648 wide on 1080 lines, centred.
        {"480x400 ui as 240 wide", 480, 400, 1920, 1080, 1080, 2, Kind::None, 636, 0, 648.0f / 480, 2.7f},
        {"480x400 ui on a low output", 480, 400, 1920, 1080, 400, 2, Kind::None, 312, 0, 2.7f, 2.7f},
        {"zero framebuffer", 0, 240, 1920, 1080, 1080, 2, Kind::None, 0, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NativePicaPictureMapping m =
            MapNativePicaPicture(row.fw, row.fh, row.tw, row.th, row.outputHeight, row.domain, row.kind);
        // Scales such as 800 / 240 have no exact float form, so the comparison allows a margin. It
        // is wider for offsets, where the error of a scale is multiplied by the picture's size.
        EXPECT_NEAR(m.offsetX, row.offsetX, 1e-3);
        EXPECT_NEAR(m.offsetY, row.offsetY, 1e-3);
        EXPECT_NEAR(m.scaleX, row.scaleX, 1e-4);
        EXPECT_NEAR(m.scaleY, row.scaleY, 1e-4);
    }
    // The fitted UI picture is 1800 x 1080.
    const NativePicaPictureMapping ui = MapNativePicaPicture(400, 240, 1920, 1080, 1080, 2, Kind::None);
    // The viewport goes through the same mapping as the picture: it starts at x 60, and 400x240 at
    // scale 4.5 becomes 1800x1080.
    const std::array<float, 4> viewport = MapNativePicaViewport(FullViewport(400, 240), ui);
    EXPECT_FLOAT_EQ(viewport[0], 60.0f);
    EXPECT_FLOAT_EQ(viewport[2], 1800.0f);
    EXPECT_FLOAT_EQ(viewport[3], 1080.0f);
}

// The draw path finds the screen's height only where the predicate says the mapping reads it: over a grid
// of framebuffers (the dual-screen one, its near misses and zero sizes), targets, every domain and kind,
// a mapping the predicate leaves out must be the same, bit for bit, for every output height.
TEST(NativePicaDrawPictureTest, OnlyMappingsThePredicateNamesDependOnTheOutputHeight) {
    // Each near miss changes one side of 480x400 by a little or a lot, such as 481x400 or 480x240,
    // so a predicate that tests only one side, or tests it loosely, is exercised.
    const std::uint32_t framebuffers[][2] = {{480, 400}, {400, 240}, {320, 240}, {480, 240}, {400, 400},
                                             {240, 400}, {0, 400},   {480, 0},   {481, 400}, {480, 401}};
    const std::uint32_t targets[][2] = {{1920, 1080}, {800, 800}, {400, 240}, {1, 4096}, {0, 1080}, {480, 400}};
    const Kind kinds[] = {Kind::None, Kind::Copies, Kind::Opaque, Kind::Overlay};
    const std::uint32_t heights[] = {0, 1, 240, 479, 480, 481, 1080, 4096};
    // Comparing bytes is stricter than comparing floats: 0.0f and -0.0f count as different, while
    // identical NaN patterns count as the same.
    const auto same = [](const NativePicaPictureMapping& a, const NativePicaPictureMapping& b) {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    };
    int dependent = 0;
    for (const auto& fb : framebuffers) {
        for (const auto& target : targets) {
            for (std::uint8_t domain = 0; domain <= 4; ++domain) {
                for (const Kind kind : kinds) {
                    const bool reads = NativePicaPictureReadsOutputHeight(fb[0], fb[1], domain, kind);
                    // The mapping at height 0 is the reference. If every other height gives the
                    // same bytes as this one, they also equal one another, so no pairwise
                    // comparison is needed.
                    const NativePicaPictureMapping low =
                        MapNativePicaPicture(fb[0], fb[1], target[0], target[1], 0, domain, kind);
                    bool varies = false;
                    for (const std::uint32_t height : heights) {
                        varies = varies || !same(low, MapNativePicaPicture(fb[0], fb[1], target[0], target[1], height,
                                                                           domain, kind));
                    }
                    // The check runs one way. The predicate may say yes where no height in the
                    // list makes a difference, but it must not say no where one does, since the
                    // draw path would then map with a height it never looked up.
                    EXPECT_TRUE(reads || !varies) << fb[0] << "x" << fb[1] << " on " << target[0] << "x" << target[1]
                                                  << " domain " << int(domain) << " kind " << int(kind);
                    dependent += varies ? 1 : 0;
                }
            }
        }
    }
    // Without this the loop could pass emptily: if no mapping in the grid varied, the check above
    // would hold for any predicate.
    EXPECT_GT(dependent, 8) << "the grid must hold mappings the height changes";
    EXPECT_TRUE(NativePicaPictureReadsOutputHeight(480, 400, kNativePicaUiDomain, Kind::None));
    // A predicate that always said yes would pass the whole grid, so these two cases pin where it
    // must say no: the dual-screen size in domain 1, and another size in the UI domain.
    EXPECT_FALSE(NativePicaPictureReadsOutputHeight(480, 400, 1, Kind::None)) << "a stretched scene";
    EXPECT_FALSE(NativePicaPictureReadsOutputHeight(400, 240, kNativePicaUiDomain, Kind::None));
}

TEST(NativePicaDrawPictureTest, ScissorIncludesOnlyInModeThreeAndAReversedAxisIsEmpty) {
    const NativePicaPictureMapping stretch = MapNativePicaPicture(400, 240, 1920, 1080, 1080, 1, Kind::None);
    RendererDuomar::PicaDrawView draw = FullViewport(400, 240);
    draw.scissorX1 = 10;
    draw.scissorY1 = 20;
    draw.scissorX2 = 109;
    draw.scissorY2 = 59;
    // The scissor rectangle is already set here, yet modes 0 and 1 must ignore it and give the
    // whole target.
    for (const std::uint8_t mode : {0, 1}) {
        draw.scissorMode = mode;
        EXPECT_EQ(MapNativePicaScissor(draw, stretch, 1920, 1080), (NativePicaRect{0, 0, 1920, 1080}));
    }
    draw.scissorMode = 3;
    // Both corners belong to the rectangle, hence the added one: (109 - 10 + 1) * 4.8 = 480 wide
    // and (59 - 20 + 1) * 4.5 = 180 high, starting at 10 * 4.8 = 48 and 20 * 4.5 = 90.
    EXPECT_EQ(MapNativePicaScissor(draw, stretch, 1920, 1080), (NativePicaRect{48, 90, 480, 180}));
    draw.scissorX2 = 9;  // x2 below x1
    // With inclusive ends, x2 = 9 against x1 = 10 gives 9 - 10 + 1 = 0. The axes are independent,
    // so the height stays at 180 while the width is empty.
    EXPECT_EQ(MapNativePicaScissor(draw, stretch, 1920, 1080).width, 0u);
    EXPECT_EQ(MapNativePicaScissor(draw, stretch, 1920, 1080).height, 180u);
}

TEST(NativePicaDrawPictureTest, AFittedPictureClampsItsScissorAndGetsSideBarsOnAWideTarget) {
    const NativePicaPictureMapping fit = MapNativePicaPicture(400, 240, 1920, 1080, 1080, 3, Kind::Opaque);
    // The fitted picture spans x from 60 to 60 + 1800 = 1860. A scissor over the whole target is
    // cut to that span, and the two bars take the 60 columns left on either side.
    EXPECT_EQ(ClampNativePicaScissorToPicture({0, 0, 1920, 1080}, fit, 400, 240), (NativePicaRect{60, 0, 1800, 1080}));
    const std::vector<NativePicaRect> bars = NativePicaPictureBars(fit, 400, 240, 1920, 1080);
    EXPECT_EQ(bars, (std::vector<NativePicaRect>{{0, 0, 60, 1080}, {1860, 0, 60, 1080}}));
    // On a tall target the bars are above and below.
    const NativePicaPictureMapping tall = MapNativePicaPicture(400, 240, 800, 800, 800, 3, Kind::Opaque);
    // Here the width limits the fit: the scale is 800 / 400 = 2, the picture 240 * 2 = 480 high,
    // and each bar (800 - 480) / 2 = 160. The lower one starts at 160 + 480 = 640.
    EXPECT_EQ(NativePicaPictureBars(tall, 400, 240, 800, 800),
              (std::vector<NativePicaRect>{{0, 0, 800, 160}, {0, 640, 800, 160}}));
    // A picture that fills the target has no bar; an empty one is all bar.
    const NativePicaPictureMapping exact = MapNativePicaPicture(400, 240, 800, 480, 480, 3, Kind::Opaque);
    EXPECT_TRUE(NativePicaPictureBars(exact, 400, 240, 800, 480).empty());
    // The picture begins at x 900, beyond the 800-wide target. The result must be one bar over the
    // whole target, not a left bar running past its edge.
    const NativePicaPictureMapping outside{900.0f, 0.0f, 2.0f, 2.0f};
    EXPECT_EQ(NativePicaPictureBars(outside, 400, 240, 800, 480), (std::vector<NativePicaRect>{{0, 0, 800, 480}}));
}

TEST(NativePicaDrawPictureTest, AUiDrawKeepsACommittedSceneAndASceneDrawEndsIt) {
    NativePicaRenderTarget target;
    std::uint64_t counter = 10;
    // The counter is advanced first and its new value becomes the content serial, 10 to 11. It
    // belongs to the caller and also serves the second target below, so serials are not reused
    // between the two.
    AdvanceNativePicaContentSerials(target, counter, 1);
    EXPECT_EQ(target.contentSerial, 11u);
    // The test plays the commit by hand: a scene counts as committed, or as captured before the
    // UI, while its serial equals the content serial.
    target.committedSceneSerial = target.contentSerial;
    target.beforeUiSnapshotSerial = target.contentSerial;
    // Both serials matched the content before this UI draw, so they move with it from 11 to 12.
    // Left behind, they would make the committed scene look outdated merely because UI was drawn
    // over it.
    AdvanceNativePicaContentSerials(target, counter, 2);
    EXPECT_EQ(target.contentSerial, 12u);
    EXPECT_EQ(target.committedSceneSerial, 12u);
    EXPECT_EQ(target.beforeUiSnapshotSerial, 12u);
    AdvanceNativePicaContentSerials(target, counter, 1);
    EXPECT_EQ(target.contentSerial, 13u);
    EXPECT_EQ(target.committedSceneSerial, 12u);  // no longer the content: the scene changed
    AdvanceNativePicaContentSerials(target, counter, 2);
    EXPECT_EQ(target.committedSceneSerial, 12u);  // a UI draw does not revive it
    // A never-committed target stays so under UI.
    NativePicaRenderTarget fresh;
    // A committed serial of 0 must not be carried along with the content, or the first UI draw
    // would make a target look committed that never was.
    AdvanceNativePicaContentSerials(fresh, counter, 2);
    EXPECT_EQ(fresh.committedSceneSerial, 0u);
}

TEST(NativePicaDrawPictureTest, OpaqueFormatsAreTheOnesWithoutAlpha) {
    std::vector<std::uint8_t> opaque;
    // The loop goes upwards, so the expected list is in ascending order; each of the 14 formats
    // that is not in it must report alpha.
    for (std::uint8_t format = 0; format < 14; ++format) {
        if (NativePicaTextureFormatIsOpaque(format)) opaque.push_back(format);
    }
    EXPECT_EQ(opaque, (std::vector<std::uint8_t>{1, 3, 6, 7, 10, 12}));
}

TEST(NativePicaDrawUniformLayoutTest, RangesTakeAlignedOffsetsInTableOrder) {
    // Zero-initialised sizes mark blocks as absent. Index 3 is left at zero below, so it is not
    // present and takes no room: range 4 starts right where the space of range 2 ends.
    NativePicaDrawUniformSizes sizes{};
    sizes[0] = 1616;
    sizes[1] = 1616;
    sizes[2] = 6112;
    sizes[4] = 128;
    const NativePicaDrawUniformRanges ranges = LayOutNativePicaDrawUniforms(sizes, 0, 256);
    // Sizes round up to 256: 1616 takes 1792, 6112 takes 6144 and 128 takes 256. The offsets are
    // therefore 0, 1792, 3584 and 9728, and the total is 9984 bytes, including the padding after
    // the last block.
    EXPECT_EQ(ranges[1].offset, 1792u);
    EXPECT_EQ(ranges[2].offset, 3584u);
    EXPECT_EQ(ranges[4].offset, 3584u + 6144u);
    EXPECT_FALSE(ranges[3].present);
    EXPECT_EQ(NativePicaDrawUniformBytes(sizes, 256), 1792u * 2 + 6144u + 256u);
    // A start that is not aligned moves up first.
    EXPECT_EQ(LayOutNativePicaDrawUniforms(sizes, 5, 256)[0].offset, 256u);
}

TEST(NativePicaDrawUniformLayoutTest, AbsentBlocksFallBackToTheReceiverOrTheFragmentRange) {
    NativePicaDrawUniformSizes sizes{};
    sizes[0] = sizes[1] = 1616;
    sizes[2] = 6112;
    NativePicaDrawUniformRanges ranges = LayOutNativePicaDrawUniforms(sizes, 0, 16);
    // With sizes 3 and 4 at zero these bindings still need a range that exists, so all of them
    // read the fragment range.
    for (const std::uint32_t binding : {12u, 15u, 16u, 17u}) {
        EXPECT_EQ(NativePicaUniformBindingRange(ranges, binding), Range::Fragment) << binding;
    }
    EXPECT_EQ(NativePicaUniformBindingRange(ranges, 0), Range::Vertex);
    EXPECT_EQ(NativePicaUniformBindingRange(ranges, 4), Range::Fragment);
    EXPECT_EQ(NativePicaUniformBindingRange(ranges, 6), Range::PreviousVertex);
    // An unknown binding yields no range rather than the fragment fallback, so the caller must
    // check the optional.
    EXPECT_FALSE(NativePicaUniformBindingRange(ranges, 26).has_value());
    sizes[3] = kNativePicaReceiverBytes;
    sizes[4] = 160;
    ranges = LayOutNativePicaDrawUniforms(sizes, 0, 16);
    EXPECT_EQ(NativePicaUniformBindingRange(ranges, 12), Range::Receiver);
    // Once the blocks exist, binding 15 goes to the effect range, while 12, 16 and 17 share the
    // receiver range.
    EXPECT_EQ(NativePicaUniformBindingRange(ranges, 15), Range::Effect);
    EXPECT_EQ(NativePicaUniformBindingRange(ranges, 16), Range::Receiver);
    EXPECT_EQ(NativePicaUniformBindingRange(ranges, 17), Range::Receiver);
}

TEST(NativePicaDrawUniformLayoutTest, ToonParametersFollowTheStyleTable) {
    Wexor::ToonSettings toon;
    toon.LightBands = 9;  // clamped to 6
    toon.CustomLightBands = true;
    toon.Mode = Wexor::ToonMode::PicaMaterial;
    const std::array<float, 32> v = Wexor::BuildToonSurfaceParameters(toon).values;
    // The first value is one less than the clamped band count: 6 - 1 = 5. The second record below
    // asks for one band and still gets 1, the value for two bands, so the low end is clamped as
    // well.
    EXPECT_EQ(v[0], 5.0f);
    EXPECT_EQ(v[1], toon.BandSoftness);
    EXPECT_EQ(v[2], toon.Saturation);
    EXPECT_EQ(v[3], 1.0f);
    // A tint takes three floats and its strength the fourth, so the tint starting at 4 has its
    // strength at 7, and the one at 8 has its strength at 11.
    EXPECT_EQ(v[4], toon.ShadowTint[0]);
    EXPECT_EQ(v[7], toon.ShadowStrength);
    EXPECT_EQ(v[8], toon.RimTint[0]);
    EXPECT_EQ(v[11], toon.RimStrength);
    EXPECT_EQ(v[12], 1.0f);
    EXPECT_EQ(v[13], 0.0f);
    EXPECT_EQ(v[14], toon.RimWidth);
    // Six levels fill 16 to 21 and five thresholds fill 24 to 28, one fewer because a threshold
    // lies between two bands. The checks touch both ends of each run, and the unused floats at 22
    // and 31 must be zero.
    EXPECT_EQ(v[16], toon.LightBandLevels[0]);
    EXPECT_EQ(v[21], toon.LightBandLevels[5]);
    EXPECT_EQ(v[22], 0.0f);
    EXPECT_EQ(v[24], toon.LightBandThresholds[0]);
    EXPECT_EQ(v[28], toon.LightBandThresholds[4]);
    EXPECT_EQ(v[31], 0.0f);
    toon.LightBands = 1;
    toon.Mode = Wexor::ToonMode::Off;
    toon.CustomLightBands = false;
    // A new record is built from the changed settings; `v` is a separate array and keeps the
    // earlier values. Values 3 and 12, both 1 before, fall to 0 with the mode off and custom bands
    // disabled.
    const std::array<float, 32> off = Wexor::BuildToonSurfaceParameters(toon).values;
    EXPECT_EQ(off[0], 1.0f);
    EXPECT_EQ(off[3], 0.0f);
    EXPECT_EQ(off[12], 0.0f);
}

}  // namespace
}  // namespace Frelk
