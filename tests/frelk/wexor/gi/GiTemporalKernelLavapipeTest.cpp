// The temporal kernel on lavapipe over small fronto-parallel scenes, its parameter blocks made by the real
// records (frame state, history decision, MakeTemporalShaderParams). Each expectation is worked out here
// from the accumulation rules for the pixel at hand: first frames, a static scene's growing sample count,
// reprojection by motion and jitter, rejected and carried history, the change score's rise, surface ids and
// the exposure rescale.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/gi/kernels/DiffuseGiTemporalFilterShaders.h"
#include "frelk/wexor/gi/temporal/TemporalFrameState.h"
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"
#include "frelk/wexor/gi/temporal/TemporalParams.h"
#include "frelk/wexor/gi/temporal/TemporalSettings.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiComputeRunner;
using wexor::test::gi::GiDispatch;
using wexor::test::vulkan::CompileGlsl;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

// A NaN in one colour channel marks a raw sample as missing; the tests put it in red, green or
// blue in turn. It also serves as a previous z that cannot be used.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 72 pixels, with neither side a multiple of 8, so the dispatch has to round its group counts up
// and the last groups reach past the image.
constexpr std::uint32_t kW = 12;
constexpr std::uint32_t kH = 6;
constexpr float kDepth = 4.0f;

// Flag bits of diag2.w.
constexpr std::uint32_t kReceiver = 1, kWritten = 2, kAccepted = 4, kMoving = 8, kCurrentValid = 16, kRaised = 32;

// Reference luminance in double. The moments, variances and change scores expected for J are built
// on it, so its weights have to agree with the kernel's.
double Luma(double r, double g, double b) {
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// CPU mirror of one history element. a holds J and the second moment of its luminance; b holds A,
// its second moment and the sample counts of J and A; c holds the factors v for J and A, the
// confidence and the surface tag; d holds normal and depth.
struct History {
    std::array<float, 4> a{};
    std::array<float, 4> b{};
    std::array<float, 4> c{};
    std::array<float, 4> d{};
};
// Elements are uploaded and read back as raw bytes into buffers of 64 bytes per pixel, so padding
// or an added field would shift every later pixel.
static_assert(sizeof(History) == 64);

// A plane facing the camera at kDepth everywhere; raw samples, motion and previous positions per pixel.
struct Scene {
    // Zero is a finite value, so an untouched pixel counts as a valid black sample with A 0, not
    // as a missing one.
    std::vector<std::array<float, 4>> raw = std::vector<std::array<float, 4>>(kW * kH);
    // Normal in xyz, depth in w. A zero normal or a zero depth makes the pixel no receiver.
    std::vector<std::array<float, 4>> geo = std::vector<std::array<float, 4>>(kW * kH, {0.0f, 0.0f, 1.0f, kDepth});
    std::vector<std::array<float, 2>> motion = std::vector<std::array<float, 2>>(kW * kH);
    // The zero default has z = 0, which yields no history under PreviousPositions. Tests that
    // expect accepted history in that mode therefore call StillCamera first.
    std::vector<std::array<float, 4>> previous = std::vector<std::array<float, 4>>(kW * kH);
    std::vector<std::uint32_t> ids = std::vector<std::uint32_t>(kW * kH);
    std::vector<History> history = std::vector<History>(kW * kH);
    // Starts as NaN, so in tests that leave it alone a shading normal leaking into the result of
    // the shading variant would show up as wrong numbers.
    std::vector<std::array<float, 4>> shading = std::vector<std::array<float, 4>>(kW * kH, {kNaN, kNaN, kNaN, kNaN});
};

// What one dispatch wrote. diag holds the blend weights of J and A, then their sample counts;
// diag2 holds the change scores of J and A, the confidence and the flag bits. The vectors stay
// empty when the dispatch fails, which is why the tests assert a size before they index.
struct Outputs {
    std::vector<History> history;
    std::vector<std::array<float, 4>> colour;
    std::vector<std::array<float, 2>> variance;
    std::vector<std::array<float, 4>> diag;
    std::vector<std::array<float, 4>> diag2;
};

// The baseline frame: motion in pixels pointing towards the previous position, jitter not
// compensated, and reprojection through the previous position buffer. Tests change single fields
// of it, so a new default here reaches most expectations below.
TemporalFrameState Frame() {
    TemporalFrameState f;
    f.width = kW;
    f.height = kH;
    // Each triple is a factor for u, a factor for v and a constant, giving the ray at unit depth:
    // x runs from -0.8 to 0.8 and y from 0.6 at the top down to -0.6.
    f.viewX = {1.6, 0.0, -0.8};
    f.viewY = {0.0, -1.2, 0.6};
    f.motionDirection = 1;
    f.motionUnits = 2;
    f.jitterConvention = 1;
    f.reprojection = PreviousPositions;
    return f;
}

// The view-space position of a pixel centre on the plane.
std::array<float, 4> PositionOf(const TemporalFrameState& f, std::uint32_t x, std::uint32_t y, float depth = kDepth) {
    // Pixel centres, hence the 0.5. Pixel (0, 0) has u = 1/24 and v = 1/12, so the ray is
    // (-0.7333, 0.5) and the position at depth 4 is (-2.9333, 2, -4). The camera looks along
    // negative z.
    const double u = (x + 0.5) / f.width, v = (y + 0.5) / f.height;
    const double rx = f.viewX[0] * u + f.viewX[1] * v + f.viewX[2];
    const double ry = f.viewY[0] * u + f.viewY[1] * v + f.viewY[2];
    return {static_cast<float>(rx * depth), static_cast<float>(ry * depth), -depth, 0.0f};
}

// Previous positions equal to the current ones: the camera did not move.
void StillCamera(Scene& s, const TemporalFrameState& f) {
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            s.previous[y * kW + x] = PositionOf(f, x, y);
        }
    }
}

