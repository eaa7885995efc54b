// The guide and orientation passes' shaders on lavapipe against CPU references, and their resource rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "frelk/wexor/upscalers/UpscalerGuidePass.h"
#include "frelk/wexor/upscalers/UpscalerGuides.h"
#include "frelk/wexor/upscalers/UpscalerOrientationPass.h"
#include "tests/frelk/wexor/upscalers/support/UpscalerLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectPassBarrierExecution;
using Frelk::Wexor::PicaSurfaceCoordinates;
using Frelk::Wexor::UpscalerGuidePass;
using Frelk::Wexor::UpscalerOrientationPass;

// A pass initialised over the fixture's context, shut down before the context.
template <typename Pass>
class PassTest : public UpscalerLavapipeTest {
protected:
    // The base fixture can leave nri null or invalid, and the pass then stays uninitialised. A
    // failed Initialize is fatal here, so GoogleTest does not run the test body with a pass that
    // has no resources.
    void SetUp() override {
        UpscalerLavapipeTest::SetUp();
        if (nri != nullptr && nri->Valid()) {
            ASSERT_TRUE(pass.Initialize(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice(), context))
                << pass.UnavailableReason();
        }
    }
    void TearDown() override {
        // Whatever the test left recorded runs before the pass destroys its images.
        if (nri != nullptr && nri->Valid()) {
            // GoogleTest calls TearDown even after a failed SetUp, hence the repeated test of nri.
            Submit();
        }
        // This also runs when Initialize was never called, so Shutdown has to accept a pass in
        // that state.
        pass.Shutdown();
        UpscalerLavapipeTest::TearDown();
    }

    Pass pass;
};

// One texel of the three guides together, as the host reference handles it. The third motion
// component is a mark: from 0.5 upwards the motion is not corrected for jitter.
struct Texel {
    float depth;
    std::array<float, 4> motion;
    float reactive;
};

// Guide texels of a w × h image: depth, motion (RGBA32F) and reactive, each tightly packed.
struct GuideImages {
    std::vector<float> depth;
    std::vector<float> motion;
    std::vector<float> reactive;
};

// Splits the texels into one array per image in unchanged row order, with one float for depth,
// four for motion and one for reactive. That gives the 4, 16 and 4 bytes per texel that the
// uploads state.
GuideImages Pack(const std::vector<Texel>& texels) {
    GuideImages images;
    for (const Texel& t : texels) {
        images.depth.push_back(t.depth);
        images.motion.insert(images.motion.end(), t.motion.begin(), t.motion.end());
        images.reactive.push_back(t.reactive);
    }
    return images;
}

// The resampled guides computed on the host: nearest depth (first in row order on ties) with its motion,
// corrected unless marked, and the largest reactive value of the footprint.
std::vector<Texel> ReferenceResample(const std::vector<Texel>& source, std::uint32_t sourceWidth,
                                     std::uint32_t sourceHeight, std::uint32_t width, std::uint32_t height,
                                     std::array<float, 2> correction) {
    std::vector<Texel> out;
    for (std::uint32_t y = 0; y < height; ++y) {
        // The span comes from the same host function that UpscalerGuidesTest pins with fixed
        // numbers, so the comparison shows whether the shader agrees with that function.
        const std::uint64_t spanY = Frelk::Wexor::ResolveUpscalerGuideSpan(y, height, sourceHeight);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t spanX = Frelk::Wexor::ResolveUpscalerGuideSpan(x, width, sourceWidth);
            // The cast to 32 bits drops the last texel from the packed span and keeps the first.
            // Starting from a real texel of the footprint means no artificial start value is
            // needed for depth or reactive.
            const Texel* nearest =
                &source[static_cast<std::uint32_t>(spanY) * sourceWidth + static_cast<std::uint32_t>(spanX)];
            float reactive = nearest->reactive;
            // The shifted half is the last texel itself, so the loops run up to and including it;
            // with < the span 2..4 would lose texel 4.
            for (auto sy = static_cast<std::uint32_t>(spanY); sy <= spanY >> 32; ++sy) {
                for (auto sx = static_cast<std::uint32_t>(spanX); sx <= spanX >> 32; ++sx) {
                    const Texel& t = source[sy * sourceWidth + sx];
                    // The strict comparison keeps the earlier texel on equal depths, which makes
                    // row order decide a tie.
                    nearest = t.depth < nearest->depth ? &t : nearest;
                    // The largest reactive value may come from another texel than the nearest
                    // depth, so it is tracked on its own.
                    reactive = std::max(reactive, t.reactive);
                }
            }
            out.push_back(
                {nearest->depth, Frelk::Wexor::UpscalerMotionWithoutJitter(nearest->motion, correction), reactive});
        }
    }
    return out;
}

