#pragma once
// The world-space instance of a draw's prepared geometry that global illumination and the water surfaces
// read: its triangles, each with the material identity it was drawn with, and the key it was built for.
//
// The surface lighting layer is not part of this renderer yet, so the builder answers an empty instance,
// unless a test scripted one.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"

namespace Frelk::RendererDuomar {

struct PicaGiTriangle {
    std::array<std::array<float, 3>, 3> positions{};  // world space
    std::uint64_t materialIdentity = 0;
};

struct PicaGiInstance {
    std::uint64_t key = 0;
    std::vector<PicaGiTriangle> triangles;

    bool Empty() const { return triangles.empty(); }
};

// The last instance built for a draw's geometry, reused while its key holds.
struct PicaGiInstanceCacheEntry {
    std::uint64_t key = 0;
    PicaGiInstance instance;
};

struct PicaGiInstanceRequest {
    const PicaShadowGeometryView* geometry = nullptr;
    PicaSceneTopology topology = PicaSceneTopology::TriangleList;
    const PicaVertexShaderHookLayout* hookLayout = nullptr;
    std::uint32_t booleanMask = 0;
    std::span<const std::uint8_t> floatUniforms;
    const std::array<float, 16>* inverseWorldToView = nullptr;
    std::uint64_t key = 0;
};

// An empty instance when the geometry cannot be transformed.
PicaGiInstance BuildPicaGiInstance(const PicaShadowGeometryView& geometry, PicaSceneTopology topology,
                                   const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanMask,
                                   std::span<const std::uint8_t> floatUniforms,
                                   const std::array<float, 16>& inverseWorldToView, std::uint64_t key,
                                   PicaGiInstanceCacheEntry& cache);

// Replaces the builder until it is reset with an empty function (tests only; not thread-safe).
void SetPicaGiInstanceBuilderForTesting(std::function<PicaGiInstance(const PicaGiInstanceRequest&)> builder);

}  // namespace Frelk::RendererDuomar
