#pragma once
// The surface lighting block of a draw (the 2,992-byte std140 block at binding 16 of the native PICA
// layout), built from the draw's hooked vertex program and uniforms, its light binding, the scene's
// environment lighting, the draw's surface lighting view and its point-shadow assignment.
//
// The surface lighting layer is not part of this renderer yet, so the builder answers nothing: the draw
// carries no surface lighting block. A test hook stands in for the builder.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/shadows/PicaPointShadowAssignment.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

namespace Frelk::RendererDuomar {

inline constexpr std::size_t kPicaSurfaceLightingUniformBytes = 2992;

struct PicaSurfaceLightingRequest {
    const PicaVertexShaderHookLayout* hooks = nullptr;  // never null
    std::uint32_t boolUniforms = 0;
    std::span<const std::uint8_t> floatUniforms;
    const PicaNativeLightBinding* lightBinding = nullptr;     // never null
    const PicaEnvironmentLighting* environment = nullptr;     // never null
    const PicaSurfaceLightingView* view = nullptr;            // none without a usable camera matrix
    const PicaPointShadowAssignment* pointShadows = nullptr;  // none without a receiver
};

using PicaSurfaceLightingUniforms = std::array<std::uint8_t, kPicaSurfaceLightingUniformBytes>;

std::optional<PicaSurfaceLightingUniforms> BuildPicaSurfaceLightingUniforms(const PicaSurfaceLightingRequest& request);

// Replaces the builder until it is reset with an empty function (tests only; not thread-safe).
using PicaSurfaceLightingUniformsBuilder =
    std::function<std::optional<PicaSurfaceLightingUniforms>(const PicaSurfaceLightingRequest&)>;
void SetPicaSurfaceLightingUniformsBuilderForTesting(PicaSurfaceLightingUniformsBuilder builder);

}  // namespace Frelk::RendererDuomar