// Builds a history element whose confidence is 1 and whose surface equals the default geometry of
// Scene, so it passes the normal and depth tests unless a test overwrites d. moment and momentA
// are second moments, not variances: J of luminance 1 with moment 2 has variance 1.
History Element(std::array<float, 3> j, float moment, float a, float momentA, float n, float na, float v = 1.0f,
                float va = 1.0f, float tag = 0.0f) {
    return {{j[0], j[1], j[2], moment}, {a, momentA, n, na}, {v, va, 1.0f, tag}, {0.0f, 0.0f, 1.0f, kDepth}};
}

class TemporalKernel {
public:
    // Compiles one of the two shader variants and creates the buffers once; Run can then be called
    // for many scenes.
    explicit TemporalKernel(bool shading) {
        const auto compiled = CompileGlsl(BuildDiffuseGiTemporalShader(shading), ShaderStage::Compute, "temporal",
                                          TargetEnvironment::Vulkan1_2);
        // EXPECT, because a fatal assertion cannot return from a constructor. A compile error is
        // recorded as a failure here, while Valid reports on the runner alone.
        EXPECT_TRUE(compiled.ok) << compiled.log;
        spirv_ = compiled.words;
        const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        const VkDeviceSize n = kW * kH;
        // The order of the AddBuffer calls sets the indices that Run uses, so this uniform block
        // must stay first.
        runner_.AddBuffer(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, sizeof(TemporalParams));
        // Bytes per pixel for indices 1 to 12: raw, geometry, motion, previous positions, ids,
        // history in, history out, colour, variance, diag, diag2 and shading normals. A new entry
        // belongs at the end, otherwise the indices in Run no longer match.
        for (const VkDeviceSize bytes :
             {16 * n, 16 * n, 8 * n, 16 * n, 4 * n, 64 * n, 64 * n, 16 * n, 8 * n, 16 * n, 16 * n, 16 * n}) {
            runner_.AddBuffer(storage, bytes);
        }
    }

    bool Valid() const { return runner_.Valid(); }

    // Uploads every input anew, so nothing of an earlier scene's inputs carries over. The new
    // history goes back to the caller; a test over several frames has to copy it into the scene
    // itself.
    Outputs Run(const TemporalParams& params, const Scene& s) {
        runner_.Upload(0, &params, sizeof(params));
        runner_.Upload(1, s.raw);
        runner_.Upload(2, s.geo);
        runner_.Upload(3, s.motion);
        runner_.Upload(4, s.previous);
        runner_.Upload(5, s.ids);
        runner_.Upload(6, s.history);
        // Uploaded for the plain variant too, since both variants share one buffer layout.
        runner_.Upload(12, s.shading);
        Outputs out;
        // The divisions round up: 12 x 6 pixels give 2 x 1 groups. On failure the empty outputs
        // are returned and the caller's size assertion stops the test.
        if (!runner_.Run({spirv_}, {GiDispatch{0, (kW + 7) / 8, (kH + 7) / 8, {}}})) {
            return out;
        }
        out.history = runner_.Read<History>(7);
        out.colour = runner_.Read<std::array<float, 4>>(8);
        out.variance = runner_.Read<std::array<float, 2>>(9);
        out.diag = runner_.Read<std::array<float, 4>>(10);
        out.diag2 = runner_.Read<std::array<float, 4>>(11);
        return out;
    }

private:
    GiComputeRunner runner_;
    std::vector<std::uint32_t> spirv_;
};

// The defaults give a tile of one pixel without reconstruction, so the current sample enters the
// blend unfiltered and expected values can be worked out per pixel.
TemporalSettings Settings(std::uint32_t tileLog2 = 0, bool reconstruct = false) {
    TemporalSettings s;
    s.tileLog2 = tileLog2;
    s.reconstruct = reconstruct;
    return s;
}

// The params of a frame that follows a committed one with the same frame state.
TemporalParams WithHistory(const TemporalFrameState& frame, const TemporalSettings& settings,
                           const TemporalFrameState& previous) {
    // Commit has to come before Prepare: a state with nothing committed plans a reset, as the
    // first-frame test checks.
    TemporalHistoryState history;
    history.Commit(previous);
    const auto plan = history.Prepare(frame, settings);
    // Without this check a test of rejected history could pass for the wrong reason, because after
    // a reset no history is accepted either.
    EXPECT_FALSE(plan.reset);
    return MakeTemporalShaderParams(frame, settings, plan);
}

// The flags travel as a float. Their sum is at most 63, which a float holds exactly, so the cast
// back loses nothing.
std::uint32_t Flags(const std::array<float, 4>& diag2) {
    return static_cast<std::uint32_t>(diag2[3]);
}

