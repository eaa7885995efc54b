// The six combiner stages as straight-line GLSL: exact statement text, the stage-0 aliasing, the buffer
// lag, the first-unsupported-setting message, and the text compiled and run against the CPU evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/pica/shaders/PicaTevProgram.h"
#include "runtime/pica/shaders/TevExpressions.h"
#include "runtime/pica/shaders/WexorPicaTevStages.h"
#include "tests/pica/shaders/TevGpuCheck.h"
#include "tests/pica/shaders/TevRandomPrograms.h"
#include "tests/pica/shaders/TevStageWords.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

// Expected spelling of a texture read, compared character by character. The second coordinate is
// flipped as 1.0 - y, so a change of spacing or orientation in the generator shows up here.
constexpr const char* kTexture0 = "pica_sample_texture0(vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y))";
constexpr const char* kTexture1 = "pica_sample_texture1(vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y))";

// One draw as the generator sees it: raw combiner registers plus decoded texture state. The
// setters return the object, so a test can chain them and read Text or Describe at the end.
struct TevDraw {
    // Owning the packet through unique_ptr makes TevDraw movable but not copyable, which is why
    // the row tables below are filled by moving. Tests count on stages they don't write having
    // zero words, which means primary colour passed through at scale 1.
    std::unique_ptr<WexorPicaDrawPacket> packet = std::make_unique<WexorPicaDrawPacket>();
    WexorPicaDecodedDrawState decoded;
    // Goes to the text builder alone; the message builder does not take it.
    bool procedural = true;

    // Every unit starts enabled, because a disabled one is written as vec4(0.0) and would hide the
    // sampling call a row looks for.
    TevDraw() {
        for (WexorPicaTextureState& texture : decoded.textures)
            texture.enabled = true;
    }
    TevDraw& Stage(int stage, const TevStageWords& words) {
        WriteTevStage(packet->registers, stage, words);
        return *this;
    }
    // Replaces the whole register, so a second call drops the bits of the first. Colour bits start
    // at 0x0100 for stage 0 and alpha bits at 0x1000, one bit per stage up to stage 3: 0x0400 |
    // 0x4000 updates both parts after stage 2.
    TevDraw& BufferUpdates(std::uint32_t bits) {
        packet->registers[kTevBufferUpdateRegister] = bits;
        return *this;
    }
    TevDraw& Texture0(bool enabled, WexorPicaTextureType type) {
        decoded.textures[0].enabled = enabled;
        decoded.textures[0].type = type;
        return *this;
    }
    // ok is preset to true because the builder reports a fault by clearing it. The text comes back
    // in either case, so a caller has to look at both.
    std::string Text(bool& ok) const {
        std::string text;
        ok = true;
        AppendWexorPicaTevStages(text, *packet, decoded, procedural, ok);
        return text;
    }
    // Gives a general fallback sentence, not an empty string, when no setting is at fault.
    std::string Describe() const { return DescribeUnsupportedTev(*packet, decoded); }
};

// The statements of one stage.
std::string StageText(const std::string& text, int stage) {
    // A stage starts at its colour declaration. A missing stage gives an empty string, so a later
    // search for a statement in it fails.
    const std::size_t begin = text.find("    precise vec3 color_output_" + std::to_string(stage) + " ");
    // No declaration numbered 6 exists, so for stage 5 this is npos and the result runs to the end
    // of the text.
    const std::size_t end = text.find("    precise vec3 color_output_" + std::to_string(stage + 1) + " ");
    return begin == std::string::npos ? std::string()
                                      : text.substr(begin, end == std::string::npos ? end : end - begin);
}

