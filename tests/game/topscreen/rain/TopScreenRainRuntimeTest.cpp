// The rain model: the count and spread it asks of the game, the cache queries it plans, the answers it
// stores, the streaks and splashes it drops or moves, and its snapshot.
#include "game/topscreen/rain/TopScreenRainRuntime.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;

// Non-finite inputs for the rows where a value must be refused. NaN compares false with
// everything, so a plain range check written as "too large" would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A rainy frame: the eye at (100, 50, 100) looking along +z, so the streak area centres on cell (2, 3).
TopScreenRainInput Input() {
    // Tests take this as a frame that passes the input checks and then change one field, so a
    // failing row points at that field. The world is cut into cells 40 units wide: x 100 lies in
    // column floor(100 / 40) = 2, and the streak look point at z 150 lies in row floor(150 / 40) =
    // 3.
    TopScreenRainInput input;
    input.sceneKey = 0x00510000;
    input.roomKey = 4;
    // Tests raise this key to start another batch; preparing again with the same key adds no
    // queries.
    input.frameKey = 1;
    input.sourceValid = 1;
    // The counts in the evaluation table are scaled from this 3, for example 9 at density 300.
    input.gameCount = 3;
    input.intensity = 1.0f;
    input.eye = {100.0f, 50.0f, 100.0f};
    input.target = {100.0f, 50.0f, 200.0f};
    return input;
}

// The default normal points straight up and gives slopes of 0. Tests that need a slope pass their
// own normal; its x and z come back with the sign flipped.
TopScreenRainSurface Ground(float height, std::array<std::int16_t, 3> normal = {0, 64, 0}) {
    TopScreenRainSurface surface;
    surface.groundHit = 1;
    surface.groundHeight = height;
    surface.groundNormal = normal;
    return surface;
}

// Relies on the default surface having neither hit flag set. It is a valid answer, stored as a
// cell in state 2, and so differs from a cell that was not asked for.
TopScreenRainSurface NoSurface() {
    return {};
}

// Copies the coordinates in list order, so comparing two results also checks the order, and the
// result stays valid after the runtime changes its pending list.
std::vector<std::pair<int, int>> Cells(std::span<const TopScreenRainQuery> queries) {
    std::vector<std::pair<int, int>> cells;
    for (const TopScreenRainQuery& query : queries) {
        cells.emplace_back(query.cx, query.cz);
    }
    return cells;
}

// Answers every pending query with `answer(cx, cz)`.
void AnswerAll(
    TopScreenRainRuntime& runtime,
    const std::function<TopScreenRainSurface(int, int)>& answer = [](int, int) { return Ground(0.0f); }) {
    // Ends because an accepted answer removes the front query. A refused answer leaves it in
    // place, so without the ASSERT the loop would spin for ever. The ASSERT returns from this
    // helper and not from the calling test, which goes on with the failure recorded.
    while (!runtime.PendingQueries().empty()) {
        const TopScreenRainQuery query = runtime.PendingQueries().front();
        ASSERT_TRUE(runtime.CompleteQuery(answer(query.cx, query.cz)));
    }
}

