#pragma once
// The camera and skeleton state of one draw, decoded from its vertex uniform blocks through the transform
// and skeleton layouts the vertex-program analysis found: the inverse view and clip-to-world matrices of
// the current and (when given) the previous uniforms, in the renderer's clip convention (z row negated,
// and the y row too when the block's flip_viewport is set). Total: a layout that cannot be trusted or a
// block that does not hold finite registers leaves the default state with its flags clear.
#include <array>
#include <cstddef>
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

// The cameras inverted last: a frame's draws mostly share one camera (and the previous frame's), so a
// caller that decodes many draws keeps one of these and each camera is inverted once. The results are
// the same with or without it.
struct PicaNativeCameraCache {
    struct Entry {
        std::array<float, 16> projection{};  // in the renderer's clip convention
        std::array<float, 16> view{};
        std::array<float, 16> viewInverse{};
        std::array<float, 16> clipToWorld{};
        bool viewInverseValid = false;
        bool clipToWorldValid = false;
        bool used = false;
    };
    std::array<Entry, 2> entries{};
    std::size_t next = 0;
};

PicaNativeVertexState DecodePicaNativeVertexState(std::span<const std::uint8_t> vertexUniformBytes,
                                                  std::span<const std::uint8_t> previousVertexUniformBytes,
                                                  bool hasPreviousVertexUniforms,
                                                  const RendererDuomar::PicaVertexShaderHookLayout& layout,
                                                  PicaNativeCameraCache* cameras = nullptr);

}  // namespace Frelk::Wexor
