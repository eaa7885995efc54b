#pragma once

// The OpenGL backend's combiner shaders: both stages come from one template ("VERTEX_SHADER" selects the
// stage), expanded with a table of variables built from the decoded combiner and the backend's options.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "frelk/interpreter/ColorCombiner.h"
#include "prism/Processor.h"
#include "prism/Value.h"

namespace Frelk {

inline constexpr const char* kOpenGLDefaultShaderPath = "shaders/opengl/default.shader.glsl";

// Texture filters of the backend; three-point is the combiner's own filtering in the shader.
enum OpenGLTextureFilter : int {
    FILTER_THREE_POINT = 0,
    FILTER_LINEAR = 1,
    FILTER_NONE = 2,
};

struct OpenGLShaderOptions {
    bool srgb_mode = false;
    int texture_filter = FILTER_THREE_POINT;
};

struct OpenGLVertexShader {
    std::string text;
    std::size_t float_count = 0;  // floats per vertex, the position's four included
};

// Floats per vertex counted while the vertex template runs. Per thread, reset by every vertex build.
extern thread_local int numFloats;

// The variable tables; array values refer to `features`, which must outlive the table's use.
prism::VariableTable OpenGLFragmentVariables(CCFeatures& features, const OpenGLShaderOptions& options);
prism::VariableTable OpenGLVertexVariables(CCFeatures& features);

// The fragment and vertex texts of one combiner. A template that cannot be loaded or processed ends the
// process after one error line.
std::string BuildOpenGLFragmentShader(const CCFeatures& features, const OpenGLShaderOptions& options);
OpenGLVertexShader BuildOpenGLVertexShader(const CCFeatures& features);

// The callables and helpers the templates reach.
bool get_bool(const prism::Value* value);
std::string shader_item_to_str(int code, bool with_alpha, bool only_alpha, bool inputs_have_alpha, bool first_cycle,
                               bool hint_single_element);
prism::Value* append_formula(prism::Processor* processor, prism::Value* codes, prism::Value* single,
                             prism::Value* multiply, prism::Value* mix, prism::Value* with_alpha,
                             prism::Value* only_alpha, prism::Value* inputs_have_alpha, prism::Value* first_cycle);
void UpdateFloats(prism::Processor* processor, prism::Value* count);
std::optional<std::string> opengl_include_fs(const std::string& path);

}  // namespace Frelk
