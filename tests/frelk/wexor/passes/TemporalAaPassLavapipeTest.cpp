// The temporal anti-aliasing pass on lavapipe: its images against a CPU transcription of the resolve over
// random colour, motion and history at an extent that is not a multiple of the workgroup, when history is
// used, the clamps of its settings, flat areas, motion off the screen, the alternating histories and its
// refusals and lifecycle. The history weight rule on the CPU has its own table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/TemporalAaPass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::SceneColorEncoding;
using Frelk::Wexor::TemporalAaPass;
using Frelk::Wexor::TemporalHistoryWeight;

// Four 32-bit floats per texel, 16 bytes, for every input image. The shader therefore reads the
// same values that the CPU transcription does, and rounding comes in only where the pass filters,
// computes and stores.
constexpr VkFormat kFloat4 = VK_FORMAT_R32G32B32A32_SFLOAT;
// Both sides are odd, so the 17 by 9 motion picture is not an exact half of this one and its texel
// has to be found by scaling the pixel centre.
constexpr std::uint32_t kWidth = 33;
constexpr std::uint32_t kHeight = 17;

// Weight is clamped to 0..0.98, the other two factors to 0..1, and the result is weight * (1 -
// disocclusion) * (1 - reactive), or 0 without valid history. With 0.9, 0.5 and 0.5 that is 0.9 *
// 0.5 * 0.5 = 0.225. A disocclusion of -1 counts as 0 and leaves 0.9; unclamped it would double
// the weight to 1.8.
TEST(TemporalHistoryWeightTest, ClampsTheWeightAndScalesItByTheUsableHistory) {
    const struct {
        float weight, disocclusion, reactive;
        bool valid;
        float expected;
    } cases[] = {
        {0.9f, 0.0f, 0.0f, true, 0.9f},  {1.5f, 0.0f, 0.0f, true, 0.98f}, {0.9f, 0.5f, 0.5f, true, 0.225f},
        {0.9f, 0.0f, 0.0f, false, 0.0f}, {-0.5f, 0.0f, 0.0f, true, 0.0f}, {0.9f, 2.0f, -1.0f, true, 0.0f},
        {0.9f, -1.0f, 0.0f, true, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weight << " " << c.disocclusion << " " << c.reactive << " " << c.valid);
        EXPECT_NEAR(TemporalHistoryWeight(c.weight, c.disocclusion, c.reactive, c.valid), c.expected, 1e-6f);
    }
}

// The refusal test renames the resource of outputs[0] in a copy of this plan, so it relies on the
// entry for the TAA colour being the first one.
EffectPassBarrierPlan Plan() {
    return SampledOutputPlan(EffectResource::TaaColor);
}

