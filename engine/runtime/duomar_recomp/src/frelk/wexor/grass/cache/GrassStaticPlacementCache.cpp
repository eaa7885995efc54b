/*
 * Resolves a batch of grass placement requests: it splits the instance budget by measured demand,
 * hands each request with its share to the builder, then bridges or waits for results still
 * pending. Two maps carry state between calls: one keeps measured candidate counts, the other the
 * last ready placement of a world. Both are trimmed by oldest frame at the end. The maps are used
 * without a lock here, so calls on one object must not overlap.
 */
#include "frelk/wexor/grass/cache/GrassStaticPlacementCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "frelk/wexor/grass/culling/GrassBudget.h"

namespace Frelk::Wexor {
namespace {

constexpr std::uint64_t kGolden64 = 0x9E3779B97F4A7C15ull;

// The order of the arguments matters, because s is shifted and v is not. Combine(0, 1) gives 1 +
// kGolden64, which is 0x9E3779B97F4A7C16.
std::uint64_t Combine(std::uint64_t s, std::uint64_t v) {
    return s ^ (v + kGolden64 + (s << 6) + (s >> 2));
}

bool WaitDiagnostics() {
    // Read once, on the first call; a later change of the environment has no effect. The variable
    // only has to exist, whatever its value.
    static const bool on = std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr;
    return on;
}

// Removes the entry with the smallest frame among those `eligible` accepts; false when none does.
template <typename Map, typename Eligible>
bool RemoveOldest(Map& map, Eligible&& eligible) {
    auto oldest = map.end();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // The comparison is strict, so among equal frames the entry met first is kept as the
        // oldest.
        if (eligible(it->first) && (oldest == map.end() || it->second.frame < oldest->second.frame)) {
            oldest = it;
        }
    }
    if (oldest == map.end()) {
        return false;
    }
    map.erase(oldest);
    return true;
}

}  // namespace

std::vector<GrassAsyncPlacementResult> GrassStaticPlacementCache::Resolve(
    std::span<const GrassAsyncPlacementRequest> requests) {
    std::vector<GrassBudgetDemand> budgetDemands;
    std::unordered_set<std::uint64_t> usedKeys;
    budgetDemands.reserve(requests.size());
    for (const GrassAsyncPlacementRequest& request : requests) {
        const std::uint64_t s = GrassPlacementSourceVersion(request);
        const std::uint64_t key = Combine(s, request.world);
        usedKeys.insert(key);
        // Candidates are measured only when the key is new; a later request with the same source
        // version and world reuses the number.
        auto [it, inserted] = demands.try_emplace(key);
        if (inserted) {
            it->second.candidates = MeasureGrassSurfaceCandidates(request);
        }
        it->second.frame = request.frame;
        const double candidates = it->second.candidates;
        // Capped before the cast, because converting a double beyond the 32-bit range is
        // undefined. The second value stays uncapped.
        budgetDemands.push_back({static_cast<std::uint32_t>(std::min(candidates, 4294967295.0)), candidates});
    }
    const std::vector<std::uint32_t> allocation = AllocateGrassBudget(budgetDemands, instance_budget);

    std::vector<GrassAsyncPlacementResult> results;
    std::vector<std::uint64_t> bases;
    results.reserve(requests.size());
    bases.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        GrassAsyncPlacementRequest copy = requests[i];
        copy.budget = allocation[i];
        GrassAsyncPlacementRequest withoutOverlays = copy;
        // Overlays are left out of the base, so it survives an overlay change but not a change of
        // source or budget share.
        withoutOverlays.overlays.reset();
        const std::uint64_t s = GrassPlacementSourceVersion(withoutOverlays);
        bases.push_back(Combine(s, allocation[i]));
        results.push_back(builder.ResolveOrQueue(std::move(copy)));
    }

    std::vector<bool> bridged(requests.size(), false);
    for (std::size_t j = 0; j < results.size(); ++j) {
        GrassAsyncPlacementResult& result = results[j];
        if (result.status != GrassAsyncPlacementResult::kPending) {
            continue;
        }
        const GrassAsyncPlacementRequest& request = requests[j];
        auto it = shown.find(request.world);
        if (it != shown.end() && it->second.base == bases[j]) {
            // Only an overlay change with the same budget share: the previous placement stands in.
            it->second.frame = request.frame;
            result.status = GrassAsyncPlacementResult::kReady;
            result.placement = it->second.placement;
            result.milliseconds = it->second.milliseconds;
            result.future = {};
            bridged[j] = true;
            continue;
        }
        if (WaitDiagnostics()) {
            std::fprintf(stderr,
                         "[grass-wait] world=%llx shown=%d base=%llx shown_base=%llx budget=%u shadow=%d frame=%llu\n",
                         static_cast<unsigned long long>(request.world), it != shown.end() ? 1 : 0,
                         static_cast<unsigned long long>(bases[j]),
                         static_cast<unsigned long long>(it != shown.end() ? it->second.base : 0), allocation[j],
                         static_cast<int>(request.shadow), static_cast<unsigned long long>(request.frame));
        }
        // Nothing shown fits this base, so the call blocks here instead of returning a pending
        // result.
        result.WaitUntilReady();
    }
    for (std::size_t j = 0; j < results.size(); ++j) {
        // The status is tested again because a wait need not end in a ready result. Bridged
        // results came from shown and are not recorded again. If two requests share a world, the
        // later one stays.
        if (!bridged[j] && results[j].status == GrassAsyncPlacementResult::kReady && results[j].placement) {
            shown[requests[j].world] = {bases[j], results[j].placement, results[j].milliseconds, requests[j].frame};
        }
    }
    const std::size_t shownLimit = std::max<std::size_t>(32, requests.size());
    while (shown.size() > shownLimit && RemoveOldest(shown, [](std::uint64_t) { return true; })) {
    }
    // Keys used by this call are never removed, and the limit is at least their number. With 40
    // used keys the limit is 40, with 5 it is 32.
    const std::size_t demandLimit = std::max<std::size_t>(32, usedKeys.size());
    while (demands.size() > demandLimit &&
           RemoveOldest(demands, [&](std::uint64_t key) { return !usedKeys.contains(key); })) {
    }
    return results;
}

void GrassStaticPlacementCache::Clear() {
    builder.Clear();
    demands.clear();
    shown.clear();
}

}  // namespace Frelk::Wexor
