#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Frelk::Wexor::PicaReflectionEnvironmentAccumulator;
using Frelk::Wexor::ReflectionEnvironmentProfile;

constexpr std::string_view kFogSource = "float fog_factor = texture(fog_lut, z).r;";
constexpr std::string_view kAmbientSource =
    "vec3 a = fragment_uniforms.lighting_global_ambient.rgb + fragment_uniforms.lighting_ambient[3].rgb;";
constexpr std::string_view kBothSource =
    "float fog_factor; vec3 a = fragment_uniforms.lighting_global_ambient.rgb"
    " + fragment_uniforms.lighting_ambient[0].rgb + fragment_uniforms.lighting_ambient[7].rgb;";

// A full fragment uniform block with the fog, per-light ambient and global ambient colours.
struct Uniforms {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(2096, 0);

    Uniforms& Set(std::size_t offset, std::array<float, 3> rgb) {
        std::memcpy(bytes.data() + offset, rgb.data(), sizeof(rgb));
        return *this;
    }
    Uniforms& Fog(std::array<float, 3> rgb) { return Set(128, rgb); }
    Uniforms& Light(unsigned i, std::array<float, 3> rgb) { return Set(1568 + 16 * i, rgb); }
    Uniforms& Global(std::array<float, 3> rgb) { return Set(2080, rgb); }
};

void ExpectColor(const std::array<float, 3>& actual, const std::array<float, 3>& expected) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "channel " << i;
    }
}

std::array<float, 3> Scaled(const std::array<float, 3>& c, float k) {
    return {c[0] * k, c[1] * k, c[2] * k};
}

TEST(PicaReflectionEnvironmentAccumulatorTest, AnalysesWhatTheProgramReads) {
    const auto fog = PicaReflectionEnvironmentAccumulator::AnalyzeSource(kFogSource);
    EXPECT_TRUE(fog.uses_fog);
    EXPECT_FALSE(fog.uses_global_ambient);
    const auto both = PicaReflectionEnvironmentAccumulator::AnalyzeSource(kBothSource);
    EXPECT_TRUE(both.uses_fog);
    EXPECT_TRUE(both.uses_global_ambient);
    EXPECT_EQ(both.light_ambient_mask, 0x81);
    // A light's ambient colour counts only beside the global ambient.
    const auto lightOnly =
        PicaReflectionEnvironmentAccumulator::AnalyzeSource("vec3 a = fragment_uniforms.lighting_ambient[3].rgb;");
    EXPECT_FALSE(lightOnly.uses_global_ambient);
    EXPECT_EQ(lightOnly.light_ambient_mask, 0);
}

TEST(PicaReflectionEnvironmentAccumulatorTest, FogOnlyAndAmbientOnlyColours) {
    PicaReflectionEnvironmentAccumulator fogOnly;
    // Two draws average: (0.2, 0.4, 0.8) and (0.6, 0.8, 1.2) give F = (0.4, 0.6, 1.0).
    fogOnly.Observe(3, kFogSource, Uniforms{}.Fog({0.2f, 0.4f, 0.8f}).bytes, true, 11);
    fogOnly.Observe(3, kFogSource, Uniforms{}.Fog({0.6f, 0.8f, 1.2f}).bytes, true, 11);
    const std::array<float, 3> f{0.4f, 0.6f, 1.0f};
    const ReflectionEnvironmentProfile fogProfile = fogOnly.Resolve(3);
    ExpectColor(fogProfile.ambient, {0, 0, 0});
    ExpectColor(fogProfile.horizon, f);
    ExpectColor(fogProfile.sky, Scaled(f, 0.8125f));
    ExpectColor(fogProfile.ground, Scaled(f, 0.2625f));
    EXPECT_EQ(fogProfile.sample_count, 2u);
    EXPECT_TRUE(fogProfile.pica_derived);

    PicaReflectionEnvironmentAccumulator ambientOnly;
    const std::array<float, 3> g{0.1f, 0.2f, 0.3f};
    ambientOnly.Observe(4, kAmbientSource, Uniforms{}.Global(g).Light(3, {0.5f, 0.5f, 0.5f}).bytes, true, 0);
    const ReflectionEnvironmentProfile ambientProfile = ambientOnly.Resolve(4);
    ExpectColor(ambientProfile.horizon, g);
    ExpectColor(ambientProfile.sky, g);
    ExpectColor(ambientProfile.ground, Scaled(g, 0.75f));
    ExpectColor(ambientProfile.ambient, {0.6f, 0.7f, 0.8f});
    EXPECT_EQ(ambientProfile.sample_count, 1u);
}

