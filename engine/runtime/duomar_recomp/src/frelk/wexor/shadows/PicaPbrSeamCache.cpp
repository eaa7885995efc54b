#include "frelk/wexor/shadows/PicaPbrSeamCache.h"

#include <utility>

namespace Frelk::RendererDuomar {
namespace {

PicaPbrSeamResolver& Resolver() {
    static PicaPbrSeamResolver resolver;
    return resolver;
}

}  // namespace

PicaPbrSeamResult PicaPbrSeamCache::Resolve(const PicaShadowGeometryView& geometry, const PicaVertexShaderHookLayout&,
                                            std::uint32_t, std::span<const std::uint8_t>, std::uint8_t, bool,
                                            std::uint64_t key) {
    ++resolves_;
    if (const PicaPbrSeamResolver& resolver = Resolver()) {
        return resolver(geometry, key);
    }
    PicaPbrSeamResult result;
    result.status = kPicaSeamsIncompatibleStatus;
    return result;
}

void SetPicaPbrSeamResolverForTesting(PicaPbrSeamResolver resolver) {
    Resolver() = std::move(resolver);
}

}  // namespace Frelk::RendererDuomar