TEST(WexorPicaTevStages, StatementsOfOneStage) {
    TevDraw draw;
    // Colour is (1 - constant 2) times primary fragment green, from selectors 14 and 1 with
    // modifiers 1 and 8 under operation 1. Alpha is 1 - secondary red, from selector 2 with
    // modifier 3 under operation 0. Scale codes 2 and 1 become 4.0 and 2.0.
    draw.Stage(2, {TevSources(14, 1, 0, 2, 0, 0), TevModifiers(1, 8, 0, 3, 0, 0), TevPair(1, 0), TevPair(2, 1)})
        .BufferUpdates(0x0400 | 0x4000);
    bool ok = false;
    const std::string text = draw.Text(ok);
    EXPECT_TRUE(ok);
    // The order matters: clamp, round to a byte, then scale and clamp again. A product of 0.15
    // rounds to 38/255 and leaves the stage as 152/255; scaling before rounding could give another
    // byte. The buffer copy comes before the pending update, which makes the update visible one
    // stage late.
    EXPECT_EQ(StageText(text, 2),
              "    precise vec3 color_output_2 = byteround3(clamp((vec3(1.0) - fragment_uniforms.tev_constants[2].rgb) "
              "* primary_fragment_color.ggg, vec3(0.0), vec3(1.0)));\n"
              "    precise float alpha_output_2 = byteround1(clamp((1.0 - secondary_fragment_color.r), 0.0, 1.0));\n"
              "    combiner_output = vec4(clamp(color_output_2 * 4.0, vec3(0.0), vec3(1.0)), "
              "clamp(alpha_output_2 * 2.0, 0.0, 1.0));\n"
              "    combiner_buffer = next_combiner_buffer;\n"
              "    next_combiner_buffer.rgb = combiner_output.rgb;\n"
              "    next_combiner_buffer.a = combiner_output.a;\n");
    // Stage 0 was left at zero words and its update bits are clear, so it copies the rounded
    // primary colour and has no update lines. The shift from pending to current buffer is still
    // written.
    EXPECT_EQ(StageText(text, 0),
              "    precise vec3 color_output_0 = byteround3(clamp(rounded_primary_color.rgb, vec3(0.0), vec3(1.0)));\n"
              "    precise float alpha_output_0 = byteround1(clamp(rounded_primary_color.a, 0.0, 1.0));\n"
              "    combiner_output = vec4(clamp(color_output_0 * 1.0, vec3(0.0), vec3(1.0)), "
              "clamp(alpha_output_0 * 1.0, 0.0, 1.0));\n"
              "    combiner_buffer = next_combiner_buffer;\n");
}

