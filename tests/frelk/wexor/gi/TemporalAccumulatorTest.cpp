// The reference's temporal accumulation and filter: frames from a CPU gather, the first frame and a static
// frame over many frames, the reset reasons an accumulator decides for itself, surface ids against the
// id buffers, the history tag of shading normals in both precisions, and the filter's pass-through and
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/gi/reference/FilterImage.h"
#include "frelk/wexor/gi/reference/PixelGather.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/reference/TemporalAccumulator.h"
#include "frelk/wexor/gi/reference/TemporalFrame.h"
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"
#include "tests/frelk/wexor/gi/support/GatherScenes.h"
#include "tests/frelk/wexor/gi/support/TemporalScenes.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::FlatWallFrame;
using wexor::test::gi::SceneGatherSettings;
using wexor::test::gi::SteppedWall;

// Feeds made-up frames to a temporal accumulator and checks both what each call returns and what
// it leaves in the history. An accumulator carries its state from one Process call to the next, so
// the order of calls within a test matters, and a new accumulator starts without history. The
// reasons word tells why a frame dropped its history, the per-pixel records tell what was
// accepted, and History() gives the stored values, read here by their index within a pixel's
// entry. The filter tests then take an accumulator's result, or an image built by hand, through
// the spatial filter.
constexpr std::size_t kH = 16;  // history values per pixel

// Keeps a frame's sources beside it, so that a test can compare the frame with the geometry and
// pixels it was made from. Both are indexed by pixel, row by row.
struct GatheredScene {
    GatherInput input;
    PreparedGeometry geometry;
    std::vector<PixelGather> pixels;
};

// The input comes first because the geometry and the gather are both computed from it; they have
// to describe the same scene for the frame to be consistent.
GatheredScene Gathered(std::uint32_t w, std::uint32_t h) {
    GatheredScene scene;
    scene.input = SteppedWall(w, h);
    scene.geometry = PrepareGeometry(scene.input);
    scene.pixels = GatherImage(scene.input, SceneGatherSettings());
    return scene;
}

TEST(TemporalFrame, MadeFromAGatherIsAValidStaticFrame) {
    const GatheredScene scene = Gathered(12, 6);
    const TemporalFrame frame = MakeTemporalFrame(scene.input, scene.geometry, scene.pixels);
    // The validator answers with text, and an empty string means the frame is valid. The strings
    // are compared by content, not by pointer.
    EXPECT_STREQ(ValidateTemporalFrame(frame), "");
    EXPECT_EQ(frame.width, 12u);
    EXPECT_EQ(frame.height, 6u);
    EXPECT_EQ(frame.viewX,
              (std::array<double, 3>{scene.input.Camera.Ax, scene.input.Camera.Bx, scene.input.Camera.Cx}));
    EXPECT_EQ(frame.viewY,
              (std::array<double, 3>{scene.input.Camera.Ay, scene.input.Camera.By, scene.input.Camera.Cy}));
    EXPECT_EQ(frame.cameraToPrevious.rotation, RigidTransform{}.rotation);
    // A frame made from a gather declares its motion conventions. The validation test below shows
    // that motionUnits left at 0 is refused as undeclared.
    EXPECT_EQ(frame.motionDirection, 1);
    EXPECT_EQ(frame.motionUnits, 1);
    EXPECT_EQ(frame.jitterConvention, 1);
    EXPECT_EQ(frame.reprojection, FlowAndDepth);
    EXPECT_TRUE(frame.previousPositions.empty());
    EXPECT_TRUE(frame.surfaceIds.empty());
    EXPECT_TRUE(std::all_of(frame.motion.begin(), frame.motion.end(), [](double m) { return m == 0.0; }));
    const TemporalFrameState state = TemporalStateOf(frame);
    EXPECT_FALSE(state.hasSurfaceIds);
    EXPECT_EQ(state.preExposure, 1.0);
    std::size_t receivers = 0;
    for (std::size_t i = 0; i < scene.pixels.size(); ++i) {
        const PixelGather& p = scene.pixels[i];
        // The raw buffer holds four values per pixel: three of colour, then the visibility at
        // offset 3.
        EXPECT_EQ(frame.raw[4 * i], p.Indirect.r);
        if (p.Valid) {
            ++receivers;
            EXPECT_EQ(frame.depth[i], scene.geometry.Depth[i]);
            EXPECT_EQ(frame.normals[3 * i + 2], scene.geometry.Normals[i].z);
            EXPECT_EQ(frame.raw[4 * i + 3], p.Visibility);
        } else {
            // Depth 0 marks a pixel without a surface, and its visibility falls back to 1, fully
            // open.
            EXPECT_EQ(frame.depth[i], 0.0) << i;
            EXPECT_EQ(frame.raw[4 * i + 3], 1.0) << i;
        }
    }
    // Makes sure that the receiver branch above really ran for a good part of the 72 pixels.
    EXPECT_GT(receivers, 30u);
    // Fewer gathered pixels than the extent: the rest stays without a surface.
    const std::vector<PixelGather> first(scene.pixels.begin(), scene.pixels.begin() + 5);
    const TemporalFrame partial = MakeTemporalFrame(scene.input, scene.geometry, first);
    EXPECT_STREQ(ValidateTemporalFrame(partial), "");
    // Pixel 40 lies well past the five gathered ones, so it carries the same depth 0 as a pixel
    // without a surface.
    EXPECT_EQ(partial.depth[40], 0.0);
}