// RGBA floats, row-major.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> texels;

    // Coordinates past a border read the nearest edge texel, so At(-1, y) is At(0, y). The 3 by 3
    // neighbourhood and the bilinear taps in Resolve depend on this. The picture must not be
    // empty, because the clamp would then have its upper bound below its lower one.
    const float* At(int x, int y) const {
        x = std::clamp(x, 0, static_cast<int>(width) - 1);
        y = std::clamp(y, 0, static_cast<int>(height) - 1);
        return &texels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// The tests fill this positionally as weight, clamp expansion, sharpness, and pass {} for the
// defaults. Reordering the fields would silently change every such case.
struct Settings {
    float weight = 0.9f;
    float clampExpansion = 0.5f;
    float sharpness = 0.25f;
};

// Rec. 709 luma weights. They add up to 1, so a grey of value g has luma g.
float Luma(const float* c) {
    return c[0] * 0.2126f + c[1] * 0.7152f + c[2] * 0.0722f;
}

float Smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The resolve as the shader states it; `tolerance` receives, per channel, what RGBA16F storage and the
// device's filtering precision allow.
Picture Resolve(const Picture& colour, const Picture& motion, const Picture* history, const Settings& s,
                std::vector<float>& tolerance) {
    Picture out{colour.width, colour.height, std::vector<float>(colour.texels.size())};
    tolerance.assign(colour.texels.size(), 0.0f);
    for (int y = 0; y < static_cast<int>(colour.height); ++y) {
        for (int x = 0; x < static_cast<int>(colour.width); ++x) {
            const float* current = colour.At(x, y);
            // The bounds start at the centre texel and the loop below widens them. The sum starts
            // at zero because the loop visits the centre as well.
            std::array<float, 3> low{current[0], current[1], current[2]}, high = low, sum{};
            float lumaLow = Luma(current), lumaHigh = lumaLow;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // At a border the clamped reads repeat edge texels, and the repeats are
                    // counted. The sum thus has nine terms at every pixel and the later division
                    // by 9 holds in the corners too.
                    const float* n = colour.At(x + dx, y + dy);
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], n[c]);
                        high[c] = std::max(high[c], n[c]);
                        sum[c] += n[c];
                    }
                    lumaLow = std::min(lumaLow, Luma(n));
                    lumaHigh = std::max(lumaHigh, Luma(n));
                }
            }
            // Local contrast relative to the brightest luma, mapped to 0..1. Lumas from 0.37 to
            // 0.4 give 0.03 / 0.4 = 0.075, so edge is 0.5. The floor of 0.08 avoids dividing by
            // zero in black areas and keeps faint noise there from counting as an edge.
            const float edge = Smoothstep(0.025f, 0.125f, (lumaHigh - lumaLow) / std::max(lumaHigh, 0.08f));
            const float u = (x + 0.5f) / colour.width, v = (y + 0.5f) / colour.height;
            // Picks the motion texel under the pixel centre without filtering. For x = 2 and a
            // motion width of 17, 2.5 / 33 * 17 is 1.29, so column 1 is read. The minimum keeps
            // the index within the last column.
            const int mx = static_cast<int>(std::min(u * motion.width, motion.width - 1.0f));
            const int my = static_cast<int>(std::min(v * motion.height, motion.height - 1.0f));
            const float* m = motion.At(mx, my);
            // Motion is in fractions of the screen and is added to the current position to find
            // where the history is read.
            const float hu = u + m[0], hv = v + m[1];
            const bool inside = hu >= 0.0f && hu <= 1.0f && hv >= 0.0f && hv <= 1.0f;
            float weight = 0.0f;
            std::array<float, 3> past{};
            float pastSpan = 0.0f;
            // When this fails, weight and past both stay zero, and the blend below reduces to the
            // current colour. Sharpening still applies.
            if (history != nullptr && inside) {
                // The same product as TemporalHistoryWeight, with the validity test moved into the
                // condition above and the edge factor added. A flat neighbourhood therefore takes
                // no history, whatever the weight setting is.
                weight = std::clamp(s.weight, 0.0f, 0.98f) * (1.0f - std::clamp(m[2], 0.0f, 1.0f)) *
                         (1.0f - std::clamp(m[3], 0.0f, 1.0f)) * edge;
                // The half texel shifts from screen fractions to texel centres: hu = 0.5 at width
                // 33 gives 16.0, exactly on texel 16.
                const float px = std::clamp(hu, 0.0f, 1.0f) * history->width - 0.5f;
                const float py = std::clamp(hv, 0.0f, 1.0f) * history->height - 0.5f;
                // Needs floor rather than a plain cast. For hu = 0, px is -0.5: floor gives x0 =
                // -1 and fx = 0.5, and both taps clamp to column 0. Truncation would give x0 = 0
                // and fx = -0.5, which extrapolates.
                const int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
                const float fx = px - x0, fy = py - y0;
                for (int c = 0; c < 3; ++c) {
                    const float a = history->At(x0, y0)[c], b = history->At(x0 + 1, y0)[c];
                    const float d = history->At(x0, y0 + 1)[c], e = history->At(x0 + 1, y0 + 1)[c];
                    const float top = a + (b - a) * fx, bottom = d + (e - d) * fx;
                    // Widens the colour range of the neighbourhood on each side before history is
                    // clamped to it. A range of 0.2 to 0.6 with an expansion of 0.5 has a span of
                    // 0.2 and accepts history from 0.0 to 0.8. A negative expansion counts as 0,
                    // so the box cannot shrink.
                    const float span = (high[c] - low[c]) * std::max(s.clampExpansion, 0.0f);
                    past[c] = std::clamp(top + (bottom - top) * fy, low[c] - span, high[c] + span);
                    // The largest spread among the four taps over the three channels. An error in
                    // the filter weights can shift the sample only in proportion to this spread,
                    // so the tolerance below is scaled by it.
                    pastSpan = std::max(pastSpan, std::max({a, b, d, e}) - std::min({a, b, d, e}));
                }
            }
            const float sharpen = std::clamp(s.sharpness, 0.0f, 1.0f) * edge;
            float* o = &out.texels[(static_cast<std::size_t>(y) * colour.width + x) * 4];
            float* t = &tolerance[(static_cast<std::size_t>(y) * colour.width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                float resolved = current[c] * (1.0f - weight) + past[c] * weight;
                // Pushes the blended colour away from the mean of the current neighbourhood;
                // history does not enter that mean. With 0.6 resolved, a mean of 0.5 and sharpen
                // 0.25, the result is 0.625.
                resolved += sharpen * (resolved - sum[c] / 9.0f);
                // Sharpening a texel darker than its surroundings can go below zero, so the result
                // is cut off there. There is no upper limit: values above 1 survive.
                o[c] = std::max(resolved, 0.0f);
                // Half-precision storage, float arithmetic, and bilinear weights of 8 fraction bits.
                t[c] = std::abs(o[c]) / 1024.0f + 1e-4f + weight * pastSpan * (1.0f + sharpen) / 128.0f;
            }
            // Alpha comes straight from the current frame, neither blended nor sharpened. Its
            // tolerance therefore has no filtering term and covers just the storage: a half has 10
            // fraction bits, hence the 1/1024.
            o[3] = current[3];
            t[3] = std::abs(o[3]) / 1024.0f + 1e-4f;
        }
    }
    return out;
}