// Each row sets up one stage and checks two independent things: a fragment of that stage's text,
// and the support flag. Rows with a false flag still expect text, since the builder goes on after
// a fault.
TEST(WexorPicaTevStages, EdgeRows) {
    struct Row {
        const char* name;
        TevDraw draw;
        int stage;
        std::string expected_part;
        bool ok;
    };
    const std::string t0 = kTexture0;
    std::vector<Row> rows;
    // Covers rows that need nothing but stage words; the texture type rows further down are pushed
    // by hand because they also change unit 0.
    auto add = [&](const char* name, int stage, TevStageWords words, std::string part, bool ok) {
        Row row{name, TevDraw(), stage, std::move(part), ok};
        row.draw.Stage(stage, words);
        rows.push_back(std::move(row));
    };
    // In stage 0, selector 15 in input 0 or 1 takes over input 2's selector, here 3. Operation 4
    // is written mix(input 1, input 0, input 2), so the argument order differs from the input
    // order.
    add("stage 0: (15, 15, 3) reads texture 0 in all three inputs", 0,
        {TevSources(15, 15, 3, 0, 0, 0), 0, TevPair(4, 0), 0}, "mix(" + t0 + ".rgb, " + t0 + ".rgb, " + t0 + ".rgb)",
        true);
    // Input 0 names texture 0 itself and lands in the middle argument. Input 1 borrows input 2's
    // selector, which is 15 again, so both end up reading combiner_output.
    add("stage 0: (3, 15, 15) input 2 reads the previous output", 0,
        {TevSources(3, 15, 15, 0, 0, 0), 0, TevPair(4, 0), 0},
        "mix(combiner_output.rgb, " + t0 + ".rgb, combiner_output.rgb)", true);
    // The borrowed selector is input 2's and not the neighbour's: with (15, 0, 4) input 0 reads
    // texture 1, not the primary colour of input 1. Alpha selectors borrow from alpha selectors.
    add("stage 0: alpha aliased by alpha", 0, {TevSources(0, 0, 0, 15, 0, 4), 0, 0, 0},
        std::string("byteround1(clamp(") + kTexture1 + ".a, 0.0, 1.0))", true);
    add("no aliasing after stage 0", 1, {TevSources(15, 15, 3, 0, 0, 0), 0, TevPair(4, 0), 0},
        "mix(combiner_output.rgb, combiner_output.rgb, " + t0 + ".rgb)", true);
    // Codes 0 to 2 double at each step, but code 3 does not go on to 8.0.
    add("scale code 3 is written 1.0", 3, {0, 0, 0, TevPair(3, 3)},
        "clamp(color_output_3 * 1.0, vec3(0.0), vec3(1.0)), clamp(alpha_output_3 * 1.0, 0.0, 1.0)", true);
    // With colour operation 7 the alpha result is the red of the colour output. Alpha operation 6,
    // a fault under other colour operations, therefore leaves the flag set.
    add("dot3 RGBA ignores the alpha operation", 0, {TevSources(0, 14, 0, 0, 0, 0), 0, TevPair(7, 6), 0},
        "precise float alpha_output_0 = byteround1(clamp(color_output_0.r, 0.0, 1.0));", true);
    // Colour operation 6 keeps alpha separate, so here the same alpha operation is a fault: it is
    // written as 0.0 and the flag is cleared.
    add("dot3 RGB with alpha operation 6", 0, {TevSources(0, 14, 0, 0, 0, 0), 0, TevPair(6, 6), 0},
        "precise float alpha_output_0 = byteround1(clamp(0.0, 0.0, 1.0));", false);
    add("selector 14 in stage 4 reads constant 4", 4, {TevSources(14, 0, 0, 14, 0, 0), 0, 0, 0},
        "clamp(fragment_uniforms.tev_constants[4].rgb, vec3(0.0), vec3(1.0))", true);
    // Operation 0 uses input 0 alone, yet selector 8 in input 2 clears the flag. Settings are
    // checked whether or not the operation needs them.
    add("an unsupported selector of an unused input", 5, {TevSources(0, 0, 8, 0, 0, 0), 0, 0, 0},
        "byteround3(clamp(rounded_primary_color.rgb,", false);
    add("an unsupported modifier of an unused input", 5, {0, TevModifiers(0, 10, 0, 0, 0, 0), 0, 0},
        "byteround3(clamp(rounded_primary_color.rgb,", false);
    // An enabled unit 0 of an unsupported type reads as zero and clears the flag.
    rows.push_back({"texture 0 a cube map", TevDraw(), 0, "byteround3(clamp(vec4(0.0).rgb,", false});
    rows.back().draw.Stage(0, {TevSources(3, 0, 0, 0, 0, 0), 0, 0, 0}).Texture0(true, WexorPicaTextureType::CubeMap);
    // The same type on a disabled unit also reads as zero but is no fault, because the type does
    // not matter once the unit is off.
    rows.push_back({"a disabled unit reads zero", TevDraw(), 0, "byteround3(clamp(vec4(0.0).rgb,", true});
    rows.back().draw.Stage(0, {TevSources(3, 0, 0, 0, 0, 0), 0, 0, 0}).Texture0(false, WexorPicaTextureType::CubeMap);

    for (const Row& row : rows) {
        bool ok = false;
        const std::string stage = StageText(row.draw.Text(ok), row.stage);
        EXPECT_NE(stage.find(row.expected_part), std::string::npos) << row.name << "\n" << stage;
        EXPECT_EQ(ok, row.ok) << row.name;
    }
}