TEST(TemporalFrame, ValidationGivesTheFirstFailingMessage) {
    using F = TemporalFrame;
    // Each case is an edit to a valid frame and the message that edit must produce; the empty
    // message means that the frame stays valid.
    struct Case {
        const char* name;
        std::function<void(F&)> apply;
        const char* message;
    };
    const char* sizes = "per-pixel buffers do not match the extent";
    const Case cases[] = {
        {"valid", [](F&) {}, ""},
        {"no rows", [](F& f) { f.height = 0; }, "empty viewport"},
        {"depth short", [](F& f) { f.depth.pop_back(); }, sizes},
        {"normals short", [](F& f) { f.normals.pop_back(); }, sizes},
        {"raw long", [](F& f) { f.raw.push_back(0.0); }, sizes},
        {"motion short", [](F& f) { f.motion.pop_back(); }, sizes},
        {"previous positions missing", [](F& f) { f.reprojection = PreviousPositions; },
         "previous positions declared but not provided"},
        {"previous positions given",
         [](F& f) {
             f.reprojection = PreviousPositions;
             f.previousPositions.assign(3 * 12, -1.0);
         },
         ""},
        {"ids short", [](F& f) { f.surfaceIds.assign(11, 1); }, "surface ids do not match the extent"},
        {"ids given", [](F& f) { f.surfaceIds.assign(12, 1); }, ""},
        {"odd shading normals are ignored", [](F& f) { f.shadingNormals.assign(5, 1.0); }, ""},
        {"frame state", [](F& f) { f.motionUnits = 0; }, "motion convention is undeclared"},
        {"sizes before the state",
         [](F& f) {
             // Two faults at once: the size message must win, which fixes the order of the checks.
             f.motionUnits = 0;
             f.depth.clear();
         },
         sizes},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh frame, so edits do not pile up. The extent 4 x 3 gives 12
        // pixels, hence 11 ids are one short and previous positions take 3 * 12 values.
        F frame = FlatWallFrame(4, 3);
        c.apply(frame);
        EXPECT_STREQ(ValidateTemporalFrame(frame), c.message) << c.name;
    }
}

