// Palette slots and the shared rigid motion of each skinned model between two frames.

#include "runtime/pica/interpolation/WexorPicaVisualFactoredPalette.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "runtime/pica/interpolation/WexorPicaVisualValueRules.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaAffineMatrix;
using Frelk::RendererDuomar::PicaMotionSample;
using MatrixBits = std::array<std::uint32_t, 12>;
using FloatUniforms = std::array<WexorPicaVec4, kWexorPicaFloatUniformCount>;

constexpr std::uint8_t kBoneIndexLocation = 6;
// The base matrix takes uniforms 4 to 6, one per row. Palette slot j takes the three from 20 + 3 *
// j, so slot 0 is at 20 to 22 and slot 9 at 47 to 49.
constexpr std::size_t kBaseMatrixUniform = 4;
constexpr std::size_t kPaletteUniform = 20;

bool Bool(std::uint32_t bits, unsigned index) {
    return (bits >> index & 1u) != 0;
}

// Compares as floats: 0.0 equals -0.0, and a vector holding a NaN is not even equal to itself.
// BitsAt is for the places that need exact equality.
bool SameVector(const WexorPicaVec4& a, const WexorPicaVec4& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Bit patterns give a strict ordering for the map key even when a value is NaN, which float
// comparison would not. In exchange, 0.0 and -0.0 count as different matrices.
MatrixBits BitsAt(const FloatUniforms& f, std::size_t first) {
    MatrixBits bits{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            bits[4 * r + c] = std::bit_cast<std::uint32_t>(f[first + r][c]);
        }
    }
    return bits;
}

PicaAffineMatrix MatrixAt(const FloatUniforms& f, std::size_t first) {
    PicaAffineMatrix m{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            m[r][c] = f[first + r][c];
        }
    }
    return m;
}

const WexorPicaVulkanVertexAttribute* BoneIndexAttribute(const WexorPicaVulkanDrawPlan& plan) {
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        if (attribute.location == kBoneIndexLocation) {
            return &attribute;
        }
    }
    return nullptr;
}

// Component k of the bone index attribute for a vertex; nothing when its bytes are not there.
std::optional<double> ReadComponent(const WexorPicaVulkanDrawPlan& plan,
                                    const WexorPicaVulkanVertexAttribute& attribute, std::uint64_t vertex,
                                    std::size_t k) {
    const WexorPicaVulkanVertexBinding* binding = FindWexorPicaVertexBinding(plan, attribute.binding);
    const std::size_t size = WexorPicaAttributeElementSize(attribute.format);
    if (binding == nullptr || size == 0) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& bytes = binding->Bytes();
    // With an input rate of 1 the attribute does not advance per vertex, so the first record
    // serves all vertices.
    const std::uint64_t record = binding->inputRate == 1 ? 0 : vertex;
    const std::uint64_t start = record * binding->stride + attribute.offset + k * size;
    // The last byte of the component has to exist too. With stride 24, offset 20 and one-byte
    // components, component 1 of vertex 2 starts at 48 + 20 + 1 = 69 and needs at least 70 bytes.
    if (start + size > bytes.size()) {
        return std::nullopt;
    }
    const std::uint8_t* at = bytes.data() + start;
    switch (attribute.format) {
        case 0:
            return static_cast<double>(static_cast<std::int8_t>(at[0]));
        case 1:
            return static_cast<double>(at[0]);
        case 2: {
            std::int16_t value = 0;
            // Copied instead of read through a cast pointer, because the offset and stride may put
            // the value at an unaligned address.
            std::memcpy(&value, at, sizeof(value));
            return static_cast<double>(value);
        }
        default: {
            float value = 0.0f;
            std::memcpy(&value, at, sizeof(value));
            return static_cast<double>(value);
        }
    }
}

// Vertex number i of the draw: through the index data when indexed; nothing for a negative vertex.
std::optional<std::uint64_t> VertexAt(const WexorPicaVulkanDrawPlan& plan, std::uint32_t i) {
    if (!plan.indexed) {
        return i;
    }
    // There is no bounds check here: SameGeometry must first have confirmed that the index data
    // covers the vertex count. QmdPaletteSlots does so before its loop.
    const std::vector<std::uint8_t>& indices = plan.IndexBytes();
    std::uint32_t index = 0;
    if (plan.indicesAre16Bit) {
        // The low byte comes first, so the bytes 0x34, 0x12 give index 0x1234.
        index = static_cast<std::uint32_t>(indices[2 * i]) | static_cast<std::uint32_t>(indices[2 * i + 1]) << 8;
    } else {
        index = indices[i];
    }
    // Added in 64 bits with sign, so a negative base vertex works: base -5 with index 3 gives -2,
    // which is reported as no vertex instead of wrapping to a huge one.
    const std::int64_t vertex = static_cast<std::int64_t>(plan.baseVertex) + index;
    return vertex < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(vertex));
}

