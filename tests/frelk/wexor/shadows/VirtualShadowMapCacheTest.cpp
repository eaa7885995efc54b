// The virtual shadow page cache over frames, with casters as boxes in known page cells under a light
// straight down (light x = world x, light y = world z): which pages are drawn, kept, deferred by the
// budget, left without a tile or evicted, and what the invalidations redraw.
#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"

namespace {

using Frelk::RendererDuomar::BuildVirtualShadowLayout;
using Frelk::RendererDuomar::kCenterFirstPages;
using Frelk::RendererDuomar::kVirtualShadowEmptyPage;
using Frelk::RendererDuomar::ShadowBounds;
using Frelk::RendererDuomar::VirtualShadowCaster;
using Frelk::RendererDuomar::VirtualShadowConstruction;
using Frelk::RendererDuomar::VirtualShadowLayout;
using Frelk::RendererDuomar::VirtualShadowMapCache;
using Frelk::RendererDuomar::VirtualShadowPageKey;
using Frelk::RendererDuomar::VirtualShadowPageRequest;
using Frelk::RendererDuomar::VirtualShadowPageStatistics;
using Cell = std::pair<int, int>;  // absolute page cell of level 0 (x, y)

// The page size of level 0, which the layout gives its finest level. The helpers below turn cells
// into world positions with it.
constexpr float kPage = 64.0f;

// One level of 64-unit pages around the world origin: the window holds cells -4..3 on both axes.
VirtualShadowLayout SingleLevel(std::uint32_t resolution = 2048, std::array<float, 3> direction = {0.0f, -1.0f, 0.0f}) {
    // One level reaches three pages, 192 units, so a distance of 150 needs no second one. The
    // focus at the origin lies in cell (4, 4) of the window, which puts the window's first cell at
    // -4.
    VirtualShadowLayout layout = BuildVirtualShadowLayout({0.0f, 0.0f, 0.0f}, direction, resolution, 150.0f, nullptr);
    // GoogleTest allows its ASSERT macros only in functions returning void, so a helper that
    // returns a layout has to use EXPECT.
    EXPECT_EQ(layout.levelCount, 1u);
    return layout;
}

// The defaults fill 8 to 24 of the 64 units and an inset of 30 fills 30 to 46. Both stay clear of
// the 1.5-unit margin at the cell border, so such a box touches one page only, and the two can
// share a cell without overlapping.
ShadowBounds BoxIn(Cell cell, float inset = 8.0f, float width = 16.0f) {
    const float x = kPage * static_cast<float>(cell.first) + inset;
    const float z = kPage * static_cast<float>(cell.second) + inset;
    return {{x, 0.0f, z}, {x + width, 4.0f, z + width}, true};
}

// An identity of 0 means the caster has none. The cache then cannot tell whether its content
// changed, and treats it like a dynamic caster that changes in each frame.
VirtualShadowCaster Caster(ShadowBounds bounds, std::uint64_t identity, bool dynamic = false) {
    VirtualShadowCaster caster;
    caster.bounds = bounds;
    caster.contentIdentity = identity;
    caster.dynamic = dynamic;
    return caster;
}

// The table runs level by level, then row by row, with 64 entries a level. Cell (0, 0) becomes 4 *
// 8 + 4 = 36. The offset of 4 holds only for a window that starts at -4; for a shifted window the
// caller must pass the cell relative to it.
std::size_t Entry(Cell cell, std::uint32_t level = 0) {
    return level * 64 + static_cast<std::size_t>(cell.second + 4) * 8 + static_cast<std::size_t>(cell.first + 4);
}

// A request holds only a start and a count into one list shared by all requests of the frame. The
// entries are indices into the caster array given to Prepare, and the copy returned here stays
// usable after the next Prepare.
std::vector<std::uint32_t> StaticOf(const VirtualShadowMapCache& cache, const VirtualShadowPageRequest& request) {
    const auto& list = cache.StaticCasters();
    return {list.begin() + request.firstStaticCaster,
            list.begin() + request.firstStaticCaster + request.staticCasterCount};
}

// The same lookup in the separate list of casters that are drawn over the static layer.
std::vector<std::uint32_t> DynamicOf(const VirtualShadowMapCache& cache, const VirtualShadowPageRequest& request) {
    const auto& list = cache.DynamicCasters();
    return {list.begin() + request.firstDynamicCaster,
            list.begin() + request.firstDynamicCaster + request.dynamicCasterCount};
}

// The cells are kept in request order, since many tests check which pages come first and not just
// which ones are there.
std::vector<Cell> RequestedCells(const VirtualShadowMapCache& cache) {
    std::vector<Cell> cells;
    for (const VirtualShadowPageRequest& request : cache.Requests()) {
        cells.emplace_back(request.key.cellX, request.key.cellY);
    }
    return cells;
}

// An entry has three meanings: 0 is no page, the empty marker is a cell known to have no caster,
// and any other value is a tile number plus one. Only the last kind counts here.
std::size_t MappedEntries(const VirtualShadowMapCache& cache) {
    return static_cast<std::size_t>(
        std::count_if(cache.PageTable().begin(), cache.PageTable().end(),
                      [](std::uint32_t e) { return e != 0 && e != kVirtualShadowEmptyPage; }));
}

// An index is row * 8 + column, so 36 is row 4, column 4. Rings 0 to 3 hold 1 + 8 + 16 + 24 = 49
// cells. The fourth ring exists only on the low side, as row 0 and column 0, because the window
// has four cells below the centre and three above.
TEST(VirtualShadowMapCacheTest, CentreFirstOrderVisitsRingsOutwardInRasterOrder) {
    EXPECT_EQ(kCenterFirstPages[0], 36);  // cell (4, 4)
    EXPECT_EQ(std::vector<int>(kCenterFirstPages.begin() + 1, kCenterFirstPages.begin() + 9),
              (std::vector<int>{27, 28, 29, 35, 37, 43, 44, 45}));
    EXPECT_EQ(kCenterFirstPages[9], 18);  // ring 2 starts at row 2, column 2
    EXPECT_EQ(kCenterFirstPages[49], 0);  // row 0 and column 0 come last
    EXPECT_EQ(kCenterFirstPages[63], 56);
    // 64 distinct values show that no cell is visited twice.
    EXPECT_EQ(std::set<int>(kCenterFirstPages.begin(), kCenterFirstPages.end()).size(), 64u);
}

TEST(VirtualShadowMapCacheTest, AStillSceneIsDrawnOnceAndReusedAfterwards) {
    const VirtualShadowLayout layout = SingleLevel();
    // The casters are listed from the outermost to the innermost, so the order of the requests
    // cannot come from the order of the casters.
    const std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({-4, 3}), 101), Caster(BoxIn({1, -2}), 102),
                                                      Caster(BoxIn({0, 0}), 103)};
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    EXPECT_EQ(cache.PageCount(), 225u);
    // Nearest the focus first: (0, 0) is the focus cell, (1, -2) on ring 2, (-4, 3) on the outer ring.
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{0, 0}, {1, -2}, {-4, 3}}));
    const std::uint32_t expectedStatic[] = {2, 1, 0};
    for (std::size_t i = 0; i < cache.Requests().size(); ++i) {
        const VirtualShadowPageRequest& request = cache.Requests()[i];
        EXPECT_TRUE(request.staticRedraw);
        EXPECT_EQ(StaticOf(cache, request), std::vector<std::uint32_t>{expectedStatic[i]});
        EXPECT_EQ(request.dynamicCasterCount, 0u);
        // The table stores the tile number plus one, which leaves 0 free to mean no page even
        // though tile 0 is a real tile.
        EXPECT_EQ(cache.PageTable()[Entry({request.key.cellX, request.key.cellY})], request.physicalPage + 1);
    }
    // The 64 considered cells split into 3 mapped and 61 empty. None was up to date yet, and three
    // static layers are to be drawn.
    EXPECT_EQ(cache.Statistics(), (VirtualShadowPageStatistics{64, 3, 0, 61, 0, 0, 3, 0, 0}));
    EXPECT_EQ(std::count(cache.PageTable().begin(), cache.PageTable().begin() + 64, kVirtualShadowEmptyPage), 61);
    // The layout has one level, so the entries of all coarser levels must remain 0 rather than
    // carry the empty marker.
    EXPECT_TRUE(
        std::all_of(cache.PageTable().begin() + 64, cache.PageTable().end(), [](std::uint32_t e) { return e == 0; }));
    // This is a copy, as auto drops the reference; the next Prepare writes the cache's own table
    // anew.
    const auto firstTable = cache.PageTable();
    // Commit tells the cache that the requested pages were really drawn. Without it the next frame
    // would ask for them again.
    cache.Commit();

    cache.Prepare(layout, casters, 2, nullptr);
    EXPECT_TRUE(cache.Requests().empty());
    EXPECT_TRUE(cache.StaticCasters().empty());
    EXPECT_TRUE(cache.DynamicCasters().empty());
    EXPECT_EQ(cache.Statistics(), (VirtualShadowPageStatistics{64, 3, 3, 61, 0, 0, 0, 3, 0}));
    EXPECT_EQ(cache.PageTable(), firstTable);
}

