#pragma once
// The positions of a draw's vertices on the CPU, transformed as the draw's own vertex program transforms
// them. The vertex-program analysis recorded where the program keeps its view and model rows and its
// skinning constants (the hook layout's transform, skeleton and surface records); a pose reads them out of
// the draw's float uniforms once, and then places one vertex at a time: rigidly through the model and view
// rows, or with linear-blend skinning of up to four bones. `extra` is multiplied in front of the view rows
// (the identity for view space, the camera's inverse view for world space).
//
// A pose is large (its 96 bone matrices are combined with the view on first use) and is built on the stack
// per draw. It borrows the uniforms, which must outlive it.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryMatrix.h"

namespace Frelk::RendererDuomar::VertexGeometry {

inline constexpr std::size_t kPoseBoneSlots = 96;

// Whether the draw skins: the skeleton record is complete and its skinning bit is set in `bools`.
bool PoseSkinned(const PicaVertexShaderHookLayout& layout, std::uint32_t bools);

// Whether a skinning draw's surface record holds what its pose reads (the skinned-normal constants and the
// position scale).
bool PoseSurfaceUsable(const PicaVertexSurfaceLayout& surface);

struct Pose {
    Pose(const PicaVertexShaderHookLayout& layout, std::uint32_t bools, std::span<const std::uint8_t> uniforms,
         const Matrix4& extra);

    // The vertex at `position` (x, y, z, w of the position input), its bone indices and weights as the
    // program reads them. False when the pose is invalid, a bone index is unusable or its rows cannot be
    // read, or a result is not finite; `out` is written only on success and in that last case.
    bool Position(const std::array<float, 4>& position, const std::array<float, 4>& bone_indices,
                  const std::array<float, 4>& bone_weights, std::array<float, 3>& out);

    bool valid = false;
    bool skinned = false;
    bool weighted = false;
    const PicaVertexSkeletonLayout* skeleton = nullptr;  // null when the record is not available
    std::span<const std::uint8_t> uniforms;
    Matrix4 view_matrix{};   // extra x the view rows
    Matrix4 model_matrix{};  // the model rows
    std::array<Matrix4, kPoseBoneSlots> bone_matrices{};
    std::array<bool, kPoseBoneSlots> bone_ready{};
    std::array<bool, 4> influence_active{true, false, false, false};
    std::uint8_t influence_count = 1;
    float position_scale = 1.0f;
    float bone_index_scale = 1.0f;
    float bone_weight_scale = 1.0f;

private:
    bool Build(const PicaVertexShaderHookLayout& layout, std::uint32_t bools, const Matrix4& extra);
    const Matrix4* Bone(std::uint32_t offset);
};

}  // namespace Frelk::RendererDuomar::VertexGeometry
