// The voice filters: coefficients, wrap-around, saturation and their state document.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/services/dsp/SourceFilters.h"

using namespace AudioCore;
using AudioCore::HLE::SourceFilters;

namespace {

// The seed fixes the noise, so a failing frame comes back on the next run. Samples are drawn over
// the whole 16-bit range, both ends included.
StereoBuffer16 RandomFrame(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    StereoBuffer16 frame{};
    for (StereoFrame16& f : frame) {
        f = {static_cast<std::int16_t>(sample(random)), static_cast<std::int16_t>(sample(random))};
    }
    // Random draws may miss the limits, so both are planted here. The mirrored pairs make each
    // channel jump the full range between its first two samples.
    frame[0] = {-32768, 32767};
    frame[1] = {32767, -32768};
    return frame;
}

// Runs one frame per input, every sample of it alike, and returns each frame's last left sample.
std::vector<std::int16_t> RunLeft(SourceFilters& filters, const std::vector<std::int16_t>& inputs) {
    // The filters come in by reference and keep their history between frames and between calls, so
    // the order of the inputs matters. 160 equal samples give a feedback filter time to settle
    // before its last output is read.
    std::vector<std::int16_t> outputs;
    for (const std::int16_t input : inputs) {
        StereoBuffer16 frame{};
        frame.fill({input, input});
        filters.ProcessFrame(frame);
        outputs.push_back(frame[kSamplesPerFrame - 1][0]);
    }
    return outputs;
}

}  // namespace

TEST(SourceFilters, ResetFiltersPassDataThrough) {
    SourceFilters filters;
    filters.Reset();
    const StereoBuffer16 input = RandomFrame(1);
    // All four switch settings run on one object in turn, so a filter that is switched on after
    // being off must also start as a pass-through.
    for (const auto& [simple, biquad] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        filters.Enable(simple, biquad);
        // ProcessFrame works in place, so each setting needs its own copy of the input.
        StereoBuffer16 frame = input;
        filters.ProcessFrame(frame);
        EXPECT_EQ(frame, input) << simple << biquad;
    }
}