// Three kinds of page have to be told apart: the one a caster left, the one it entered and those
// it never touched.
TEST(VirtualShadowMapCacheTest, AMovedCasterRedrawsOnlyThePagesOfItsOldAndNewBoxes) {
    const VirtualShadowLayout layout = SingleLevel();
    std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({0, 0}), 1), Caster(BoxIn({0, 0}, 30.0f), 2),
                                                Caster(BoxIn({2, 2}), 3), Caster(BoxIn({-2, 1}), 4),
                                                Caster(BoxIn({-3, -3}), 5)};
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    cache.Commit();
    // The inset of 30 keeps it beside caster 3, which already stands in that cell. The page left
    // behind has to be redrawn too, although no caster in it is new, or the old shadow would
    // remain.
    casters[0] = Caster(BoxIn({-2, 1}, 30.0f), 11);  // from (0, 0) to (-2, 1), with its new placement's identity
    cache.Prepare(layout, casters, 2, nullptr);
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{0, 0}, {-2, 1}}));
    ASSERT_EQ(cache.Requests().size(), 2u);
    EXPECT_EQ(StaticOf(cache, cache.Requests()[0]), std::vector<std::uint32_t>{1});
    EXPECT_EQ(StaticOf(cache, cache.Requests()[1]), (std::vector<std::uint32_t>{0, 3}));  // in caster order
    // Cells (2, 2) and (-3, -3) have the same casters as before and keep their drawings.
    EXPECT_EQ(cache.Statistics().upToDate, 2u);
    EXPECT_EQ(cache.Statistics().staticUpdated, 2u);
    cache.Commit();
    // A caster whose identity changes in place redraws its page alone.
    casters[4].contentIdentity = 55;
    cache.Prepare(layout, casters, 3, nullptr);
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{-3, -3}}));
}