// Gives each test a freshly initialised pass without an extent, so a test calls Configure itself.
// Upload makes the inputs, Run records one frame, Output reads its result back and ExpectNear
// compares that with Resolve.
class PassLavapipeTemporalAa : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // The base may have skipped or failed, and then there is no device to initialise the pass
        // on.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The lifecycle test compares recordedWorkWaits around Configure calls to see which of
        // them had to wait.
        CountRecordedWorkWaits();
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.UnavailableReason().empty());
        EXPECT_FALSE(pass.ComputeOwnedByNri()) << "the descriptor pool comes with the extent";
    }

    void TearDown() override {
        // The query replacement is global. It is cleared first and unconditionally, so that a test
        // which stopped halfway cannot leave it in place for the next one.
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        // A skipped or failed base setup can leave this null, with nothing recorded and no pass to
        // shut down. Otherwise the order matters: submit, wait until the device is idle, and only
        // then release the pass's images.
        if (nri != nullptr) {
            Submit();  // what the last readback recorded uses the pass's images
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    // An RGBA32F image holding the picture.
    VkImage Upload(const Picture& picture) {
        const NriOwnedTexture2D texture = Keep(Image(picture.width, picture.height, kFloat4));
        // The last argument is the texel size in bytes and has to agree with kFloat4.
        Fill(texture.image, picture.texels.data(), picture.width, picture.height, 16);
        return texture.image;
    }

    // Calls texel row by row with x innermost, which is the order that At indexes. Another loop
    // order would transpose the picture.
    static Picture Make(std::uint32_t w, std::uint32_t h,
                        const std::function<std::array<float, 4>(std::uint32_t, std::uint32_t)>& texel) {
        Picture picture{w, h, {}};
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const auto value = texel(x, y);
                picture.texels.insert(picture.texels.end(), value.begin(), value.end());
            }
        }
        return picture;
    }

    // All zero: as motion it means no movement, no disocclusion and no reactive value; as colour
    // it is black with zero alpha.
    static Picture Still(std::uint32_t w, std::uint32_t h) {
        return Make(w, h, [](std::uint32_t, std::uint32_t) { return std::array<float, 4>{}; });
    }

    // Records one frame in slot 0. Between two runs a test has to call Output or Submit, since the
    // slot's descriptor set may be rewritten only after the work that bound it was submitted.
    bool Run(std::uint64_t serial, VkImage colour, const Picture& motionPicture, VkImage motion, bool allowed,
             const Settings& s, SceneColorEncoding encoding = SceneColorEncoding::Linear) {
        return pass.Execute(VK_NULL_HANDLE, 0, serial, colour, kFloat4, motion, kFloat4, motionPicture.width,
                            motionPicture.height, allowed, s.weight, s.clampExpansion, s.sharpness, encoding, plan);
    }

    // Reads 8 bytes per texel, four halves, and widens them to floats. Widening is exact, so these
    // are the very values the next frame finds in its history.
    Picture Output() {
        return {pass.Width(), pass.Height(),
                Halves(Read(pass.OutputImage(), ResourceAccess::ShaderRead, pass.Width(), pass.Height(), 8))};
    }

    static void ExpectNear(const Picture& actual, const Picture& expected, const std::vector<float>& tolerance) {
        ASSERT_EQ(actual.texels.size(), expected.texels.size());
        int failures = 0;
        // Stops after eight mismatches, so that a wholly wrong picture does not flood the log.
        for (std::size_t i = 0; i < actual.texels.size() && failures < 8; ++i) {
            // Written as a negated <= so that a NaN from the pass is reported. Every comparison
            // with NaN is false, and a plain > would let it through.
            if (!(std::abs(actual.texels[i] - expected.texels[i]) <= tolerance[i])) {
                ++failures;
                ADD_FAILURE() << "texel " << i / 4 % actual.width << "," << i / 4 / actual.width << " channel " << i % 4
                              << ": " << actual.texels[i] << " against " << expected.texels[i];
            }
        }
    }

    TemporalAaPass pass;
    EffectPassBarrierPlan plan = Plan();
};