TEST(TemporalAccumulator, InvalidInputGivesAnEmptyResultAndChangesNothing) {
    TemporalAccumulator acc(Precision::Double);
    TemporalFrame frame = FlatWallFrame(4, 3);
    // Declares previous positions without supplying them, which makes the frame fail validation.
    frame.reprojection = PreviousPositions;
    TemporalResult result = acc.Process(frame, TemporalSettings{});
    // A refused frame sets no reason, just as an accepted one does not, so a caller has to tell
    // them apart by the empty pixel list.
    EXPECT_EQ(result.reasons, 0u);
    EXPECT_TRUE(result.pixels.empty());
    EXPECT_EQ(result.receivers, 0u);
    EXPECT_FALSE(acc.HasHistory());
    EXPECT_TRUE(acc.History().empty());

    // Gives the accumulator a real history first, so that the refused call below has something it
    // could damage.
    ASSERT_FALSE(acc.Process(FlatWallFrame(4, 3), TemporalSettings{}).pixels.empty());
    const std::vector<double> before = acc.History();
    const TemporalParams params = acc.LastShaderParams();
    TemporalSettings bad;
    // The frame passed with these settings is valid, so the refusal comes from the settings alone.
    bad.alphaMin = 0.0;
    result = acc.Process(FlatWallFrame(4, 3), bad);
    EXPECT_TRUE(result.pixels.empty());
    EXPECT_EQ(acc.History(), before);
    // The parameters are compared byte by byte with the copy taken before the refused call.
    EXPECT_EQ(std::memcmp(&acc.LastShaderParams(), &params, sizeof params), 0);
    // Still the history of the first frame: the next valid frame accepts it.
    EXPECT_EQ(acc.Process(FlatWallFrame(4, 3), TemporalSettings{}).reasons, 0u);
}

TEST(TemporalAccumulator, FirstFrameResetsAndStoresEachValidSampleOnce) {
    const GatheredScene scene = Gathered(12, 6);
    const TemporalFrame frame = MakeTemporalFrame(scene.input, scene.geometry, scene.pixels);
    for (const Precision precision : {Precision::Double, Precision::Float}) {
        TemporalAccumulator acc(precision);
        EXPECT_FALSE(acc.HasHistory());
        const TemporalResult result = acc.Process(frame, TemporalSettings{});
        EXPECT_EQ(result.reasons, static_cast<std::uint32_t>(NoHistory));
        EXPECT_TRUE(acc.HasHistory());
        EXPECT_GT(result.receivers, 0u);
        // With no history to take from, every receiver counts as rejected, and none as accepted.
        EXPECT_EQ(result.rejected, result.receivers);
        EXPECT_EQ(result.accepted, 0u);
        // Only the reset bit is tested here, so other flags in the same word do not matter.
        EXPECT_EQ(acc.LastShaderParams().extent[2] & kTemporalReset, kTemporalReset);
        const std::vector<double> history = acc.History();
        ASSERT_EQ(history.size(), kH * result.pixels.size());
        std::size_t valid = 0;
        for (std::size_t i = 0; i < result.pixels.size(); ++i) {
            const TemporalPixel& p = result.pixels[i];
            // Within an entry, 0 to 2 hold the colour, 4 the visibility, 6 and 7 the two sample
            // counts, 11 the surface tag and 15 the depth.
            const double* e = history.data() + kH * i;
            // A reset frame looks nothing up in the previous one, and NaN marks the missing
            // position.
            EXPECT_TRUE(std::isnan(p.reprojected[0])) << i;
            if (!p.currentValid) {
                EXPECT_EQ(e[15], 0.0) << i;  // neutral element
                EXPECT_EQ(e[4], 1.0) << i;
                continue;
            }
            ++valid;
            EXPECT_TRUE(p.written);
            EXPECT_EQ(p.samplesJ, 1.0);
            // The first sample goes in unblended, so the history equals the current value exactly
            // and the counts start at 1.
            EXPECT_EQ(e[0], p.current.r) << i;
            EXPECT_EQ(e[1], p.current.g) << i;
            EXPECT_EQ(e[2], p.current.b) << i;
            EXPECT_EQ(e[4], p.currentA) << i;
            EXPECT_EQ(e[6], 1.0) << i;  // N
            EXPECT_EQ(e[7], 1.0) << i;  // NA
            EXPECT_EQ(e[8], 1.0) << i;  // v
            const double depth = frame.depth[i];
            // In Float the depth has been rounded to single precision before History() returns it
            // as a double, so the expected value is rounded the same way for an exact match.
            EXPECT_EQ(e[15], precision == Precision::Float ? static_cast<float>(depth) : depth) << i;
        }
        // A receiver can still lack a usable current sample; those are counted in currentInvalid
        // and store no sample.
        EXPECT_EQ(valid, result.receivers - result.currentInvalid);
        EXPECT_GT(valid, 30u);
    }
}

