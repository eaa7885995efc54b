#pragma once
// The per-draw memo of grass surface outcomes: a draw whose key (everything that shapes its mesh: identity,
// content, unit-0 texture, fixed-function and vertex-input state, programs and the uniforms that place the
// grass, the rules and the texture cache generation) was seen before is served from the memo with only its
// camera-dependent parts refreshed, and a remembered rejection costs one lookup. At most 4,096 entries
// (the least recently used goes first) and the inverses of the last 8 camera matrices. Used by the
// draw-submitting thread only; no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/grass/scene/GrassSceneMesh.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

struct GrassDrawMemoKey {
    std::uint64_t geometry = 0;       // the draw's geometry id
    std::uint64_t content = 0;        // the draw's content hash
    std::uint64_t texture_state = 0;  // the draw's texture bindings of unit 0
    std::uint64_t draw_state = 0;     // fixed-function, vertex-input and target state
    std::uint64_t program_state = 0;  // programs and the uniforms that shape the grass
    std::uint64_t rules_version = 0;
    std::uint64_t texture_generation = 0;  // of the grass texture source cache
    bool mask_sources = false;             // the draw may also be taken as an overlay source

    bool operator==(const GrassDrawMemoKey&) const = default;
};

// The XOR of the seven words and of mask_sources.
struct GrassDrawMemoKeyHash {
    std::size_t operator()(const GrassDrawMemoKey& key) const;
};

class GrassDrawMemo {
public:
    static constexpr std::size_t kCapacity = 4096;
    static constexpr std::size_t kCameraCapacity = 8;

    struct Entry {
        std::optional<GrassSceneMesh> mesh;  // none: the draw yields no grass surface
        std::uint64_t last_used_frame = 0;
    };

    // The camera records never move in memory while the cache fills.
    GrassDrawMemo() { camera_cache_.reserve(kCameraCapacity); }

    // The entry's outcome, marked used in `frame`; null when none is stored. Valid until the next Store.
    std::optional<GrassSceneMesh>* Find(const GrassDrawMemoKey& key, std::uint64_t frame);
    // Inserts or replaces the key's outcome; a new key in a full memo first evicts the entry used longest
    // ago. An empty mesh is stored too.
    void Store(const GrassDrawMemoKey& key, std::optional<GrassSceneMesh> mesh, std::uint64_t frame);
    // The inverse (column-major) of the draw's world-to-view matrix; null when the draw has none or it is
    // singular. Valid until the next call.
    const std::array<float, 16>* CameraInverse(const RendererDuomar::PicaDrawView& view);
    std::size_t Size() const { return entries_.size(); }
    std::size_t CameraCount() const { return camera_cache_.size(); }

    // The frame for which the caller last computed rules_version.
    std::uint64_t rules_frame = 0;
    std::uint64_t rules_version = 0;

private:
    struct CameraRecord {
        std::array<float, 16> view_matrix{};
        std::array<float, 16> inverse{};
    };

    std::vector<CameraRecord> camera_cache_;  // oldest first
    std::unordered_map<GrassDrawMemoKey, Entry, GrassDrawMemoKeyHash> entries_;
};

// FNV-1a-64 (standard basis) over the quality, the rule counts, each placement rule's version with the
// generation settings, and each mask rule's mode, strength and rule version: any change of the rules moves
// every key.
std::uint64_t GrassDrawRulesVersion(const InteractiveGrassSettings& settings);

// The memo key of a draw; none when the draw has no stable identity or its unit-0 texture is a render
// target or mutable without a content address. `sample0`: the fragment stage samples unit 0;
// `mask_sources`: the draw may be taken as an overlay, so the overlay-alpha inputs enter too.
std::optional<GrassDrawMemoKey> BuildGrassDrawMemoKey(const RendererDuomar::PicaDrawView& view,
                                                      std::uint64_t rules_version, std::uint64_t texture_generation,
                                                      bool world, bool sample0, bool perspective, bool mask_sources);

// Brings a memoised mesh up to date for the draw's camera: its clip matrix, its world matrix and (for a
// grass source) its shading. False when the uniforms are short (below 448 bytes), the camera is unknown
// or singular, the reconstructed world matrix is not finite or moved beyond the tolerances (1e-4 in
// columns 0..2, 0.05 in column 3), or the clip matrix is not finite; the mesh may then be partly
// overwritten. `inverse` is the camera inverse when known (else it is computed).
bool RefreshGrassMemoDraw(GrassSceneMesh& mesh, const RendererDuomar::PicaDrawView& view,
                          const std::array<float, 16>* inverse);

}  // namespace Frelk::Wexor
