#pragma once
// The shader pair each PICA draw really compiles: the canonical pair as generated, or a variant that writes
// the guide outputs the screen-space effects read. Two levels: the first holds one audited entry per
// canonical program (its result, its fragment hook layout and a numeric canonical id) until `Clear`; the
// second holds the variants by canonical id and the draw facts that change them, emptied whenever
// `BeginFrame` gets a new number: the backend gives the settings revision, on which the variants depend,
// so only a settings change rebuilds them. Contract breaks throw std::logic_error; an entry is stored only
// after every check passed, so the cache stays consistent. One thread only: the one that records PICA draws.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk::Wexor {

// The first level's key: both keys and both source identities.
struct CanonicalKey {
    std::uint64_t vertex_key = 0;
    std::uint64_t fragment_key = 0;
    RendererDuomar::PicaShaderSourceIdentity vertex_identity;
    RendererDuomar::PicaShaderSourceIdentity fragment_identity;

    bool operator==(const CanonicalKey&) const = default;
};

// The combining step of the cache's keys: h ^= value + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2). It and
// the hashes are defined here, word after word, so that the maps' look-ups inline them: out of line,
// position-independent code calls them once per combined word.
inline std::uint64_t CombinePicaKeyHash(std::uint64_t hash, std::uint64_t value) {
    return hash ^ (value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2));
}

struct CanonicalKeyHash {
    std::size_t operator()(const CanonicalKey& key) const {
        std::uint64_t h = key.vertex_key;
        h = CombinePicaKeyHash(h, key.fragment_key);
        h = CombinePicaKeyHash(h, key.vertex_identity.source_id);
        h = CombinePicaKeyHash(h, key.vertex_identity.secondary_hash);
        h = CombinePicaKeyHash(h, key.vertex_identity.source_size);
        h = CombinePicaKeyHash(h, key.fragment_identity.source_id);
        h = CombinePicaKeyHash(h, key.fragment_identity.secondary_hash);
        h = CombinePicaKeyHash(h, key.fragment_identity.source_size);
        return static_cast<std::size_t>(h);
    }
};

// One audited canonical program; a heap object, so references to its result stay valid until `Clear`.
struct CanonicalEntry {
    std::uint64_t canonical_id = 0;
    PicaShaderPipelineResult result;  // instrumented 0, features 0
};

// The second level's key: the canonical id and every draw fact that changes the instrumentation.
struct InstrumentationKey {
    std::uint64_t canonical_id = 0;
    std::uint32_t reflectivity_bits = 0;  // both 0 without a reflection rule
    std::uint32_t roughness_bits = 0;
    std::uint32_t requested_features = 0;
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint16_t draw_bits = 0;
    std::uint32_t blend_bits = 0;
    std::uint8_t fragment_mode = 0;
    std::uint8_t color_mask = 0;
    std::uint8_t domain = 0;
    std::uint8_t depth_compare = 0;
    std::uint8_t pbr_bits = 0;
    std::uint8_t relief = 255;

    bool operator==(const InstrumentationKey&) const = default;
};

struct InstrumentationKeyHash {
    std::size_t operator()(const InstrumentationKey& key) const {
        std::uint64_t h = key.canonical_id;
        h = CombinePicaKeyHash(h, key.reflectivity_bits);
        h = CombinePicaKeyHash(h, key.roughness_bits);
        h = CombinePicaKeyHash(h, key.requested_features);
        h = CombinePicaKeyHash(h, key.framebuffer_width);
        h = CombinePicaKeyHash(h, key.framebuffer_height);
        h = CombinePicaKeyHash(h, key.draw_bits);
        h = CombinePicaKeyHash(h, key.blend_bits);
        h = CombinePicaKeyHash(h, key.fragment_mode);
        h = CombinePicaKeyHash(h, key.color_mask);
        h = CombinePicaKeyHash(h, key.domain);
        h = CombinePicaKeyHash(h, key.depth_compare);
        h = CombinePicaKeyHash(h, key.pbr_bits);
        h = CombinePicaKeyHash(h, key.relief);
        return static_cast<std::size_t>(h);
    }
};

// Bits of InstrumentationKey::draw_bits.
namespace PicaInstrumentationDrawBit {
inline constexpr std::uint16_t DepthTest = 0x1;
inline constexpr std::uint16_t DepthWrite = 0x2;
inline constexpr std::uint16_t BlendEnabled = 0x4;
inline constexpr std::uint16_t Perspective = 0x8;
inline constexpr std::uint16_t TemporalMotion = 0x10;
inline constexpr std::uint16_t ReflectionPresent = 0x20;
inline constexpr std::uint16_t IsolatedLighting = 0x40;
inline constexpr std::uint16_t TemporalVertexViewValid = 0x80;
inline constexpr std::uint16_t SurfaceLayoutAvailable = 0x100;
inline constexpr std::uint16_t TransformLayoutAvailable = 0x200;
}  // namespace PicaInstrumentationDrawBit

// The second-level key of a draw of the canonical program `canonical_id` with `requested_features`.
InstrumentationKey MakeInstrumentationKey(std::uint64_t canonical_id, const PicaShaderPipelineRequest& request,
                                          std::uint32_t requested_features);

struct PicaShaderPipelineCacheStats {
    std::uint64_t canonical_hits = 0;
    std::uint64_t canonical_builds = 0;
    std::uint64_t canonical_entries = 0;
    std::uint64_t instrumentation_hits = 0;
    std::uint64_t instrumentation_builds = 0;
    std::uint64_t frames_cleared = 0;
    std::uint64_t instrumentation_entries = 0;
    std::uint64_t canonical_results = 0;
    std::uint64_t instrumented_results = 0;
    std::uint64_t native_fidelity_rejections = 0;
    std::uint64_t output_contract_analyses = 0;
    std::uint64_t contract_violations = 0;
    std::uint64_t hook_analyses = 0;
    std::uint64_t temporal_views_missing = 0;
    std::uint64_t frame = 0;
    std::uint64_t identity_checks = 0;
    std::uint64_t identities_reused = 0;
    std::uint64_t identity_mismatches = 0;
};

// How the cache computes a source identity; a seam for tests that count the hashing.
using PicaSourceIdentityFunction = RendererDuomar::PicaShaderSourceIdentity (*)(std::string_view text);

class PicaShaderPipelineCache {
public:
    PicaShaderPipelineCache();
    explicit PicaShaderPipelineCache(PicaSourceIdentityFunction identity);
    ~PicaShaderPipelineCache();
    PicaShaderPipelineCache(const PicaShaderPipelineCache&) = delete;
    PicaShaderPipelineCache& operator=(const PicaShaderPipelineCache&) = delete;

    // The same number as the open frame keeps the variants; any other empties the second level.
    void BeginFrame(std::uint64_t frame);
    // The draw's shaders. `hit` (may be null) receives 1 for a first-level hit on the canonical path and
    // for a second-level hit on the instrumented path. A variant stays valid until `BeginFrame` gets another
    // number or `Clear`, a canonical result until `Clear`. Throws std::logic_error on a broken contract.
    const PicaShaderPipelineResult& Resolve(const PicaShaderPipelineRequest& request, const EffectsSettings& effects,
                                            bool* hit);
    PicaShaderPipelineCacheStats Stats() const;
    // Drops both levels and restarts the canonical numbering.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
