#include "frelk/wexor/shadows/PicaDirectionalShadowReceiverUniforms.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk::RendererDuomar {
namespace {

float Clamped(float value, float low, float high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : low;
}

void PackLayout(const std::array<float, 16>& viewToWorld, const VirtualShadowLayout& layout,
                const VirtualShadowPageTable& pageTable, PicaVirtualShadowLayoutUniforms& out) {
    out.input_to_light = Wexor::MultiplyDirectionalShadowMatrices(layout.lightMatrix, viewToWorld);
    const std::uint32_t count = std::min(layout.levelCount, kVirtualShadowMaxLevels);
    out.camera_light = {layout.focusXy[0], layout.focusXy[1], layout.focusDepth, static_cast<float>(count)};
    for (std::uint32_t i = 0; i < kVirtualShadowMaxLevels; ++i) {
        const VirtualShadowLevel& level = layout.levels[i];
        out.levels[i] = i < count ? std::array<float, 4>{static_cast<float>(level.originX),
                                                         static_cast<float>(level.originY), level.pageSize, 0.0f}
                                  : std::array<float, 4>{};
    }
    out.page_table = pageTable;
}

}  // namespace

PicaDirectionalShadowReceiverUniforms PackPicaDirectionalShadowReceiverUniforms(
    const std::array<float, 16>& viewToWorld, const PicaDirectionalShadowHistoryState& history) {
    PicaDirectionalShadowReceiverUniforms uniforms{};
    PackPicaDirectionalShadowReceiverUniforms(viewToWorld, history, uniforms);
    return uniforms;
}

void PackPicaDirectionalShadowReceiverUniforms(const std::array<float, 16>& viewToWorld,
                                               const PicaDirectionalShadowHistoryState& history,
                                               PicaDirectionalShadowReceiverUniforms& uniforms) {
    const PicaDirectionalShadowOlderLayout* older = history.olderLayout.get();
    const bool blended = history.weight < 1.0f && older != nullptr && older->layout.levelCount > 0;
    const std::uint32_t side = history.displayedLayout.resolution;
    const float across = static_cast<float>(std::max<std::uint32_t>(history.layoutsAcross, 1));
    const float sideTexels = static_cast<float>(side);
    const float inverseSide = side != 0 ? 1.0f / sideTexels : 0.0f;

    uniforms.shadow_state = {Clamped(history.strength, 0.0f, 4.0f), side != 0 ? 1.0f / (sideTexels * across) : 0.0f,
                             history.displayedLayout.maximumDistance, std::max(history.bias, 0.0f)};
    // receiver.w belongs to the binding, which writes the light mask after packing.
    uniforms.receiver = {Clamped(history.normalBias, 0.0f, 10.0f), history.contactValid ? 1.0f : 0.0f, 0.0f,
                         uniforms.receiver[3]};
    uniforms.extent = {side, side, std::min<std::uint32_t>(history.pcfRadius, kPicaDirectionalShadowMaxPcfRadius),
                       1u | (blended ? 2u : 0u)};
    uniforms.dissolve = {blended ? Clamped(history.weight, 0.0f, 1.0f) : 1.0f, inverseSide,
                         static_cast<float>(history.displayedColumn) * sideTexels,
                         blended ? static_cast<float>(older->column) * sideTexels : 0.0f};
    uniforms.contact_projection = history.contactValid
                                      ? Wexor::MultiplyDirectionalShadowMatrices(history.contactMatrix, viewToWorld)
                                      : std::array<float, 16>{};
    PackLayout(viewToWorld, history.displayedLayout, history.pageTable, uniforms.layouts[0]);
    if (blended) {
        PackLayout(viewToWorld, older->layout, older->pageTable, uniforms.layouts[1]);
    } else {
        uniforms.layouts[1] = {};
    }
}

}  // namespace Frelk::RendererDuomar
