// Building room shadow shells from generated rooms: the sector table and lookup, welding and its limits,
// the interior search and the direction trace on synthetic boxes, the statistics on every return, the stop
// token, and assembling a shell from masks traced earlier.
#include "frelk/wexor/shadows/rooms/RoomShadowShellBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/frelk/wexor/shadows/support/RoomShadowFixtures.h"

namespace {

using Frelk::RendererDuomar::AssembleRoomShadowShell;
using Frelk::RendererDuomar::BuildRoomShadowShell;
using Frelk::RendererDuomar::EncodeRoomShadowShell;
using Frelk::RendererDuomar::RoomInteriorSunStats;
using Frelk::RendererDuomar::RoomShadowDirections;
using Frelk::RendererDuomar::RoomShadowSector;
using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowTriangle;
using room_shadow_test::Float3;
using room_shadow_test::Kept;
using room_shadow_test::MakeBoxRoom;
using Triangles = std::vector<RoomShadowTriangle>;

constexpr std::uint64_t kKey = 0x600d;

// A record full of values no build writes, so that a test sees every field was written.
RoomInteriorSunStats Poisoned() {
    return {111, 222, 333, 444, 555, 666};
}

// Compares all six counters. A counter added to the record has to be added here and in Poisoned,
// or a return that leaves it unwritten would go unnoticed.
bool AllZero(const RoomInteriorSunStats& s) {
    return s.voxels == 0 && s.peak_grid_bytes == 0 && s.surface_samples == 0 && s.trace_steps == 0 &&
           s.interior_voxels == 0 && s.closing_steps == 0;
}

// Sectors whose direction is within about 25 degrees of straight up.
bool NearVertical(std::uint32_t sector) {
    // Component 1 is the height, (i + 0.5) / 64 for entry i, so this holds from 58.5 / 64 = 0.914
    // upward: sectors 58 to 63.
    return RoomShadowDirections()[sector][1] > 0.9f;
}

TEST(RoomShadowSectors, TheTableIsTheGoldenAngleSpiralOverTheUpperHemisphere) {
    const auto& table = RoomShadowDirections();
    EXPECT_EQ(&table, &RoomShadowDirections());
    for (std::uint32_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        // Heights step evenly from 0.5 / 64 to 63.5 / 64, so no entry is horizontal or exactly
        // vertical. The radius r then puts the entry on the unit sphere.
        const double t = (i + 0.5) / 64.0;
        const double r = std::sqrt(1.0 - t * t);
        const double a = i * 2.399963229728653;
        // The comparison is exact, so the table must hold the double result rounded once to float;
        // doing the arithmetic in float could change the last bits.
        EXPECT_EQ(table[i][0], static_cast<float>(std::cos(a) * r));
        EXPECT_EQ(table[i][1], static_cast<float>(t));
        EXPECT_EQ(table[i][2], static_cast<float>(std::sin(a) * r));
        EXPECT_GT(table[i][1], 0.0f);
        const double length = std::hypot(double{table[i][0]}, double{table[i][1]}, double{table[i][2]});
        EXPECT_NEAR(length, 1.0, 1e-6);
        EXPECT_EQ(RoomShadowSector(table[i]), i);
    }
}

TEST(RoomShadowSectors, TiesKeepTheLowerIndexAndNaNGivesZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected sectors are those of a search for the largest dot product in which only a
    // strictly larger one replaces the best so far. The zero vector ties everywhere and NaN never
    // compares larger, so both stay at 0. Straight down scores minus the height, which is largest
    // for entry 0 at about 0.0078.
    const struct {
        const char* name;
        Float3 direction;
        std::uint32_t sector;
    } cases[] = {
        {"the zero vector ties every entry", {0.0f, 0.0f, 0.0f}, 0},
        {"all NaN", {nan, nan, nan}, 0},
        {"straight down is nearest the lowest entry", {0.0f, -1.0f, 0.0f}, 0},
        {"straight up is nearest the highest entry", {0.0f, 1.0f, 0.0f}, 63},
        {"length does not matter", {0.0f, 1000.0f, 0.0f}, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoomShadowSector(c.direction), c.sector);
    }
}

TEST(RoomShadowShellWeld, EqualPositionsShareAVertexAndSignedZeroIsOnePosition) {
    const float zero = 0.0f;
    const float minus_zero = -0.0f;
    // This is the next float above 1. Welding compares positions without a tolerance, so it must
    // stay a vertex of its own.
    const float next = std::nextafter(1.0f, 2.0f);
    const Triangles triangles = {
        Kept({zero, zero, zero}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
        Kept({minus_zero, zero, minus_zero}, {1.0f, 0.0f, 0.0f}, {next, 0.0f, 0.0f}),
    };
    const auto shell = BuildRoomShadowShell(kKey, triangles, 512, {}, false, nullptr);
    ASSERT_NE(shell, nullptr);
    ASSERT_EQ(shell->positions.size(), 4u);
    // Vertices are numbered by first appearance. In the second triangle (-0, 0, -0) finds vertex 0
    // and (1, 0, 0) finds vertex 1, which leaves only the neighbor of 1 as the new vertex 3.
    EXPECT_EQ(shell->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 3}));
    EXPECT_FALSE(std::signbit(shell->positions[0][0]));
    EXPECT_FALSE(std::signbit(shell->positions[0][2]));
    EXPECT_EQ(shell->sector_masks, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_TRUE(shell->has_bounds);
    EXPECT_EQ(shell->bounds_max, (Float3{next, 1.0f, 0.0f}));
    // The digest is the checksum ending the shell's own encoding.
    const std::vector<std::uint8_t> bytes = EncodeRoomShadowShell(*shell);
    std::uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) {
        stored |= std::uint64_t{bytes[bytes.size() - 8 + i]} << (8 * i);
    }
    EXPECT_EQ(shell->digest, stored);
}

