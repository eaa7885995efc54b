// One formula builder and one item table for the GLSL and Metal combiner shaders.

#include "frelk/backends/gfx_opengl/CombinerFormula.h"

#include <variant>

namespace Frelk {

// Builds the shader text of one combiner step, (a - b) * c + d, from numeric item codes. The
// template calls back through CombinerFormulaValue, which unpacks the template values;
// CombinerFormulaText picks the shortest form of the formula, and CombinerItemText spells each
// operand. What differs between the two shading languages sits in the ShaderDialect passed down,
// so both backends share the same logic. AddCombinerVariables supplies the names, flags and codes
// a template needs to make those calls.
const ShaderDialect kGlslDialect{
    "vec3", "vec4",   ".rgb",
    ".a",   "vInput", "((random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + 1.0) / 2.0)",
};

namespace {

// `element` repeated as the components of a three- or four-component vector.
std::string Splat(const ShaderDialect& dialect, bool with_alpha, std::string_view element) {
    std::string text(with_alpha ? dialect.vec4 : dialect.vec3);
    text += "(";
    const int count = with_alpha ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ", ");
        text += element;
    }
    return text + ")";
}

std::string Texture(int index) {
    return "texVal" + std::to_string(index);
}

}  // namespace

// The result is a view on `flags`, not a copy, so the array must live as long as the template
// value built from it.
prism::MTDArray<bool> TemplateFlags(std::array<bool, 2>& flags) {
    return prism::MTDArray<bool>{flags.data(), {2}};
}

// Starts at the first flag and relies on the two inner arrays lying directly behind each other, so
// element [1][0] is the third flag in memory.
prism::MTDArray<bool> TemplateFlags(std::array<std::array<bool, 2>, 2>& flags) {
    return prism::MTDArray<bool>{&flags[0][0], {2, 2}};
}

void AddCombinerVariables(prism::VariableTable& table, CCFeatures& features) {
    table["SHADER_0"] = static_cast<int>(SHADER_0);
    table["SHADER_INPUT_1"] = static_cast<int>(SHADER_INPUT_1);
    table["SHADER_INPUT_2"] = static_cast<int>(SHADER_INPUT_2);
    table["SHADER_INPUT_3"] = static_cast<int>(SHADER_INPUT_3);
    table["SHADER_INPUT_4"] = static_cast<int>(SHADER_INPUT_4);
    table["SHADER_INPUT_5"] = static_cast<int>(SHADER_INPUT_5);
    table["SHADER_INPUT_6"] = static_cast<int>(SHADER_INPUT_6);
    table["SHADER_INPUT_7"] = static_cast<int>(SHADER_INPUT_7);
    table["SHADER_TEXEL0"] = static_cast<int>(SHADER_TEXEL0);
    table["SHADER_TEXEL0A"] = static_cast<int>(SHADER_TEXEL0A);
    table["SHADER_TEXEL1"] = static_cast<int>(SHADER_TEXEL1);
    table["SHADER_TEXEL1A"] = static_cast<int>(SHADER_TEXEL1A);
    table["SHADER_1"] = static_cast<int>(SHADER_1);
    table["SHADER_COMBINED"] = static_cast<int>(SHADER_COMBINED);
    table["SHADER_NOISE"] = static_cast<int>(SHADER_NOISE);
    // The last two dimensions are what CombinerFormulaText indexes: colour (0) or alpha (1), then
    // the four slots a, b, c and d. Like the flag arrays below, this points into `features`, which
    // must therefore outlive the table.
    table["o_c"] = prism::MTDArray<int>{&features.c[0][0][0], {2, 2, 4}};
    table["o_alpha"] = features.opt_alpha ? 1 : 0;
    table["o_fog"] = features.opt_fog ? 1 : 0;
    table["o_texture_edge"] = features.opt_texture_edge ? 1 : 0;
    table["o_noise"] = features.opt_noise ? 1 : 0;
    table["o_2cyc"] = features.opt_2cyc ? 1 : 0;
    table["o_alpha_threshold"] = features.opt_alpha_threshold ? 1 : 0;
    table["o_invisible"] = features.opt_invisible ? 1 : 0;
    table["o_grayscale"] = features.opt_grayscale ? 1 : 0;
    table["o_prim_depth"] = features.opt_prim_depth ? 1 : 0;
    table["o_textures"] = TemplateFlags(features.used_textures);
    table["o_masks"] = TemplateFlags(features.used_masks);
    table["o_blend"] = TemplateFlags(features.used_blend);
    table["o_clamp"] = TemplateFlags(features.clamp);
    table["o_inputs"] = features.num_inputs;
    table["o_do_mix"] = TemplateFlags(features.do_mix);
    table["o_do_single"] = TemplateFlags(features.do_single);
    table["o_do_multiply"] = TemplateFlags(features.do_multiply);
    table["o_color_alpha_same"] = TemplateFlags(features.color_alpha_same);
}

// True for the int 1 alone. Null, a value of another kind and other ints such as 2 all count as
// false, which is why the table stores its options as 1 or 0.
bool TemplateBool(const prism::Value* value) {
    const int* number = value != nullptr ? std::get_if<int>(value) : nullptr;
    return number != nullptr && *number == 1;
}

