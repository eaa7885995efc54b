#pragma once
// How a grass surface is lit: the draw's native lights as world directions, ambient and fog, so blades
// are shaded like the ground they grow on. Its least form: the shading pass that decodes the draw's
// lighting is not built yet, so every surface gets the defaults below.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk::Wexor {

struct GrassShadingEnvironment {
    std::uint32_t lightCount = 0;
    std::array<std::array<float, 3>, 3> lightDirections{};  // world space, towards the light
    std::array<std::array<float, 3>, 3> lightColors{};      // 0..1
    std::array<float, 3> ambient{1.0f, 1.0f, 1.0f};
    bool fogEnabled = false;
    std::array<float, 3> fogColor{};
};

// `inverseWorldToView` is column-major.
GrassShadingEnvironment DecodeGrassShadingEnvironment(std::span<const std::uint8_t> vertexUniformBytes,
                                                      std::span<const std::uint8_t> fragmentUniformBytes,
                                                      const RendererDuomar::PicaFragmentFeatureView& features,
                                                      const std::array<float, 16>& inverseWorldToView);

}  // namespace Frelk::Wexor
