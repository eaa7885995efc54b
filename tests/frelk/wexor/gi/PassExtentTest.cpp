// The pass extent: its seven checks with their messages, the work-scale extents, the output extent, the
// work-scale camera against a derivation from the output texels the work pixels sample, and the motion
// correction of rounded-up work sizes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "frelk/wexor/gi/plan/PassExtent.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// Builds extents, good and bent, and checks the rules and conversions that follow from them. Whole
// gives one with no work scale, whose viewport covers the buffer and whose output fields stay
// zero, while MakeWorkScaleExtent gives the scaled ones. The grid sizes asserted first carry the
// rest: validation, the motion scale and the camera all have to agree that work pixel x stands for
// output texel scale * x + phase. The cases sit in tables walked by a loop, with values of the
// failing case added to the report.
PassExtent Whole(std::uint32_t w, std::uint32_t h) {
    return PassExtent{.width = w, .height = h, .viewportWidth = w, .viewportHeight = h};
}

// A work axis counts the texels scale * x + phase that lie inside the output, which is the output
// size less the phase, divided by the scale and rounded up. 1281 at scale 2 and phase 0 gives 641,
// whose last pixel samples texel 1280; 1920 at scale 4 and phase 1 gives 480, whose last pixel
// samples texel 1917.
TEST(PassExtent, WorkScaleExtents) {
    struct Case {
        std::uint32_t width, height, scale;
        std::uint32_t workWidth, workHeight, phase, outputWidth, outputHeight;
    };
    const Case cases[] = {
        {1920, 1080, 4, 480, 270, 1, 1920, 1080},
        {1920, 1080, 2, 960, 540, 0, 1920, 1080},
        {1281, 721, 2, 641, 361, 0, 1281, 721},
        {1, 1, 4, 0, 0, 1, 1, 1},  // no texel beyond the phase: an empty work grid
        {640, 360, 1, 640, 360, 0, 0, 0},
        {640, 360, 0, 640, 360, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PassExtent e = MakeWorkScaleExtent(c.width, c.height, c.scale);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
        EXPECT_EQ(e.width, c.workWidth);
        EXPECT_EQ(e.height, c.workHeight);
        EXPECT_EQ(e.viewportX, 0u);
        EXPECT_EQ(e.viewportY, 0u);
        EXPECT_EQ(e.viewportWidth, c.workWidth);
        EXPECT_EQ(e.viewportHeight, c.workHeight);
        // Scales 0 and 1 both come out as scale 1 with zero output fields, so the output size of
        // such an extent is its buffer size, as PassOutputExtent returns it.
        EXPECT_EQ(e.workScale, c.scale < 2 ? 1u : c.scale);
        EXPECT_EQ(e.workPhase, c.phase);
        EXPECT_EQ(e.outputWidth, c.outputWidth);
        EXPECT_EQ(e.outputHeight, c.outputHeight);
    }
}

// Validation returns the message of the first broken rule, or an empty string, so a row meant for
// a late rule has to satisfy the earlier ones. The 20000 x 0 row breaks two rules and pins which
// of them is reported.
TEST(PassExtent, ValidationMessagesInOrder) {
    const PassExtent quarter = MakeWorkScaleExtent(1920, 1080, 4);
    const PassExtent half = MakeWorkScaleExtent(1281, 721, 2);
    // Takes the extent by value, so a change lands on a copy and quarter and half stay good for
    // the other rows.
    const auto with = [](PassExtent e, auto change) {
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        PassExtent extent;
        const char* message;
    };
    // The inner viewport ends exactly on the bottom edge, 20 + 340 = 360, and passes; 1 + 64 = 65
    // in a buffer of 64 does not. The wrapping offset plus 32 would be 16 in 32 bits and look
    // inside. At scale 1 each output field may be 0 or the buffer size on its own, so 640 x 0
    // passes. A width of 481 would sample texel 4 * 480 + 1 = 1921 of an output 1920 wide. The
    // offset viewport at scale 2 also loses a row, which keeps it inside the buffer until the
    // whole-buffer rule.
    const Case cases[] = {
        {"quarter", quarter, ""},
        {"half of odd sizes", half, ""},
        {"whole buffer", Whole(640, 360), ""},
        {"scale 1 with the buffer as output", with(Whole(640, 360), [](PassExtent& e) { e.outputWidth = 640; }), ""},
        {"inner viewport", PassExtent{640, 360, 10, 20, 600, 340, 1, 0, 0, 0}, ""},
        {"empty", PassExtent{}, "empty buffers"},
        {"empty height before the size", PassExtent{20000, 0, 0, 0, 1, 1}, "empty buffers"},
        {"16385 wide", Whole(16385, 8), "buffers larger than 16384 per axis"},
        {"16384 square", Whole(16384, 16384), ""},
        {"empty viewport", PassExtent{64, 64, 0, 0, 0, 64}, "empty viewport"},
        {"viewport past the right edge", PassExtent{64, 64, 1, 0, 64, 64}, "viewport outside the buffers"},
        // x + width wraps to a small number in 32 bits.
        {"viewport offset that wraps", PassExtent{64, 64, 0xFFFFFFF0u, 0, 32, 64}, "viewport outside the buffers"},
        {"viewport below the bottom", PassExtent{64, 64, 0, 60, 64, 5}, "viewport outside the buffers"},
        {"scale 1 with a phase", with(Whole(64, 64), [](PassExtent& e) { e.workPhase = 1; }),
         "a pass without a work scale writes its outputs at the buffer extent"},
        {"scale 1 with a larger output", with(Whole(64, 64), [](PassExtent& e) { e.outputHeight = 128; }),
         "a pass without a work scale writes its outputs at the buffer extent"},
        {"phase 4 of 4", with(quarter, [](PassExtent& e) { e.workPhase = 4; }), "work phase outside the block"},
        {"no output width", with(quarter, [](PassExtent& e) { e.outputWidth = 0; }),
         "work-scale output extent out of range"},
        {"output height not above the phase", with(quarter, [](PassExtent& e) { e.outputHeight = 1; }),
         "work-scale output extent out of range"},
        {"output above 16384", with(quarter, [](PassExtent& e) { e.outputWidth = 16385; }),
         "work-scale output extent out of range"},
        {"smaller viewport at scale 2", with(half, [](PassExtent& e) { e.viewportWidth = 640; }),
         "a work-scale pass runs on its whole buffer"},
        {"offset viewport at scale 2", with(half, [](PassExtent& e) { e.viewportY = 1, e.viewportHeight -= 1; }),
         "a work-scale pass runs on its whole buffer"},
        {"481 wide", with(quarter, [](PassExtent& e) { e.width = e.viewportWidth = 481; }),
         "work extent does not subsample the output"},
        {"271 high", with(quarter, [](PassExtent& e) { e.height = e.viewportHeight = 271; }),
         "work extent does not subsample the output"},
        {"scale 3", MakeWorkScaleExtent(1920, 1080, 3), "work scale must be 1, 2 or 4"},
        {"scale 0", with(Whole(64, 64), [](PassExtent& e) { e.workScale = 0; }), "work scale must be 1, 2 or 4"},
    };
    for (const Case& c : cases) {
        // The std::string makes EXPECT_EQ compare text; two plain character pointers would be
        // compared by address.
        EXPECT_EQ(std::string(ValidatePassExtent(c.extent)), c.message) << c.name;
    }
}

// The motion scale is the output size over work scale times work size, per axis. 641 work pixels
// at scale 2 span 1282 texels of a 1281 output, which gives a factor just below 1; 480 at scale 4
// span 1920 of 1921, just above 1. An empty buffer would divide by zero, so it gets 1.
TEST(PassExtent, OutputExtentAndMotionScale) {
    EXPECT_EQ(PassOutputExtent(MakeWorkScaleExtent(1920, 1080, 4)), (OutputExtent{1920, 1080}));
    // Without a work scale the buffer is the output, whatever the output fields say.
    EXPECT_EQ(PassOutputExtent(Whole(640, 360)), (OutputExtent{640, 360}));

    struct Case {
        PassExtent extent;
        double x, y;
    };
    const Case cases[] = {
        {MakeWorkScaleExtent(1281, 721, 2), 1281.0 / 1282.0, 721.0 / 722.0},
        {MakeWorkScaleExtent(1920, 1080, 4), 1.0, 1.0},
        {MakeWorkScaleExtent(1921, 1081, 4), 1921.0 / 1920.0, 1081.0 / 1080.0},  // 480 x 270 at phase 1
        {Whole(640, 360), 1.0, 1.0},
        {PassExtent{.workScale = 2, .outputWidth = 64, .outputHeight = 64}, 1.0, 1.0},  // empty buffer
    };
    for (const Case& c : cases) {
        const std::array<double, 2> scale = WorkMotionScale(c.extent);
        EXPECT_DOUBLE_EQ(scale[0], c.x) << c.extent.outputWidth;
        EXPECT_DOUBLE_EQ(scale[1], c.y) << c.extent.outputHeight;
    }
}

// The ray through a work pixel's centre must be the output-resolution ray through the centre of the output
// texel that work pixel samples (scale x + phase along each axis).
TEST(PassExtent, WorkScaleCameraAddressesTheSampledOutputTexels) {
    // Bx and Ay are not zero, so a conversion that dropped the cross terms or swapped the axes
    // would move the rays compared below.
    const DepthCamera camera{DepthEncoding::Linear, 0.1, 100.0, 1.6, 0.05, -0.83, -0.02, -1.2, 0.61};
    for (const PassExtent& e :
         {MakeWorkScaleExtent(1281, 721, 2), MakeWorkScaleExtent(1920, 1080, 4), MakeWorkScaleExtent(37, 23, 4)}) {
        const DepthCamera work = WorkScaleCamera(camera, e);
        EXPECT_EQ(work.Encoding, camera.Encoding);
        EXPECT_EQ(work.Near, camera.Near);
        EXPECT_EQ(work.Far, camera.Far);
        // The three extents are not empty, so height - 1 and width - 1 cannot wrap in unsigned
        // arithmetic.
        for (std::uint32_t y : {0u, e.height / 2, e.height - 1}) {
            for (std::uint32_t x : {0u, e.width / 3, e.width - 1}) {
                const double uw = (x + 0.5) / e.width;
                const double vw = (y + 0.5) / e.height;
                // At 1920 and scale 4, work pixel 0 covers output positions 0 to 4 with its centre
                // at 2, but it samples texel 1, whose centre is 1.5. Scaling the camera is
                // therefore not enough: it also needs a shift of half an output texel. Scale 2
                // with phase 0 needs the same half, centre 1 against 0.5.
                const double uo = (e.workScale * x + e.workPhase + 0.5) / e.outputWidth;
                const double vo = (e.workScale * y + e.workPhase + 0.5) / e.outputHeight;
                SCOPED_TRACE(testing::Message()
                             << e.outputWidth << " at " << e.workScale << ", pixel " << x << ", " << y);
                // The two sides reach the same ray through different products, so they agree only
                // up to rounding.
                EXPECT_NEAR(work.Ax * uw + work.Bx * vw + work.Cx, camera.Ax * uo + camera.Bx * vo + camera.Cx, 1e-12);
                EXPECT_NEAR(work.Ay * uw + work.By * vw + work.Cy, camera.Ay * uo + camera.By * vo + camera.Cy, 1e-12);
            }
        }
    }
    // Without a work scale, or without an output size, the camera is returned as it is.
    for (const PassExtent& e : {Whole(64, 64), PassExtent{.width = 32, .height = 32, .workScale = 2}}) {
        // Exact equality holds here because an unchanged camera has been through no arithmetic.
        const DepthCamera same = WorkScaleCamera(camera, e);
        EXPECT_EQ(same.Ax, camera.Ax);
        EXPECT_EQ(same.Cx, camera.Cx);
        EXPECT_EQ(same.By, camera.By);
        EXPECT_EQ(same.Cy, camera.Cy);
    }
}

}  // namespace