// The count is the game's count times density / 100, rounded, then limited to 255, then by limits
// A and B where present, and last raised to at least 1 unless the game's count is 0. For 3 at
// density 50 that is 1.5, giving 2. The spread is density / 100 but stays at 1.0 below density
// 100.
TEST(TopScreenRainEvaluation, CountAndSpreadFollowTheDensity) {
    struct Row {
        const char* name;
        // The option flag first, then the density in percent. It goes to the evaluation directly,
        // without the correction SetConfig makes, so an invalid density can be tested here.
        TopScreenRainConfig config;
        std::function<void(TopScreenRainInput&)> edit;
        // The first three differ: a bad input clears ok and native but can leave override at 1,
        // while a missing source clears override too. Count and spread are still worked out in
        // both cases.
        TopScreenRainEvaluation expected;  // ok, native, override, count, spread
    };
    const auto none = [](TopScreenRainInput&) {};
    // The inner lambda captures the value by copy because it is called long after this one has
    // returned.
    const auto count = [](std::uint8_t value) { return [value](TopScreenRainInput& in) { in.gameCount = value; }; };
    const Row rows[] = {
        {"density 100 with the option off leaves the game alone", {0, 100}, none, {1, 0, 0, 3, 1.0f}},
        {"the option on drives the call at the game's count", {1, 100}, none, {1, 1, 1, 3, 1.0f}},
        {"density 50 of 3", {0, 50}, none, {1, 0, 1, 2, 1.0f}},
        {"density 50 of 1", {0, 50}, count(1), {1, 0, 1, 1, 1.0f}},
        {"a computed 0 is raised to 1", {0, 25}, count(1), {1, 0, 1, 1, 1.0f}},
        {"density 300 triples and spreads 3.0", {1, 300}, none, {1, 1, 1, 9, 3.0f}},
        {"density 300 is limited to 255", {0, 300}, count(100), {1, 0, 1, 255, 3.0f}},
        {"limit A",
         {0, 300},
         [](TopScreenRainInput& in) {
             // 100 at density 300 is 300, cut to 255 and then to 40 by the limit.
             in.gameCount = 100;
             in.limitA = 40;
             in.limitAPresent = 1;
         },
         {1, 0, 1, 40, 3.0f}},
        {"limit B after 255",
         {0, 300},
         [](TopScreenRainInput& in) {
             // Same 300 cut to 255, with the second limit taking it down to 10.
             in.gameCount = 100;
             in.limitB = 10;
             in.limitBPresent = 1;
         },
         {1, 0, 1, 10, 3.0f}},
        {"a limit not present is ignored", {0, 300}, [](TopScreenRainInput& in) { in.limitA = 1; }, {1, 0, 1, 9, 3.0f}},
        {"a negative limit still leaves one",
         {0, 200},
         [](TopScreenRainInput& in) {
             // The raise to 1 has to come after the limits: 3 at density 200 is 6, the limit makes
             // it -5, and the raise gives 1. In the other order a negative count would come out.
             in.limitA = -5;
             in.limitAPresent = 1;
         },
         {1, 0, 1, 1, 2.0f}},
        {"density 110 is invalid and unscaled", {0, 110}, none, {1, 0, 0, 3, 1.0f}},
        {"an invalid density with the option on", {1, 110}, none, {1, 1, 1, 3, 1.0f}},
        {"no source: no override even when enabled",
         {1, 200},
         [](TopScreenRainInput& in) { in.sourceValid = 0; },
         {0, 0, 0, 6, 2.0f}},
        {"no game count", {1, 200}, count(0), {0, 0, 1, 0, 2.0f}},
        {"weather bit 8", {1, 100}, [](TopScreenRainInput& in) { in.weatherFlags = 0x100; }, {0, 0, 1, 3, 1.0f}},
        {"other weather bits", {1, 100}, [](TopScreenRainInput& in) { in.weatherFlags = 0xFEFF; }, {1, 1, 1, 3, 1.0f}},
        {"blocking flag", {1, 100}, [](TopScreenRainInput& in) { in.blockingFlag = 2; }, {0, 0, 1, 3, 1.0f}},
        {"no intensity", {1, 100}, [](TopScreenRainInput& in) { in.intensity = 0.0f; }, {0, 0, 1, 3, 1.0f}},
        {"infinite intensity", {1, 100}, [](TopScreenRainInput& in) { in.intensity = kInf; }, {0, 0, 1, 3, 1.0f}},
        {"eye not finite", {1, 100}, [](TopScreenRainInput& in) { in.eye[1] = kNaN; }, {0, 0, 1, 3, 1.0f}},
        {"target too far", {1, 100}, [](TopScreenRainInput& in) { in.target[2] = 1000001.0f; }, {0, 0, 1, 3, 1.0f}},
        {"target at the bound",
         {1, 100},
         [](TopScreenRainInput& in) { in.target[2] = -1000000.0f; },
         {1, 1, 1, 3, 1.0f}},
        {"hero height not finite", {1, 100}, [](TopScreenRainInput& in) { in.heroHeight = -kInf; }, {0, 0, 1, 3, 1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, since the edit changes it in place.
        TopScreenRainInput input = Input();
        row.edit(input);
        EXPECT_EQ(EvaluateTopScreenRain(row.config, input), row.expected);
    }
}

// The runtime keeps a usable density whatever it is given: 0, 110 and 325 become 100, while 25,
// 175 and 300 are kept. The option flag is stored unchanged even when the density is replaced.
TEST(TopScreenRainRuntime, SetConfigStoresAnInvalidDensityAs100) {
    TopScreenRainRuntime runtime;
    for (const auto& [given, stored] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
             {110, 100}, {0, 100}, {325, 100}, {25, 25}, {300, 300}, {175, 175}}) {
        runtime.SetConfig({1, given});
        EXPECT_EQ(runtime.Config(), (TopScreenRainConfig{1, stored})) << given;
    }
}

// A batch holds at most four queries, sorted by squared distance from the centre cell, with ties
// left in row order (z first, then x). The order decides which cells become known first, so a sort
// that is not stable would change the batches.
TEST(TopScreenRainQueries, TheNearestStreakCellsComeFirstAndEqualsKeepTheirOrder) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 100});
    ASSERT_TRUE(runtime.PrepareQueries(Input()));
    EXPECT_EQ(runtime.Ceiling(), 550);
    EXPECT_EQ(runtime.Generation(), 1);
    // The centre cell, then its four neighbours at distance 1 in row order: the fourth is dropped.
    EXPECT_EQ(Cells(runtime.PendingQueries()), (std::vector<std::pair<int, int>>{{2, 3}, {2, 2}, {1, 3}, {3, 3}}));
    // A query starts at the cell's centre, at ceiling height: x is 40 * 2 + 20 = 100 and z is 40 *
    // 3 + 20 = 140.
    const TopScreenRainQuery first = runtime.PendingQueries().front();
    EXPECT_EQ(first, (TopScreenRainQuery{2, 3, 100.0f, 550.0f, 140.0f}));
    // The frame was prepared, but unanswered queries keep it from being ready.
    EXPECT_FALSE(runtime.Ready(Input()));

    // Pending queries: the same frame is still on, another frame is not ready.
    EXPECT_TRUE(runtime.PrepareQueries(Input()));
    TopScreenRainInput next = Input();
    next.frameKey = 2;
    // A new frame must not replace a batch that is still waiting for answers; the four queries
    // stay as they were.
    EXPECT_FALSE(runtime.PrepareQueries(next));
    EXPECT_EQ(runtime.PendingQueries().size(), 4u);

    AnswerAll(runtime);
    EXPECT_TRUE(runtime.Ready(Input()));
    // Ready is tied to the frame key that was prepared, so full answers for frame 1 say nothing
    // about frame 2.
    EXPECT_FALSE(runtime.Ready(next));
    ASSERT_TRUE(runtime.PrepareQueries(next));
    // The cached cells are skipped; the next ring follows.
    EXPECT_EQ(Cells(runtime.PendingQueries()), (std::vector<std::pair<int, int>>{{2, 4}, {1, 2}, {3, 2}, {1, 4}}));
}