class UpscalerLavapipeGuideTest : public PassTest<UpscalerGuidePass> {
protected:
    // Runs the pass over `source` and compares its three outputs with the host reference.
    void RunAndCompare(const std::vector<Texel>& source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                       std::uint32_t width, std::uint32_t height, std::array<float, 2> correction) {
        const GuideImages packed = Pack(source);
        const NriOwnedTexture2D depth = Image(sourceWidth, sourceHeight, VK_FORMAT_R32_SFLOAT);
        const NriOwnedTexture2D motion = Image(sourceWidth, sourceHeight, VK_FORMAT_R32G32B32A32_SFLOAT);
        const NriOwnedTexture2D reactive = Image(sourceWidth, sourceHeight, VK_FORMAT_R32_SFLOAT);
        Fill(depth.image, packed.depth.data(), sourceWidth, sourceHeight, 4);
        Fill(motion.image, packed.motion.data(), sourceWidth, sourceHeight, 16);
        Fill(reactive.image, packed.reactive.data(), sourceWidth, sourceHeight, 4);
        const UpscalerGuidePass::Guides guides{
            depth.image,    VK_FORMAT_R32_SFLOAT, motion.image, VK_FORMAT_R32G32B32A32_SFLOAT,
            reactive.image, VK_FORMAT_R32_SFLOAT, sourceWidth,  sourceHeight};
        ASSERT_TRUE(pass.Execute(0, guides, width, height, correction));
        // Planned and emitted counts must agree, so that no barrier is counted without being
        // recorded. Six fits two transitions for each of the three output images.
        EXPECT_EQ(pass.LastBarrierExecution().PlannedPrivateTransitionCount(), 6u);
        EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 6u);

        const std::vector<Texel> expected =
            ReferenceResample(source, sourceWidth, sourceHeight, width, height, correction);
        // The last argument of Floats is the size of one component. Depth comes back as one 32-bit
        // float, motion as four halves in 8 bytes and reactive as one half in 2 bytes, although
        // all three were uploaded as 32-bit floats.
        const auto depthOut = Floats(Read(pass.DepthImage(), ResourceAccess::ShaderRead, width, height, 4), 4);
        const auto motionOut = Floats(Read(pass.MotionImage(), ResourceAccess::ShaderRead, width, height, 8), 2);
        const auto reactiveOut = Floats(Read(pass.ReactiveImage(), ResourceAccess::ShaderRead, width, height, 2), 2);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            // Exact comparison works only because the inputs and corrections are small binary
            // fractions that survive the step to half precision; a value such as 0.1 would fail
            // here.
            EXPECT_EQ(depthOut[i], expected[i].depth);
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_EQ(motionOut[i * 4 + c], expected[i].motion[c]);
            }
            EXPECT_EQ(reactiveOut[i], expected[i].reactive);
        }
        // Recorded commands refer to the source images, so they have to run before the images are
        // destroyed.
        Submit();
        for (const VkImage image : {depth.image, motion.image, reactive.image}) {
            context.DestroyOwnedTexture(image);
        }
    }
};