TEST(WexorPicaTevStages, BufferUpdatesLagAndStopAfterStage3) {
    bool ok = false;
    // Stage 0's alpha goes to the pending buffer only after "combiner_buffer" took the old one, so stage 1
    // still reads the old buffer and stage 2 the update.
    const std::string alpha_only = TevDraw().BufferUpdates(0x1000).Text(ok);
    EXPECT_NE(StageText(alpha_only, 0)
                  .find("    combiner_buffer = next_combiner_buffer;\n"
                        "    next_combiner_buffer.a = combiner_output.a;\n"),
              std::string::npos);
    // Colour bits are clear, so no stage may touch the pending colour. Equal first and last
    // positions on the next check mean that a single alpha update exists in the whole text.
    EXPECT_EQ(alpha_only.find("next_combiner_buffer.rgb"), std::string::npos);
    EXPECT_EQ(alpha_only.find("next_combiner_buffer.a"), alpha_only.rfind("next_combiner_buffer.a"));

    // Stages 4 and 5 have no update bits of their own. Shifting the colour bit on to stage 4 would
    // reach 0x1000, which is stage 0's alpha bit, so with every bit set a missing stage limit
    // would show as extra updates.
    const std::string all_bits = TevDraw().BufferUpdates(0xFFFFFFFF).Text(ok);
    for (int stage = 0; stage < 6; ++stage) {
        const std::string text = StageText(all_bits, stage);
        const bool updates = stage <= 3;
        EXPECT_EQ(text.find("next_combiner_buffer.rgb = combiner_output.rgb;") != std::string::npos, updates) << stage;
        EXPECT_EQ(text.find("next_combiner_buffer.a = combiner_output.a;") != std::string::npos, updates) << stage;
    }
}

// The rows fix the order of the search as well as the wording: earlier stages first, colour inputs
// before alpha inputs, each input's selector before its modifier, and the colour operation before
// the alpha one. Codes are printed in hexadecimal.
TEST(WexorPicaTevStages, DescribeUnsupportedTevNamesTheFirstFault) {
    struct Row {
        const char* name;
        TevDraw draw;
        std::string message;
    };
    std::vector<Row> rows;
    auto add = [&](const char* name, int stage, TevStageWords words, std::string message) {
        rows.push_back({name, TevDraw(), std::move(message)});
        rows.back().draw.Stage(stage, words);
    };
    add("colour selector", 2, {TevSources(0, 7, 0, 0, 0, 0), 0, 0, 0}, "PICA TEV stage 2 color input 1 source 0x7");
    add("alpha selector", 0, {TevSources(0, 0, 0, 12, 0, 0), 0, 0, 0}, "PICA TEV stage 0 alpha input 0 source 0xc");
    add("colour selector before alpha selector", 1, {TevSources(0, 9, 0, 0, 10, 0), 0, 0, 0},
        "PICA TEV stage 1 color input 1 source 0x9");
    // Modifier 7 of input 0 wins over selector 9 of input 1, so the search finishes one input
    // before it goes to the next.
    add("input 0's modifier before input 1's selector", 1,
        {TevSources(0, 9, 0, 0, 0, 0), TevModifiers(7, 0, 0, 0, 0, 0), 0, 0},
        "PICA TEV stage 1 color input 0 modifier 0x7");
    add("colour modifier", 3, {0, TevModifiers(0, 0, 14, 0, 0, 0), 0, 0},
        "PICA TEV stage 3 color input 2 modifier 0xe");
    add("colour operation", 5, {0, 0, TevPair(10, 0), 0}, "PICA TEV stage 5 color operation 0xa");
    add("alpha operation", 4, {0, 0, TevPair(6, 6), 0}, "PICA TEV stage 4 alpha operation 0x6");
    add("alpha operation above 9", 4, {0, 0, TevPair(1, 15), 0}, "PICA TEV stage 4 alpha operation 0xf");
    add("colour operation before alpha operation", 4, {0, 0, TevPair(11, 7), 0},
        "PICA TEV stage 4 color operation 0xb");
    // Colour operation 7 derives alpha from the colour result, so alpha operation 7 is no fault
    // and the fallback sentence comes back.
    add("dot3 RGBA: the alpha operation is not consulted", 4, {0, 0, TevPair(7, 7), 0},
        "PICA TEV stage uses an unsupported source or operation");
    // The same sentence stands for a draw without faults, so it says nothing by itself; the flag
    // from the text builder decides.
    add("nothing unsupported", 0, {}, "PICA TEV stage uses an unsupported source or operation");
    rows.push_back(
        {"texture 0 type", TevDraw(), "PICA TEV stage 0 color input 0 source 0x3 uses unsupported texture0 type 1"});
    rows.back().draw.Stage(0, {TevSources(3, 0, 0, 0, 0, 0), 0, 0, 0}).Texture0(true, WexorPicaTextureType::CubeMap);
    // The cast makes a type value without an enumerator. It is reached through alpha input 2, so
    // the texture type check has to cover alpha inputs as well as colour ones.
    rows.push_back({"undefined texture 0 type through alpha", TevDraw(),
                    "PICA TEV stage 1 alpha input 2 source 0x3 uses unsupported texture0 type 6"});
    rows.back()
        .draw.Stage(1, {TevSources(0, 0, 0, 0, 0, 3), 0, 0, 0})
        .Texture0(true, static_cast<WexorPicaTextureType>(6));
    // Stage 1 has a bad operation and stage 2 a bad selector. Stage order decides, even though
    // selectors and operations are different kinds of fault.
    rows.push_back({"an earlier stage wins", TevDraw(), "PICA TEV stage 1 color operation 0xc"});
    rows.back().draw.Stage(1, {0, 0, TevPair(12, 0), 0}).Stage(2, {TevSources(8, 0, 0, 0, 0, 0), 0, 0, 0});

    for (const Row& row : rows)
        EXPECT_EQ(row.draw.Describe(), row.message) << row.name;
}

