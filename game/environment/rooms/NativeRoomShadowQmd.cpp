/*
 * Turns the bytes of one model into a flat list of world-space triangles. Parse checks the chunk
 * tags and tables through Reader, has WorldMatrices resolve the bones, then walks from meshes to
 * shapes to primitive sets to indices and places each vertex with its set's bone. Malformed data
 * ends the parse by an empty return or a QmdError, and ParseNativeRoomShadowQmd gives the caller
 * an empty result for both. A primitive set of an unsupported layout is passed over instead and
 * clears the mesh's `complete` flag.
 */
#include "game/environment/rooms/NativeRoomShadowQmd.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::RoomShadowTriangle;

constexpr std::uint64_t kMinModelSize = 68;
constexpr std::uint64_t kMaxModelSize = 0x4000000;
constexpr std::uint32_t kModelVersion = 6;
constexpr std::uint32_t kMaxMeshes = 65536;
constexpr std::uint32_t kMaxShapes = 65536;
constexpr std::uint32_t kMaxMaterials = 256;
constexpr std::uint32_t kMaxBones = 4096;
constexpr std::uint64_t kBoneSize = 40;
constexpr std::uint64_t kMaterialSize = 348;
constexpr std::size_t kMaxTriangles = 500000;
constexpr float kMaxCoordinate = 100000000.0f;

// Thrown by the reads; caught by the parser, which turns every failure into no mesh.
class QmdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The model's bytes as far as its own size reaches.
struct Reader {
    // Borrowed from the caller's span, which must outlive the reader.
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;

    void Fit(std::uint64_t offset, std::uint64_t bytes) const {
        // Comparing against what is left after `offset` avoids adding two large numbers that could
        // wrap. With size 100, offset 96 admits 4 bytes and offset 100 admits none.
        if (offset > size || bytes > size - offset) {
            throw QmdError("QMD out of bounds");
        }
    }
    template <typename T>
    T Read(std::uint64_t offset) const {
        Fit(offset, sizeof(T));
        T value;
        // Copying rather than casting the pointer allows any alignment, as offsets taken from the
        // data need not be multiples of the value's size.
        std::memcpy(&value, data + offset, sizeof(T));  // the guest's little-endian layout is the host's
        return value;
    }
    std::uint8_t U8(std::uint64_t offset) const { return Read<std::uint8_t>(offset); }
    std::uint16_t U16(std::uint64_t offset) const { return Read<std::uint16_t>(offset); }
    std::uint32_t U32(std::uint64_t offset) const { return Read<std::uint32_t>(offset); }
    float F32(std::uint64_t offset) const { return Read<float>(offset); }
    float Finite(std::uint64_t offset) const {
        const float value = F32(offset);
        if (!std::isfinite(value)) {
            throw QmdError("QMD non-finite value");
        }
        return value;
    }
    // The tag's array length of 5 includes the terminating zero, which is left out of the
    // comparison.
    void Magic(std::uint64_t offset, const char (&tag)[5]) const {
        Fit(offset, 4);
        if (std::memcmp(data + offset, tag, 4) != 0) {
            throw QmdError("QMD chunk missing");
        }
    }
};

// 3 rows of 4, row-major: rotation and scale in the first three columns, translation in the last.
using Affine = std::array<std::array<float, 4>, 3>;

// Nine floats from byte 4 of the bone: scale, rotation angles in radians, translation. They end at
// 4 + 36 = 40, the bone's size. With zero angles and scale 2, the result is 2 on the diagonal and
// the translation in the last column.
Affine LocalMatrix(const Reader& r, std::uint64_t bone) {
    std::array<float, 9> v{};
    for (int i = 0; i < 9; ++i) {
        v[i] = r.Finite(bone + 4 + 4 * i);
    }
    const float kx = v[0], ky = v[1], kz = v[2];
    const float sa = std::sin(v[3]), ca = std::cos(v[3]);
    const float sb = std::sin(v[4]), cb = std::cos(v[4]);
    const float sc = std::sin(v[5]), cc = std::cos(v[5]);
    // Rz * Ry * Rx with the scale applied per column.
    return {{{cb * cc * kx, (sa * sb * cc - ca * sc) * ky, (ca * sb * cc + sa * sc) * kz, v[6]},
             {cb * sc * kx, (sa * sb * sc + ca * cc) * ky, (ca * sb * sc - sa * cc) * kz, v[7]},
             {-sb * kx, sa * cb * ky, ca * cb * kz, v[8]}}};
}