// Values reach 1.2, so colours above 1 are covered. The braced list is evaluated from left to
// right, which makes the sequence for a seed repeatable. The expected image is computed from the
// same picture, so the particular numbers do not matter.
Picture RandomColour(std::mt19937& random, std::uint32_t w, std::uint32_t h) {
    std::uniform_real_distribution<float> value(0.0f, 1.2f);
    Picture picture{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) {
        picture.texels.insert(picture.texels.end(), {value(random), value(random), value(random), value(random)});
    }
    return picture;
}

// Mostly small motion, some of it leaving the screen; disocclusion and reactive values at 0 half the time.
Picture RandomMotion(std::mt19937& random, std::uint32_t w, std::uint32_t h) {
    std::uniform_real_distribution<float> small(-0.08f, 0.08f), unit(0.0f, 1.0f);
    Picture picture{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) {
        // One texel in ten gets a long jump, +0.7 in x and -0.7 in y. From the centre of the
        // screen it lands near (1.2, -0.2), outside; from (0.1, 0.9) it lands near (0.8, 0.2) and
        // tests a distant read inside.
        const float far = unit(random) < 0.1f ? 0.7f : 0.0f;
        picture.texels.insert(picture.texels.end(),
                              {small(random) + far, small(random) - far, unit(random) < 0.5f ? 0.0f : unit(random),
                               unit(random) < 0.5f ? 0.0f : unit(random)});
    }
    return picture;
}

