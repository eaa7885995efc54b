// The interaction field: configuration limits, scrolling of active cells, stamping by walking and standing
// actors, the springs' recovery and the loss of height, sampling at the edges, the direct collision push,
// and the coarse actor grid the GPU uses.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "frelk/wexor/grass/interaction/GrassActorCells.h"
#include "frelk/wexor/grass/interaction/GrassCollisionPush.h"
#include "frelk/wexor/grass/interaction/GrassInteractionField.h"

namespace {

using Frelk::Wexor::BuildGrassActorCells;
using Frelk::Wexor::GrassInteractionField;
using Frelk::Wexor::GrassInteractionSettings;
using Frelk::Wexor::GrassInteractor;
using Frelk::Wexor::ResolveGrassCollision;

// Sets only the grid size and radius, so the other settings keep their defaults and the tests
// compare against those fields rather than fixed numbers.
GrassInteractionSettings Settings(std::uint16_t resolution = 64, float radius = 64.0f) {
    GrassInteractionSettings settings;
    settings.FieldResolution = resolution;
    settings.FieldRadius = radius;
    return settings;
}

// Walks along x at y = z = 0. The speed is independent of the distance, so a test can vary one
// without the other. The frame is the selection number by which the field recognises a repeat.
GrassInteractor Walker(float fromX, float toX, float speed, std::uint64_t frame, float radius = 5.0f) {
    GrassInteractor actor;
    actor.identity = 1;
    actor.context = 1;
    actor.previous = {fromX, 0.0f, 0.0f};
    actor.position = {toX, 0.0f, 0.0f};
    actor.velocity = {speed, 0.0f, 0.0f};
    actor.radius = radius;
    actor.height = 10.0f;
    actor.frame = frame;
    return actor;
}

// Scans the whole grid instead of the active column ranges, so a bent cell left outside those
// ranges would also be counted.
std::size_t NonRestingCells(const GrassInteractionField& field) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < field.Values().size(); ++i) {
        count += field.AtRest(i) ? 0 : 1;
    }
    return count;
}

float Magnitude(const std::array<float, 2>& v) {
    return std::hypot(v[0], v[1]);
}

TEST(GrassInteractionField, ConfigureClampsAndClears) {
    struct Case {
        std::uint32_t resolution;
        float extent;
        std::uint32_t wantResolution;
        float wantExtent;
    };
    // The resolution is held between 8 and 512 and the extent is at least 1. A NaN extent also
    // becomes 1, while 1200 passes unchanged.
    const Case cases[] = {{4, 0.5f, 8, 1.0f},
                          {1000, 600.0f, 512, 600.0f},
                          {0, std::numeric_limits<float>::quiet_NaN(), 8, 1.0f},
                          {64, 1200.0f, 64, 1200.0f}};
    for (const Case& c : cases) {
        GrassInteractionField field(c.resolution, c.extent);
        EXPECT_EQ(field.Resolution(), c.wantResolution);
        EXPECT_EQ(field.Extent(), c.wantExtent);
        EXPECT_EQ(field.Values().size(), std::size_t{c.wantResolution} * c.wantResolution);
        // NaN is unequal to itself, so the bits are compared. A fresh cell holds this quiet NaN as
        // its height, meaning that nothing has pressed it.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(field.Heights()[0]), 0x7FC00000u);
        EXPECT_TRUE(field.AtRest(0));
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Frelk::Wexor::kNoInteractionHeight), 0x7FC00000u);
}

// One bent cell at column 10 of row 20, on a 32-cell field of 1 unit per cell.
GrassInteractionField BentField() {
    GrassInteractionField field(32, 16.0f);
    // The field has to be centred before it is used: until the first shift it contains no point.
    // Here it covers -16 to 16 on both axes.
    field.ShiftTo({0.0f, 0.0f});
    const auto settings = Settings(32, 16.0f);
    // Column 10 has its centre at -16 + 10.5 = -5.5. A radius of 0.4 reaches no neighbouring
    // centre, each being a full unit away, so exactly one cell bends.
    GrassInteractor actor = Walker(-5.6f, -5.5f, 0.0f, 1, 0.4f);
    // Both ends of the sweep move to z = 4.5, the centre of row 20, so the motion stays along x.
    actor.previous[2] = actor.position[2] = 4.5f;
    field.Stamp(settings, actor);
    return field;
}

