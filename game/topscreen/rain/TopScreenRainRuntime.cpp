/*
 * Decides how many rain instances to use and tests each streak and splash against a cache of
 * surface heights. PrepareQueries plans a small batch of cell lookups when the frame key changes,
 * PendingQueries exposes the open ones, and CompleteQuery takes the answers in that same order and
 * writes them to the cache. While native handling is on, Ready holds only once the batch is
 * drained for the current keys, and until then the transform functions drop what they are given.
 * Evaluation is recomputed from the stored config at each step, so a config change takes effect at
 * the next call, while the cache survives it.
 */
#include "game/topscreen/rain/TopScreenRainRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/topscreen/rain/TopScreenRainGeometry.h"

namespace WexorNativeGame {

using namespace TopScreenRainGeometry;

namespace {

// Keeps rounded heights inside 16 bits. Ground at or below the negative limit also counts as no
// ground in CompleteQuery.
constexpr float kHeightLimit = 32000.0f;
// Counted in planned batches, the unit in which the generation advances.
constexpr int kStaleAge = 90;
constexpr int kCachedCeilingTolerance = 300;
constexpr float kSplashRadius = 140.0f;
constexpr float kStreakHalfWidth = 66.5f;
constexpr float kEdgeStep = 12.0f;

// The clamp must come before the cast, because an eye height may be as large as 1,000,000. Callers
// pass finite values only.
std::int16_t RoundHeight(float value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -kHeightLimit, kHeightLimit)));
}

// Slopes are stored in 64ths, so the limit of 127 stands for a rise of about 1.98 units per unit
// of distance; steeper ground is flattened to that.
std::int8_t RoundSlope(float value) {
    return static_cast<std::int8_t>(std::lround(std::clamp(value, -127.0f, 127.0f)));
}

struct Candidate {
    int cx = 0;
    int cz = 0;
    float priority = 0.0f;
};

// The candidate list of one batch: at most four cells ordered by priority, a cell of equal priority after
// those already there, plus the one stale cached cell.
struct CandidateList {
    std::array<Candidate, kTopScreenRainMaxQueries> entries{};
    int size = 0;
    bool hasStale = false;
    Candidate stale;
    // Starts at the threshold and then holds the greatest age seen, so a cell must be older than
    // 90 batches and older than the previous pick to replace it.
    int staleAge = kStaleAge;

    bool Contains(int cx, int cz) const {
        return std::any_of(entries.begin(), entries.begin() + size,
                           [&](const Candidate& entry) { return entry.cx == cx && entry.cz == cz; });
    }

    // The streak and splash areas can overlap, so a cell may be offered twice; the entry already
    // in the list keeps its priority.
    void Insert(const Candidate& candidate) {
        if (Contains(candidate.cx, candidate.cz)) {
            return;
        }
        int position = 0;
        while (position < size && entries[position].priority <= candidate.priority) {
            ++position;
        }
        if (position >= kTopScreenRainMaxQueries) {
            return;
        }
        // In a full list the shift starts at the last entry and overwrites it, which drops the
        // worst candidate. With two entries it starts at index 2, the free place.
        const int last = std::min(size, kTopScreenRainMaxQueries - 1);
        for (int index = last; index > position; --index) {
            entries[index] = entries[index - 1];
        }
        entries[position] = candidate;
        size = std::min(size + 1, kTopScreenRainMaxQueries);
    }
};

}  // namespace

bool IsValidTopScreenRainDensity(std::uint16_t percent) {
    return percent >= 25 && percent <= 300 && percent % 25 == 0;
}