TEST(VirtualShadowMapCacheTest, ACasterTouchesTheCellsItsBoxReachesWithinThreeTexels) {
    // A page of 64 units has a margin of 1.5 units (three of its 128 texels) on every side.
    struct Case {
        const char* name;
        ShadowBounds bounds;
        std::vector<Cell> cells;
    };
    // Cell 1 spans 64 to 128. A box ending at 126.6 reaches 128.1 with the margin and so touches
    // cell 2, while one ending at 126.4 stops at 127.9. In the fourth row 65.5 - 1.5 is exactly
    // 64, and touching the border counts. The last row is cut to the eight columns of the window.
    const Case cases[] = {
        {"inside", BoxIn({1, 1}), {{1, 1}}},
        {"1.4 short of the right neighbour", {{70.0f, 0.0f, 70.0f}, {126.6f, 1.0f, 80.0f}, true}, {{1, 1}, {2, 1}}},
        {"1.6 short of the right neighbour", {{70.0f, 0.0f, 70.0f}, {126.4f, 1.0f, 80.0f}, true}, {{1, 1}}},
        {"at the lower neighbour's margin", {{70.0f, 0.0f, 65.5f}, {80.0f, 1.0f, 80.0f}, true}, {{1, 0}, {1, 1}}},
        {"a corner's reach", {{127.0f, 0.0f, 127.0f}, {127.5f, 1.0f, 127.5f}, true}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {"outside the window", {{1000.0f, 0.0f, 0.0f}, {1010.0f, 1.0f, 10.0f}, true}, {}},
        {"across the window",
         {{-1000.0f, 0.0f, 10.0f}, {1000.0f, 1.0f, 20.0f}, true},
         {{-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    };
    const VirtualShadowLayout layout = SingleLevel();
    for (const Case& c : cases) {
        // A new cache for each row keeps pages of earlier boxes from being counted as up to date.
        VirtualShadowMapCache cache;
        const std::vector<VirtualShadowCaster> casters = {Caster(c.bounds, 7)};
        cache.Prepare(layout, casters, 1, nullptr);
        std::vector<Cell> got = RequestedCells(cache);
        // The order of requests is not the subject here, so both lists are sorted before they are
        // compared.
        std::sort(got.begin(), got.end());
        std::vector<Cell> expected = c.cells;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << c.name;
        EXPECT_EQ(cache.Statistics().empty, 64u - expected.size()) << c.name;
    }
}

// Pages are keyed by absolute cells: when the camera moves a page over, the pages still in the window
// stay drawn and only the cell that enters with a caster is drawn.
TEST(VirtualShadowMapCacheTest, PagesStayDrawnWhileTheWindowFollowsTheCamera) {
    // No previous layout is passed, so the two windows are built independently and can share pages
    // only through equal matrices and absolute cells.
    const auto around = [](float x) {
        return BuildVirtualShadowLayout({x, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 2048, 150.0f, nullptr);
    };
    const VirtualShadowLayout first = around(0.0f);
    const VirtualShadowLayout moved = around(kPage);
    // Moving along x leaves a straight-down light's matrix alone, because only the height enters
    // its depth offset. Reuse depends on this: with another matrix the same cell would show
    // different content.
    ASSERT_EQ(first.lightMatrix, moved.lightMatrix);
    ASSERT_EQ(moved.levels[0].originX, first.levels[0].originX + 1);
    // The first window covers columns -4 to 3 and the moved one -3 to 4. The caster in column 4 is
    // therefore ignored at first and enters with the move, while the one in column -4 drops out.
    const std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({0, 0}), 1), Caster(BoxIn({3, 0}), 2),
                                                      Caster(BoxIn({-4, 0}), 3), Caster(BoxIn({4, 0}), 4)};
    VirtualShadowMapCache cache;
    cache.Prepare(first, casters, 1, nullptr);
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{0, 0}, {3, 0}, {-4, 0}}));
    const std::uint32_t centrePage = cache.PageTable()[Entry({0, 0})];
    cache.Commit();
    cache.Prepare(moved, casters, 2, nullptr);
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{4, 0}}));
    EXPECT_EQ(StaticOf(cache, cache.Requests()[0]), std::vector<std::uint32_t>{3});
    EXPECT_EQ(cache.Statistics().upToDate, 2u);
    EXPECT_EQ(cache.PageTable()[Entry({-1, 0})], centrePage);  // cell (0, 0) is one column left in the window
    cache.Commit();
    cache.Prepare(first, casters, 3, nullptr);
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{}));  // (-4, 0) kept its tile while out of view
    // With 225 tiles nothing had to make room, so the page in column -4 returns without a redraw.
    EXPECT_EQ(cache.Statistics().upToDate, 3u);
}

