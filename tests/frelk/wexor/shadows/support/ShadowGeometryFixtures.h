#pragma once
// Draws for the CPU geometry readers: vertex attributes packed by the renderer's own packed-layout builder
// (every value four floats, a constant attribute in a per-instance stream), laid into one payload with the
// 16-bit indices behind the streams (shared with the caster benchmark); and the uniforms and hook layout of a vertex
// program whose view, model and bone rows and skinning constants sit at known registers.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryMatrix.h"

namespace shadow_geometry_test {

using namespace Frelk::RendererDuomar;
using Float4 = std::array<float, 4>;
using Frelk::RendererDuomar::VertexGeometry::Matrix4;

struct FixtureAttribute {
    std::uint32_t location = 0;
    std::vector<Float4> values;  // one per vertex; a constant attribute holds one
    bool constant = false;
};

// Registers of the fixture program.
inline constexpr std::uint8_t kPositionInput = 0;
inline constexpr std::uint8_t kNormalInput = 1;
inline constexpr std::uint8_t kBoneIndexInput = 2;
inline constexpr std::uint8_t kBoneWeightInput = 3;
inline constexpr std::uint8_t kProjectionRegister = 0;
inline constexpr std::uint8_t kViewRegister = 4;
inline constexpr std::uint8_t kModelRegister = 7;
inline constexpr std::uint8_t kScaleRegister = 10;  // bone index, bone weight, normal and position scale
inline constexpr std::uint8_t kCountRegister = 11;  // bone count and the bone 2 and 3 thresholds
inline constexpr std::uint8_t kPaletteRegister = 20;
inline constexpr std::uint8_t kSkinningBit = 1;
inline constexpr std::uint8_t kMultipleBonesBit = 2;

class PackedGeometry {
public:
    explicit PackedGeometry(const std::vector<FixtureAttribute>& attributes,
                            const std::vector<std::uint16_t>& indices = {}) {
        std::vector<PicaNriSourceVertexAttribute> sources;
        std::array<std::vector<std::uint8_t>, 2> bytes;
        std::array<std::uint32_t, 2> counts{};
        std::uint32_t vertexCount = 0;
        for (const FixtureAttribute& attribute : attributes) {
            const std::uint32_t binding = attribute.constant ? 1 : 0;
            sources.push_back({attribute.location, binding, 3, 4, 16 * counts[binding]++});
            if (!attribute.constant) {
                vertexCount = static_cast<std::uint32_t>(attribute.values.size());
            }
        }
        std::vector<PicaNriSourceVertexStream> streams;
        for (std::uint32_t binding = 0; binding < 2; ++binding) {
            if (counts[binding] == 0) {
                continue;
            }
            const std::uint32_t vertices = binding == 1 ? 1 : vertexCount;
            bytes[binding].assign(std::size_t{vertices} * 16 * counts[binding], 0);
            std::uint32_t rank = 0;
            for (const FixtureAttribute& attribute : attributes) {
                if ((attribute.constant ? 1u : 0u) != binding) {
                    continue;
                }
                for (std::uint32_t v = 0; v < vertices; ++v) {
                    std::memcpy(bytes[binding].data() + (v * counts[binding] + rank) * 16, attribute.values[v].data(),
                                16);
                }
                ++rank;
            }
            streams.push_back({{binding, 16 * counts[binding], static_cast<std::uint8_t>(binding)}, bytes[binding]});
        }
        std::vector<PicaNriSourceVertexBinding> sourceBindings;
        for (const PicaNriSourceVertexStream& stream : streams) {
            sourceBindings.push_back(stream.binding);
        }
        layout = Frelk::Wexor::BuildPicaNriVertexInputLayout(sourceBindings, sources);
        std::string error;
        std::vector<PicaNriPackedVertexStream> packed;
        // A fixture the packer refuses is a fault of the test itself.
        if (!layout.error.empty() || !Frelk::Wexor::BuildPicaNriPackedVertexStreams(streams, sources, packed, &error)) {
            throw std::runtime_error("fixture geometry not packed: " + layout.error + error);
        }
        for (std::size_t i = 0; i < packed.size(); ++i) {
            bindings.push_back({packed[i].binding, payload.size(), packed[i].bytes.size(), layout.bindings[i].stride});
            payload.insert(payload.end(), packed[i].bytes.begin(), packed[i].bytes.end());
        }
        elementCount = vertexCount;
        if (!indices.empty()) {
            indexed = true;
            indexOffset = payload.size();
            elementCount = static_cast<std::uint32_t>(indices.size());
            for (const std::uint16_t index : indices) {
                payload.push_back(static_cast<std::uint8_t>(index & 0xff));
                payload.push_back(static_cast<std::uint8_t>(index >> 8));
            }
        }
    }