// The two results mean different things. False says the input could not be used and the frame is
// not ready. True with an empty list says no cache is needed: with the option off the frame is
// ready at once and the generation stays 0.
TEST(TopScreenRainQueries, InvalidGeometryOrNoNativeRainPlansNothing) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 100});
    TopScreenRainInput bad = Input();
    bad.eye[0] = kNaN;
    EXPECT_FALSE(runtime.PrepareQueries(bad));
    EXPECT_FALSE(runtime.Ready(bad));
    runtime.SetConfig({0, 200});
    EXPECT_TRUE(runtime.PrepareQueries(Input()));
    EXPECT_TRUE(runtime.PendingQueries().empty());
    EXPECT_TRUE(runtime.Ready(Input()));
    EXPECT_EQ(runtime.Generation(), 0);
}

// The streak area reaches 2 cells at density 100 and 5 at density 300, so it is 11 cells wide. The
// splash radius grows with the spread as well, from 140 to 420.
TEST(TopScreenRainQueries, ADensityOf300WidensTheStreakAreaTo11By11) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 300});
    TopScreenRainInput input = Input();
    input.target = input.eye;  // no look direction: both areas centre on the eye's cell (2, 2)
    std::set<std::pair<int, int>> queried;
    // 484 cells, four per frame: stale cells only come back once the list has room, after the last batch.
    for (std::uint32_t frame = 1; frame <= 400 && queried.size() < 22u * 22u; ++frame) {
        input.frameKey = frame;
        ASSERT_TRUE(runtime.PrepareQueries(input));
        ASSERT_EQ(runtime.PendingQueries().size(), 4u);
        for (const auto& cell : Cells(runtime.PendingQueries())) {
            EXPECT_TRUE(queried.insert(cell).second) << "queried twice: " << cell.first << ", " << cell.second;
        }
        AnswerAll(runtime);
    }
    // The streak area reaches 5 cells around (2, 2); the splash area (radius 420) reaches rows and columns
    // floor((100 ± 420) / 40) = -8 to 13.
    EXPECT_TRUE(queried.count({-3, -3}) == 1 && queried.count({7, 7}) == 1);
    // 22 rows and columns fit in a cache 24 cells wide, so no two queried cells share a slot and
    // none pushes out another. A wider area would lose that.
    EXPECT_EQ(queried.size(), 22u * 22u);
    for (const auto& [cx, cz] : queried) {
        EXPECT_TRUE(cx >= -8 && cx <= 13 && cz >= -8 && cz <= 13) << cx << ", " << cz;
    }
}

// Streak cells go before splash cells, and a cell in both areas must appear once in a batch. Six
// batches cover 24 of the 25 streak cells. The four corners tie for farthest, so (4, 4), last in
// row order, is left.
TEST(TopScreenRainQueries, ALastStreakCellIsQueriedOnceAndSplashCellsFillTheBatch) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 100});
    TopScreenRainInput input = Input();
    input.target = input.eye;
    // 25 streak cells around (2, 2): six batches of four leave the farthest corner, which is in the splash
    // area too.
    for (std::uint32_t frame = 1; frame <= 6; ++frame) {
        input.frameKey = frame;
        ASSERT_TRUE(runtime.PrepareQueries(input));
        ASSERT_EQ(runtime.PendingQueries().size(), 4u);
        AnswerAll(runtime);
    }
    input.frameKey = 7;
    ASSERT_TRUE(runtime.PrepareQueries(input));
    const std::vector<std::pair<int, int>> cells = Cells(runtime.PendingQueries());
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], (std::pair<int, int>{4, 4}));
    const std::set<std::pair<int, int>> distinct(cells.begin(), cells.end());
    EXPECT_EQ(distinct.size(), 4u);
    for (std::size_t index = 1; index < cells.size(); ++index) {
        const auto [cx, cz] = cells[index];
        // Columns and rows 0 to 4 are the streak area, all known by now apart from (4, 4), so the
        // other three must be new splash cells.
        EXPECT_FALSE(cx >= 0 && cx <= 4 && cz >= 0 && cz <= 4) << cx << ", " << cz;
    }
}

// A cell's age is the current generation minus the one stored with it. Refreshing is left for
// spare room, so that old but usable cells don't hold back cells the cache lacks.
TEST(TopScreenRainQueries, ACellOlderThan90GenerationsIsRefreshedOnlyWhenTheBatchHasRoom) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 100});
    TopScreenRainInput input = Input();
    input.target = input.eye;
    std::uint32_t frame = 0;
    // The 64 cells of both areas (rows and columns -1 to 6), four per batch.
    do {
        input.frameKey = ++frame;
        ASSERT_TRUE(runtime.PrepareQueries(input));
        AnswerAll(runtime);
    } while (runtime.Generation() < 17);
    input.frameKey = ++frame;
    ASSERT_TRUE(runtime.PrepareQueries(input));
    EXPECT_TRUE(runtime.PendingQueries().empty());

    // Generation 1 filled (2, 1), (1, 2), (2, 2) and (3, 2); at generation 92 the first of them in the
    // streak area's row order is 91 old.
    while (runtime.Generation() < 91) {
        input.frameKey = ++frame;
        ASSERT_TRUE(runtime.PrepareQueries(input));
        ASSERT_TRUE(runtime.PendingQueries().empty()) << int(runtime.Generation());
    }
    // Two cells further along x, new cells fill the batch and the stale one waits.
    TopScreenRainInput moved = input;
    // Eye and target move together so that there is still no look direction. At x 180 the splash
    // area covers columns floor(40 / 40) = 1 to floor(320 / 40) = 8, so columns 7 and 8 are new
    // and hold 16 cells, more than a batch.
    moved.eye[0] += 80.0f;
    moved.target[0] += 80.0f;
    moved.frameKey = ++frame;
    ASSERT_TRUE(runtime.PrepareQueries(moved));
    ASSERT_EQ(runtime.Generation(), 92);
    for (const auto& [cx, cz] : Cells(runtime.PendingQueries())) {
        EXPECT_GT(cx, 6) << cx << ", " << cz;
    }
}