TEST(SourceFilters, CoefficientExamples) {
    struct Case {
        const char* name;
        bool simple_on;
        // Positional order is b0, a1. The simple filter shifts its sum right by 15, so 0x4000
        // means 0.5 here; the biquad shifts by 14, so there 0x4000 means 1.0 and 0x7FFF just under
        // 2.0.
        HLE::SimpleFilterCoefficients simple;
        bool biquad_on;
        HLE::BiquadFilterCoefficients biquad;  // a2, a1, b2, b1, b0
        std::vector<std::int16_t> inputs;      // one per frame, all 160 samples alike
        std::vector<std::int16_t> outputs;     // the last sample of each frame
    };
    // The last case also pins the order of the filters: -5 halves to floor(-2.5) = -3, and nearly
    // doubled gives floor(-5.9998) = -6. The other way round, -5 would become -10 and then -5. In
    // the high feedback case the output goes 1000, 2999, 6997 and so on, and reaches the clamp at
    // the sixth sample.
    const Case cases[] = {
        // Halving floors toward minus infinity.
        {"simple halves", true, {0x4000, 0}, false, {}, {-3, 3, -1}, {-2, 1, -1}},
        // y = floor(x/2 + y1/2) settles one below x: floor(500 + 999/2) = 999.
        {"simple feedback settles", true, {0x4000, 0x4000}, false, {}, {1000, 1000}, {999, 999}},
        // Moving average of the last two inputs.
        {"biquad average", false, {}, true, {0, 0, 0, 0x2000, 0x2000}, {100, 300}, {100, 300}},
        // b0 = 2.0 saturates high and low instead of wrapping.
        {"biquad gain saturates", false, {}, true, {0, 0, 0, 0, 0x7FFF}, {20000, -20000}, {32767, -32768}},
        // A large feedback saturates too.
        {"biquad feedback saturates high", false, {}, true, {0, 0x7FFF, 0, 0, 0x4000}, {1000}, {32767}},
        {"biquad feedback saturates low", false, {}, true, {0, 0x7FFF, 0, 0, 0x4000}, {-1000}, {-32768}},
        // Simple runs before the biquad: halve, then double (clamped).
        {"simple then biquad", true, {0x4000, 0}, true, {0, 0, 0, 0, 0x7FFF}, {-5}, {-6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceFilters filters;
        filters.Enable(c.simple_on, c.biquad_on);
        // Both sets are configured even when one filter is off. The unused set is all zeros and
        // would silence the frame if it ran, so each single-filter case also shows that the other
        // filter is skipped.
        filters.Configure(c.simple);
        filters.Configure(c.biquad);
        EXPECT_EQ(RunLeft(filters, c.inputs), c.outputs);
    }
}

TEST(SourceFilters, FirstSamplesOfAFilteredFrame) {
    SourceFilters filters;
    filters.Enable(true, false);
    filters.Configure(HLE::SimpleFilterCoefficients{.b0 = 0x4000, .a1 = 0x4000});
    StereoBuffer16 frame{};
    // Opposite signs in the two channels show that each has its own history; a shared y1 would mix
    // them.
    frame.fill({1000, -1000});
    filters.ProcessFrame(frame);
    // y = (0x4000 * x + 0x4000 * y1) >> 15, worked by hand.
    EXPECT_EQ(frame[0], (StereoFrame16{500, -500}));
    EXPECT_EQ(frame[1], (StereoFrame16{750, -750}));
    EXPECT_EQ(frame[2], (StereoFrame16{875, -875}));
    // The last output is the y1 of the next frame, which is what joins frames without a step. By
    // then the channels are no longer mirror images: flooring leaves the left at 999 while the
    // right gets all the way to -1000.
    EXPECT_EQ(filters.Simple().y1, frame[159]);
}

TEST(SourceFilters, SumsWrapAtThirtyTwoBits) {
    // Three products of 2^30 overflow 32 bits: the second sum wraps to -2^31, the third to -2^30.
    SourceFilters filters;
    filters.Enable(false, true);
    // With a1 and a2 at zero the clamped outputs never feed back, so each sum holds input products
    // only: one in the first sample, two in the second, three from the third on.
    filters.Configure(HLE::BiquadFilterCoefficients{.a2 = 0, .a1 = 0, .b2 = -32768, .b1 = -32768, .b0 = -32768});
    StereoBuffer16 frame{};
    frame.fill({-32768, -32768});
    filters.ProcessFrame(frame);
    // One product: 2^30 >> 14 = 65536, clamped to 32767.
    EXPECT_EQ(frame[0][0], 32767);
    // Two products wrap to -2^31, and >> 14 gives -131072, clamped to the low end. A 64-bit sum
    // would clamp high here, as would clamping before the wrap.
    EXPECT_EQ(frame[1][0], -32768);
    EXPECT_EQ(frame[2][0], -32768);
}

TEST(SourceFilters, SwitchingAFilterOffClearsItAndReconfiguringKeepsHistory) {
    SourceFilters filters;
    filters.Enable(true, true);
    // b0 is 0.25 and a1 is 0.75, which add up to 1, so the simple filter settles on its input:
    // -7000 after the second frame.
    filters.Configure(HLE::SimpleFilterCoefficients{.b0 = 0x2000, .a1 = 0x6000});
    filters.Configure(HLE::BiquadFilterCoefficients{.a2 = -100, .a1 = 0x2000, .b2 = 5, .b1 = 0x1000, .b0 = 0x3000});
    RunLeft(filters, {12000, -7000});
    // With a zero history the comparisons below would hold even if Configure cleared it.
    ASSERT_NE(filters.Biquad().y1, (StereoFrame16{0, 0}));

    // Reconfiguring keeps the history, so the next output still depends on the previous frames.
    const StereoFrame16 simple_history = filters.Simple().y1;
    const StereoFrame16 biquad_history = filters.Biquad().y1;
    // The halved history must differ from the 0 that a fresh filter gives, or the two could not be
    // told apart.
    ASSERT_LT(simple_history[0], -1);
    filters.Configure(HLE::SimpleFilterCoefficients{.b0 = 0x4000, .a1 = 0x4000});
    EXPECT_EQ(filters.Simple().y1, simple_history);
    EXPECT_EQ(filters.Biquad().y1, biquad_history);
    // The control: same coefficients, no history.
    SourceFilters fresh;
    fresh.Enable(true, false);
    fresh.Configure(HLE::SimpleFilterCoefficients{.b0 = 0x4000, .a1 = 0x4000});
    // Switching the biquad off leaves only the simple filter in the output, and is also the "off"
    // half of the check at the end.
    filters.Enable(true, false);
    StereoBuffer16 continued{};
    StereoBuffer16 started{};
    filters.ProcessFrame(continued);
    fresh.ProcessFrame(started);
    EXPECT_EQ(started[0], (StereoFrame16{0, 0}));
    // The sum is 0x4000 * y1 >> 15, which equals y1 >> 1: a history of -7000 gives -3500.
    EXPECT_EQ(continued[0][0], simple_history[0] >> 1);  // silence in, half the previous output out

    // Switching the biquad off and on again resets it to its pass-through start.
    filters.Enable(true, true);
    EXPECT_EQ(filters.Biquad(), SourceFilters::BiquadFilter{});
    EXPECT_EQ(filters.Biquad().b0, 0x4000);
    // The simple filter stayed on throughout and kept its state.
    EXPECT_EQ(filters.Simple().b0, 0x4000);
}

TEST(SourceFilters, StateRoundTripsThroughText) {
    SourceFilters filters;
    filters.Enable(true, true);
    // Negative coefficients and both 16-bit limits are used so that a lost sign or a narrowed
    // value shows up after the restore.
    filters.Configure(HLE::SimpleFilterCoefficients{.b0 = -0x2000, .a1 = 0x6000});
    filters.Configure(HLE::BiquadFilterCoefficients{.a2 = -32768, .a1 = 0x2000, .b2 = 5, .b1 = 0x1000, .b0 = 32767});
    RunLeft(filters, {12000, -7000, 31000});

    const nlohmann::json document = filters.CaptureState();
    EXPECT_EQ(document["schema"], "vavare_source_filters_v1");
    EXPECT_TRUE(document["simple"]["y1"][0].is_number_integer());
    EXPECT_EQ(document["biquad"]["a2"], -32768);

    SourceFilters restored;
    std::string error;
    // Going through dump and parse tests the text form too, not just the in-memory document.
    ASSERT_TRUE(restored.RestoreState(nlohmann::json::parse(document.dump()), &error)) << error;
    EXPECT_EQ(restored, filters);
    // Equal members are not enough; both objects must also produce the same output from here on.
    // Each call advances only its own object.
    EXPECT_EQ(RunLeft(restored, {100, 200}), RunLeft(filters, {100, 200}));
}

TEST(SourceFilters, RestoredWideCoefficientsWrapInsteadOfOverflowing) {
    SourceFilters filters;
    nlohmann::json document = filters.CaptureState();
    document["biquad_enabled"] = true;
    // The document takes coefficients of up to 32 bits, so a restore can set values far beyond the
    // 16-bit limits used elsewhere.
    document["biquad"]["b0"] = 0x7FFFFFFF;
    ASSERT_TRUE(filters.RestoreState(document, nullptr));
    // 0x7FFFFFFF * 2 keeps its low 32 bits, 0xFFFFFFFE = -2, and -2 >> 14 = -1.
    EXPECT_EQ(RunLeft(filters, {2}), (std::vector<std::int16_t>{-1}));
}

TEST(SourceFilters, RejectedDocumentsLeaveTheFiltersUnchanged) {
    SourceFilters filters;
    filters.Enable(true, false);
    filters.Configure(HLE::SimpleFilterCoefficients{.b0 = 0x1234, .a1 = -77});
    RunLeft(filters, {500});
    const SourceFilters before = filters;
    const nlohmann::json good = filters.CaptureState();

    struct Case {
        const char* name;
        nlohmann::json document;
        const char* message_prefix;
    };
    std::vector<Case> cases;
    // Each case starts from a new copy of the good document and changes one thing, so a refusal
    // can only come from that change.
    const auto with = [&](const char* name, auto change, const char* prefix = "invalid source-filter state: ") {
        nlohmann::json document = good;
        change(document);
        cases.push_back({name, std::move(document), prefix});
    };
    cases.push_back({"not an object", nlohmann::json::array(), "invalid source-filter state schema"});
    with(
        "no schema", [](auto& d) { d.erase("schema"); }, "invalid source-filter state schema");
    with(
        "other schema", [](auto& d) { d["schema"] = "vavare_source_filters_v2"; },
        "invalid source-filter state schema");
    with(
        "schema not text", [](auto& d) { d["schema"] = 1; }, "invalid source-filter state schema");
    with("simple lacks y1", [](auto& d) { d["simple"].erase("y1"); });
    with("biquad missing", [](auto& d) { d.erase("biquad"); });
    with("flag not boolean", [](auto& d) { d["simple_enabled"] = 1; });
    with("history too short", [](auto& d) { d["biquad"]["x2"] = {1}; });
    with("history not 16-bit", [](auto& d) { d["biquad"]["y2"] = {40000, 0}; });
    // A plain integer read of 1.5 would cut it to 1, so the type has to be checked, not just the
    // range.
    with("history not integer", [](auto& d) { d["simple"]["y1"] = {1.5, 0}; });
    // 2^31 is one more than the largest signed 32-bit value.
    with("coefficient beyond 32 bits", [](auto& d) { d["biquad"]["b1"] = 2147483648LL; });
    with("coefficient as text", [](auto& d) { d["simple"]["a1"] = "1"; });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(filters.RestoreState(c.document, &error));
        EXPECT_EQ(error.rfind(c.message_prefix, 0), 0u) << error;
        // All cases share one object, so a restore that wrote some fields before failing would be
        // seen here.
        EXPECT_EQ(filters, before);
        // The error pointer is optional on failure as well.
        EXPECT_FALSE(filters.RestoreState(c.document, nullptr));
    }

    std::string error;
    const auto missing_y1 = [&] {
        nlohmann::json document = good;
        document["simple"].erase("y1");
        return document;
    }();
    ASSERT_FALSE(filters.RestoreState(missing_y1, &error));
    EXPECT_NE(error.find("simple.y1"), std::string::npos) << error;

    // An array longer than two keeps its first two values.
    nlohmann::json longer = good;
    longer["simple"]["y1"] = {3, -4, 99};
    ASSERT_TRUE(filters.RestoreState(longer, &error)) << error;
    EXPECT_EQ(filters.Simple().y1, (StereoFrame16{3, -4}));
}
