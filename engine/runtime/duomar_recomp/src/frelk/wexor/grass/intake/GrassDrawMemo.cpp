/*
 * Remembers the grass mesh decoded from a draw, so that a later draw with the same state can reuse
 * it. BuildGrassDrawMemoKey condenses geometry, texture, draw, program and rule state into a key,
 * or declines when the draw cannot be identified. The memo finds and stores results under that key
 * and drops the least recently used one when full. Because the key leaves out most uniforms,
 * RefreshGrassMemoDraw must then bring a stored mesh's matrices up to date and confirm that the
 * object has not moved. It accepts a ready view inverse, such as the ones CameraInverse caches, or
 * computes its own.
 */
#include "frelk/wexor/grass/intake/GrassDrawMemo.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "frelk/wexor/grass/GrassFnv.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/grass/scene/GrassShadingEnvironment.h"
#include "frelk/wexor/grass/scene/PicaUniformBlockReader.h"
#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaDrawView;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaTextureView;
using RendererDuomar::PicaVertexShaderHookLayout;
using RendererDuomar::PicaVertexUniformComponent;
using SceneDecoding::Holds;
using SceneDecoding::VertexRegisterOffset;

// This is the one size test ahead of the copies in RegisterRows, which reads registers 0 to 6 and
// 20 to 22 for the refresh without checking bounds itself.
constexpr std::size_t kRefreshUniformMinimum = 448;

// The hash of the texture, draw and program states: they are read for every draw of every frame, and keys
// live only in memory, so the inputs' bytes are gathered in a buffer and folded eight bytes at a time
// rather than byte by byte. Every fold is a bijection of the state, so two inputs of one layout that differ
// in a single word never share a key.
class GrassKeyHasher {
public:
    template <typename T>
    void Add(T value) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        // A bool is stored as one byte of exactly 0 or 1, whatever size or form it has in memory.
        if constexpr (std::is_same_v<T, bool>) {
            Put(static_cast<std::uint8_t>(value ? 1 : 0));
        } else {
            Put(value);
        }
    }
    // Bytes that do not fit the rest of the buffer flush it first, and a span larger than the
    // whole buffer is folded straight from its source. Flushing can cut a word short, so the hash
    // depends on how the input was divided into calls, and keys compare only when made by the same
    // sequence of calls.
    void AddBytes(std::span<const std::uint8_t> bytes) {
        if (bytes.size() > kCapacity - size_) {
            Flush();
        }
        if (bytes.size() > kCapacity) {
            Fold(bytes);
            return;
        }
        std::memcpy(buffer_.data() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    // Calling this twice gives the same hash, because the second flush has nothing to fold. With
    // no input at all the result is the starting basis.
    std::uint64_t Value() {
        Flush();
        return hash_;
    }

private:
    static constexpr std::size_t kCapacity = 256;

    template <typename T>
    void Put(T value) {
        // A single value is far smaller than the buffer, so one flush always makes room for it.
        if (sizeof(T) > kCapacity - size_) {
            Flush();
        }
        std::memcpy(buffer_.data() + size_, &value, sizeof(T));
        size_ += sizeof(T);
    }
    void Flush() {
        Fold(std::span<const std::uint8_t>(buffer_.data(), size_));
        size_ = 0;
    }
    void Fold(std::span<const std::uint8_t> bytes) {
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word = 0;
            // The copy through memcpy allows a span of any alignment.
            std::memcpy(&word, bytes.data() + i, sizeof(word));
            Mix(word);
        }
        if (i < bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, bytes.size() - i);
            // A tail has 1 to 7 bytes, so its length fits in three bits from bit 59 up. On a
            // little-endian machine those lie above the tail's own bytes. The tails {1} and {1, 0}
            // both pad to the word 1, but are mixed with 1 << 59 and 2 << 59.
            Mix(word ^ (std::uint64_t{bytes.size() - i} << 59));  // a short tail is told from a longer one
        }
    }
    // Multiplying by an odd constant can be undone modulo 2^64, and so can the shifted xor, which
    // is what makes the step a bijection. The shift is needed because a product carries changes
    // only towards higher bits, and it brings them back to the low half.
    void Mix(std::uint64_t word) {
        hash_ = (hash_ ^ word) * 0xff51afd7ed558ccdull;
        hash_ ^= hash_ >> 32;
    }

    std::uint64_t hash_ = kGrassFnvOffsetBasis;
    std::array<std::uint8_t, kCapacity> buffer_;  // bytes [0, size_) are pending
    std::size_t size_ = 0;
};

