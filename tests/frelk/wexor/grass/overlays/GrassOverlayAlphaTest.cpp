// The overlay alpha: the combiner walk on values (coverage) and on input sets (required inputs) over a
// table of hand-computed programs, the same walk against the renderer's own combiner evaluation, the
// primary-alpha decoding of the hooked vertex program, and the version against an independent FNV.
#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/overlays/GrassOverlayCoverage.h"
#include "runtime/pica/shaders/PicaTevProgram.h"

namespace Frelk::Wexor {
namespace {

// Source selectors as the stage words hold them, four bits each. A number the walk does not know,
// such as the 1 used in a case below, makes the program not evaluable.
constexpr std::uint32_t kPrimary = 0;
constexpr std::uint32_t kTexture = 3;
constexpr std::uint32_t kBuffer = 13;
constexpr std::uint32_t kConstant = 14;
constexpr std::uint32_t kPrevious = 15;
// Operands: bit 0 one minus, bits 1..2 the channel (alpha, red, green, blue).
constexpr std::uint32_t kAlpha = 0;
// The channel sits above the one-minus bit, so red, channel 1, is 1 << 1 = 2, and kAlpha | 1
// selects one minus alpha.
constexpr std::uint32_t kRed = 2;

// Bits of the required-inputs result. Bit 0, a plain 1 in the cases, says that the program can be
// evaluated. The texture bits start at 16 in maskImages order, so red (index 0) is bit 16 and
// alpha (index 3) is bit 19.
constexpr std::uint32_t kInputsPrimary = 1u << 8;
constexpr std::uint32_t kInputsRed = 1u << 16;
constexpr std::uint32_t kInputsAlpha = 1u << 19;

// The defaults pass the previous alpha on, but they apply only to members that are left out. A
// braced list shorter than three is filled with zeros: {kTexture} becomes {3, 0, 0}, whose last
// two sources are the primary colour, not the previous result.
struct StageSpec {
    std::array<std::uint32_t, 3> sources{kPrevious, kPrevious, kPrevious};
    std::array<std::uint32_t, 3> operands{kAlpha, kAlpha, kAlpha};
    std::uint32_t alphaOperation = 0;
    std::uint32_t scale = 0;
    std::uint32_t colorOperation = 0;
};

// Packs the alpha half of a stage: sources from bit 16 of word 0, operands from bit 12 of word 1,
// the operation from bit 16 of word 2 and the scale from bit 16 of word 3. Sources {3, 0, 0} give
// 0x30000, and a first operand of kRed gives 0x2000. The colour sources and operands stay zero.
std::array<std::uint32_t, 4> Words(const StageSpec& s) {
    return {s.sources[0] << 16 | s.sources[1] << 20 | s.sources[2] << 24,
            s.operands[0] << 12 | s.operands[1] << 16 | s.operands[2] << 20, s.colorOperation | s.alphaOperation << 16,
            s.scale << 16};
}

// With the default size of one texel, every uv, wrap and filter reads the same value, so the cases
// need not care where they sample. The caller must pass width * height values.
std::shared_ptr<const GrassScalarMask> Mask(std::vector<std::uint8_t> values, std::uint16_t width = 1,
                                            std::uint16_t height = 1) {
    auto mask = std::make_shared<GrassScalarMask>();
    mask->width = width;
    mask->height = height;
    mask->values = std::move(values);
    return mask;
}

// A translucent overlay whose stages after the given ones pass the previous result on; texture red 60 and
// alpha 200, buffer colour alpha 0.6.
GrassOverlayAlpha Overlay(std::vector<StageSpec> stages, std::uint32_t bufferControl = 0) {
    GrassOverlayAlpha overlay;
    overlay.translucent = true;
    // The added stages are default specs. Without them the words would be zero, and source 0 would
    // make each later stage return the primary alpha instead of the result under test.
    stages.resize(6);
    for (std::size_t i = 0; i < 6; ++i) {
        overlay.tevStageWords[i] = Words(stages[i]);
    }
    // Row 6 is not a stage: its first word says which stages write the combiner buffer, and its
    // constant is the colour the buffer starts with. The alpha of 0.6 reads as 153/255.
    overlay.tevStageWords[6][0] = bufferControl;
    overlay.tevStageConstants[6] = {0.0f, 0.0f, 0.0f, 0.6f};
    overlay.maskImages = {Mask({60}), Mask({0}), Mask({0}), Mask({200})};
    return overlay;
}

TEST(GrassOverlayAlphaTest, TheCombinerWalkGivesHandComputedCoverageAndInputs) {
    struct Case {
        std::string name;
        GrassOverlayAlpha overlay;
        float coverage;  // at primary alpha 0.5 (quantised to 128/255)
        // A value of 0 means that the program cannot be evaluated; 1 alone means that it can and
        // needs neither the texture nor the primary alpha.
        std::uint32_t inputs;
    };
    std::vector<Case> cases;
    // The unused second and third sources are zero, which is the primary colour, yet the primary
    // bit is not expected: an operation asks just for the sources it reads.
    cases.push_back({"replace texture alpha", Overlay({{{kTexture}}}), 200 / 255.0f, 1 | kInputsAlpha});
    // 200 * 128 / 255 is 100.4, which rounds to 100.
    cases.push_back({"modulate by primary alpha", Overlay({{{kTexture, kPrimary}, {}, 1}}), 100 / 255.0f,
                     1 | kInputsAlpha | kInputsPrimary});
    // No result precedes stage 0, so the previous selector there falls to the stage's own third
    // source, the texture alpha of 200. The constant in the second place must not be picked.
    cases.push_back({"stage 0 previous takes the third source", Overlay({{{kPrevious, kConstant, kTexture}}}),
                     200 / 255.0f, 1 | kInputsAlpha});
    {
        // The scale field is an exponent: 2 means times 4, and 77 * 4 = 308 is clamped to 255.
        GrassOverlayAlpha scaled = Overlay({{{kConstant}, {}, 0, 2}});
        scaled.tevStageConstants[0][3] = 0.3f;  // 77/255, times 4
        cases.push_back({"scale field 2 clamps", scaled, 1.0f, 1});
    }
    // The alpha half is a plain replace of the constant, but this colour operation makes the stage
    // not evaluable, so coverage and inputs are both 0.
    cases.push_back({"colour operation 7", Overlay({{{kConstant}, {}, 0, 0, 7}}), 0.0f, 0});
    {
        GrassOverlayAlpha signedAdd = Overlay({{{kTexture, kConstant}, {}, 3}});
        signedAdd.tevStageConstants[0][3] = 0.25f;  // 200/255 + 0.25 - 0.5 = 136.25/255
        cases.push_back({"add signed", signedAdd, 136 / 255.0f, 1 | kInputsAlpha});
    }
    {
        // The first source reads the texture through red, so the red mask is required and the
        // alpha mask is not. The third source is the weight of the first against the second.
        GrassOverlayAlpha lerp = Overlay({{{kTexture, kConstant, kPrimary}, {kRed, kAlpha, kAlpha}, 4}});
        lerp.tevStageConstants[0][3] = 1.0f;  // 60/255 * 128/255 + 127/255 = 157.12/255
        cases.push_back({"interpolate", lerp, 157 / 255.0f, 1 | kInputsRed | kInputsPrimary});
    }
    {
        // Stage 1 replaces the previous result with its constant, so the texture alpha can reach
        // stage 2 through the buffer alone.
        const std::vector<StageSpec> stages{{{kTexture}}, {{kConstant}}, {{kBuffer}}};
        GrassOverlayAlpha fed = Overlay(stages, 1u << 12);
        cases.push_back({"a buffered stage 0 feeds stage 2", fed, 200 / 255.0f, 1 | kInputsAlpha});
        // With no buffer write, stage 0's result is lost and the texture bit disappears from the
        // inputs: they list what reaches the final alpha, not everything that the words name.
        cases.push_back({"without the bit stage 2 reads the buffer colour", Overlay(stages), 153 / 255.0f, 1});
        const std::vector<StageSpec> early{{{kTexture}}, {{kBuffer}}};
        // A buffer write shows two stages later. Stage 1 still reads the starting colour, 153/255,
        // although stage 0 has its write bit set.
        cases.push_back({"stage 1 does not see stage 0's buffer yet", Overlay(early, 1u << 12), 153 / 255.0f, 1});
    }
    cases.push_back({"unknown source", Overlay({{{1}}}), 0.0f, 0});
    // Of the primary colour the walk is given just the alpha, so a program that needs another of
    // its channels is not evaluable.
    cases.push_back({"primary colour read through red", Overlay({{{kPrimary}, {kRed}}}), 0.0f, 0});
    {
        GrassOverlayAlpha inverted = Overlay({{{kTexture}, {kAlpha | 1}}});
        cases.push_back({"one minus texture alpha", inverted, 55 / 255.0f, 1 | kInputsAlpha});
    }
    // The test compares rounded bytes and is strict: 127 against 127 fails and 128 passes. The
    // constant 0.5 is 127.5/255 and rounds up to 128, so it passes too.
    for (const auto& [reference, constant, expected] :
         {std::tuple{127, 127 / 255.0f, 0.0f}, std::tuple{127, 128 / 255.0f, 1.0f}, std::tuple{127, 0.5f, 1.0f}}) {
        GrassOverlayAlpha tested = Overlay({{{kConstant}}});
        // Without blending, a fragment that passes the test covers fully, so byte 128 gives 1.0
        // and not 128/255.
        tested.translucent = false;
        tested.alphaTestEnabled = true;
        tested.alphaTestFunction = 6;  // greater
        tested.alphaTestReference = static_cast<std::uint8_t>(reference);
        tested.tevStageConstants[0][3] = constant;
        cases.push_back({"alpha test greater 127 at " + std::to_string(constant), tested, expected, 1});
    }
    {
        // Source 1 would spoil a translucent program, but the alpha of an opaque, untested overlay
        // has no effect, so the program is not consulted and bit 0 is still set.
        GrassOverlayAlpha opaque = Overlay({{{1}}});  // nothing evaluable, but nothing needs evaluating
        opaque.translucent = false;
        cases.push_back({"opaque and untested", opaque, 1.0f, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(EvaluateGrassOverlayNativeCoverage(c.overlay, {0.5f, 0.5f}, 0.5f), c.coverage, 1e-6f);
        EXPECT_EQ(GrassOverlayRequiredAlphaInputs(c.overlay), c.inputs);
    }
}

// The steps reuse one overlay and change a field at a time, so their order matters: each
// expectation depends on the mode and support flag left by the lines before it.
TEST(GrassOverlayAlphaTest, UnsupportedOverlaysCoverNothingAndTheModeDecidesWhetherOneCanCover) {
    GrassOverlayAlpha overlay = Overlay({{{kTexture}}});
    overlay.supported = false;
    EXPECT_EQ(EvaluateGrassOverlayNativeCoverage(overlay, {0.5f, 0.5f}, 1.0f), 0.0f);
    EXPECT_FALSE(GrassOverlayCanCover(overlay));
    // Custom coverage comes from the rule and not from the combiners, so an unsupported program
    // does not rule it out. No rule image is set here: being able to cover does not promise a
    // coverage above zero.
    overlay.rule.Mode = GrassMaskMode::Custom;
    EXPECT_TRUE(GrassOverlayCanCover(overlay));
    // Support is restored first, so the refusal that follows can come from the Off mode alone.
    overlay.supported = true;
    overlay.rule.Mode = GrassMaskMode::Off;
    EXPECT_FALSE(GrassOverlayCanCover(overlay));
    EXPECT_EQ(EvaluateGrassOverlayCoverage(overlay, {0.5f, 0.5f}, 1.0f), 0.0f);
    // Automatic mode hands over to the native coverage, here the texture alpha of 200.
    overlay.rule.Mode = GrassMaskMode::Automatic;
    EXPECT_TRUE(GrassOverlayCanCover(overlay));
    EXPECT_NEAR(EvaluateGrassOverlayCoverage(overlay, {0.5f, 0.5f}, 1.0f), 200 / 255.0f, 1e-6f);
}

// The renderer's CPU combiner evaluation is an independent implementation of the same hardware: over
// random programs that both can evaluate, the final alphas agree within one byte step per stage (the
// renderer divides by 255 through a multiplication and clamps before rounding).
TEST(GrassOverlayAlphaTest, TheWalkAgreesWithTheRenderersCombinerEvaluation) {
    // The fixed seed and the plain modulo draws give the same programs on each run, so a reported
    // round can be reproduced. Adding or moving a draw changes every program after it.
    std::mt19937 random(203);
    // The buffer is not among the sources, and the scale and colour operation keep their zero
    // defaults, so this comparison does not exercise those three.
    const std::array<std::uint32_t, 4> sources{kPrimary, kTexture, kConstant, kPrevious};
    const std::array<std::uint32_t, 8> operations{0, 1, 2, 3, 4, 5, 8, 9};
    const auto byte = [&random] { return static_cast<std::uint8_t>(random() & 0xFF); };
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        GrassOverlayAlpha overlay;
        overlay.translucent = true;
        RendererDuomar::PicaTevProgram program;
        RendererDuomar::PicaTevInputs inputs;
        for (std::size_t stage = 0; stage < 6; ++stage) {
            StageSpec stageWords;
            for (std::size_t k = 0; k < 3; ++k) {
                stageWords.sources[k] = sources[random() % sources.size()];
                // Eight values cover the whole operand field: four channels, each plain or one
                // minus.
                stageWords.operands[k] = random() % 8;
            }
            stageWords.alphaOperation = operations[random() % operations.size()];
            overlay.tevStageWords[stage] = Words(stageWords);
            program.stages[stage] = overlay.tevStageWords[stage];
            for (std::size_t c = 0; c < 4; ++c) {
                // Constants, texels and the primary alpha are whole bytes, so rounding them to
                // bytes in the walk adds no difference of its own.
                overlay.tevStageConstants[stage][c] = byte() / 255.0f;
            }
            inputs.constants[stage] = overlay.tevStageConstants[stage];
        }
        std::array<std::uint8_t, 4> texel{byte(), byte(), byte(), byte()};
        for (std::size_t c = 0; c < 4; ++c) {
            // Both sides get the same texel: the walk as one mask for each channel, the renderer
            // as one colour. Index 3 is alpha here, while the operand field numbers alpha as
            // channel 0.
            overlay.maskImages[c] = Mask({texel[c]});
            inputs.textures[0][c] = texel[c] / 255.0f;
        }
        const std::uint8_t primary = byte();
        inputs.primary = {0.0f, 0.0f, 0.0f, primary / 255.0f};
        const std::uint32_t required = GrassOverlayRequiredAlphaInputs(overlay);
        const float ours = EvaluateGrassOverlayNativeCoverage(overlay, {0.5f, 0.5f}, primary / 255.0f);
        // A program that is not evaluable must still give exactly zero, and it is left out of the
        // comparison.
        if ((required & 1) == 0) {
            EXPECT_EQ(ours, 0.0f);  // a colour channel of the primary colour or of the previous result
            continue;
        }
        // Element 3 is the alpha, the one channel that the walk computes.
        const float theirs = RendererDuomar::EvaluatePicaTevProgram(program, inputs)[3];
        ASSERT_NEAR(ours, theirs, 6.0f / 255.0f + 1e-6f) << "round " << round;
        ++compared;
    }
    // Guards against an empty pass: if the walk began to reject nearly every program, the loop
    // would skip them all and compare nothing.
    EXPECT_GT(compared, 300);
}

// A pair is a register and its component, so {20, 1} is y of register 20. Each light row is a key
// register whose value is in the register after it, both in w as the test fills them.
RendererDuomar::PicaVertexShaderHookLayout SurfaceLayout() {
    RendererDuomar::PicaVertexShaderHookLayout layout;
    RendererDuomar::PicaVertexSurfaceLayout& s = layout.surface;
    s.normal_temporary = 0;
    s.tint_boolean_uniform = 2;  // keyed scale
    s.tint_first_uniform = 10;   // w: the base scale
    s.tint_second_uniform = 11;
    s.inner_boolean_uniform = 3;  // tint from an input
    s.inner_input = 7;
    s.inner_scale = {20, 1};
    s.light_selector = {21, 2};
    s.light_rows = {30, 40, 50};
    return layout;
}

// The uniform block is 80 bytes, then 16 for each register. Register 10, component 3 is at 80 +
// 160 + 12 = 252. There is no bounds check: the block must already reach that far.
void SetFloat(std::vector<std::uint8_t>& uniforms, int reg, int component, float value) {
    std::memcpy(uniforms.data() + 80 + 16 * reg + 4 * component, &value, sizeof(value));
}

TEST(GrassOverlayAlphaTest, ThePrimaryAlphaComesFromTheHookedProgramsUniforms) {
    // 1616 is 80 + 96 * 16, a block with 96 registers. It starts zeroed, so a register that is not
    // set below reads as 0.
    std::vector<std::uint8_t> base(1616);
    SetFloat(base, 10, 3, 0.5f);
    SetFloat(base, 20, 1, 0.8f);
    SetFloat(base, 21, 2, 3.0f);  // the key
    // Key 3 equals the selector, so the value in register 31 counts; the row at 40 matches as well
    // and adds its 0.4.
    SetFloat(base, 30, 3, 3.0f);
    SetFloat(base, 31, 3, 0.2f);
    SetFloat(base, 40, 3, 3.0f);
    SetFloat(base, 41, 3, 0.4f);
    SetFloat(base, 50, 3, 5.0f);  // another key: its value does not count
    SetFloat(base, 51, 3, 9.0f);
    // The fallback is not marked as decoded, names no input register (0xFF) and has a scale of 1.
    const std::uint64_t fallback = PackGrassOverlayPrimaryAlpha(false, 0xFF, 1.0f);
    struct Case {
        const char* name;
        std::uint8_t booleans;
        std::size_t bytes;
        // Replaces the last light row: 50 keeps the layout usable, while 94 makes the surface
        // unavailable and forces the fallback.
        std::uint8_t lastRow;
        float baseScale;
        std::uint64_t expected;
    };
    // The keyed scale is 0.5 * (0.2 + 0.4) = 0.3, and with the tint 0.3 * 0.8 = 0.24. With the
    // tint alone the base scale drops out and the result is 0.8, not 0.4. The packed integers are
    // compared exactly, with no tolerance.
    const Case cases[] = {
        {"layout not available", 0, 1616, 94, 0.5f, fallback},
        {"1,615 bytes", 0, 1615, 50, 0.5f, fallback},
        {"scale alone", 0, 1616, 50, 0.5f, PackGrassOverlayPrimaryAlpha(true, 0xFF, 0.5f)},
        {"keyed scale summed over matching keys", 1u << 2, 1616, 50, 0.5f,
         PackGrassOverlayPrimaryAlpha(true, 0xFF, 0.5f * (0.2f + 0.4f))},
        {"tint from an input register", 1u << 3, 1616, 50, 0.5f, PackGrassOverlayPrimaryAlpha(true, 7, 0.8f)},
        {"keyed and tinted", (1u << 2) | (1u << 3), 1616, 50, 0.5f,
         PackGrassOverlayPrimaryAlpha(true, 7, 0.5f * (0.2f + 0.4f) * 0.8f)},
        {"NaN scale", 0, 1616, 50, std::numeric_limits<float>::quiet_NaN(), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RendererDuomar::PicaVertexShaderHookLayout layout = SurfaceLayout();
        layout.surface.light_rows[2] = c.lastRow;
        std::vector<std::uint8_t> uniforms = base;
        // Boolean uniforms are bits of the first byte, so uniform 2 is 1 << 2 and uniform 3 is 1
        // << 3.
        uniforms[0] = c.booleans;
        SetFloat(uniforms, 10, 3, c.baseScale);
        // Cutting to 1,615 bytes removes the last byte of register 95, which no case fills, so the
        // fallback there comes from the length and not from a lost value.
        uniforms.resize(c.bytes);
        EXPECT_EQ(layout.surface.Available(), c.lastRow < 94);
        EXPECT_EQ(DecodeGrassOverlayPrimaryAlpha(layout, uniforms), c.expected);
    }
    EXPECT_EQ(DefaultGrassOverlayPrimaryAlpha(), fallback);
    EXPECT_EQ(DecodeGrassOverlayPrimaryAlpha({}, {}), fallback);
}

// The stage words and constants differ from one another, so a swapped or skipped one changes the
// hash. The constants are multiples of 1/32, exact in a float, which lets the Python bytes match.
GrassOverlayAlpha VersionFixture() {
    GrassOverlayAlpha overlay;
    for (std::uint32_t i = 0; i < 6; ++i) {
        overlay.tevStageWords[i] = {0x100 + i, 0x200 + i, 0x300 + i, 0x400 + i};
        for (std::size_t c = 0; c < 4; ++c) {
            overlay.tevStageConstants[i][c] = static_cast<float>(i * 4 + c) / 32.0f;
        }
    }
    overlay.tevStageWords[6] = {0xF000, 7, 8, 9};  // the three register words do not enter
    overlay.tevStageConstants[6] = {0.25f, 0.5f, 0.75f, 1.0f};
    overlay.wrapS = 2;
    overlay.wrapT = 0;
    overlay.linearFilter = true;
    overlay.translucent = true;
    overlay.alphaTestEnabled = true;
    overlay.alphaTestFunction = 6;
    overlay.alphaTestReference = 127;
    return overlay;
}

TEST(GrassOverlayAlphaTest, TheVersionFollowsTheCombinersTheRuleAndTheTexture) {
    // Python's struct and plain integers over the same bytes:
    //   data = pack('<Q', 2) + bytes([1, 0]) + pack('<Q', 0x1122334455667788)
    //        + b''.join(pack('<4I', 0x100+i, 0x200+i, 0x300+i, 0x400+i) for i in range(6)) + pack('<I', 0xF000)
    //        + b''.join(pack('<4f', *[(i*4+c)/32 for c in range(4)]) for i in range(6))
    //        + pack('<4f', .25, .5, .75, 1) + bytes([2, 0, 1, 1, 1, 6, 127])
    //   h = 0xcbf29ce484222325; for b in data: h = ((h ^ b) * 0x100000001b3) % 2**64
    const GrassOverlayAlpha overlay = VersionFixture();
    // The expected number fixes the byte order of the hashed data. The last seven bytes are the
    // wraps, the filter, the translucent flag, and the alpha test's enable, function and
    // reference. A deliberate change to what is hashed needs a new number computed from the recipe
    // above.
    const std::uint64_t base = GrassOverlayAlphaVersion(overlay, 0x1122334455667788);
    EXPECT_EQ(base, 0x7736d917c6a9f04eull);
    EXPECT_NE(GrassOverlayAlphaVersion(overlay, 0x1122334455667789), base);

    GrassOverlayAlpha registers = overlay;
    registers.tevStageWords[6][3] = 99;
    EXPECT_EQ(GrassOverlayAlphaVersion(registers, 0x1122334455667788), base);

    std::vector<GrassOverlayAlpha> changed;
    for (std::size_t i = 0; i < 7; ++i) {
        GrassOverlayAlpha colour = overlay;  // each stage's constant and the buffer colour
        // i % 4 moves through the channels, so the colour channels are checked as well as alpha:
        // an operand can read any of them.
        colour.tevStageConstants[i][i % 4] += 1.0f / 64.0f;
        changed.push_back(colour);
    }
    GrassOverlayAlpha reference = overlay;
    reference.alphaTestReference = 128;
    changed.push_back(reference);
    GrassOverlayAlpha words = overlay;
    words.tevStageWords[2][1] = 5;
    changed.push_back(words);
    GrassOverlayAlpha custom = overlay;
    custom.rule.Mode = GrassMaskMode::Custom;
    changed.push_back(custom);
    for (const GrassOverlayAlpha& other : changed) {
        EXPECT_NE(GrassOverlayAlphaVersion(other, 0x1122334455667788), base);
    }

    // In custom mode the rule's levels and the strength enter too; in automatic mode they do not.
    const std::uint64_t customVersion = GrassOverlayAlphaVersion(custom, 0x1122334455667788);
    GrassOverlayAlpha threshold = custom;
    threshold.rule.Rule.InputBlack += 0.125f;
    GrassOverlayAlpha strength = custom;
    strength.rule.Strength = 0.5f;
    EXPECT_NE(GrassOverlayAlphaVersion(threshold, 0x1122334455667788), customVersion);
    EXPECT_NE(GrassOverlayAlphaVersion(strength, 0x1122334455667788), customVersion);
    // The same strength change that altered the custom version must leave the automatic one equal
    // to the base.
    GrassOverlayAlpha automaticStrength = overlay;
    automaticStrength.rule.Strength = 0.5f;
    EXPECT_EQ(GrassOverlayAlphaVersion(automaticStrength, 0x1122334455667788), base);

    // A default overlay must not hash to zero, tried with a texture hash of no bits, one bit and
    // all bits.
    for (std::uint64_t hash : {0ull, 1ull, ~0ull}) {
        EXPECT_NE(GrassOverlayAlphaVersion(GrassOverlayAlpha{}, hash), 0u);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