// With only_alpha the result is a scalar; otherwise it is a vector of three or four components,
// except where hint_single_element lets a scalar through. A code without a case gives empty text.
std::string CombinerItemText(const ShaderDialect& dialect, int code, bool with_alpha, bool only_alpha,
                             bool inputs_have_alpha, bool first_cycle, bool hint_single_element) {
    // Texel 0 of a cycle is the texture that cycle samples first: the second cycle reads them swapped.
    const std::string own = Texture(first_cycle ? 0 : 1);
    const std::string other = Texture(first_cycle ? 1 : 0);
    const std::string alpha(dialect.alpha);
    if (only_alpha) {
        switch (code) {
            case SHADER_0:
                return "0.0";
            case SHADER_INPUT_1:
            case SHADER_INPUT_2:
            case SHADER_INPUT_3:
            case SHADER_INPUT_4:
                // The code's own number becomes the suffix of the input's name, so the enum values
                // of these inputs must match the numbers the templates use in their declarations.
                return std::string(dialect.input_name) + std::to_string(code) + alpha;
            case SHADER_TEXEL0:
            case SHADER_TEXEL0A:
                return own + alpha;
            case SHADER_TEXEL1:
            case SHADER_TEXEL1A:
                return other + alpha;
            case SHADER_1:
                return "1.0";
            case SHADER_COMBINED:
                return "texel" + alpha;
            case SHADER_NOISE:
                return std::string(dialect.noise_value);
            default:
                return {};
        }
    }
    const std::string colour(dialect.colour);
    switch (code) {
        case SHADER_0:
            return Splat(dialect, with_alpha, "0.0");
        case SHADER_INPUT_1:
        case SHADER_INPUT_2:
        case SHADER_INPUT_3:
        case SHADER_INPUT_4: {
            const std::string name = std::string(dialect.input_name) + std::to_string(code);
            // An input without alpha is already a three-component vector and is used whole. The
            // colour suffix is needed only when the input carries alpha but the formula works on
            // colour alone.
            return with_alpha || !inputs_have_alpha ? name : name + colour;
        }
        case SHADER_TEXEL0:
        case SHADER_TEXEL1: {
            const std::string& texture = code == SHADER_TEXEL0 ? own : other;
            return with_alpha ? texture : texture + colour;
        }
        case SHADER_TEXEL0A:
        case SHADER_TEXEL1A: {
            const std::string texture = (code == SHADER_TEXEL0A ? own : other) + alpha;
            // A multiplier or mix weight may be a scalar beside vectors, so the hint avoids a
            // needless constructor. In the first GLSL cycle, SHADER_TEXEL0A gives "texVal0.a" with
            // the hint and "vec3(texVal0.a, texVal0.a, texVal0.a)" without it and without alpha.
            return hint_single_element ? texture : Splat(dialect, with_alpha, texture);
        }
        case SHADER_1:
            return Splat(dialect, with_alpha, "1.0");
        case SHADER_COMBINED:
            return with_alpha ? "texel" : "texel" + colour;
        case SHADER_NOISE:
            return Splat(dialect, with_alpha, dialect.noise_value);
        default:
            return {};
    }
}

// Slots 0 to 3 are a, b, c and d of (a - b) * c + d. The flags are tested in order, so `single`
// wins over `multiply`, and `multiply` over `mix`. The caller must set them only where the short
// form equals the full one. Codes that are not an int array make std::get throw
// std::bad_variant_access.
std::string CombinerFormulaText(const ShaderDialect& dialect, const prism::Value& codes, bool single, bool multiply,
                                bool mix, bool with_alpha, bool only_alpha, bool inputs_have_alpha, bool first_cycle) {
    const prism::MTDArray<int>& array = std::get<prism::MTDArray<int>>(codes);
    const int channel = only_alpha ? 1 : 0;
    const auto item = [&](int slot, bool hint) {
        return CombinerItemText(dialect, *array.at(channel, slot), with_alpha, only_alpha, inputs_have_alpha,
                                first_cycle, hint);
    };
    if (single) {
        return item(3, false);
    }
    if (multiply) {
        return item(0, false) + " * " + item(2, true);
    }
    if (mix) {
        // Valid when b and d are the same item, since (a - b) * c + b is a blend from b to a. With
        // a = 0.8, b = d = 0.2 and c = 0.5, both forms give 0.5.
        return "mix(" + item(1, false) + ", " + item(0, false) + ", " + item(2, true) + ")";
    }
    return "(" + item(0, false) + " - " + item(1, false) + ") * " + item(2, true) + " + " + item(3, false);
}

prism::Value* CombinerFormulaValue(const ShaderDialect& dialect, const prism::Value* codes, const prism::Value* single,
                                   const prism::Value* multiply, const prism::Value* mix,
                                   const prism::Value* with_alpha, const prism::Value* only_alpha,
                                   const prism::Value* inputs_have_alpha, const prism::Value* first_cycle) {
    const prism::Value missing;  // Void: the wrong kind, like any other non-array
    // The result is a new heap value whose pointer goes to the caller; nothing here keeps it. Null
    // codes end in the same exception as codes of the wrong kind.
    return new prism::Value(CombinerFormulaText(dialect, codes != nullptr ? *codes : missing, TemplateBool(single),
                                                TemplateBool(multiply), TemplateBool(mix), TemplateBool(with_alpha),
                                                TemplateBool(only_alpha), TemplateBool(inputs_have_alpha),
                                                TemplateBool(first_cycle)));
}

}  // namespace Frelk