// One stale cell is taken per batch even when several qualify. At generation 92 all four cells of
// generation 1 are 91 old, but the list holds (2, 1) alone.
TEST(TopScreenRainQueries, TheStaleCandidateIsAppendedToAShortList) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 100});
    TopScreenRainInput input = Input();
    input.target = input.eye;
    std::uint32_t frame = 0;
    while (runtime.Generation() < 91) {
        input.frameKey = ++frame;
        ASSERT_TRUE(runtime.PrepareQueries(input));
        AnswerAll(runtime);
    }
    input.frameKey = ++frame;
    ASSERT_TRUE(runtime.PrepareQueries(input));
    EXPECT_EQ(Cells(runtime.PendingQueries()), (std::vector<std::pair<int, int>>{{2, 1}}));
    AnswerAll(runtime);
    // The answer stamps the cell with the current generation, so it is no longer stale and the
    // next frame moves on to (1, 2).
    EXPECT_EQ(runtime.FindCell(2, 1)->generation, 92);
    input.frameKey = ++frame;
    ASSERT_TRUE(runtime.PrepareQueries(input));
    EXPECT_EQ(Cells(runtime.PendingQueries()), (std::vector<std::pair<int, int>>{{1, 2}}));
}

// Cell coordinates mean something else in another scene or room, so heights from the old one must
// not be reused. A change of either key is enough.
TEST(TopScreenRainQueries, ANewSceneOrRoomEmptiesTheCache) {
    for (const bool scene : {true, false}) {
        SCOPED_TRACE(scene ? "scene" : "room");
        TopScreenRainRuntime runtime;
        runtime.SetConfig({1, 100});
        ASSERT_TRUE(runtime.PrepareQueries(Input()));
        AnswerAll(runtime);
        ASSERT_NE(runtime.FindCell(2, 3), nullptr);
        // The frame key stays 1 here, to separate the emptying of the cache from the start of a
        // new batch.
        TopScreenRainInput other = Input();
        (scene ? other.sceneKey : other.roomKey) += 8;
        EXPECT_FALSE(runtime.Ready(other));
        ASSERT_TRUE(runtime.PrepareQueries(other));
        EXPECT_EQ(runtime.FindCell(2, 3), nullptr);
        // Same frame key: the cache is empty but no batch starts until the next frame.
        EXPECT_TRUE(runtime.PendingQueries().empty());
        // Ready with an empty cache is allowed: nothing is pending and the keys match.
        EXPECT_TRUE(runtime.Ready(other));
        other.frameKey = 2;
        ASSERT_TRUE(runtime.PrepareQueries(other));
        EXPECT_EQ(Cells(runtime.PendingQueries()).front(), (std::pair<int, int>{2, 3}));
    }
}

// Heights are rounded and limited to 32000 either way. Water counts when it is not above the
// query's start at 550, and it replaces the ground when it is higher, with slopes of 0. State 1 is
// a cell with a surface and state 2 one without. Ground at -32000 counts as no surface, while
// water that deep is limited and kept.
TEST(TopScreenRainQueries, AnswersBecomeCells) {
    struct Row {
        const char* name;
        TopScreenRainSurface surface;
        bool accepted;
        TopScreenRainCell expected;  // tiles, height, ceiling, slopes, state, generation
    };
    const auto water = [](TopScreenRainSurface surface, float height) {
        // Works on its own copy of the surface, so it can add water to a Ground or to no surface
        // at all.
        surface.waterHit = 1;
        surface.waterHeight = height;
        return surface;
    };
    const Row rows[] = {
        {"flat ground", Ground(12.6f), true, {0, 0, 13, 550, 0, 0, 1, 1}},
        {"sloped ground", Ground(-7.4f, {-32, 64, 16}), true, {0, 0, -7, 550, 32, -16, 1, 1}},
        {"slopes are clamped", Ground(0.0f, {-1000, 1, 1000}), true, {0, 0, 0, 550, 127, -127, 1, 1}},
        {"a downward normal leaves no slope", Ground(3.0f, {10, -64, 10}), true, {0, 0, 3, 550, 0, 0, 1, 1}},
        {"ground is clamped", Ground(40000.0f), true, {0, 0, 32000, 550, 0, 0, 1, 1}},
        {"ground at -32000 is none", Ground(-32000.0f), true, {0, 0, 0, 550, 0, 0, 2, 1}},
        {"no hit", NoSurface(), true, {0, 0, 0, 550, 0, 0, 2, 1}},
        {"water below the start", water(NoSurface(), 5.2f), true, {0, 0, 5, 550, 0, 0, 1, 1}},
        {"water above the start", water(NoSurface(), 600.0f), true, {0, 0, 0, 550, 0, 0, 2, 1}},
        {"water above the ground", water(Ground(10.0f, {-32, 64, 0}), 20.0f), true, {0, 0, 20, 550, 0, 0, 1, 1}},
        {"water below the ground", water(Ground(30.0f, {-32, 64, 0}), 20.0f), true, {0, 0, 30, 550, 32, 0, 1, 1}},
        {"deep water is clamped", water(NoSurface(), -1e30f), true, {0, 0, -32000, 550, 0, 0, 1, 1}},
        {"ground not finite", Ground(kNaN), false, {}},
        {"water not finite", water(NoSurface(), kInf), false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TopScreenRainRuntime runtime;
        runtime.SetConfig({1, 100});
        ASSERT_TRUE(runtime.PrepareQueries(Input()));
        EXPECT_EQ(runtime.CompleteQuery(row.surface), row.accepted);
        const TopScreenRainCell* cell = runtime.FindCell(2, 3);
        // A refused answer must leave no trace: no cell is stored and the query stays at the
        // front, to be answered again.
        if (!row.accepted) {
            EXPECT_EQ(cell, nullptr);
            EXPECT_EQ(runtime.PendingQueries().size(), 4u);
            continue;
        }
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(*cell, row.expected);
        EXPECT_EQ(runtime.PendingQueries().size(), 3u);
    }
    // With no query pending there is no cell to store the answer in, so even a good surface is
    // refused.
    TopScreenRainRuntime idle;
    EXPECT_FALSE(idle.CompleteQuery(Ground(0.0f)));
}

// A slot is the cell coordinate modulo 24 and the tile is the coordinate divided by 24, rounded
// down. Column -25 gives tile -2, slot 23; column -1 gives tile -1, slot 23. Without the tile
// check the second lookup would return the first cell's height.
TEST(TopScreenRainQueries, CellsAreTaggedByTileSoAFarCellIsNotFound) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 100});
    TopScreenRainInput input = Input();
    input.eye = {-1000.0f, 0.0f, -1000.0f};  // cell (-25, -25), tile -2
    input.target = input.eye;
    ASSERT_TRUE(runtime.PrepareQueries(input));
    AnswerAll(runtime);
    const TopScreenRainCell* cell = runtime.FindCell(-25, -25);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->tileX, -2);
    EXPECT_EQ(cell->tileZ, -2);
    // The same slot one cache side further along.
    EXPECT_EQ(runtime.FindCell(-1, -25), nullptr);
}