TEST(PicaReflectionEnvironmentAccumulatorTest, ClampsAndDropsNonFiniteColours) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    PicaReflectionEnvironmentAccumulator accumulator;
    accumulator.Observe(1, kBothSource, Uniforms{}.Fog({7.0f, -1.0f, 0.5f}).Global({0.1f, 0.1f, 0.1f}).bytes, true, 5);
    // An infinite fog channel drops this draw's fog sample, not its ambient one; a non-finite light is skipped.
    accumulator.Observe(1, kBothSource,
                        Uniforms{}
                            .Fog({kInf, 0, 0})
                            .Global({0.3f, 0.3f, 0.3f})
                            .Light(0, {std::numeric_limits<float>::quiet_NaN(), 0, 0})
                            .Light(7, {9.0f, 0.0f, 0.0f})
                            .bytes,
                        true, 5);
    const ReflectionEnvironmentProfile profile = accumulator.Resolve(1);
    EXPECT_EQ(profile.sample_count, 3u);  // one fog sample, two ambient samples
    ExpectColor(profile.horizon, {4.0f, 0.0f, 0.5f});
    // A = (0.2, 0.2, 0.2); ambient totals (0.1, 0.1, 0.1) and (0.3 + 4, 0.3, 0.3).
    ExpectColor(profile.ambient, {2.2f, 0.2f, 0.2f});
    ExpectColor(profile.ground, {0.4f + 0.13f, 0.13f, 0.05f + 0.13f});
}

TEST(PicaReflectionEnvironmentAccumulatorTest, IgnoresWhatDoesNotCount) {
    PicaReflectionEnvironmentAccumulator accumulator;
    const Uniforms uniforms = Uniforms{}.Fog({1, 1, 1}).Global({1, 1, 1}).Light(3, {1, 1, 1});
    accumulator.Observe(2, "fragment_uniforms.lighting_ambient[3]", uniforms.bytes, true, 0);  // no global ambient
    accumulator.Observe(2, kBothSource, uniforms.bytes, false, 0);                             // does not qualify
    accumulator.Observe(0, kBothSource, uniforms.bytes, true, 0);                              // frame 0
    const std::vector<std::uint8_t> shortBlock(143, 0);
    accumulator.Observe(2, kBothSource, shortBlock, true, 0);  // too short even for the fog
    EXPECT_EQ(accumulator.Resolve(2), ReflectionEnvironmentProfile::BuiltInDefault());

    // 144 bytes hold the fog, not the ambient colours.
    std::vector<std::uint8_t> fogBlock(uniforms.bytes.begin(), uniforms.bytes.begin() + 144);
    accumulator.Observe(2, kBothSource, fogBlock, true, 0);
    EXPECT_EQ(accumulator.Resolve(2).sample_count, 1u);
}

TEST(PicaReflectionEnvironmentAccumulatorTest, FramesWithoutSamplesKeepTheLastProfile) {
    PicaReflectionEnvironmentAccumulator accumulator;
    const ReflectionEnvironmentProfile builtIn = ReflectionEnvironmentProfile::BuiltInDefault();
    EXPECT_FALSE(builtIn.pica_derived);
    ExpectColor(builtIn.sky, {0.0225f, 0.03f, 0.045f});
    EXPECT_EQ(accumulator.Resolve(1), builtIn);

    accumulator.Observe(5, kFogSource, Uniforms{}.Fog({0.5f, 0.5f, 0.5f}).bytes, true, 9);
    // Another frame's resolve does not take this frame's samples.
    EXPECT_EQ(accumulator.Resolve(4), builtIn);
    const ReflectionEnvironmentProfile derived = accumulator.Resolve(5);
    EXPECT_TRUE(derived.pica_derived);
    EXPECT_EQ(accumulator.Resolve(6), derived);
    // A new frame discards the old sums.
    accumulator.Observe(7, kFogSource, Uniforms{}.Fog({0.1f, 0.1f, 0.1f}).bytes, true, 9);
    ExpectColor(accumulator.Resolve(7).horizon, {0.1f, 0.1f, 0.1f});

    accumulator.Reset();
    EXPECT_EQ(accumulator.Resolve(7), builtIn);
}

TEST(PicaReflectionEnvironmentAccumulatorTest, SourceIdentityCachesTheAnalysis) {
    PicaReflectionEnvironmentAccumulator accumulator;
    const Uniforms uniforms = Uniforms{}.Fog({1, 1, 1}).Global({0.5f, 0.5f, 0.5f});
    accumulator.Observe(1, kFogSource, uniforms.bytes, true, 42);
    // The same identity with another text keeps the first analysis: fog only.
    accumulator.Observe(1, kAmbientSource, uniforms.bytes, true, 42);
    EXPECT_EQ(accumulator.Resolve(1).sample_count, 2u);
    ExpectColor(accumulator.Resolve(1).ambient, {0, 0, 0});
    // Identity 0 is never cached.
    accumulator.Observe(2, kFogSource, uniforms.bytes, true, 0);
    accumulator.Observe(2, kAmbientSource, uniforms.bytes, true, 0);
    ExpectColor(accumulator.Resolve(2).ambient, {0.5f, 0.5f, 0.5f});
}

