/*
 * Simulates grass bend on a square grid that follows one focus actor, each cell acting as a damped
 * spring with a bend, a velocity and the height at which an actor last touched it. UpdateActors
 * sets the order: configure, recentre, integrate, stamp new pushes, then remember the actors for
 * the next call. A column range per row marks the cells that may be moving; integration and
 * shifting visit just those, so code that writes a cell must widen its row. Sample reads the grid
 * back, blending four cells and optionally ignoring those at another height.
 */
#include "frelk/wexor/grass/interaction/GrassInteractionField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Frelk::Wexor {

namespace {

std::uint32_t ClampResolution(std::uint32_t resolution) {
    return std::clamp(resolution, GrassInteractionField::kMinimumResolution, GrassInteractionField::kMaximumResolution);
}

float ClampExtent(float extent) {
    // A NaN extent would make every cell index meaningless.
    return extent >= 1.0f ? extent : 1.0f;
}

// Compares bits because a NaN does not equal itself.
bool IsNoInteraction(float height) {
    return std::bit_cast<std::uint32_t>(height) == 0x7FC00000u;
}

// Negative zero has its sign bit set and so does not count as rest.
bool AllZeroBits(const std::array<float, 2>& v) {
    return std::bit_cast<std::uint32_t>(v[0]) == 0 && std::bit_cast<std::uint32_t>(v[1]) == 0;
}

float Length(float x, float z) {
    return std::sqrt(x * x + z * z);
}

// Keeps a bend within the maximum and stops the spring pushing it further out, so a held bend does not
// gather speed against the limit. Returns false when the bend was within the limit.
bool LimitBend(std::array<float, 2>& value, std::array<float, 2>& velocity, float maximumBend, float magnitude) {
    // The magnitude must be the length of value. For bend (3, 4) and a maximum of 2.5 the bend
    // becomes (1.5, 2); a velocity of (1, 0) has an outward part of 0.6 and becomes (0.64, -0.48).
    // Inward and sideways motion is kept.
    if (!(magnitude > maximumBend && magnitude > 1e-6f)) {
        return false;
    }
    const float scale = maximumBend / magnitude;
    value[0] *= scale;
    value[1] *= scale;
    const float length = Length(value[0], value[1]);
    if (length > 0.0f) {
        const float nx = value[0] / length;
        const float nz = value[1] / length;
        const float outward = nx * velocity[0] + nz * velocity[1];
        if (outward > 0.0f) {
            velocity[0] -= nx * outward;
            velocity[1] -= nz * outward;
        }
    }
    return true;
}

// A cell index span from world coordinates, clamped to the grid; first > last when nothing is covered.
// Done in double so coordinates far outside the field cannot overflow the conversion.
std::pair<std::int64_t, std::int64_t> CellSpan(float low, float high, float origin, float cell,
                                               std::uint32_t resolution) {
    // Indices refer to cell centres, hence the half cell. With origin 0 and cell 2, the span 3 to
    // 7 gives cells 1 to 3, whose centres are 3, 5 and 7.
    const double first = std::floor((static_cast<double>(low) - origin) / cell - 0.5);
    const double last = std::ceil((static_cast<double>(high) - origin) / cell - 0.5);
    if (!std::isfinite(first) || !std::isfinite(last)) {
        return {1, 0};
    }
    const double top = static_cast<double>(resolution) - 1.0;
    // The limits reach one past the grid on each side so that a span off the grid comes out empty:
    // with 64 cells, 70 to 75 becomes 64 to 63.
    return {static_cast<std::int64_t>(std::clamp(first, 0.0, top + 1.0)),
            static_cast<std::int64_t>(std::clamp(last, -1.0, top))};
}

float Speed(const GrassInteractor& actor) {
    return Length(actor.velocity[0], actor.velocity[2]);
}

}  // namespace

GrassInteractionField::GrassInteractionField(std::uint32_t resolution, float extent) {
    Configure(resolution, extent);
}