// One frame over four known cells: (2, 3) ground 13, (2, 2) no surface, (1, 3) ground 0, (3, 3) ground 13.
class TopScreenRainCulling : public ::testing::Test {
protected:
    void SetUp() override {
        runtime.SetConfig({1, 100});
        ASSERT_TRUE(runtime.PrepareQueries(Input()));
        // These are the four cells of the first batch for Input(), and no others are known. Cells
        // off this list serve as the unknown ones in the tests below.
        AnswerAll(runtime, [](int cx, int cz) {
            if (cx == 2 && cz == 2) {
                return NoSurface();
            }
            return Ground(cx == 1 ? 0.0f : 13.0f);
        });
        // The transforms refuse instances unless the frame is ready, so a failure here would make
        // the tests below meaningless.
        ASSERT_TRUE(runtime.Ready(Input()));
    }

    static TopScreenRainInstance At(float x, float y, float z) {
        TopScreenRainInstance instance;
        instance.position = {x, y, z};
        // Nine different values, so that a matrix that was changed or replaced can be told from
        // one left alone.
        instance.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        return instance;
    }

    TopScreenRainRuntime runtime;
};

// A streak needs a known surface above it to be dropped; an unknown cell or one without surface
// lets it fall. The point (100, 150) is in cell (2, 3) with height 13, so y 10 goes and y 20
// stays.
TEST_F(TopScreenRainCulling, StreaksBelowAKnownRoofAreDropped) {
    struct Row {
        const char* name;
        TopScreenRainInstance instance;
        bool kept;
    };
    const Row rows[] = {
        {"below the roof", At(100.0f, 10.0f, 150.0f), false},
        {"above the roof", At(100.0f, 20.0f, 150.0f), true},
        {"over a cell without surface", At(100.0f, -50.0f, 100.0f), true},
        {"over an unknown cell", At(500.0f, -50.0f, 500.0f), true},
        {"not finite", At(kNaN, 20.0f, 150.0f), false},
        {"too far", At(2000000.0f, 20.0f, 150.0f), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TopScreenRainInstance instance = row.instance;
        EXPECT_EQ(runtime.TransformStreak(Input(), instance), row.kept);
        // Position and matrix are compared for kept streaks alone. At density 100 the spread is
        // 1.0, so they must come back unchanged.
        if (row.kept) {
            EXPECT_EQ(instance.position, row.instance.position);
            EXPECT_EQ(instance.matrix, row.instance.matrix);
        }
    }
    // This streak was kept above, so both refusals come from the input: a blocked frame, then a
    // frame key that was not prepared.
    TopScreenRainInput notOk = Input();
    notOk.blockingFlag = 1;
    TopScreenRainInstance above = At(100.0f, 20.0f, 150.0f);
    EXPECT_FALSE(runtime.TransformStreak(notOk, above));
    TopScreenRainInput later = Input();
    later.frameKey = 2;  // the cache has not been asked for this frame
    EXPECT_FALSE(runtime.TransformStreak(later, above));
}

// Splashes follow the opposite rule to streaks: without a known surface they are dropped. A kept
// one is set 2 above its cell's height, so 0 gives 2 and 13 gives 15. Near an edge it is pulled to
// the centre if the neighbour there is at another height or has no surface; an unknown neighbour
// does not count.
TEST_F(TopScreenRainCulling, SplashesLandOnKnownSurfacesAndStepBackFromEdges) {
    struct Row {
        const char* name;
        TopScreenRainInstance instance;
        bool kept;
        bool pulled;  // moved to within 6 units of the cell centre
        std::array<float, 3> position;
    };
    const Row rows[] = {
        {"over an unknown cell", At(500.0f, 0.0f, 500.0f), false, false, {}},
        {"over a cell without surface", At(100.0f, 0.0f, 100.0f), false, false, {}},
        {"next to absent neighbours", At(50.0f, 0.0f, 135.0f), true, false, {50.0f, 2.0f, 135.0f}},
        {"next to a roof 13 higher", At(70.0f, 0.0f, 150.0f), true, true, {60.0f, 2.0f, 140.0f}},
        {"a neighbour at the same height, then one without surface",
         At(110.0f, 0.0f, 130.0f),
         true,
         true,
         {100.0f, 15.0f, 140.0f}},
    };
    // Carried from row to row. A xorshift generator never leaves 0, so the seed must be nonzero
    // for the change check below to work.
    std::uint32_t xorshift = 0x2545F491;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TopScreenRainInstance instance = row.instance;
        const std::uint32_t before = xorshift;
        ASSERT_EQ(runtime.TransformSplash(Input(), instance, xorshift), row.kept);
        if (!row.kept) {
            continue;
        }
        // Random numbers are drawn for a pull and not otherwise. An extra draw would shift the
        // random sequence for everything after it.
        EXPECT_EQ(xorshift != before, row.pulled);
        if (row.pulled) {
            // The pull adds a random offset around the centre, so x and z are checked within a
            // range. The height comes from the cell and is exact.
            EXPECT_LE(std::fabs(instance.position[0] - row.position[0]), 6.0f);
            EXPECT_LE(std::fabs(instance.position[2] - row.position[2]), 6.0f);
            EXPECT_FLOAT_EQ(instance.position[1], row.position[1]);
        } else {
            EXPECT_EQ(instance.position, row.position);
        }
    }
}