// The element stored when a pixel has nothing to keep, either because it is no receiver or because
// it has neither a sample nor usable history. Its counts and depth are 0 while A is 1. Compared
// exactly, since these are constants and not computed values.
void ExpectNeutral(const History& h) {
    const History neutral = {{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(h.a, neutral.a);
    EXPECT_EQ(h.b, neutral.b);
    EXPECT_EQ(h.c, neutral.c);
    EXPECT_EQ(h.d, neutral.d);
}

TEST(GiLavapipeTemporalKernel, FirstFrameStoresTheCurrentSampleWithOneSample) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    for (const bool shading : {false, true}) {
        SCOPED_TRACE(shading ? "shading variant" : "plain variant");
        TemporalKernel kernel(shading);
        ASSERT_TRUE(kernel.Valid());
        Scene s;
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            // The periods 7, 5 and 3 differ, so neighbouring pixels get different values and a
            // read from the wrong pixel shows.
            s.raw[i] = {0.1f * (i % 7), 0.05f * (i % 5), 0.2f + 0.01f * i, 0.1f * (i % 3)};
        }
        s.geo[5] = {0.0f, 0.0f, 0.0f, kDepth};  // no normal: no receiver
        s.geo[20] = {0.0f, 0.0f, 1.0f, 0.0f};   // no depth
        s.raw[30][1] = kNaN;                    // a receiver without a sample
        const TemporalFrameState frame = Frame();
        const TemporalSettings settings = Settings();
        const TemporalParams params =
            MakeTemporalShaderParams(frame, settings, TemporalHistoryState{}.Prepare(frame, settings));
        // Equality, not a bit test: on a first frame with these settings reset must be the sole
        // flag set.
        ASSERT_EQ(params.extent[2], kTemporalReset);
        const Outputs out = kernel.Run(params, s);
        ASSERT_EQ(out.history.size(), kW * kH);
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::uint32_t i = y * kW + x;
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                if (i == 5 || i == 20) {
                    ExpectNeutral(out.history[i]);
                    EXPECT_EQ(out.colour[i], (std::array<float, 4>{0, 0, 0, 1}));
                    EXPECT_EQ(out.diag[i], (std::array<float, 4>{1, 1, 0, 0}));
                    EXPECT_EQ(out.diag2[i], (std::array<float, 4>{0, 0, 0, 0}));
                    continue;
                }
                if (i == 30) {
                    ExpectNeutral(out.history[i]);
                    // It is a receiver, but with no sample and no history nothing is written, so
                    // kReceiver stands alone.
                    EXPECT_EQ(out.diag2[i], (std::array<float, 4>{0, 0, 0, float(kReceiver)}));
                    continue;
                }
                const auto& r = s.raw[i];
                const History& h = out.history[i];
                const double l = Luma(r[0], r[1], r[2]);
                // J, and A below, must come through bit for bit, because a weight of 1 takes the
                // sample as it is. The moments are products computed in float and get a tolerance.
                EXPECT_EQ(h.a[0], r[0]);
                EXPECT_EQ(h.a[1], r[1]);
                EXPECT_EQ(h.a[2], r[2]);
                // One sample's second moment is its square. Pixel 1 has J = (0.1, 0.05, 0.21),
                // luminance 0.07218 and moment 0.00521.
                EXPECT_NEAR(h.a[3], l * l, 1e-6);
                EXPECT_EQ(h.b[0], r[3]);
                EXPECT_NEAR(h.b[1], r[3] * r[3], 1e-6);
                EXPECT_EQ(h.b[2], 1.0f);  // N = 1
                EXPECT_EQ(h.b[3], 1.0f);
                EXPECT_EQ(h.c[0], 1.0f);  // v = 1
                EXPECT_EQ(h.c[1], 1.0f);
                EXPECT_EQ(h.c[2], 1.0f);
                EXPECT_EQ(h.d, s.geo[i]);
                EXPECT_EQ(out.colour[i], r);
                // Both weights are 1 and both counts 1: the weight is the reciprocal of the count,
                // and history has no share.
                EXPECT_EQ(out.diag[i], (std::array<float, 4>{1, 1, 1, 1}));
                EXPECT_EQ(Flags(out.diag2[i]), kReceiver | kWritten | kCurrentValid);
                // The 3 x 3 box's luminance variance, over the taps that are receivers with a sample.
                double sw = 0, sl = 0, sl2 = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int tx = int(x) + dx, ty = int(y) + dy;
                        const int ti = ty * int(kW) + tx;
                        // The bounds have to be tested on tx and ty, not on ti: from pixel (0, 1)
                        // a step to the left gives index 11, a real pixel at the far end of the
                        // row above.
                        if (tx < 0 || ty < 0 || tx >= int(kW) || ty >= int(kH) || ti == 5 || ti == 20 || ti == 30) {
                            continue;
                        }
                        const auto& t = s.raw[ti];
                        const double tl = Luma(t[0], t[1], t[2]);
                        sw += 1, sl += tl, sl2 += tl * tl;
                    }
                }
                // Clamped at 0 because rounding can push the difference slightly below it where
                // the taps are nearly equal.
                const double variance = std::max(sl2 / sw - (sl / sw) * (sl / sw), 0.0);
                EXPECT_NEAR(out.variance[i][0], variance, 1e-5);
            }
        }
    }
}

