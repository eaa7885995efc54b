#pragma once
// Everything that decides an overlay draw's final alpha, so that overlay draws over grass ground thin the
// grass beneath them the way the scene shows them: the draw's six combiner stages as far as alpha goes,
// its constant and buffer colours, its texture's channel masks, wrap and filter, the blend and alpha-test
// state and the overlay texture's mask rule. Built once per overlay draw by the grass surface resolver;
// immutable once its texture sampler has run (see ResolveGrassOverlayTextures). Free functions, no state.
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
    // Fills the channel masks and the custom mask from the texture source cache; emptied once it ran.
    std::function<void(GrassOverlayAlpha&)> sampler;
    // Six stages of {source, operand, combiner, scale} words, then the buffer control word and the three
    // register words after it (read by nothing but the version).
    std::array<std::array<std::uint32_t, 4>, 7> tevStageWords{};
    std::array<std::array<float, 4>, 7> tevStageConstants{};             // six constants, then the buffer colour
    std::array<std::shared_ptr<const GrassScalarMask>, 4> maskImages{};  // red, green, blue, alpha; missing reads 0
    std::uint8_t wrapS = 1;                                              // a GrassTextureWrap
    std::uint8_t wrapT = 1;
    bool linearFilter = false;
    bool translucent = false;
    bool alphaTestEnabled = false;
    std::uint8_t alphaTestFunction =
        0;  // never, always, equal, not equal, less, less or equal, greater, greater or equal
    std::uint8_t alphaTestReference = 0;
    std::uint64_t version = 0;
    bool supported = true;
    GrassMaskRule rule;
    std::shared_ptr<const GrassScalarMask> ruleImage;  // the mask of the rule's channel, in custom mode only
};

// Bits of the required-inputs word.
inline constexpr std::uint32_t kGrassOverlayInputsSupported = 1u << 0;
inline constexpr std::uint32_t kGrassOverlayInputsPrimaryAlpha = 1u << 8;
inline constexpr std::uint32_t kGrassOverlayInputsTextureRed = 1u << 16;  // then green, blue, alpha

// Where an overlay vertex's primary-colour alpha comes from, packed as one word: bit 0 valid, bits 8..15
// the input register (0xFF none: the alpha is the scale alone), bits 32..63 the scale's float bits.
inline constexpr std::uint8_t kGrassOverlayNoPrimaryRegister = 0xFF;
std::uint64_t PackGrassOverlayPrimaryAlpha(bool valid, std::uint8_t inputRegister, float scale);
// Not valid, no register, scale 1.
std::uint64_t DefaultGrassOverlayPrimaryAlpha();

// Reads the hooked vertex program's surface layout and the draw's vertex uniforms (bytes 0..3 the boolean
// uniforms, float register r at byte 80 + 16 r); the default when the layout is not available, the block
// is shorter than 1,616 bytes or the scale is not finite.
std::uint64_t DecodeGrassOverlayPrimaryAlpha(const RendererDuomar::PicaVertexShaderHookLayout& layout,
                                             std::span<const std::uint8_t> vertexUniformBytes);

// The inputs the final alpha depends on: bit 0 fully supported, bit 8 the primary alpha, bits 16..19 the
// texture's red, green, blue and alpha. 1 for an overlay neither translucent nor alpha-tested.
std::uint32_t GrassOverlayRequiredAlphaInputs(const GrassOverlayAlpha& overlay);

// False in mode "Off", true in mode "Custom", otherwise the supported flag.
bool GrassOverlayCanCover(const GrassOverlayAlpha& overlay);

// FNV-1a-64 of everything that decides the coverage and of the texture hash; never 0.
std::uint64_t GrassOverlayAlphaVersion(const GrassOverlayAlpha& overlay, std::uint64_t textureHash);

}  // namespace Frelk::Wexor
