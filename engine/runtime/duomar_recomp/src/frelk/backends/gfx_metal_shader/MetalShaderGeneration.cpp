// Variables, callables, vertex layout and template processing of the Metal combiner program.

#include "frelk/backends/gfx_metal_shader/MetalShaderGeneration.h"

#include <variant>

#include "frelk/backends/gfx_opengl/CombinerFormula.h"
#include "frelk/backends/gfx_opengl/ShaderTemplate.h"

namespace Frelk {

// Turns the features of one combiner into Metal shader text plus the vertex layout that text
// expects. gfx_metal_build_shader clears three thread-local values, fills a variable table and
// runs the template; meanwhile the template calls back into update_raw_floats, which appends an
// attribute and advances the running totals. The layout is complete only once processing has
// ended, which is when the stride is taken. Because the callbacks reach their state through
// thread-locals, a build has to run from start to finish on one thread.
thread_local MetalVertexLayout vertex_descriptor;
thread_local int vertex_index = 0;
thread_local int raw_numFloats = 0;

namespace {

const ShaderDialect kMetalDialect{
    "float3",
    "float4",
    ".xyz",
    ".w",
    "in.input",
    "((random(float3(floor(in.position.xy * frameUniforms.noiseScale), float(frameUniforms.frameCount))) + 1.0) / "
    "2.0)",
};

MetalVertexFormat FormatOf(int floats) {
    switch (floats) {
        case 1:
            return MetalVertexFormat::Float;
        case 2:
            return MetalVertexFormat::Float2;
        case 3:
            return MetalVertexFormat::Float3;
        default:
            return MetalVertexFormat::Float4;
    }
}

}  // namespace

void ResetMetalVertexLayout() {
    vertex_descriptor = MetalVertexLayout{};
    vertex_index = 0;
    raw_numFloats = 0;
}

// The array entries point into `features` instead of holding copies, so `features` must outlive
// the table and stay unchanged while a template is processed with it.
prism::VariableTable MetalVariables(CCFeatures& features, bool three_point_filtering) {
    prism::VariableTable table;
    AddCombinerVariables(table, features);
    table["FILTER_THREE_POINT"] = 0;
    // Only the byte-rounding mode clamps here; the Metal program has none of the other PICA extras.
    table["o_pica_texture_env_clamp"] = features.shader_id == -2 ? 1 : 0;
    table["o_three_point_filtering"] = three_point_filtering ? 1 : 0;
    table["get_vertex_index"] = prism::Native<&get_vertex_index>();
    table["append_formula"] = prism::Native<&p_append_formula>();
    table["update_floats"] = prism::Native<&update_raw_floats>();
    return table;
}

MetalVertexLayout gfx_metal_build_shader(std::string& text, std::size_t& float_count, const CCFeatures& features,
                                         bool three_point_filtering) {
    // Without the reset, the attributes and the float total of the previous build on this thread
    // would carry over into this one.
    ResetMetalVertexLayout();
    CCFeatures storage = features;  // the table's arrays point here for the one processing
    const prism::VariableTable variables = MetalVariables(storage, three_point_filtering);
    const std::string path = ShaderTemplatePath(storage.shader_id, ".metal", kMetalDefaultShaderPath);
    const std::string source =
        LoadShaderTemplateOrAbort(path, "Failed to load default metal shader, missing rlq.v2s?",
                                  spdlog::source_loc{__FILE__, __LINE__, "gfx_metal_build_shader"});
    text = ProcessShaderTemplate(path, source, variables, &metal_include_fs);
    // Offsets and stride are in bytes, four per float. Attributes of 4, 2 and 3 floats get offsets
    // 0, 16 and 24, and their total of 9 gives a stride of 36.
    vertex_descriptor.stride = static_cast<std::uint32_t>(raw_numFloats) * 4u;
    vertex_descriptor.step_function = MetalVertexStepFunction::PerVertex;
    float_count = static_cast<std::size_t>(raw_numFloats);
    return vertex_descriptor;
}

bool p_get_bool(const prism::Value* value) {
    return TemplateBool(value);
}

std::string p_shader_item_to_str(int code, bool with_alpha, bool only_alpha, bool inputs_have_alpha, bool first_cycle,
                                 bool hint_single_element) {
    return CombinerItemText(kMetalDialect, code, with_alpha, only_alpha, inputs_have_alpha, first_cycle,
                            hint_single_element);
}

// Gives the number of the attribute about to be declared, counting from 0. update_raw_floats
// raises it, so a template has to read it before it reports that attribute's floats.
prism::Value* get_vertex_index(prism::Processor* /*processor*/) {
    return new prism::Value(vertex_index);
}

prism::Value* p_append_formula(prism::Processor* /*processor*/, prism::Value* codes, prism::Value* single,
                               prism::Value* multiply, prism::Value* mix, prism::Value* with_alpha,
                               prism::Value* only_alpha, prism::Value* inputs_have_alpha, prism::Value* first_cycle) {
    return CombinerFormulaValue(kMetalDialect, codes, single, multiply, mix, with_alpha, only_alpha, inputs_have_alpha,
                                first_cycle);
}

// A null count becomes an empty value, and std::get throws std::bad_variant_access for that as for
// a value that is not an int. This happens before the layout or the totals are touched.
void update_raw_floats(prism::Processor* /*processor*/, prism::Value* count) {
    const int floats = std::get<int>(count != nullptr ? *count : prism::Value{});
    MetalVertexLayout::Attribute attribute;
    attribute.format = FormatOf(floats);
    attribute.buffer_index = 0;
    attribute.offset = static_cast<std::uint32_t>(raw_numFloats) * 4u;
    vertex_descriptor.attributes.push_back(attribute);
    vertex_index += 1;
    raw_numFloats = static_cast<int>(static_cast<unsigned>(raw_numFloats) + static_cast<unsigned>(floats));
}

std::optional<std::string> metal_include_fs(const std::string& path) {
    return LoadShaderTemplateText(path);
}

}  // namespace Frelk