TEST(GrassInteractionField, ShiftMovesActiveCellsAndClearsWhatIsLeft) {
    GrassInteractionField field = BentField();
    // Cells are stored row by row, so the index is row * resolution + column.
    const std::size_t bent = 20 * 32 + 10;
    ASSERT_GT(Magnitude(field.Values()[bent]), 0.0f);
    ASSERT_EQ(NonRestingCells(field), 1u);
    const auto value = field.Values()[bent];

    field.ShiftTo({3.0f, -2.0f});  // 3 cells right, 2 back: the cell moves to column 7, row 22
    EXPECT_TRUE(field.AtRest(bent));
    // The value is moved, not resampled, so it must match exactly. Blending on each shift would
    // wash the bend out as the camera moves.
    EXPECT_EQ(field.Values()[22 * 32 + 7], value);
    EXPECT_EQ(field.Heights()[22 * 32 + 7], 0.0f);
    EXPECT_EQ(NonRestingCells(field), 1u);
    // The range of active columns may be wider than the bent cell but must include it, with end
    // exclusive. An end of 0 marks a row with nothing active.
    EXPECT_LE(field.ActiveColumns()[22].first, 7u);
    EXPECT_GT(field.ActiveColumns()[22].end, 7u);
    EXPECT_EQ(field.ActiveColumns()[20].end, 0u);

    field.ShiftTo({3.4f, -2.4f});  // less than half a cell: nothing moves
    EXPECT_EQ(field.Values()[22 * 32 + 7], value);

    // The centre moves 33 cells to the left, so the bent cell would land at column 7 + 33 = 40,
    // outside the 32 columns.
    field.ShiftTo({-30.0f, -2.4f});  // off the side
    EXPECT_EQ(NonRestingCells(field), 0u);
    field = BentField();
    // A shift by the full width leaves no overlap between old and new area, so everything is
    // cleared.
    field.ShiftTo({32.0f, 0.0f});  // exactly the resolution
    EXPECT_EQ(NonRestingCells(field), 0u);
}

TEST(GrassInteractionField, StandingActorsLeaveItAloneAndWalkersStampWithTheirSpeed) {
    const GrassInteractionSettings settings = Settings();
    {
        GrassInteractionField field(64, 64.0f);
        field.UpdateActors(1.0f / 60.0f, settings, std::vector{Walker(0, 0, 0.06f, 1)});
        EXPECT_EQ(NonRestingCells(field), 0u) << "no sweep and 0.06 units/s: motion 1e-4";
    }
    // The same sweep without speed and at 300 units/s: the stamp grows by 1 + VelocityResponse.
    const auto stamped = [&](float speed) {
        GrassInteractionField field(64, 64.0f);
        // 64 cells across 128 units make each cell 2 units wide, so the centre of cell (32, 32) is
        // at -64 + 65 = 1.
        field.ShiftTo({0.0f, 0.0f});
        // A sweep as long as the radius: full motion at either speed.
        field.Stamp(settings, Walker(-2.0f, 0.5f, speed, 1, 2.5f));
        return field.Velocities()[32 * 64 + 32];  // centre (1, 1), just past the end of the sweep
    };
    const auto slow = stamped(0.0f);
    const auto fast = stamped(300.0f);
    // Even without speed the sweep alone must stamp, which also keeps the ratio below from
    // dividing by zero.
    ASSERT_GT(Magnitude(slow), 0.0f);
    EXPECT_NEAR(Magnitude(fast) / Magnitude(slow), 1.0f + settings.VelocityResponse, 1e-4f);
}

TEST(GrassInteractionField, StampsOncePerSelectionAndResetsOnAContextChange) {
    const GrassInteractionSettings settings = Settings();
    GrassInteractionField field(64, 64.0f);
    const GrassInteractor walker = Walker(-3.0f, 0.0f, 180.0f, 1);
    // With a time step of 0 the springs do not advance, so any difference between the checks comes
    // from stamping alone.
    field.UpdateActors(0.0f, settings, std::vector{walker});
    const auto once = field.Values();
    // The values are copied out because later updates change the field in place.
    const std::vector<std::array<float, 2>> first(once.begin(), once.end());
    // The render thread may update several times between selections. Stamping again for the same
    // number would make the bend depend on the frame rate.
    field.UpdateActors(0.0f, settings, std::vector{walker});
    EXPECT_TRUE(std::equal(first.begin(), first.end(), field.Values().begin())) << "same selection number";
    GrassInteractor moved = walker;
    moved.frame = 2;
    field.UpdateActors(0.0f, settings, std::vector{moved});
    EXPECT_FALSE(std::equal(first.begin(), first.end(), field.Values().begin())) << "a new selection stamps";

    GrassInteractor elsewhere = walker;
    elsewhere.context = 2;
    // Marked as teleported so that this actor leaves no stamp of its own. The field then shows
    // only whether the change of context cleared it.
    elsewhere.teleported = true;
    field.UpdateActors(0.0f, settings, std::vector{elsewhere});
    EXPECT_EQ(NonRestingCells(field), 0u) << "another actor table: the field starts over";

    // Returns to context 1 and bends the field again, so the teleport check below has something to
    // clear.
    field.UpdateActors(0.0f, settings, std::vector{moved});
    GrassInteractor jumped = moved;
    jumped.frame = 3;
    jumped.teleported = true;
    field.Update(0.0f, settings, jumped);
    EXPECT_EQ(NonRestingCells(field), 0u) << "a teleported hero resets the single-actor field";
}