    PicaShadowGeometryView View() const {
        return {payload, bindings, layout.attributes, layout.bindings, indexOffset, baseVertex, elementCount, indexed};
    }

    PicaNriVertexInputLayout layout;
    std::vector<std::uint8_t> payload;
    std::vector<PicaSceneVertexBufferBinding> bindings;
    std::uint64_t indexOffset = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t elementCount = 0;
    bool indexed = false;
};

// Positions only, at the fixture program's position input.
inline PackedGeometry Positions(const std::vector<Float4>& positions, const std::vector<std::uint16_t>& indices = {}) {
    return PackedGeometry({{kPositionInput, positions}}, indices);
}

class FixtureProgram {
public:
    FixtureProgram() : uniforms(96 * 16, 0) {
        PicaVertexTransformLayout& transform = layout.transform;
        transform = {1, kProjectionRegister, 4, kViewRegister, 3, kModelRegister, 3, kPositionInput, kNormalInput};
        SetAffine(kViewRegister, VertexGeometry::kIdentityMatrix);
        SetAffine(kModelRegister, VertexGeometry::kIdentityMatrix);
    }

    // A skeleton of `maximumInfluences` bones per vertex with the skinning bit set in `bools`; scales 1,
    // bone count 4 and both thresholds 0 until changed.
    void Skin(std::uint8_t maximumInfluences, bool weighted) {
        layout.skeleton = {1, kSkinningBit,    kMultipleBonesBit, kPaletteRegister,
                           3, kBoneIndexInput, kBoneWeightInput,  maximumInfluences};
        PicaVertexSurfaceLayout& surface = layout.surface;
        surface.normal_temporary = 5;
        surface.tint_boolean_uniform = 3;
        surface.tint_first_uniform = 12;
        surface.tint_second_uniform = 13;
        surface.inner_boolean_uniform = 4;
        surface.inner_input = 4;
        surface.inner_scale = {14, 0};
        surface.light_selector = {14, 1};
        surface.light_rows = {15, 16, 17};
        surface.bone_index_scale = {kScaleRegister, 0};
        surface.bone_weight_scale = {kScaleRegister, 1};
        surface.normal_scale = {kScaleRegister, 2};
        surface.position_scale = {kScaleRegister, 3};
        surface.bone_count = {kCountRegister, 0};
        surface.bone_comparison_x = {kCountRegister, 1};
        surface.bone_comparison_y = {kCountRegister, 2};
        SetRow(kScaleRegister, {1, 1, 1, 1});
        SetRow(kCountRegister, {4, 0, 0, 0});
        bools |= 1u << kSkinningBit;
        if (weighted) {
            bools |= 1u << kMultipleBonesBit;
        }
    }

    void SetRow(std::uint32_t reg, const Float4& row) { std::memcpy(uniforms.data() + reg * 16, row.data(), 16); }

    // The first three rows of a column-major matrix.
    void SetAffine(std::uint32_t reg, const Matrix4& m) {
        for (std::uint32_t row = 0; row < 3; ++row) {
            SetRow(reg + row, {m[row], m[4 + row], m[8 + row], m[12 + row]});
        }
    }

    void SetBone(std::uint32_t offset, const Matrix4& m) { SetAffine(kPaletteRegister + offset, m); }

    PicaVertexShaderHookLayout layout;
    std::vector<std::uint8_t> uniforms;
    std::uint32_t bools = 0;
};

// A column-major affine matrix from a rotation about z by `radians`, a uniform scale and a translation.
inline Matrix4 Affine(float radians, float scale, float tx, float ty, float tz) {
    const float c = std::cos(radians) * scale;
    const float s = std::sin(radians) * scale;
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, scale, 0, tx, ty, tz, 1};
}

inline Matrix4 Translation(float tx, float ty, float tz) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1};
}

}  // namespace shadow_geometry_test
