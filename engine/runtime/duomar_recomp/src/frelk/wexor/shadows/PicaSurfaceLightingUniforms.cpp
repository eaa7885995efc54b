#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"

#include <utility>

namespace Frelk::RendererDuomar {
namespace {

PicaSurfaceLightingUniformsBuilder& Builder() {
    static PicaSurfaceLightingUniformsBuilder builder;
    return builder;
}

}  // namespace

std::optional<PicaSurfaceLightingUniforms> BuildPicaSurfaceLightingUniforms(const PicaSurfaceLightingRequest& request) {
    if (const PicaSurfaceLightingUniformsBuilder& builder = Builder()) {
        return builder(request);
    }
    return std::nullopt;
}

void SetPicaSurfaceLightingUniformsBuilderForTesting(PicaSurfaceLightingUniformsBuilder builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
