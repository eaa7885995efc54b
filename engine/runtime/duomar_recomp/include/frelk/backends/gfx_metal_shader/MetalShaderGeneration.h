#pragma once

// The Metal backend's combiner program: one template text holds both functions, and the vertex layout is
// recorded while the template runs, one attribute per "update_floats" call. The layout is a plain record;
// the Apple build turns it into its vertex descriptor.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frelk/interpreter/ColorCombiner.h"
#include "prism/Processor.h"
#include "prism/Value.h"

namespace Frelk {

inline constexpr const char* kMetalDefaultShaderPath = "shaders/metal/default.shader.metal";

enum class MetalVertexFormat : std::uint8_t { Float, Float2, Float3, Float4 };
enum class MetalVertexStepFunction : std::uint8_t { PerVertex };

struct MetalVertexLayout {
    struct Attribute {
        MetalVertexFormat format = MetalVertexFormat::Float4;
        std::uint32_t buffer_index = 0;
        std::uint32_t offset = 0;  // bytes
    };
    std::vector<Attribute> attributes;  // index n is [[attribute(n)]]
    // Layout 0, the one vertex buffer.
    std::uint32_t stride = 0;  // bytes
    MetalVertexStepFunction step_function = MetalVertexStepFunction::PerVertex;
};

// The build's state, per thread and reset at the start of every build.
extern thread_local MetalVertexLayout vertex_descriptor;
extern thread_local int vertex_index;
extern thread_local int raw_numFloats;

// Starts a build's layout: empty descriptor, index 0, no floats.
void ResetMetalVertexLayout();

// The variable table; array values refer to `features`.
prism::VariableTable MetalVariables(CCFeatures& features, bool three_point_filtering);

// Writes the program text and the floats per vertex, and answers the vertex layout. A template that cannot be
// loaded or processed ends the process after one error line.
MetalVertexLayout gfx_metal_build_shader(std::string& text, std::size_t& float_count, const CCFeatures& features,
                                         bool three_point_filtering);

bool p_get_bool(const prism::Value* value);
std::string p_shader_item_to_str(int code, bool with_alpha, bool only_alpha, bool inputs_have_alpha, bool first_cycle,
                                 bool hint_single_element);
prism::Value* get_vertex_index(prism::Processor* processor);
prism::Value* p_append_formula(prism::Processor* processor, prism::Value* codes, prism::Value* single,
                               prism::Value* multiply, prism::Value* mix, prism::Value* with_alpha,
                               prism::Value* only_alpha, prism::Value* inputs_have_alpha, prism::Value* first_cycle);
void update_raw_floats(prism::Processor* processor, prism::Value* count);
std::optional<std::string> metal_include_fs(const std::string& path);

}  // namespace Frelk
