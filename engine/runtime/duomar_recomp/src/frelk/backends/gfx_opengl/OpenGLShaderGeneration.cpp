// Variables, callables and template processing of the OpenGL combiner shaders.

#include "frelk/backends/gfx_opengl/OpenGLShaderGeneration.h"

#include <variant>

#include "frelk/backends/gfx_opengl/CombinerFormula.h"
#include "frelk/backends/gfx_opengl/ShaderTemplate.h"

namespace Frelk {

// Running float count of the vertex shader being built on this thread. BuildOpenGLVertexShader
// sets it, the template adds to it through UpdateFloats, and the total is read back after
// processing. Being thread_local, it keeps builds on different threads apart.
thread_local int numFloats = 0;

namespace {

bool IsMode(std::int16_t mode, std::initializer_list<std::int16_t> modes) {
    for (std::int16_t candidate : modes) {
        if (mode == candidate) {
            return true;
        }
    }
    return false;
}

// The PICA variables both stages share.
void AddPicaVariables(prism::VariableTable& table, const CCFeatures& features) {
    const std::int16_t mode = features.shader_id;
    // The flags overlap by mode: -4 sets the clamp and the post-multiply, and with opt_fog also
    // the fog, while -5 can set nothing here but the fog and -6 sets none of these.
    table["o_pica_texture_env_clamp"] = IsMode(mode, {-7, -4, -3, -2}) ? 1 : 0;
    table["o_pica_texture_env_post_multiply"] = mode == -4 ? 1 : 0;
    table["o_wexor_pica_texture2_mult_add"] = mode == -7 ? 1 : 0;
    table["o_wexor_pica_shadow2d"] = mode == -3 ? 1 : 0;
    table["o_wexor_pica_fog"] = features.opt_fog && IsMode(mode, {-7, -5, -4, -3, -2}) ? 1 : 0;
}

void AddGlslVariables(prism::VariableTable& table) {
    table["GLSL_VERSION"] = std::string("#version 410 core");
    table["attr"] = std::string("in");
    table["opengles"] = 0;
}

}  // namespace

// The features come in by mutable reference because the table keeps pointers into them, so they
// must outlive the processing of the table.
prism::VariableTable OpenGLFragmentVariables(CCFeatures& features, const OpenGLShaderOptions& options) {
    prism::VariableTable table;
    table["VERTEX_SHADER"] = 0;
    AddCombinerVariables(table, features);
    AddPicaVariables(table, features);
    // Mode -6 counts here although the fog test in AddPicaVariables leaves it out.
    table["o_wexor_pica_alpha_test"] =
        features.opt_alpha_threshold && IsMode(features.shader_id, {-7, -6, -5, -4, -3, -2}) ? 1 : 0;
    table["FILTER_THREE_POINT"] = static_cast<int>(FILTER_THREE_POINT);
    table["FILTER_LINEAR"] = static_cast<int>(FILTER_LINEAR);
    table["FILTER_NONE"] = static_cast<int>(FILTER_NONE);
    table["srgb_mode"] = options.srgb_mode ? 1 : 0;
    table["o_three_point_filtering"] = options.texture_filter == FILTER_THREE_POINT ? 1 : 0;
    table["append_formula"] = prism::Native<&append_formula>();
    AddGlslVariables(table);
    table["core_opengl"] = 1;
    table["texture"] = std::string("texture");
    table["vOutColor"] = std::string("vOutColor");
    return table;
}

prism::VariableTable OpenGLVertexVariables(CCFeatures& features) {
    prism::VariableTable table;
    table["VERTEX_SHADER"] = 1;
    table["o_textures"] = TemplateFlags(features.used_textures);
    table["o_clamp"] = TemplateFlags(features.clamp);
    table["o_fog"] = features.opt_fog ? 1 : 0;
    table["o_grayscale"] = features.opt_grayscale ? 1 : 0;
    table["o_alpha"] = features.opt_alpha ? 1 : 0;
    table["o_inputs"] = features.num_inputs;
    AddPicaVariables(table, features);
    // The range reaches one id below the modes tested for the PICA flags: -8 turns on the native
    // transform with every PICA flag at 0.
    table["o_wexor_native_transform"] = features.shader_id >= -8 && features.shader_id <= -2 ? 1 : 0;
    table["update_floats"] = prism::Native<&UpdateFloats>();
    AddGlslVariables(table);
    table["out"] = std::string("out");
    return table;
}

std::string BuildOpenGLFragmentShader(const CCFeatures& features, const OpenGLShaderOptions& options) {
    CCFeatures storage = features;  // the table's arrays point here for the one processing
    const std::string path = ShaderTemplatePath(storage.shader_id, ".glsl", kOpenGLDefaultShaderPath);
    const std::string text = LoadShaderTemplateOrAbort(path, "Failed to load default fragment shader, missing rlq.v2s?",
                                                       spdlog::source_loc{__FILE__, __LINE__, "BuildFsShader"});
    return ProcessShaderTemplate(path, text, OpenGLFragmentVariables(storage, options), &opengl_include_fs);
}

OpenGLVertexShader BuildOpenGLVertexShader(const CCFeatures& features) {
    CCFeatures storage = features;
    // Both stages resolve a given shader id to the same template path. The VERTEX_SHADER variable,
    // 1 here and 0 for the fragment stage, is what tells the template which one to produce.
    const std::string path = ShaderTemplatePath(storage.shader_id, ".glsl", kOpenGLDefaultShaderPath);
    const std::string text = LoadShaderTemplateOrAbort(path, "Failed to load default vertex shader, missing rlq.v2s?",
                                                       spdlog::source_loc{__FILE__, __LINE__, "BuildVsShader"});
    // Has to be set before processing, because UpdateFloats only adds and the count of the
    // previous build on this thread is still there. A template that reports 2 and then 4 floats
    // ends with a float_count of 10.
    numFloats = 4;  // the position
    OpenGLVertexShader shader;
    shader.text = ProcessShaderTemplate(path, text, OpenGLVertexVariables(storage), &opengl_include_fs);
    shader.float_count = static_cast<std::size_t>(numFloats);
    return shader;
}

bool get_bool(const prism::Value* value) {
    return TemplateBool(value);
}

std::string shader_item_to_str(int code, bool with_alpha, bool only_alpha, bool inputs_have_alpha, bool first_cycle,
                               bool hint_single_element) {
    return CombinerItemText(kGlslDialect, code, with_alpha, only_alpha, inputs_have_alpha, first_cycle,
                            hint_single_element);
}

// Called from the fragment template under the name registered in OpenGLFragmentVariables. It fixes
// the dialect to GLSL and passes the template's arguments on in the same order.
prism::Value* append_formula(prism::Processor* /*processor*/, prism::Value* codes, prism::Value* single,
                             prism::Value* multiply, prism::Value* mix, prism::Value* with_alpha,
                             prism::Value* only_alpha, prism::Value* inputs_have_alpha, prism::Value* first_cycle) {
    return CombinerFormulaValue(kGlslDialect, codes, single, multiply, mix, with_alpha, only_alpha, inputs_have_alpha,
                                first_cycle);
}

void UpdateFloats(prism::Processor* /*processor*/, prism::Value* count) {
    // A null count is read as a default Value; std::get throws std::bad_variant_access when the
    // value does not hold an int.
    const int floats = std::get<int>(count != nullptr ? *count : prism::Value{});
    // Wraps like the template language's own ints instead of overflowing.
    numFloats = static_cast<int>(static_cast<unsigned>(numFloats) + static_cast<unsigned>(floats));
}

// Includes come from the same resources as the main template, but a failed load gives nullopt to
// the processor instead of aborting here.
std::optional<std::string> opengl_include_fs(const std::string& path) {
    return LoadShaderTemplateText(path);
}

}  // namespace Frelk
