#pragma once
// Everything a frame's CPU grass selection depends on: an equal key lets the pass reuse the previous
// frame's selection unchanged.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

namespace Frelk::Wexor {

// One prepared placement as the selection sees it.
struct GrassSelectionView {
    std::array<float, 16> viewProjection{};
    std::array<float, 3> camera{};

    friend bool operator==(const GrassSelectionView&, const GrassSelectionView&) = default;
};

// Floats compare with ==, so a key holding NaN never matches and the selection is redone.
struct GrassSelectionKey {
    std::uint64_t staticGeneration = 0;
    GrassLodPolicy policy;
    float bladeRadiusScale = 0.0f;
    std::uint32_t budget = 0;
    bool frustumCulling = false;
    std::vector<GrassSelectionView> views;
    float midrangeFarBladeFraction = 0.0f;  // 0 unless mid-range clusters are on

    friend bool operator==(const GrassSelectionKey&, const GrassSelectionKey&) = default;
};

// The key of the last completed CPU selection; empty until the first store.
struct GrassSelectionCache {
    std::optional<GrassSelectionKey> key;

    void Store(GrassSelectionKey&& next) {
        if (key) {
            *key = std::move(next);
        } else {
            key.emplace(std::move(next));
        }
    }
    bool Holds(const GrassSelectionKey& candidate) const { return key && *key == candidate; }
    void Clear() { key.reset(); }
};

}  // namespace Frelk::Wexor