// Whether a caster is drawn over the static layer and whether its page needs a redraw are separate
// questions: the first depends on the dynamic flag or a missing identity, the second on whether
// the identity is known and unchanged.
TEST(VirtualShadowMapCacheTest, CastersWithoutIdentityRedrawEveryFrameOverAKeptStaticLayer) {
    const VirtualShadowLayout layout = SingleLevel();
    const std::vector<VirtualShadowCaster> casters = {
        Caster(BoxIn({0, 0}), 5), Caster(BoxIn({0, 0}, 30.0f), 0),  // a static caster and one without identity
        Caster(BoxIn({1, 0}), 9, true),                             // moving, but its content stays the same
        Caster(BoxIn({-1, 0}), 7)};
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    ASSERT_EQ(RequestedCells(cache), (std::vector<Cell>{{0, 0}, {-1, 0}, {1, 0}}));
    EXPECT_EQ(StaticOf(cache, cache.Requests()[0]), std::vector<std::uint32_t>{0});
    EXPECT_EQ(DynamicOf(cache, cache.Requests()[0]), std::vector<std::uint32_t>{1});
    // Cell (1, 0) holds only a dynamic caster. It gets a page all the same, with nothing in its
    // static list.
    EXPECT_EQ(StaticOf(cache, cache.Requests()[2]), std::vector<std::uint32_t>{});
    EXPECT_EQ(DynamicOf(cache, cache.Requests()[2]), std::vector<std::uint32_t>{2});
    cache.Commit();
    for (std::uint64_t frame = 2; frame <= 4; ++frame) {
        cache.Prepare(layout, casters, frame, nullptr);
        ASSERT_EQ(RequestedCells(cache), (std::vector<Cell>{{0, 0}})) << frame;
        const VirtualShadowPageRequest& request = cache.Requests()[0];
        // Only the caster without an identity is drawn again. The static caster beside it is not
        // listed, since its kept layer already contains it.
        EXPECT_FALSE(request.staticRedraw);
        EXPECT_EQ(request.staticCasterCount, 0u);
        EXPECT_EQ(DynamicOf(cache, request), std::vector<std::uint32_t>{1});
        EXPECT_EQ(cache.Statistics().upToDate, 2u);
        // All three mapped pages reuse their static layer, including the one being redrawn,
        // whereas up to date counts just the two that need no work at all.
        EXPECT_EQ(cache.Statistics().staticReused, 3u);
        cache.Commit();
    }
}

