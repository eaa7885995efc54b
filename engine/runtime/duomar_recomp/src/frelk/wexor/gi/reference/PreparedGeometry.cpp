/*
 * Turns the input buffers into tightly packed per-pixel view depths, classes and normals, in float
 * or double. A first pass decodes and filters depth, a second finds geometric normals, and an
 * optional third orients shading normals to them. The order matters: rebuilding a normal reads the
 * finished depths and classes of neighbours on every side, and shading normals need the geometric
 * ones. The views handed out hold raw pointers into this data and to the input, so both must
 * outlive them.
 */
#include "frelk/wexor/gi/reference/PreparedGeometry.h"

#include <cmath>
#include <limits>

#include "frelk/wexor/gi/reference/GeometryView.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

using namespace GeometryMath;

// Tolerances are spelled per precision, so the float path compares against float constants without
// a detour through double.
template <class T>
struct Constants;
template <>
struct Constants<double> {
    // The two slack factors widen the accepted depth range a little, so that a surface on the near
    // or far plane is not lost to rounding. A near distance of 0.1 accepts depths from 0.099999.
    static constexpr double NearSlack = 0.99999;
    static constexpr double FarSlack = 1.00001;
    // Relative to the pixel's inverse depth: planarity errors closer than this count as equal.
    static constexpr double Tie = 4.0e-6;
};
template <>
struct Constants<float> {
    static constexpr float NearSlack = 0.99999f;
    static constexpr float FarSlack = 1.00001f;
    static constexpr float Tie = 4e-6f;
};

// The stored depth's view depth in precision T; a quiet NaN for an undeclared encoding.
template <class T>
T DecodeDepth(T stored, const DepthCamera& camera) {
    if constexpr (std::is_same_v<T, double>) {
        return DecodeViewDepth(stored, camera);
    } else {
        const T n = static_cast<T>(camera.Near);
        const bool infinite = std::isinf(camera.Far);
        // An infinite far distance would turn the formulas below into inf / inf, so it is replaced
        // by zero; the reversed perspective case has its own limit form.
        const T f = infinite ? T(0) : static_cast<T>(camera.Far);
        switch (camera.Encoding) {
            case DepthEncoding::Perspective:
                return n * f / (f - stored * (f - n));
            case DepthEncoding::ReversedPerspective:
                // With near 1 and far 100, stored 1 gives 100 / 100 = 1 and stored 0 gives 100 / 1
                // = 100. With an infinite far plane stored 0 divides to infinity, which PrepareT
                // rejects as not finite.
                return infinite ? n / stored : n * f / (n + stored * (f - n));
            case DepthEncoding::Linear:
                return n + stored * (f - n);
            case DepthEncoding::ReversedLinear:
                return f - stored * (f - n);
            case DepthEncoding::Undeclared:
                break;
        }
        return std::numeric_limits<T>::quiet_NaN();
    }
}