TEST_F(TopScreenRainCulling, TheSplashScaleFollowsTheHerosAgeAndTheHeight) {
    struct Row {
        const char* name;
        float eyeY;
        bool adult;
        bool kept;
        float scale;
    };
    // The splash lands at y 2 on cell (1, 3).
    const Row rows[] = {
        {"close below a child's eye", 20.0f, false, true, 1.28f},
        {"38 below a child's eye", 40.0f, false, true, 6.4f},
        {"38 below an adult's eye", 40.0f, true, true, 1.28f},
        {"48 below an adult's eye", 50.0f, true, true, 6.4f},
        {"above the eye", 1.0f, false, false, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TopScreenRainInput input = Input();
        input.eye[1] = row.eyeY;
        // The target follows the eye so that the view stays level. Scene, room and frame keys are
        // unchanged, so the cache filled in SetUp still counts as ready.
        input.target[1] = row.eyeY;
        input.adult = row.adult ? 1 : 0;
        TopScreenRainInstance instance = At(50.0f, 0.0f, 135.0f);
        std::uint32_t xorshift = 1;
        ASSERT_EQ(runtime.TransformSplash(input, instance, xorshift), row.kept);
        if (row.kept) {
            const float s = row.scale;
            // The splash gets a fresh uniform scale; nothing of the 1 to 9 matrix from At may
            // remain.
            EXPECT_EQ(instance.matrix, (std::array<float, 9>{s, 0, 0, 0, s, 0, 0, 0, s}));
        }
    }
}

// With the option off no query is needed and nothing is culled, but the spread of 2.0 still
// applies. It doubles the horizontal offset from the look point: the streak's (10, -5) becomes
// (20, -10), the splash's (-4, 4) becomes (-8, 8). Heights are left alone.
TEST(TopScreenRainSpread, InstancesMoveAwayFromTheirLookPoints) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({0, 200});
    // Look points: streaks (100, 150), splashes (100, 380).
    TopScreenRainInstance streak;
    streak.position = {110.0f, 7.0f, 145.0f};
    ASSERT_TRUE(runtime.TransformStreak(Input(), streak));
    EXPECT_EQ(streak.position, (std::array<float, 3>{120.0f, 7.0f, 140.0f}));
    TopScreenRainInstance splash;
    splash.position = {96.0f, 0.0f, 384.0f};
    std::uint32_t xorshift = 5;
    ASSERT_TRUE(runtime.TransformSplash(Input(), splash, xorshift));
    EXPECT_EQ(splash.position, (std::array<float, 3>{92.0f, 0.0f, 388.0f}));
    // With no cached cells there is no edge to step back from, so no random number may be used.
    EXPECT_EQ(xorshift, 5u);
}

// A valid snapshot with four queries pending and a known cell.
TopScreenRainSnapshot PendingSnapshot(TopScreenRainRuntime& runtime) {
    // Answers the first query, (2, 3), so the batch keeps its count of 4 while its cursor moves to
    // 1. Snapshot tests need both a filled cell and a batch in progress. EXPECT is used because
    // ASSERT cannot be used in a function that returns a value.
    runtime.SetConfig({1, 100});
    EXPECT_TRUE(runtime.PrepareQueries(Input()));
    EXPECT_TRUE(runtime.CompleteQuery(Ground(13.0f, {-32, 64, 0})));
    return runtime.CaptureState({7, 9});
}

// Writes the lowest byte first whatever the host's byte order. There is no bounds check, so the
// offset must be at most 5868.
void Put32(TopScreenRainSnapshot& snapshot, std::size_t at, std::uint32_t value) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
        snapshot.bytes[at + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
}