TopScreenRainEvaluation EvaluateTopScreenRain(const TopScreenRainConfig& config, const TopScreenRainInput& input) {
    TopScreenRainEvaluation evaluation;
    const std::uint16_t density = config.densityPercent;
    bool scaled = false;
    evaluation.count = input.gameCount;
    if (IsValidTopScreenRainDensity(density)) {
        scaled = density != 100;
        if (scaled && input.gameCount != 0) {
            // Adding 50 rounds halves up: 150 % of 5 gives 800 / 100 = 8. The 64-bit type leaves
            // room for the signed limits.
            std::int64_t count = (static_cast<std::int64_t>(density) * input.gameCount + 50) / 100;
            if (input.limitAPresent != 0) {
                count = std::min<std::int64_t>(count, input.limitA);
            }
            count = std::min<std::int64_t>(count, 255);
            if (input.limitBPresent != 0) {
                count = std::min<std::int64_t>(count, input.limitB);
            }
            // The lower bound is applied last, so it wins over a limit of zero or less and over
            // rounding: 25 % of 1 gives 0 and becomes 1. A game count of 0 never gets here and
            // stays 0.
            evaluation.count = static_cast<std::uint8_t>(std::max<std::int64_t>(count, 1));
        }
        // Densities below 100 thin the rain but leave the spread at 1, so the area does not
        // shrink.
        if (density > 100) {
            evaluation.spread = static_cast<float>(density) / 100.0f;
        }
    }
    bool ok = input.sourceValid == 1 && input.gameCount != 0 && (input.weatherFlags & 0x100) == 0 &&
              input.blockingFlag == 0 && input.intensity != 0.0f;
    ok = ok && InputGeometryValid(input);
    evaluation.ok = ok ? 1 : 0;
    evaluation.native = (ok && config.enabled != 0) ? 1 : 0;
    // Does not depend on ok: with a density of 200 and the blocking flag set, override is 1 while
    // ok is 0.
    evaluation.override = (input.sourceValid != 0 && (scaled || config.enabled != 0)) ? 1 : 0;
    return evaluation;
}

void TopScreenRainRuntime::SetConfig(TopScreenRainConfig config) {
    if (!IsValidTopScreenRainDensity(config.densityPercent)) {
        config.densityPercent = 100;
    }
    mConfig = config;
}

void TopScreenRainRuntime::Reset() {
    // The fresh state has a frame key of 0xFFFFFFFF, so a first frame with any other key plans a
    // batch. The config is kept.
    mState = State{};
}

bool TopScreenRainRuntime::KeysMatch(const TopScreenRainInput& input) const {
    return input.sceneKey == mState.sceneKey && input.roomKey == mState.roomKey && input.frameKey == mState.frameKey;
}

bool TopScreenRainRuntime::PrepareQueries(const TopScreenRainInput& input) {
    if (!InputGeometryValid(input)) {
        return false;
    }
    // An unfinished batch is never replanned. If the keys have changed meanwhile, the answer stays
    // false until the open queries are completed or the state is reset.
    if (mState.queryCursor < mState.queryCount) {
        return KeysMatch(input);
    }
    const TopScreenRainEvaluation evaluation = EvaluateTopScreenRain(mConfig, input);
    if (evaluation.native == 0) {
        return true;
    }
    // Cells are tagged by grid position only, so heights from another scene or room would pass for
    // valid ones if they were not cleared here.
    if (input.sceneKey != mState.sceneKey || input.roomKey != mState.roomKey) {
        mState.cells.fill(TopScreenRainCell{});
        mState.sceneKey = input.sceneKey;
        mState.roomKey = input.roomKey;
    }
    // One batch per frame key: a second call in the same frame plans nothing and still returns
    // true.
    if (input.frameKey != mState.frameKey) {
        mState.frameKey = input.frameKey;
        PlanBatch(input, evaluation.spread);
    }
    return true;
}