template <class T>
bool IsFinite(const Vec3Of<T>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

template <class T>
Vec3Of<T> ReadVec(const std::vector<float>& values, std::uint64_t texel) {
    // Vectors are packed as three floats per texel. There is no bounds check, so the texel must
    // lie inside the array.
    return {static_cast<T>(values[3 * texel]), static_cast<T>(values[3 * texel + 1]),
            static_cast<T>(values[3 * texel + 2])};
}

// The normal of a geometry pixel rebuilt from its neighbours' depths: the quadrant whose inverse depths
// are most nearly planar (1/z is affine in screen space on a plane) wins.
template <class T>
Vec3Of<T> NormalFromDepth(const View<T>& view, std::uint32_t x, std::uint32_t y) {
    // Signed 64-bit coordinates let the callers step off the left and top edges without wrapping
    // around.
    const auto geometry = [&](std::int64_t px, std::int64_t py) {
        if (px < 0 || py < 0 || px >= view.Width || py >= view.Height) {
            return false;
        }
        const std::uint8_t c = view.Classes[py * view.Width + px];
        return c == 1 || c == 2;
    };
    const auto depth = [&](std::int64_t px, std::int64_t py) { return view.Depth[py * view.Width + px]; };
    const T z0 = depth(x, y);
    // Works in inverse depth because planarity is then a linear test.
    const T w0 = T(1) / z0;
    const T tie = Constants<T>::Tie * w0;
    static constexpr int kQuadrants[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    bool found = false;
    int bestSx = 0, bestSy = 0, bestRank = 0, bestVerifications = 0;
    T bestError = 0;
    for (const auto& quadrant : kQuadrants) {
        const int sx = quadrant[0], sy = quadrant[1];
        const std::int64_t ix = x, iy = y;
        // Both axis neighbours are required, since they span the two tangents of the final cross
        // product.
        if (!geometry(ix + sx, iy) || !geometry(ix, iy + sy)) {
            continue;
        }
        const T wx = T(1) / depth(ix + sx, iy);
        const T wy = T(1) / depth(ix, iy + sy);
        int rank = 1;
        // Without a geometry diagonal planarity cannot be tested, so the quadrant gets the worse
        // rank and is judged by how little its inverse depth changes.
        T error = std::abs(wx - w0) + std::abs(wy - w0);
        if (geometry(ix + sx, iy + sy)) {
            rank = 0;
            // On a plane the diagonal equals wx + wy - w0: with w0 = 0.5, wx = 0.6, wy = 0.7 and a
            // diagonal of 0.8 the error is 0.
            error = std::abs(w0 + T(1) / depth(ix + sx, iy + sy) - wx - wy);
        }
        int verifications = 0;
        if (geometry(ix + 2 * sx, iy)) {
            // The second difference along the axis vanishes on a plane, as for 0.5, 0.6, 0.7. It
            // exposes a neighbour that lies across a depth edge.
            error += std::abs(w0 - T(2) * wx + T(1) / depth(ix + 2 * sx, iy));
            ++verifications;
        }
        if (geometry(ix, iy + 2 * sy)) {
            error += std::abs(w0 - T(2) * wy + T(1) / depth(ix, iy + 2 * sy));
            ++verifications;
        }
        bool better = !found || rank < bestRank;
        if (found && rank == bestRank) {
            // Rank decides before error. Within a rank a clearly smaller error wins, a tie goes to
            // the quadrant with more verifications, and a full tie keeps the earlier quadrant,
            // which makes the choice deterministic.
            better = error < bestError - tie || (!(error > bestError + tie) && verifications > bestVerifications);
        }
        if (better) {
            found = true;
            bestSx = sx;
            bestSy = sy;
            bestRank = rank;
            bestError = error;
            bestVerifications = verifications;
        }
    }
    if (!found) {
        // The zero vector marks a pixel without a normal; the gather skips such pixels.
        return {};
    }
    const T half = T(0.5);
    const Vec3Of<T> p0 = Scale(view.Ray(static_cast<T>(x) + half, static_cast<T>(y) + half), z0);
    const std::int64_t nx = std::int64_t{x} + bestSx, ny = std::int64_t{y} + bestSy;
    const Vec3Of<T> px = Scale(view.Ray(static_cast<T>(nx) + half, static_cast<T>(y) + half), depth(nx, y));
    const Vec3Of<T> py = Scale(view.Ray(static_cast<T>(x) + half, static_cast<T>(ny) + half), depth(x, ny));
    // Multiplying by the step's sign makes the tangents run toward +x and +y whichever quadrant
    // won.
    const Vec3Of<T> tx = Scale(Sub(px, p0), static_cast<T>(bestSx));
    const Vec3Of<T> ty = Scale(Sub(py, p0), static_cast<T>(bestSy));
    Vec3Of<T> n = Normalized(Cross(tx, ty));
    // The camera sits at the origin, so a normal facing it has a negative dot product with the
    // position.
    if (Dot(n, p0) > 0) {
        n = Negate(n);
    }
    return n;
}

}  // namespace

template <class T>
GeometryData<T> PrepareT(const GatherInput& input, View<T>& view) {
    GeometryData<T> data;
    data.Width = input.ViewportWidth;
    data.Height = input.ViewportHeight;
    const std::uint64_t count = std::uint64_t{data.Width} * data.Height;
    data.Depth.assign(count, T(0));
    data.Classes.assign(count, 0);
    data.Normals.assign(count, Vec3Of<T>{});
    view = View<T>{};
    view.Input = &input;
    view.Width = data.Width;
    view.Height = data.Height;
    const DepthCamera& camera = input.Camera;
    view.Ax = static_cast<T>(camera.Ax);
    view.Bx = static_cast<T>(camera.Bx);
    view.Cx = static_cast<T>(camera.Cx);
    view.Ay = static_cast<T>(camera.Ay);
    view.By = static_cast<T>(camera.By);
    view.Cy = static_cast<T>(camera.Cy);
    // These pointers stay usable after the return, because moving a vector keeps its buffer; they
    // die with the returned object. The vectors must not be resized from here on.
    view.Depth = data.Depth.data();
    view.Classes = data.Classes.data();

    const T lowest = Constants<T>::NearSlack * static_cast<T>(camera.Near);
    const bool unbounded = std::isinf(camera.Far);
    const T highest = Constants<T>::FarSlack * static_cast<T>(camera.Far);
    for (std::uint32_t y = 0; y < data.Height; ++y) {
        for (std::uint32_t x = 0; x < data.Width; ++x) {
            // Input arrays are addressed through the buffer layout and outputs by packed viewport
            // position, so the two indices must not be swapped.
            const std::uint64_t texel = view.BufferIndex(x, y);
            const std::uint64_t pixel = std::uint64_t{y} * data.Width + x;
            const std::uint8_t c = input.Classes[texel];
            if (c == 1 || c == 2) {
                const T z = DecodeDepth(static_cast<T>(input.Depth[texel]), camera);
                // A geometry pixel whose depth fails this test keeps class 0 and depth 0, and
                // later passes treat it as no geometry.
                if (std::isfinite(z) && z >= lowest && (unbounded || z <= highest)) {
                    data.Depth[pixel] = z;
                    data.Classes[pixel] = c;
                }
            } else if (c == 3) {
                // Class 3 is carried over without a depth.
                data.Classes[pixel] = 3;
            }
        }
    }

    for (std::uint32_t y = 0; y < data.Height; ++y) {
        for (std::uint32_t x = 0; x < data.Width; ++x) {
            const std::uint64_t pixel = std::uint64_t{y} * data.Width + x;
            if (data.Classes[pixel] != 1 && data.Classes[pixel] != 2) {
                continue;
            }
            if (input.NormalSource == GeometricNormalSource::RendererFaceNormals) {
                Vec3Of<T> n = Normalized(ReadVec<T>(input.FaceNormals, view.BufferIndex(x, y)));
                const T half = T(0.5);
                const Vec3Of<T> p =
                    Scale(view.Ray(static_cast<T>(x) + half, static_cast<T>(y) + half), data.Depth[pixel]);
                // Renderer normals may point either way, so they get the same orientation toward
                // the camera as rebuilt ones.
                if (Dot(n, p) > 0) {
                    n = Negate(n);
                }
                data.Normals[pixel] = n;
            } else {
                data.Normals[pixel] = NormalFromDepth(view, x, y);
            }
        }
    }
    view.Normals = data.Normals.data();

    const std::uint64_t texels = std::uint64_t{input.BufferWidth} * input.BufferHeight;
    // Shading normals are optional: an array of any other size is ignored and the vector stays
    // empty.
    if (input.ShadingNormals.size() == 3 * texels) {
        data.ShadingNormals.assign(count, Vec3Of<T>{});
        for (std::uint32_t y = 0; y < data.Height; ++y) {
            for (std::uint32_t x = 0; x < data.Width; ++x) {
                const std::uint64_t pixel = std::uint64_t{y} * data.Width + x;
                const Vec3Of<T>& n = data.Normals[pixel];
                if ((data.Classes[pixel] != 1 && data.Classes[pixel] != 2) || IsZero(n)) {
                    continue;
                }
                Vec3Of<T> s = Normalized(ReadVec<T>(input.ShadingNormals, view.BufferIndex(x, y)));
                if (!IsFinite<T>(s)) {
                    // A shading normal that cannot be normalised to finite values becomes zero,
                    // which keeps NaN out of the dot product below.
                    s = {};
                }
                // Keeps the shading normal on the geometric normal's side of the surface.
                if (Dot(s, n) < 0) {
                    s = Negate(s);
                }
                data.ShadingNormals[pixel] = s;
            }
        }
        view.ShadingNormals = data.ShadingNormals.data();
    }
    return data;
}

template GeometryData<float> PrepareT<float>(const GatherInput&, View<float>&);
template GeometryData<double> PrepareT<double>(const GatherInput&, View<double>&);

View<double> MakeView(const GatherInput& input, const PreparedGeometry& geometry,
                      const GatherAcceleration* acceleration) {
    View<double> view;
    view.Input = &input;
    view.Width = geometry.Width;
    view.Height = geometry.Height;
    view.Ax = input.Camera.Ax;
    view.Bx = input.Camera.Bx;
    view.Cx = input.Camera.Cx;
    view.Ay = input.Camera.Ay;
    view.By = input.Camera.By;
    view.Cy = input.Camera.Cy;
    view.Depth = geometry.Depth.data();
    view.Classes = geometry.Classes.data();
    view.Normals = geometry.Normals.data();
    // Null, not a pointer to an empty array, tells the gather that there are no shading normals.
    view.ShadingNormals = geometry.ShadingNormals.empty() ? nullptr : geometry.ShadingNormals.data();
    view.Acceleration = acceleration;
    return view;
}

Vec3 PreparedGeometry::Ray(const DepthCamera& camera, double px, double py) const {
    const double u = px / Width;
    const double v = py / Height;
    // With z fixed at -1, scaling the ray by a view depth gives the position directly: depth 5
    // lands at z = -5.
    return {camera.Ax * u + camera.Bx * v + camera.Cx, camera.Ay * u + camera.By * v + camera.Cy, -1.0};
}

Vec3 PreparedGeometry::Position(const DepthCamera& camera, std::uint32_t x, std::uint32_t y) const {
    // The half addresses the pixel centre, matching the positions used to build the normals. A
    // pixel without geometry has depth 0 and so yields the origin.
    return Scale(Ray(camera, x + 0.5, y + 0.5), Depth[std::uint64_t{y} * Width + x]);
}

PreparedGeometry PrepareGeometry(const GatherInput& input) {
    View<double> view;
    PreparedGeometry geometry;
    static_cast<GeometryData<double>&>(geometry) = PrepareT<double>(input, view);
    return geometry;
}

// Everything is computed in float and widened afterwards, so the result keeps float rounding while
// fitting the double interface.
PreparedGeometry PrepareGeometryF32(const GatherInput& input) {
    View<float> view;
    const GeometryData<float> data = PrepareT<float>(input, view);
    const auto widen = [](const Vec3F& v) { return Vec3{v.x, v.y, v.z}; };
    PreparedGeometry geometry;
    geometry.Width = data.Width;
    geometry.Height = data.Height;
    geometry.Depth.assign(data.Depth.begin(), data.Depth.end());
    geometry.Classes = data.Classes;
    geometry.Normals.reserve(data.Normals.size());
    for (const Vec3F& n : data.Normals) {
        geometry.Normals.push_back(widen(n));
    }
    geometry.ShadingNormals.reserve(data.ShadingNormals.size());
    for (const Vec3F& n : data.ShadingNormals) {
        geometry.ShadingNormals.push_back(widen(n));
    }
    return geometry;
}

}  // namespace Frelk::Renderer::DiffuseGi