TEST(TemporalAccumulator, StaticFrameAcceptsTheTapAtThePixelAndCountsUpToOneOverAlphaMin) {
    const GatheredScene scene = Gathered(10, 6);
    TemporalFrame frame = MakeTemporalFrame(scene.input, scene.geometry, scene.pixels);
    for (const Precision precision : {Precision::Double, Precision::Float}) {
        TemporalAccumulator acc(precision);
        const TemporalSettings settings;
        // Filled from the first frame and used to choose which pixels the later frames check. The
        // input does not change, so the choice holds for the whole run.
        std::vector<bool> valid;
        // Runs four frames past 32 to show that the count stops there and does not go on growing.
        for (int k = 1; k <= 36; ++k) {
            frame.frameIndex = static_cast<std::uint64_t>(k);
            const TemporalResult result = acc.Process(frame, settings);
            ASSERT_EQ(result.reasons, k == 1 ? 1u : 0u) << k;
            if (k == 1) {
                for (const TemporalPixel& p : result.pixels) {
                    valid.push_back(p.currentValid);
                }
                continue;
            }
            EXPECT_EQ(result.moving, 0u) << k;
            for (std::size_t i = 0; i < result.pixels.size(); ++i) {
                if (!valid[i]) {
                    continue;
                }
                const TemporalPixel& p = result.pixels[i];
                const std::int32_t x = static_cast<std::int32_t>(i % frame.width);
                const std::int32_t y = static_cast<std::int32_t>(i / frame.width);
                ASSERT_TRUE(p.historyAccepted) << "frame " << k << " pixel " << i;
                EXPECT_EQ(p.tapOrigin, (std::array<std::int32_t, 2>{x, y})) << i;
                // The reprojected position is the pixel's own centre, so only the first tap, the
                // pixel itself, takes part and nothing is blurred from its neighbours.
                EXPECT_EQ(p.tapMask, 1u) << i;
                EXPECT_EQ(p.reprojected[0], x + 0.5);
                // 1 / (1 / (N + 1)) rounds to N + 1 within an ulp or so.
                EXPECT_NEAR(p.samplesJ, std::min(k, 32), 1e-5) << "frame " << k << " pixel " << i;
                EXPECT_FALSE(p.responsive);
                EXPECT_EQ(p.confidence, 1.0);
            }
        }
    }
}

TEST(TemporalAccumulator, InvalidateAndExtentChangesResetOnce) {
    TemporalAccumulator acc(Precision::Float);
    const TemporalSettings settings;
    EXPECT_EQ(acc.Process(FlatWallFrame(6, 4), settings).reasons, 1u);
    EXPECT_EQ(acc.Process(FlatWallFrame(6, 4), settings).reasons, 0u);
    // The request lasts for one frame: the next call reports it and rebuilds the history, and the
    // one after accepts again. Its reason differs from that of an accumulator that never had a
    // history.
    acc.Invalidate();
    EXPECT_EQ(acc.Process(FlatWallFrame(6, 4), settings).reasons, static_cast<std::uint32_t>(HistoryInvalidated));
    EXPECT_EQ(acc.Process(FlatWallFrame(6, 4), settings).reasons, 0u);
    const TemporalResult resized = acc.Process(FlatWallFrame(5, 3), settings);
    EXPECT_EQ(resized.reasons, static_cast<std::uint32_t>(ExtentChanged));
    EXPECT_EQ(resized.pixels.size(), 15u);
    // The history is resized with the frame, to 15 entries of 16 values.
    EXPECT_EQ(acc.History().size(), 15 * kH);
    // Both buffers now have the new size: the next two frames accept everything.
    for (int k = 0; k < 2; ++k) {
        const TemporalResult r = acc.Process(FlatWallFrame(5, 3), settings);
        EXPECT_EQ(r.reasons, 0u);
        EXPECT_EQ(r.accepted, 15u);
    }
    TemporalSettings off;
    off.enabled = false;
    // The history was good a frame ago, yet switching accumulation off accepts none of it and says
    // so in its own reason.
    const TemporalResult disabled = acc.Process(FlatWallFrame(5, 3), off);
    EXPECT_EQ(disabled.reasons, static_cast<std::uint32_t>(TemporalDisabled));
    EXPECT_EQ(disabled.accepted, 0u);
}