TEST(GiLavapipeTemporalKernel, TileWindowReconstructsTheCurrentSampleOnItsOwnSurface) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    // Two planes (a depth step at x = 7) and a few missing samples; the window never crosses the step.
    Scene s;
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        const std::uint32_t x = i % kW;
        s.raw[i] = {0.1f * (i % 7), 0.05f * (i % 5) + 0.3f, 0.2f + 0.01f * i, 0.1f * (i % 4)};
        // Doubling the depth from column 7 on makes two surfaces with the same normal, so depth
        // alone has to keep the window on its own side.
        s.geo[i][3] = x < 7 ? kDepth : 2.0f * kDepth;
    }
    for (const std::uint32_t i : {14u, 40u, 41u}) {
        s.raw[i][2] = kNaN;
    }
    // cx is the column of the window's centre. A tap counts when it is inside the image, on the
    // centre's side of the step and has a finite sample; with x equal to cx this is just the test
    // for a sample at that pixel.
    const auto usable = [&](int x, int y, int cx) {
        return x >= 0 && y >= 0 && x < int(kW) && y < int(kH) && (x < 7) == (cx < 7) &&
               std::isfinite(s.raw[y * kW + x][2]);
    };
    // Tile edges 1, 2, 4 and 8. Edge 1 asks for reconstruction but has nothing to reconstruct, and
    // the last case keeps the wide window for the variance while the colour must stay the raw
    // sample.
    const struct {
        std::uint32_t tileLog2;
        bool reconstruct;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {2, false}};
    const TemporalFrameState frame = Frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile log2 " << c.tileLog2 << " reconstruct " << c.reconstruct);
        const TemporalSettings settings = Settings(c.tileLog2, c.reconstruct);
        const Outputs out =
            kernel.Run(MakeTemporalShaderParams(frame, settings, TemporalHistoryState{}.Prepare(frame, settings)), s);
        ASSERT_EQ(out.history.size(), kW * kH);
        const int edge = 1 << c.tileLog2;
        const int radius = c.tileLog2 > 0 ? edge / 2 : 1;
        // One axis of the window. The half weights at both ends make the weights add up to the
        // tile edge: edge 4 gives 0.5, 1, 1, 1, 0.5, a sum of 4. Edge 1 falls back to a box of
        // three taps, which serves the variance alone.
        const auto window = [&](int d) {
            const int a = std::abs(d);
            return edge >= 2 ? (a < edge / 2 ? 1.0 : (a == edge / 2 ? 0.5 : 0.0)) : (a <= 1 ? 1.0 : 0.0);
        };
        const bool reconstructs = c.reconstruct && c.tileLog2 > 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::uint32_t i = y * kW + x;
                // Pixels without a sample of their own are left out of the comparison, though they
                // still shrink their neighbours' windows.
                if (!usable(int(x), int(y), int(x))) {
                    continue;
                }
                double sw = 0, sw2 = 0, sr = 0, sa = 0, sl = 0, sl2 = 0, sa2 = 0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const double w = window(dx) * window(dy);
                        if (w == 0 || !usable(int(x) + dx, int(y) + dy, int(x))) {
                            continue;
                        }
                        const auto& t = s.raw[(y + dy) * kW + x + dx];
                        const double l = Luma(t[0], t[1], t[2]);
                        sw += w, sw2 += w * w, sr += w * t[0], sa += w * t[3];
                        sl += w * l, sl2 += w * l * l, sa2 += w * t[3] * t[3];
                    }
                }
                // A weighted mean varies less than one sample, by the sum of squared weights over
                // the squared sum. A full window at edge 2 has sums 2.25 and 4, so the variance is
                // multiplied by 2.25 / 16 = 0.1406. Without reconstruction the colour is a single
                // sample and the factor is 1.
                const double shrink = reconstructs ? sw2 / (sw * sw) : 1.0;
                const double varL = std::max(sl2 / sw - (sl / sw) * (sl / sw), 0.0) * shrink;
                const double varA = std::max(sa2 / sw - (sa / sw) * (sa / sw), 0.0) * shrink;
                const double r = reconstructs ? sr / sw : s.raw[i][0];
                const double a = reconstructs ? sa / sw : s.raw[i][3];
                ASSERT_NEAR(out.colour[i][0], r, 1e-5) << x << ", " << y;
                ASSERT_NEAR(out.colour[i][3], a, 1e-5) << x << ", " << y;
                ASSERT_NEAR(out.variance[i][0], varL, 1e-5) << x << ", " << y;
                ASSERT_NEAR(out.variance[i][1], varA, 1e-5) << x << ", " << y;
            }
        }
    }
}

TEST(GiLavapipeTemporalKernel, StaticSceneCountsSamplesUpToOneOverAlphaMin) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    TemporalFrameState frame = Frame();
    frame.reprojection = FlowAndDepth;  // identity camera: every pixel reprojects onto itself
    const TemporalSettings settings = Settings(2, true);
    Scene s;
    // These values are exact in binary and the same everywhere, so window means and blends must
    // return them unchanged and the colour can be compared exactly.
    for (auto& r : s.raw) {
        r = {0.5f, 0.25f, 0.125f, 0.75f};
    }
    TemporalHistoryState history;
    // 36 frames run past the limit of 32, so the last four check that the count stays there
    // instead of growing on.
    for (int n = 1; n <= 36; ++n) {
        // Prepare before Commit, as in a real frame: the first pass finds nothing committed and
        // resets, and each later one continues from the frame before.
        const auto plan = history.Prepare(frame, settings);
        const Outputs out = kernel.Run(MakeTemporalShaderParams(frame, settings, plan), s);
        ASSERT_EQ(out.history.size(), kW * kH);
        history.Commit(frame);
        const float expected = static_cast<float>(std::min(n, 32));
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            ASSERT_NEAR(out.diag[i][2], expected, 1e-3 * expected) << "frame " << n << " pixel " << i;
            ASSERT_NEAR(out.diag[i][3], expected, 1e-3 * expected) << "frame " << n << " pixel " << i;
            ASSERT_EQ(out.colour[i], s.raw[i]) << "frame " << n;
            // The first frame differs by kAccepted alone. kRaised must stay clear throughout,
            // since the sample equals the history.
            ASSERT_EQ(Flags(out.diag2[i]),
                      n == 1 ? kReceiver | kWritten | kCurrentValid : kReceiver | kWritten | kAccepted | kCurrentValid)
                << "frame " << n;
        }
        // Feeds this frame's history into the next. Without it the kernel would keep reading the
        // empty history and the count could not grow.
        s.history = out.history;
    }
}

