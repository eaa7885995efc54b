/*
 * Holds the expected shader texts for single combiner items and for whole formulas, with small
 * adapters that call a generator's functions on a row. A test walks a table, passes each row with
 * the GLSL or the Metal function to ItemText or FormulaText, and compares the result with that
 * row's text for the dialect. The texts are compared as strings, so spaces and parentheses count.
 * Both dialects share the arguments of a row, which keeps their behaviour in step.
 */
#pragma once
// The item and formula texts of both shader dialects, one row per case with the GLSL and the Metal text.
#include <array>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "prism/Processor.h"
#include "prism/Value.h"

namespace wexor::test::combiner {

// The arguments of one item call and the text expected in each dialect. An empty text is a real
// expectation: the code has no item in that position.
struct ItemTextRow {
    int code;
    bool with_alpha;
    // Takes precedence over with_alpha: code 4 with both set still gives the single channel
    // "vInput4.a".
    bool only_alpha;
    // Matters for colour results only. An input that carries alpha must be cut to "vInput1.rgb"
    // when the result has none, while one without alpha is already three wide and stays "vInput3".
    bool inputs_have_alpha;
    bool first_cycle;
    // Lets an alpha item stay a single number instead of being spread over a vector, for places
    // where a scalar multiplies a vector.
    bool hint_single_element;
    std::string glsl;
    std::string metal;
};

// Adding 1 and halving moves the range -1 to 1 onto 0 to 1, so a random value of 0.0 becomes 0.5.
// The outer parentheses keep the text one operand inside a larger formula.
inline std::string GlslNoise() {
    return "((random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + 1.0) / 2.0)";
}

// The same expression with Metal's names. The two literals join with one space after the plus
// sign, as the generated text has it.
inline std::string MetalNoise() {
    return "((random(float3(floor(in.position.xy * frameUniforms.noiseScale), float(frameUniforms.frameCount))) + "
           "1.0) / 2.0)";
}

// Writes a constructor with the same element in each place: "vec3", "texVal0.a" and 3 give
// "vec3(texVal0.a, texVal0.a, texVal0.a)". The count must fit the width of the type, which isn't
// checked here.
inline std::string Repeat(const std::string& type, const std::string& element, int count) {
    std::string text = type + "(";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ", ") + element;
    }
    return text + ")";
}