Affine Multiply(const Affine& parent, const Affine& local) {
    Affine out{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Both matrices have an implied last row of 0 0 0 1, so only the translation column
            // takes in the parent's own translation.
            float value = column == 3 ? parent[row][3] : 0.0f;
            for (int k = 0; k < 3; ++k) {
                value += parent[row][k] * local[k][column];
            }
            // Finite inputs can still overflow when scales multiply down a long chain of bones.
            if (!std::isfinite(value)) {
                throw QmdError("QMD bone transform overflow");
            }
            out[row][column] = value;
        }
    }
    return out;
}

// Composes each bone with its ancestors in whatever order the bones are stored. If bone 0 has
// parent 1 and bone 1 is a root, the walk from 0 collects {0, 1}, then resolves 1 before 0; the
// later walk from 1 ends at once.
std::vector<Affine> WorldMatrices(const Reader& r, std::uint64_t bones, std::uint32_t count) {
    std::vector<Affine> local(count);
    std::vector<std::int32_t> parent(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t bone = bones + kBoneSize * i;
        // The parent is a signed 16-bit index: 0xFFFF becomes -1, and a negative value makes the
        // bone a root.
        parent[i] = static_cast<std::int16_t>(r.U16(bone + 2));
        if (parent[i] >= static_cast<std::int32_t>(count)) {
            throw QmdError("QMD bone parent out of range");
        }
        local[i] = LocalMatrix(r, bone);
    }
    enum class State : std::uint8_t { Open, InProgress, Done };
    std::vector<State> state(count, State::Open);
    std::vector<Affine> world(count);
    std::vector<std::int32_t> chain;
    for (std::uint32_t i = 0; i < count; ++i) {
        chain.clear();
        for (std::int32_t j = static_cast<std::int32_t>(i); j >= 0 && state[j] != State::Done; j = parent[j]) {
            // Every finished walk leaves its bones Done, so one still InProgress belongs to the
            // present walk and the parents form a loop.
            if (state[j] == State::InProgress) {
                throw QmdError("QMD bone cycle");
            }
            state[j] = State::InProgress;
            chain.push_back(j);
        }
        // Going backwards handles the bone nearest the root first, so world[parent[b]] is ready
        // when a child needs it. An explicit list instead of recursion keeps deep chains off the
        // call stack.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const std::int32_t b = *it;
            world[b] = parent[b] < 0 ? local[b] : Multiply(world[parent[b]], local[b]);
            state[b] = State::Done;
        }
    }
    return world;
}

// Valid for types 0x1400 to 0x1406 only, a range Parse has checked; 0x1403 gives 2 bytes and
// 0x1406 gives 4.
std::uint32_t ComponentSize(std::uint16_t type) {
    return type <= 0x1401 ? 1 : type <= 0x1403 ? 2 : 4;
}

// Integers are converted as they are, not normalised: signed byte 0x80 becomes -128. The shape's
// scale is applied by the caller.
float Component(const Reader& r, std::uint64_t offset, std::uint16_t type) {
    switch (type) {
        case 0x1400:
            return static_cast<float>(static_cast<std::int8_t>(r.U8(offset)));
        case 0x1401:
            return static_cast<float>(r.U8(offset));
        case 0x1402:
            return static_cast<float>(static_cast<std::int16_t>(r.U16(offset)));
        case 0x1403:
            return static_cast<float>(r.U16(offset));
        case 0x1404:
            return static_cast<float>(static_cast<std::int32_t>(r.U32(offset)));
        case 0x1405:
            return static_cast<float>(r.U32(offset));
        default:
            return r.Finite(offset);
    }
}

std::optional<std::uint32_t> IndexSize(std::uint16_t type) {
    switch (type) {
        case 0x1401:
            return 1;
        case 0x1403:
            return 2;
        case 0x1405:
            return 4;
        default:
            return std::nullopt;
    }
}

std::uint32_t Index(const Reader& r, std::uint64_t offset, std::uint32_t size) {
    return size == 1 ? r.U8(offset) : size == 2 ? r.U16(offset) : r.U32(offset);
}