TEST_F(PassLavapipeTemporalAa, ResolvesAsTheCpuTranscriptionWithMotionOfEitherSize) {
    const struct {
        const char* name;
        std::uint32_t motionWidth, motionHeight;
    } cases[] = {{"motion at the colour's size", kWidth, kHeight}, {"motion of another size", 17, 9}};
    std::mt19937 random(244);
    // Keeps counting across both cases, so each frame writes the image that the frame before it
    // did not.
    std::uint64_t serial = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pass.Configure(kWidth, kHeight)) << pass.UnavailableReason();
        // Needed for the second case: configuring the same extent again keeps the images, and the
        // first case's history would still be valid.
        pass.ResetHistory();
        const Picture first = RandomColour(random, kWidth, kHeight);
        const Picture second = RandomColour(random, kWidth, kHeight);
        const Picture motion = RandomMotion(random, c.motionWidth, c.motionHeight);
        const VkImage firstImage = Upload(first), secondImage = Upload(second), motionImage = Upload(motion);
        const Settings settings;
        std::vector<float> tolerance;

        // The first frame has no history: the current colour plus the sharpening term.
        ASSERT_TRUE(Run(serial++, firstImage, motion, motionImage, true, settings));
        EXPECT_FALSE(pass.HistoryUsedLastExecute());
        // The device's own result serves as history for the CPU side as well, so errors of the
        // first frame do not add to those of the second.
        const Picture history = Output();
        // Resolve fills tolerance while the arguments are evaluated. ExpectNear takes it by
        // reference and reads it afterwards, so the evaluation order of the arguments does not
        // matter.
        ExpectNear(history, Resolve(first, motion, nullptr, settings, tolerance), tolerance);

        // The next one blends what the first wrote.
        ASSERT_TRUE(Run(serial++, secondImage, motion, motionImage, true, settings));
        EXPECT_TRUE(pass.HistoryUsedLastExecute());
        ExpectNear(Output(), Resolve(second, motion, &history, settings, tolerance), tolerance);
        EXPECT_TRUE(pass.BarriersOwnedByNri());
        EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Linear);
    }
}

// Frames in order: whether history is allowed, whether it was reset first, and whether the previous image
// is then blended. Each output is checked against the resolve with or without the previous output.
TEST_F(PassLavapipeTemporalAa, HistoryIsBlendedOnlyWhenAllowedAndThePreviousImageIsValid) {
    const struct {
        const char* name;
        bool reset, allowed, used;
    } frames[] = {
        {"first after Configure", false, true, false},     {"second", false, true, true},
        {"after ResetHistory", true, true, false},         {"after that", false, true, true},
        {"not allowed though valid", false, false, false},
    };
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    std::mt19937 random(7);
    const Picture motion = RandomMotion(random, kWidth, kHeight);
    const VkImage motionImage = Upload(motion);
    // A high weight, a wide clamp and no sharpening make history dominate near edges, so blending
    // it wrongly or leaving it out shows clearly.
    const Settings settings{0.98f, 1.0f, 0.0f};
    Picture previous;
    std::uint64_t serial = 40;
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        const Picture colour = RandomColour(random, kWidth, kHeight);
        if (frame.reset) {
            pass.ResetHistory();
            // The reset clears this flag at once, without waiting for the next Execute.
            EXPECT_FALSE(pass.HistoryUsedLastExecute());
        }
        ASSERT_TRUE(Run(serial++, Upload(colour), motion, motionImage, frame.allowed, settings));
        EXPECT_EQ(pass.HistoryUsedLastExecute(), frame.used);
        std::vector<float> tolerance;
        // Has to come before previous is overwritten with this frame's output, because it is still
        // the history of this frame.
        const Picture expected = Resolve(colour, motion, frame.used ? &previous : nullptr, settings, tolerance);
        previous = Output();
        ExpectNear(previous, expected, tolerance);
    }
}