// Random stage settings, supported or not: the builders' flag is cleared exactly when the message names a
// fault, so the generator never reports a draw with the fallback text nor passes an unsupported one.
TEST(WexorPicaTevStages, FlagAndMessageAgree) {
    TevRandom random(99);
    // Holds supported, unsupported and undefined types. Its length must stay equal to the Pick(8)
    // that indexes it.
    const WexorPicaTextureType types[] = {WexorPicaTextureType::Plain2D,        WexorPicaTextureType::CubeMap,
                                          WexorPicaTextureType::Shadow2D,       WexorPicaTextureType::Projective2D,
                                          WexorPicaTextureType::ShadowCubeMap,  WexorPicaTextureType::Disabled,
                                          static_cast<WexorPicaTextureType>(6), static_cast<WexorPicaTextureType>(7)};
    const std::string fallback = "PICA TEV stage uses an unsupported source or operation";
    int unsupported = 0;
    for (int i = 0; i < 1500; ++i) {
        TevDraw draw;
        for (int stage = 0; stage < 6; ++stage) {
            // Mostly supported values, so that faults appear alone and late as well as early.
            const bool wild = random.Pick(8) == 0;
            // Masking each selector digit with 6 leaves 0, 2, 4 or 6, and each colour modifier
            // digit with 5 leaves 0, 1, 4 or 5, all supported. Selector 3 cannot appear, so
            // texture 0's type matters in wild stages alone. With even picks, about (7/8)^6 = 45%
            // of draws have no wild stage.
            TevStageWords words{random.Word() & (wild ? 0x0FFF0FFFu : 0x06660666u),
                                random.Word() & (wild ? 0x00777FFFu : 0x00777555u),
                                TevPair(random.Pick(wild ? 16 : 10), random.Pick(wild ? 16 : 6)), random.Word()};
            draw.Stage(stage, words);
        }
        draw.Texture0(random.Pick(2) == 0, types[random.Pick(8)]);
        bool ok = false;
        draw.Text(ok);
        const std::string message = draw.Describe();
        // An equality of two truths, so it fails both for a cleared flag without a named fault and
        // for a named fault with the flag still set.
        EXPECT_EQ(ok, message == fallback) << message;
        unsupported += ok ? 0 : 1;
    }
    // Both outcomes must occur often; if nearly all draws were supported, or nearly none, the
    // comparison above would test one direction only.
    EXPECT_GT(unsupported, 150);
    EXPECT_LT(unsupported, 1350);
}

