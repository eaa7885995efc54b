#include "frelk/wexor/shadows/PicaGiInstance.h"

#include <utility>

namespace Frelk::RendererDuomar {

namespace {

std::function<PicaGiInstance(const PicaGiInstanceRequest&)>& Builder() {
    static std::function<PicaGiInstance(const PicaGiInstanceRequest&)> builder;
    return builder;
}

}  // namespace

PicaGiInstance BuildPicaGiInstance(const PicaShadowGeometryView& geometry, PicaSceneTopology topology,
                                   const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanWord,
                                   std::span<const std::uint8_t> floatUniforms,
                                   const std::array<float, 16>& viewToWorld, std::uint64_t key,
                                   PicaGiGeometryCache& cache) {
    if (const auto& builder = Builder()) {
        return builder({&geometry, topology, &hookLayout, booleanWord, floatUniforms, &viewToWorld, key, &cache});
    }
    return {};
}

void SetPicaGiInstanceBuilderForTesting(std::function<PicaGiInstance(const PicaGiInstanceRequest&)> builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
