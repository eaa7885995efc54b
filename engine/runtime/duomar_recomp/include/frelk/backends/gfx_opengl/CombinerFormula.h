#pragma once

// The combiner formula and item texts both shader generators hand to their templates. The GLSL and Metal
// texts differ only in the spelling a dialect record gives: vector type, colour and alpha swizzles, the
// input names and the noise expression.

#include <array>
#include <string>
#include <string_view>

#include "frelk/interpreter/ColorCombiner.h"
#include "prism/Value.h"

namespace Frelk {

struct ShaderDialect {
    std::string_view vec3;         // "vec3" / "float3"
    std::string_view vec4;         // "vec4" / "float4"
    std::string_view colour;       // ".rgb" / ".xyz"
    std::string_view alpha;        // ".a" / ".w"
    std::string_view input_name;   // "vInput" / "in.input", followed by the input number
    std::string_view noise_value;  // one noise value in 0..1
};

extern const ShaderDialect kGlslDialect;

// The variables both generators give their templates: the item codes ("SHADER_0" ... "SHADER_NOISE"), the
// operand codes "o_c", the option flags, the texture, mask, blend and clamp arrays, "o_inputs" and the formula
// shapes. Array values refer to `features`, which must outlive the table's use.
void AddCombinerVariables(prism::VariableTable& table, CCFeatures& features);

// Boolean array views of a features record's flags, with their shape.
prism::MTDArray<bool> TemplateFlags(std::array<bool, 2>& flags);
prism::MTDArray<bool> TemplateFlags(std::array<std::array<bool, 2>, 2>& flags);

// True exactly when the value holds the int 1.
bool TemplateBool(const prism::Value* value);

// The text of one combiner item (the operand code of a formula slot).
std::string CombinerItemText(const ShaderDialect& dialect, int code, bool with_alpha, bool only_alpha,
                             bool inputs_have_alpha, bool first_cycle, bool hint_single_element);

// The expression of one cycle and channel. `codes` must hold an int array of shape [2][4] (channel, slot);
// the flags are the template's values (true only for the int 1). Throws std::bad_variant_access for any other
// kind of `codes` and prism::RuntimeError "Index out of bounds" for a smaller shape.
std::string CombinerFormulaText(const ShaderDialect& dialect, const prism::Value& codes, bool single, bool multiply,
                                bool mix, bool with_alpha, bool only_alpha, bool inputs_have_alpha, bool first_cycle);

// The formula as a template call answers it: a newly allocated string value. A missing first argument is the
// wrong kind of value.
prism::Value* CombinerFormulaValue(const ShaderDialect& dialect, const prism::Value* codes, const prism::Value* single,
                                   const prism::Value* multiply, const prism::Value* mix,
                                   const prism::Value* with_alpha, const prism::Value* only_alpha,
                                   const prism::Value* inputs_have_alpha, const prism::Value* first_cycle);

}  // namespace Frelk
