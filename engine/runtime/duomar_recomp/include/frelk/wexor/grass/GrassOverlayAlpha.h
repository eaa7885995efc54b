#pragma once
// How a mask surface's alpha is sampled, so that overlay draws over grass terrain thin the grass beneath
// them the way the scene shows them. The evaluation of the combiner stages belongs to the placement,
// which is not built yet: its least forms know neither the primary alpha nor the required inputs (test
// hooks script them), while the version is real.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

struct GrassOverlayAlpha {
    // Loads the mask images on demand (the grass system calls it with the overlay).
    std::function<void(GrassOverlayAlpha&)> sampler;
    std::array<std::array<std::uint32_t, 4>, 7> tevStageWords{};         // six stages, then the buffer control word
    std::array<std::array<float, 4>, 7> tevStageConstants{};             // six constants, then the buffer colour
    std::array<std::shared_ptr<const GrassScalarMask>, 4> maskImages{};  // red, green, blue, alpha
    std::uint8_t wrapS = 1;
    std::uint8_t wrapT = 1;
    bool linearFilter = false;
    bool translucent = false;
    bool alphaTestEnabled = false;
    std::uint8_t alphaTestFunction = 0;
    std::uint8_t alphaTestReference = 0;
    std::uint64_t version = 0;
    bool supported = true;
    GrassMaskRule rule;
    std::shared_ptr<const GrassScalarMask> ruleImage;
};

// Bit 0 known, bits 8..15 the attribute location (0xFF none), bits 32..63 the float scale. Least form:
// unknown (0) unless a test hook answers.
std::uint64_t DecodeGrassOverlayPrimaryAlpha(const RendererDuomar::PicaVertexShaderHookLayout& layout,
                                             std::span<const std::uint8_t> vertexUniformBytes);

// Bit 0 evaluable, bit 8 the primary alpha, bits 16..18 the texture's red, green and blue. Least form:
// not evaluable (0) unless a test hook answers.
std::uint64_t GrassOverlayRequiredAlphaInputs(const GrassOverlayAlpha& overlay);

// FNV-1a-64 over the overlay's combiner words and constants, wraps, filter, blend and alpha-test state, its
// rule's mode, channel, levels and target, and the texture hash.
std::uint64_t GrassOverlayAlphaVersion(const GrassOverlayAlpha& overlay, std::uint64_t textureHash);

}  // namespace Frelk::Wexor
