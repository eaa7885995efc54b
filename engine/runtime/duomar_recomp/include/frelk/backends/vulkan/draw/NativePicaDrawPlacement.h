#pragma once
// A draw's place on its render target: the picture mapping, the viewport and the scissor on the target,
// and whether both cover it whole. They follow only from the framebuffer and target sizes, the effective
// domain and picture kind, the output height and the draw's viewport and scissor registers, which
// consecutive draws nearly always share; the draw recorder's target part keeps the last placement and
// takes it again for a draw of the same inputs. Pure computation, no device; render thread only.
#include <array>
#include <cstdint>
#include <type_traits>

#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"

namespace Frelk {

// Where the draw lands: the mapping, the viewport (x, y, width, height), the scissor (clamped to the
// picture for a UI draw or an opaque picture) and whether viewport and scissor each cover the target.
struct NativePicaDrawPlacement {
    NativePicaPictureMapping mapping;
    std::array<float, 4> viewport{};
    NativePicaRect scissor;
    bool coversTarget = false;
};

// The placement of `draw` on a target of (tw, th); `outputHeight` as MapNativePicaPicture takes it.
NativePicaDrawPlacement PlaceNativePicaDraw(const RendererDuomar::PicaDrawView& draw, std::uint32_t tw,
                                            std::uint32_t th, std::uint32_t outputHeight, std::uint8_t effectiveDomain,
                                            NativePicaPictureKind kind);

// Everything PlaceNativePicaDraw reads, the floats as their bits: equal records are equal inputs (-0 and
// 0, or two NaNs, are told apart), and the record has no padding, so it is compared as bytes.
struct NativePicaDrawPlacementInputs {
    std::array<std::uint32_t, 4> viewportBits{};  // corner x, corner y, width, height
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    std::uint32_t outputHeight = 0;
    std::uint16_t framebufferWidth = 0;
    std::uint16_t framebufferHeight = 0;
    std::array<std::uint16_t, 4> scissor{};  // x1, y1, x2, y2
    std::uint8_t effectiveDomain = 0;
    std::uint8_t kind = 0;
    std::uint8_t scissorMode = 0;
    std::uint8_t zero = 0;
    std::uint32_t zeros = 0;
};
static_assert(sizeof(NativePicaDrawPlacementInputs) == 48);
static_assert(std::has_unique_object_representations_v<NativePicaDrawPlacementInputs>);

// The last placement with its inputs. A draw of the same inputs takes it; any other is placed anew.
class NativePicaDrawPlacementMemo {
public:
    const NativePicaDrawPlacement& Place(const RendererDuomar::PicaDrawView& draw, std::uint32_t tw, std::uint32_t th,
                                         std::uint32_t outputHeight, std::uint8_t effectiveDomain,
                                         NativePicaPictureKind kind);

private:
    NativePicaDrawPlacementInputs inputs_;
    NativePicaDrawPlacement placement_;
    bool held_ = false;
};

}  // namespace Frelk