// A fragment shader around stage texts: it declares every name the text uses. Body k becomes the function
// tev_program_k. The compile form takes its inputs from varyings, samplers and a uniform block; the run
// form takes them, case by case, from the storage buffer (laid out as PicaTevInputs) and has no samplers.
// The rounding multiplies by the float nearest 1/255, as the CPU evaluation does.
std::string StageStub(const std::vector<std::string>& bodies, bool run_form, std::uint32_t alpha_function = 1) {
    std::string text = "#version 450\n";
    if (run_form) {
        // The member order must follow PicaTevInputs, since the test copies the structs as raw
        // bytes: 1 + 1 + 1 + 4 + 6 + 1 = 14 vec4, 224 bytes per case. Names that are varyings or
        // uniforms elsewhere are plain globals here. pica_sample_shadow2d is not declared, so a
        // body for this form must not call it.
        text += R"glsl(struct TevCaseInputs {
    vec4 primary;
    vec4 primary_fragment;
    vec4 secondary_fragment;
    vec4 textures[4];
    vec4 constants[6];
    vec4 buffer_color;
};
layout(std430, set = 0, binding = 1) readonly buffer TevCases { TevCaseInputs cases[]; };
struct FragmentUniforms { vec4 tev_constants[6]; vec4 combiner_buffer_color; int alpha_reference; };
FragmentUniforms fragment_uniforms;
int pica_case;
vec4 pica_primary_color;
vec2 pica_texcoord0 = vec2(0.0);
vec2 pica_texcoord1 = vec2(0.0);
vec2 pica_texcoord2 = vec2(0.0);
float pica_texcoord0_w = 1.0;
vec4 pica_sample_texture0(vec2 uv) { return cases[pica_case].textures[0]; }
vec4 pica_sample_texture1(vec2 uv) { return cases[pica_case].textures[1]; }
vec4 pica_sample_texture2(vec2 uv) { return cases[pica_case].textures[2]; }
vec4 pica_sample_proctex() { return cases[pica_case].textures[3]; }
vec4 pica_lighting_primary() { return cases[pica_case].primary_fragment; }
vec4 pica_lighting_secondary() { return cases[pica_case].secondary_fragment; }
)glsl";
    } else {
        // This form is compiled but not drawn, so the fixed lighting and procedural colours need
        // only the right type.
        text += R"glsl(layout(location = 0) in vec4 pica_primary_color;
layout(location = 1) in vec2 pica_texcoord0;
layout(location = 2) in vec2 pica_texcoord1;
layout(location = 3) in vec2 pica_texcoord2;
layout(location = 4) in float pica_texcoord0_w;
layout(set = 0, binding = 1) uniform sampler2D pica_texture0;
layout(set = 0, binding = 2) uniform sampler2D pica_texture1;
layout(set = 0, binding = 3) uniform sampler2D pica_texture2;
layout(set = 0, binding = 0, std140) uniform FragmentUniforms {
    vec4 tev_constants[6];
    vec4 combiner_buffer_color;
    int alpha_reference;
} fragment_uniforms;
vec4 pica_sample_texture0(vec2 uv) { return texture(pica_texture0, uv); }
vec4 pica_sample_texture1(vec2 uv) { return texture(pica_texture1, uv); }
vec4 pica_sample_texture2(vec2 uv) { return texture(pica_texture2, uv); }
vec4 pica_sample_shadow2d(vec2 uv, float w) { return vec4(texture(pica_texture0, uv / w).r); }
vec4 pica_sample_proctex() { return vec4(0.5); }
vec4 pica_lighting_primary() { return vec4(0.25); }
vec4 pica_lighting_secondary() { return vec4(0.75); }
)glsl";
    }
    // precise forbids fusing the multiply and the add, which could move a value across a rounding
    // boundary and give a different byte than the CPU. As an example, 0.5 becomes 127.5 + 0.5 =
    // 128, and the result is 128/255.
    text += R"glsl(layout(location = 0) out vec4 result;