TEST(GiLavapipeTemporalKernel, MotionAndJitterMoveTheHistoryLookup) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    struct Case {
        const char* name;
        std::uint8_t direction;
        std::uint8_t units;
        float motionX;
        std::uint8_t jitterConvention;
        double jitterX;  // current frame; the committed frame had 0.25
        double shift;    // where the lookup lands, relative to the pixel
    };
    // With compensation the shift is the previous jitter minus the current one: 0.25 - (-0.75) = 1
    // pixel. The last case has the same jitter but the other convention and must not move at all.
    const Case cases[] = {
        {"towards the previous position, pixels", 1, 2, 1.0f, 1, 0.0, 1.0},
        {"from the previous position, pixels", 2, 2, 1.0f, 1, 0.0, -1.0},
        {"half a pixel between two texels", 1, 2, 0.5f, 1, 0.0, 0.5},
        {"image units", 1, 1, 1.0f / kW, 1, 0.0, 1.0},
        {"jitter compensated", 1, 2, 0.0f, 2, -0.75, 1.0},
        {"jitter not compensated", 1, 2, 0.0f, 1, -0.75, 0.0},
    };
    // History J rises along x; the current samples are missing, so the output is the looked-up history.
    const auto historyJ = [](double x) { return 1.0 + 0.25 * x; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalFrameState frame = Frame();
        frame.motionDirection = c.direction;
        frame.motionUnits = c.units;
        frame.jitterConvention = c.jitterConvention;
        // Copied after the conventions are set, so the two frames differ in jitter and nothing
        // else.
        TemporalFrameState previous = frame;
        previous.jitter = {0.25, 0.0};
        frame.jitter = {c.jitterX, 0.0};
        Scene s;
        StillCamera(s, frame);
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const float j = static_cast<float>(historyJ(x));
                s.history[y * kW + x] = Element({j, j, j}, 2.0f, 0.5f, 0.5f, 3.0f, 3.0f, 0.5f, 0.25f);
                s.raw[y * kW + x] = {kNaN, 0.0f, 0.0f, 0.0f};
                s.motion[y * kW + x] = {c.motionX, 0.0f};
            }
        }
        const Outputs out = kernel.Run(WithHistory(frame, Settings(), previous), s);
        ASSERT_EQ(out.history.size(), kW * kH);
        for (std::uint32_t x = 0; x < kW; ++x) {
            // Row 2 lies inside the image and the motion is horizontal, so the borders matter in x
            // alone.
            const std::uint32_t i = 2 * kW + x;
            SCOPED_TRACE(testing::Message() << "column " << x);
            // Bilinear taps at x + shift; taps outside the image drop out and the rest renormalise.
            const double lo = std::floor(x + c.shift), fr = x + c.shift - lo;
            double sum = 0, weight = 0;
            for (const auto& [tx, w] : {std::pair{lo, 1.0 - fr}, std::pair{lo + 1, fr}}) {
                // With a shift of 0.5, column 3 averages 1.75 and 2 to 1.875. In column 11 the tap
                // at 12 drops out and dividing by the remaining 0.5 gives 3.75, not half of it.
                if (w > 0 && tx >= 0 && tx < kW) {
                    sum += w * historyJ(tx), weight += w;
                }
            }
            // Happens at one border under a whole-pixel shift: column 11 for a shift of 1, column
            // 0 for -1. With no sample to fall back on, the pixel ends up neutral.
            if (weight == 0) {
                ExpectNeutral(out.history[i]);
                EXPECT_EQ(Flags(out.diag2[i]), kReceiver);
                continue;
            }
            EXPECT_NEAR(out.colour[i][0], sum / weight, 1e-5);
            EXPECT_EQ(out.colour[i][3], 0.5f);
            // Carried unchanged: weights 0, the history's counts, moments and factors.
            EXPECT_EQ(out.diag[i], (std::array<float, 4>{0, 0, 3, 3}));
            // kWritten without kCurrentValid: the history is kept although the frame brought no
            // sample.
            EXPECT_EQ(Flags(out.diag2[i]), kReceiver | kWritten | kAccepted);
            EXPECT_EQ(out.history[i].a[3], 2.0f);
            EXPECT_EQ(out.history[i].b, (std::array<float, 4>{0.5f, 0.5f, 3.0f, 3.0f}));
            EXPECT_EQ(out.history[i].c, (std::array<float, 4>{0.5f, 0.25f, 1.0f, 0.0f}));
            // No current sample: no spatial variance, the temporal one once N reaches varianceFrames (not here).
            EXPECT_EQ(out.variance[i], (std::array<float, 2>{0, 0}));
        }
    }
}