void TopScreenRainRuntime::PlanBatch(const TopScreenRainInput& input, float spread) {
    // Wraps from 255 to 0. Ages are taken modulo 256 as well, so a cell of generation 250 seen at
    // generation 4 has age 10.
    mState.generation = static_cast<std::uint8_t>(mState.generation + 1);
    mState.ceiling = RoundHeight(input.eye[1] + 500.0f);
    mState.queryCount = 0;
    mState.queryCursor = 0;
    mState.queries.fill(TopScreenRainQuery{});

    CandidateList list;
    const auto consider = [&](int cx, int cz, float priority) {
        const TopScreenRainCell* cached = FindCell(cx, cz);
        // A cached cell counts only if it was looked up from a similar height. One filled under a
        // ceiling of 620 serves up to 920; beyond that the cell is queried again as if it were
        // missing.
        if (cached != nullptr && std::abs(cached->ceiling - mState.ceiling) <= kCachedCeilingTolerance) {
            const int age = static_cast<std::uint8_t>(mState.generation - cached->generation);
            if (age > list.staleAge) {
                list.staleAge = age;
                list.stale = {cx, cz, priority};
                list.hasStale = true;
            }
            return;
        }
        list.Insert({cx, cz, priority});
    };

    const std::array<float, 3> streak = LookPoint(input, kStreakLook);
    // At spread 1 this is 66.5 · 0.025 = 1.66, cut to 1, and the extra ring below makes 5 × 5
    // cells. At spread 3 it is 4, giving 11 × 11.
    const int extent = static_cast<int>(spread * kStreakHalfWidth * kCellScale);
    const int streakCx = CellIndex(streak[0]);
    const int streakCz = CellIndex(streak[2]);
    for (int row = -extent - 1; row <= extent + 1; ++row) {
        for (int column = -extent - 1; column <= extent + 1; ++column) {
            // The large negative offset ranks each streak cell ahead of the splash cells, whose
            // priorities are squared distances and never negative.
            consider(streakCx + column, streakCz + row, static_cast<float>(row * row + column * column) - 1000000.0f);
        }
    }

    const std::array<float, 3> splash = LookPoint(input, kSplashLook);
    const float radius = spread * kSplashRadius;
    // Covers the square around the splash look point, but ranks cells by their distance from the
    // eye. At spread 3 it is 840 units wide, about 22 cells, so its cells do not compete for the
    // same slots of the 24-wide cache.
    for (int cz = CellIndex(splash[2] - radius); cz <= CellIndex(splash[2] + radius); ++cz) {
        for (int cx = CellIndex(splash[0] - radius); cx <= CellIndex(splash[0] + radius); ++cx) {
            const float dx = CellCentre(cx) - input.eye[0];
            const float dz = CellCentre(cz) - input.eye[2];
            consider(cx, cz, dx * dx + dz * dz);
        }
    }

    // Missing cells come first; a refresh takes only a place left over. The stale cell cannot
    // already be listed, because cached cells are not inserted.
    if (list.size <= 3 && list.hasStale) {
        list.entries[list.size++] = list.stale;
    }
    for (int index = 0; index < list.size; ++index) {
        const Candidate& candidate = list.entries[index];
        mState.queries[index] = {candidate.cx, candidate.cz, CellCentre(candidate.cx),
                                 static_cast<float>(mState.ceiling), CellCentre(candidate.cz)};
    }
    mState.queryCount = static_cast<std::uint8_t>(list.size);
}

std::span<const TopScreenRainQuery> TopScreenRainRuntime::PendingQueries() const {
    if (mState.queryCursor >= mState.queryCount) {
        return {};
    }
    // A view into the state, not a copy: fetch it again after CompleteQuery, and do not hold it
    // across the next planned batch.
    return std::span<const TopScreenRainQuery>(mState.queries.data() + mState.queryCursor,
                                               mState.queryCount - mState.queryCursor);
}

