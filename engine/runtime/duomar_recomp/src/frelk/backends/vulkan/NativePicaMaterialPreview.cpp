/*
 * Overlays preview parameters on a copy of the material, so the shared original is never written;
 * a null material, an absent preview or equal parameters return the given pointer without
 * allocating.
 */
#include "frelk/backends/vulkan/NativePicaMaterialPreview.h"

#include <utility>

namespace Frelk {

std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> PreviewedNativePicaMaterial(
    std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> material,
    const std::optional<RendererDuomar::PicaPbrMaterialParameters>& preview) {
    if (material == nullptr || !preview || *preview == material->parameters) {
        return material;
    }
    auto previewed = std::make_shared<::Wexor::Renderer::VavarePbrMaterial>(*material);
    previewed->parameters = *preview;
    return previewed;
}

}  // namespace Frelk