TEST(GiLavapipeTemporalKernel, ReprojectionBehindOrOntoThePreviousCameraTakesNoHistory) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(false);
    ASSERT_TRUE(kernel.Valid());
    const TemporalFrameState frame = Frame();
    // The first value is the control, a point in front of the camera whose history must be
    // accepted. The others lie on the camera plane, behind it, or are no number.
    for (const float z : {-kDepth, 0.0f, 1.0f, kNaN}) {
        SCOPED_TRACE(testing::Message() << "previous z " << z);
        Scene s;
        StillCamera(s, frame);
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            s.previous[i][2] = z;
            s.raw[i] = {1.0f, 1.0f, 1.0f, 0.5f};
            s.history[i] = Element({1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 0.25f, 4.0f, 4.0f);
        }
        const Outputs out = kernel.Run(WithHistory(frame, Settings(), frame), s);
        ASSERT_EQ(out.history.size(), kW * kH);
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            // NaN compares false here and so joins 0 and 1 in the branch without history.
            if (z < 0.0f) {
                // The raised bit is masked out because this test makes no statement about the
                // change score. The count then goes from 4 to 5.
                ASSERT_EQ(Flags(out.diag2[i]) & ~kRaised, kReceiver | kWritten | kAccepted | kCurrentValid) << i;
                ASSERT_NEAR(out.history[i].b[2], 5.0f, 1e-4) << i;
            } else {
                // Newly visible: the current sample alone, one sample.
                ASSERT_EQ(Flags(out.diag2[i]), kReceiver | kWritten | kCurrentValid) << i;
                ASSERT_EQ(out.colour[i], s.raw[i]) << i;
                ASSERT_EQ(out.history[i].b[2], 1.0f) << i;
            }
        }
    }
}

TEST(GiLavapipeTemporalKernel, ChangeScoreRaisesTheBlendWeightBetweenLowAndHigh) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    // History of 8 samples (at least varianceFrames), luminance 1 and A 0.5 with temporal variance 1 and v = 0:
    // the score is the plain difference once the floors are 0.
    TemporalSettings settings = Settings();
    // Both floors have to be 0 for the score to equal the difference: the temporal variance is 1,
    // from 2 - 1 * 1 for J and 1.25 - 0.5 * 0.5 for A.
    settings.changeFloorJ = 0.0;
    settings.changeFloorA = 0.0;
    // Eight stored samples give a base weight of 1/9. The expected weights follow a ramp from 0 at
    // score 3 to 1 at score 6, taken where it exceeds the base: score 4 gives (4 - 3) / 3 = 1/3
    // and 4.5 gives 0.5. At exactly 3 the ramp is still 0, so nothing is raised.
    const struct {
        double difference;
        double alpha;
        bool raised;
    } cases[] = {{0.0, 1.0 / 9.0, false}, {3.0, 1.0 / 9.0, false}, {4.0, 1.0 / 3.0, true},
                 {4.5, 0.5, true},        {6.0, 1.0, true},        {1000.0, 1.0, true}};
    const TemporalFrameState frame = Frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "difference " << c.difference);
        Scene s;
        StillCamera(s, frame);
        const float current = static_cast<float>(1.0 + c.difference);
        const float currentA = static_cast<float>(0.5 + c.difference);
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            s.raw[i] = {current, current, current, currentA};
            s.history[i] = Element({1.0f, 1.0f, 1.0f}, 2.0f, 0.5f, 1.25f, 8.0f, 8.0f, 0.0f, 0.0f);
        }
        const Outputs out = kernel.Run(WithHistory(frame, settings, frame), s);
        ASSERT_EQ(out.history.size(), kW * kH);
        for (const std::uint32_t i : {0u, 13u, kW * kH - 1}) {
            // The tolerance grows with the difference, since a fixed one would be too tight for
            // float results near 1000.
            EXPECT_NEAR(out.diag2[i][0], c.difference, 1e-4 * (1 + c.difference)) << i;
            EXPECT_NEAR(out.diag2[i][1], c.difference, 1e-4 * (1 + c.difference)) << i;
            EXPECT_NEAR(out.diag[i][0], c.alpha, 1e-5) << i;
            EXPECT_NEAR(out.diag[i][1], c.alpha, 1e-5) << i;
            EXPECT_EQ((Flags(out.diag2[i]) & kRaised) != 0, c.raised) << i;
            // The update with that weight.
            EXPECT_NEAR(out.colour[i][0], 1.0 + c.alpha * c.difference, 1e-4 * (1 + c.difference)) << i;
            EXPECT_NEAR(out.colour[i][3], 0.5 + c.alpha * c.difference, 1e-4 * (1 + c.difference)) << i;
            // A raised weight also shortens the memory: the stored count becomes its reciprocal,
            // so weight 1/3 leaves 3 samples instead of 9 and the next frames converge again from
            // there.
            EXPECT_NEAR(out.history[i].b[2], 1.0 / c.alpha, 1e-3) << i;
            // The stored v was 0, so what remains is the new sample's share, the weight squared:
            // 1/9 for weight 1/3.
            EXPECT_NEAR(out.history[i].c[0], c.alpha * c.alpha, 1e-6) << i;
        }
    }
}