// Texels with exactly representable values (also in half precision).
Texel At(std::uint32_t x, std::uint32_t y, std::uint32_t width) {
    // For (2, 1) in a width of 7 the index is 9. Depth is 0.5 + 0.0625 × (13 % 7) = 0.875, motion
    // is (2.25, -4.5, 0.75, 1), marked because 3 % 3 is 0, and reactive is 0.125 × (7 % 5) = 0.25.
    // The remainders spread the values so that neighbouring texels differ.
    const float index = static_cast<float>(y * width + x);
    return {0.5f + 0.0625f * static_cast<float>((x * 5 + y * 3) % 7),
            {0.25f * index, -0.5f * index, (x + y) % 3 == 0 ? 0.75f : 0.0f, 1.0f},
            0.125f * static_cast<float>((x * 3 + y) % 5)};
}

TEST_F(UpscalerLavapipeGuideTest, ShrinksSevenByFiveToThreeByTwoKeepingTheFirstNearestTexel) {
    std::vector<Texel> source;
    for (std::uint32_t y = 0; y < 5; ++y) {
        for (std::uint32_t x = 0; x < 7; ++x) {
            source.push_back(At(x, y, 7));
        }
    }
    // A tie for the nearest depth inside the footprint of output (1, 0) (source 2..4 × 0..2): the first in row
    // order, (3, 0), must win with its own motion, not (2, 1).
    source[0 * 7 + 3].depth = 0.125f;
    // At gives no depth below 0.5, so these two are the nearest in their footprint. Both are
    // marked and stay uncorrected: the right choice gives the motion (0.75, -1.5), the wrong one
    // (2.25, -4.5).
    source[1 * 7 + 2].depth = 0.125f;
    RunAndCompare(source, 7, 5, 3, 2, {0.25f, -0.5f});
}

TEST_F(UpscalerLavapipeGuideTest, EqualSizesCopyEveryTexelWithTheCorrection) {
    std::vector<Texel> source;
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            source.push_back(At(x, y, 4));
        }
    }
    // Each footprint is a single texel at equal sizes, so the outputs differ from the source only
    // by the correction added to unmarked motion.
    RunAndCompare(source, 4, 3, 4, 3, {-0.25f, 0.125f});
}

TEST_F(UpscalerLavapipeGuideTest, RefusesMissingGuidesAndZeroSizes) {
    const UpscalerGuidePass::Guides none{};
    // Every handle is null here while the output size is valid.
    EXPECT_FALSE(pass.Execute(0, none, 4, 4, {0.0f, 0.0f}));
    const NriOwnedTexture2D image = Image(2, 2, VK_FORMAT_R32_SFLOAT);
    const UpscalerGuidePass::Guides guides{image.image, VK_FORMAT_R32_SFLOAT, image.image, VK_FORMAT_R32_SFLOAT,
                                           image.image, VK_FORMAT_R32_SFLOAT, 2,           2};
    // The guides are filled in this time, and one zero side of the output is enough to refuse.
    EXPECT_FALSE(pass.Execute(0, guides, 0, 4, {0.0f, 0.0f}));
    // A refusal must come before any work: no output image exists and no transition has been
    // counted.
    EXPECT_EQ(pass.DepthImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.LastBarrierExecution(), EffectPassBarrierExecution{});
}

class UpscalerLavapipeOrientationTest : public PassTest<UpscalerOrientationPass> {
protected:
    // The tests hand this to several pass calls in a row without resetting it. GoogleTest builds a
    // new fixture for each test, so it starts out empty.
    EffectPassBarrierExecution execution;
};

// The sides differ so that a turn that forgets to swap width and height cannot pass.
constexpr std::uint32_t kSurfaceWidth = 5;
constexpr std::uint32_t kSurfaceHeight = 3;