vec3 byteround3(vec3 value) {
    precise vec3 scaled = value * 255.0 + 0.5;
    precise vec3 rounded = floor(scaled) * (1.0 / 255.0);
    return rounded;
}
float byteround1(float value) {
    precise float scaled = value * 255.0 + 0.5;
    precise float rounded = floor(scaled) * (1.0 / 255.0);
    return rounded;
}
)glsl";
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        // The current buffer starts at zero and the register colour starts as pending. Stage 0's
        // shift then makes the register colour readable from stage 1 on.
        text += "vec4 tev_program_" + std::to_string(k) + R"glsl(() {
    precise vec4 rounded_primary_color = vec4(byteround3(pica_primary_color.rgb), byteround1(pica_primary_color.a));
    vec4 primary_fragment_color = pica_lighting_primary();
    vec4 secondary_fragment_color = pica_lighting_secondary();
    vec4 combiner_buffer = vec4(0.0);
    vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;
    vec4 combiner_output = vec4(0.0);
)glsl" + bodies[k] +
                "    int alpha_byte = int(combiner_output.a * 255.0);\n    if (" +
                AlphaDiscardCondition(alpha_function) + ") discard;\n    return combiner_output;\n}\n";
    }
    text += "void main() {\n";
    if (run_form) {
        // Pixel centres lie at x + 0.5, so the conversion to int yields the case index x. The
        // globals have to be filled before the call, because the bodies and the sampling functions
        // read them.
        text += R"glsl(    pica_case = int(gl_FragCoord.x);
    pica_primary_color = cases[pica_case].primary;
    fragment_uniforms.tev_constants = cases[pica_case].constants;
    fragment_uniforms.combiner_buffer_color = cases[pica_case].buffer_color;
    fragment_uniforms.alpha_reference = 0;
)glsl";
        // The expected values are chosen with the same remainder, so the two must change together.
        text += "    switch (pica_case % " + std::to_string(bodies.size()) + ") {\n";
        for (std::size_t k = 0; k < bodies.size(); ++k) {
            text += "    case " + std::to_string(k) + ": result = tev_program_" + std::to_string(k) + "(); break;\n";
        }
        text += "    }\n";
    } else {
        text += "    result = tev_program_0();\n";
    }
    return text + "}\n";
}