// The budget counts static layers drawn in one frame. Ten pages at four a frame take three frames,
// as 4, 4 and 2.
TEST(VirtualShadowMapCacheTest, ABudgetDrawsThatManyStaticLayersAndDefersTheRest) {
    const VirtualShadowLayout layout = SingleLevel();
    const std::vector<Cell> cells = {{0, 0}, {1, 0}, {-1, 1}, {2, 2},   {-2, -2},
                                     {3, 0}, {0, 3}, {-3, 1}, {-4, -4}, {3, 3}};
    std::vector<VirtualShadowCaster> casters;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        casters.push_back(Caster(BoxIn(cells[i]), 100 + i));
    }
    casters.push_back(Caster(BoxIn({0, 0}, 30.0f), 50, true));  // ignored under a budget
    const VirtualShadowConstruction budget{4};
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, &budget);
    ASSERT_EQ(cache.Requests().size(), 4u);
    // The pages nearest the focus are drawn first.
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{0, 0}, {1, 0}, {-1, 1}, {-2, -2}}));
    for (const VirtualShadowPageRequest& request : cache.Requests()) {
        EXPECT_TRUE(request.staticRedraw);
        EXPECT_EQ(request.dynamicCasterCount, 0u);
    }
    EXPECT_TRUE(cache.DynamicCasters().empty());
    // 4 mapped, 54 empty and 6 pending make up the 64 cells. A pending page is not mapped, so its
    // entry stays 0.
    EXPECT_EQ(cache.Statistics(), (VirtualShadowPageStatistics{64, 4, 0, 54, 0, 0, 4, 0, 6}));
    EXPECT_EQ(MappedEntries(cache), 4u);
    EXPECT_EQ(cache.PageTable()[Entry({2, 2})], 0u);  // deferred: receivers fall back to a coarser level
    cache.Commit();

    cache.Prepare(layout, casters, 2, &budget);
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{2, 2}, {3, 0}, {-3, 1}, {0, 3}}));
    // The four pages drawn before do not use up the budget, which goes to the next four. They
    // count as reused static layers here, not as up to date.
    EXPECT_EQ(cache.Statistics(), (VirtualShadowPageStatistics{64, 8, 0, 54, 0, 0, 4, 4, 2}));
    cache.Commit();
    cache.Prepare(layout, casters, 3, &budget);
    EXPECT_EQ(cache.Requests().size(), 2u);
    EXPECT_EQ(cache.Statistics(), (VirtualShadowPageStatistics{64, 10, 0, 54, 0, 0, 2, 8, 0}));

    // No budget left from the start: everything that changed waits.
    for (const std::int32_t none : {0, -3}) {
        // A negative budget has to act like zero. Converted carelessly to an unsigned count, -3
        // would become a huge allowance.
        VirtualShadowMapCache fresh;
        const VirtualShadowConstruction empty{none};
        fresh.Prepare(layout, casters, 1, &empty);
        EXPECT_TRUE(fresh.Requests().empty()) << none;
        EXPECT_EQ(fresh.Statistics().pending, 10u) << none;
        EXPECT_EQ(MappedEntries(fresh), 0u) << none;
    }
}