// The entry kept for the identity looked up last must answer as the cache does: the first text of an
// identity wins even when other identities came between, and a reset forgets the kept one too.
TEST(PicaReflectionEnvironmentAccumulatorTest, KeptIdentityAnswersAsTheCache) {
    const Uniforms uniforms = Uniforms{}.Fog({1, 1, 1}).Global({0.5f, 0.5f, 0.5f});
    const auto ambientOf = [&](std::initializer_list<std::pair<std::string_view, std::uint64_t>> draws,
                               bool resetBeforeLast) {
        PicaReflectionEnvironmentAccumulator accumulator;
        std::size_t i = 0;
        for (const auto& [source, identity] : draws) {
            if (resetBeforeLast && ++i == draws.size()) {
                accumulator.Reset();
            }
            accumulator.Observe(1, source, uniforms.bytes, true, identity);
        }
        return accumulator.Resolve(1).ambient[0];
    };
    // 42 is fog only whatever text comes with it later, right after itself or after 43.
    EXPECT_FLOAT_EQ(ambientOf({{kFogSource, 42}, {kAmbientSource, 42}}, false), 0.0f);
    EXPECT_FLOAT_EQ(ambientOf({{kFogSource, 42}, {kFogSource, 43}, {kAmbientSource, 42}, {kAmbientSource, 42}}, false),
                    0.0f);
    // Identity 0 right after an identity is analysed afresh.
    EXPECT_FLOAT_EQ(ambientOf({{kFogSource, 42}, {kAmbientSource, 0}}, false), 0.5f);
    // After a reset the identity's next text is analysed again.
    EXPECT_FLOAT_EQ(ambientOf({{kFogSource, 42}, {kAmbientSource, 42}}, true), 0.5f);
}

// Random runs of draws whose identities each name one text: the cached analysis gives the same profile as
// analysing every draw's text (identity 0).
TEST(PicaReflectionEnvironmentAccumulatorTest, CachedAnalysisAgreesWithAnalysingEveryDraw) {
    const std::array<std::string_view, 4> sources = {kFogSource, kAmbientSource, kBothSource, "vec4 c = v_color;"};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> channel(-0.5f, 5.0f);
    for (int run = 0; run < 20; ++run) {
        PicaReflectionEnvironmentAccumulator cached;
        PicaReflectionEnvironmentAccumulator plain;
        std::uint64_t frame = 1;
        for (int draw = 0; draw < 200; ++draw) {
            if (random() % 50 == 0) {
                ++frame;
            }
            // Mostly the identity of the draw before, as in a frame's runs of one program.
            const std::size_t pick = random() % 3 == 0 ? random() % sources.size() : (draw / 7) % sources.size();
            const std::uint64_t identity = random() % 10 == 0 ? 0 : 100 + pick;
            Uniforms uniforms;
            uniforms.Fog({channel(random), channel(random), channel(random)})
                .Global({channel(random), channel(random), channel(random)});
            for (unsigned light = 0; light < 8; ++light) {
                uniforms.Light(light, {channel(random), channel(random), channel(random)});
            }
            const bool qualifies = random() % 8 != 0;
            cached.Observe(frame, sources[pick], uniforms.bytes, qualifies, identity);
            plain.Observe(frame, sources[pick], uniforms.bytes, qualifies, 0);
            if (random() % 40 == 0) {
                ASSERT_EQ(cached.Resolve(frame), plain.Resolve(frame)) << "run " << run << " draw " << draw;
            }
        }
        ASSERT_EQ(cached.Resolve(frame), plain.Resolve(frame)) << "run " << run;
    }
}

TEST(PicaReflectionEnvironmentAccumulatorTest, SignatureStepsOf1Over4096) {
    const auto signatureOf = [](std::array<float, 3> fog) {
        PicaReflectionEnvironmentAccumulator accumulator;
        accumulator.Observe(1, kFogSource, Uniforms{}.Fog(fog).bytes, true, 1);
        return accumulator.Resolve(1).signature;
    };
    const std::uint64_t base = signatureOf({0.5f, 0.25f, 0.125f});
    EXPECT_EQ(signatureOf({0.5f + 0.2f / 4096.0f, 0.25f, 0.125f}), base);
    EXPECT_NE(signatureOf({0.5f + 1.0f / 4096.0f, 0.25f, 0.125f}), base);
    EXPECT_NE(signatureOf({0.5f, 0.25f, 0.2f}), base);
    // Above the clamp nothing changes the colours, so nothing changes the signature.
    EXPECT_EQ(signatureOf({7.0f, 0.25f, 0.125f}), signatureOf({9.0f, 0.25f, 0.125f}));
}

}  // namespace