// A record of byte fields, whole.
template <typename Record>
void AddRecordBytes(GrassKeyHasher& fnv, const Record& record, std::size_t bytes = sizeof(Record)) {
    // Padding bytes have no fixed value and could give equal records different keys, so a record
    // type that has any is refused at compile time.
    static_assert(std::has_unique_object_representations_v<Record>);
    fnv.AddBytes(std::span(reinterpret_cast<const std::uint8_t*>(&record), bytes));
}

// The uniform byte size, then the component when the uniforms hold it.
void AddUniformComponent(GrassKeyHasher& fnv, std::span<const std::uint8_t> uniforms, PicaVertexUniformComponent c) {
    fnv.Add(static_cast<std::uint64_t>(uniforms.size()));
    // A component of 4 or more names no float of the register, so only the size is added.
    // Component 2 reads the four bytes that start 8 bytes into its register.
    if (c.component < 4) {
        const std::size_t offset = VertexRegisterOffset(c.uniform) + 4u * c.component;
        // A value beyond the end of the uniforms is left out rather than treated as an error. The
        // size added above still sets such a draw apart from one with a longer block.
        if (Holds(uniforms, offset, 4)) {
            fnv.AddBytes(uniforms.subspan(offset, 4));
        }
    }
}

// The uniform byte size, then the whole register when the uniforms hold it.
void AddUniformRegister(GrassKeyHasher& fnv, std::span<const std::uint8_t> uniforms, std::size_t reg) {
    fnv.Add(static_cast<std::uint64_t>(uniforms.size()));
    const std::size_t offset = VertexRegisterOffset(reg);
    if (Holds(uniforms, offset, 16)) {
        fnv.AddBytes(uniforms.subspan(offset, 16));
    }
}

// The size, then bytes [begin, end) when the data holds more than end - 1 bytes.
void AddFragmentRange(GrassKeyHasher& fnv, std::span<const std::uint8_t> data, std::size_t begin, std::size_t end) {
    fnv.Add(static_cast<std::uint64_t>(data.size()));
    if (data.size() >= end) {
        fnv.AddBytes(data.subspan(begin, end - begin));
    }
}

void AddVertexHookLayout(GrassKeyHasher& fnv, const PicaVertexShaderHookLayout& layout) {
    fnv.Add(layout.tag);
    fnv.Add(layout.source_size);
    for (const std::uint64_t offset :
         {layout.declarations_end, layout.program_begin, layout.program_end, layout.main_begin, layout.main_end}) {
        fnv.Add(offset);
    }
    fnv.Add(layout.flags);
    for (const auto& coordinates : layout.texture_coordinates) {
        AddRecordBytes(fnv, coordinates);
    }
    AddRecordBytes(fnv, layout.transform);
    AddRecordBytes(fnv, layout.skeleton);
    AddRecordBytes(fnv, layout.surface);
}

// The fields go in one at a time, so any padding between them stays out of the key.
void AddShaderHookLayout(GrassKeyHasher& fnv, const PicaShaderHookLayout& layout) {
    fnv.Add(layout.tag);
    fnv.Add(layout.source_length);
    for (const std::uint64_t hook : layout.hooks) {
        fnv.Add(hook);
    }
    fnv.Add(layout.features);
    fnv.Add(layout.sampled_units);
    for (const auto& sampler : layout.samplers) {
        fnv.Add(sampler.coordinate_set);
        fnv.Add(sampler.kind);
    }
    const auto& outputs = layout.outputs;
    fnv.Add(outputs.valid);
    fnv.Add(outputs.output_mask);
    fnv.Add(outputs.primary_location);
    fnv.Add(outputs.depth_output);
    fnv.Add(outputs.location_out_of_range);
    fnv.Add(outputs.duplicate_location);
    const auto& material = layout.material;
    fnv.Add(material.flags);
    fnv.Add(material.material_boolean);
    for (const std::uint64_t marker : material.source_markers) {
        fnv.Add(marker);
    }
    for (const auto& slot : material.slots) {
        fnv.Add(slot.unit);
        fnv.Add(slot.kind);
    }
}