void GrassInteractionField::Configure(std::uint32_t resolution, float extent) {
    resolution = ClampResolution(resolution);
    extent = ClampExtent(extent);
    // An unchanged setup returns early, which lets UpdateActors call this on each update without
    // losing the bends; a real change discards them.
    if (resolution == mResolution && std::abs(extent - mExtent) <= 1e-4f && !mValues.empty()) {
        return;
    }
    mResolution = resolution;
    mExtent = extent;
    const std::size_t cells = static_cast<std::size_t>(resolution) * resolution;
    mValues.assign(cells, {0.0f, 0.0f});
    mVelocities.assign(cells, {0.0f, 0.0f});
    mHeights.assign(cells, kNoInteractionHeight);
    mActiveColumns.assign(resolution, {});
    mCentered = false;
    mPreviousActors.clear();
}

void GrassInteractionField::ClearValues() {
    std::fill(mValues.begin(), mValues.end(), std::array<float, 2>{0.0f, 0.0f});
    std::fill(mVelocities.begin(), mVelocities.end(), std::array<float, 2>{0.0f, 0.0f});
    std::fill(mHeights.begin(), mHeights.end(), kNoInteractionHeight);
    ClearActiveColumns();
}

void GrassInteractionField::Reset() {
    ClearValues();
    mCentered = false;
    mPreviousActors.clear();
}

void GrassInteractionField::ClearActiveColumns() {
    std::fill(mActiveColumns.begin(), mActiveColumns.end(), ColumnRange{});
}

bool GrassInteractionField::AtRest(std::size_t index) const {
    return index < mValues.size() && AllZeroBits(mValues[index]) && AllZeroBits(mVelocities[index]) &&
           IsNoInteraction(mHeights[index]);
}

void GrassInteractionField::ClearCell(std::size_t index) {
    mValues[index] = {0.0f, 0.0f};
    mVelocities[index] = {0.0f, 0.0f};
    mHeights[index] = kNoInteractionHeight;
}

void GrassInteractionField::WidenRow(std::uint32_t row, std::uint32_t first, std::uint32_t end) {
    ColumnRange& range = mActiveColumns[row];
    // A row has one half-open range, so separate spans merge with the gap between them: 2 to 5 and
    // 9 to 12 become 2 to 12.
    if (range.first >= range.end) {
        range = {first, end};
    } else {
        range.first = std::min(range.first, first);
        range.end = std::max(range.end, end);
    }
}

void GrassInteractionField::ShiftTo(const std::array<float, 2>& center) {
    if (!mCentered) {
        mCenter = center;
        mCentered = true;
        return;
    }
    const float cell = CellSize();
    const double rawX = std::round((static_cast<double>(center[0]) - mCenter[0]) / cell);
    const double rawZ = std::round((static_cast<double>(center[1]) - mCenter[1]) / cell);
    mCenter = center;
    if (rawX == 0.0 && rawZ == 0.0) {
        return;
    }
    const double n = mResolution;
    // A shift of the grid's width or more leaves no overlap. The negated tests also send NaN here,
    // before the integer casts.
    if (!(std::abs(rawX) < n) || !(std::abs(rawZ) < n)) {
        ClearValues();
        return;
    }
    const auto dx = static_cast<std::int64_t>(rawX);
    const auto dz = static_cast<std::int64_t>(rawZ);
    const auto size = static_cast<std::int64_t>(mResolution);
    // Cells are gathered and cleared first and written afterwards, because old and new places
    // overlap and a direct copy could overwrite cells not yet read.
    mMoves.clear();
    for (std::int64_t j = 0; j < size; ++j) {
        ColumnRange& range = mActiveColumns[j];
        for (std::int64_t i = range.first; i < range.end; ++i) {
            const std::size_t index = static_cast<std::size_t>(j * size + i);
            // Content moves against the centre: with dx = 3, column 10 becomes column 7 and column
            // 2 falls off.
            const std::int64_t ni = i - dx;
            const std::int64_t nj = j - dz;
            if (ni >= 0 && ni < size && nj >= 0 && nj < size) {
                mMoves.push_back({static_cast<std::size_t>(nj * size + ni),
                                  CellValue{mValues[index], mVelocities[index], mHeights[index]}});
            }
            ClearCell(index);
        }
        range = {};
    }
    for (const auto& [index, cell] : mMoves) {
        mValues[index] = cell.value;
        mVelocities[index] = cell.velocity;
        mHeights[index] = cell.height;
        const auto column = static_cast<std::uint32_t>(index % mResolution);
        WidenRow(static_cast<std::uint32_t>(index / mResolution), column, column + 1);
    }
    mMoves.clear();
}