void PutFloat(TopScreenRainSnapshot& snapshot, std::size_t at, float value) {
    std::uint32_t bits = 0;
    // Copies the bit pattern, not the number: 100.0 becomes 0x42C80000. NaN passes through this
    // way too.
    std::memcpy(&bits, &value, 4);
    Put32(snapshot, at, bits);
}

// Saved snapshots depend on these offsets. The header takes 20 bytes, 24 * 24 cells of 10 bytes
// end at 5780, four queries of 20 bytes end at 5860, then come count, cursor, two bytes up to 5864
// and the two random states.
TEST(TopScreenRainSnapshot, TheLayoutIsLittleEndianAtFixedOffsets) {
    TopScreenRainRuntime runtime;
    const TopScreenRainSnapshot snapshot = PendingSnapshot(runtime);
    const auto u32 = [&](std::size_t at) {
        // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
        // more shifted by 24 would not fit.
        return std::uint32_t(snapshot.bytes[at]) | std::uint32_t(snapshot.bytes[at + 1]) << 8 |
               std::uint32_t(snapshot.bytes[at + 2]) << 16 | std::uint32_t(snapshot.bytes[at + 3]) << 24;
    };
    EXPECT_EQ(sizeof(snapshot.bytes), 5872u);
    EXPECT_EQ(u32(0), 1u);
    EXPECT_EQ(u32(4), 0x00510000u);
    EXPECT_EQ(u32(8), 4u);
    EXPECT_EQ(u32(12), 1u);
    EXPECT_EQ(snapshot.bytes[16], 1);
    EXPECT_EQ(snapshot.bytes[18] | snapshot.bytes[19] << 8, 550);
    // Cell (2, 3) in slot 3·24 + 2: tiles 0, height 13, ceiling 550, slopes 32 and 0, state 1, generation 1.
    const std::size_t cell = 20 + 10 * (3 * 24 + 2);
    EXPECT_EQ(std::vector<std::uint8_t>(snapshot.bytes.begin() + cell, snapshot.bytes.begin() + cell + 10),
              (std::vector<std::uint8_t>{0, 0, 13, 0, 0x26, 0x02, 32, 0, 1, 1}));
    EXPECT_EQ(u32(5780), 2u);           // query 0: cx
    EXPECT_EQ(u32(5788), 0x42C80000u);  // start x 100.0
    EXPECT_EQ(snapshot.bytes[5860], 4);
    EXPECT_EQ(snapshot.bytes[5861], 1);
    EXPECT_EQ(u32(5864), 7u);
    EXPECT_EQ(u32(5868), 9u);
}