// Unit 0's textures; false when one of them cannot be keyed.
bool AddTextureState(GrassKeyHasher& fnv, const PicaDrawView& view) {
    // The count covers the textures of every unit, although only those of unit 0 are described
    // further.
    fnv.Add(static_cast<std::uint64_t>(view.textures.size()));
    for (const PicaTextureView& texture : view.textures) {
        if (texture.unit != 0) {
            continue;
        }
        const bool contentAddressed = texture.contentIdentityValid;
        const bool immutable = texture.baseLevelIdentityValid;
        // Without a valid identity nothing would show that the pixels had changed, and a texture
        // with copy references is refused as well. BuildGrassDrawMemoKey then returns no key and
        // discards the partly filled hasher.
        if ((!immutable && !contentAddressed) || !texture.copyReferences.empty()) {
            return false;
        }
        // The flag records which kind of identity follows, so a content identity and a base level
        // identity with the same number stay apart. The content identity wins when both are valid.
        fnv.Add(contentAddressed);
        fnv.Add(contentAddressed ? texture.contentIdentity : texture.baseLevelIdentity);
        fnv.Add(std::uint64_t{texture.physicalAddress});
        fnv.Add(texture.width);
        fnv.Add(texture.height);
        fnv.Add(texture.type);
        fnv.Add(texture.format);
        fnv.Add(texture.wrapS);
        fnv.Add(texture.wrapT);
        fnv.Add(texture.minLinear);
        fnv.Add(texture.magLinear);
    }
    return true;
}

// Covers the caller's three decisions and the draw's fixed state. Index and vertex data enter by
// size alone, while the key's geometry identity and content version stand for the data itself.
std::uint64_t DrawState(const PicaDrawView& v, bool world, bool sample0, bool perspective) {
    GrassKeyHasher fnv;
    fnv.Add(world);
    fnv.Add(sample0);
    fnv.Add(perspective);
    fnv.Add(v.nativeActorGeometry);
    fnv.Add(v.nativeProjectedShadow);
    fnv.Add(v.stencilEnabled);
    fnv.Add(v.fragmentOperationMode);
    fnv.Add(v.colorWriteMask);
    fnv.Add(v.depthTestEnabled);
    fnv.Add(v.depthWriteEnabled);
    fnv.Add(v.depthCompare);
    fnv.Add(v.blendEnabled);
    for (const std::uint8_t byte : {v.blendColorEquation, v.blendAlphaEquation, v.blendSourceColor,
                                    v.blendDestinationColor, v.blendSourceAlpha, v.blendDestinationAlpha}) {
        fnv.Add(byte);
    }
    fnv.Add(v.alphaTestEnabled);
    fnv.Add(v.alphaTestFunction);
    fnv.Add(v.alphaTestReference);
    fnv.Add(v.qmdPositionLocation);
    fnv.Add(v.qmdTexcoordLocation);
    fnv.Add(v.topology);
    fnv.Add(v.indexed);
    fnv.Add(v.indicesAre16Bit);
    fnv.Add(v.baseVertex);
    fnv.Add(v.vertexCount);
    fnv.Add(static_cast<std::uint64_t>(v.indexBytes.size()));
    // The draw plan's words.
    fnv.Add(v.domain);
    fnv.Add(v.layer);
    fnv.Add(v.provenance);
    fnv.Add(v.namespaceId);
    fnv.Add(v.colorPhysicalAddress);
    for (const auto& attribute : v.vertexAttributes) {
        fnv.Add(attribute.location);
        fnv.Add(attribute.binding);
        fnv.Add(attribute.componentCount);
        fnv.Add(attribute.offset);
        fnv.Add(attribute.format);
    }
    for (const auto& binding : v.vertexBindings) {
        fnv.Add(binding.binding);
        fnv.Add(binding.stride);
        fnv.Add(binding.perInstance);
        fnv.Add(static_cast<std::uint64_t>(binding.bytes.size()));
    }
    return fnv.Value();
}

