/*
 * Works out on the CPU whether a draw reaches all four edges of the viewport, by transforming its
 * vertices as the vertex program's layout describes. The model, view and projection rows come from
 * the float registers, and the positions from the draw's bound vertex bytes. The extremes of the
 * projected vertices are then compared with the clip-space edges; the triangles between them are
 * not examined. Whatever cannot be evaluated, such as an unsupported layout, active skinning,
 * unreadable data or a vertex not in front of the eye, gives false.
 */
#include "frelk/wexor/scene/PicaDrawGeometryCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace Frelk::RendererDuomar {
namespace {

using Matrix = std::array<std::array<float, 4>, 4>;

constexpr std::uint8_t kFloatFormat = 3;
// Slightly below 1, so that a quad meant to end exactly on the edge still counts after rounding.
constexpr float kCoverageEdge = 0.999f;
constexpr double kMinimumClipW = 0.000001;

// The limits keep each matrix within 96 registers: 92 + 4 and 93 + 3 both end at 96.
bool TransformUsable(const PicaVertexTransformLayout& layout) {
    return layout.operation == 1 && layout.projection_rows == 4 && layout.view_rows == 3 && layout.model_rows == 3 &&
           layout.projection_first_uniform <= 92 && layout.view_first_uniform <= 93 &&
           layout.model_first_uniform <= 93 && layout.position_input <= 15 && layout.normal_input <= 15;
}

// The limit of 15 on the enable uniform also keeps the later shift of the boolean word in range.
bool SkeletonUsable(const PicaVertexSkeletonLayout& layout) {
    return layout.operation == 1 && layout.enable_boolean_uniform <= 15 &&
           (layout.multiple_influence_boolean_uniform < 16 || layout.multiple_influence_boolean_uniform == 255) &&
           layout.palette_first_uniform <= 93 && layout.rows_per_matrix == 3 && layout.bone_index_input <= 15 &&
           layout.bone_weight_input <= 15 && layout.maximum_influences >= 1 && layout.maximum_influences <= 4;
}

std::optional<float> ReadFloat(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    // Subtracting from the size instead of adding to the offset keeps the test right for offsets
    // near the 64-bit limit.
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    float value = 0.0f;
    // The bytes may be unaligned for a float, so they are copied rather than read through a cast
    // pointer.
    std::memcpy(&value, bytes.data() + offset, 4);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// `count` registers from `first` as matrix rows; rows beyond them stay (0, 0, 0, 1).
std::optional<Matrix> ReadRows(std::span<const std::uint8_t> registers, std::uint32_t first, std::uint32_t count) {
    Matrix rows{};
    rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::uint32_t r = 0; r < count; ++r) {
        for (std::uint32_t c = 0; c < 4; ++c) {
            // A register is 16 bytes of four floats: with first = 8, row 1, column 2 lies at 16 *
            // 9 + 8 = 152.
            const auto value = ReadFloat(registers, 16ull * (first + r) + 4ull * c);
            if (!value) return std::nullopt;
            rows[r][c] = *value;
        }
    }
    return rows;
}

double Dot(const std::array<float, 4>& row, const std::array<float, 4>& v) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i)
        sum += double{row[i]} * double{v[i]};
    return sum;
}

struct PositionSource {
    const PicaVertexAttributeView* attribute = nullptr;
    const PicaVertexBindingView* binding = nullptr;
};

// The result points into the draw's own attribute and binding lists and is valid only as long as
// they are. The first entry that matches wins.
std::optional<PositionSource> FindPosition(const PicaDrawView& draw, std::uint8_t location) {
    PositionSource source;
    for (const PicaVertexAttributeView& attribute : draw.vertexAttributes) {
        if (attribute.location == location) {
            source.attribute = &attribute;
            break;
        }
    }
    if (source.attribute == nullptr || source.attribute->format != kFloatFormat ||
        source.attribute->componentCount < 2 || source.attribute->componentCount > 4) {
        return std::nullopt;
    }
    for (const PicaVertexBindingView& binding : draw.vertexBindings) {
        if (binding.binding == source.attribute->binding) {
            source.binding = &binding;
            break;
        }
    }
    // With per-instance data or a zero stride the position would not advance from vertex to
    // vertex.
    if (source.binding == nullptr || source.binding->perInstance || source.binding->stride == 0) return std::nullopt;
    return source;
}