TEST(TemporalAccumulator, ExposureChangeRescalesTheHistory) {
    // One valid sample per pixel (no window, no reconstruction) makes the history J the raw J.
    TemporalSettings settings;
    settings.tileLog2 = 0;
    settings.reconstruct = false;
    for (const Precision precision : {Precision::Double, Precision::Float}) {
        TemporalAccumulator acc(precision);
        TemporalFrame frame = FlatWallFrame(4, 4);
        acc.Process(frame, settings);
        const std::vector<double> first = acc.History();
        frame.preExposure = 2.0;
        // A current sample of twice the light agrees with the rescaled history: no change is detected.
        for (std::size_t i = 0; i < 16; ++i) {
            // Only the three colour values are doubled. Offset 3 is visibility, a share that does
            // not depend on exposure.
            for (std::size_t k = 0; k < 3; ++k) {
                frame.raw[4 * i + k] *= 2.0;
            }
        }
        const TemporalResult r = acc.Process(frame, settings);
        // By default an exposure change is no reset: the history is scaled by the ratio of the two
        // exposures and kept.
        EXPECT_EQ(r.reasons, 0u);
        EXPECT_EQ(r.accepted, 16u);
        EXPECT_EQ(r.responsive, 0u);
        const std::vector<double> second = acc.History();
        for (std::size_t i = 0; i < 16; ++i) {
            // A stored 0.3 is rescaled to 0.6 and blended with a current 0.6, so the result is
            // twice the first value whatever the blend weight, and the sample count moves on to 2.
            EXPECT_NEAR(second[kH * i], 2.0 * first[kH * i], 1e-6) << i;
            EXPECT_NEAR(r.pixels[i].samplesJ, 2.0, 1e-6);
        }
        // The same kind of change now drops the history, because the setting asks for a reset.
        settings.exposureReset = 1;
        frame.preExposure = 1.0;
        EXPECT_EQ(acc.Process(frame, settings).reasons, static_cast<std::uint32_t>(ExposureChanged));
        // The settings outlive the loop body, so this must be put back: otherwise the Float pass
        // would reset at its own exposure change and fail the check for no reasons.
        settings.exposureReset = 0;
    }
}

TEST(TemporalAccumulator, SurfaceIdsRejectOnlyTwoDifferentNonZeroIds) {
    struct Case {
        std::uint32_t before, after;
        bool accepted;
    };
    // An id of 0 means that none is known and agrees with any other, so 7 to 9 is the one pair
    // rejected here.
    for (const Case c : {Case{7, 7, true}, Case{7, 9, false}, Case{0, 9, true}, Case{7, 0, true}}) {
        for (const Precision precision : {Precision::Double, Precision::Float}) {
            TemporalAccumulator acc(precision);
            TemporalFrame frame = FlatWallFrame(4, 3);
            frame.surfaceIds.assign(12, c.before);
            acc.Process(frame, TemporalSettings{});
            EXPECT_EQ(acc.History()[11], static_cast<double>(c.before));  // the tag
            // Ids are all that differs between the two frames, so a rejection can come from
            // nothing else.
            frame.surfaceIds.assign(12, c.after);
            const TemporalResult r = acc.Process(frame, TemporalSettings{});
            EXPECT_EQ(r.accepted, c.accepted ? 12u : 0u) << c.before << " -> " << c.after;
            EXPECT_EQ(r.rejected, c.accepted ? 0u : 12u);
        }
    }
}