// Covers the programs and just those uniform values picked out below. The result also depends on
// mask_sources, which adds the inputs of an overlay's alpha.
std::uint64_t ProgramState(const PicaDrawView& v, bool mask_sources) {
    GrassKeyHasher fnv;
    fnv.Add(v.vertexShaderKey);
    fnv.Add(v.fragmentShaderKey);
    // The fixed state of the generated programs; the identity's dynamic and full-register words carry the
    // uniforms too, which would change the key with every camera move.
    const auto& identity = v.canonicalIdentity;
    fnv.Add(identity.schema_version);
    fnv.Add(identity.vertex_program);
    fnv.Add(identity.fragment_program);
    fnv.Add(identity.raster_state);
    fnv.Add(identity.pipeline);
    const PicaVertexShaderHookLayout& vertexLayout = v.temporalVertexProgram.hook_layout;
    AddVertexHookLayout(fnv, vertexLayout);
    AddShaderHookLayout(fnv, v.fragmentHookLayout);
    const std::span<const std::uint8_t> uniforms = v.vertexUniformBytes;
    fnv.Add(static_cast<std::uint64_t>(uniforms.size()));
    // Only the first four bytes of the uniforms are taken here, and a shorter block adds just its
    // size.
    if (uniforms.size() > 3) {
        fnv.AddBytes(uniforms.first(4));
    }
    const auto& coordinates = vertexLayout.texture_coordinates[0];
    // When the layout says which uniforms form the first texture coordinate, exactly those values
    // enter the key. Otherwise a fixed list of registers stands in for them.
    if (coordinates.Available()) {
        AddRecordBytes(fnv, coordinates);
        fnv.Add(static_cast<std::uint64_t>(uniforms.size()));
        AddUniformComponent(fnv, uniforms, coordinates.call_selector);
        AddUniformComponent(fnv, uniforms, coordinates.first_selector);
        AddUniformComponent(fnv, uniforms, coordinates.offset);
        // Only the routes in use are read, as given by route_count.
        for (std::size_t route = 0; route < coordinates.route_count; ++route) {
            AddUniformComponent(fnv, uniforms, coordinates.routes[route].scale);
        }
        AddUniformRegister(fnv, uniforms, coordinates.u_uniform);
        AddUniformRegister(fnv, uniforms, coordinates.v_uniform);
    } else {
        for (const std::size_t reg : {10, 11, 89, 91, 92, 93, 95}) {
            AddUniformRegister(fnv, uniforms, reg);
        }
    }
    if (mask_sources) {
        // What forms an overlay's alpha: the combiner words and the surface tint.
        const std::span<const std::uint8_t> fragment = v.fragmentUniformBytes;
        // Each range is tested on its own, so a short block loses only the ranges it cannot fill.
        // One of 100 bytes supplies bytes 0 to 95 but neither of the other two ranges.
        AddFragmentRange(fnv, fragment, 0, 96);
        AddFragmentRange(fnv, fragment, 96, 112);
        AddFragmentRange(fnv, fragment, 2112, 2224);
        const auto& surface = vertexLayout.surface;
        // These values are read only for mask sources, so without them a change in these uniforms
        // does not by itself give the draw a new key.
        if (surface.Available()) {
            AddRecordBytes(fnv, surface, offsetof(RendererDuomar::PicaVertexSurfaceLayout, reserved));
            for (const PicaVertexUniformComponent c :
                 {surface.inner_scale, surface.light_selector, surface.bone_index_scale, surface.bone_weight_scale,
                  surface.normal_scale, surface.position_scale, surface.bone_count, surface.bone_comparison_x,
                  surface.bone_comparison_y}) {
                AddUniformComponent(fnv, uniforms, c);
            }
        }
    }
    return fnv.Value();
}

using Matrix = DirectionalShadowMatrix;  // column-major

// Rows [first, first + count) of the float registers as a column-major matrix completed by (0, 0, 0, 1).
Matrix RegisterRows(std::span<const std::uint8_t> uniforms, std::size_t first, std::size_t count) {
    Matrix m = IdentityDirectionalShadowMatrix();
    for (std::size_t row = 0; row < count; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            float value = 0.0f;
            std::memcpy(&value, uniforms.data() + VertexRegisterOffset(first + row) + 4 * column, sizeof(value));
            m[column * 4 + row] = value;
        }
    }
    return m;
}

}  // namespace