// A false return leaves the cursor where it was, so a rejected answer keeps its query pending and
// the batch not ready.
bool TopScreenRainRuntime::CompleteQuery(const TopScreenRainSurface& surface) {
    if (mState.queryCursor >= mState.queryCount) {
        return false;
    }
    if ((surface.groundHit != 0 && !std::isfinite(surface.groundHeight)) ||
        (surface.waterHit != 0 && !std::isfinite(surface.waterHeight))) {
        return false;
    }
    const TopScreenRainQuery& query = mState.queries[mState.queryCursor];
    TopScreenRainCell cell;
    cell.tileX = TileOf(query.cx);
    cell.tileZ = TileOf(query.cz);
    cell.ceiling = mState.ceiling;
    cell.generation = mState.generation;
    // Records that the cell was looked up and nothing was found, unlike the empty state, which
    // would have it queried again.
    cell.state = kTopScreenRainCellNoSurface;
    if (surface.groundHit != 0 && surface.groundHeight > -kHeightLimit) {
        cell.state = kTopScreenRainCellSurface;
        cell.height = RoundHeight(surface.groundHeight);
        const float ny = static_cast<float>(surface.groundNormal[1]);
        if (ny > 0.0f) {
            // The plane's rise along an axis is minus that normal component over the upward one. A
            // normal with x 8192 and y 16384 gives -0.5, stored as -32, so the plane lies 5 lower
            // at 10 units east of the centre. Without a positive upward component the cell stays
            // flat.
            cell.slopeX = RoundSlope(-static_cast<float>(surface.groundNormal[0]) / ny * 64.0f);
            cell.slopeZ = RoundSlope(-static_cast<float>(surface.groundNormal[2]) / ny * 64.0f);
        }
    }
    // Water replaces the ground only if it lies below the query's start and above the ground
    // found, so a submerged floor does not count as the surface.
    if (surface.waterHit != 0 && surface.waterHeight < query.startY &&
        (cell.state != kTopScreenRainCellSurface || surface.waterHeight > static_cast<float>(cell.height))) {
        cell.state = kTopScreenRainCellSurface;
        cell.height = RoundHeight(surface.waterHeight);
        cell.slopeX = 0;
        cell.slopeZ = 0;
    }
    // Replaces whatever cell held the slot. Cells 24 apart share one: cx 1 and cx 25 both map to
    // column 1 and differ in their tile, 0 and 1.
    mState.cells[SlotOf(query.cx, query.cz)] = cell;
    ++mState.queryCursor;
    return true;
}

bool TopScreenRainRuntime::Ready(const TopScreenRainInput& input) const {
    if (!InputGeometryValid(input)) {
        return false;
    }
    // Without native handling no heights are needed, so the batch and the keys do not matter.
    if (EvaluateTopScreenRain(mConfig, input).native == 0) {
        return true;
    }
    return KeysMatch(input) && mState.queryCursor >= mState.queryCount;
}

const TopScreenRainCell* TopScreenRainRuntime::FindCell(int cx, int cz) const {
    const TopScreenRainCell& cell = mState.cells[SlotOf(cx, cz)];
    if (cell.state == kTopScreenRainCellEmpty || cell.tileX != TileOf(cx) || cell.tileZ != TileOf(cz)) {
        return nullptr;
    }
    return &cell;
}

// The checks shared by streaks and splashes: drop when the input does not allow native handling or the
// cache is not ready, spread the instance around its look point, and bound its position. False: drop.
bool TopScreenRainRuntime::SpreadAndCheck(const TopScreenRainInput& input, const TopScreenRainEvaluation& evaluation,
                                          float lookDistance, TopScreenRainInstance& instance) const {
    if (evaluation.ok == 0 || !Ready(input)) {
        return false;
    }
    std::array<float, 3>& position = instance.position;
    if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2])) {
        return false;
    }
    // Scales the x and z offsets from the look point and leaves y alone: at 150 % an instance 40
    // units away moves to 60. The position changes even if a later check drops the instance.
    if (evaluation.spread > 1.0f) {
        const std::array<float, 3> centre = LookPoint(input, lookDistance);
        position[0] = centre[0] + (position[0] - centre[0]) * evaluation.spread;
        position[2] = centre[2] + (position[2] - centre[2]) * evaluation.spread;
    }
    return true;
}