TEST_F(PassLavapipeTemporalAa, AFlatAreaKeepsExactlyTheCurrentColour) {
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    const Picture motion = Still(kWidth, kHeight);
    const VkImage motionImage = Upload(motion);
    std::mt19937 random(3);
    // Fills the history with random colours, so any share of it in the flat frame would be
    // visible.
    ASSERT_TRUE(Run(10, Upload(RandomColour(random, kWidth, kHeight)), motion, motionImage, true, {}));
    Submit();
    // Values a half float holds exactly, so storage rounds nothing.
    const Picture flat = Make(kWidth, kHeight, [](std::uint32_t, std::uint32_t) {
        return std::array<float, 4>{0.25f, 0.625f, 0.125f, 0.5f};
    });
    // Weight and sharpness are at their upper bounds, yet the contrast is zero, so edge is 0 and
    // cancels both terms. That is why the comparison below can be exact.
    ASSERT_TRUE(Run(11, Upload(flat), motion, motionImage, true, {0.98f, 1.0f, 1.0f}));
    EXPECT_TRUE(pass.HistoryUsedLastExecute());
    EXPECT_EQ(Output().texels, flat.texels);
}

// Each setting outside its range resolves as its bound: both runs read the same history image (serials of
// one parity) and must write the same texels.
TEST_F(PassLavapipeTemporalAa, SettingsOutsideTheirRangesActAsTheirBounds) {
    const struct {
        const char* name;
        Settings outside, bound;
    } cases[] = {
        {"weight above 0.98", {1.5f, 0.5f, 0.25f}, {0.98f, 0.5f, 0.25f}},
        {"negative weight", {-1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.25f}},
        {"negative clamp expansion", {0.9f, -2.0f, 0.25f}, {0.9f, 0.0f, 0.25f}},
        {"sharpness above 1", {0.9f, 0.5f, 3.0f}, {0.9f, 0.5f, 1.0f}},
    };
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    std::mt19937 random(11);
    const Picture motion = RandomMotion(random, kWidth, kHeight);
    const VkImage motionImage = Upload(motion);
    ASSERT_TRUE(Run(10, Upload(RandomColour(random, kWidth, kHeight)), motion, motionImage, true, {}));
    Submit();
    const VkImage colour = Upload(RandomColour(random, kWidth, kHeight));
    // Serial 10 wrote the history. Runs here use 11 and 13, then 15 and 17, and so on: all odd, so
    // they write the other image and leave that history untouched.
    std::uint64_t serial = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run(serial, colour, motion, motionImage, true, c.outside));
        ASSERT_TRUE(pass.HistoryUsedLastExecute());
        // Must be read before the second run, which writes into the same image.
        const Picture outside = Output();
        ASSERT_TRUE(Run(serial + 2, colour, motion, motionImage, true, c.bound));
        EXPECT_EQ(outside.texels, Output().texels);
        serial += 4;
    }
}

TEST_F(PassLavapipeTemporalAa, MotionLeavingTheScreenBlendsNoHistory) {
    // Each shift exceeds a whole screen, so no pixel can stay inside. The largest v is 16.5 / 17 =
    // 0.97, and -1.2 takes even that to -0.23.
    const struct {
        const char* name;
        float x, y;
    } cases[] = {{"right", 1.5f, 0.0f}, {"left", -1.5f, 0.0f}, {"below", 0.0f, 1.2f}, {"above", 0.0f, -1.2f}};
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    std::mt19937 random(5);
    const Picture still = Still(kWidth, kHeight);
    ASSERT_TRUE(Run(10, Upload(RandomColour(random, kWidth, kHeight)), still, Upload(still), true, {}));
    Submit();
    const VkImage colour = Upload(RandomColour(random, kWidth, kHeight));
    // Without history allowed, the same colour gives the reference picture.
    ASSERT_TRUE(Run(11, colour, still, Upload(still), false, {}));
    const Picture alone = Output();
    std::uint64_t serial = 13;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Disocclusion and reactive are zero, which leaves the position test as the one thing that
        // can reject the history.
        const Picture away = Make(kWidth, kHeight, [&](std::uint32_t, std::uint32_t) {
            return std::array<float, 4>{c.x, c.y, 0, 0};
        });
        ASSERT_TRUE(Run(serial, colour, away, Upload(away), true, {}));
        EXPECT_TRUE(pass.HistoryUsedLastExecute()) << "the history is valid; only every pixel's test fails";
        EXPECT_EQ(Output().texels, alone.texels);
        serial += 2;
    }
}