void GrassInteractionField::Integrate(float dt, const GrassInteractionSettings& settings) {
    const float t = std::isfinite(dt) ? std::clamp(dt, 0.0f, 0.1f) : 0.0f;
    // Steps last at most 1/120 second: 0.016 gives ceil(1.92) = 2 steps of 0.008. The minimum of
    // one step avoids dividing by zero.
    const int steps = std::max(1, static_cast<int>(std::ceil(120.0f * t)));
    const float h = t / static_cast<float>(steps);
    if (!(h > 0.0f)) {
        return;
    }
    // A recovery time of 0.5 gives omega 8, stiffness 64 and, with Damping 1, drag 16, which is
    // critical damping; a lower Damping lets the grass swing past rest.
    const float omega = 4.0f / std::max(settings.RecoverySeconds, 0.05f);
    const float b = settings.Damping * 2.0f * omega;
    const float k = omega * omega;
    for (std::uint32_t j = 0; j < mResolution; ++j) {
        ColumnRange& range = mActiveColumns[j];
        std::uint32_t first = range.end;
        std::uint32_t last = range.first;
        bool any = false;
        for (std::uint32_t i = range.first; i < range.end; ++i) {
            const std::size_t index = static_cast<std::size_t>(j) * mResolution + i;
            std::array<float, 2>& p = mValues[index];
            std::array<float, 2>& v = mVelocities[index];
            for (int step = 0; step < steps; ++step) {
                // Position uses the velocity just updated; this semi-implicit order keeps the
                // spring steadier than moving the position first.
                v[0] += h * (-k * p[0] - b * v[0]);
                p[0] += h * v[0];
                v[1] += h * (-k * p[1] - b * v[1]);
                p[1] += h * v[1];
                const float m = Length(p[0], p[1]);
                // A nearly still cell loses its height but keeps its tiny bend, so it stays in the
                // active range until the values reach exact zero.
                if (!LimitBend(p, v, settings.MaximumBend, m) && m < 1e-4f && Length(v[0], v[1]) < 1e-4f) {
                    mHeights[index] = kNoInteractionHeight;
                }
            }
            if (!AllZeroBits(p) || !AllZeroBits(v) || !IsNoInteraction(mHeights[index])) {
                if (!any) {
                    first = i;
                    any = true;
                }
                last = i;
            }
        }
        // The range shrinks to the outermost cells not at rest; resting cells between them stay
        // inside.
        range = any ? ColumnRange{first, last + 1} : ColumnRange{};
    }
}

void GrassInteractionField::UpdateActors(float dt, const GrassInteractionSettings& settings,
                                         std::span<const GrassInteractor> actors) {
    Configure(settings.FieldResolution, settings.FieldRadius);
    if (!actors.empty()) {
        // Bends from another context are dropped; the first actor stands for the whole list.
        if (!mPreviousActors.empty() && actors.front().context != mPreviousActors.front().context) {
            Reset();
        }
        const GrassInteractor* focus = &actors.front();
        for (const GrassInteractor& candidate : actors.subspan(1)) {
            // An actor of kind 0 beats other kinds; within the same class the faster one wins and
            // a tie keeps the earlier.
            const bool heroFirst = focus->kind != 0 && candidate.kind == 0;
            const bool sameClass = (focus->kind == 0) == (candidate.kind == 0);
            if (heroFirst || (sameClass && Speed(candidate) > Speed(*focus))) {
                focus = &candidate;
            }
        }
        const float cell = CellSize();
        // With cells of 10, a position of 47 snaps to 50, so ShiftTo moves the grid by whole cells
        // and no fraction is lost.
        const std::array<float, 2> snap{std::round(focus->position[0] / cell) * cell,
                                        std::round(focus->position[2] / cell) * cell};
        // A nearly still focus does not move the grid once it is centred.
        if (!mCentered || Speed(*focus) > 0.01f) {
            ShiftTo(snap);
        }
    }
    if (mResolution > 0) {
        // Integrating before stamping leaves a fresh push undecayed until the next update.
        Integrate(dt, settings);
    }
    if (settings.CollisionPush > 0.0f) {
        for (const GrassInteractor& actor : actors) {
            if (actor.teleported) {
                continue;
            }
            // The same actor with the same frame was already handled in the last update; stamping
            // again would add its push twice.
            const bool stamped = std::any_of(mPreviousActors.begin(), mPreviousActors.end(), [&](const auto& before) {
                return before.identity == actor.identity && before.context == actor.context &&
                       before.frame == actor.frame;
            });
            if (!stamped) {
                Stamp(settings, actor);
            }
        }
    }
    mPreviousActors.assign(actors.begin(), actors.end());
}