// Cases worth keeping when rows change: codes 5, 6, 7, 15 and -1 give empty text, and codes 8 to
// 11 change texture in the second cycle. Code 9 reads texVal0's alpha in the first cycle and
// texVal1's in the second; code 11 does the reverse.
inline const std::vector<ItemTextRow>& ItemTextRows() {
    // Flags: with alpha, only alpha, inputs have alpha, first cycle, single-element hint.
    static const std::vector<ItemTextRow> rows = {
        // Only alpha.
        {0, false, true, true, true, false, "0.0", "0.0"},
        {1, false, true, true, true, false, "vInput1.a", "in.input1.w"},
        {4, true, true, false, false, false, "vInput4.a", "in.input4.w"},
        {8, false, true, true, true, false, "texVal0.a", "texVal0.w"},
        {9, false, true, true, false, false, "texVal1.a", "texVal1.w"},
        {10, false, true, true, true, false, "texVal1.a", "texVal1.w"},
        {11, false, true, true, false, false, "texVal0.a", "texVal0.w"},
        {12, false, true, true, true, false, "1.0", "1.0"},
        {13, false, true, true, true, false, "texel.a", "texel.w"},
        {14, false, true, true, true, false, GlslNoise(), MetalNoise()},
        {5, false, true, true, true, false, "", ""},
        {7, false, true, true, true, false, "", ""},
        {15, false, true, true, true, false, "", ""},
        // Colour: zero and one by width.
        {0, true, false, true, true, false, "vec4(0.0, 0.0, 0.0, 0.0)", "float4(0.0, 0.0, 0.0, 0.0)"},
        {0, false, false, true, true, false, "vec3(0.0, 0.0, 0.0)", "float3(0.0, 0.0, 0.0)"},
        {12, true, false, true, true, false, "vec4(1.0, 1.0, 1.0, 1.0)", "float4(1.0, 1.0, 1.0, 1.0)"},
        {12, false, false, true, true, false, "vec3(1.0, 1.0, 1.0)", "float3(1.0, 1.0, 1.0)"},
        // Inputs: the colour part only when the inputs carry alpha and the result does not.
        {1, false, false, true, true, false, "vInput1.rgb", "in.input1.xyz"},
        {4, false, false, true, true, false, "vInput4.rgb", "in.input4.xyz"},
        {2, true, false, true, true, false, "vInput2", "in.input2"},
        {3, false, false, false, true, false, "vInput3", "in.input3"},
        {5, false, false, true, true, false, "", ""},
        {6, true, false, false, true, false, "", ""},
        // Texels; the second cycle swaps the textures.
        {8, true, false, true, true, false, "texVal0", "texVal0"},
        {8, false, false, true, true, false, "texVal0.rgb", "texVal0.xyz"},
        {8, true, false, true, false, false, "texVal1", "texVal1"},
        {8, false, false, true, false, false, "texVal1.rgb", "texVal1.xyz"},
        {10, true, false, true, true, false, "texVal1", "texVal1"},
        {10, false, false, true, false, false, "texVal0.rgb", "texVal0.xyz"},
        {9, false, false, true, true, true, "texVal0.a", "texVal0.w"},
        {9, true, false, true, true, false, Repeat("vec4", "texVal0.a", 4), Repeat("float4", "texVal0.w", 4)},
        {9, false, false, true, true, false, Repeat("vec3", "texVal0.a", 3), Repeat("float3", "texVal0.w", 3)},
        {9, false, false, true, false, true, "texVal1.a", "texVal1.w"},
        {9, true, false, true, false, false, Repeat("vec4", "texVal1.a", 4), Repeat("float4", "texVal1.w", 4)},
        {9, false, false, true, false, false, Repeat("vec3", "texVal1.a", 3), Repeat("float3", "texVal1.w", 3)},
        {11, false, false, true, true, true, "texVal1.a", "texVal1.w"},
        {11, true, false, true, true, false, Repeat("vec4", "texVal1.a", 4), Repeat("float4", "texVal1.w", 4)},
        {11, false, false, true, false, false, Repeat("vec3", "texVal0.a", 3), Repeat("float3", "texVal0.w", 3)},
        // Combined and noise.
        {13, true, false, true, true, false, "texel", "texel"},
        {13, false, false, true, false, false, "texel.rgb", "texel.xyz"},
        {14, true, false, true, true, false, Repeat("vec4", GlslNoise(), 4), Repeat("float4", MetalNoise(), 4)},
        {14, false, false, true, true, false, Repeat("vec3", GlslNoise(), 3), Repeat("float3", MetalNoise(), 3)},
        {15, true, false, true, true, false, "", ""},
        {-1, true, false, true, true, false, "", ""},
    };
    return rows;
}

// One formula call: the codes of a single cycle, the flags that choose the form, and the expected
// texts.
struct FormulaRow {
    const char* name;
    // Kept flat here and handed over as two rows of four, so codes[4] is alpha slot 0.
    std::array<int, 8> codes;  // colour slots 0-3, alpha slots 0-3
    // The first three choose the form, and more than one may be set: single wins over multiply,
    // and multiply over mix. With none set the general (a - b) * c + d is written.
    bool single, multiply, mix, with_alpha, only_alpha, inputs_have_alpha, first_cycle;
    std::string glsl;
    std::string metal;
};