TEST_F(PassLavapipeTemporalAa, ConsecutiveSerialsWriteAlternateImages) {
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    EXPECT_TRUE(pass.HistoryOwnedByNri());
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    const std::array<VkImage, 2> images = pass.OutputImages();
    ASSERT_NE(images[0], VK_NULL_HANDLE);
    ASSERT_NE(images[1], VK_NULL_HANDLE);
    EXPECT_NE(images[0], images[1]);
    const Picture still = Still(kWidth, kHeight);
    const VkImage motion = Upload(still);
    const VkImage colour = Upload(still);
    // The image written follows the parity of the serial, not the slot: 11 repeated writes image 1
    // again, and 13 writes image 1 although it runs in slot 0.
    const struct {
        std::uint64_t serial;
        std::uint32_t slot;
        std::size_t written;
    } frames[] = {{10, 0, 0}, {11, 1, 1}, {11, 1, 1}, {12, 0, 0}, {13, 0, 1}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.serial);
        // Execute refuses a slot without a wrapped command buffer, and this test also uses slot 1.
        ASSERT_TRUE(context.WrapFrameCommandBuffer(frame.slot, nri->VulkanCommandBuffer()));
        ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, frame.slot, frame.serial, colour, kFloat4, motion, kFloat4, kWidth,
                                 kHeight, true, 0.9f, 0.5f, 0.25f, SceneColorEncoding::Srgb, plan));
        EXPECT_EQ(pass.OutputImage(), images[frame.written]);
        EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Srgb);
        // A slot's set is rewritten only once the work that bound it was submitted.
        Submit();
    }
}