std::optional<NativeRoomShadowMesh> Parse(std::span<const std::uint8_t> bytes) {
    Reader r{bytes.data(), bytes.size()};
    r.Magic(0, "qmd ");
    const std::uint32_t modelSize = r.U32(4);
    // The declared size may be smaller than the span but not larger.
    if (modelSize < kMinModelSize || modelSize > kMaxModelSize || modelSize > bytes.size() ||
        r.U32(8) != kModelVersion) {
        return std::nullopt;
    }
    // From here on reads are bounded by the declared size, so bytes after the model are out of
    // reach even when the span holds them.
    r.size = modelSize;

    const std::uint64_t skeleton = r.U32(0x24);
    const std::uint64_t materials = r.U32(0x28);
    const std::uint64_t skeletonMeshes = r.U32(0x30);
    const std::uint64_t attributes = r.U32(0x38);
    r.Magic(skeleton, "skl ");
    r.Magic(materials, "mats");
    r.Magic(skeletonMeshes, "sklm");
    r.Magic(attributes, "vatr");
    const std::uint64_t indexBlock = r.U32(0x3C);
    // The count is in 16-bit units; the 64-bit factor keeps doubling a large count from wrapping.
    const std::uint64_t indexBytes = 2ull * r.U32(0x20);
    r.Fit(indexBlock, indexBytes);
    // These two offsets count from the start of the \"sklm\" chunk, while the ones in the model
    // header count from the model's start.
    const std::uint64_t meshes = skeletonMeshes + r.U32(skeletonMeshes + 8);
    const std::uint64_t shapes = skeletonMeshes + r.U32(skeletonMeshes + 12);
    r.Magic(meshes, "mshs");
    r.Magic(shapes, "shp ");
    const std::uint32_t meshCount = r.U32(meshes + 8);
    const std::uint32_t shapeCount = r.U32(shapes + 8);
    const std::uint32_t materialCount = r.U32(materials + 8);
    if (meshCount > kMaxMeshes || shapeCount > kMaxShapes || materialCount > kMaxMaterials) {
        return std::nullopt;
    }
    // Whole tables are checked before the walk, so a truncated one is refused even if the missing
    // entries belong to meshes that would be skipped.
    r.Fit(meshes + 16, 4ull * meshCount);
    r.Fit(shapes + 16, 2ull * shapeCount);
    r.Fit(materials + 12, kMaterialSize * materialCount);
    const std::uint32_t boneCount = r.U32(skeleton + 8);
    if (boneCount > kMaxBones) {
        throw QmdError("QMD too many bones");
    }
    r.Fit(skeleton + 16, kBoneSize * boneCount);
    const std::vector<Affine> world = WorldMatrices(r, skeleton + 16, boneCount);

    const std::uint64_t positionSize = r.U32(attributes + 12);
    // The position block is relative to the \"vatr\" chunk, and each shape's `start` is relative
    // to this block.
    const std::uint64_t positions = attributes + r.U32(attributes + 16);
    r.Fit(positions, positionSize);

    NativeRoomShadowMesh mesh;
    for (std::uint32_t m = 0; m < meshCount; ++m) {
        const std::uint32_t shapeIndex = r.U16(meshes + 16 + 4ull * m);
        const std::uint32_t materialIndex = r.U8(meshes + 16 + 4ull * m + 2);
        // Both indices come from the data and must be checked before they are used to form table
        // offsets.
        if (shapeIndex >= shapeCount || materialIndex >= materialCount) {
            return std::nullopt;
        }
        const std::uint64_t material = materials + 12 + kMaterialSize * materialIndex;
        // Either field being nonzero leaves this mesh out by intent, so `complete` stays true,
        // unlike the unsupported sets below.
        if (r.U8(material + 0x130) != 0 || r.U32(material + 0x138) != 0) {
            continue;
        }
        const bool materialFlag = r.U8(material + 4) != 0;
        const std::uint64_t shape = shapes + r.U16(shapes + 16 + 2ull * shapeIndex);
        r.Magic(shape, "sepd");
        const std::uint32_t setCount = r.U16(shape + 8);
        r.Fit(shape + 0x108, 2ull * setCount);
        // A constant shape gives every vertex the same position, taken without the scale. The
        // scale, position and component type are still validated in that case.
        const bool constant = (r.U8(shape + 10) & 1) == 0 || (r.U8(shape + 0x106) & 1) != 0 || r.U16(shape + 0x2E) != 0;
        const float scale = r.Finite(shape + 0x28);
        const std::array<float, 3> constantPosition{r.Finite(shape + 0x30), r.Finite(shape + 0x34),
                                                    r.Finite(shape + 0x38)};
        const std::uint16_t componentType = r.U16(shape + 0x2C);
        if (componentType < 0x1400 || componentType > 0x1406) {
            throw QmdError("QMD scalar type");
        }
        const std::uint64_t componentSize = ComponentSize(componentType);
        const std::uint64_t start = r.U32(shape + 0x24);

        for (std::uint32_t s = 0; s < setCount; ++s) {
            const std::uint64_t set = shape + r.U16(shape + 0x108 + 2ull * s);
            r.Magic(set, "prms");
            const std::uint64_t primitive = set + r.U32(set + 20);
            r.Magic(primitive, "prm ");
            // A set with zero here adds nothing and does not count against completeness.
            if (r.U32(primitive + 8) == 0) {
                continue;
            }
            if (r.U16(set + 12) != 0 || r.U16(set + 14) != 1 || r.U32(primitive + 12) != 0) {
                mesh.complete = false;
                continue;
            }
            // One bone places all vertices of the set; its index is reached through an offset
            // stored at byte 16.
            const std::uint32_t bone = r.U16(set + r.U32(set + 16));
            const std::optional<std::uint32_t> indexSize = IndexSize(r.U16(primitive + 16));
            const std::uint64_t indexCount = r.U16(primitive + 20);
            // Counted in 16-bit units whatever the index size, so a stored 10 means byte 20.
            const std::uint64_t first = 2ull * r.U16(primitive + 22);
            // The order matters: `indexSize` is tested before it is dereferenced, and `first`
            // before it is subtracted.
            if (bone >= boneCount || !indexSize || first > indexBytes || indexCount % 3 != 0 ||
                indexCount * *indexSize > indexBytes - first) {
                return std::nullopt;
            }
            const Affine& placement = world[bone];
            for (std::uint64_t t = 0; t < indexCount / 3; ++t) {
                if (mesh.triangles.size() >= kMaxTriangles) {
                    return std::nullopt;
                }
                RoomShadowTriangle triangle;
                for (std::uint64_t k = 0; k < 3; ++k) {
                    // Triangle 2, corner 1 is index number 7; with 2-byte indices it lies 14 bytes
                    // after `first`.
                    const std::uint64_t index = Index(r, indexBlock + first + (3 * t + k) * *indexSize, *indexSize);
                    std::array<float, 3> p = constantPosition;
                    if (!constant) {
                        const std::uint64_t stride = 3 * componentSize;
                        // The whole vertex must fit: index 5 with 2-byte components has stride 6
                        // and needs 36 bytes after `start`. The arithmetic is 64-bit, so even a
                        // 32-bit index of all ones cannot wrap it.
                        if (start > positionSize || (index + 1) * stride > positionSize - start) {
                            return std::nullopt;
                        }
                        for (std::uint64_t c = 0; c < 3; ++c) {
                            p[c] = Component(r, positions + start + index * stride + c * componentSize, componentType) *
                                   scale;
                        }
                    }
                    for (int row = 0; row < 3; ++row) {
                        const float value = placement[row][0] * p[0] + placement[row][1] * p[1] +
                                            placement[row][2] * p[2] + placement[row][3];
                        // One bad vertex discards the whole model, since dropping a single
                        // triangle would leave a hole unnoticed.
                        if (!std::isfinite(value) || std::fabs(value) > kMaxCoordinate) {
                            return std::nullopt;
                        }
                        triangle.vertices[k][row] = value;
                    }
                }
                triangle.material_flag = materialFlag;
                triangle.excluded = false;
                triangle.kind = 1;
                mesh.triangles.push_back(triangle);
            }
        }
    }
    // A model whose meshes were all skipped still returns a mesh, with no triangles, which differs
    // from a failed parse.
    return mesh;
}

}  // namespace

std::optional<NativeRoomShadowMesh> ParseNativeRoomShadowQmd(std::span<const std::uint8_t> bytes) {
    try {
        return Parse(bytes);
    } catch (const std::exception&) {
        // The texts name the fault while parsing; the caller only learns that there is no mesh.
        return std::nullopt;
    }
}

}  // namespace WexorNativeGame
