#pragma once

// Where a generated PICA fragment shader's hook points lie and what it writes: the record every effect
// that edits the text by offsets reads. This is the record alone; the analysis that fills it from a text
// and the usability rule come with the effects that edit shaders.

#include <array>
#include <cstdint>
#include <limits>

#include "frelk/interfaces/PicaFragmentOutputContract.h"

namespace Frelk::RendererDuomar {

// Index into PicaShaderHookLayout::hooks.
enum class PicaShaderHookPoint : std::uint8_t {
    MainDeclaration = 0,
    MainBodyBegin = 1,
    LightingExtension = 2,
    DepthEpilogue = 3,
    ColorWrite = 4,
    MainBodyEnd = 5,
    CombinerEnd = 6,
};

inline constexpr std::uint64_t kPicaShaderHookAbsent = std::numeric_limits<std::uint64_t>::max();

struct PicaTextureSamplingHook {
    std::uint8_t coordinate_set = 255;  // 255: none
    std::uint8_t kind = 0;              // 0 none, 1 flipped planar, 2 projective, 3 shadow 2D
};

struct PicaShaderHookLayout {
    std::uint32_t tag = 10;
    std::uint64_t source_length = 0;  // bytes of the analysed text
    std::array<std::uint64_t, 7> hooks{kPicaShaderHookAbsent, kPicaShaderHookAbsent, kPicaShaderHookAbsent,
                                       kPicaShaderHookAbsent, kPicaShaderHookAbsent, kPicaShaderHookAbsent,
                                       kPicaShaderHookAbsent};
    std::uint32_t features = 0;
    std::uint8_t sampled_units = 0;  // bit t: the sampling of texture unit t was recognised
    std::array<PicaTextureSamplingHook, 3> samplers{};
    PicaFragmentOutputContract outputs{};
};

}  // namespace Frelk::RendererDuomar