void GrassInteractionField::Update(float dt, const GrassInteractionSettings& settings,
                                   const std::optional<GrassInteractor>& actor) {
    // A teleport wipes the field here, while UpdateActors just skips that actor's stamp. Without
    // an actor the springs still run.
    if (actor && actor->teleported) {
        Reset();
    }
    if (actor) {
        UpdateActors(dt, settings, std::span<const GrassInteractor>(&*actor, 1));
    } else {
        UpdateActors(dt, settings, {});
    }
}

void GrassInteractionField::Stamp(const GrassInteractionSettings& settings, const GrassInteractor& a) {
    if (mResolution == 0) {
        return;
    }
    const float sx = a.position[0] - a.previous[0];
    const float sz = a.position[2] - a.previous[2];
    const float length2 = sx * sx + sz * sz;
    const float length = std::sqrt(length2);
    const float r = std::max(a.radius * settings.ColliderRadiusMultiplier, 0.01f);
    const float speed = Speed(a);
    // Standing actors leave no stamp. A move of 10 with radius 40 and speed 300 gives max(0.25,
    // 0.5) = 0.5.
    const float motion = std::min(1.0f, std::max(length / r, speed / 600.0f));
    if (!(motion > 1e-4f)) {
        return;
    }
    const float cell = CellSize();
    const float originX = mCenter[0] - mExtent;
    const float originZ = mCenter[1] - mExtent;
    const auto [i0, i1] = CellSpan(std::min(a.previous[0], a.position[0]) - r,
                                   std::max(a.previous[0], a.position[0]) + r, originX, cell, mResolution);
    const auto [j0, j1] = CellSpan(std::min(a.previous[2], a.position[2]) - r,
                                   std::max(a.previous[2], a.position[2]) + r, originZ, cell, mResolution);
    if (i0 > i1 || j0 > j1) {
        return;
    }
    // The speed bonus stops growing at 600: with VelocityResponse 0.5, speed 300 gives 1.5 and 600
    // or more gives 2.
    const float boost = 1.0f + settings.VelocityResponse * std::min(speed / 300.0f, 2.0f);
    const float kick = 2.0f / std::max(settings.RecoverySeconds, 0.05f);
    for (std::int64_t j = j0; j <= j1; ++j) {
        // The whole span is marked although the push may miss some of its cells; a written cell
        // outside the range would freeze, since Integrate would pass it by.
        WidenRow(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i0), static_cast<std::uint32_t>(i1 + 1));
        const float qz = originZ + cell * (static_cast<float>(j) + 0.5f);
        for (std::int64_t i = i0; i <= i1; ++i) {
            const float qx = originX + cell * (static_cast<float>(i) + 0.5f);
            const float t =
                length2 > 1e-6f
                    ? std::clamp(((qx - a.previous[0]) * sx + (qz - a.previous[2]) * sz) / length2, 0.0f, 1.0f)
                    : 1.0f;
            const float ox = qx - (a.previous[0] + sx * t);
            const float oz = qz - (a.previous[2] + sz * t);
            const float d = Length(ox, oz);
            if (!(d < r)) {
                continue;
            }
            const float strength = boost * motion * settings.CollisionPush * (1.0f - d / r);
            float dirX = 1.0f;
            float dirZ = 0.0f;
            // Cells right on the path have no outward direction and are pushed along the movement,
            // or along +X without one.
            if (d > 1e-5f) {
                dirX = ox / d;
                dirZ = oz / d;
            } else if (length > 1e-5f) {
                dirX = sx / length;
                dirZ = sz / length;
            }
            const std::size_t index = static_cast<std::size_t>(j) * mResolution + static_cast<std::size_t>(i);
            std::array<float, 2>& value = mValues[index];
            std::array<float, 2>& velocity = mVelocities[index];
            // Part of the push bends the cell at once; the rest arrives as velocity, which is
            // larger for short recovery times.
            value[0] += dirX * strength * 0.35f;
            value[1] += dirZ * strength * 0.35f;
            velocity[0] += dirX * strength * kick;
            velocity[1] += dirZ * strength * kick;
            // The latest stamp wins; the height follows the actor's path and feeds the height test
            // in SampleCorners.
            mHeights[index] = a.previous[1] + (a.position[1] - a.previous[1]) * t;
            LimitBend(value, velocity, settings.MaximumBend, Length(value[0], value[1]));
        }
    }
}

