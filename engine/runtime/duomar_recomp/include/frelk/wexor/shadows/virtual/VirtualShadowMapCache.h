#pragma once
// The pages of one virtual shadow layout across frames: which pages of the clipmap hold casters, which
// physical tile of the depth atlas each one is drawn into, and which must be drawn again because the
// casters that touch it changed. A page is keyed by the content identities of its casters, so a scene
// that stays put draws nothing; a caster without an identity redraws its pages every frame. When tiles
// or the page budget run out, the pages nearest the focus and those of the coarsest level are the last
// to go; the rest stay unmapped and are counted (receivers fall back to coarser levels). Never fails.
// Used by the render thread only: Prepare, draw the requests, Commit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/shadows/VirtualShadowCaster.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"

namespace Frelk::RendererDuomar {

// A page in absolute page cells of its level.
struct VirtualShadowPageKey {
    std::int32_t cellX = 0;
    std::int32_t cellY = 0;
    std::uint32_t level = 0;

    bool operator==(const VirtualShadowPageKey&) const = default;
};

struct VirtualShadowConstruction {
    std::int32_t pageBudget = 0;  // pages that may be drawn in one preparation
};

// One preparation's counts, in the order the diagnostics report them (requested, resident, reused, empty,
// evicted, unmapped, static updated, static reused, pending).
struct VirtualShadowPageStatistics {
    std::uint32_t considered = 0;     // cells looked at
    std::uint32_t mapped = 0;         // pages given a tile in the page table
    std::uint32_t upToDate = 0;       // pages whose drawn content is still current
    std::uint32_t empty = 0;          // cells without casters
    std::uint32_t evicted = 0;        // tiles taken from another page
    std::uint32_t unmapped = 0;       // cells left without a tile for lack of one
    std::uint32_t staticUpdated = 0;  // pages whose static layer is drawn again
    std::uint32_t staticReused = 0;   // pages whose static layer is kept
    std::uint32_t pending = 0;        // pages deferred by the budget

    bool operator==(const VirtualShadowPageStatistics&) const = default;
};

// The 64 cells of a level's window (row x 8 + column) nearest the focus first: cell (4, 4), then the rings
// of Chebyshev distance 1, 2 and 3 around it, then row 0 and column 0, each ring in raster order.
extern const std::array<std::uint8_t, 64> kCenterFirstPages;

// Page-table entries: 0 unmapped, this value for a page without casters, else physical page + 1.
inline constexpr std::uint32_t kVirtualShadowEmptyPage = 0xFFFFFFFFu;
inline constexpr std::size_t kVirtualShadowPageTableSize =
    kVirtualShadowMaxLevels * kVirtualShadowWindowPages * kVirtualShadowWindowPages;

// A page to draw this frame. The static casters are drawn into the layout's own atlas when staticRedraw
// is set; the dynamic casters are always drawn over the static layer.
struct VirtualShadowPageRequest {
    VirtualShadowPageKey key;
    std::uint32_t physicalPage = 0;
    std::uint32_t firstStaticCaster = 0;  // into StaticCasters()
    std::uint32_t staticCasterCount = 0;
    std::uint32_t firstDynamicCaster = 0;  // into DynamicCasters()
    std::uint32_t dynamicCasterCount = 0;
    bool staticRedraw = false;

    bool operator==(const VirtualShadowPageRequest&) const = default;
};
static_assert(sizeof(VirtualShadowPageRequest) == 36);

class VirtualShadowMapCache {
public:
    struct PhysicalPage {
        VirtualShadowPageKey key;
        std::uint64_t committedContentHash = 0;
        std::uint64_t pendingContentHash = 0;
        std::uint64_t committedStaticHash = 0;
        std::uint64_t pendingStaticHash = 0;
        std::uint64_t lastFrame = 0;
        bool occupied = false;
        bool composedValid = false;
        bool staticValid = false;
    };
    static_assert(sizeof(PhysicalPage) == 64);