// A page is a static layer plus a composition with the dynamic casters on top. One call discards
// only the composition, the other discards the static layer as well.
TEST(VirtualShadowMapCacheTest, InvalidationsRedrawTheCompositionOrEverything) {
    const VirtualShadowLayout layout = SingleLevel();
    const std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({0, 0}), 1), Caster(BoxIn({2, -1}), 2),
                                                      Caster(BoxIn({-3, 2}), 3)};
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    cache.Commit();
    cache.InvalidateComposition();
    cache.Prepare(layout, casters, 2, nullptr);
    ASSERT_EQ(cache.Requests().size(), 3u);
    for (const VirtualShadowPageRequest& request : cache.Requests()) {
        // The page is requested, but its static layer is reused, so no static casters are listed
        // for it.
        EXPECT_FALSE(request.staticRedraw);
        EXPECT_EQ(request.staticCasterCount, 0u);
    }
    EXPECT_EQ(cache.Statistics().staticReused, 3u);
    cache.Commit();
    cache.Prepare(layout, casters, 3, nullptr);
    // The invalidation ends with the next committed frame; it does not make the pages redraw for
    // good.
    EXPECT_TRUE(cache.Requests().empty());

    cache.Invalidate();
    cache.Prepare(layout, casters, 4, nullptr);
    ASSERT_EQ(cache.Requests().size(), 3u);
    for (const VirtualShadowPageRequest& request : cache.Requests()) {
        EXPECT_TRUE(request.staticRedraw);
        // After a full invalidation the unchanged casters have to be listed again, because the
        // static layer is rebuilt from them.
        EXPECT_EQ(request.staticCasterCount, 1u);
    }
    EXPECT_EQ(cache.Statistics().staticUpdated, 3u);
}

TEST(VirtualShadowMapCacheTest, AnUncommittedPageIsRequestedAgain) {
    const VirtualShadowLayout layout = SingleLevel();
    const std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({0, 0}), 1), Caster(BoxIn({1, 1}), 2)};
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    // A copy is needed here, because the following Prepare fills the request list again.
    const std::vector<VirtualShadowPageRequest> first = cache.Requests();
    cache.Prepare(layout, casters, 2, nullptr);  // the pass drew nothing
    // The requests match in full, so the pages also keep the tiles they were given although
    // nothing had been drawn into them.
    EXPECT_EQ(cache.Requests(), first);
    EXPECT_EQ(cache.Statistics().staticUpdated, 2u);
    cache.Commit();
    cache.Prepare(layout, casters, 3, nullptr);
    EXPECT_TRUE(cache.Requests().empty());
}