bool TopScreenRainRuntime::TransformStreak(const TopScreenRainInput& input, TopScreenRainInstance& instance) const {
    const TopScreenRainEvaluation evaluation = EvaluateTopScreenRain(mConfig, input);
    if (!SpreadAndCheck(input, evaluation, kStreakLook, instance)) {
        return false;
    }
    if (evaluation.native == 0) {
        return true;
    }
    const float x = instance.position[0];
    const float z = instance.position[2];
    // Checked after the spread, which can push a coordinate out, and before CellIndex, whose
    // conversion to int needs a bounded value.
    if (std::fabs(x) > kCoordinateLimit || std::fabs(z) > kCoordinateLimit) {
        return false;
    }
    const int cx = CellIndex(x);
    const int cz = CellIndex(z);
    const TopScreenRainCell* cell = FindCell(cx, cz);
    // An unknown cell or one without a surface keeps the streak; it is dropped only when it lies
    // below a known plane.
    return cell == nullptr || cell->state != kTopScreenRainCellSurface ||
           !(instance.position[1] < PlaneHeight(*cell, cx, cz, x, z));
}

// A neighbour in the cache without a surface, or whose plane at the border point differs from this cell's
// by more than 12 units; a neighbour not in the cache is no edge.
bool TopScreenRainRuntime::IsEdge(const TopScreenRainCell& cell, int cx, int cz, float x, float z, int nx,
                                  int nz) const {
    const TopScreenRainCell* neighbour = FindCell(nx, nz);
    if (neighbour == nullptr) {
        return false;
    }
    if (neighbour->state == kTopScreenRainCellNoSurface) {
        return true;
    }
    return std::fabs(PlaneHeight(*neighbour, nx, nz, x, z) - PlaneHeight(cell, cx, cz, x, z)) > 12.0f;
}

bool TopScreenRainRuntime::TransformSplash(const TopScreenRainInput& input, TopScreenRainInstance& instance,
                                           std::uint32_t& xorshift) const {
    const TopScreenRainEvaluation evaluation = EvaluateTopScreenRain(mConfig, input);
    if (!SpreadAndCheck(input, evaluation, kSplashLook, instance)) {
        return false;
    }
    if (evaluation.native == 0) {
        return true;
    }
    float x = instance.position[0];
    float z = instance.position[2];
    if (std::fabs(x) > kCoordinateLimit || std::fabs(z) > kCoordinateLimit) {
        return false;
    }
    const int cx = CellIndex(x);
    const int cz = CellIndex(z);
    const TopScreenRainCell* cell = FindCell(cx, cz);
    // Stricter than for streaks: a splash needs a known surface to sit on, so a cell not yet
    // queried drops it.
    if (cell == nullptr || cell->state != kTopScreenRainCellSurface) {
        return false;
    }
    const float fx = CellCentre(cx);
    const float fz = CellCentre(cz);
    const bool east = x >= fx;
    // Only the neighbour on the splash's own side of the centre is tested, at the shared border.
    // For x = 75 the cell is 1 with its centre at 60, so the border is at 80 and the neighbour is
    // cell 2.
    bool edge = IsEdge(*cell, cx, cz, east ? fx + 20.0f : fx - 20.0f, z, east ? cx + 1 : cx - 1, cz);
    if (!edge) {
        const bool north = z >= fz;
        edge = IsEdge(*cell, cx, cz, x, north ? fz + 20.0f : fz - 20.0f, cx, north ? cz + 1 : cz - 1);
    }
    // Near an edge the splash moves to within 6 units of the cell's centre, away from the border.
    // This draws two numbers, x first, and other splashes leave the random state alone.
    if (edge) {
        x = fx + (XorshiftUnit(xorshift) - 0.5f) * kEdgeStep;
        z = fz + (XorshiftUnit(xorshift) - 0.5f) * kEdgeStep;
    }
    // Uses the moved x and z, so the height follows the slope at the final position. The incoming
    // y is discarded.
    const float y = PlaneHeight(*cell, cx, cz, x, z) + 2.0f;
    // Splashes level with the eye or above it are dropped.
    if (!(y < input.eye[1])) {
        return false;
    }
    instance.position = {x, y, z};
    const float nearLimit = input.adult != 0 ? -48.0f : -30.0f;
    const float scale = (y - input.eye[1] > nearLimit) ? 1.28f : 6.4f;
    instance.matrix = {scale, 0.0f, 0.0f, 0.0f, scale, 0.0f, 0.0f, 0.0f, scale};
    return true;
}

}  // namespace WexorNativeGame