TEST(TemporalAccumulator, ShadingNormalTagIsBitsInFloatAndACountInDouble) {
    TemporalFrame frame = FlatWallFrame(3, 2);
    frame.shadingNormals.assign(18, 0.0);
    for (std::size_t i = 0; i < 6; ++i) {
        // (0.6, 0, 0.8) has length 1, since 0.36 + 0.64 = 1; y keeps the 0 it was filled with.
        frame.shadingNormals[3 * i + 0] = 0.6;
        frame.shadingNormals[3 * i + 2] = 0.8;
    }
    TemporalSettings settings;
    settings.shadingNormals = true;
    const std::uint32_t code = DiffuseGiEncodeNormalF32({0.6f, 0.0f, 0.8f});
    // A zero code could not be told from the tag of a pixel that carries none, and the checks
    // below would prove nothing.
    ASSERT_NE(code, 0u);
    TemporalAccumulator single(Precision::Float);
    single.Process(frame, settings);
    TemporalAccumulator twin(Precision::Double);
    twin.Process(frame, settings);
    // The word is compared whole: a first frame with shading normals sets these two flags and no
    // other.
    EXPECT_EQ(single.LastShaderParams().extent[2], kTemporalReset | kTemporalShadingNormals);
    for (std::size_t i = 0; i < 6; ++i) {
        // A float holds whole numbers exactly only up to 2^24, so the 32-bit code is kept as its
        // bit pattern there. A double holds any 32-bit number exactly and stores it as a plain
        // number.
        EXPECT_EQ(single.History()[kH * i + 11], static_cast<double>(std::bit_cast<float>(code))) << i;
        EXPECT_EQ(twin.History()[kH * i + 11], static_cast<double>(code)) << i;
    }
    // Surface ids take the tag over.
    frame.surfaceIds.assign(6, 3);
    single.Process(frame, settings);
    // An id is stored as its numeric value even in Float, unlike the code of a normal.
    EXPECT_EQ(single.History()[11], 3.0);
    // Without the setting the tag stays 0.
    TemporalAccumulator plain(Precision::Float);
    plain.Process(FlatWallFrame(3, 2), TemporalSettings{});
    EXPECT_EQ(plain.History()[11], 0.0);
}

TEST(TemporalAccumulator, PrecisionsAgreeOnAMovingCamera) {
    const GatheredScene scene = Gathered(12, 6);
    TemporalFrame frame = MakeTemporalFrame(scene.input, scene.geometry, scene.pixels);
    TemporalAccumulator twin(Precision::Double);
    TemporalAccumulator single(Precision::Float);
    const TemporalSettings settings;
    for (int k = 0; k < 5; ++k) {
        // A small sideways step each frame, with the motion that matches it.
        frame.cameraToPrevious.translation = {0.002 * k, 0.0, 0.0};
        // Both accumulators see the same frame but build on their own histories, so rounding
        // differences can carry over from frame to frame and still have to stay within the
        // tolerances below.
        const TemporalResult d = twin.Process(frame, settings);
        const TemporalResult f = single.Process(frame, settings);
        ASSERT_EQ(d.reasons, f.reasons);
        ASSERT_EQ(d.pixels.size(), f.pixels.size());
        for (std::size_t i = 0; i < d.pixels.size(); ++i) {
            // Once the precisions decide differently, one pixel blends with history and the other
            // may not, so their values are no longer comparable.
            if (d.pixels[i].historyAccepted != f.pixels[i].historyAccepted ||
                d.pixels[i].moving != f.pixels[i].moving) {
                continue;  // a tie the precisions may break differently
            }
            EXPECT_NEAR(d.pixels[i].colour.r, f.pixels[i].colour.r, 1e-4 + 1e-4 * std::fabs(d.pixels[i].colour.r));
            EXPECT_NEAR(d.pixels[i].a, f.pixels[i].a, 1e-4);
            EXPECT_NEAR(d.pixels[i].samplesJ, f.pixels[i].samplesJ, 1e-4) << k << " " << i;
        }
    }
}

