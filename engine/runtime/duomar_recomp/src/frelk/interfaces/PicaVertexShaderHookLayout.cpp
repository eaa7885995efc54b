// Availability of the vertex layout records and validity of a hook layout for a text.

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

#include <algorithm>

namespace Frelk::RendererDuomar {

namespace {

// Inputs, booleans and components are bounded by their last valid index, uniforms by their count,
// hence the different comparisons below.
constexpr std::uint8_t kLastInput = 15;
constexpr std::uint8_t kLastBoolean = 15;
constexpr std::uint8_t kUniformCount = 96;
constexpr std::uint8_t kLastComponent = 3;

bool Input(std::uint8_t value) {
    return value <= kLastInput;
}
bool Boolean(std::uint8_t value) {
    return value <= kLastBoolean;
}
bool Uniform(std::uint8_t value) {
    return value < kUniformCount;
}
bool Component(std::uint8_t value) {
    return value <= kLastComponent;
}
// The first of `rows` consecutive uniform rows, all inside the register file.
bool FirstRow(std::uint8_t value, std::uint8_t rows) {
    // The last row must still be a uniform: four rows may start at 92 and cover 92 to 95, while 93
    // is refused.
    return value <= kUniformCount - rows;
}

}  // namespace

bool PicaVertexUniformComponent::Available() const {
    return Uniform(uniform) && Component(component);
}

bool PicaVertexTextureCoordinateRoute::Available() const {
    return Input(input_register) && scale.Available() && Boolean(boolean_uniform);
}

// The route count is bounded first because it sets the end of the walk over the routes. Slots
// beyond it are not examined, so they may hold anything.
bool PicaVertexTextureCoordinateLayout::Available() const {
    if (present == 0 || route_count < 1 || route_count > routes.size()) {
        return false;
    }
    const bool fields = Boolean(boolean_uniform) && call_selector.Available() && Uniform(routine_compare_uniform) &&
                        Component(routine_compare_x) && Component(routine_compare_y) && first_selector.Available() &&
                        Uniform(first_compare_uniform) && Component(first_compare_x) && Component(first_compare_y) &&
                        Uniform(u_uniform) && Uniform(v_uniform) && offset.Available();
    return fields && std::all_of(routes.begin(), routes.begin() + route_count,
                                 [](const PicaVertexTextureCoordinateRoute& route) { return route.Available(); });
}

// Accepts one shape only: four projection rows and three rows each for view and model. The bounds
// below use the same counts.
bool PicaVertexTransformLayout::Available() const {
    return operation == 1 && projection_rows == 4 && view_rows == 3 && model_rows == 3 &&
           FirstRow(projection_first_uniform, 4) && FirstRow(view_first_uniform, 3) &&
           FirstRow(model_first_uniform, 3) && Input(position_input) && Input(normal_input);
}

// The boolean for multiple influences may be marked as none, but the enabling boolean must exist.
// The palette test covers the first matrix only, not the reach of an index added to it.
bool PicaVertexSkeletonLayout::Available() const {
    return operation == 1 && Boolean(enable_boolean_uniform) &&
           (Boolean(multiple_influence_boolean_uniform) ||
            multiple_influence_boolean_uniform == kPicaVertexLayoutNone) &&
           FirstRow(palette_first_uniform, 3) && rows_per_matrix == 3 && Input(bone_index_input) &&
           Input(bone_weight_input) && maximum_influences >= 1 && maximum_influences <= 4;
}

// The third light row uses the same limit as the other two: below 94 means at most 93, which
// leaves room for three rows.
bool PicaVertexSurfaceLayout::Available() const {
    return normal_temporary <= 15 && Boolean(tint_boolean_uniform) && Uniform(tint_first_uniform) &&
           Uniform(tint_second_uniform) && Boolean(inner_boolean_uniform) && Input(inner_input) &&
           inner_scale.Available() && light_selector.Available() && FirstRow(light_rows[0], 3) &&
           FirstRow(light_rows[1], 3) && light_rows[2] < kUniformCount - 2;
}

// Kept apart from Available(), which ignores these fields, so a surface can be available without
// them; callers that need skinned normals must ask both.
bool PicaVertexSurfaceLayout::SkinnedNormalsAvailable() const {
    return bone_index_scale.Available() && bone_weight_scale.Available() && normal_scale.Available() &&
           bone_count.Available() && bone_comparison_x.Available() && bone_comparison_y.Available();
}

bool PicaVertexShaderHookLayout::ValidFor(std::string_view source) const {
    const std::uint64_t offsets[] = {declarations_end, program_begin, program_end, main_begin, main_end};
    const bool inside = std::all_of(std::begin(offsets), std::end(offsets), [&](std::uint64_t offset) {
        // The unset marker is refused by name, so it fails whatever source_size holds.
        return offset != kPicaVertexHookOffsetUnset && offset <= source_size;
    });
    // The offsets must follow the order of the text, with the program starting where the
    // declarations end. Offsets 120, 120, 400, 410 and 500 fit a text of 500 characters, and main
    // may be empty. The recorded size must equal the text's, which puts each offset inside the
    // text itself.
    return tag == kPicaVertexHookLayoutTag && inside && declarations_end == program_begin &&
           declarations_end <= program_end && program_end <= main_begin && main_begin <= main_end &&
           source_size == source.size();
}

}  // namespace Frelk::RendererDuomar
