#pragma once
// The frame's placement resolver: measures each surface once, splits the frame's blade budget among the
// surfaces, queues their builds and keeps drawing a surface's previous placement while a rebuild that
// differs only in its overlays runs; any other missing placement blocks the frame until it is built.
// One caller (the render thread), no lock of its own.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/grass/cache/GrassAsyncPlacementBuilder.h"

namespace Frelk::Wexor {

struct GrassStaticPlacementCache {
    struct Demand {
        double candidates = 0.0;
        std::uint64_t frame = 0;
    };
    struct Shown {
        std::uint64_t base = 0;  // the source version without overlays, combined with the budget share
        std::shared_ptr<const GrassWorldPlacement> placement;
        double milliseconds = 0.0;
        std::uint64_t frame = 0;
    };

    std::uint32_t instance_budget = 0x800000;
    GrassAsyncPlacementBuilder builder{32, 2, 805306368};
    std::unordered_map<std::uint64_t, Demand> demands;
    std::unordered_map<std::uint64_t, Shown> shown;

    GrassStaticPlacementCache() {
        demands.max_load_factor(1.0f);
        shown.max_load_factor(1.0f);
    }

    // One result per request, in request order; none is left pending.
    std::vector<GrassAsyncPlacementResult> Resolve(std::span<const GrassAsyncPlacementRequest> requests);
    void Clear();
};

}  // namespace Frelk::Wexor
