#pragma once
// The diffuse GI input adapter's per-frame values: the GI depth camera built from the PICA camera (jitter
// removed), the rigid current-to-previous view transform derived from the temporal reprojection, the
// kernel's 64-byte push constants, and the CPU form of what one work texel receives from the kernel
// (DiffuseGiAdapterShader.h). Pure; failures are an invalid transform, never an exception.
#include <array>
#include <cstdint>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalViewState.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/gi/DepthCamera.h"
#include "frelk/wexor/gi/DiffuseGiPass.h"

namespace Frelk::Wexor {

// The kernel's AdapterParams block.
struct DiffuseGiAdapterParams {
    std::array<std::uint32_t, 4> extent{};  // guide width, guide height, work width, work height
    std::array<std::uint32_t, 4> scale{};   // work factor, phase, depth encoding (1 or 3), flags
    std::array<float, 4> depth{};           // near, far, 0, 0
    std::array<float, 4> motion{};          // motion scale from guide UV to work UV, 0, 0
};
static_assert(sizeof(DiffuseGiAdapterParams) == 64);

inline constexpr std::uint32_t kDiffuseGiGuideOutputs = 1u;    // flag bit 0
inline constexpr std::uint32_t kDiffuseGiShadingOutputs = 2u;  // flag bit 1

struct DiffuseGiCurrentToPreviousTransform {
    bool valid = false;
    std::array<double, 9> rotation{};  // row by row
    std::array<double, 3> translation{};
};

Renderer::DiffuseGi::DepthCamera DiffuseGiGuideCamera(const PicaPerspectiveCameraState& camera,
                                                      PicaSurfaceCoordinates coordinates, bool linearDepth,
                                                      const std::array<float, 2>& jitter);

// M = P^-1 * F * G * P in double precision, accepted only as a rigid motion; invalid for a singular P.
DiffuseGiCurrentToPreviousTransform DiffuseGiCurrentToPrevious(const std::array<float, 16>& projection,
                                                               const TemporalViewState& temporal);

// The inverse of a column-major 4 x 4 matrix by Gauss-Jordan elimination with partial pivoting; false
// when a pivot is 1e-30 or less in magnitude or not finite.
bool InvertDiffuseGiMatrix(const std::array<double, 16>& matrix, std::array<double, 16>& inverse);

DiffuseGiAdapterParams MakeDiffuseGiAdapterParams(const Renderer::DiffuseGi::PassExtent& extent,
                                                  const Renderer::DiffuseGi::DepthCamera& camera, bool shading);

// What one work texel receives (buffers 0-4, 7, 8 and 9 of the GI pass).
struct DiffuseGiAdapterTexel {
    float depth = 0.0f;                    // depth_out: the stored depth
    std::uint32_t cls = 0;                 // class_out: 0 no data, 1 surface, 3 sky
    std::array<float, 4> radiance{};       // radiance_out
    std::array<float, 4> normal{};         // normal_out: n and 1 when n is non-zero
    std::array<float, 2> motion{};         // motion_out
    std::array<std::uint32_t, 2> guide{};  // guide_out: bits of the linear depth and the normal code
    std::uint32_t shadingGuide = 0;        // shading_guide_out
    std::array<float, 4> shading{};        // shading_out
};

DiffuseGiAdapterTexel DiffuseGiAdapterTexelF32(const DiffuseGiAdapterParams& params, float storedDepth,
                                               const std::array<std::uint32_t, 4>& geometryGuide,
                                               const std::array<float, 4>& surfaceGuide,
                                               const std::array<float, 2>& motion,
                                               const std::array<float, 4>& normalGuide);

// The GI normal code of a normal (0 for a zero or non-finite one), and the PICA geometry guide's normal.
std::uint32_t DiffuseGiEncodeNormal(const std::array<float, 3>& normal);
std::array<float, 3> PicaGeometryDecodeNormal(std::uint32_t code);

}  // namespace Frelk::Wexor