TEST(RoomShadowShellWeld, ABadCoordinateRefusesTheBuildOnlyInAKeptTriangle) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1.5e8f, -1.5e8f};
    for (const float bad : values) {
        for (const bool interior : {false, true}) {
            SCOPED_TRACE(std::to_string(bad) + (interior ? " interior" : " exterior"));
            Triangles triangles = MakeBoxRoom(48.0f).triangles;
            // The bad value is a single coordinate of one triangle added to a good room, and that
            // is enough to refuse the whole build.
            RoomShadowTriangle broken = Kept({0.0f, 0.0f, 0.0f}, {1.0f, bad, 0.0f}, {0.0f, 0.0f, 1.0f});
            triangles.push_back(broken);
            RoomInteriorSunStats stats = Poisoned();
            EXPECT_EQ(BuildRoomShadowShell(kKey, triangles, 512, {}, interior, &stats), nullptr);
            EXPECT_TRUE(AllZero(stats));

            // A triangle that is excluded or of kind 2 drops out without its coordinates causing a
            // refusal. Each reason is tried on its own, which is why the flag is cleared before
            // the kind is changed.
            triangles.back().excluded = true;
            EXPECT_NE(BuildRoomShadowShell(kKey, triangles, 512, {}, interior, nullptr), nullptr);
            triangles.back().excluded = false;
            triangles.back().kind = 2;
            EXPECT_NE(BuildRoomShadowShell(kKey, triangles, 512, {}, interior, nullptr), nullptr);
        }
    }
    // 1e8 itself is still in range.
    const Triangles edge = {Kept({1e8f, 0.0f, 0.0f}, {-1e8f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f})};
    EXPECT_NE(BuildRoomShadowShell(kKey, edge, 512, {}, false, nullptr), nullptr);
}