TEST_F(PassLavapipeTemporalAa, RefusesIncompleteInputsAndAZeroExtent) {
    EXPECT_FALSE(pass.Configure(0, kHeight));
    EXPECT_FALSE(pass.Configure(kWidth, 0));
    const Picture still = Still(kWidth, kHeight);
    const VkImage colour = Upload(still), motion = Upload(still);
    const Settings s;
    EXPECT_FALSE(Run(10, colour, still, motion, true, s)) << "not configured";
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    EffectPassBarrierPlan withoutEntry = Plan();
    // The plan still has an entry, but for another resource, so the pass must look for its own
    // rather than take whichever comes first.
    withoutEntry.outputs[0].resource = EffectResource::SmaaColor;
    const struct {
        const char* name;
        std::function<bool()> execute;
    } cases[] = {
        {"encoding none", [&] { return Run(10, colour, still, motion, true, s, SceneColorEncoding::None); }},
        {"no colour", [&] { return Run(10, VK_NULL_HANDLE, still, motion, true, s); }},
        {"no motion", [&] { return Run(10, colour, still, VK_NULL_HANDLE, true, s); }},
        {"motion without extent",
         [&] {
             return pass.Execute(VK_NULL_HANDLE, 0, 10, colour, kFloat4, motion, kFloat4, 0, kHeight, true, 0.9f, 0.5f,
                                 0.25f, SceneColorEncoding::Linear, plan);
         }},
        {"no plan entry for the TAA colour",
         [&] {
             return pass.Execute(VK_NULL_HANDLE, 0, 10, colour, kFloat4, motion, kFloat4, kWidth, kHeight, true, 0.9f,
                                 0.5f, 0.25f, SceneColorEncoding::Linear, withoutEntry);
         }},
        {"no command buffer for the slot",
         [&] {
             // Slot 1 has not been wrapped in this test, while the remaining arguments are
             // complete.
             return pass.Execute(VK_NULL_HANDLE, 1, 10, colour, kFloat4, motion, kFloat4, kWidth, kHeight, true, 0.9f,
                                 0.5f, 0.25f, SceneColorEncoding::Linear, plan);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.execute());
        EXPECT_FALSE(pass.BarriersOwnedByNri());
        // A refused Execute is not an unavailable pass. The message belongs to initialisation and
        // configuration, and must not change here.
        EXPECT_TRUE(pass.UnavailableReason().empty()) << "Execute leaves no message";
    }
    // None of them validated a history: the next frame blends none.
    ASSERT_TRUE(Run(11, colour, still, motion, true, s));
    EXPECT_FALSE(pass.HistoryUsedLastExecute());
    Submit();
}

TEST_F(PassLavapipeTemporalAa, LifecycleReasonsWaitsAndInvalidation) {
    // A second pass is needed to see the states before and during a failed Initialize, as the
    // fixture's own pass is already initialised.
    TemporalAaPass other;
    EXPECT_EQ(other.UnavailableReason(), "TAA pass is not initialized");
    Frelk::Wexor::NriInteropContext unavailable;
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), unavailable));
    EXPECT_EQ(other.UnavailableReason(), unavailable.UnavailableReason());
    // Makes the device appear to lack storage support for RGBA16F. It applies to every pass until
    // it is reset below.
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(&WithoutStorageOf<VK_FORMAT_R16G16B16A16_SFLOAT>);
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), context));
    EXPECT_EQ(other.UnavailableReason(), "RGBA16F TAA storage is unavailable");
    EXPECT_FALSE(other.ComputeOwnedByNri());
    EXPECT_FALSE(other.Configure(kWidth, kHeight)) << "not available";
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    other.Shutdown();

    // The same extent again is free; a new one waits for recorded work and starts without history.
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    EXPECT_EQ(recordedWorkWaits, 0) << "nothing was configured before";
    const Picture still = Still(kWidth, kHeight);
    const VkImage colour = Upload(still), motion = Upload(still);
    ASSERT_TRUE(Run(10, colour, still, motion, true, {}));
    Submit();
    const std::array<VkImage, 2> before = pass.OutputImages();
    ASSERT_TRUE(pass.Configure(kWidth, kHeight));
    EXPECT_EQ(recordedWorkWaits, 0);
    EXPECT_EQ(pass.OutputImages(), before);
    // The old images may still be used by recorded work, so a changed extent has to wait once
    // before replacing them.
    ASSERT_TRUE(pass.Configure(16, 8));
    EXPECT_EQ(recordedWorkWaits, 1);
    EXPECT_EQ(pass.Width(), 16u);
    EXPECT_EQ(pass.Height(), 8u);
    // The inputs are still 33 by 17 while the output is now 16 by 8; the pass accepts that.
    ASSERT_TRUE(Run(11, colour, still, motion, true, {}));
    EXPECT_FALSE(pass.HistoryUsedLastExecute()) << "the new histories hold nothing yet";
    Submit();

    // Drops everything tied to the extent, including the last barrier record, but leaves the pass
    // initialised. Shutdown below is what ends its availability.
    pass.InvalidateScreenResources();
    EXPECT_TRUE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.Width(), 0u);
    EXPECT_FALSE(pass.HistoryOwnedByNri());
    EXPECT_FALSE(pass.ComputeOwnedByNri());
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
    // TearDown calls Shutdown again on this pass, so a second call must do no harm.
    pass.Shutdown();
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "TAA pass is not initialized");
}

}  // namespace
}  // namespace wexor::test