    struct KeyHash {
        std::size_t operator()(const VirtualShadowPageKey& key) const;
    };

    // Builds this frame's page table and requests for the casters (indices into `casters` are what the
    // caster lists hold). Frame 0 or a layout without levels leaves everything cleared. With a budget,
    // only static layers are drawn, at most pageBudget of them; dynamic casters are ignored.
    void Prepare(const VirtualShadowLayout& layout, std::span<const VirtualShadowCaster> casters, std::uint64_t frame,
                 const VirtualShadowConstruction* budget);
    // After the requests were drawn: their content becomes the pages' committed content. A request that is
    // not committed leaves its page to be drawn again.
    void Commit();
    // The atlas contents are lost: every page is drawn again, static layers included.
    void Invalidate();
    // The composed atlas was recreated: every page is composed again from its kept static layer.
    void InvalidateComposition();

    const std::vector<VirtualShadowPageRequest>& Requests() const { return requests_; }
    const std::vector<std::uint32_t>& StaticCasters() const { return staticCasters_; }
    const std::vector<std::uint32_t>& DynamicCasters() const { return dynamicCasters_; }
    // Entry level x 64 + row x 8 + column of the level's window.
    const std::array<std::uint32_t, kVirtualShadowPageTableSize>& PageTable() const { return pageTable_; }
    const VirtualShadowPageStatistics& Statistics() const { return statistics_; }
    std::size_t PageCount() const { return physicalPages_.size(); }

private:
    void GatherCandidates(const VirtualShadowLayout& layout, std::uint32_t levelCount);
    void FindNeededPages(const VirtualShadowLayout& layout, std::uint32_t levelCount, std::uint64_t frame);
    void BuildPages(const VirtualShadowLayout& layout, std::span<const VirtualShadowCaster> casters,
                    std::uint32_t levelCount, std::uint64_t frame, std::int64_t remainingBudget);
    std::uint32_t TakePhysicalPage(std::uint64_t frame);

    std::array<float, 16> lightMatrix_{};
    std::uint32_t resolution_ = 0;
    std::vector<PhysicalPage> physicalPages_;
    std::unordered_map<VirtualShadowPageKey, std::uint32_t, KeyHash> pageMap_;
    std::array<std::uint32_t, kVirtualShadowPageTableSize> pageTable_{};
    std::vector<VirtualShadowPageRequest> requests_;
    std::vector<std::uint32_t> staticCasters_;
    std::vector<std::uint32_t> dynamicCasters_;
    std::vector<ShadowBounds> lightSpaceBounds_;
    std::vector<std::uint32_t> levelCandidates_;  // caster indices, level by level
    std::array<std::uint32_t, kVirtualShadowMaxLevels + 1> levelCandidateStart_{};
    VirtualShadowPageStatistics statistics_;
    bool budgetMode_ = false;
    // Per preparation, kept for their capacity: the candidates overlapping each cell of every window in
    // candidate order (cellCasters_ from cellStart_[entry] to cellStart_[entry + 1]), the cells that need a
    // page and the page the map already held for each.
    std::vector<std::uint64_t> cellPairs_;
    std::vector<std::uint32_t> cellCasters_;
    std::array<std::uint32_t, kVirtualShadowPageTableSize + 1> cellStart_{};
    std::array<bool, kVirtualShadowPageTableSize> needed_{};
    std::array<std::uint32_t, kVirtualShadowPageTableSize> found_{};
    // What the candidates and cell lists were built from (with lightMatrix_), so a frame that changes none
    // of it reuses them.
    std::vector<ShadowBounds> binnedBounds_;
    std::array<VirtualShadowLevel, kVirtualShadowMaxLevels> binnedLevels_{};
    std::uint32_t binnedLevelCount_ = 0;
    bool binsValid_ = false;
};

}  // namespace Frelk::RendererDuomar