TEST(RoomShadowShellWeld, TriangleCountAndResolutionLimits) {
    // Degenerate triangles at one point weld to one vertex and keep the large counts cheap.
    const RoomShadowTriangle point = Kept({5.0f, 5.0f, 5.0f}, {5.0f, 5.0f, 5.0f}, {5.0f, 5.0f, 5.0f});
    // The limit is inclusive: 500,000 kept triangles build and one more is refused. Welding merges
    // vertices but not triangles, so even a degenerate triangle keeps its own mask.
    const Triangles most(500'000, point);
    const auto accepted = BuildRoomShadowShell(kKey, most, 512, {}, false, nullptr);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->sector_masks.size(), 500'000u);
    EXPECT_EQ(accepted->positions.size(), 1u);
    const Triangles too_many(500'001, point);
    EXPECT_EQ(BuildRoomShadowShell(kKey, too_many, 512, {}, false, nullptr), nullptr);

    const Triangles one = {Kept({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f})};
    // Both ends of the range, 8 and 2048, are accepted. Assembling is held to the same range as
    // building, so the loop expects the same answer from both.
    const struct {
        std::uint32_t resolution;
        bool accepted;
    } resolutions[] = {{7, false}, {8, true}, {512, true}, {2048, true}, {2049, false}, {0, false}};
    for (const auto& r : resolutions) {
        SCOPED_TRACE(r.resolution);
        const auto shell = BuildRoomShadowShell(kKey, one, r.resolution, {}, false, nullptr);
        EXPECT_EQ(shell != nullptr, r.accepted);
        if (shell) {
            EXPECT_EQ(shell->resolution, r.resolution);
        }
        EXPECT_EQ(AssembleRoomShadowShell(kKey, one, std::vector<std::uint64_t>{0}, r.resolution, false) != nullptr,
                  r.accepted);
    }
}

TEST(RoomShadowShellWeld, AnEmptyOrFullyExcludedRoomSealsToAValidEmptyShell) {
    Triangles excluded = MakeBoxRoom(48.0f).triangles;
    // Half of the triangles drop out by the flag and half by the kind, so both reasons have to
    // work for the room to end up empty.
    for (std::size_t i = 0; i < excluded.size(); ++i) {
        if (i % 2 == 0) {
            excluded[i].excluded = true;
        } else {
            excluded[i].kind = 0;
        }
    }
    for (const Triangles& triangles : {Triangles{}, excluded}) {
        for (const bool interior : {false, true}) {
            SCOPED_TRACE(std::to_string(triangles.size()) + (interior ? " interior" : " exterior"));
            RoomInteriorSunStats stats = Poisoned();
            const auto shell = BuildRoomShadowShell(kKey, triangles, 512, {}, interior, &stats);
            ASSERT_NE(shell, nullptr);
            EXPECT_TRUE(shell->positions.empty());
            EXPECT_TRUE(shell->sector_masks.empty());
            EXPECT_FALSE(shell->has_bounds);
            EXPECT_EQ(shell->interior, interior);
            // With no vertices, triangles or masks the encoding is still 48 bytes, the eight of
            // the checksum among them.
            EXPECT_EQ(EncodeRoomShadowShell(*shell).size(), 48u);
            EXPECT_NE(shell->digest, 0u);
            // Even an interior room gets no grid when no triangle is left to put in it.
            EXPECT_TRUE(AllZero(stats));
        }
    }
}

class RoomShadowShellInterior : public ::testing::Test {
protected:
    void Report(const RoomInteriorSunStats& stats) {
        RecordProperty("peak_grid_bytes", std::to_string(stats.peak_grid_bytes));
        std::printf("voxels %llu peak_grid_bytes %llu interior_voxels %llu closing_steps %u trace_steps %llu\n",
                    static_cast<unsigned long long>(stats.voxels),
                    static_cast<unsigned long long>(stats.peak_grid_bytes),
                    static_cast<unsigned long long>(stats.interior_voxels), stats.closing_steps,
                    static_cast<unsigned long long>(stats.trace_steps));
    }
};

TEST_F(RoomShadowShellInterior, AClosedBoxOpensItsRoofToTheSkyAndKeepsItsFloorShadowed) {
    const room_shadow_test::BoxRoom room = MakeBoxRoom(240.0f);
    RoomInteriorSunStats stats = Poisoned();
    const auto shell = BuildRoomShadowShell(kKey, room.triangles, 512, {}, true, &stats);
    ASSERT_NE(shell, nullptr);
    Report(stats);
    // 240 / 12 + 46 cells rounded up, plus one, on each axis.
    EXPECT_EQ(stats.voxels, 67u * 67u * 67u);
    // 67 cells a side make 300,763 voxels, and at seven bytes each the grid peaks at 2,105,341
    // bytes.
    EXPECT_EQ(stats.peak_grid_bytes, 7 * stats.voxels);
    EXPECT_GT(stats.surface_samples, 0u);
    EXPECT_GT(stats.trace_steps, 0u);
    // The cells strictly between the walls: 20 cells a side less the wall rows.
    EXPECT_GE(stats.interior_voxels, 18u * 18u * 18u);
    EXPECT_LE(stats.interior_voxels, 20u * 20u * 20u);
    // A box without openings is already sealed at radius 4; the room with a window further down
    // needs more.
    EXPECT_EQ(stats.closing_steps, 4u);
    // No triangle of the box is excluded, so there is one mask per input triangle, and roof_first
    // and floor_first can index the masks directly.
    ASSERT_EQ(shell->sector_masks.size(), room.triangles.size());
    for (std::uint32_t sector = 0; sector < 64; ++sector) {
        if (!NearVertical(sector)) {
            continue;
        }
        SCOPED_TRACE(sector);
        for (std::size_t k = 0; k < 2; ++k) {
            // A set bit takes the triangle out of the casters for that sector, so the roof lets
            // near-vertical sun in while the floor, with its bit clear, still casts. The shifted
            // one must be 64 bits wide because sectors run to 63.
            EXPECT_NE(shell->sector_masks[room.roof_first + k] & (1ull << sector), 0u);
            EXPECT_EQ(shell->sector_masks[room.floor_first + k] & (1ull << sector), 0u);
        }
    }
}

TEST_F(RoomShadowShellInterior, AnOpenFloorHasNoInteriorAndCastsInEverySector) {
    Triangles floor;
    room_shadow_test::AddAxisQuad(floor, 1, 0.0f, -120.0f, 120.0f, -120.0f, 120.0f);
    RoomInteriorSunStats stats = Poisoned();
    const auto shell = BuildRoomShadowShell(kKey, floor, 512, {}, true, &stats);
    ASSERT_NE(shell, nullptr);
    Report(stats);
    // Without interior voxels nothing is traced and both triangles keep mask 0, which means that
    // they cast in all 64 sectors. The grid itself is still built, so the voxel count is not zero.
    EXPECT_EQ(shell->sector_masks, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(stats.interior_voxels, 0u);
    EXPECT_EQ(stats.trace_steps, 0u);
    EXPECT_GT(stats.voxels, 0u);
}

TEST_F(RoomShadowShellInterior, ABoxWithAWindowClosesAtALargerRadius) {
    // A 144-unit (12-cell) window: a probe of radius 4 still passes through it and floods the room; a
    // larger one does not, and the room's volume appears at that radius.
    const room_shadow_test::BoxRoom room = MakeBoxRoom(240.0f, 144.0f);
    RoomInteriorSunStats stats;
    const auto shell = BuildRoomShadowShell(kKey, room.triangles, 512, {}, true, &stats);
    ASSERT_NE(shell, nullptr);
    Report(stats);
    // closing_steps reports the radius at which the room closed. It must exceed the 4 of the
    // closed box and stay even.
    EXPECT_GT(stats.closing_steps, 4u);
    EXPECT_EQ(stats.closing_steps % 2, 0u);
    EXPECT_GE(stats.interior_voxels, 18u * 18u * 18u);
    for (std::uint32_t sector = 0; sector < 64; ++sector) {
        if (NearVertical(sector)) {
            EXPECT_EQ(shell->sector_masks[room.floor_first] & (1ull << sector), 0u) << sector;
        }
    }
}

TEST_F(RoomShadowShellInterior, ExteriorShellsBuildNoGrid) {
    const room_shadow_test::BoxRoom room = MakeBoxRoom(240.0f);
    RoomInteriorSunStats stats = Poisoned();
    const auto shell = BuildRoomShadowShell(kKey, room.triangles, 512, {}, false, &stats);
    ASSERT_NE(shell, nullptr);
    EXPECT_FALSE(shell->interior);
    EXPECT_TRUE(AllZero(stats));
    // Without an interior search each mask stays 0, so an exterior shell casts with all its
    // triangles in all sectors.
    for (const std::uint64_t mask : shell->sector_masks) {
        EXPECT_EQ(mask, 0u);
    }
}

TEST_F(RoomShadowShellInterior, ARoomBeyondTheCellBoundIsRefusedBeforeItsGridExists) {
    // 1,000,000 units along x: 83,381 x 47 x 47 cells, far beyond 2^26 (and beyond what the test's
    // memory could hold as a grid).
    const Triangles long_room = {Kept({0.0f, 0.0f, 0.0f}, {1e6f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f})};
    RoomInteriorSunStats stats = Poisoned();
    // The coordinates are well under 1e8, so the weld accepts them and the refusal comes from the
    // cell count. At seven bytes a cell the grid would need more than a gigabyte.
    EXPECT_EQ(BuildRoomShadowShell(kKey, long_room, 512, {}, true, &stats), nullptr);
    EXPECT_TRUE(AllZero(stats));
    // The same room as an exterior shell needs no grid.
    EXPECT_NE(BuildRoomShadowShell(kKey, long_room, 512, {}, false, nullptr), nullptr);
}

TEST(RoomShadowShellStop, AStopBeforeTheCallEndsTheWeldWithZeroStatistics) {
    std::stop_source source;
    // The stop is already requested when the build begins, so it ends before any grid exists, and
    // the counters must read zero instead of the poison values.
    source.request_stop();
    for (const bool interior : {false, true}) {
        RoomInteriorSunStats stats = Poisoned();
        EXPECT_EQ(BuildRoomShadowShell(kKey, MakeBoxRoom(240.0f).triangles, 512, source.get_token(), interior, &stats),
                  nullptr);
        EXPECT_TRUE(AllZero(stats));
    }
}

TEST(RoomShadowShellStop, AStopFromAnotherThreadDuringALargeBuildKeepsTheGridCounters) {
    // The stop is requested after a growing pause, until it lands after the weld (which takes microseconds
    // for twelve triangles); the build of this room's 3.2 million cells takes far longer than any pause
    // before that, so every attempt ends in a stop.
    const Triangles room = MakeBoxRoom(1200.0f).triangles;
    bool stopped_with_grid = false;
    // The pause doubles from 1 to 1024 ms, eleven tries at most, and the loop ends with the first
    // stop that lands once the grid exists.
    for (int pause_ms = 1; pause_ms <= 1024 && !stopped_with_grid; pause_ms *= 2) {
        SCOPED_TRACE(pause_ms);
        std::stop_source source;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            source.request_stop();
        });
        RoomInteriorSunStats stats = Poisoned();
        const auto shell = BuildRoomShadowShell(kKey, room, 512, source.get_token(), true, &stats);
        // The join has to come before the assertion: a failing ASSERT_EQ returns from the test,
        // and destroying a joinable thread terminates the process. The thread also refers to
        // source, which lives only for this pass of the loop.
        stopper.join();
        ASSERT_EQ(shell, nullptr);
        if (stats.voxels == 0) {
            EXPECT_TRUE(AllZero(stats));
            continue;
        }
        stopped_with_grid = true;
        // 1200 / 12 + 46 + 1 = 147 cells a side, 3,176,523 in all. These two counters stay filled
        // in although no shell is returned.
        EXPECT_EQ(stats.voxels, 147u * 147u * 147u);
        EXPECT_EQ(stats.peak_grid_bytes, 7 * stats.voxels);
    }
    EXPECT_TRUE(stopped_with_grid);
}

TEST(RoomShadowShellAssemble, TracedMasksReproduceTheBuildAndWrongMasksAreRefused) {
    const room_shadow_test::BoxRoom room = MakeBoxRoom(96.0f);
    const auto traced = BuildRoomShadowShell(kKey, room.triangles, 512, {}, true, nullptr);
    ASSERT_NE(traced, nullptr);
    const std::vector<std::uint64_t>& masks = traced->sector_masks;
    // Makes sure that the masks are not all zero, since the exterior refusal below depends on a
    // set bit.
    ASSERT_NE(masks[room.roof_first], 0u);

    // Assembling takes the masks as given instead of tracing them; the equal digest shows that
    // both ways end in the same content.
    const auto assembled = AssembleRoomShadowShell(kKey, room.triangles, masks, 512, true);
    ASSERT_NE(assembled, nullptr);
    EXPECT_EQ(assembled->digest, traced->digest);
    EXPECT_EQ(assembled->sector_masks, masks);

    // Masks and kept triangles must match one for one, so a single mask too many or too few is
    // refused.
    std::vector<std::uint64_t> too_many = masks;
    too_many.push_back(0);
    const std::vector<std::uint64_t> too_few(masks.begin(), masks.end() - 1);
    std::vector<std::uint64_t> zeros(masks.size(), 0);
    EXPECT_EQ(AssembleRoomShadowShell(kKey, room.triangles, too_many, 512, true), nullptr);
    EXPECT_EQ(AssembleRoomShadowShell(kKey, room.triangles, too_few, 512, true), nullptr);
    // An exterior shell accepts only zero masks, so the traced ones are refused here and the zeros
    // pass on the next line.
    EXPECT_EQ(AssembleRoomShadowShell(kKey, room.triangles, masks, 512, false), nullptr);
    const auto exterior = AssembleRoomShadowShell(kKey, room.triangles, zeros, 512, false);
    ASSERT_NE(exterior, nullptr);
    EXPECT_EQ(exterior->digest, BuildRoomShadowShell(kKey, room.triangles, 512, {}, false, nullptr)->digest);
    // Other masks are other content.
    zeros[0] = 1;
    EXPECT_NE(AssembleRoomShadowShell(kKey, room.triangles, zeros, 512, true)->digest, traced->digest);
}

}  // namespace
