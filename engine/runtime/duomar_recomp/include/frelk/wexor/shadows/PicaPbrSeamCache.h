#pragma once
// The UV seams of one native geometry, for the PBR shader that blends a material's maps across them. The
// console's meshes are unwrapped into atlases, so a smooth surface is cut where neighbouring triangles
// share an edge in space but not in the texture; pack maps are seldom painted to hide those cuts. The cache
// finds the seams of a geometry once (triangles welded by position and bones, joined across edges with
// matching winding and smooth normals) and refreshes the view-space positions whenever the draw's
// transform or skinning uniforms change.
//
// One cache is kept per persistent geometry (with the geometry's GPU buffers); a draw of transient geometry
// resolves through a cache of its own (key 0: nothing is reused). Single-threaded: the draw-submission
// thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"

namespace Frelk::RendererDuomar {

// What the material editor is told when no seam resolve ran.
inline constexpr const char* kPicaSeamsIncompatibleStatus =
    "Unavailable: native geometry or shader contract is incompatible";

inline constexpr const char* kPicaSeamsNeedAffineUv = "UV seam softening requires typed affine texture coordinates";
inline constexpr const char* kPicaSeamsNeedTransform =
    "UV seam softening requires valid native transform/skinning data";
inline constexpr const char* kPicaSeamsIncomplete = "UV seam geometry inputs are incomplete";
inline constexpr const char* kPicaSeamsPoseFailed = "UV seam pose evaluation failed";
inline constexpr const char* kPicaSeamsNone = "No continuous UV seams in this native geometry";
inline constexpr const char* kPicaSeamsReady = "UV seams ready";

// The seam buffer (set 0 binding 26), 16 bytes a word; "bits" are a u32 stored as a float lane's pattern.
//   7t          u, v of corner 0; u, v of corner 1 of triangle t (in the shader's native UV space)
//   7t + 1      u, v of corner 2; 0, 0
//   7t + 2 + k  view-space position of corner k; its fan's entry count (as a number)
//   7t + 5      bits of the neighbour codes of edges 0..2 (edge k is opposite corner k; 0 = no seam, else
//               3 x other triangle + other edge + 1); 0
//   7t + 6      bits of the fan starts of corners 0..2; 0
//   7T + i / 4  lane i mod 4: bits of the corner code (3 x triangle + corner) of fan entry i
struct PicaPbrSeamResult {
    std::vector<std::array<float, 4>> words;
    std::uint32_t triangle_count = 0;   // T; 0 when there are no words
    std::uint32_t seam_edge_count = 0;  // of the last build
    std::uint64_t revision = 0;         // raised each time the words are refreshed
    std::string status;

    bool HasData() const { return triangle_count != 0 && !words.empty(); }
};

// The key of a persistent geometry's seams: its layout hash spread over the word, then its content.
constexpr std::uint64_t PicaPbrSeamKey(std::uint64_t layoutHash, std::uint64_t contentVersion) {
    return (layoutHash * 0x9e3779b97f4a7c15ull) ^ contentVersion;
}

class PicaPbrSeamCache {
public:
    struct Impl;

    PicaPbrSeamCache();
    PicaPbrSeamCache(PicaPbrSeamCache&& other) noexcept;
    PicaPbrSeamCache& operator=(PicaPbrSeamCache&& other) noexcept;
    PicaPbrSeamCache(const PicaPbrSeamCache&) = delete;
    PicaPbrSeamCache& operator=(const PicaPbrSeamCache&) = delete;
    ~PicaPbrSeamCache();

    // `uniforms` are the draw's 96 float registers, `bools` its boolean uniforms; `coordinate` is the
    // texture coordinate set (0..2) the material's unit samples; `strip` is true for triangle strips;
    // `key` identifies the geometry (0: no caching). The result stays valid until the next call or the
    // cache's destruction. Never throws for bad input: every failure is a status.
    const PicaPbrSeamResult& Resolve(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                     std::uint32_t bools, std::span<const std::uint8_t> uniforms,
                                     std::uint8_t coordinate, bool strip, std::uint64_t key);

    // How many resolves this cache answered; tells tests which cache the draw path resolved through.
    std::uint64_t ResolveCount() const { return resolves_; }

private:
    std::unique_ptr<Impl> impl_;
    std::uint64_t resolves_ = 0;
};

// Answers every resolve in place of the seam finder until it is reset with an empty function (tests of
// the draw path only; not thread-safe). It receives the geometry and the key the draw path resolved with.
using PicaPbrSeamResolver = std::function<PicaPbrSeamResult(const PicaShadowGeometryView&, std::uint64_t key)>;
void SetPicaPbrSeamResolverForTesting(PicaPbrSeamResolver resolver);

}  // namespace Frelk::RendererDuomar
