// Combiners generated from the raster stage's combine mode, the options word of a triangle, and the pool
// of combiners with their shader programs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interpreter/ColorCombiner.h"
#include "tests/frelk/interpreter/FrameHostFixture.h"

namespace wexor::test {
namespace {

using Frelk::ColorCombiner;
using Frelk::ColorCombinerKey;
using Nibbles = std::array<std::uint64_t, 4>;
using Mapping = std::array<std::uint8_t, Frelk::kMaxShaderInputs>;

// Packs one colour equation into 16 bits: four each for a and b, five for c and three for d.
// Nothing is masked, so a selector too large for its field would spill into the next one.
constexpr std::uint64_t ColorGroup(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return a | b << 4 | c << 8 | d << 13;
}
// Three bits for each selector, 12 in all.
constexpr std::uint64_t AlphaGroup(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return a | b << 3 | c << 6 | d << 9;
}
// Lays out colour and alpha of the first cycle, then of the second: 16 + 12 + 16 + 12 = 56 bits.
// The second cycle defaults to zeros, which are selectors too and not the equations that add
// nothing.
constexpr std::uint64_t Mode(std::uint64_t color1, std::uint64_t alpha1, std::uint64_t color2 = 0,
                             std::uint64_t alpha2 = 0) {
    return color1 | alpha1 << 16 | color2 << 28 | alpha2 << 44;
}
// Equations that add nothing: a = b cancels the product, d = 7 is zero.
constexpr std::uint64_t kColorNothing = ColorGroup(15, 15, 31, 7);
// For alpha, 7 names zero in all four positions. Colour needs 31 for c, because there 7 is the
// alpha of COMBINED.
constexpr std::uint64_t kAlphaNothing = AlphaGroup(7, 7, 7, 7);

// Packs expected shader codes, four bits each, in the order Mode uses but with 16 bits for every
// group, alpha included. Codes({0, 0, 0, 8}, {}) is 0x8000.
std::uint64_t Codes(const Nibbles& color1, const Nibbles& alpha1, const Nibbles& color2 = {},
                    const Nibbles& alpha2 = {}) {
    std::uint64_t id0 = 0;
    const Nibbles* groups[] = {&color1, &alpha1, &color2, &alpha2};
    for (int group = 0; group < 4; ++group) {
        for (int position = 0; position < 4; ++position) {
            id0 |= (*groups[group])[position] << (16 * group + 4 * position);
        }
    }
    return id0;
}

// GenerateCC is called without an interpreter object, so these tests need no window or rendering
// API.
ColorCombiner Generate(std::uint64_t mode, std::uint64_t options) {
    ColorCombiner combiner;
    Frelk::Interpreter::GenerateCC(&combiner, ColorCombinerKey{mode, options});
    return combiner;
}

TEST(GenerateCC, CombineModesBecomeShaderInputCodes) {
    using Frelk::CombinerOption::kTwoCycle;
    struct Case {
        const char* name;
        std::uint64_t mode;
        std::uint64_t options;
        std::uint64_t id0;
        // Which textures are read depends on the cycle. In one cycle TEXEL1 gives code 8 and
        // texture 0. In a second cycle the two are swapped: TEXEL1 gives code 10 and still means
        // texture 0, while TEXEL0 gives code 8 and means texture 1.
        std::array<bool, 2> used;
        // Entry n - 1 names the source behind input code n. Slots are handed out in order of first
        // use and run on from the first cycle into the second. A dropped first cycle takes none,
        // so its selector 4 is absent and 3 comes first.
        Mapping color_inputs;
        // Alpha counts its slots apart from colour. The same selector can mean different things by
        // position: as c, 0 takes a slot with source 13, while as a it is COMBINED, code 13 in the
        // id, without a slot.
        Mapping alpha_inputs;
        // Compared exactly, so an empty string demands that nothing is printed.
        std::string error;
    };
    // In the case of sources by position, colour selector 6 appears three times in the first
    // cycle: as b it takes slot 1 with source 20, as c slot 2 with source 21, and as d it becomes
    // the fixed code 12 without a slot.
    const Case cases[] = {
        {"one cycle reads texture 0 for TEXEL1",
         Mode(ColorGroup(15, 15, 31, 2), kAlphaNothing),
         0,
         Codes({0, 0, 0, 8}, {}),
         {true, false},
         {},
         {},
         ""},
        {"a second cycle without COMBINED drops the first",
         Mode(ColorGroup(15, 15, 31, 4), kAlphaNothing, ColorGroup(15, 15, 31, 3), kAlphaNothing),
         kTwoCycle,
         Codes({}, {}, {0, 0, 0, 1}, {}),
         {false, false},
         {3},
         {},
         ""},
        {"a second cycle reading COMBINED keeps the first",
         Mode(ColorGroup(15, 15, 31, 4), kAlphaNothing, ColorGroup(15, 15, 31, 0), kAlphaNothing),
         kTwoCycle,
         Codes({0, 0, 0, 1}, {}, {0, 0, 0, 13}, {}),
         {false, false},
         {4},
         {},
         ""},
        {"an unsupported selector is reported and read as 0",
         Mode(ColorGroup(3, 5, 11, 7), kAlphaNothing),
         0,
         Codes({1, 2, 0, 0}, {}),
         {false, false},
         {3, 5},
         {},
         "Unsupported ccmux: 11\n"},
        {"selectors that name other sources by position",
         Mode(ColorGroup(7, 6, 6, 6), AlphaGroup(0, 6, 0, 6), ColorGroup(0, 7, 15, 0), AlphaGroup(3, 4, 6, 0)),
         kTwoCycle,
         Codes({14, 1, 2, 12}, {13, 12, 1, 12}, {13, 3, 4, 13}, {2, 3, 4, 13}),
         {false, false},
         {20, 21, 22, 23},
         {13, 3, 4, 6},
         ""},
        {"the second cycle's TEXEL1 is texture 0",
         Mode(kColorNothing, kAlphaNothing, ColorGroup(15, 15, 31, 2), kAlphaNothing),
         kTwoCycle,
         Codes({}, {}, {0, 0, 0, 10}, {}),
         {true, false},
         {},
         {},
         ""},
        {"the second cycle's alpha TEXEL0 is texture 1",
         Mode(kColorNothing, kAlphaNothing, kColorNothing, AlphaGroup(7, 7, 7, 1)),
         kTwoCycle,
         Codes({}, {}, {}, {0, 0, 0, 8}),
         {false, true},
         {},
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing has to begin before the combiner is generated and end before the next case, as
        // GoogleTest allows one capture of stderr at a time.
        testing::internal::CaptureStderr();
        const ColorCombiner combiner = Generate(c.mode, c.options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
        EXPECT_EQ(combiner.shader_id0, c.id0) << std::hex << combiner.shader_id0 << " " << c.id0;
        EXPECT_EQ(combiner.shader_id1, c.options);
        EXPECT_EQ(combiner.used_textures, c.used);
        EXPECT_EQ(combiner.shader_input_mapping[0], c.color_inputs);
        EXPECT_EQ(combiner.shader_input_mapping[1], c.alpha_inputs);
        // Generating only fills in ids and mappings. Programs come later, from
        // UseColorCombinerProgram.
        for (const Frelk::ShaderProgram* program : combiner.prg) {
            EXPECT_EQ(program, nullptr);
        }
    }
}

// Any combine mode gives codes the decoder reads back: slots within seven, each naming a source, numbered
// without gaps; one cycle leaves the second cycle's codes zero.
TEST(GenerateCC, RandomCombineModesGiveConsistentCodes) {
    std::mt19937_64 random(131);
    // Random modes hit unsupported selectors, whose reports would flood the output. They are
    // collected here and thrown away at the end.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20000; ++i) {
        // Keeps the 56 bits that Mode fills.
        const std::uint64_t mode = random() & ((std::uint64_t{1} << 56) - 1);
        const std::uint64_t options = random() & 0x1FFFF;
        const ColorCombiner combiner = Generate(mode, options);
        Frelk::CCFeatures features;
        Frelk::gfx_cc_get_features(combiner.shader_id0, combiner.shader_id1, &features);
        ASSERT_LE(features.num_inputs, Frelk::kMaxShaderInputs);
        for (int channel = 0; channel < 2; ++channel) {
            // Taken over both cycles, since they share one row of slots per channel.
            int highest = 0;
            for (const auto& cycle : features.c) {
                for (const std::int32_t code : cycle[channel]) {
                    ASSERT_NE(code, 15);
                    if (code >= Frelk::SHADER_INPUT_1 && code <= Frelk::SHADER_INPUT_7) {
                        highest = std::max(highest, code);
                    }
                }
            }
            for (int slot = 0; slot < Frelk::kMaxShaderInputs; ++slot) {
                // Input codes start at 1 and slots at 0: if the highest code is 3, slots 0 to 2
                // must name a source and slots 3 to 6 must be 0. Zero can mark a free slot only as
                // long as no source is numbered 0.
                ASSERT_EQ(combiner.shader_input_mapping[channel][slot] != 0, slot < highest) << std::hex << mode;
            }
        }
        if ((options & Frelk::CombinerOption::kTwoCycle) == 0) {
            ASSERT_EQ(combiner.shader_id0 >> 32, 0u) << std::hex << mode;
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST(BuildCombinerOptions, OtherModesBecomeOptionBits) {
    using namespace Frelk::CombinerOption;
    // What an input without a custom shader gives: id -1, all ones from the shift upwards.
    const std::uint64_t noShader = ~std::uint64_t{0} << kShaderIdShift;
    struct Case {
        const char* name;
        Frelk::CombinerOptionInputs in;
        std::uint64_t options;
        bool use_alpha;
    };
    // Some bits count only together. The low two bits are read as one value, so 1 is the threshold
    // and 3 is noise without it. The cycle type is two bits as well: 0x300000 contains the
    // two-cycle bit but is another type. Coverage times alpha marks a texture edge, but with
    // blending on (0x101000) it asks for the alpha threshold instead.
    const Case cases[] = {
        {"nothing", {}, noShader, false},
        {"blending source alpha", {.other_mode_l = 0x100000}, noShader | kAlpha, true},
        {"alpha from the blender's second input", {.other_mode_l = 0x400000}, noShader | kAlpha, true},
        {"second input with a first one", {.other_mode_l = 0x440000}, noShader, false},
        {"coverage times alpha", {.other_mode_l = 0x1000}, noShader | kAlpha | kTextureEdge, true},
        {"coverage times alpha with threshold",
         {.other_mode_l = 0x1001},
         noShader | kAlpha | kTextureEdge | kAlphaThreshold,
         true},
        {"coverage times alpha while blending", {.other_mode_l = 0x101000}, noShader | kAlpha | kAlphaThreshold, true},
        {"threshold", {.other_mode_l = 1}, noShader | kAlphaThreshold, false},
        {"dither noise", {.other_mode_l = 3}, noShader | kNoise, false},
        {"fog", {.other_mode_l = 0x80000000u}, noShader | kFog, false},
        {"invisible", {.other_mode_l = 0x3100000}, noShader | kAlpha | kInvisible, true},
        {"primitive depth", {.other_mode_l = 4}, noShader | kPrimDepth, false},
        {"two cycles", {.other_mode_h = 0x100000}, noShader | kTwoCycle, false},
        {"copy cycle type", {.other_mode_h = 0x300000}, noShader, false},
        {"grayscale, masks and blends",
         {.grayscale = true, .masked = {true, false}, .blended = {false, true}},
         noShader | kGrayscale | kTexture0Mask | kTexture1Blend,
         false},
        {"custom shader 5", {.custom_shader_id = 5}, std::uint64_t{5} << kShaderIdShift, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frelk::CombinerOptions built = Frelk::BuildCombinerOptions(c.in);
        EXPECT_EQ(built.options, c.options) << std::hex << built.options;
        EXPECT_EQ(built.use_alpha, c.use_alpha);
    }
}

TEST(CombinerSelectorNames, NameEverySelectorAndZeroBeyond) {
    EXPECT_STREQ(Frelk::Interpreter::CCMUXtoStr(0), "G_CCMUX_COMBINED");
    EXPECT_STREQ(Frelk::Interpreter::CCMUXtoStr(7), "G_CCMUX_COMBINED_ALPHA");
    EXPECT_STREQ(Frelk::Interpreter::CCMUXtoStr(15), "G_CCMUX_K5");
    EXPECT_STREQ(Frelk::Interpreter::CCMUXtoStr(16), "G_CCMUX_0");
    // 31 is the largest value the five-bit c field can hold.
    EXPECT_STREQ(Frelk::Interpreter::CCMUXtoStr(31), "G_CCMUX_0");
    // Two names, because the meaning of 0 and 6 depends on the position, which the function is not
    // given.
    EXPECT_STREQ(Frelk::Interpreter::ACMUXtoStr(0), "G_ACMUX_COMBINED or G_ACMUX_LOD_FRACTION");
    EXPECT_STREQ(Frelk::Interpreter::ACMUXtoStr(6), "G_ACMUX_1 or G_ACMUX_PRIM_LOD_FRAC");
    EXPECT_STREQ(Frelk::Interpreter::ACMUXtoStr(7), "G_ACMUX_0");
}

TEST_F(FrameHostTest, CombinersAreMadeOnceAndTheLastOneIsFoundFirst) {
    Start();
    const ColorCombinerKey first{Mode(ColorGroup(15, 15, 31, 4), kAlphaNothing), 0};
    const ColorCombinerKey second{Mode(ColorGroup(15, 15, 31, 1), kAlphaNothing), 0};
    ColorCombiner* a = interpreter_->LookupOrCreateColorCombiner(first);
    EXPECT_EQ(a->shader_id0, Codes({0, 0, 0, 1}, {}));
    // The same key must give the same object, and it must still do so after a second combiner has
    // joined the pool, so growth may not move the ones already handed out.
    EXPECT_EQ(interpreter_->LookupOrCreateColorCombiner(first), a);
    ColorCombiner* b = interpreter_->LookupOrCreateColorCombiner(second);
    EXPECT_NE(b, a);
    EXPECT_EQ(interpreter_->LookupOrCreateColorCombiner(first), a);
    EXPECT_EQ(interpreter_->ColorCombinerCount(), 2u);
    // Making a combiner touches no shader. The backend is first asked when a program is needed.
    EXPECT_TRUE(api_.calls.empty());
}

TEST_F(FrameHostTest, EachClampCombinationGetsItsProgramOnce) {
    Start();
    ColorCombiner* combiner =
        interpreter_->LookupOrCreateColorCombiner({Mode(ColorGroup(15, 15, 31, 1), kAlphaNothing), 0x20});
    Frelk::ShaderProgram* unclamped = interpreter_->UseColorCombinerProgram(combiner, 0);
    const std::string id0 = std::to_string(combiner->shader_id0);
    // The backend is asked for an existing program first, and only when it has none is one
    // created. The current program is unloaded in between, null here because none was loaded yet.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"LookupShader(" + id0 + ",32)", "UnloadShader(null)",
                                                     "CreateAndLoadNewShader(" + id0 + ",32)"}));
    // The program is already current, so a repeated use must not reach the API.
    EXPECT_EQ(interpreter_->UseColorCombinerProgram(combiner, 0), unclamped);
    EXPECT_TRUE(api_.calls.empty());

    // The clamp value goes into the options from bit 8 on: 0x20 | 5 << 8 is 0x520, the 1312 in the
    // calls below.
    Frelk::ShaderProgram* clamped = interpreter_->UseColorCombinerProgram(combiner, 5);
    EXPECT_NE(clamped, unclamped);
    EXPECT_EQ(interpreter_->AppliedState().shader_program, clamped);
    interpreter_->UseColorCombinerProgram(combiner, 0);
    EXPECT_EQ(interpreter_->AppliedState().shader_program, unclamped);
    const std::string unclampedText = CallText("", unclamped);
    const std::string clampedText = CallText("", clamped);
    // The list ends without another LookupShader: going back to clamp 0 takes the program the
    // combiner has kept and only swaps the loaded one.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"LookupShader(" + id0 + ",1312)", "UnloadShader" + unclampedText,
                                                     "CreateAndLoadNewShader(" + id0 + ",1312)",
                                                     "UnloadShader" + clampedText, "LoadShader" + unclampedText}));
}

// Checks, when the API drops its shaders, that the frame host holds none of them any more.
class ShaderCacheWatchingAPI : public RecordingGfxRenderingAPI {
public:
    void ClearShaderCache() override {
        // Both values are read before the base class records the call, so they show what the frame
        // host still held when the backend was told to drop its shaders. The interpreter pointer
        // must be set by then.
        combiners_left = interpreter->ColorCombinerCount();
        program_left = interpreter->AppliedState().shader_program;
        RecordingGfxRenderingAPI::ClearShaderCache();
    }
    Frelk::Interpreter* interpreter = nullptr;
    // A start value neither test expects, so a clear that never reaches this class shows up.
    std::size_t combiners_left = 99;
    Frelk::ShaderProgram* program_left = nullptr;
};

TEST_F(FrameHostTest, ClearingShadersDropsCombinersAndTheCurrentProgramFirst) {
    ShaderCacheWatchingAPI api;
    api.interpreter = interpreter_.get();
    interpreter_->Init(&window_, &api, "Velloru", false, 1280, 960, 0, 0);
    ColorCombiner* combiner = interpreter_->LookupOrCreateColorCombiner({Mode(kColorNothing, kAlphaNothing), 0});
    ASSERT_NE(interpreter_->UseColorCombinerProgram(combiner, 0), nullptr);
    // gfx_shader_cache_clear takes no argument and works on the registered instance, so this has
    // to come first.
    Frelk::GfxSetInstance(interpreter_);
    gfx_shader_cache_clear();
    // The order matters: pool and current program must be gone before the backend frees its
    // shaders, or they would point at programs that no longer exist.
    EXPECT_EQ(api.combiners_left, 0u);
    EXPECT_EQ(api.program_left, nullptr);
    EXPECT_EQ(api.calls.back(), "ClearShaderCache()");
    // The pool starts again from nothing.
    ColorCombiner* again = interpreter_->LookupOrCreateColorCombiner({Mode(kColorNothing, kAlphaNothing), 0});
    EXPECT_EQ(interpreter_->ColorCombinerCount(), 1u);
    // The same key gives a combiner without programs, so nothing was carried over from before the
    // clear.
    EXPECT_EQ(again->prg[0], nullptr);
}

TEST_F(FrameHostTest, ClearingOnlyTheShaderCacheKeepsCombinersButDropsTheirPrograms) {
    ShaderCacheWatchingAPI api;
    api.interpreter = interpreter_.get();
    interpreter_->Init(&window_, &api, "Velloru", false, 1280, 960, 0, 0);
    ColorCombiner* combiner = interpreter_->LookupOrCreateColorCombiner({Mode(kColorNothing, kAlphaNothing), 0});
    ASSERT_NE(interpreter_->UseColorCombinerProgram(combiner, 0), nullptr);
    // Fills a second entry of prg, which is indexed by the clamp value, so that the clear has to
    // reset more than the first.
    ASSERT_NE(interpreter_->UseColorCombinerProgram(combiner, 5), nullptr);
    interpreter_->ShaderCacheClear();
    // The combiners survive this kind of clear, which is why the pointer taken above may still be
    // used below.
    EXPECT_EQ(api.combiners_left, 1u);
    EXPECT_EQ(api.program_left, nullptr);
    EXPECT_EQ(combiner->prg[0], nullptr);
    EXPECT_EQ(combiner->prg[5], nullptr);
    // The next use asks the backend for a new program instead of reusing one it no longer holds.
    api.calls.clear();
    EXPECT_NE(interpreter_->UseColorCombinerProgram(combiner, 0), nullptr);
    EXPECT_EQ(std::count_if(api.calls.begin(), api.calls.end(),
                            [](const std::string& call) { return call.starts_with("CreateAndLoadNewShader("); }),
              1);
}

}  // namespace
}  // namespace wexor::test