TEST_F(UpscalerLavapipeOrientationTest, TurnsTheSurfaceInputsUpright) {
    // Surface texel (x, y) holds colour (x, y, 10 + x, 1), depth x + 8y, motion (x + 0.5, -y, 0.25, 1) and
    // reactive 0.125 (x + y).
    std::vector<float> color, depth, motion, reactive;
    // The values tell the texels apart: x stays below 8, so the depth x + 8y is unique. Texel (4,
    // 2) gets colour (4, 2, 14, 1), depth 20, motion (4.5, -2, 0.25, 1) and reactive 0.75.
    for (std::uint32_t y = 0; y < kSurfaceHeight; ++y) {
        for (std::uint32_t x = 0; x < kSurfaceWidth; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            color.insert(color.end(), {fx, fy, 10.0f + fx, 1.0f});
            depth.push_back(fx + 8.0f * fy);
            motion.insert(motion.end(), {fx + 0.5f, -fy, 0.25f, 1.0f});
            reactive.push_back(0.125f * (fx + fy));
        }
    }
    const NriOwnedTexture2D colorImage = Image(kSurfaceWidth, kSurfaceHeight, VK_FORMAT_R32G32B32A32_SFLOAT);
    const NriOwnedTexture2D depthImage = Image(kSurfaceWidth, kSurfaceHeight, VK_FORMAT_R32_SFLOAT);
    const NriOwnedTexture2D motionImage = Image(kSurfaceWidth, kSurfaceHeight, VK_FORMAT_R32G32B32A32_SFLOAT);
    const NriOwnedTexture2D reactiveImage = Image(kSurfaceWidth, kSurfaceHeight, VK_FORMAT_R32_SFLOAT);
    Fill(colorImage.image, color.data(), kSurfaceWidth, kSurfaceHeight, 16);
    Fill(depthImage.image, depth.data(), kSurfaceWidth, kSurfaceHeight, 4);
    Fill(motionImage.image, motion.data(), kSurfaceWidth, kSurfaceHeight, 16);
    Fill(reactiveImage.image, reactive.data(), kSurfaceWidth, kSurfaceHeight, 4);
    const UpscalerOrientationPass::Inputs inputs{colorImage.image,    VK_FORMAT_R32G32B32A32_SFLOAT,
                                                 depthImage.image,    VK_FORMAT_R32_SFLOAT,
                                                 motionImage.image,   VK_FORMAT_R32G32B32A32_SFLOAT,
                                                 reactiveImage.image, VK_FORMAT_R32_SFLOAT,
                                                 kSurfaceWidth,       kSurfaceHeight};
    // A quarter turn swaps the sides, so the 5 × 3 surface is read back as 3 × 5.
    constexpr std::uint32_t kUprightWidth = kSurfaceHeight, kUprightHeight = kSurfaceWidth;
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        const auto coordinates =
            flip ? PicaSurfaceCoordinates::QuarterTurnMirrored : PicaSurfaceCoordinates::QuarterTurn;
        // The second round reads the same inputs without a new upload, so the first turn must
        // leave their contents as they were.
        ASSERT_TRUE(pass.TurnInputs(0, inputs, coordinates, execution));
        const auto uprightColor =
            Floats(Read(pass.ColorImage(), ResourceAccess::ShaderRead, kUprightWidth, kUprightHeight, 8), 2);
        const auto uprightDepth =
            Floats(Read(pass.DepthImage(), ResourceAccess::ShaderRead, kUprightWidth, kUprightHeight, 4), 4);
        const auto uprightMotion =
            Floats(Read(pass.MotionImage(), ResourceAccess::ShaderRead, kUprightWidth, kUprightHeight, 8), 2);
        const auto uprightReactive =
            Floats(Read(pass.ReactiveImage(), ResourceAccess::ShaderRead, kUprightWidth, kUprightHeight, 2), 2);
        for (std::uint32_t y = 0; y < kUprightHeight; ++y) {
            for (std::uint32_t x = 0; x < kUprightWidth; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                // The upright row runs against surface x, and the upright column runs along
                // surface y, or against it when mirrored. Upright (0, 3) comes from surface (1,
                // 0), or from (1, 2) with flip set; as indices, u = 9 and s = 1 or 11.
                const std::uint32_t sx = kSurfaceWidth - 1 - y;
                const std::uint32_t sy = flip ? kSurfaceHeight - 1 - x : x;
                const std::uint32_t s = sy * kSurfaceWidth + sx;
                const std::uint32_t u = y * kUprightWidth + x;
                for (std::uint32_t c = 0; c < 4; ++c) {
                    EXPECT_EQ(uprightColor[u * 4 + c], color[s * 4 + c]);
                }
                EXPECT_EQ(uprightDepth[u], depth[s]);
                // A motion vector has to turn with the picture, so its components swap places and
                // change sign as well. Surface (1, 1) has motion (1.5, -1), which becomes (-1,
                // -1.5) upright, or (1, -1.5) with flip set.
                EXPECT_EQ(uprightMotion[u * 4 + 0], flip ? -motion[s * 4 + 1] : motion[s * 4 + 1]);
                EXPECT_EQ(uprightMotion[u * 4 + 1], -motion[s * 4 + 0]);
                // The mark and the fourth component are not directions and pass through unchanged.
                EXPECT_EQ(uprightMotion[u * 4 + 2], motion[s * 4 + 2]);
                EXPECT_EQ(uprightMotion[u * 4 + 3], motion[s * 4 + 3]);
                EXPECT_EQ(uprightReactive[u], reactive[s]);
            }
        }
    }
    // With flip clear the upright texel (0, 0) is the surface texel (S.width - 1, 0); with flip set (S.width - 1,
    // S.height - 1) — both covered above; the same four images served both turns.
    EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 16u);
}