// The model program's palette setup is the same in both draws and in its recognised form.
bool PaletteSetupHolds(const WexorPicaVertexUniformState& p, const WexorPicaVertexUniformState& c) {
    if (p.b != c.b || p.i != c.i) {
        return false;
    }
    for (const std::size_t v : {std::size_t{89}, std::size_t{92}, std::size_t{93}, std::size_t{94}, std::size_t{95}}) {
        if (!SameVector(p.f[v], c.f[v])) {
            return false;
        }
    }
    const auto& f = c.f;
    // Testing the current side is enough, since these uniforms were just found equal in both
    // draws.
    return SameVector(f[93], {0.0f, 1.0f, 2.0f, 3.0f}) && f[95][0] == 3.0f && f[95][1] == 4.0f &&
           (f[89][3] == 0.0f || f[89][3] == 1.0f);
}

// A draw without vertices is refused, so the slot scan that follows this check reads at least one
// vertex.
bool SameGeometry(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c) {
    if (c.vertexCount == 0 || p.vertexCount != c.vertexCount || p.indexed != c.indexed ||
        p.baseVertex != c.baseVertex || p.indicesAre16Bit != c.indicesAre16Bit || !EqualIndexBytes(p, c)) {
        return false;
    }
    // Both sides: equal index data may be judged by content identity alone, and a plan restored from a
    // replay state can carry an identity that its bytes do not bear out.
    const std::uint64_t needed = static_cast<std::uint64_t>(c.vertexCount) * (c.indicesAre16Bit ? 2 : 1);
    // For 300 vertices with 16-bit indices, 600 bytes are needed on each side. Draws that are not
    // indexed skip the test because VertexAt does not touch their index data.
    return !c.indexed || (c.IndexBytes().size() >= needed && p.IndexBytes().size() >= needed);
}

// The current base matrix is part of the key, so two objects that share owner and lifetime but
// stand in different places form separate models.
struct ModelKey {
    std::uint64_t owner = 0;
    std::uint64_t lifetime = 0;
    MatrixBits base{};

    auto operator<=>(const ModelKey&) const = default;
};

// Instance and part must be set but do not enter the key. That is what lets the different parts of
// one model pool their samples.
std::optional<ModelKey> ModelKeyOf(const WexorPicaVulkanDrawPlan& plan) {
    const auto& identity = plan.temporalIdentity;
    if (identity.owner == 0 || identity.instance == 0 || identity.part == 0 || identity.lifetime == 0) {
        return std::nullopt;
    }
    return ModelKey{identity.owner, identity.lifetime, BitsAt(plan.vertexShader.uniforms->f, kBaseMatrixUniform)};
}

// The current bits are what a slot is looked up by, and the previous rows are what an estimate
// copies. An entry turns inconsistent when two draws show the same current matrix with different
// previous ones.
struct SlotEntry {
    MatrixBits current{};
    MatrixBits previousBits{};
    std::array<WexorPicaVec4, 3> previous{};
    bool consistent = true;
};

struct ModelGroup {
    MatrixBits previousBase{};
    std::vector<SlotEntry> slots;
    std::vector<PicaMotionSample> samples;
    std::optional<PicaAffineMatrix> motion;

    // The pointer refers into the slots vector, so it must not be used after another entry has
    // been added.
    SlotEntry* Find(const MatrixBits& current) {
        for (SlotEntry& entry : slots) {
            if (entry.current == current) {
                return &entry;
            }
        }
        return nullptr;
    }
};

