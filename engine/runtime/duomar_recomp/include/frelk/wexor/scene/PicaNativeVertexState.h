#pragma once
// The camera and skeleton state of one draw, decoded from its vertex uniform blocks through the transform
// and skeleton layouts the vertex-program analysis found: the inverse view and clip-to-world matrices of
// the current and (when given) the previous uniforms, in the renderer's clip convention (z row negated,
// and the y row too when the block's flip_viewport is set). Total: a layout that cannot be trusted or a
// block that does not hold finite registers leaves the default state with its flags clear.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::Wexor {

struct PicaNativeVertexState {
    RendererDuomar::PicaVertexTransformLayout transformLayout;
    std::array<float, 16> viewInverse{};  // column-major, as every matrix here
    std::array<float, 16> previousViewInverse{};
    std::array<float, 16> clipToWorld{};
    std::array<float, 16> previousClipToWorld{};
    bool transformLayoutValid = false;
    bool transformPresent = false;
    bool viewInverseValid = false;
    bool clipToWorldValid = false;
    bool skinned = false;
    bool previousTransformPresent = false;
    bool previousViewInverseValid = false;
    bool previousClipToWorldValid = false;
    bool previousSkinned = false;
    RendererDuomar::PicaVertexSkeletonLayout skeletonLayout;
    std::uint8_t influenceCount = 0;
    std::uint8_t previousInfluenceCount = 0;
    bool skeletonLayoutValid = false;
    bool skeletonPresent = false;
    bool previousSkeletonPresent = false;
};

PicaNativeVertexState DecodePicaNativeVertexState(std::span<const std::uint8_t> vertexUniformBytes,
                                                  std::span<const std::uint8_t> previousVertexUniformBytes,
                                                  bool hasPreviousVertexUniforms,
                                                  const RendererDuomar::PicaVertexShaderHookLayout& layout);

}  // namespace Frelk::Wexor
