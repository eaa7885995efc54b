#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

#include <utility>

namespace Frelk::RendererDuomar {
namespace {

PicaSurfaceShadowReceiverBindingBuilder& BindingBuilder() {
    static PicaSurfaceShadowReceiverBindingBuilder builder;
    return builder;
}

}  // namespace

void AssignPicaSurfaceRim(PicaSurfaceLightingUniforms&, const PicaRimLightSettings&) {}

void AssignPicaSurfaceWater(PicaSurfaceLightingUniforms&, const PicaSurfaceWaterRequest&) {}

std::optional<PicaSurfaceShadowReceiverBinding> BuildPicaSurfaceShadowReceiverBinding(
    const PicaSurfaceShadowReceiverRequest& request) {
    if (const PicaSurfaceShadowReceiverBindingBuilder& builder = BindingBuilder()) {
        return builder(request);
    }
    return std::nullopt;
}

void SetPicaSurfaceShadowReceiverBindingBuilderForTesting(PicaSurfaceShadowReceiverBindingBuilder builder) {
    BindingBuilder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
