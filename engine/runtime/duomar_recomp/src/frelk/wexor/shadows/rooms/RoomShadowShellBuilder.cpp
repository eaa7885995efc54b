/*
 * Welds room triangles into an indexed shell and, for interior shells, records per triangle the
 * directions in which its sample rays mostly miss the enclosed volume. BuildRoomShadowShell runs
 * the stages in a fixed order: weld, size a grid, mark surface cells, turn them into distances,
 * choose the enclosed region, trace, seal. One InteriorGrid carries the data along, each stage
 * reading arrays that an earlier one filled. AssembleRoomShadowShell welds the same way but takes
 * finished masks instead of tracing. A stop seen at a poll or an exceeded bound gives a null
 * shell, not a partial one.
 */
#include "frelk/wexor/shadows/rooms/RoomShadowShellBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace Frelk::RendererDuomar {

namespace {

using Double3 = std::array<double, 3>;

constexpr double kGoldenAngle = 2.399963229728653;
constexpr double kCellSize = 12.0;
// Empty cells kept on each side of the bounds; kMarginExtra is both sides together. The margin
// must exceed the largest closing radius, 20, so that the outermost layers stay farther than that
// from the surfaces and the flood can run right round the shell.
constexpr double kMarginCells = 23.0;
constexpr double kMarginExtra = 46.0;
// Cap of both distance fields, one above the largest closing radius, so a capped cell still passes
// `> w` at w = 20. Larger radii in ChooseInterior would need a larger cap and margin.
constexpr std::uint8_t kFar = 21;
// Keeps cell indices within the 32-bit entries of the flood queue.
constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 26;
constexpr std::uint64_t kMaxSurfaceSamples = std::uint64_t{1} << 27;
constexpr std::uint64_t kMaxTraceSteps = std::uint64_t{1} << 29;
constexpr std::size_t kTransformPollCells = std::size_t{1} << 20;
constexpr std::size_t kFloodPollEntries = std::size_t{1} << 20;

// Point i of a golden-angle spiral on the upper unit hemisphere, with y as the height: i = 0 gives
// y = 0.0078 and i = 63 gives y = 0.9922. i must stay below 64, since beyond that t exceeds 1 and
// the square root is NaN.
Double3 Direction(std::uint32_t i) {
    const double t = (i + 0.5) / 64.0;
    const double r = std::sqrt(1.0 - t * t);
    const double a = i * kGoldenAngle;
    return {std::cos(a) * r, t, std::sin(a) * r};
}

Double3 Widen(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// A stop or an exceeded trace bound: the build turns it into a null shell.
struct TraceCancelled : std::runtime_error {
    TraceCancelled() : std::runtime_error("interior-sun trace cancelled or work bound exceeded") {}
};

// Cells are stored with z fastest and x slowest, so cell (x, y, z) sits at (x * ny + y) * nz + z.
// GridDimensions has to fill the dimensions and strides before anything indexes the arrays.
struct InteriorGrid {
    Double3 origin{};
    std::array<std::uint32_t, 3> dims{};
    // 0 on surface cells, otherwise the steps to the nearest one, capped at kFar. It is computed
    // once and then only read, by the flood for every radius.
    std::vector<std::uint8_t> distance;
    std::vector<std::uint8_t> interior;
    // Rebuilt for each radius: 0 where the flood arrived, then the capped distance to those cells.
    std::vector<std::uint8_t> reach;
    std::vector<std::uint32_t> queue;
    std::size_t stride_y = 0;  // nz
    std::size_t stride_x = 0;  // ny x nz

    std::size_t Cells() const { return std::size_t{dims[0]} * dims[1] * dims[2]; }

    // Capped city-block distance to the nearest 0 cell, by three separable forward and backward passes.
    bool Transform(std::vector<std::uint8_t>& value, const std::stop_token& stop) const {
        const std::size_t cells = Cells();
        const std::array<std::size_t, 3> strides = {1, stride_y, stride_x};
        const std::array<std::size_t, 3> lengths = {dims[2], dims[1], dims[0]};
        for (int pass = 0; pass < 3; ++pass) {
            const std::size_t stride = strides[pass];
            const std::size_t length = lengths[pass];
            for (std::size_t j = 0; j < cells; ++j) {
                if (j % kTransformPollCells == 0 && stop.stop_requested()) {
                    return false;
                }
                // `(j / stride) % length` is the cell's coordinate on this pass's axis. Coordinate
                // 0 is skipped because j - stride would belong to another row: with nz = 5, cell
                // 10 has z = 0 and cell 9 ends the row before. A capped neighbour gives 22, which
                // still fits the byte and loses to the 21 already stored.
                if ((j / stride) % length != 0) {
                    value[j] = std::min<std::uint8_t>(value[j - stride] + 1, value[j]);
                }
            }
            // Running back carries distances the other way along the row: 21 0 21 21 becomes 21 0
            // 1 2 going forward and 1 0 1 2 after this loop.
            for (std::size_t j = cells; j-- > 0;) {
                if (j % kTransformPollCells == 0 && stop.stop_requested()) {
                    return false;
                }
                if ((j / stride) % length + 1 < length) {
                    value[j] = std::min<std::uint8_t>(value[j + stride] + 1, value[j]);
                }
            }
        }
        return true;
    }
};

using WeldKey = std::tuple<float, float, float>;

// Keeps only triangles of kind 1 that are not excluded. If none remain, the result is a valid
// pointer to an empty shell without bounds, not null; null means a limit was broken or a stop was
// requested.
std::shared_ptr<RoomShadowShell> WeldRoomShadowShell(std::uint64_t room_key,
                                                     std::span<const RoomShadowTriangle> triangles,
                                                     std::uint32_t resolution, const std::stop_token& stop,
                                                     bool interior) {
    if (triangles.size() > kRoomShadowShellMaxTriangles || resolution < kRoomShadowShellMinResolution ||
        resolution > kRoomShadowShellMaxResolution || stop.stop_requested()) {
        return nullptr;
    }
    auto shell = std::make_shared<RoomShadowShell>();
    shell->room_key = room_key;
    shell->resolution = resolution;
    shell->interior = interior;
    std::map<WeldKey, std::uint32_t> welded;
    for (const RoomShadowTriangle& triangle : triangles) {
        if (stop.stop_requested()) {
            return nullptr;
        }
        if (triangle.kind != 1 || triangle.excluded) {
            continue;
        }
        for (std::array<float, 3> position : triangle.vertices) {
            for (float& c : position) {
                // One bad coordinate rejects the whole shell, not just its triangle. The test has
                // to come before the map lookup, because a NaN key would break the map's ordering.
                if (!std::isfinite(c) || std::fabs(c) > kRoomShadowShellMaxCoordinate) {
                    return nullptr;
                }
                if (c == 0.0f) {
                    c = 0.0f;  // -0.0 and +0.0 are one position
                }
            }
            // A new position takes the next index, in order of first appearance. Matching is
            // exact: two triangles sharing an edge give 4 positions and 6 indices, while corners
            // one rounding step apart stay separate.
            const auto [it, inserted] = welded.try_emplace({position[0], position[1], position[2]},
                                                           static_cast<std::uint32_t>(shell->positions.size()));
            if (inserted) {
                shell->positions.push_back(position);
            }
            shell->indices.push_back(it->second);
        }
    }
    // One mask per kept triangle, in input order with the skipped ones left out. The later stages
    // use this size as the triangle count.
    shell->sector_masks.assign(shell->indices.size() / 3, 0);
    if (!shell->positions.empty()) {
        shell->bounds_min = shell->positions.front();
        shell->bounds_max = shell->positions.front();
        for (const auto& position : shell->positions) {
            for (int axis = 0; axis < 3; ++axis) {
                shell->bounds_min[axis] = std::min(shell->bounds_min[axis], position[axis]);
                shell->bounds_max[axis] = std::max(shell->bounds_max[axis], position[axis]);
            }
        }
        shell->has_bounds = true;
    }
    return shell;
}

// The encoding's checksum becomes the digest; a shell that breaks a validity rule does not seal.
std::shared_ptr<const RoomShadowShell> Seal(std::shared_ptr<RoomShadowShell> shell) {
    const std::vector<std::uint8_t> bytes = EncodeRoomShadowShell(*shell);
    if (bytes.empty()) {
        return nullptr;
    }
    std::uint64_t digest = 0;
    for (int i = 0; i < 8; ++i) {
        // Reads the last eight bytes with the lowest byte first, so 01 02 followed by six zeros
        // gives 0x0201.
        digest |= std::uint64_t{bytes[bytes.size() - 8 + i]} << (8 * i);
    }
    shell->digest = digest;
    return shell;
}

// Grid dimensions of the shell's bounds with the 23-cell margin, or false beyond 2^26 cells.
bool GridDimensions(const RoomShadowShell& shell, InteriorGrid& grid) {
    for (int axis = 0; axis < 3; ++axis) {
        const double low = shell.bounds_min[axis];
        const double high = shell.bounds_max[axis];
        grid.origin[axis] = low - kMarginCells * kCellSize;
        // An axis 120 units long gives ceil(10 + 46) + 1 = 57 cells: the low bound falls in cell
        // 23 and the high bound in cell 33, leaving 23 cells on either side. A flat axis still
        // gets 47.
        const double cells = std::ceil((high - low) / kCellSize + kMarginExtra) + 1.0;
        // Checked while still a double, because converting an out-of-range value to an integer is
        // undefined. The lower limit also keeps the divisions below from dividing by zero.
        if (!(cells >= 1.0 && cells <= static_cast<double>(kMaxCells))) {
            return false;
        }
        grid.dims[axis] = static_cast<std::uint32_t>(cells);
    }
    const std::uint64_t nx = grid.dims[0];
    const std::uint64_t ny = grid.dims[1];
    const std::uint64_t nz = grid.dims[2];
    // Dividing the limit instead of multiplying all three dimensions avoids overflow: three axes
    // near 2^26 would need 78 bits.
    if (nx > kMaxCells || nx > kMaxCells / ny || nx * ny > kMaxCells / nz) {
        return false;
    }
    grid.stride_y = nz;
    grid.stride_x = ny * nz;
    return true;
}

// The cell holding `p`, or false outside the grid.
bool CellOf(const InteriorGrid& grid, const Double3& p, std::size_t& index) {
    std::array<std::int64_t, 3> cell{};
    for (int axis = 0; axis < 3; ++axis) {
        // Floor, not truncation: a point just below the origin must give -1 and be rejected, not
        // land in cell 0.
        const double c = std::floor((p[axis] - grid.origin[axis]) / kCellSize);
        // Beyond a 32-bit index the point is far outside the grid anyway.
        if (!(c >= 0.0) || c >= static_cast<double>(grid.dims[axis])) {
            return false;
        }
        cell[axis] = static_cast<std::int64_t>(c);
    }
    index = (static_cast<std::size_t>(cell[0]) * grid.dims[1] + static_cast<std::size_t>(cell[1])) * grid.dims[2] +
            static_cast<std::size_t>(cell[2]);
    return true;
}

struct Corners {
    Double3 q0, q1, q2;
};

Corners TriangleCorners(const RoomShadowShell& shell, std::size_t triangle) {
    return {Widen(shell.positions[shell.indices[3 * triangle]]),
            Widen(shell.positions[shell.indices[3 * triangle + 1]]),
            Widen(shell.positions[shell.indices[3 * triangle + 2]])};
}

enum class Stage { Done, Stopped, Failed };

// Marks every cell a triangle's sample lattice touches as surface (distance 0).
Stage Rasterise(const RoomShadowShell& shell, InteriorGrid& grid, const std::stop_token& stop,
                RoomInteriorSunStats& stats) {
    const std::size_t triangle_count = shell.sector_masks.size();
    for (std::size_t m = 0; m < triangle_count; ++m) {
        if (stop.stop_requested()) {
            return Stage::Stopped;
        }
        const auto [q0, q1, q2] = TriangleCorners(shell, m);
        Double3 e1{}, e2{};
        double l1 = 0.0, l2 = 0.0, l3 = 0.0;
        for (int a = 0; a < 3; ++a) {
            e1[a] = q1[a] - q0[a];
            e2[a] = q2[a] - q0[a];
            l1 += e1[a] * e1[a];
            l2 += e2[a] * e2[a];
            l3 += (e2[a] - e1[a]) * (e2[a] - e1[a]);
        }
        const double longest = std::sqrt(std::max({l1, l2, l3}));
        // Coordinates are bounded by 1e8, so the edge and its sample count stay far inside 64 bits.
        const std::uint64_t n = std::max<std::uint64_t>(2, static_cast<std::uint64_t>(std::ceil(longest / 4.8)));
        const std::uint64_t samples = (n > kMaxSurfaceSamples) ? kMaxSurfaceSamples + 1 : (n + 1) * (n + 2) / 2;
        // Compared by subtraction, which cannot wrap because the running total never passes the
        // limit. The whole triangle is charged before its first sample is taken.
        if (samples > kMaxSurfaceSamples - stats.surface_samples) {
            return Stage::Failed;
        }
        stats.surface_samples += samples;
        for (std::uint64_t i = 0; i <= n; ++i) {
            if (i % 64 == 0 && stop.stop_requested()) {
                return Stage::Stopped;
            }
            // Keeping i + j <= n holds u + v <= 1, so the lattice covers the triangle with its
            // edges and corners and never leaves it.
            for (std::uint64_t j = 0; j <= n - i; ++j) {
                const double u = static_cast<double>(i) / static_cast<double>(n);
                const double v = static_cast<double>(j) / static_cast<double>(n);
                const Double3 p = {q0[0] + e1[0] * u + e2[0] * v, q0[1] + e1[1] * u + e2[1] * v,
                                   q0[2] + e1[2] * u + e2[2] * v};
                std::size_t index = 0;
                if (CellOf(grid, p, index)) {
                    grid.distance[index] = 0;
                }
            }
        }
    }
    return Stage::Done;
}

// Floods the outside from the margin corner through cells farther than `w` from any surface, then turns
// `reach` into the capped distance to that flood.
bool FloodOutside(InteriorGrid& grid, std::uint32_t w, const std::stop_token& stop) {
    // The previous radius left distances here, so the field is reset before each flood. Cell 0 can
    // be seeded without a test because the margin keeps it clear of surfaces.
    std::fill(grid.reach.begin(), grid.reach.end(), kFar);
    grid.queue.clear();
    grid.queue.push_back(0);
    grid.reach[0] = 0;
    const std::uint32_t nx = grid.dims[0], ny = grid.dims[1], nz = grid.dims[2];
    for (std::size_t head = 0; head < grid.queue.size(); ++head) {
        if (head % kFloodPollEntries == 0 && stop.stop_requested()) {
            return false;
        }
        const std::size_t cell = grid.queue[head];
        const std::size_t iz = cell % nz;
        const std::size_t iy = (cell / nz) % ny;
        const std::size_t ix = cell / grid.stride_x;
        const auto visit = [&](std::size_t neighbour) {
            // Keeping more than `w` from surfaces stops the flood from entering narrow openings. A
            // cell is marked as it is queued, so it enters the queue at most once and the queue
            // never outgrows its reservation.
            if (grid.distance[neighbour] > w && grid.reach[neighbour] != 0) {
                grid.reach[neighbour] = 0;
                grid.queue.push_back(static_cast<std::uint32_t>(neighbour));
            }
        };
        if (iz > 0) visit(cell - 1);
        if (iz + 1 < nz) visit(cell + 1);
        if (iy > 0) visit(cell - grid.stride_y);
        if (iy + 1 < ny) visit(cell + grid.stride_y);
        if (ix > 0) visit(cell - grid.stride_x);
        if (ix + 1 < nx) visit(cell + grid.stride_x);
    }
    // Measuring back from the flood undoes the clearance it kept. Space beside an outer wall lies
    // within `w` of the flood and counts as outside, while enclosed space stays farther away.
    return grid.Transform(grid.reach, stop);
}

// The closing search over W = 2, 4, ..., 20: the radius whose enclosed volume grew the most over the radius
// before it. Leaves the chosen region in `interior`.
bool ChooseInterior(InteriorGrid& grid, const std::stop_token& stop, RoomInteriorSunStats& stats) {
    const std::size_t cells = grid.Cells();
    std::uint64_t previous_u = 0;
    std::uint64_t best_u = 0;
    std::uint64_t best_prev = 0;
    bool taken = false;
    for (std::uint32_t w = 2; w <= 20; w += 2) {
        if (!FloodOutside(grid, w, stop)) {
            return false;
        }
        std::uint64_t u = 0;
        for (std::size_t i = 0; i < cells; ++i) {
            // A cell counts as enclosed when it is not a surface and lies more than `w` steps from
            // the flooded outside.
            u += (grid.distance[i] != 0 && grid.reach[i] > w) ? 1 : 0;
        }
        const std::uint64_t prev = std::max<std::uint64_t>(previous_u, 1);
        // Compares the growth u / prev with best_u / best_prev by cross-multiplying; counts up to
        // 2^26 keep the products within 64 bits. With volumes 100, 150 and 600 at w = 2, 4 and 6,
        // the last wins, since 600 * 100 > 150 * 150. w = 2 only supplies the first baseline, and
        // a tie keeps the smaller radius.
        if (w > 2 && (!taken || u * best_prev > prev * best_u)) {
            taken = true;
            for (std::size_t i = 0; i < cells; ++i) {
                grid.interior[i] = (grid.distance[i] != 0 && grid.reach[i] > w) ? 1 : 0;
            }
            best_u = u;
            best_prev = prev;
            stats.closing_steps = w;
            stats.interior_voxels = best_u;
        }
        previous_u = u;
    }
    return true;
}

// Bit l of a triangle's mask is set when at most one of its four sample rays towards direction l meets
// the interior region; two blocked samples end the direction for that triangle.
void Trace(RoomShadowShell& shell, const InteriorGrid& grid, const std::stop_token& stop, RoomInteriorSunStats& stats) {
    const std::size_t triangle_count = shell.sector_masks.size();
    for (std::uint32_t l = 0; l < kRoomShadowSectorCount; ++l) {
        const Double3 d = Direction(l);
        for (std::size_t m = 0; m < triangle_count; ++m) {
            if (stop.stop_requested()) {
                throw TraceCancelled();
            }
            const auto [q0, q1, q2] = TriangleCorners(shell, m);
            Double3 g{};
            for (int a = 0; a < 3; ++a) {
                g[a] = (q0[a] + q1[a] + q2[a]) / 3.0;
            }
            // The centroid and three points a third of the way from it towards each corner, all
            // inside the triangle.
            const std::array<Double3, 4> samples = {
                g, Double3{(2 * g[0] + q0[0]) / 3, (2 * g[1] + q0[1]) / 3, (2 * g[2] + q0[2]) / 3},
                Double3{(2 * g[0] + q1[0]) / 3, (2 * g[1] + q1[1]) / 3, (2 * g[2] + q1[2]) / 3},
                Double3{(2 * g[0] + q2[0]) / 3, (2 * g[1] + q2[1]) / 3, (2 * g[2] + q2[2]) / 3}};
            std::uint32_t blocked = 0;
            for (const Double3& s : samples) {
                if (stats.trace_steps >= kMaxTraceSteps) {
                    throw TraceCancelled();
                }
                for (std::uint64_t k = 0;; ++k) {
                    // The budget is shared by all rays of the build and checked before each step.
                    // Steps already taken are added before throwing, so the record shows the work
                    // done.
                    if (stats.trace_steps + k + 1 > kMaxTraceSteps) {
                        stats.trace_steps += k;
                        throw TraceCancelled();
                    }
                    if (k % 256 == 0 && stop.stop_requested()) {
                        stats.trace_steps += k;
                        throw TraceCancelled();
                    }
                    // Rays start 24 units out, two cells away, so the triangle's own surroundings
                    // do not block it, and then advance half a cell at a time. The direction has
                    // unit length, so a ray that meets nothing ends by leaving the grid.
                    const double along = 24.0 + 6.0 * static_cast<double>(k);
                    const Double3 p = {s[0] + d[0] * along, s[1] + d[1] * along, s[2] + d[2] * along};
                    std::size_t index = 0;
                    if (!CellOf(grid, p, index)) {
                        stats.trace_steps += k + 1;
                        break;
                    }
                    if (grid.interior[index] != 0) {
                        stats.trace_steps += k + 1;
                        ++blocked;
                        break;
                    }
                }
                if (blocked >= 2) {
                    break;
                }
            }
            if (blocked <= 1) {
                shell.sector_masks[m] |= std::uint64_t{1} << l;
            }
        }
    }
}

}  // namespace

const std::array<std::array<float, 3>, 64>& RoomShadowDirections() {
    // Built once, on first use, by rounding the same directions the trace uses in double.
    static const std::array<std::array<float, 3>, 64> table = [] {
        std::array<std::array<float, 3>, 64> directions{};
        for (std::uint32_t i = 0; i < 64; ++i) {
            const Double3 d = Direction(i);
            directions[i] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
        }
        return directions;
    }();
    return table;
}

std::uint32_t RoomShadowSector(const std::array<float, 3>& direction) {
    const auto& table = RoomShadowDirections();
    double best = -std::numeric_limits<double>::infinity();
    std::uint32_t result = 0;
    for (std::uint32_t i = 0; i < 64; ++i) {
        const double dot = double{direction[0]} * table[i][0] + double{direction[1]} * table[i][1] +
                           double{direction[2]} * table[i][2];
        // Takes the largest dot product, so the direction need not be normalised; (0, 1, 0) gives
        // 63, the steepest entry. The strict comparison keeps the lowest index on a tie, and a
        // zero or NaN direction gives 0.
        if (dot > best) {
            best = dot;
            result = i;
        }
    }
    return result;
}

std::shared_ptr<const RoomShadowShell> BuildRoomShadowShell(std::uint64_t room_key,
                                                            std::span<const RoomShadowTriangle> triangles,
                                                            std::uint32_t resolution, std::stop_token stop,
                                                            bool interior, RoomInteriorSunStats* stats) {
    RoomInteriorSunStats counters;
    // The record is written on every return, with what the build reached.
    const auto finish = [&](std::shared_ptr<const RoomShadowShell> result) {
        if (stats) {
            *stats = counters;
        }
        return result;
    };
    std::shared_ptr<RoomShadowShell> shell = WeldRoomShadowShell(room_key, triangles, resolution, stop, interior);
    if (!shell) {
        return finish(nullptr);
    }
    // With nothing to trace, the shell is sealed with all masks zero. This also keeps a shell
    // without bounds away from GridDimensions.
    if (!interior || shell->sector_masks.empty()) {
        return finish(Seal(std::move(shell)));
    }

    InteriorGrid grid;
    if (!GridDimensions(*shell, grid)) {
        return finish(nullptr);
    }
    try {
        const std::size_t cells = grid.Cells();
        counters.voxels = cells;
        // Three byte arrays plus one 4-byte queue entry per cell; a full grid of 2^26 cells comes
        // to 448 MiB.
        counters.peak_grid_bytes = 7 * counters.voxels;
        grid.distance.assign(cells, kFar);
        grid.interior.assign(cells, 0);
        grid.reach.assign(cells, 0);
        grid.queue.reserve(cells);

        // Until the trace starts, a failure keeps only the grid's size and the surface samples.
        const auto before_trace = [&]() {
            counters.trace_steps = 0;
            counters.interior_voxels = 0;
            counters.closing_steps = 0;
            return finish(nullptr);
        };
        if (Rasterise(*shell, grid, stop, counters) != Stage::Done) {
            return before_trace();
        }
        if (!grid.Transform(grid.distance, stop)) {
            return before_trace();
        }
        if (!ChooseInterior(grid, stop, counters)) {
            return before_trace();
        }
        // With no enclosed region no ray could be blocked, and Trace would set every bit of every
        // mask. Skipping it leaves the masks at zero.
        if (counters.interior_voxels != 0) {
            Trace(*shell, grid, stop, counters);
        }
    } catch (const std::exception&) {
        // Reached by TraceCancelled and by failed grid allocations. Unlike before_trace, it keeps
        // the counters as they stand.
        return finish(nullptr);
    }
    return finish(Seal(std::move(shell)));
}

std::shared_ptr<const RoomShadowShell> AssembleRoomShadowShell(std::uint64_t room_key,
                                                               std::span<const RoomShadowTriangle> triangles,
                                                               std::span<const std::uint64_t> masks,
                                                               std::uint32_t resolution, bool interior) {
    // The default stop token never reports a stop, so null here means a limit was broken.
    std::shared_ptr<RoomShadowShell> shell = WeldRoomShadowShell(room_key, triangles, resolution, {}, interior);
    // Masks are matched to triangles by position, so there must be exactly one for each triangle
    // the weld kept, in the same order.
    if (!shell || masks.size() != shell->sector_masks.size()) {
        return nullptr;
    }
    // Without an interior no mask bits are ever traced, so a nonzero mask contradicts the flag.
    if (!interior && std::any_of(masks.begin(), masks.end(), [](std::uint64_t mask) { return mask != 0; })) {
        return nullptr;
    }
    std::copy(masks.begin(), masks.end(), shell->sector_masks.begin());
    return Seal(std::move(shell));
}

}  // namespace Frelk::RendererDuomar