TEST_F(UpscalerLavapipeOrientationTest, TurnsTheUprightOutputBack) {
    constexpr std::uint32_t kWidth = 4, kHeight = 2;  // the surface output; upright it is 2 × 4
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        const auto coordinates =
            flip ? PicaSurfaceCoordinates::QuarterTurnMirrored : PicaSurfaceCoordinates::QuarterTurn;
        // This takes the size of the surface, not of the upright image, and has to come before
        // OutputImage and TurnOutput are used.
        ASSERT_TRUE(pass.BeginOutput(0, kWidth, kHeight, execution));
        std::vector<float> upright;
        for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
            // Red holds the texel's index, 0 to 7, and so names the place a turned texel came
            // from.
            upright.insert(upright.end(), {static_cast<float>(i), 0.5f, -1.0f, 1.0f});
        }
        std::vector<std::uint16_t> halves;
        for (const float value : upright) {
            // Small integers, 0.5, -1 and 1 as halves.
            const std::uint16_t exact[] = {0x0000, 0x3C00, 0x4000, 0x4200, 0x4400, 0x4500, 0x4600, 0x4700};
            // The two special values are tested first because the table holds only the integers 0
            // to 7: 0.5 would be cut to index 0, and -1 would index before the table.
            halves.push_back(value == 0.5f ? 0x3800 : value == -1.0f ? 0xBC00 : exact[static_cast<int>(value)]);
        }
        // Width and height are swapped because this image is upright, 2 wide and 4 high. It is
        // handed over in ComputeStorage and stays there, as the upscaler's own output would.
        Fill(pass.OutputImage(), halves.data(), kHeight, kWidth, 8, ResourceAccess::ComputeStorage,
             ResourceAccess::ComputeStorage);
        const NriOwnedTexture2D surface = Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT);
        // A new image has no defined layout, so it needs this transition before the shader can
        // write to it.
        ASSERT_TRUE(Barrier(surface.image, ResourceAccess::Undefined, ResourceAccess::ComputeStorage));
        ASSERT_TRUE(pass.TurnOutput(0, surface.image, kWidth, kHeight, coordinates, execution));
        const auto turned = Floats(Read(surface.image, ResourceAccess::ComputeStorage, kWidth, kHeight, 8), 2);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // This undoes the turn of the inputs. Surface (1, 0) comes from upright (0, 2),
                // whose red is 2 × 2 + 0 = 4; with flip set it comes from (1, 2) with red 5.
                const std::uint32_t ux = flip ? kHeight - 1 - y : y;
                const std::uint32_t uy = kWidth - 1 - x;
                EXPECT_EQ(turned[(y * kWidth + x) * 4], upright[(uy * kHeight + ux) * 4]) << x << "," << y;
            }
        }
        // The surface may go only after the commands that write and read it have run.
        Submit();
        context.DestroyOwnedTexture(surface.image);
        pass.InvalidateScreenResources();
    }
}