// Adds the matched draw's slot matrices to its model's samples; false when the draw's previous base
// matrix disagrees with the model's (another object with the same key), which keeps it out.
bool AddToModel(ModelGroup& group, const FloatUniforms& p, const FloatUniforms& c, std::uint32_t slots) {
    if (group.previousBase != BitsAt(p, kBaseMatrixUniform)) {
        return false;
    }
    // Slots is a bit mask: 0b101 visits slots 0 and 2, the uniforms 20 to 22 and 26 to 28.
    for (std::uint32_t j = 0; j < 32; ++j) {
        if ((slots >> j & 1u) == 0) {
            continue;
        }
        const std::size_t first = kPaletteUniform + 3 * j;
        const MatrixBits current = BitsAt(c, first);
        const MatrixBits previous = BitsAt(p, first);
        // A matrix already known adds no second sample, so a bone shared by many draws does not
        // weigh more in the motion. A contradiction only marks the entry; the first sample stays.
        if (SlotEntry* entry = group.Find(current)) {
            if (entry->consistent && entry->previousBits != previous) {
                entry->consistent = false;
            }
            continue;
        }
        group.slots.push_back({current, previous, {p[first], p[first + 1], p[first + 2]}, true});
        group.samples.push_back({MatrixAt(p, first), MatrixAt(c, first)});
    }
    return true;
}

// The estimated previous uniforms of an unmatched draw of a model: each slot's previous matrix when
// another draw showed it, else the current matrix sent back along the model's motion.
FloatUniforms EstimatePrevious(ModelGroup& group, const FloatUniforms& c, std::uint32_t slots) {
    // Starts from the current uniforms, so whatever is not a used palette slot keeps its current
    // value. The group must already have a motion, because it is dereferenced without a test.
    FloatUniforms result = c;
    const PicaAffineMatrix& motion = *group.motion;
    for (std::uint32_t j = 0; j < 32; ++j) {
        if ((slots >> j & 1u) == 0) {
            continue;
        }
        const std::size_t first = kPaletteUniform + 3 * j;
        if (const SlotEntry* entry = group.Find(BitsAt(c, first)); entry != nullptr && entry->consistent) {
            for (std::size_t r = 0; r < 3; ++r) {
                result[first + r] = entry->previous[r];
            }
            continue;
        }
        // Applies the inverse of a rigid motion: subtract the translation, which concerns column 3
        // only, then multiply by the transposed rotation. With no rotation and a translation of
        // (2, 0, 0), a current column 3 of (5, 1, 0) goes back to (3, 1, 0). The transpose is the
        // inverse only for a pure rotation.
        for (std::size_t l = 0; l < 3; ++l) {
            for (std::size_t col = 0; col < 4; ++col) {
                double value = 0.0;
                for (std::size_t r = 0; r < 3; ++r) {
                    const double entry = col == 3 ? c[first + r][3] - motion[r][3] : c[first + r][col];
                    value += motion[r][l] * entry;
                }
                result[first + l][col] = static_cast<float>(value);
            }
        }
    }
    return result;
}

}  // namespace

std::optional<std::uint32_t> QmdPaletteSlots(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c) {
    const WexorPicaVertexUniformState& pu = p.vertexShader.uniforms;
    const WexorPicaVertexUniformState& cu = c.vertexShader.uniforms;
    if (!PaletteSetupHolds(pu, cu)) {
        return std::nullopt;
    }
    // Without this flag the bone indices are not consulted, and the mask names slot 0 alone.
    if (!Bool(cu.b, 2)) {
        return 1u;
    }
    std::size_t influences = 1;
    if (Bool(cu.b, 3)) {
        // The count is compared with exact values before the conversion, so a NaN, a fraction or a
        // count outside 2 to 4 ends with no result.
        const float count = cu.f[92][3];
        if (count != 2.0f && count != 3.0f && count != 4.0f) {
            return std::nullopt;
        }
        influences = static_cast<std::size_t>(count);
    }
    const WexorPicaVulkanVertexAttribute* from = BoneIndexAttribute(p);
    const WexorPicaVulkanVertexAttribute* to = BoneIndexAttribute(c);
    if (from == nullptr || to == nullptr || from->componentCount < influences || to->componentCount < influences ||
        !SameGeometry(p, c)) {
        return std::nullopt;
    }
    // Collects the union of the slots over all vertices: bone indices 0, 2, 2 give 0b101. One
    // vertex that cannot be read or does not agree discards the whole draw instead of yielding a
    // partial mask.
    std::uint32_t slots = 0;
    for (std::uint32_t i = 0; i < c.vertexCount; ++i) {
        const auto previousVertex = VertexAt(p, i);
        const auto currentVertex = VertexAt(c, i);
        if (!previousVertex || !currentVertex) {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < influences; ++k) {
            const auto a = ReadComponent(p, *from, *previousVertex, k);
            const auto b = ReadComponent(c, *to, *currentVertex, k);
            // The index has to be a whole number from 0 to 9 and the same in both draws. The range
            // also keeps the shift below within the 32 bits of the mask.
            if (!a || !b || !std::isfinite(*a) || *a != std::floor(*a) || *a < 0.0 || *a >= 10.0 || *a != *b) {
                return std::nullopt;
            }
            slots |= 1u << static_cast<unsigned>(*a);
        }
    }
    return slots;
}