TEST(GrassInteractionField, ABentCellRecoversAndLosesItsHeight) {
    const GrassInteractionSettings settings = Settings();
    GrassInteractionField field(64, 64.0f);
    field.UpdateActors(0.0f, settings, std::vector{Walker(-3.0f, 0.0f, 180.0f, 1)});
    const std::size_t cell = 32 * 64 + 32;  // centre (1, 1)
    const float bent = Magnitude(field.Values()[cell]);
    ASSERT_GT(bent, 0.1f);
    // At a cell centre the sample is that cell's own value, with no share from its neighbours.
    EXPECT_NEAR(Magnitude(field.Sample(1.0f, 1.0f, 0.0f, 1.0f)), bent, 1e-6f);

    float previous = std::numeric_limits<float>::infinity();
    int frames = 0;
    // Runs until the height becomes NaN again or 600 steps, 10 seconds at 60 per second, have
    // passed. Stopping at 600 means the height never went.
    for (; frames < 600 && std::isfinite(field.Heights()[cell]); ++frames) {
        // An empty actor list still advances the springs, so grass recovers after everyone has
        // left.
        field.UpdateActors(1.0f / 60.0f, settings, {});
        if (frames >= 60) {  // past the overshoot of the first kick
            EXPECT_LE(Magnitude(field.Values()[cell]), previous + 1e-7f);
        }
        previous = Magnitude(field.Values()[cell]);
    }
    EXPECT_LT(frames, 600) << "the height never went";
    EXPECT_LT(previous, 1e-4f);
    // Once the height is gone, a sample that passes a height gives exactly zero, even if a tiny
    // bend is left in the cell.
    EXPECT_EQ(field.Sample(1.0f, 1.0f, 0.0f, 1.0f), (std::array<float, 2>{0.0f, 0.0f})) << "height-gated";

    // A big time step is split into at most 12 sub-steps and is stable.
    GrassInteractionField big(64, 64.0f);
    big.UpdateActors(0.0f, settings, std::vector{Walker(-3.0f, 0.0f, 180.0f, 1)});
    // Large steps are where a spring integrated explicitly can blow up. The bend must end close to
    // zero and within MaximumBend.
    for (int i = 0; i < 50; ++i) {
        big.UpdateActors(5.0f, settings, {});
    }
    EXPECT_LT(Magnitude(big.Values()[cell]), 1e-3f);
    EXPECT_LE(Magnitude(big.Values()[cell]), settings.MaximumBend);
}

