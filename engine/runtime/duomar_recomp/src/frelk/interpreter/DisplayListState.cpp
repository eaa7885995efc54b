// The small computations on display-list state: light directions through the modelview matrix and the
// geometry stage's reset at frame start.

#include "frelk/interpreter/DisplayListState.h"

#include <cmath>

namespace Frelk {

// Multiplies by the matrix's rows, while SpVertex multiplies positions by its columns. For a pure
// rotation this is the inverse, so a light direction lands in the space of the untransformed
// normals. Scale drops out in the normalization; a zero result is returned as it is, without
// dividing.
std::array<float, 3> TransformDirection(const std::array<std::int8_t, 3>& direction, const Matrix4& modelview) {
    std::array<float, 3> result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result[row] += modelview[row][column] * (static_cast<float>(direction[column]) / 127.0f);
        }
    }
    const float length = std::sqrt(result[0] * result[0] + result[1] * result[1] + result[2] * result[2]);
    if (length > 0.0f) {
        for (float& component : result) {
            component /= length;
        }
    }
    return result;
}

void ResetGeometryStage(GeometryStageState& state) {
    state.modelview_matrix_stack_size = 1;
    state.current_num_lights = 2;
    state.lights_changed = true;
    state.lookat[0] = {0, 127, 0};
    state.lookat[1] = {127, 0, 0};
    // Reads the top through the stack size, so the size must be set first. Slot 0 keeps whatever
    // matrix it held.
    const Matrix4& top = state.modelview_matrix_stack[state.modelview_matrix_stack_size - 1];
    for (std::size_t index = 0; index < state.lookat.size(); ++index) {
        state.lookat_transformed[index] = TransformDirection(state.lookat[index], top);
    }
}

}  // namespace Frelk
