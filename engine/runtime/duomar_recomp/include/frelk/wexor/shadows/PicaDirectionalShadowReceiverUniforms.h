#pragma once
// The receiver block of the directional virtual shadow map (`PicaVirtualShadowReceiver`, set 0, binding 12,
// std140) as the receiving shaders read it: the frame's filter values, the contact-shadow projection and the
// displayed and older layouts with their page tables, all in the receiver's view space. Packed from a
// directional shadow history; packing never fails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frelk/wexor/shadows/PicaDirectionalShadowHistoryState.h"

namespace Frelk::RendererDuomar {

struct PicaVirtualShadowLayoutUniforms {
    std::array<float, 16> input_to_light{};  // the layout's light matrix x view-to-world
    std::array<float, 4> camera_light{};     // light-space focus x, y and depth; w the level count
    // Per level: window origin cell x and y, page size in world units, 0; levels past the count zero.
    std::array<std::array<float, 4>, kVirtualShadowMaxLevels> levels{};
    // Entry level x 64 + row x 8 + column: 0 unmapped, 0xFFFFFFFF an empty page, else physical page + 1.
    VirtualShadowPageTable page_table{};
};
using PicaVirtualShadowLayout = PicaVirtualShadowLayoutUniforms;
static_assert(sizeof(PicaVirtualShadowLayoutUniforms) == 2800);

struct PicaDirectionalShadowReceiverUniforms {
    // Strength 0..4; 1 / (atlas side x layouts across); maximum distance; receiver depth bias per level.
    std::array<float, 4> shadow_state{};
    // Normal bias in texels 0..10; 1 with a valid contact shadow; 0; the light mask (set by the binding).
    std::array<float, 4> receiver{};
    // Atlas side twice; PCF radius (at most 2); bit 0 shadows on, bit 1 an older layout is blended.
    std::array<std::uint32_t, 4> extent{};
    // Displayed layout's weight (1 without an older one); 1 / side; displayed and older columns x side.
    std::array<float, 4> dissolve{};
    std::array<float, 16> contact_projection{};                // contact matrix x view-to-world, zero without contact
    std::array<PicaVirtualShadowLayoutUniforms, 2> layouts{};  // displayed, older (zero unless blended)
};
static_assert(sizeof(PicaDirectionalShadowReceiverUniforms) == 5728);
static_assert(offsetof(PicaDirectionalShadowReceiverUniforms, contact_projection) == 64);
static_assert(offsetof(PicaDirectionalShadowReceiverUniforms, layouts) == 128);

inline constexpr std::uint32_t kPicaDirectionalShadowMaxPcfRadius = 2;

// The block for a receiver with that view-to-world matrix.
PicaDirectionalShadowReceiverUniforms PackPicaDirectionalShadowReceiverUniforms(
    const std::array<float, 16>& viewToWorld, const PicaDirectionalShadowHistoryState& history);
// Fills every member of `uniforms` in place but receiver.w, which holds the binding's light mask.
void PackPicaDirectionalShadowReceiverUniforms(const std::array<float, 16>& viewToWorld,
                                               const PicaDirectionalShadowHistoryState& history,
                                               PicaDirectionalShadowReceiverUniforms& uniforms);
// The same block as upload bytes (replacing `bytes`), with `receiverW` as receiver.w: written once, page
// tables straight from the history, for the binding of every receiving draw.
void PackPicaDirectionalShadowReceiverBytes(const std::array<float, 16>& viewToWorld,
                                            const PicaDirectionalShadowHistoryState& history, float receiverW,
                                            std::vector<std::uint8_t>& bytes);

}  // namespace Frelk::RendererDuomar