TEST(GiLavapipeTemporalKernel, SurfaceIdsRejectOnlyTwoDifferentNonZeroIds) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    TemporalFrameState frame = Frame();
    frame.hasSurfaceIds = true;
    // An id of 0 on either side means unknown and rejects nothing. The ids around 70000 do not fit
    // in 16 bits and differ by 1, so they catch a tag stored with too few bits; a float holds
    // whole numbers exactly up to 2^24.
    const struct {
        std::uint32_t id;
        float tag;
        bool accepted;
    } cases[] = {{5, 5.0f, true}, {5, 6.0f, false},        {0, 6.0f, true},         {5, 0.0f, true},
                 {0, 0.0f, true}, {70000, 70000.0f, true}, {70000, 70001.0f, false}};
    Scene s;
    StillCamera(s, frame);
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        // The seven cases are spread over the pixels of one dispatch. This works because the still
        // camera makes each pixel look up its own element, so neighbouring tags do not mix.
        const auto& c = cases[i % std::size(cases)];
        s.raw[i] = {2.0f, 2.0f, 2.0f, 0.5f};
        s.ids[i] = c.id;
        s.history[i] = Element({1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 0.25f, 4.0f, 4.0f, 1.0f, 1.0f, c.tag);
    }
    const Outputs out = kernel.Run(WithHistory(frame, Settings(), frame), s);
    ASSERT_EQ(out.history.size(), kW * kH);
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        const auto& c = cases[i % std::size(cases)];
        SCOPED_TRACE(testing::Message() << "id " << c.id << " tag " << c.tag);
        EXPECT_EQ((Flags(out.diag2[i]) & kAccepted) != 0, c.accepted) << i;
        EXPECT_EQ(out.history[i].c[3], static_cast<float>(c.id)) << i;  // the tag is this frame's id
    }
}

TEST(GiLavapipeTemporalKernel, ExposureRatioScalesTheHistory) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    TemporalFrameState previous = Frame();
    TemporalFrameState frame = previous;
    // The previous frame keeps its default pre-exposure, and the ratio of the two must come out as
    // 2.
    frame.preExposure = 2.0;
    Scene s;
    StillCamera(s, frame);
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        s.raw[i] = {kNaN, 0.0f, 0.0f, 0.0f};  // carry the history as it is looked up
        s.history[i] = Element({1.0f, 2.0f, 3.0f}, 5.0f, 0.5f, 0.25f, 6.0f, 6.0f);
    }
    const TemporalParams params = WithHistory(frame, Settings(), previous);
    EXPECT_EQ(params.accumulate[2], 2.0f);
    const Outputs out = kernel.Run(params, s);
    ASSERT_EQ(out.history.size(), kW * kH);
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        // J scales with the ratio and its second moment with the square of it: 5 * 4 = 20. Scaling
        // the moment by 2 would leave it below the squared mean.
        EXPECT_EQ(out.history[i].a, (std::array<float, 4>{2.0f, 4.0f, 6.0f, 20.0f})) << i;
        EXPECT_EQ(out.history[i].b, (std::array<float, 4>{0.5f, 0.25f, 6.0f, 6.0f})) << i;  // A is not exposed
        // N reached varianceFrames: the output variance is the temporal one, second moment minus mean squared.
        const double l = Luma(2.0, 4.0, 6.0);
        // The luminance of (2, 4, 6) is 3.7192 and its square 13.832, which leaves a variance of
        // about 6.168.
        EXPECT_NEAR(out.variance[i][0], std::max(20.0 - l * l, 0.0), 1e-4) << i;
    }
}

TEST(GiLavapipeTemporalKernel, MovingSurfacesCapTheSampleCountByTheirConfidence) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    TemporalFrameState frame = Frame();
    frame.reprojection = FlowAndDepth;  // the camera stayed; motion that disagrees marks a moving surface
    const TemporalSettings settings = Settings();
    // With an unmoved camera the expected motion is 0, so these values are the disagreement
    // itself, in pixels: none, one below the 0.25 limit and one above it.
    for (const float motion : {0.0f, 0.2f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "motion " << motion);
        const bool moving = motion > 0.25f;
        Scene s;
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            s.raw[i] = {1.0f, 1.0f, 1.0f, 0.5f};
            s.motion[i] = {motion, 0.0f};
            // 20 samples lie above the cap for moving surfaces and below the general one of 32, so
            // the cap shows in the moving case alone.
            s.history[i] = Element({1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 0.25f, 20.0f, 20.0f);
        }
        const Outputs out = kernel.Run(WithHistory(frame, settings, frame), s);
        ASSERT_EQ(out.history.size(), kW * kH);
        // Away from the right edge, where the shifted lookup still finds history.
        for (std::uint32_t x = 0; x + 2 < kW; ++x) {
            const std::uint32_t i = 3 * kW + x;
            // The cap applies to the history before the new sample is added: a moving surface
            // keeps 0.25 * 32 = 8 and ends at 9, a resting one goes from 20 to 21.
            const float n = moving ? 0.25f * 32.0f : 20.0f;  // capped at confidence / alphaMin
            const std::uint32_t flags = kReceiver | kWritten | kAccepted | kCurrentValid | (moving ? kMoving : 0);
            EXPECT_EQ(Flags(out.diag2[i]), flags) << x;
            EXPECT_EQ(out.diag2[i][2], moving ? 0.25f : 1.0f) << x;
            EXPECT_EQ(out.history[i].c[2], moving ? 0.25f : 1.0f) << x;
            EXPECT_NEAR(out.history[i].b[2], n + 1.0f, 1e-3) << x;
        }
    }
}

