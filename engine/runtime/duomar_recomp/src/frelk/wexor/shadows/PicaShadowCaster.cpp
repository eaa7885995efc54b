#include "frelk/wexor/shadows/PicaShadowCaster.h"

#include <utility>

namespace Frelk::RendererDuomar {

namespace {

std::function<VirtualShadowCaster(const PicaShadowCasterRequest&)>& Builder() {
    static std::function<VirtualShadowCaster(const PicaShadowCasterRequest&)> builder;
    return builder;
}

}  // namespace

VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView& geometry,
                                          const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanWord,
                                          std::span<const std::uint8_t> floatUniforms,
                                          const std::array<float, 16>& inverseView, std::uint64_t key,
                                          PicaShadowCasterCache&, PicaShadowCasterAnchor* anchor) {
    if (const auto& builder = Builder()) {
        return builder({&geometry, &hookLayout, booleanWord, floatUniforms, &inverseView, key, anchor});
    }
    return {};
}

void SetPicaShadowCasterBuilderForTesting(std::function<VirtualShadowCaster(const PicaShadowCasterRequest&)> builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