// Every supported selector, modifier, operation and scale, spread over the six stages of eight shaders
// that also differ in texture 0's type, unit 2's coordinates, the procedural texture, the buffer updates
// and the alpha test.
TEST(WexorPicaTevStages, EverySupportedSettingCompiles) {
    static constexpr std::uint32_t kSources[] = {0, 1, 2, 3, 4, 5, 6, 13, 14, 15};
    static constexpr std::uint32_t kColorModifiers[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
    static constexpr std::uint32_t kAlphaOperations[] = {0, 1, 2, 3, 4, 5, 8, 9};
    static constexpr WexorPicaTextureType kTypes[] = {WexorPicaTextureType::Plain2D, WexorPicaTextureType::Shadow2D,
                                                      WexorPicaTextureType::Projective2D,
                                                      WexorPicaTextureType::Disabled};
    // Types repeat every four shaders while the procedural flag changes after four, so each type
    // is compiled with the flag on and off.
    for (std::uint32_t shader = 0; shader < 8; ++shader) {
        TevDraw draw;
        draw.Texture0(true, kTypes[shader % 4]);
        draw.decoded.texture2_uses_coordinate1 = shader % 2 == 1;
        draw.procedural = shader < 4;
        // Flips the colour and alpha bits of the same stages from shader to shader. Shader 1 gives
        // 0x4B00: colour updates after stages 0, 1 and 3, alpha after stage 2.
        draw.BufferUpdates(0x5A00u ^ (shader * 0x1100u));
        for (std::uint32_t stage = 0; stage < 6; ++stage) {
            // Runs from 0 to 47 without repeats; the remainders below turn it into table
            // positions.
            const std::uint32_t slot = shader * 6 + stage;
            // The step of 3 shares no factor with 10, so ten consecutive slots bring every
            // selector to every input. Slot 13 starts at 39 % 10 = 9 and gives colour selectors
            // 15, 0 and 1.
            auto source = [&](std::uint32_t j) { return kSources[(slot * 3 + j) % 10]; };
            auto modifier = [&](std::uint32_t j) { return kColorModifiers[(slot + j * 3) % 10]; };
            // The two scale codes go through all 16 pairs in any 16 consecutive slots. Slots
            // ending in 7 use colour operation 7, which ignores the alpha operation, but each
            // alpha operation also falls on other slots.
            draw.Stage(stage,
                       {TevSources(source(0), source(1), source(2), source(5), source(6), source(7)),
                        TevModifiers(modifier(0), modifier(1), modifier(2), slot % 8, (slot + 3) % 8, (slot + 5) % 8),
                        TevPair(slot % 10, kAlphaOperations[slot % 8]), TevPair(slot % 4, (slot / 4) % 4)});
        }
        bool ok = false;
        const std::string body = draw.Text(ok);
        // Checked before compiling, because an unsupported setting is replaced by a zero and could
        // still give valid GLSL.
        ASSERT_TRUE(ok) << draw.Describe();
        // The shader number doubles as the alpha function, so the discard conditions for 0 to 7
        // are compiled too.
        EXPECT_TRUE(CompilesToValidSpirv(StageStub({body}, false, shader), ShaderStage::Fragment,
                                         "tev_stages_" + std::to_string(shader) + ".frag"));
    }
}

// The stage text run on lavapipe gives the bytes of the CPU evaluation of the same registers: the
// specialised shaders and the parametric ones agree.
TEST(PicaTevLavapipe, StageTextMatchesTheCpuEvaluation) {
    WEXOR_REQUIRE_LAVAPIPE("pica_tev_lavapipe");
    TevRandom random(4103);
    std::vector<std::string> bodies;
    std::vector<Frelk::RendererDuomar::PicaTevProgram> programs;
    for (int k = 0; k < 24; ++k) {
        TevDraw draw;
        random.WriteSupportedStages(draw.packet->registers);
        // Program 0 is fixed to pin down the lag. The calls overwrite the random words of stages 0
        // to 2 and the whole update register; stages 3 to 5 stay random.
        if (k == 0) {
            // Stage 0's alpha reaches the buffer for stage 2, not stage 1.
            draw.Stage(0, {TevSources(14, 0, 0, 14, 0, 0), 0, 0, 0})
                .Stage(1, {TevSources(13, 0, 0, 13, 0, 0), 0, TevPair(2, 2), 0})
                .Stage(2, {TevSources(13, 15, 0, 13, 15, 0), 0, TevPair(2, 2), 0})
                .BufferUpdates(0x1000);
        }
        bool ok = false;
        bodies.push_back(draw.Text(ok));
        ASSERT_TRUE(ok) << draw.Describe();
        programs.emplace_back();
        // A result of 0 means the decoder accepted the registers. Text and decoded program come
        // from the same packet and are added in step, so index k names the same settings in both
        // lists.
        ASSERT_EQ(Frelk::RendererDuomar::DecodePicaTevProgram(draw.packet->registers, programs.back()), 0u);
    }
    std::vector<Frelk::RendererDuomar::PicaTevInputs> inputs;
    // Eight input sets for each of the 24 programs, 192 in all. Case x runs program x % 24, so
    // case 50 is the third input set of program 2.
    for (int i = 0; i < 24 * 8; ++i)
        inputs.push_back(random.Inputs());

    wexor::test::vulkan::OffscreenDraw draw;
    ASSERT_TRUE(CompilesToValidSpirv(StageStub(bodies, true), ShaderStage::Fragment, "tev_stages_run.frag",
                                     &draw.fragment_spirv));
    // One pixel column per case, which is what lets the shader find its case from the x
    // coordinate.
    draw.width = static_cast<std::uint32_t>(inputs.size());
    // A float target keeps the shader's own values; an 8-bit one would round them again and could
    // hide a difference.
    draw.format = wexor::test::vulkan::ColorFormat::Rgba32F;
    draw.storage_data.resize(inputs.size() * sizeof(inputs[0]));
    // Raw copy: the C++ struct and the shader's TevCaseInputs must agree in size and member order,
    // or every case after the first would read shifted data.
    std::memcpy(draw.storage_data.data(), inputs.data(), draw.storage_data.size());
    std::string error;
    auto runner = wexor::test::vulkan::OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;
    wexor::test::vulkan::OffscreenImage image;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;

    std::vector<Frelk::RendererDuomar::PicaTevColor> expected;
    for (std::uint32_t x = 0; x < draw.width; ++x) {
        // Pairs program and inputs exactly as the shader's switch does for pixel x.
        expected.push_back(Frelk::RendererDuomar::EvaluatePicaTevProgram(programs[x % programs.size()], inputs[x]));
    }
    EXPECT_EQ(CountTevByteMismatches(image, expected), 0);
}

}  // namespace