TEST(GiLavapipeTemporalKernel, ShadingNormalTagRescuesHistoryAcrossASmoothCreaseOnlyWithoutIds) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    // The stored geometric normal is tilted by 30 degrees (cosine 0.866, below normalCos 0.9); the shading
    // normals of both frames agree, so the crease is smooth.
    const float c30 = std::sqrt(3.0f) / 2.0f;
    // The tag holds the encoded shading normal's bits. A stored tag of 0 stands for no normal.
    const std::uint32_t up = Frelk::Wexor::DiffuseGiEncodeNormal({0.0f, 0.0f, 1.0f});
    // Without surface ids the tag field is free to hold a shading normal; with them it holds the
    // id, so the stored geometric normal decides alone and the crease is rejected. tagOut is what
    // this frame must store, whether or not history was accepted.
    const struct {
        const char* name;
        bool shadingNormals;
        bool ids;
        std::uint32_t storedTag;
        bool accepted;
        float tagOut;
    } cases[] = {
        {"shading normals off", false, false, up, false, 0.0f},
        {"shading normal in the tag", true, false, up, true, std::bit_cast<float>(up)},
        {"no shading normal stored", true, false, 0u, false, std::bit_cast<float>(up)},
        {"surface ids hold the tag", true, true, 0u, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalFrameState frame = Frame();
        frame.hasSurfaceIds = c.ids;
        TemporalSettings settings = Settings();
        settings.shadingNormals = c.shadingNormals;
        Scene s;
        StillCamera(s, frame);
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            s.raw[i] = {1.0f, 1.0f, 1.0f, 0.5f};
            s.shading[i] = {0.0f, 0.0f, 1.0f, 1.0f};
            s.history[i] = Element({1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 0.25f, 4.0f, 4.0f, 1.0f, 1.0f,
                                   std::bit_cast<float>(c.storedTag));
            // Same depth as the current surface, so the normal is the sole reason for a rejection:
            // its dot product with (0, 0, 1) is 0.866.
            s.history[i].d = {0.5f, 0.0f, c30, kDepth};
        }
        const TemporalParams params = WithHistory(frame, settings, frame);
        EXPECT_EQ((params.extent[2] & kTemporalShadingNormals) != 0, c.shadingNormals);
        const Outputs out = kernel.Run(params, s);
        ASSERT_EQ(out.history.size(), kW * kH);
        for (const std::uint32_t i : {0u, 29u, kW * kH - 1}) {
            EXPECT_EQ((Flags(out.diag2[i]) & kAccepted) != 0, c.accepted) << i;
            // Compared as bits, because an encoded normal read as a float may be a NaN, which is
            // unequal even to itself.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out.history[i].c[3]), std::bit_cast<std::uint32_t>(c.tagOut)) << i;
        }
    }
}

TEST(GiLavapipeTemporalKernel, ShadingNormalsLetTheWindowCrossASmoothCreaseAlsoWithIds) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    TemporalKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    // Odd columns are faceted: their geometric normal is tilted by 30 degrees while every shading normal
    // faces the camera. Luminance 1 on even and 2 on odd columns, so the 3 x 3 window's variance shows
    // whether the odd neighbours of an even pixel were taken.
    const float c30 = std::sqrt(3.0f) / 2.0f;
    // Unlike the history test above, ids make no difference here: the window compares normals of
    // the current frame, read from their own buffer, and does not need the tag field.
    const struct {
        const char* name;
        bool shadingNormals;
        bool ids;
        bool crosses;
    } cases[] = {
        {"geometric normals only", false, false, false},
        {"shading normals", true, false, true},
        {"shading normals with surface ids", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalFrameState frame = Frame();
        frame.hasSurfaceIds = c.ids;
        TemporalSettings settings = Settings();
        settings.shadingNormals = c.shadingNormals;
        Scene s;
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            const bool odd = (i % kW) % 2 == 1;
            const float g = odd ? 2.0f : 1.0f;
            s.raw[i] = {g, g, g, 0.5f};
            s.geo[i] = odd ? std::array<float, 4>{0.5f, 0.0f, c30, kDepth} : std::array<float, 4>{0, 0, 1, kDepth};
            s.shading[i] = {0.0f, 0.0f, 1.0f, 1.0f};
        }
        // A first frame is enough, since the variance checked here comes from the window and not
        // from history.
        const Outputs out =
            kernel.Run(MakeTemporalShaderParams(frame, settings, TemporalHistoryState{}.Prepare(frame, settings)), s);
        ASSERT_EQ(out.history.size(), kW * kH);
        // An even pixel inside the image: with the crease crossed its window holds 3 taps of luminance 1 and 6
        // of luminance 2, a variance of 2/9.
        const std::uint32_t i = 2 * kW + 4;
        if (c.crosses) {
            // The mean is (3 * 1 + 6 * 2) / 9 = 5/3 and the mean square (3 * 1 + 6 * 4) / 9 = 3,
            // so the variance is 3 - 25/9 = 2/9.
            EXPECT_NEAR(out.variance[i][0], 2.0 / 9.0, 1e-4);
        } else {
            // Kept to its own column, the window holds three equal luminances, so the variance
            // must be exactly 0.
            EXPECT_EQ(out.variance[i][0], 0.0f);
        }
    }
}

}  // namespace