// For slots a, b, c, d the forms are d for single, a * c for multiply and mix(b, a, c) for mix. In
// the hint row, codes 10, 0, 9 in the second cycle give "texVal0.rgb" times the plain "texVal1.a",
// not a vec3 of it. The only-alpha row uses codes 10, 0, 12, 13 from the second half and ignores
// the colour codes 1 to 4. A code without text leaves its operator behind, hence the leading space
// in the last row.
inline const std::vector<FormulaRow>& FormulaRows() {
    static const std::vector<FormulaRow> rows = {
        {"general",
         {1, 8, 13, 0, 0, 0, 0, 0},
         false,
         false,
         false,
         false,
         false,
         true,
         true,
         "(vInput1.rgb - texVal0.rgb) * texel.rgb + vec3(0.0, 0.0, 0.0)",
         "(in.input1.xyz - texVal0.xyz) * texel.xyz + float3(0.0, 0.0, 0.0)"},
        {"mix",
         {1, 8, 13, 0, 0, 0, 0, 0},
         false,
         false,
         true,
         false,
         false,
         true,
         true,
         "mix(texVal0.rgb, vInput1.rgb, texel.rgb)",
         "mix(texVal0.xyz, in.input1.xyz, texel.xyz)"},
        {"multiply takes the single-element hint",
         {10, 0, 9, 0, 0, 0, 0, 0},
         false,
         true,
         false,
         false,
         false,
         true,
         false,
         "texVal0.rgb * texVal1.a",
         "texVal0.xyz * texVal1.w"},
        {"single is slot 3",
         {1, 2, 0, 4, 0, 0, 0, 0},
         true,
         true,
         true,
         true,
         false,
         false,
         true,
         "vInput4",
         "in.input4"},
        {"only alpha reads the alpha channel",
         {1, 2, 3, 4, 10, 0, 12, 13},
         false,
         false,
         false,
         true,
         true,
         true,
         true,
         "(texVal1.a - 0.0) * 1.0 + texel.a",
         "(texVal1.w - 0.0) * 1.0 + texel.w"},
        {"multiply wins over mix",
         {4, 0, 1, 0, 0, 0, 0, 0},
         false,
         true,
         true,
         false,
         false,
         true,
         true,
         "vInput4.rgb * vInput1.rgb",
         "in.input4.xyz * in.input1.xyz"},
        {"empty input text",
         {5, 0, 1, 0, 0, 0, 0, 0},
         false,
         true,
         false,
         false,
         false,
         true,
         true,
         " * vInput1.rgb",
         " * in.input1.xyz"},
    };
    return rows;
}

// The generators' item function over a row's arguments, and the row in words for failure messages.
using ItemFunction = std::string (*)(int, bool, bool, bool, bool, bool);
inline std::string ItemText(ItemFunction function, const ItemTextRow& row) {
    // The five flags are all bool, so a swapped pair would still compile. Their order must stay
    // that of the function type above.
    return function(row.code, row.with_alpha, row.only_alpha, row.inputs_have_alpha, row.first_cycle,
                    row.hint_single_element);
}
inline std::string Describe(const ItemTextRow& row) {
    // The flags print as 0 or 1, for example "code 9 with alpha 1 only alpha 0 inputs alpha 1
    // first 0 hint 0".
    return "code " + std::to_string(row.code) + " with alpha " + std::to_string(row.with_alpha) + " only alpha " +
           std::to_string(row.only_alpha) + " inputs alpha " + std::to_string(row.inputs_have_alpha) + " first " +
           std::to_string(row.first_cycle) + " hint " + std::to_string(row.hint_single_element);
}

// The generators' template callable with a row's arguments as the processor hands them over: the array of one
// cycle, then the flags as ints.
using FormulaFunction = prism::Value* (*)(prism::Processor*, prism::Value*, prism::Value*, prism::Value*, prism::Value*,
                                          prism::Value*, prism::Value*, prism::Value*, prism::Value*);
inline std::string FormulaText(FormulaFunction function, const FormulaRow& row) {
    // The array value below points at these ints and needs them writable, while the row is const.
    // The copy must therefore outlive the call.
    std::array<int, 8> codes = row.codes;
    prism::Value array = prism::MTDArray<int>{codes.data(), {2, 4}};
    // Filled in the order of the callable's parameters after the array. The conditional turns each
    // bool into an int, the type the processor would pass.
    prism::Value flags[7] = {row.single ? 1 : 0,     row.multiply ? 1 : 0,   row.mix ? 1 : 0,
                             row.with_alpha ? 1 : 0, row.only_alpha ? 1 : 0, row.inputs_have_alpha ? 1 : 0,
                             row.first_cycle ? 1 : 0};
    // The processor argument is null, so this suits only callables that don't use it. The returned
    // value belongs to the caller and is deleted here.
    const std::unique_ptr<prism::Value> text(
        function(nullptr, &array, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5], &flags[6]));
    // Copies the string out before the value is freed. A result of another type throws
    // std::bad_variant_access, which fails the test.
    return std::get<std::string>(*text);
}

}  // namespace wexor::test::combiner