TEST(GrassInteractionField, SamplingGatesByHeightAndStopsAtTheOuterHalfCell) {
    GrassInteractionField field = BentField();  // cell (10, 20): centre (-5.5, 4.5), height 0
    const auto full = field.Sample(-5.5f, 4.5f);
    EXPECT_GT(Magnitude(full), 0.0f);
    // The cell's height is 0, so with a margin of 1 a sample at 0.5 counts and the next one at 2.0
    // does not.
    EXPECT_EQ(field.Sample(-5.5f, 4.5f, 0.5f, 1.0f), full);
    EXPECT_EQ(field.Sample(-5.5f, 4.5f, 2.0f, 1.0f), (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(field.Sample(-5.5f, 4.5f, 0.0f, -3.0f), full) << "a negative margin is 0";
    // Halfway between column 10 and the resting column 11, so the blend gives 0.5 * full + 0.5 *
    // 0.
    const auto half = field.Sample(-5.0f, 4.5f);
    EXPECT_NEAR(half[0], full[0] * 0.5f, 1e-6f);

    struct Point {
        float x, z;
        bool zero;
    };
    // The outermost cell centres lie at 15.5 in either direction. Past them there is no second
    // cell to blend with, so the sample is zero although the field's edge is at 16.
    const Point points[] = {{-15.5f, 0}, {15.5f, 0}, {-15.6f, 0, true}, {15.6f, 0, true}, {0, 15.51f, true}};
    for (const Point& p : points) {
        if (p.zero) {
            EXPECT_EQ(field.Sample(p.x, p.z), (std::array<float, 2>{0.0f, 0.0f})) << p.x << "," << p.z;
        }
    }
    // A NaN coordinate must be refused before it is turned into a cell index.
    EXPECT_EQ(field.Sample(std::nanf(""), 0), (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_TRUE(field.Contains(15.5f, -15.5f));
    EXPECT_FALSE(field.Contains(15.6f, 0.0f));
    EXPECT_FALSE(GrassInteractionField(32, 16.0f).Contains(0, 0)) << "not centred";
    EXPECT_EQ(GrassInteractionField(32, 16.0f).Sample(0, 0), (std::array<float, 2>{0.0f, 0.0f}));
}

TEST(GrassInteractionField, DirectCollisionFollowsTheSweptCollider) {
    const GrassInteractionSettings settings = Settings();  // radius multiplier 1, push 1, margin 12
    // The collider sweeps from x = 0 to x = 10 with radius 4 and height 10.
    GrassInteractor actor = Walker(0.0f, 10.0f, 0.0f, 1, 4.0f);
    struct Case {
        std::array<float, 3> root;
        float bladeHeight;
        bool hit;
        float strength;
    };
    // Strength falls linearly with the distance to the sweep: at 2 units it is 1 - 2 / 4 = 0.5.
    // Behind the start the distance is taken to the start point itself. Vertically the reach ends
    // at 2 * 10 + 12 = 32, so a root at 31 is hit and one at 40 is not.
    const Case cases[] = {
        {{5.0f, 0.0f, 2.0f}, 1.0f, true, 0.5f},     // half the radius from the sweep
        {{5.0f, 0.0f, 4.8f}, 1.0f, false, 0.0f},    // 1.2 r away
        {{-2.0f, 0.0f, 0.0f}, 1.0f, true, 0.5f},    // behind the start, within r
        {{5.0f, 0.0f, 2.0f}, 0.0f, false, 0.0f},    // no blade
        {{5.0f, -20.0f, 2.0f}, 1.0f, false, 0.0f},  // far below the foot
        {{5.0f, 40.0f, 2.0f}, 1.0f, false, 0.0f},   // above the collider
        {{5.0f, 31.0f, 2.0f}, 1.0f, true, 0.5f},    // within 2 h + margin
    };
    for (const Case& c : cases) {
        const auto push = ResolveGrassCollision(c.root, c.bladeHeight, actor, settings);
        EXPECT_EQ(push.has_value(), c.hit) << c.root[0] << "," << c.root[1] << "," << c.root[2];
        if (push && c.hit) {
            EXPECT_NEAR(push->strength, c.strength, 1e-6f);
            // Each hit in the table lies 2 units away and the push setting is 1, so the length of
            // the push equals the strength.
            EXPECT_NEAR(Magnitude(push->push), 0.5f, 1e-6f);
        }
    }
    // The second component of the push is world z. A root on the negative side has to be pushed
    // further to that side.
    const auto side = ResolveGrassCollision({5.0f, 0.0f, -2.0f}, 1.0f, actor, settings);
    ASSERT_TRUE(side.has_value());
    EXPECT_NEAR(side->push[1], -0.5f, 1e-6f) << "pushed away from the sweep";
    // At distance 0 there is no direction away from the path, so the direction of travel is used.
    // The strength of 1 is cut to MaximumBend.
    const auto onLine = ResolveGrassCollision({5.0f, 0.0f, 0.0f}, 1.0f, actor, settings);
    ASSERT_TRUE(onLine.has_value());
    EXPECT_NEAR(onLine->push[0], settings.MaximumBend, 1e-6f) << "on the path: along the sweep, limited";

    GrassInteractionSettings off = settings;
    off.CollisionPush = 0;
    EXPECT_FALSE(ResolveGrassCollision({5.0f, 0.0f, 0.0f}, 1.0f, actor, off).has_value());
    // Without the sweep, the root at x = 5 is about 5.4 units from the collider at x = 10, beyond
    // the radius of 4, while the root at x = 10 is only 2 away.
    actor.teleported = true;  // only the current position counts
    EXPECT_FALSE(ResolveGrassCollision({5.0f, 0.0f, 2.0f}, 1.0f, actor, settings).has_value());
    EXPECT_TRUE(ResolveGrassCollision({10.0f, 0.0f, 2.0f}, 1.0f, actor, settings).has_value());
}

TEST(GrassActorCells, CoversEachActorsSweptBoxWithinAtMost64CellsASide) {
    // The swept boxes together span x from -5 to 205 and, once the second actor is moved to z =
    // 30, z from -5 to 35. The long x side sets the cell size, which is why width nears 64 and
    // height stays below it.
    std::vector<GrassInteractor> actors{Walker(0.0f, 0.0f, 0, 1, 5.0f), Walker(100.0f, 200.0f, 0, 1, 5.0f)};
    actors[1].position[2] = 30.0f;
    const auto cells = BuildGrassActorCells(actors, 1.0f);
    ASSERT_GT(cells.width, 0u);
    EXPECT_LE(cells.width, 64u);
    EXPECT_GE(cells.width, 60u);
    EXPECT_LT(cells.height, cells.width);
    const std::size_t count = std::size_t{cells.width} * cells.height;
    ASSERT_GE(cells.words.size(), count + 1);
    // The words begin with count + 1 offsets, one for each cell and a closing one, followed by the
    // actor indices. The closing offset is therefore the number of indices.
    EXPECT_EQ(cells.words.size(), count + 1 + cells.words[count]);
    // Every point of each swept box finds its actor in its cell's list.
    for (std::uint32_t a = 0; a < actors.size(); ++a) {
        const auto& actor = actors[a];
        for (float x = actor.previous[0] - 5; x <= actor.position[0] + 5; x += 2.5f) {
            for (float z = actor.previous[2] - 5; z <= actor.position[2] + 5; z += 2.5f) {
                // Converting a negative float to unsigned is undefined, so this relies on the
                // grid's origin lying at or below the low corner of each box.
                const auto cx = static_cast<std::uint32_t>(std::floor((x - cells.originX) * cells.inverseCellSize));
                const auto cz = static_cast<std::uint32_t>(std::floor((z - cells.originZ) * cells.inverseCellSize));
                // Asserted before the index is used, since a cell outside the grid would read past
                // the offsets.
                ASSERT_LT(cx, cells.width);
                ASSERT_LT(cz, cells.height);
                const std::uint32_t cell = cz * cells.width + cx;
                bool found = false;
                // The list of a cell runs from its own offset up to that of the next cell, counted
                // from the end of the offsets. Equal offsets mean an empty list.
                for (std::uint32_t w = cells.words[cell]; w < cells.words[cell + 1]; ++w) {
                    found = found || cells.words[count + 1 + w] == a;
                }
                EXPECT_TRUE(found) << a << " at " << x << "," << z;
            }
        }
    }
    // Far from the first actor, its index is absent.
    const std::uint32_t far = (cells.height / 2) * cells.width + cells.width - 2;
    // The cell is in the second last column, near x = 200, while the first actor ends at x = 5.
    // Listing each actor in each cell would pass the search above but fail here.
    for (std::uint32_t w = cells.words[far]; w < cells.words[far + 1]; ++w) {
        EXPECT_NE(cells.words[count + 1 + w], 0u);
    }
}

TEST(GrassActorCells, BadInputGivesTheEmptyGrid) {
    EXPECT_EQ(BuildGrassActorCells({}, 1.0f).width, 0u);
    std::vector<GrassInteractor> actors{Walker(0, 10, 0, 1)};
    // The height plays no part in finding a cell, yet a NaN there still rejects the whole grid,
    // not just this actor.
    actors[0].position[1] = std::numeric_limits<float>::quiet_NaN();
    const auto nan = BuildGrassActorCells(actors, 1.0f);
    EXPECT_EQ(nan.width, 0u);
    EXPECT_TRUE(nan.words.empty());
    // An infinite second argument gives the same empty grid, so callers need to test only the
    // width.
    EXPECT_EQ(BuildGrassActorCells(std::vector{Walker(0, 10, 0, 1)}, std::numeric_limits<float>::infinity()).width, 0u);
    const std::vector<GrassInteractor> many(Frelk::Wexor::kMaximumGrassCellActors, Walker(0, 10, 0, 1));
    // Identical actors share one swept box, so each is listed in practically every cell and the
    // index list grows as actors times cells. The count named by the constant is already refused
    // here, while 1000 of the same actors still give a grid.
    EXPECT_EQ(BuildGrassActorCells(many, 1.0f).width, 0u);
    EXPECT_GT(BuildGrassActorCells(std::span(many).first(1000), 1.0f).width, 0u);
}

}  // namespace