// At 1,024 texels the atlas holds 49 tiles; with casters everywhere the coarsest level's pages nearest the
// focus keep them.
TEST(VirtualShadowMapCacheTest, TilesGoToTheCoarsestLevelsCentreWhenTheyRunOut) {
    const VirtualShadowLayout layout =
        BuildVirtualShadowLayout({0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1024, 1000.0f, nullptr);
    // 3 * 256 = 768 falls short of 1000 and 3 * 512 = 1536 reaches it, hence four levels and 4 *
    // 64 = 256 cells competing for 49 tiles.
    ASSERT_EQ(layout.levelCount, 4u);
    const ShadowBounds everywhere = {{-1e6f, -1.0f, -1e6f}, {1e6f, 1.0f, 1e6f}, true};
    // A caster with unknown bounds might cast anywhere, so leaving it out could lose its shadow.
    // It is treated as touching all cells.
    for (const ShadowBounds& bounds : {everywhere, ShadowBounds{}}) {  // invalid bounds count everywhere too
        const std::vector<VirtualShadowCaster> casters = {Caster(bounds, 42)};
        VirtualShadowMapCache cache;
        // The second frame shows that the choice is stable: the same 49 pages stay, and the 207
        // without a tile do not push them out.
        for (std::uint64_t frame = 1; frame <= 2; ++frame) {
            cache.Prepare(layout, casters, frame, nullptr);
            EXPECT_EQ(cache.PageCount(), 49u);
            const VirtualShadowPageStatistics& stats = cache.Statistics();
            EXPECT_EQ(stats.considered, 256u);
            EXPECT_EQ(stats.mapped, 49u);
            EXPECT_EQ(stats.unmapped, 256u - 49u);
            EXPECT_EQ(stats.empty, 0u);
            EXPECT_EQ(stats.evicted, 0u);
            EXPECT_EQ(stats.upToDate, frame == 1 ? 0u : 49u);
            for (std::size_t entry = 0; entry < 256; ++entry) {
                const std::size_t row = entry % 64 / 8;
                const std::size_t column = entry % 8;
                // Level 3 is the coarsest. Its rings 0 to 3 are rows and columns 1 to 7, which is
                // exactly 49 cells, so the tiles run out just before row 0 and column 0.
                const bool kept = entry / 64 == 3 && row >= 1 && column >= 1;
                EXPECT_EQ(cache.PageTable()[entry] != 0, kept) << entry;
            }
            cache.Commit();
        }
    }
}

TEST(VirtualShadowMapCacheTest, PagesOfOtherCellsAreEvictedOldestFirstButNeverThoseOfThisFrame) {
    const VirtualShadowLayout layout = SingleLevel(1024);  // 49 tiles
    std::vector<Cell> all;
    for (const std::uint8_t cell : kCenterFirstPages) {
        // This reverses the table index back to a cell: 36 gives 36 % 8 - 4 = 0 and 36 / 8 - 4 =
        // 0.
        all.emplace_back(cell % 8 - 4, cell / 8 - 4);
    }
    // The identities are base + i, so no two casters in the two scenes share one, and a page
    // cannot pass as unchanged by accident.
    const auto scene = [&](std::size_t first, std::size_t count, std::uint64_t base) {
        std::vector<VirtualShadowCaster> casters;
        for (std::size_t i = first; i < first + count; ++i) {
            casters.push_back(Caster(BoxIn(all[i]), base + i));
        }
        return casters;
    };
    // The scenes take positions 0 to 29 and 34 to 63 of the list, so they have no cell in common.
    // Together they need 60 tiles, 11 more than the 49 there are.
    const std::vector<VirtualShadowCaster> near = scene(0, 30, 1000);
    const std::vector<VirtualShadowCaster> far = scene(34, 30, 2000);
    VirtualShadowMapCache cache;
    cache.Prepare(layout, near, 1, nullptr);
    cache.Commit();
    cache.Prepare(layout, far, 2, nullptr);
    EXPECT_EQ(cache.Requests().size(), 30u);
    // 49 - 30 = 19 tiles are still free and are used before any page is evicted; the other 11 come
    // from the first scene.
    EXPECT_EQ(cache.Statistics().evicted, 11u);  // 19 free tiles first
    cache.Commit();
    // Back to the first scene: the 19 pages that kept their tiles are still drawn; 11 are drawn again over
    // pages of the second scene.
    cache.Prepare(layout, near, 3, nullptr);
    // The 19 surviving pages were last used in frame 1 and are the oldest in the atlas.
    // Oldest-first eviction would take precisely these, so the pages wanted in this frame have to
    // be protected before tiles are handed out.
    EXPECT_EQ(cache.Statistics().upToDate, 19u);
    EXPECT_EQ(cache.Requests().size(), 11u);
    EXPECT_EQ(cache.Statistics().evicted, 11u);
    std::set<std::uint32_t> tiles;
    for (std::size_t entry = 0; entry < 64; ++entry) {
        if (cache.PageTable()[entry] != 0 && cache.PageTable()[entry] != kVirtualShadowEmptyPage) {
            // insert reports whether the value was new, so a tile given to two cells fails here
            // with its entry.
            EXPECT_TRUE(tiles.insert(cache.PageTable()[entry]).second) << "two cells share a tile";
        }
    }
    EXPECT_EQ(tiles.size(), 30u);
}

TEST(VirtualShadowMapCacheTest, ALightTurnRedrawsEverythingUnlessTheLayoutKeptItsDirection) {
    // Normalised, y is about -0.97. Under such a slanted light a box may reach several cells, so
    // the test compares counts with each other and does not name cells.
    const std::array<float, 3> light = {0.2f, -0.9f, 0.1f};
    const VirtualShadowLayout first = BuildVirtualShadowLayout({0, 0, 0}, light, 2048, 150.0f, nullptr);
    const std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({0, 0}), 1), Caster(BoxIn({1, 1}), 2)};
    VirtualShadowMapCache cache;
    cache.Prepare(first, casters, 1, nullptr);
    const std::size_t pages = cache.Requests().size();
    ASSERT_GE(pages, 2u);
    cache.Commit();
    // Floats near 0.2 are about 1.5e-8 apart, so adding 1e-7 really changes the value, yet the
    // turn of roughly 1e-7 radians is small enough for the layout to keep its direction.
    const std::array<float, 3> nudged = {light[0] + 1e-7f, light[1], light[2]};
    const VirtualShadowLayout kept = BuildVirtualShadowLayout({0, 0, 0}, nudged, 2048, 150.0f, &first);
    cache.Prepare(kept, casters, 2, nullptr);
    EXPECT_TRUE(cache.Requests().empty());
    const std::array<float, 3> turned = {light[0] + 1e-3f, light[1], light[2]};
    // The previous layout is supplied here too, so it is the size of the turn that makes the
    // direction change.
    const VirtualShadowLayout moved = BuildVirtualShadowLayout({0, 0, 0}, turned, 2048, 150.0f, &first);
    cache.Prepare(moved, casters, 3, nullptr);
    EXPECT_EQ(cache.Statistics().upToDate, 0u);
    // Pages drawn under the old matrix cannot be reused, so all mapped pages are requested, with
    // their static layers.
    EXPECT_EQ(cache.Requests().size(), cache.Statistics().mapped);
    for (const VirtualShadowPageRequest& request : cache.Requests()) {
        EXPECT_TRUE(request.staticRedraw);
    }
}