std::vector<VisualFactoredPalette> ShareVisualPaletteMotions(const WexorPicaVisualFrame& previous,
                                                             const WexorPicaVisualFrame& current,
                                                             const VisualDrawMatching& matching) {
    std::vector<VisualFactoredPalette> palettes(current.draws.size());
    std::map<ModelKey, ModelGroup> groups;
    std::vector<std::optional<ModelKey>> remembered(current.draws.size());
    const std::size_t count = std::min(matching.matches.size(), current.draws.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& match = matching.matches[i];
        // The matching is not assumed to belong to these exact frames: an index beyond the
        // previous draws is skipped, as the smaller of the two sizes bounds the loop.
        if (!match || match->previousIndex >= previous.draws.size()) {
            continue;
        }
        const WexorPicaVulkanDrawPlan& p = previous.draws[match->previousIndex];
        const WexorPicaVulkanDrawPlan& c = current.draws[i];
        if (!WexorPicaHasSkinnedLayout(c) || !WexorPicaHasSkinnedLayout(p)) {
            continue;
        }
        VisualFactoredPalette& palette = palettes[i];
        // Set before the slots are known, so a matched skinned draw can be present with empty
        // slots when its palette could not be confirmed.
        palette.present = true;
        palette.slots = QmdPaletteSlots(p, c);
        // The key comes from the current draw; the previous one has to agree in owner and
        // lifetime, or its matrices would belong to another object.
        const auto key = ModelKeyOf(c);
        if (!key || !palette.slots || p.temporalIdentity.owner != key->owner ||
            p.temporalIdentity.lifetime != key->lifetime) {
            continue;
        }
        auto [found, created] = groups.try_emplace(*key);
        // The first draw of a model fixes the previous base matrix that later draws are tested
        // against in AddToModel.
        if (created) {
            found->second.previousBase = BitsAt(p.vertexShader.uniforms->f, kBaseMatrixUniform);
        }
        if (AddToModel(found->second, p.vertexShader.uniforms->f, c.vertexShader.uniforms->f, *palette.slots)) {
            remembered[i] = key;
        }
    }
    // The fit waits until all matched draws have added their samples, so the draws of a model
    // share one motion. This is why the palettes are completed in a second loop.
    for (auto& [key, group] : groups) {
        group.motion = Frelk::RendererDuomar::PicaLeastResidualMotion(group.samples);
    }
    for (std::size_t i = 0; i < current.draws.size(); ++i) {
        if (remembered[i]) {
            palettes[i].motion = groups[*remembered[i]].motion;
            continue;
        }
        // A matched draw that did not join a model keeps its slots without a motion. Estimates are
        // made for unmatched draws only.
        const bool matched = i < matching.matches.size() && matching.matches[i].has_value();
        const WexorPicaVulkanDrawPlan& c = current.draws[i];
        if (matched || !WexorPicaHasSkinnedLayout(c)) {
            continue;
        }
        const auto key = ModelKeyOf(c);
        const auto group = key ? groups.find(*key) : groups.end();
        if (group == groups.end() || !group->second.motion) {
            continue;
        }
        // There is no previous draw to compare with, so the draw is checked against itself: the
        // palette form and the bone indices are still validated, and the comparison between two
        // draws drops out.
        const auto slots = QmdPaletteSlots(c, c);
        if (!slots) {
            continue;
        }
        VisualFactoredPalette& palette = palettes[i];
        palette.present = true;
        palette.slots = slots;
        palette.motion = group->second.motion;
        palette.previousUniforms = EstimatePrevious(group->second, c.vertexShader.uniforms->f, *slots);
    }
    return palettes;
}

}  // namespace WexorNativeGame