std::size_t GrassDrawMemoKeyHash::operator()(const GrassDrawMemoKey& key) const {
    // Equal fields cancel under xor, so a geometry and a content of 5 each contribute nothing.
    // That costs only a shared bucket, since a hash map still compares the whole keys.
    return static_cast<std::size_t>(key.geometry ^ key.content ^ key.texture_state ^ key.draw_state ^
                                    key.program_state ^ key.rules_version ^ key.texture_generation ^
                                    (key.mask_sources ? 1u : 0u));
}

// A null result means the key is unknown, while a pointer to an empty optional means a draw stored
// without a mesh. A hit marks the entry as used in this frame, which protects it from eviction. A
// later Store may erase the entry, so the pointer should not be kept past one.
std::optional<GrassSceneMesh>* GrassDrawMemo::Find(const GrassDrawMemoKey& key, std::uint64_t frame) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return nullptr;
    }
    found->second.last_used_frame = frame;
    return &found->second.mesh;
}

void GrassDrawMemo::Store(const GrassDrawMemoKey& key, std::optional<GrassSceneMesh> mesh, std::uint64_t frame) {
    // Replacing an existing key needs no room, so only a new key at full capacity evicts anything.
    if (entries_.size() >= kCapacity && !entries_.contains(key)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // The strict comparison keeps the first entry met among those last used in the same
            // frame.
            if (it->second.last_used_frame < oldest->second.last_used_frame) {
                oldest = it;
            }
        }
        entries_.erase(oldest);
    }
    entries_[key] = Entry{std::move(mesh), frame};
}

// Returns null when the draw has no view matrix or the matrix cannot be inverted. The pointer
// leads into the cache, so it holds only until a later call adds a camera.
const std::array<float, 16>* GrassDrawMemo::CameraInverse(const RendererDuomar::PicaDrawView& view) {
    if (!view.lightBinding.hasWorldToView) {
        return nullptr;
    }
    const std::array<float, 16>& matrix = view.lightBinding.worldToView;
    for (const CameraRecord& record : camera_cache_) {
        bool equal = true;
        for (std::size_t i = 0; i < 16 && equal; ++i) {
            equal = record.view_matrix[i] == matrix[i];  // +0 equals -0; a NaN never matches
        }
        if (equal) {
            return &record.inverse;
        }
    }
    CameraRecord record{matrix, {}};
    // The inversion comes before the eviction, so a matrix that cannot be inverted costs no cached
    // camera.
    if (!InvertDirectionalShadowMatrix(matrix, record.inverse)) {
        return nullptr;
    }
    if (camera_cache_.size() >= kCameraCapacity) {
        // The record added first goes first. A hit does not move its record, so this is order of
        // arrival and not of use.
        camera_cache_.erase(camera_cache_.begin());
    }
    camera_cache_.push_back(record);
    return &camera_cache_.back().inverse;
}

std::uint64_t GrassDrawRulesVersion(const InteractiveGrassSettings& settings) {
    GrassFnv fnv(kGrassFnvOffsetBasis);
    fnv.Add(settings.Quality);
    // Both counts go in ahead of the rules, so two sources with one mask hash differently from one
    // source with two masks, even if the rules that follow match.
    fnv.Add(static_cast<std::uint64_t>(settings.Sources.size()));
    fnv.Add(static_cast<std::uint64_t>(settings.Masks.size()));
    for (const GrassPlacementRule& rule : settings.Sources) {
        // The settings' generation is passed along with each rule, and the rules are added in list
        // order, so reordering them changes the version too.
        fnv.Add(GrassPlacementRuleVersion(rule, settings.Generation));
    }
    for (const GrassMaskRule& mask : settings.Masks) {
        fnv.Add(mask.Mode);
        fnv.Add(mask.Strength);
        fnv.Add(GrassPlacementRuleVersion(mask.Rule, settings.Generation));
    }
    return fnv.Value();
}