TEST(FilterImage, LevelsZeroPassesSurfacesThroughAndBadInputIsRefused) {
    const TemporalFrame frame = FlatWallFrame(5, 4);
    TemporalAccumulator acc(Precision::Double);
    TemporalResult result = acc.Process(frame, TemporalSettings{});
    // One pixel without a surface: its result takes the defaults.
    result.pixels[7].written = false;
    const FilterInput input = MakeFilterInput(frame, result);
    EXPECT_EQ(input.depth[7], 0.0);
    EXPECT_EQ(input.a[7], 1.0);
    FilterSettings settings;
    // With no levels there is no filtering pass, so the output repeats the input up to float
    // rounding, which the tolerance of 1e-7 covers.
    settings.levels = 0;
    for (const Precision precision : {Precision::Double, Precision::Float}) {
        const std::vector<FilteredPixel> out = FilterImage(input, settings, precision);
        ASSERT_EQ(out.size(), 20u);
        for (std::size_t i = 0; i < 20; ++i) {
            if (i == 7) {
                EXPECT_FALSE(out[i].valid);
                EXPECT_EQ(out[i].a, 1.0);
                EXPECT_EQ(out[i].colour.r, 0.0);
                continue;
            }
            EXPECT_TRUE(out[i].valid);
            EXPECT_NEAR(out[i].colour.g, result.pixels[i].colour.g, 1e-7) << i;
            EXPECT_NEAR(out[i].a, result.pixels[i].a, 1e-7) << i;
            EXPECT_NEAR(out[i].varianceJ, result.pixels[i].varianceJ, 1e-7) << i;
        }
    }
    FilterInput wrong = input;
    // Leaves 59 colour values where 5 x 4 pixels need 60. A refusal shows as an empty image, as it
    // does for the zero width and for the 9 levels below.
    wrong.colour.pop_back();
    EXPECT_TRUE(FilterImage(wrong, settings, Precision::Double).empty());
    FilterInput empty = input;
    empty.width = 0;
    EXPECT_TRUE(FilterImage(empty, settings, Precision::Float).empty());
    settings.levels = 9;
    EXPECT_TRUE(FilterImage(input, settings, Precision::Double).empty());
}

TEST(FilterImage, FlatColourStaysAndUniformVarianceShrinksByTheSquaredKernel) {
    // A 21 x 21 wall of one colour and one variance: every level leaves the colour alone, and at the
    // centre, where all 25 taps exist at steps 1 and 2, multiplies the variance by the sum of hk squared.
    const std::uint32_t w = 21, h = 21;
    FilterInput input;
    input.width = w;
    input.height = h;
    input.viewX = {1.6, 0.0, -0.8};
    input.viewY = {0.0, -1.6, 0.8};
    const std::size_t n = std::size_t{w} * h;
    input.depth.assign(n, 3.0);
    input.normals.assign(3 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        input.normals[3 * i + 2] = 1.0;
    }
    input.colour.assign(3 * n, 0.4);
    input.a.assign(n, 0.7);
    input.varianceJ.assign(n, 0.01);
    input.varianceA.assign(n, 0.02);
    // The kernel weights 0.375, 0.25 and 0.0625 sum to 1 over five taps, which keeps a flat
    // colour. Variance scales with the squared weights: k1 is 0.2734 along one axis and shrink
    // 0.0748 over both.
    const double k1 = 0.375 * 0.375 + 2 * 0.25 * 0.25 + 2 * 0.0625 * 0.0625;
    const double shrink = k1 * k1;
    FilterSettings settings;
    settings.levels = 2;
    for (const Precision precision : {Precision::Double, Precision::Float}) {
        const std::vector<FilteredPixel> out = FilterImage(input, settings, precision);
        ASSERT_EQ(out.size(), n);
        // The colour is checked at the border as well, where some taps fall outside the image;
        // dividing by a fixed sum of weights would darken it there.
        for (const FilteredPixel& p : out) {
            EXPECT_NEAR(p.colour.r, 0.4, 1e-6);
            EXPECT_NEAR(p.a, 0.7, 1e-6);
        }
        const FilteredPixel& centre = out[10 * w + 10];
        // One factor for each level: 0.01 * 0.0748 * 0.0748 is about 5.6e-5.
        EXPECT_NEAR(centre.varianceJ, 0.01 * shrink * shrink, 1e-9);
        EXPECT_NEAR(centre.varianceA, 0.02 * shrink * shrink, 1e-9);
    }
    // A depth step across the image: the taps beyond it take no part.
    FilterInput step = input;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 11; x < w; ++x) {
            step.depth[y * w + x] = 6.0;
            // Only red changes. The centre, at column 10, is the last one before the step, so its
            // taps at columns 11 and 12 reach across.
            step.colour[3 * (y * w + x)] = 5.0;
        }
    }
    settings.levels = 1;
    const std::vector<FilteredPixel> out = FilterImage(step, settings, Precision::Double);
    // Those two columns weigh 0.3125 together. Had they counted, red would be 0.6875 * 0.4 +
    // 0.3125 * 5, about 1.84, so 0.4 shows that they were left out and the remaining weights were
    // rescaled.
    EXPECT_DOUBLE_EQ(out[10 * w + 10].colour.r, 0.4);
}

}  // namespace