// Each row damages one part of a good snapshot and expects the message of the check that catches
// it. Heights and ceilings past 32000 either way, a state of 3 and a slope byte of 0x80 (-128) are
// refused.
TEST(TopScreenRainSnapshot, RestoreChecksEveryFieldInOrder) {
    struct Row {
        const char* name;
        std::function<void(TopScreenRainSnapshot&)> edit;
        const char* error;
    };
    // Within a query, cx is at 0, cz at 4 and the start x, y and z at 8, 12 and 16.
    const std::size_t query0 = 5780;
    const std::size_t query2 = 5780 + 40;
    // Slot 100 is not the answered cell, which is slot 74, so these rows show that cells are
    // checked whether or not they were filled.
    const std::size_t cell = 20 + 10 * 100;
    const Row rows[] = {
        {"version", [](TopScreenRainSnapshot& s) { s.bytes[0] = 2; }, "Unsupported rain snapshot version"},
        {"query count", [](TopScreenRainSnapshot& s) { s.bytes[5860] = 5; }, "Invalid rain query batch"},
        {"cursor past the count", [](TopScreenRainSnapshot& s) { s.bytes[5861] = 5; }, "Invalid rain query batch"},
        {"ceiling", [](TopScreenRainSnapshot& s) { s.bytes[18] = 0x01, s.bytes[19] = 0x7D; },  // 32001
         "Invalid rain query batch"},
        {"cell state", [&](TopScreenRainSnapshot& s) { s.bytes[cell + 8] = 3; }, "Invalid rain cache cell"},
        {"cell slope", [&](TopScreenRainSnapshot& s) { s.bytes[cell + 7] = 0x80; }, "Invalid rain cache cell"},
        {"cell height", [&](TopScreenRainSnapshot& s) { s.bytes[cell + 2] = 0x01, s.bytes[cell + 3] = 0x7D; },
         "Invalid rain cache cell"},
        {"cell ceiling", [&](TopScreenRainSnapshot& s) { s.bytes[cell + 4] = 0xFF, s.bytes[cell + 5] = 0x82; },
         "Invalid rain cache cell"},  // -32001
        {"query cell out of range",
         [&](TopScreenRainSnapshot& s) {
             // The start x is moved to the new cell's centre, 1001340, so that the two still agree
             // and the cell's range is what fails.
             Put32(s, query0, 25033);
             PutFloat(s, query0 + 8, 40.0f * 25033 + 20.0f);
         },
         "Invalid rain query coordinates"},
        {"query cell INT_MIN", [&](TopScreenRainSnapshot& s) { Put32(s, query0 + 4, 0x80000000u); },
         "Invalid rain query coordinates"},
        {"start x off by one", [&](TopScreenRainSnapshot& s) { PutFloat(s, query0 + 8, 101.0f); },
         "Invalid rain query coordinates"},
        {"start y not the ceiling", [&](TopScreenRainSnapshot& s) { PutFloat(s, query0 + 12, 549.0f); },
         "Invalid rain query coordinates"},
        {"start z not finite", [&](TopScreenRainSnapshot& s) { PutFloat(s, query0 + 16, kNaN); },
         "Invalid rain query coordinates"},
        {"query 2 names query 0's cell",
         [&](TopScreenRainSnapshot& s) { std::memcpy(&s.bytes[query2], &s.bytes[query0], 20); },
         "Duplicate rain query"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TopScreenRainRuntime source;
        TopScreenRainSnapshot snapshot = PendingSnapshot(source);
        row.edit(snapshot);
        TopScreenRainRuntime target;
        // Gives the target some state of its own, so that a restore which failed halfway would
        // show up in the comparison below.
        ASSERT_TRUE(target.PrepareQueries(Input()));
        const TopScreenRainSnapshot before = target.CaptureState({3, 4});
        TopScreenRainRandomState random{11, 12};
        std::string error = "stale";
        EXPECT_FALSE(target.RestoreState(snapshot, &random, &error));
        EXPECT_EQ(error, row.error);
        // A refused snapshot changes neither the random state nor the runtime, so the checks have
        // to finish before anything is written.
        EXPECT_EQ(random, (TopScreenRainRandomState{11, 12}));
        EXPECT_EQ(target.CaptureState({3, 4}).bytes, before.bytes);
    }
    TopScreenRainRuntime runtime;
    std::string error;
    // The snapshot is valid here; the missing place for the random state is enough to refuse it.
    EXPECT_FALSE(runtime.RestoreState(PendingSnapshot(runtime), nullptr, &error));
    EXPECT_EQ(error, "Missing rain RNG destination");
    // Queries past the count are not checked.
    TopScreenRainRuntime source;
    TopScreenRainSnapshot snapshot = PendingSnapshot(source);
    // With a count of 2, query 2 is leftover data, and its copy of query 0 must not be reported.
    // The null error pointer shows that the message is optional.
    snapshot.bytes[5860] = 2;
    std::memcpy(&snapshot.bytes[query2], &snapshot.bytes[query0], 20);
    TopScreenRainRandomState random;
    EXPECT_TRUE(runtime.RestoreState(snapshot, &random, nullptr));
}

// Capturing again after a restore must give the same bytes, which covers cells, batch, cursor and
// random state at once. A successful restore also clears an old error text.
TEST(TopScreenRainSnapshot, CaptureAndRestoreRoundTrip) {
    TopScreenRainRuntime source;
    const TopScreenRainSnapshot snapshot = PendingSnapshot(source);
    TopScreenRainRuntime target;
    target.SetConfig({1, 100});
    TopScreenRainRandomState random;
    std::string error = "stale";
    ASSERT_TRUE(target.RestoreState(snapshot, &random, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(random, (TopScreenRainRandomState{7, 9}));
    EXPECT_EQ(target.CaptureState(random).bytes, snapshot.bytes);
    EXPECT_EQ(Cells(target.PendingQueries()), Cells(source.PendingQueries()));
    ASSERT_NE(target.FindCell(2, 3), nullptr);
    EXPECT_EQ(*target.FindCell(2, 3), *source.FindCell(2, 3));
    // The restored batch still has three unanswered queries, so the frame must wait for them as it
    // did in the source.
    EXPECT_FALSE(target.Ready(Input()));
}

// Count is 3 at density 200, so 6 of each kind are tried, and culling may drop some; hence upper
// limits and not exact counts.
TEST(TopScreenRainFrame, BuildFrameMakesInstancesOnlyWhenTheRainIsDriven) {
    TopScreenRainRuntime runtime;
    runtime.SetConfig({1, 200});
    TopScreenRainInput input = Input();
    input.heroHeight = 0.0f;
    ASSERT_TRUE(runtime.PrepareQueries(input));
    // Without the answers the frame would not be ready, and the driven path would not be tested.
    AnswerAll(runtime);
    TopScreenRainRandomState random;
    const TopScreenRainFrame frame = runtime.BuildFrame(input, random);
    EXPECT_EQ(frame.ready, 1);
    EXPECT_EQ(frame.evaluation.count, 6);
    EXPECT_GT(frame.streakCount, 0);
    EXPECT_LE(frame.streakCount, 6);
    EXPECT_LE(frame.splashCount, 6);
    // Placing the instances draws random numbers, so the state has to move on from its starting 1.
    EXPECT_NE(random.lcg, 1u);
    for (int index = 0; index < frame.streakCount; ++index) {
        EXPECT_TRUE(std::isfinite(frame.streaks[index].position[0]));
    }

    // The same rainy input with the default config: the frame is ready without PrepareQueries,
    // holds no instances and leaves the random state alone, so turning the option off does not
    // disturb the sequence.
    TopScreenRainRuntime off;
    TopScreenRainRandomState untouched;
    const TopScreenRainFrame none = off.BuildFrame(input, untouched);
    EXPECT_EQ(none.ready, 1);
    EXPECT_EQ(none.streakCount + none.splashCount, 0);
    EXPECT_EQ(untouched, TopScreenRainRandomState{});
}

// One byte holds either form. Values 1 to 12 are steps of 25, so 12 gives 300. Larger ones are
// read as percentages: 25, 50 and 200 are kept, while 13, 30, 225 and 255 fall back to 100, as
// does 0.
TEST(TopScreenRainDensity, DecodeMapsStepsAndPercentages) {
    const std::pair<std::uint8_t, std::uint16_t> rows[] = {{0, 100},   {1, 25},    {4, 100},  {12, 300},
                                                           {13, 100},  {25, 25},   {50, 50},  {30, 100},
                                                           {200, 200}, {225, 100}, {255, 100}};
    for (const auto& [value, density] : rows) {
        EXPECT_EQ(DecodeTopScreenRainDensity(value), density) << int(value);
    }
}

}  // namespace
