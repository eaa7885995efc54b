#pragma once
// Surface emission: the process-wide registry of the texture content hashes whose emission the surface
// lighting follows, and the strength a draw's combiners give a unit's texture. The frame start publishes
// the followed hashes from the emissive materials, and the TEV evaluation with unit inputs belongs to the
// surface lighting layer; neither is part of the renderer yet, so the registry follows nothing and the
// evaluation answers nothing. Tests script both through the hooks below.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk::RendererDuomar {

// Guarded by its own mutex: the render thread observes while the frame start publishes.
class PicaSurfaceEmissionRegistry {
public:
    static PicaSurfaceEmissionRegistry& Instance();

    // Whether the hash is one published for this frame.
    bool Follows(std::uint64_t hash) const;
    // Keeps the largest strength observed for a followed hash this frame.
    void Observe(std::uint64_t hash, float strength);
    std::optional<float> Strength(std::uint64_t hash) const;

    // Test hook: the hashes followed from now on, their observations emptied.
    void FollowForTesting(std::unordered_set<std::uint64_t> hashes);

private:
    mutable std::mutex mutex_;
    std::unordered_set<std::uint64_t> followed_;
    std::unordered_map<std::uint64_t, float> strengths_;
};

struct PicaUnitSurfaceEmissionResult {
    std::array<float, 3> color{};
    float strength = 0.0f;
};

// The emission colour and strength the draw's TEV program, constant colours and blend state give a unit
// that samples white: nothing (no emission) until the evaluation lands.
std::optional<PicaUnitSurfaceEmissionResult> PicaUnitSurfaceEmission(const PicaDrawView& draw);

// Test hook: answers PicaUnitSurfaceEmission while set.
void SetPicaUnitSurfaceEmissionForTesting(
    std::function<std::optional<PicaUnitSurfaceEmissionResult>(const PicaDrawView&)> evaluation);

}  // namespace Frelk::RendererDuomar