TEST_F(UpscalerLavapipeOrientationTest, RefusesAnSrgbColourInputWithoutRecording) {
    const NriOwnedTexture2D image = Image(4, 4, VK_FORMAT_R32_SFLOAT);
    // Only the stated colour format varies and the image itself stays the same, so the refusal has
    // to rest on that format.
    for (const VkFormat srgb : {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_A8B8G8R8_SRGB_PACK32}) {
        const UpscalerOrientationPass::Inputs inputs{image.image, srgb,
                                                     image.image, VK_FORMAT_R32_SFLOAT,
                                                     image.image, VK_FORMAT_R32_SFLOAT,
                                                     image.image, VK_FORMAT_R32_SFLOAT,
                                                     4,           4};
        EXPECT_FALSE(pass.TurnInputs(0, inputs, PicaSurfaceCoordinates::QuarterTurn, execution));
    }
    // No image was created and no barrier counted, so the refusal came before any recording.
    EXPECT_EQ(pass.ColorImage(), VK_NULL_HANDLE);
    EXPECT_EQ(execution, EffectPassBarrierExecution{});
    // With a width of zero no output is begun, and TurnOutput must then refuse although its own
    // arguments are complete.
    EXPECT_FALSE(pass.BeginOutput(0, 0, 4, execution));
    EXPECT_FALSE(pass.TurnOutput(0, image.image, 4, 4, PicaSurfaceCoordinates::QuarterTurn, execution));
}

TEST_F(UpscalerLavapipeOrientationTest, TheNinthDescriptorKeyCompletesWorkAndStartsANewPool) {
    int completions = 0;
    // The pass calls this when recorded work has to finish before it can go on. It submits the
    // work and returns a wrapped command buffer, in which the recording continues.
    context.SetRecordedWorkBoundary([&] {
        ++completions;
        nri->Submit();
        return context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer());
    });
    ASSERT_TRUE(pass.BeginOutput(0, 2, 2, execution));
    // All nine surfaces stay alive together, so no handle is reused and each one yields a new
    // descriptor key.
    std::vector<NriOwnedTexture2D> surfaces;
    for (int i = 0; i < 9; ++i) {
        surfaces.push_back(Image(2, 2, VK_FORMAT_R16G16B16A16_SFLOAT));
        ASSERT_TRUE(Barrier(surfaces.back().image, ResourceAccess::Undefined, ResourceAccess::ComputeStorage));
        ASSERT_TRUE(pass.TurnOutput(0, surfaces.back().image, 2, 2, PicaSurfaceCoordinates::QuarterTurn, execution));
        // The first eight keys, i = 0 to 7, fit without a wait; the ninth, at i = 8, causes the
        // single completion.
        EXPECT_EQ(completions, i < 8 ? 0 : 1) << i;
    }
    // Known keys are served from the cache without another wait.
    ASSERT_TRUE(pass.TurnOutput(0, surfaces.back().image, 2, 2, PicaSurfaceCoordinates::QuarterTurn, execution));
    EXPECT_EQ(completions, 1);
    Submit();
    // The callback holds references to locals of this test, and TearDown still submits and shuts
    // the pass down after they are gone, so it has to be removed here.
    context.SetRecordedWorkBoundary({});
}

}  // namespace
}  // namespace wexor::test
