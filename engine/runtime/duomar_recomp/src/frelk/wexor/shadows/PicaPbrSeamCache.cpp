#include "frelk/wexor/shadows/PicaPbrSeamCache.h"

namespace Frelk::RendererDuomar {

PicaPbrSeamResult PicaPbrSeamCache::Resolve(const PicaShadowGeometryView&, const PicaVertexShaderHookLayout&,
                                            std::uint32_t, std::span<const std::uint8_t>, std::uint8_t, bool,
                                            std::uint64_t) {
    ++resolves_;
    PicaPbrSeamResult result;
    result.status = kPicaSeamsIncompatibleStatus;
    return result;
}

}  // namespace Frelk::RendererDuomar
