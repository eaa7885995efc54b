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
                                   const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanMask,
                                   std::span<const std::uint8_t> floatUniforms,
                                   const std::array<float, 16>& inverseWorldToView, std::uint64_t key,
                                   PicaGiInstanceCacheEntry& cache) {
    const auto& builder = Builder();
    if (!builder) {
        return {};
    }
    PicaGiInstance instance =
        builder({&geometry, topology, &hookLayout, booleanMask, floatUniforms, &inverseWorldToView, key});
    cache.key = key;
    cache.instance = instance;
    return instance;
}

void SetPicaGiInstanceBuilderForTesting(std::function<PicaGiInstance(const PicaGiInstanceRequest&)> builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
