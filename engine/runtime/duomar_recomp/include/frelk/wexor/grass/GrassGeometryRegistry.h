#pragma once
// The grass geometry extracted from a draw's vertex data: its vertices with their transformed texture
// coordinates and a triangle list, shared by every mesh of the same geometry. Its least form: the extraction belongs to
// the grass pass, which is not built yet, so Resolve finds nothing unless a test hook answers.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frelk/wexor/grass/scene/GrassSourceVertex.h"

namespace Frelk::Wexor {

// Where a draw's grass geometry is read from.
struct GrassGeometryStream {
    std::span<const std::uint8_t> bytes;
    std::uint16_t stride = 0;
    std::uint8_t format = 0;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t componentCount = 0;
    std::uint32_t offset = 0;
};

struct GrassGeometryRequest {
    std::uint64_t geometryIdentity = 0;
    std::uint64_t geometryContentVersion = 0;
    bool geometryIdentityAvailable = false;
    std::uint64_t frame = 0;
    GrassGeometryStream position;
    GrassGeometryStream texcoord;
    std::span<const std::uint8_t> indexBytes;
    bool indexed = false;
    bool indicesAre16Bit = false;
    std::int32_t baseVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint8_t topology = 0;
    std::array<float, 6> texcoordTransform{};  // m00 m01 m02 m10 m11 m12
    std::uint8_t texcoordEligibility = 0;
    bool primaryAlphaWanted = false;
    GrassGeometryStream primaryAlpha;  // the fourth component's offset
    float primaryAlphaScale = 1.0f;
};

struct GrassGeometry {
    std::uint64_t identity = 0;
    std::uint64_t content = 0;
    std::uint64_t version = 0;
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;
    std::shared_ptr<const std::vector<float>> weights;  // per-vertex primary alpha; null when not asked for
};

class GrassGeometryRegistry {
public:
    std::optional<GrassGeometry> Resolve(const GrassGeometryRequest& request);
    // Drops all prepared geometry.
    void Clear();
};

}  // namespace Frelk::Wexor
