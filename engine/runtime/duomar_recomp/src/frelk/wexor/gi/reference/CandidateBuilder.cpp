/*
 * Turns one section through a receiver pixel into a list of occluder candidates, each with the
 * angle interval it covers and the radiance it sends. ScheduleBothSides places positions along the
 * section's screen line on either side of the receiver and merges them; BuildCandidates then
 * evaluates each one as a texel at level 0 or through a hierarchy cell at higher levels. Both
 * paths drop hidden, too distant and too near geometry, count the reason in GatherCounters and
 * append what remains to the caller's Scratch. The code is instantiated for float and double.
 */
#include "frelk/wexor/gi/reference/CandidateBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "frelk/wexor/gi/reference/DepthHierarchy.h"

namespace Frelk::Renderer::DiffuseGi {

using namespace GeometryMath;

namespace {

template <class T>
constexpr T Pi() {
    if constexpr (std::is_same_v<T, float>) {
        return 3.1415927f;
    } else {
        return 3.14159265358979323846;
    }
}

template <class T>
constexpr T NearFactor() {
    return static_cast<T>(1.0e-6);
}

template <class T>
T Infinity() {
    return std::numeric_limits<T>::infinity();
}

// 0.5 / |c|, infinity for a zero or NaN component.
template <class T>
T HalfOver(T c) {
    const T a = std::abs(c);
    return a > 0 ? T(0.5) / a : Infinity<T>();
}

// Brings the difference of two atan2 angles into (-pi, pi]. One shift by 2 pi is enough because
// such a difference lies within -2 pi and 2 pi: 5.0 becomes about -1.283.
template <class T>
T Wrap(T d) {
    if (d > Pi<T>()) {
        return d - T(2) * Pi<T>();
    }
    if (d <= -Pi<T>()) {
        return d + T(2) * Pi<T>();
    }
    return d;
}

// The angle of q as seen from s.P, zero along s.V and growing toward s.T_.
template <class T>
T Angle(const SectionT<T>& s, const Vec3Of<T>& q) {
    const Vec3Of<T> e = Sub(q, s.P);
    return std::atan2(Dot(e, s.T_), Dot(e, s.V));
}

template <class T>
T Length(const Vec3Of<T>& v) {
    return std::sqrt(Dot(v, v));
}

// The tolerance grows with the distance to q and with s.Zp, and points slightly above the plane
// count as below too. With tolerances 0.01 and 0.001, a distance of 2 and s.Zp = 10, the limit is
// 0.02 + 0.01 = 0.03.
template <class T>
bool BelowPlane(const SectionT<T>& s, const Vec3Of<T>& q, const GatherSettings& settings) {
    const Vec3Of<T> e = Sub(q, s.P);
    const T tol = static_cast<T>(settings.SelfToleranceAngular) * Length<T>(e) +
                  static_cast<T>(settings.SelfToleranceDepth) * s.Zp;
    return Dot(e, s.N) <= tol;
}

// Rounds to the nearest texel offset from the receiver, with halves going up: 0.5 gives 1, while
// -0.5 gives 0.
template <class T>
std::array<int, 2> CellOf(T dx, T dy, T lambda) {
    return {static_cast<int>(std::floor(dx * lambda + T(0.5))), static_cast<int>(std::floor(dy * lambda + T(0.5)))};
}

// A Radial schedule also takes the M4 path once levels are available, because only
// EnumerateRadialM4 assigns them. EveryTexel never does, since HasLevels is false for it.
template <class T>
bool UsesM4(const View<T>& view, const GatherSettings& settings) {
    if (settings.Schedule == RadialSchedule::M4Radial) {
        return true;
    }
    return HasLevels(view, settings);
}

// Splits an interval that crosses the seam at pi into two pieces inside [-pi, pi]. From 3.0 to
// 3.283 it becomes [3.0, pi] and [-pi, -3.0]. The input may leave the range on one side only,
// which both callers ensure by starting from an atan2 angle and spanning no more than pi. An empty
// interval leaves zero pieces and is not counted as covering.
template <class T>
void SetPieces(CandidateT<T>& c, T lo, T hi, GatherCounters& counters) {
    c.Pieces = 0;
    if (!(hi > lo)) {
        return;
    }
    const T pi = Pi<T>();
    if (lo < -pi) {
        c.Pieces = 2;
        c.Lo[0] = lo + T(2) * pi;
        c.Hi[0] = pi;
        c.Lo[1] = -pi;
        c.Hi[1] = hi;
    } else if (hi > pi) {
        c.Pieces = 2;
        c.Lo[0] = lo;
        c.Hi[0] = pi;
        c.Lo[1] = -pi;
        c.Hi[1] = hi - T(2) * pi;
    } else {
        c.Pieces = 1;
        c.Lo[0] = lo;
        c.Hi[0] = hi;
    }
    counters.Covering += 1;
}

template <class T>
Vec3Of<T> TexelRadiance(const View<T>& view, std::uint32_t xx, std::uint32_t yy) {
    // Radiance has its own index from BufferIndex and three floats per texel, unlike depth,
    // classes and normals, which are indexed by yy * Width + xx.
    const std::uint64_t t = view.BufferIndex(xx, yy);
    const std::vector<float>& r = view.Input->Radiance;
    return {static_cast<T>(r[3 * t]), static_cast<T>(r[3 * t + 1]), static_cast<T>(r[3 * t + 2])};
}

// The back point of front point q by the thickness rule, and whether the segment between passes the
// receiver closer than 1e-6 zp.
template <class T>
Vec3Of<T> BackPoint(const SectionT<T>& s, const Vec3Of<T>& q, T radius, T thickness, bool& near) {
    const Vec3Of<T> rel = Sub(q, s.P);
    const Vec3Of<T> dir = Normalized(q);
    const T along = Dot(rel, dir);
    // Distance from q along its view ray to the sphere of the given radius around s.P. With rel of
    // length 3 at right angles to dir and radius 5 it is sqrt(25 - 9) = 4. The inner max keeps
    // rounding from putting a negative number under the root.
    const T clip = std::sqrt(std::max(radius * radius - Dot(rel, rel) + along * along, T(0))) - along;
    const T seg = std::max(std::min(clip, thickness), T(0));
    // Parameter of the segment point closest to the receiver, limited to [0, seg]. For along > 0
    // the segment already leads away, so its start is the closest.
    const T t = along > 0 ? T(0) : std::min(seg, -along);
    near = Length<T>(Add(rel, Scale(dir, t))) <= NearFactor<T>() * s.Zp;
    return Add(q, Scale(dir, seg));
}

// The occluder of a texel (texel steps 2 to 4): false when the position ends, with its counter.
template <class T>
bool TexelOccluder(const View<T>& view, const SectionT<T>& s, std::uint32_t xx, std::uint32_t yy, T ox, T oy, T dx,
                   T dy, T lambda, const GatherSettings& settings, GatherCounters& counters, Vec3Of<T>& q,
                   Vec3Of<T>& back) {
    const std::uint64_t pixel = std::uint64_t{yy} * view.Width + xx;
    const T zq = view.Depth[pixel];
    // The horizon test judges the centre of the texel, the place its depth and normals are stored
    // for. The occluder point q further down takes the same depth but sits on the section's screen
    // line.
    const Vec3Of<T> m = Scale(view.Ray(static_cast<T>(xx) + T(0.5), static_cast<T>(yy) + T(0.5)), zq);
    if (settings.HorizonTest) {
        const bool hidden = settings.ShadingNormals && view.ShadingNormals != nullptr
                                ? HiddenM8T(s, m, view.Normals[pixel], view.ShadingNormals[pixel], settings)
                                : BelowPlane(s, m, settings);
        if (hidden) {
            counters.Hidden += 1;
            return false;
        }
    }
    const T radius = static_cast<T>(settings.Radius);
    q = Scale(view.Ray(ox + lambda * dx, oy + lambda * dy), zq);
    const Vec3Of<T> rel = Sub(q, s.P);
    if (Length<T>(rel) > radius) {
        counters.OutsideRadius += 1;
        return false;
    }
    bool near = false;
    // The back point is found only after the radius test, so q lies inside the sphere that
    // BackPoint clips against.
    back = BackPoint(s, q, radius, static_cast<T>(settings.Thickness), near);
    if (near) {
        counters.NearReceiver += 1;
        return false;
    }
    return true;
}

// A one-sided texel facing away occludes but sends nothing.
template <class T>
void OneSided(const SectionT<T>& s, const Vec3Of<T>& nq, const Vec3Of<T>& q, Vec3Of<T>& radiance,
              GatherCounters& counters) {
    // Without a normal the facing is unknown, so the radiance is kept and the case is only
    // counted.
    if (IsZero(nq)) {
        counters.MissingNormal += 1;
        return;
    }
    // The negated test also treats edge-on texels, where the dot product is 0, as facing away.
    if (!(Dot(nq, Sub(s.P, q)) > 0)) {
        radiance = {};
        counters.BackFacing += 1;
    }
}

// Distance from p to the segment that starts at u and runs along e. A zero-length segment is
// handled as the point u, which avoids dividing by zero.
template <class T>
T SegmentDistance(const Vec3Of<T>& p, const Vec3Of<T>& u, const Vec3Of<T>& e) {
    const T ee = Dot(e, e);
    const T t = ee == 0 ? T(0) : std::clamp(Dot(Sub(p, u), e) / ee, T(0), T(1));
    return Length<T>(Sub(Add(u, Scale(e, t)), p));
}

// Evaluates up to nine spherical harmonic sums of one cell in direction w, which must be a unit
// vector. Each coefficient stores four numbers, three for radiance and one for weight, so with
// ShCount 4 the entry for cell 2 and k = 1 starts at 4 * (2 * 4 + 1) = 36. The colour is not yet
// normalised; the caller divides it by the returned weight.
template <class T>
T ShRadianceWeight(const DepthHierarchy& h, std::uint64_t cell, const Vec3Of<T>& w, Vec3Of<T>& rgb) {
    static const double b[5] = {0.28209479177387814, 0.4886025119029199, 1.0925484305920792, 0.31539156525252005,
                                0.5462742152960396};
    const T basis[9] = {static_cast<T>(b[0]),
                        static_cast<T>(b[1]) * w.y,
                        static_cast<T>(b[1]) * w.z,
                        static_cast<T>(b[1]) * w.x,
                        static_cast<T>(b[2]) * w.x * w.y,
                        static_cast<T>(b[2]) * w.y * w.z,
                        static_cast<T>(b[3]) * (T(3) * w.z * w.z - T(1)),
                        static_cast<T>(b[2]) * w.x * w.z,
                        static_cast<T>(b[4]) * (w.x * w.x - w.y * w.y)};
    rgb = {};
    T weight = 0;
    const std::uint32_t count = std::min(h.ShCount, 9u);
    for (std::uint32_t k = 0; k < count; ++k) {
        const double* sums = &h.Sh[4 * (cell * h.ShCount + k)];
        rgb = Add(
            rgb, Scale(Vec3Of<T>{static_cast<T>(sums[0]), static_cast<T>(sums[1]), static_cast<T>(sums[2])}, basis[k]));
        weight += static_cast<T>(sums[3]) * basis[k];
    }
    return weight;
}

// The candidate takes the position's place, cell and level.
template <class T>
void Append(CandidateT<T>& c, const Position<T>& p, const Vec3Of<T>& front, const Vec3Of<T>& back,
            Scratch<T>& scratch) {
    c.Lambda = p.Lambda;
    c.Side = p.Side;
    c.CellX = p.Cx;
    c.CellY = p.Cy;
    c.Front = front;
    c.Back = back;
    c.Level = p.Level;
    c.HierarchyX = p.Hx;
    c.HierarchyY = p.Hy;
    scratch.Candidates.push_back(c);
}

template <class T>
void EvaluateTexel(const View<T>& view, const SectionT<T>& s, std::uint32_t x, std::uint32_t y, const Position<T>& p,
                   T dx, T dy, const GatherSettings& settings, Scratch<T>& scratch, GatherCounters& counters) {
    // Signed 64-bit coordinates let offsets past the left or top edge turn negative and be caught
    // by the bounds test.
    const std::int64_t xx = std::int64_t{x} + p.Cx, yy = std::int64_t{y} + p.Cy;
    if (xx < 0 || yy < 0 || xx >= view.Width || yy >= view.Height) {
        return;
    }
    const std::uint64_t pixel = static_cast<std::uint64_t>(yy) * view.Width + static_cast<std::uint64_t>(xx);
    const std::uint8_t cls = view.Classes[pixel];
    // Class 0 ends before Valid is counted. Class 3 below counts as valid and as sky but adds no
    // candidate, so it blocks nothing.
    if (cls == 0) {
        return;
    }
    counters.Valid += 1;
    if (cls == 3) {
        counters.Sky += 1;
        return;
    }
    const T ox = static_cast<T>(x) + T(0.5), oy = static_cast<T>(y) + T(0.5);
    Vec3Of<T> q, back;
    if (!TexelOccluder(view, s, static_cast<std::uint32_t>(xx), static_cast<std::uint32_t>(yy), ox, oy, dx, dy,
                       p.Lambda, settings, counters, q, back)) {
        return;
    }
    CandidateT<T> c;
    const T af = Angle(s, q), ab = Angle(s, back);
    // Wrapping picks the shorter way between front and back. For af = 3.0 and ab = -3.0 the raw
    // difference of -6 becomes 0.283, giving the interval from 3.0 to 3.283, which SetPieces then
    // splits at the seam.
    const T d = Wrap(ab - af);
    const T lo = d >= 0 ? af : af + d, hi = d >= 0 ? af + d : af;
    SetPieces(c, lo, hi, counters);
    c.Radiance = TexelRadiance(view, static_cast<std::uint32_t>(xx), static_cast<std::uint32_t>(yy));
    if (cls == 1) {
        OneSided(s, view.Normals[pixel], q, c.Radiance, counters);
    }
    Append(c, p, q, back, scratch);
}

// Evaluates a position whose level is above 0. With HierarchyFootprint the whole cell acts as a
// slab built from its stored plane; without it the occluder is the single texel, and the cell can
// supply only the radiance.
template <class T>
void EvaluateCoarseCandidate(const View<T>& view, const SectionT<T>& s, std::uint32_t x, std::uint32_t y,
                             const Position<T>& p, T dx, T dy, const GatherSettings& settings, Scratch<T>& scratch,
                             GatherCounters& counters) {
    counters.Valid += 1;
    counters.Coarse += 1;
    const DepthHierarchy& h = *view.Acceleration->Hierarchy;
    const HierarchyLevel& level = h.Levels[p.Level];
    const std::uint64_t cellIndex =
        level.First + static_cast<std::uint64_t>(p.Hy) * level.Width + static_cast<std::uint64_t>(p.Hx);
    const HierarchyCell& cell = h.Cells[cellIndex];
    const T wc = static_cast<T>(cell.InverseDepth), gx = static_cast<T>(cell.GradientX);
    const T gy = static_cast<T>(cell.GradientY);
    const Vec3Of<T> nc{static_cast<T>(cell.Normal.x), static_cast<T>(cell.Normal.y), static_cast<T>(cell.Normal.z)};
    const std::int64_t xx = std::int64_t{x} + p.Cx, yy = std::int64_t{y} + p.Cy;
    const bool inside = xx >= 0 && yy >= 0 && xx < view.Width && yy < view.Height;
    // Index 0 is only a filler when the texel lies outside the image; each later read through
    // pixel is guarded by inside.
    const std::uint64_t pixel =
        inside ? static_cast<std::uint64_t>(yy) * view.Width + static_cast<std::uint64_t>(xx) : 0;
    const std::uint8_t cls = inside ? view.Classes[pixel] : 0;
    const T ox = static_cast<T>(x) + T(0.5), oy = static_cast<T>(y) + T(0.5);
    const T radius = static_cast<T>(settings.Radius), thickness = static_cast<T>(settings.Thickness);

    std::array<Vec3Of<T>, 4> corners{};
    std::size_t cornerCount = 0;
    Vec3Of<T> q, front, back, nq;
    if (settings.HierarchyFootprint) {
        const T size = static_cast<T>(1u << p.Level);
        const T x0 = static_cast<T>(p.Hx) * size, y0 = static_cast<T>(p.Hy) * size;
        // The rectangle is cut at the image border, but xc and yc stay at the middle of the full
        // cell, which is the point the plane is evaluated from. At level 3 with Hx = 12 the cell
        // starts at 96 and xc is 100.
        const T x1 = std::min(x0 + size, static_cast<T>(view.Width));
        const T y1 = std::min(y0 + size, static_cast<T>(view.Height));
        const T xc = x0 + size / T(2), yc = y0 + size / T(2);
        // Inverse depth is linear in screen position for a flat surface, so a value and two
        // gradients describe the cell's plane.
        const auto plane = [&](T px, T py) { return wc + gx * (px - xc) + gy * (py - yc); };
        if (settings.HorizonTest) {
            const T inverse = T(1) / s.Zp;
            // Drops cells of the receiver's own plane: the normals agree, and the cell's plane
            // extended to the receiver pixel meets the receiver's inverse depth within a relative
            // tolerance.
            if (Dot(nc, s.N) >= static_cast<T>(h.Settings.NormalCosine) &&
                std::abs(plane(ox, oy) - inverse) <= static_cast<T>(h.Settings.PlaneTolerance) * inverse) {
                counters.Hidden += 1;
                return;
            }
        }
        // Clips the screen line to the cell rectangle, one axis at a time. For x from 8 to 16, ox
        // = 4.5 and dx = 1, the x axis gives la = 3.5 and lb = 11.5. A line parallel to an axis
        // and outside its range makes the interval empty.
        T la = 0, lb = Infinity<T>();
        const T origin[2] = {ox, oy}, dir[2] = {dx, dy}, b0[2] = {x0, y0}, b1[2] = {x1, y1};
        for (int axis = 0; axis < 2; ++axis) {
            if (dir[axis] != 0) {
                T t0 = (b0[axis] - origin[axis]) / dir[axis], t1 = (b1[axis] - origin[axis]) / dir[axis];
                if (t0 > t1) {
                    std::swap(t0, t1);
                }
                la = std::max(la, t0);
                lb = std::min(lb, t1);
            } else if (origin[axis] < b0[axis] || origin[axis] > b1[axis]) {
                lb = -Infinity<T>();
            }
        }
        // If the line misses the rectangle, for instance through rounding, the cell shrinks to the
        // single scheduled position.
        if (!(la <= lb)) {
            la = lb = p.Lambda;
        }
        const auto lift = [&](T t) {
            const T px = ox + t * dx, py = oy + t * dy;
            return Scale(view.Ray(px, py), T(1) / plane(px, py));
        };
        const Vec3Of<T> qa = lift(la), qb = lift(lb);
        const Vec3Of<T> dd = Sub(qb, qa), f = Sub(qa, s.P);
        // Coefficients for where the segment from qa to qb meets the sphere of the gather radius.
        // With f = (3, 0, 0), dd = (4, 0, 0) and radius 5 they are 16, 24 and -16, with roots -2
        // and 0.5, so the range kept is 0 to 0.5.
        const T a2 = Dot(dd, dd), b2 = T(2) * Dot(f, dd), c2 = Dot(f, f) - radius * radius;
        T t0 = 0, t1 = 1;
        if (a2 > 0) {
            const T disc = b2 * b2 - T(4) * a2 * c2;
            if (disc < 0) {
                counters.OutsideRadius += 1;
                return;
            }
            t0 = std::max((-b2 - std::sqrt(disc)) / (T(2) * a2), T(0));
            t1 = std::min((-b2 + std::sqrt(disc)) / (T(2) * a2), T(1));
            if (!(t1 >= t0)) {
                counters.OutsideRadius += 1;
                return;
            }
        } else if (c2 > 0) {
            counters.OutsideRadius += 1;
            return;
        }
        const Vec3Of<T> fa = Add(qa, Scale(dd, t0)), fb = Add(qa, Scale(dd, t1));
        if (settings.HorizonTest) {
            bool hidden;
            if (settings.ShadingNormals && view.ShadingNormals != nullptr) {
                // A texel outside the image supplies a zero shading normal, which makes
                // OwnSmoothSurfaceT return false and leaves only the plane tests. The cell is
                // dropped only if both of its ends are hidden.
                const Vec3Of<T> sq = inside ? view.ShadingNormals[pixel] : Vec3Of<T>{};
                hidden = HiddenM8T(s, fa, nc, sq, settings) && HiddenM8T(s, fb, nc, sq, settings);
            } else {
                hidden = BelowPlane(s, fa, settings) && BelowPlane(s, fb, settings);
            }
            if (hidden) {
                counters.Hidden += 1;
                return;
            }
        }
        // The flag from BackPoint is ignored, because the distance checks below cover both
        // view-ray segments and also the front edge between them.
        bool unused = false;
        const Vec3Of<T> ba = BackPoint(s, fa, radius, thickness, unused);
        const Vec3Of<T> bb = BackPoint(s, fb, radius, thickness, unused);
        const T limit = NearFactor<T>() * s.Zp;
        if (SegmentDistance<T>(s.P, fa, Sub(ba, fa)) <= limit || SegmentDistance<T>(s.P, fb, Sub(bb, fb)) <= limit ||
            SegmentDistance<T>(s.P, fa, Sub(fb, fa)) <= limit) {
            counters.NearReceiver += 1;
            return;
        }
        corners = {fa, fb, ba, bb};
        cornerCount = 4;
        // This point is used for the facing test and the SH direction. It stays at the scheduled
        // position, even when the footprint was clipped to another range.
        q = lift(p.Lambda);
        front = fa;
        back = bb;
        nq = nc;
    } else {
        if (!inside) {
            return;
        }
        if (!TexelOccluder(view, s, static_cast<std::uint32_t>(xx), static_cast<std::uint32_t>(yy), ox, oy, dx, dy,
                           p.Lambda, settings, counters, q, back)) {
            return;
        }
        corners[0] = q;
        corners[1] = back;
        cornerCount = 2;
        front = q;
        nq = view.Normals[pixel];
    }
    const T a0 = Angle(s, corners[0]);
    // Measures every corner as a signed offset from corner 0, so the seam at pi does not break the
    // minimum and maximum. Angles 3.0, -3.1 and 2.9 give offsets 0, 0.183 and -0.1, hence the
    // interval from 2.9 to 3.183.
    T low = 0, high = 0;
    for (std::size_t i = 1; i < cornerCount; ++i) {
        const T d = Wrap(Angle(s, corners[i]) - a0);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    // Offsets wrapped to half a turn no longer give a unique interval at this width, so the
    // candidate is dropped and counted with the near ones.
    if (high - low >= Pi<T>()) {
        counters.NearReceiver += 1;
        return;
    }
    CandidateT<T> c;
    SetPieces(c, a0 + low, a0 + high, counters);
    switch (settings.Cache) {
        case CacheMode::Sh: {
            Vec3Of<T> rgb;
            const T weight = ShRadianceWeight<T>(h, cellIndex, Normalized(Sub(s.P, q)), rgb);
            // The weight sum can be zero or negative in some directions, as SH basis functions
            // change sign; the candidate then occludes but sends no light.
            c.Radiance = weight > 0 ? Scale(rgb, T(1) / weight) : Vec3Of<T>{};
            break;
        }
        case CacheMode::Mean:
            c.Radiance = {static_cast<T>(cell.Radiance.r), static_cast<T>(cell.Radiance.g),
                          static_cast<T>(cell.Radiance.b)};
            break;
        case CacheMode::Off:
            // The footprint still comes from the cell if enabled, but the light is that of the
            // texel at the scheduled position, or black outside the image.
            c.Radiance = inside ? TexelRadiance(view, static_cast<std::uint32_t>(xx), static_cast<std::uint32_t>(yy))
                                : Vec3Of<T>{};
            break;
    }
    if (cls == 1) {
        OneSided(s, nq, q, c.Radiance, counters);
    }
    Append(c, p, front, back, scratch);
}

}  // namespace

// The pointer checks come first because EnumerateRadialM4 dereferences Acceleration and Hierarchy
// on the strength of this result. EvaluateCoarseCandidate does so too, since only positions
// scheduled with levels reach it.
template <class T>
bool HasLevels(const View<T>& view, const GatherSettings& settings) {
    return view.Acceleration != nullptr && view.Acceleration->Hierarchy != nullptr &&
           settings.Schedule != RadialSchedule::EveryTexel &&
           (settings.Cache != CacheMode::Off || settings.HierarchyFootprint);
}

// Recognises a neighbouring facet of the same smooth-shaded surface, which should not occlude the
// receiver. A missing normal on the other side gives false, as there is nothing to compare.
template <class T>
bool OwnSmoothSurfaceT(const SectionT<T>& s, const Vec3Of<T>& d, T length, const Vec3Of<T>& nq, const Vec3Of<T>& sq,
                       const GatherSettings& settings) {
    if (IsZero(sq) || IsZero(nq)) {
        return false;
    }
    const T cs = Dot(s.Ns, sq), cf = Dot(s.N, nq);
    // The shading normals must agree and must differ much less than the geometric ones. With a
    // geometric cosine of 0.9 and a ratio of 0.25, 1 - cs has to stay below 0.025, so cs must
    // exceed 0.975.
    if (!(cs >= static_cast<T>(settings.OwnSurfaceCosine) &&
          T(1) - cs < static_cast<T>(settings.HardEdgeRatio) * (T(1) - cf))) {
        return false;
    }
    // The square root is the sine of the angle between the two facets; it widens the tolerance by
    // the tilt that such a bend explains.
    const T t1 = (static_cast<T>(settings.SelfToleranceAngular) + std::sqrt(std::max(T(1) - cf * cf, T(0)))) * length +
                 static_cast<T>(settings.SelfToleranceDepth) * s.Zp;
    return std::abs(Dot(s.N, d)) <= t1 && std::abs(Dot(nq, d)) <= t1;
}

template <class T>
bool HiddenM8T(const SectionT<T>& s, const Vec3Of<T>& point, const Vec3Of<T>& nq, const Vec3Of<T>& sq,
               const GatherSettings& settings) {
    const Vec3Of<T> d = Sub(point, s.P);
    const T length = Length<T>(d);
    const T t0 =
        static_cast<T>(settings.SelfToleranceAngular) * length + static_cast<T>(settings.SelfToleranceDepth) * s.Zp;
    // Points within tolerance of the receiver's plane are settled here, before the costlier
    // comparison of normals for tilted facets.
    if (std::abs(Dot(s.N, d)) <= t0 || Dot(d, s.Ns) <= t0) {
        return true;
    }
    return OwnSmoothSurfaceT(s, d, length, nq, sq, settings);
}

// Lists the positions of one side in order of rising lambda and clears out first. EveryTexel walks
// through each texel the line crosses; otherwise a fixed number of positions is spread up to the
// extent.
template <class T>
void EnumerateSide(const View<T>& view, const SectionT<T>& s, int side, const GatherSettings& settings,
                   std::vector<Position<T>>& out, GatherCounters& counters) {
    out.clear();
    const T dx = static_cast<T>(side) * s.Dx, dy = static_cast<T>(side) * s.Dy;
    const T extent = s.Extent[side > 0 ? 0 : 1];
    if (settings.Schedule == RadialSchedule::EveryTexel) {
        const int stepX = dx > 0 ? 1 : (dx < 0 ? -1 : 0), stepY = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
        const T ix = std::abs(dx), iy = std::abs(dy);
        int cx = 0, cy = 0, kx = 0, ky = 0;
        T entry = 0;
        // An upper bound on the walk. With a zero direction both crossing distances are infinite
        // and the cell never changes, so this limit is what ends the loop.
        const std::uint64_t steps = 2 * (std::uint64_t{view.Width} + view.Height) + 16;
        for (std::uint64_t i = 0; i < steps; ++i) {
            const T tx = ix > 0 ? (static_cast<T>(kx) + T(0.5)) / ix : Infinity<T>();
            const T ty = iy > 0 ? (static_cast<T>(ky) + T(0.5)) / iy : Infinity<T>();
            const T exit = std::min(tx, ty);
            // Offset (0, 0) is the receiver's own texel and is passed over.
            if (cx != 0 || cy != 0) {
                if (!(entry < extent)) {
                    break;
                }
                // Texels that the line merely clips at a corner, over no more than ChordEpsilon,
                // are left out.
                if (exit - entry > static_cast<T>(settings.ChordEpsilon)) {
                    Position<T> p;
                    // Projects the texel centre onto the line and keeps the result inside the
                    // texel. For direction (0.8, 0.6) the first texel (1, 0) spans 0.625 to 0.833,
                    // and the projection 0.8 is used as it is.
                    p.Lambda = std::clamp(dx * static_cast<T>(cx) + dy * static_cast<T>(cy), entry, exit);
                    p.Side = side;
                    p.Cx = cx;
                    p.Cy = cy;
                    out.push_back(p);
                }
            }
            if (tx < ty) {
                ++kx;
                cx += stepX;
                entry = tx;
            } else if (ty < tx) {
                ++ky;
                cy += stepY;
                entry = ty;
            } else {
                // An exact corner crossing moves on both axes at once, so the two texels touched
                // only at that corner are not listed.
                ++kx;
                ++ky;
                cx += stepX;
                cy += stepY;
                entry = tx;
            }
        }
        return;
    }
    // The distance at which the line leaves the receiver's own texel; if the extent ends before
    // that, there is nothing to sample.
    const T lambda0 = std::min(HalfOver(dx), HalfOver(dy));
    if (!(extent > lambda0)) {
        return;
    }
    const std::uint32_t count = std::max(settings.Candidates, 1u);
    const T exponent = static_cast<T>(settings.RadialExponent);
    int previousX = 0, previousY = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // One sample per equal stratum, shaped by the exponent. With jitter 0.5, count 4, exponent
        // 2, lambda0 0.5 and extent 8.5, lambda is 0.625, 1.625, 3.625 and 6.625; along x these
        // round to texels 1, 2, 4 and 7.
        const T u = (static_cast<T>(settings.RadialJitter) + static_cast<T>(k)) / static_cast<T>(count);
        const T shaped = u > 0 ? std::pow(u, exponent) : T(0);
        const T lambda = lambda0 + (extent - lambda0) * shaped;
        const auto cell = CellOf(dx, dy, lambda);
        if ((cell[0] == 0 && cell[1] == 0) || (cell[0] == previousX && cell[1] == previousY)) {
            counters.Duplicates += 1;
            continue;
        }
        Position<T> p;
        p.Lambda = lambda;
        p.Side = side;
        p.Cx = cell[0];
        p.Cy = cell[1];
        out.push_back(p);
        previousX = cell[0];
        previousY = cell[1];
    }
}

// Appends to out without clearing it, unlike EnumerateSide, so the caller has to empty the list.
// All distances go into a table first, because the spacing that selects a level looks ahead to the
// next entry.
template <class T>
void EnumerateRadialM4(const View<T>& view, const SectionT<T>& s, std::uint32_t x, std::uint32_t y, int side,
                       const GatherSettings& settings, std::vector<Position<T>>& out, GatherCounters& counters) {
    const T dx = static_cast<T>(side) * s.Dx, dy = static_cast<T>(side) * s.Dy;
    const T extent = s.Extent[side > 0 ? 0 : 1];
    const std::uint32_t count = std::max(settings.Candidates, 1u);
    const std::uint32_t entries = std::min(count, 256u);
    const T exponent = static_cast<T>(settings.RadialExponent);
    std::array<T, 256> table{};
    const T lambda0 = std::min(HalfOver(dx), HalfOver(dy));
    const T w = static_cast<T>(view.Width), hgt = static_cast<T>(view.Height);
    const T diagonal = std::sqrt(w * w + hgt * hgt);
    if (settings.Schedule == RadialSchedule::Radial) {
        if (!(extent > lambda0)) {
            return;
        }
        for (std::uint32_t k = 0; k < entries; ++k) {
            const T u = (static_cast<T>(settings.RadialJitter) + static_cast<T>(k)) / static_cast<T>(count);
            table[k] = lambda0 + (extent - lambda0) * (u > 0 ? std::pow(u, exponent) : T(0));
        }
    } else {
        const T tx0 = HalfOver(dx), ty0 = HalfOver(dy);
        const T enter = std::min(tx0, ty0);
        // Finds where the line leaves the first neighbouring texel; 3 * tx0 is the second crossing
        // on the x axis. For direction (0.8, 0.6) it enters at 0.625 and exits at 0.833, so
        // contact, the middle of that chord, is about 0.729.
        const T exit = tx0 < ty0 ? std::min(T(3) * tx0, ty0) : (ty0 < tx0 ? std::min(tx0, T(3) * ty0) : T(3) * tx0);
        const T contact = (enter + exit) / T(2);
        if (!(extent > contact)) {
            return;
        }
        const T radius = static_cast<T>(settings.Radius);
        for (std::uint32_t k = 0; k < entries; ++k) {
            const T u = (static_cast<T>(settings.RadialJitter) + static_cast<T>(k)) / static_cast<T>(count);
            const T rho = radius * (u > 0 ? std::pow(u, exponent) : T(0));
            // For rho at or beyond s.DistanceP the quotient is no valid sine, so lambda keeps the
            // image diagonal.
            T lambda = diagonal;
            if (rho < s.DistanceP) {
                // Tilts the direction from -s.V toward s.T_ by the angle whose sine is rho /
                // s.DistanceP. A rho of 3 at distance 5 gives 0.6 and 0.8.
                const T sa = static_cast<T>(side) * rho / s.DistanceP;
                const T ca = std::sqrt(std::max(T(1) - sa * sa, T(0)));
                lambda = ProjectedExtent(view, s, Add(Scale(s.V, -ca), Scale(s.T_, sa)));
            }
            // Short steps are moved out to the contact distance, so that they reach the
            // neighbouring texel instead of the receiver's own.
            if (lambda < contact) {
                lambda = contact;
                counters.ContactClamped += 1;
            }
            table[k] = lambda;
        }
    }
    const bool levels = HasLevels(view, settings);
    std::uint32_t highest = 0;
    if (levels) {
        const auto& hierarchy = *view.Acceleration->Hierarchy;
        // Relies on the hierarchy holding at least one level, since its size is reduced by 1.
        highest = std::min(static_cast<std::uint32_t>(hierarchy.Levels.size()) - 1, settings.FootprintLevel);
    }
    std::array<int, 3> previous = {0, 0, 0};
    for (std::uint32_t k = 0; k < entries; ++k) {
        const T lambda = table[k];
        if (lambda > extent) {
            break;
        }
        // The last entry has no successor and reuses the gap before it; a lone entry takes the
        // rest of the extent.
        const T spacing = k + 1 < entries ? table[k + 1] - lambda : (k > 0 ? lambda - table[k - 1] : extent - lambda);
        const auto cell = CellOf(dx, dy, lambda);
        Position<T> p;
        p.Lambda = lambda;
        p.Side = side;
        p.Cx = cell[0];
        p.Cy = cell[1];
        // At level 0 Hx and Hy hold the offset from the receiver. Once a coarser level is chosen
        // below, they become absolute cell coordinates in that level.
        p.Hx = cell[0];
        p.Hy = cell[1];
        p.Spacing = spacing;
        if (levels) {
            const T product = spacing * static_cast<T>(settings.SpacingScale);
            std::uint32_t requested = 0;
            if (!(product < T(2))) {
                // Picks the highest level whose cell size does not exceed the scaled spacing. A
                // product of 5 gives level 2, since 4 fits and 8 does not.
                while (requested < highest && std::ldexp(T(1), static_cast<int>(requested + 1)) <= product) {
                    ++requested;
                }
            }
            p.RequestedLevel = requested;
            const std::int64_t xx = std::int64_t{x} + cell[0], yy = std::int64_t{y} + cell[1];
            const bool centre = cell[0] == 0 && cell[1] == 0;
            if (xx >= 0 && yy >= 0 && xx < view.Width && yy < view.Height && !centre) {
                const DepthHierarchy& h = *view.Acceleration->Hierarchy;
                // Steps down to finer levels until a cell is marked planar and does not contain
                // the receiver itself, which would otherwise occlude its own pixel. If none
                // qualifies, the position stays at level 0. The shifts are valid because the
                // bounds check has already ruled out negative coordinates.
                for (std::uint32_t j = requested; j >= 1; --j) {
                    const std::int64_t hx = xx >> j, hy = yy >> j;
                    const HierarchyLevel& level = h.Levels[j];
                    const bool own = hx == (std::int64_t{x} >> j) && hy == (std::int64_t{y} >> j);
                    if (!own && (h.Cells[level.First + hy * level.Width + hx].Flags & kCellPlanar) != 0) {
                        p.Level = j;
                        p.Hx = static_cast<int>(hx);
                        p.Hy = static_cast<int>(hy);
                        break;
                    }
                    counters.Refinements += 1;
                }
            }
        }
        // With footprints two positions are the same if they share a cell; without them the texel
        // decides, since it is the occluder whatever the level. The level is part of the key so
        // that an offset and a cell coordinate with equal numbers stay distinct.
        const std::array<int, 3> key = settings.HierarchyFootprint
                                           ? std::array<int, 3>{static_cast<int>(p.Level), p.Hx, p.Hy}
                                           : std::array<int, 3>{0, p.Cx, p.Cy};
        if ((cell[0] == 0 && cell[1] == 0) || key == previous) {
            counters.Duplicates += 1;
            continue;
        }
        out.push_back(p);
        previous = key;
    }
}

// Fills Merged from both sides and empties all three lists first, so one Scratch can serve many
// sections.
template <class T>
void ScheduleBothSides(const View<T>& view, const SectionT<T>& s, std::uint32_t x, std::uint32_t y,
                       const GatherSettings& settings, Scratch<T>& scratch, GatherCounters& counters) {
    scratch.Plus.clear();
    scratch.Minus.clear();
    scratch.Merged.clear();
    if (UsesM4(view, settings)) {
        EnumerateRadialM4(view, s, x, y, 1, settings, scratch.Plus, counters);
        EnumerateRadialM4(view, s, x, y, -1, settings, scratch.Minus, counters);
    } else {
        EnumerateSide(view, s, 1, settings, scratch.Plus, counters);
        EnumerateSide(view, s, -1, settings, scratch.Minus, counters);
    }
    std::size_t i = 0, j = 0;
    while (i < scratch.Plus.size() || j < scratch.Minus.size()) {
        // Merges by distance, with plus first on ties. Plus 1, 4 and minus 2, 3 give +1, -2, -3,
        // +4; without InterleaveSides the order is +1, +4, -2, -3.
        const bool takePlus = j >= scratch.Minus.size() ||
                              (i < scratch.Plus.size() &&
                               (!settings.InterleaveSides || scratch.Plus[i].Lambda <= scratch.Minus[j].Lambda));
        scratch.Merged.push_back(takePlus ? scratch.Plus[i++] : scratch.Minus[j++]);
    }
}

// The candidate list is replaced on each call, while the counters are only added to and so run on
// across sections. Candidates keep the merged order, as rejected positions are simply left out.
template <class T>
void BuildCandidates(const View<T>& view, const SectionT<T>& s, std::uint32_t x, std::uint32_t y,
                     const GatherSettings& settings, Scratch<T>& scratch, GatherCounters& counters) {
    scratch.Candidates.clear();
    ScheduleBothSides(view, s, x, y, settings, scratch, counters);
    for (const Position<T>& p : scratch.Merged) {
        counters.Scheduled += 1;
        const T dx = static_cast<T>(p.Side) * s.Dx, dy = static_cast<T>(p.Side) * s.Dy;
        if (p.Level > 0) {
            EvaluateCoarseCandidate(view, s, x, y, p, dx, dy, settings, scratch, counters);
        } else {
            EvaluateTexel(view, s, x, y, p, dx, dy, settings, scratch, counters);
        }
    }
}

// The template bodies live in this source file, so other translation units can link only against
// the instances listed here. A further template for outside use needs its own line, with a
// signature that matches its definition.
#define WEXOR_GI_CANDIDATES(T)                                                                                      \
    template bool HasLevels<T>(const View<T>&, const GatherSettings&);                                              \
    template bool OwnSmoothSurfaceT<T>(const SectionT<T>&, const Vec3Of<T>&, T, const Vec3Of<T>&, const Vec3Of<T>&, \
                                       const GatherSettings&);                                                      \
    template bool HiddenM8T<T>(const SectionT<T>&, const Vec3Of<T>&, const Vec3Of<T>&, const Vec3Of<T>&,            \
                               const GatherSettings&);                                                              \
    template void EnumerateSide<T>(const View<T>&, const SectionT<T>&, int, const GatherSettings&,                  \
                                   std::vector<Position<T>>&, GatherCounters&);                                     \
    template void EnumerateRadialM4<T>(const View<T>&, const SectionT<T>&, std::uint32_t, std::uint32_t, int,       \
                                       const GatherSettings&, std::vector<Position<T>>&, GatherCounters&);          \
    template void ScheduleBothSides<T>(const View<T>&, const SectionT<T>&, std::uint32_t, std::uint32_t,            \
                                       const GatherSettings&, Scratch<T>&, GatherCounters&);                        \
    template void BuildCandidates<T>(const View<T>&, const SectionT<T>&, std::uint32_t, std::uint32_t,              \
                                     const GatherSettings&, Scratch<T>&, GatherCounters&);
WEXOR_GI_CANDIDATES(float)
WEXOR_GI_CANDIDATES(double)
#undef WEXOR_GI_CANDIDATES

}  // namespace Frelk::Renderer::DiffuseGi