std::array<float, 2> GrassInteractionField::SampleCorners(float x, float z, const float* y, float margin) const {
    if (!mCentered || mResolution == 0) {
        return {0.0f, 0.0f};
    }
    const float cell = CellSize();
    const float u = (x - (mCenter[0] - mExtent)) / cell - 0.5f;
    const float v = (z - (mCenter[1] - mExtent)) / cell - 0.5f;
    const float top = static_cast<float>(mResolution - 1);
    // Also refuses NaN, which must not reach the integer casts. Beyond the outermost cell centres
    // the field reads zero.
    if (!(u >= 0.0f && u <= top && v >= 0.0f && v <= top)) {
        return {0.0f, 0.0f};
    }
    const auto i0 = static_cast<std::uint32_t>(std::floor(u));
    const auto j0 = static_cast<std::uint32_t>(std::floor(v));
    // At the last cell both corners coincide and fu is 0, so nothing is counted twice.
    const std::uint32_t i1 = std::min(i0 + 1, mResolution - 1);
    const std::uint32_t j1 = std::min(j0 + 1, mResolution - 1);
    const float fu = u - static_cast<float>(i0);
    const float fv = v - static_cast<float>(j0);
    const float gate = std::max(margin, 0.0f);
    std::array<float, 2> result{0.0f, 0.0f};
    const auto add = [&](std::uint32_t i, std::uint32_t j, float weight) {
        const std::size_t index = static_cast<std::size_t>(j) * mResolution + i;
        if (y != nullptr) {
            const float height = mHeights[index];
            // A corner at another height, or without one, adds nothing, and the remaining weights
            // are not rescaled: one matching corner of four at fu = fv = 0.5 gives a quarter of
            // its bend.
            if (!std::isfinite(height) || !(std::abs(*y - height) <= gate)) {
                return;
            }
        }
        result[0] += mValues[index][0] * weight;
        result[1] += mValues[index][1] * weight;
    };
    add(i0, j0, (1.0f - fu) * (1.0f - fv));
    add(i1, j0, fu * (1.0f - fv));
    add(i0, j1, (1.0f - fu) * fv);
    add(i1, j1, fu * fv);
    return result;
}

std::array<float, 2> GrassInteractionField::Sample(float x, float z) const {
    return SampleCorners(x, z, nullptr, 0.0f);
}

std::array<float, 2> GrassInteractionField::Sample(float x, float z, float y, float margin) const {
    return SampleCorners(x, z, &y, margin);
}

bool GrassInteractionField::Contains(float x, float z) const {
    if (!mCentered || mResolution == 0) {
        return false;
    }
    // Half a cell inward, which matches the bounds SampleCorners accepts up to rounding.
    const float inset = mExtent / static_cast<float>(mResolution);
    const auto inside = [&](float p, float c) { return p >= c - mExtent + inset && p <= c + mExtent - inset; };
    return inside(x, mCenter[0]) && inside(z, mCenter[1]);
}

}  // namespace Frelk::Wexor