std::uint64_t IndexCount(const PicaDrawView& draw) {
    // An odd byte at the end is dropped: 7 bytes hold three 16-bit indices.
    return draw.indicesAre16Bit ? draw.indexBytes.size() / 2 : draw.indexBytes.size();
}

std::uint32_t IndexAt(const PicaDrawView& draw, std::uint32_t i) {
    if (!draw.indicesAre16Bit) return draw.indexBytes[i];
    // The low byte comes first: 0x34, 0x12 gives 0x1234.
    return static_cast<std::uint32_t>(draw.indexBytes[2 * i] | (draw.indexBytes[2 * i + 1] << 8));
}

}  // namespace

namespace VertexGeometry {

std::array<float, 3> Transform(const Matrix& rows, const std::array<float, 4>& position) {
    return {static_cast<float>(Dot(rows[0], position)), static_cast<float>(Dot(rows[1], position)),
            static_cast<float>(Dot(rows[2], position))};
}

}  // namespace VertexGeometry

bool PicaDrawGeometryCoversViewport(const PicaDrawView& draw, std::uint32_t booleans,
                                    std::span<const std::uint8_t> floatRegisters, std::uint32_t maxVertices) {
    const PicaVertexShaderHookLayout& hook = draw.temporalVertexProgram.hook_layout;
    const PicaVertexTransformLayout& transform = hook.transform;
    if (!TransformUsable(transform)) return false;
    const PicaVertexSkeletonLayout& skeleton = hook.skeleton;
    // Bones would move the vertices away from where the model matrix alone puts them, so a draw
    // with skinning switched on is refused.
    if (SkeletonUsable(skeleton) && ((booleans >> skeleton.enable_boolean_uniform) & 1u) != 0) return false;

    const auto view = ReadRows(floatRegisters, transform.view_first_uniform, 3);
    const auto model = ReadRows(floatRegisters, transform.model_first_uniform, 3);
    const auto projection = ReadRows(floatRegisters, transform.projection_first_uniform, 4);
    if (!view || !model || !projection) return false;
    const auto source = FindPosition(draw, transform.position_input);
    if (!source) return false;

    std::uint64_t n = draw.vertexCount;
    // The cap keeps IndexAt, which has no bounds check, inside the index bytes.
    if (draw.indexed) n = std::min<std::uint64_t>(n, IndexCount(draw));
    if (n < 1 || n > maxVertices) return false;

    float maxX = -1e30f, maxY = -1e30f, minX = 1e30f, minY = 1e30f;
    const std::span<const std::uint8_t> bytes = source->binding->bytes;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Signed 64-bit arithmetic lets a negative base vertex show up as a negative result
        // instead of wrapping to a huge index.
        const std::int64_t vertex = std::int64_t{draw.indexed ? IndexAt(draw, i) : i} + draw.baseVertex;
        if (vertex < 0) return false;
        const std::uint64_t base =
            static_cast<std::uint64_t>(vertex) * source->binding->stride + source->attribute->offset;
        // Components the attribute lacks keep these defaults, so a two-component position gets z =
        // 0 and w = 1.
        std::array<float, 4> position{0.0f, 0.0f, 0.0f, 1.0f};
        for (std::uint32_t c = 0; c < source->attribute->componentCount; ++c) {
            const auto value = ReadFloat(bytes, base + 4ull * c);
            if (!value) return false;
            position[c] = *value;
        }
        const auto world = VertexGeometry::Transform(*model, position);
        const auto eye = VertexGeometry::Transform(*view, {world[0], world[1], world[2], 1.0f});
        const std::array<float, 4> eye4{eye[0], eye[1], eye[2], 1.0f};
        const double w = Dot((*projection)[3], eye4);
        // Also false for NaN. At or behind the eye the division would blow up or mirror the point,
        // and the extremes would mean nothing.
        if (!(w > kMinimumClipW)) return false;
        const double x = Dot((*projection)[0], eye4) / w;
        const double y = Dot((*projection)[1], eye4) / w;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        maxX = std::max(maxX, static_cast<float>(x));
        maxY = std::max(maxY, static_cast<float>(y));
        minX = std::min(minX, static_cast<float>(x));
        minY = std::min(minY, static_cast<float>(y));
    }
    // All four sides must be reached: corners (-1, -1), (3, -1) and (-1, 3) pass, while a quad
    // from -1 to 0.5 fails on its maximum.
    return maxX >= kCoverageEdge && maxY >= kCoverageEdge && minX <= -kCoverageEdge && minY <= -kCoverageEdge;
}

}  // namespace Frelk::RendererDuomar