TEST(VirtualShadowMapCacheTest, FrameZeroOrALayoutWithoutLevelsClearsTheFrame) {
    const VirtualShadowLayout layout = SingleLevel();
    const std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({0, 0}), 1)};
    // The two rows separate the causes: frame 0 with a usable layout, and an ordinary frame number
    // with a layout that has no levels.
    for (const auto& [frame, empty] : {std::pair{std::uint64_t{0}, false}, std::pair{std::uint64_t{7}, true}}) {
        VirtualShadowMapCache cache;
        // A normal frame comes first, so that there are requests and table entries which the
        // second Prepare has to clear.
        cache.Prepare(layout, casters, 1, nullptr);
        ASSERT_FALSE(cache.Requests().empty());
        cache.Prepare(empty ? VirtualShadowLayout{} : layout, casters, frame, nullptr);
        EXPECT_TRUE(cache.Requests().empty());
        EXPECT_TRUE(cache.StaticCasters().empty());
        EXPECT_EQ(cache.Statistics(), VirtualShadowPageStatistics{});
        EXPECT_TRUE(
            std::all_of(cache.PageTable().begin(), cache.PageTable().end(), [](std::uint32_t e) { return e == 0; }));
    }
}

// The key hash XORs its three mixed terms, so keys with cellX = 2 cellY, or cellX = level + 1 and cellY =
// 0, share a hash; the page map must still keep their pages apart.
TEST(VirtualShadowMapCacheTest, PagesWhoseKeysShareAHashStayApart) {
    const VirtualShadowMapCache::KeyHash hash;
    // A key is written as cellX, cellY, level. The first pair has cellX = 2 * cellY, the second
    // cellX = level + 1 with cellY = 0. If the hash changes, these lines fail and show that the
    // cells below no longer collide.
    ASSERT_EQ(hash({0, 0, 0}), hash({2, 1, 0}));
    ASSERT_EQ(hash({1, 0, 0}), hash({3, 0, 2}));
    const VirtualShadowLayout layout = SingleLevel();
    // Cells (0, 0) and (2, 1) collide at level 0. Cell (1, 0) is an ordinary neighbour next to
    // them.
    std::vector<VirtualShadowCaster> casters = {Caster(BoxIn({0, 0}), 1), Caster(BoxIn({2, 1}), 2),
                                                Caster(BoxIn({1, 0}), 3)};
    VirtualShadowMapCache cache;
    cache.Prepare(layout, casters, 1, nullptr);
    ASSERT_EQ(cache.Requests().size(), 3u);
    cache.Commit();
    cache.Prepare(layout, casters, 2, nullptr);
    EXPECT_EQ(cache.Statistics().upToDate, 3u);
    // Only the caster in (2, 1) changes. If the two colliding keys led to one page, (0, 0) would
    // be redrawn too or would lose its page.
    casters[1].contentIdentity = 20;
    cache.Prepare(layout, casters, 3, nullptr);
    EXPECT_EQ(RequestedCells(cache), (std::vector<Cell>{{2, 1}}));
    EXPECT_EQ(cache.Statistics().upToDate, 2u);
}

}  // namespace
