#pragma once
// The UV-seam data of a PBR material drawn on a draw's packed geometry: per-triangle seam records the
// fragment shader reads from a storage buffer to blend the material's maps across texture seams. One cache
// is kept per persistent geometry (with the geometry's GPU buffers) so that the seams are found once per
// geometry content; a draw of transient geometry resolves through a cache of its own.
//
// The seam builder is not part of this renderer yet: every resolve answers without seam data, with the
// status that tells the material editor why, and the draw goes on without seams.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"

namespace Frelk::RendererDuomar {

// The status of a resolve that found no seam data to give.
inline constexpr const char* kPicaSeamsIncompatibleStatus =
    "Unavailable: native geometry or shader contract is incompatible";

struct PicaPbrSeamResult {
    std::shared_ptr<const std::vector<std::uint8_t>> data;  // null or empty: no seam data
    std::string status;
    float strength = 0.0f;

    bool HasData() const { return data != nullptr && !data->empty(); }
};

// The key of a persistent geometry's seams: its layout hash spread over the word, then its content.
constexpr std::uint64_t PicaPbrSeamKey(std::uint64_t layoutHash, std::uint64_t contentVersion) {
    return (layoutHash * 0x9e3779b97f4a7c15ull) ^ contentVersion;
}

class PicaPbrSeamCache {
public:
    // `key` is PicaPbrSeamKey of a persistent geometry, 0 for geometry that is not kept (nothing cached).
    // `triangleList` tells whether the geometry's topology is a list of separate triangles.
    PicaPbrSeamResult Resolve(const PicaShadowGeometryView& geometry, const PicaVertexShaderHookLayout& hooks,
                              std::uint32_t boolUniforms, std::span<const std::uint8_t> floatUniforms,
                              std::uint8_t materialKind, bool triangleList, std::uint64_t key);

    // How many resolves this cache answered; a test hook for where the draw path keeps its caches.
    std::uint64_t ResolveCount() const { return resolves_; }

private:
    std::uint64_t resolves_ = 0;
};

}  // namespace Frelk::RendererDuomar