std::optional<GrassDrawMemoKey> BuildGrassDrawMemoKey(const RendererDuomar::PicaDrawView& view,
                                                      std::uint64_t rules_version, std::uint64_t texture_generation,
                                                      bool world, bool sample0, bool perspective, bool mask_sources) {
    // A zero identity or content version counts as unknown, because draws that shared it could
    // otherwise be taken for one another.
    if (!view.geometryIdentityAvailable || view.geometryIdentity == 0 || view.geometryContentVersion == 0) {
        return std::nullopt;
    }
    GrassKeyHasher texture;
    // The textures are tried first, since they can still rule out a key, and the longer draw and
    // program hashes are then not computed for nothing.
    if (!AddTextureState(texture, view)) {
        return std::nullopt;
    }
    GrassDrawMemoKey key;
    key.geometry = view.geometryIdentity;
    key.content = view.geometryContentVersion;
    key.texture_state = texture.Value();
    key.draw_state = DrawState(view, world, sample0, perspective);
    key.program_state = ProgramState(view, mask_sources);
    key.rules_version = rules_version;
    key.texture_generation = texture_generation;
    key.mask_sources = mask_sources;
    return key;
}

// Returns false when the stored mesh cannot serve this draw. A given inverse must belong to this
// view's worldToView, because it is used without being checked.
bool RefreshGrassMemoDraw(GrassSceneMesh& mesh, const RendererDuomar::PicaDrawView& view,
                          const std::array<float, 16>* inverse) {
    const std::span<const std::uint8_t> uniforms = view.vertexUniformBytes;
    if (uniforms.size() < kRefreshUniformMinimum || !view.lightBinding.hasWorldToView) {
        return false;
    }
    Matrix viewToWorld{};
    if (inverse != nullptr) {
        viewToWorld = *inverse;
    } else if (!InvertDirectionalShadowMatrix(view.lightBinding.worldToView, viewToWorld)) {
        return false;
    }
    // The view transform in these registers is undone by viewToWorld on the next line, so camera
    // movement cancels out and an object at rest gives the same world matrix each frame, up to
    // rounding.
    const Matrix objectToView =
        MultiplyDirectionalShadowMatrices(RegisterRows(uniforms, 4, 3), RegisterRows(uniforms, 20, 3));
    const Matrix world = MultiplyDirectionalShadowMatrices(viewToWorld, objectToView);
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            const float value = world[column * 4 + row];
            // Column 3 is the translation and gets the wider tolerance. A stored 100.00 accepts
            // 100.04 but not 100.06, while a rotation or scale entry of 0.5 already rejects
            // 0.5002. The stored matrix is laid out by rows, so world[13] is compared with
            // model_matrix[7]. Nothing in the mesh has been written up to this point.
            const float tolerance = column == 3 ? 0.05f : 1e-4f;
            // Written so that a NaN on either side fails too.
            if (!std::isfinite(value) || !(std::fabs(value - mesh.model_matrix[row * 4 + column]) <= tolerance)) {
                return false;
            }
        }
    }
    // All four rows come from registers here, so nothing of the identity remains in the first
    // factor.
    const Matrix clip = MultiplyDirectionalShadowMatrices(RegisterRows(uniforms, 0, 4), objectToView);
    for (std::size_t i = 0; i < 16; ++i) {
        // In column order, row one is the elements 1, 5, 9 and 13, which produce the clip space y.
        // Negating them turns the image over for a flipped view.
        const bool rowOne = i % 4 == 1;
        const float value = view.flipped && rowOne ? -clip[i] : clip[i];
        if (!std::isfinite(value)) {
            return false;
        }
        mesh.clip_matrix[i] = value;
    }
    // The matrix is turned from column order to row order as it is copied. The next refresh then
    // compares with these values and not with those from the first decode.
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            mesh.model_matrix[row * 4 + column] = world[column * 4 + row];
        }
    }
    // Shading is decoded again because its inputs include uniforms and the camera, which can
    // change while the key stays the same. A mesh with overlay alpha keeps the shading it has.
    if (mesh.overlay_alpha == nullptr) {
        mesh.shading =
            DecodeGrassShadingEnvironment(uniforms, view.fragmentUniformBytes, view.fragmentFeatures, viewToWorld);
    }
    return true;
}

}  // namespace Frelk::Wexor
