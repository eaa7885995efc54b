// The grass shadow grid pass: its program through shaderc and spirv-val with the renderer's receiver
// library; the limits as pure functions; which missing receiver inputs refuse an invocation; and on
// lavapipe, with a receiver library whose `pica_vsm_visibility` is a known function of the position (and of
// the atlases and receiver block each set binds), every coarse and lattice visibility against a CPU
// evaluation at the point the program must place, chunked dispatches, two calls in one frame, and the
// coarse points reading the composed atlas when asked.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassShadowGridComputeShader.h"
#include "frelk/wexor/grass/gpu/GrassShadowGridPass.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Wexor::shadow_grid_pass_test {
namespace {

namespace vk = wexor::test::vulkan;
using RendererDuomar::ShadowBounds;
using Vec3 = std::array<float, 3>;

// The exact text of the exception, compared as a string. The refusal test expects this one message
// for an uninitialised pass, for each missing receiver input, for an empty grid list, for a zero
// identity and for a null command buffer.
constexpr const char* kMissing = "grass shadow grid invocation lacks declared receiver inputs";

// The receiver's bindings with a visibility that is a known function: a smooth field of the position, the
// receiver basis, a marker per atlas (10 and 11 of the set), the layout columns of the set's block and the
// older layout's level count, which only a copy of both layouts carries.
constexpr std::string_view kKnownReceiver = R"glsl(
layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;
#ifdef PICA_VSM_LAYOUT_ATLASES
layout(set=0,binding=11) uniform sampler2D pica_vsm_older_atlas;
#endif
struct PicaVirtualShadowLayout {
    mat4 input_to_light;
    vec4 camera_light;
    vec4 levels[10];
    uvec4 page_table[160];
};
layout(set=0,binding=12,std140) uniform PicaVirtualShadowReceiver {
    vec4 shadow_state;
    vec4 receiver;
    uvec4 extent;
    vec4 dissolve;
    mat4 contact_projection;
    PicaVirtualShadowLayout layouts[2];
} pica_vsm;
float pica_vsm_visibility(vec3 position, vec3 dx, vec3 dy, vec3 normal) {
    float shape = 0.5 + 0.25 * sin(position.x * 0.02) * cos(position.z * 0.03) + 0.002 * position.y;
    float basis = 0.01 * dx.x + 0.02 * dx.y + 0.03 * dx.z + 0.04 * dy.x + 0.05 * dy.y + 0.06 * dy.z +
                  0.07 * length(normal);
    float atlases = textureLod(pica_vsm_atlas, vec2(0.5), 0.0).r +
                    2.0 * textureLod(pica_vsm_older_atlas, vec2(0.5), 0.0).r;
    float columns = pica_vsm.dissolve.z / 4096.0 + pica_vsm.dissolve.w / 8192.0 +
                    pica_vsm.layouts[1].camera_light.w / 16.0;
    return shape + basis + atlases + columns;
}
)glsl";

// The three markers are powers of two, so a 32-bit float atlas holds them exactly. They also
// differ enough that reading a wrong atlas shifts the sum by at least 0.125, far beyond the 1e-4
// tolerance of the comparisons.
constexpr float kComposedMarker = 0.125f;
constexpr float kDisplayedMarker = 0.25f;
constexpr float kOlderMarker = 0.5f;
// The column offsets are multiples of this width: column 1 starts at 1024 and column 2 at 2048.
// The known receiver turns them into 1024 / 4096 = 0.25 and 2048 / 8192 = 0.25. Swapped offsets
// would give 0.5 + 0.125 instead of 0.5, so a mix-up shows.
constexpr std::uint32_t kResolution = 1024;
constexpr std::uint32_t kDisplayedColumn = 1;
constexpr std::uint32_t kOlderColumn = 2;
// What the known receiver adds beside the field: set A reads the composed atlas twice and the columns of
// the composed layout; set B each layout's own atlas at column 0. Both carry the older level count (1).
constexpr float kSetA = kComposedMarker + 2.0f * kComposedMarker + kDisplayedColumn * kResolution / 4096.0f +
                        kOlderColumn * kResolution / 8192.0f + 1.0f / 16.0f;
// Works out to 0.25 + 1.0 + 0.0625 = 1.3125, while set A gives 0.375 + 0.25 + 0.25 + 0.0625 =
// 0.9375. The gap of 0.375 tells which set a point was evaluated with.
constexpr float kSetB = kDisplayedMarker + 2.0f * kOlderMarker + 1.0f / 16.0f;

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// Divides without a check, so the vector must not have zero length. KnownVisibility tests the
// length first, and Triangle relies on its corners not lying on one line.
Vec3 Normalize(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}
Vec3 Xyz(const std::array<float, 4>& v) {
    return {v[0], v[1], v[2]};
}
Vec3 Mix(const Vec3& a, const Vec3& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

float KnownVisibility(const Vec3& position, const Vec3& normal, float set) {
    Vec3 tangent{}, bitangent{};
    // A point without a normal keeps both basis vectors at zero, so the basis term drops out and
    // Normalize is not asked to divide by zero. The fourth point of each grid takes this path.
    if (Dot(normal, normal) > 1e-12f) {
        const Vec3 n = Normalize(normal);
        // The helper axis changes once the normal is nearly parallel to z, where a cross product
        // with z would shrink toward zero. The ground's normal (0, 1, 0) gives tangent (1, 0, 0),
        // bitangent (0, 0, -1) and a basis term of 0.01 - 0.06 = -0.05. The unshifted bank has a
        // normal z of about -0.97 and takes the other axis.
        tangent = Normalize(Cross(n, std::fabs(n[2]) < 0.9f ? Vec3{0, 0, 1} : Vec3{0, 1, 0}));
        bitangent = Cross(n, tangent);
    }
    const float shape =
        0.5f + 0.25f * std::sin(position[0] * 0.02f) * std::cos(position[2] * 0.03f) + 0.002f * position[1];
    const float basis = 0.01f * tangent[0] + 0.02f * tangent[1] + 0.03f * tangent[2] + 0.04f * bitangent[0] +
                        0.05f * bitangent[1] + 0.06f * bitangent[2];
    return shape + basis + set;
}

struct SurfacePoint {
    Vec3 position;
    // False when the position was moved onto an edge. ExpectKnownVisibility counts these points,
    // to show that the clamped case really occurs.
    bool inside = false;
};

// Where a lattice position of a patch lies on its triangle: barycentric inside, else the nearest point of
// the edges in the plane (the first strictly nearer edge wins), interpolated along that edge.
SurfacePoint GrassShadowSurfacePoint(const GrassShadowRefinementPatch& patch, float u, float v) {
    // The fourth component of the normal carries the projection axis as raw integer bits, so it
    // has to be reinterpreted and not converted. A numeric conversion would turn a small axis
    // index, which reads as a tiny float, into 0.
    const std::uint32_t axis = std::bit_cast<std::uint32_t>(patch.normal[3]);
    const std::array<Vec3, 3> p{Xyz(patch.a), Xyz(patch.b), Xyz(patch.c)};
    std::array<std::array<float, 2>, 3> q{};
    for (int i = 0; i < 3; ++i) {
        // Corners are flattened to two coordinates with the same function for all three, while `p`
        // keeps the 3D corners. Weights are found in the plane and then applied to `p`, so the
        // result has all three coordinates.
        q[i] = GrassShadowPlane({p[i][0], p[i][1], p[i][2], 0.0f}, axis);
    }
    const auto& a = q[0];
    const auto& b = q[1];
    const auto& c = q[2];
    const float det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    // A triangle seen edge-on has no usable area to divide by. Its centroid then stands for the
    // whole lattice and counts as inside, so such patches do not raise the count of outside
    // points.
    if (std::fabs(det) <= 1e-12f) {
        return {{(p[0][0] + p[1][0] + p[2][0]) / 3.0f, (p[0][1] + p[1][1] + p[2][1]) / 3.0f,
                 (p[0][2] + p[1][2] + p[2][2]) / 3.0f},
                true};
    }
    // Dividing by the signed determinant makes the weights independent of the winding. For a = (0,
    // 0), b = (4, 0), c = (0, 4) the determinant is 16, and the position (1, 2) gives w1 = 4 / 16
    // = 0.25, w2 = 8 / 16 = 0.5 and w0 = 0.25.
    const float w1 = ((u - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (v - a[1])) / det;
    const float w2 = ((b[0] - a[0]) * (v - a[1]) - (u - a[0]) * (b[1] - a[1])) / det;
    const float w0 = 1.0f - w1 - w2;
    if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f) {
        Vec3 r{};
        for (int k = 0; k < 3; ++k)
            r[k] = p[0][k] * w0 + p[1][k] * w1 + p[2][k] * w2;
        return {r, true};
    }
    // The largest finite float, so the first edge with an ordinary distance replaces it. The
    // corner in `result` is only the value left if no edge does.
    float best = 3.402823466e38f;
    Vec3 result = p[0];
    for (int e = 0; e < 3; ++e) {
        const int f = (e + 1) % 3;
        const float ex = q[f][0] - q[e][0], ey = q[f][1] - q[e][1];
        const float length2 = ex * ex + ey * ey;
        // Clamping keeps the point on the edge, not on its endless line. For the edge (0, 0) to
        // (4, 0) and the position (5, -1), t is 20 / 16 = 1.25 and becomes 1, the end corner. An
        // edge of zero length uses its start corner instead of dividing by zero.
        const float t =
            length2 > 0.0f ? std::clamp(((u - q[e][0]) * ex + (v - q[e][1]) * ey) / length2, 0.0f, 1.0f) : 0.0f;
        const float nx = q[e][0] + ex * t - u, ny = q[e][1] + ey * t - v;
        const float d2 = nx * nx + ny * ny;
        // A position beyond a corner is equally far from both edges that meet there, and the
        // strict comparison keeps the earlier edge. The shared corner is the same point either
        // way, but the interpolation can round differently, so the edge order is part of what is
        // compared.
        if (d2 < best) {
            best = d2;
            result = Mix(p[e], p[f], t);
        }
    }
    return {result, false};
}

// The corner order decides which way the normal points. For the ground the edges are (0, 0, 400)
// and (400, 0, 0), whose cross product (0, 160000, 0) points up. Reversing two corners would flip
// it and change the expected basis term. The corners must span some area.
GrassShadowSurface Triangle(Vec3 p0, Vec3 p1, Vec3 p2) {
    GrassShadowSurface s;
    s.p0 = {p0[0], p0[1], p0[2], 0.0f};
    s.p1 = {p1[0], p1[1], p1[2], 0.0f};
    s.p2 = {p2[0], p2[1], p2[2], 0.0f};
    const Vec3 n = Normalize(Cross(Sub(p1, p0), Sub(p2, p0)));
    s.normal = {n[0], n[1], n[2], 0.0f};
    return s;
}

// A frame's grid: ground under both actors, a bank facing z and a wall facing x beside them, a far
// triangle no shadow reaches; coarse points spread over each, one without a normal.
struct Grid {
    std::vector<GrassShadowSurface> surfaces;
    std::vector<GrassShadowGridPoint> points;
    // Holds indices into `points`, so the references have to be rebuilt whenever points are added
    // or removed.
    std::vector<GrassShadowGridReference> references;
    std::array<ShadowBounds, 2> bounds{};
};

// Each triangle receives density * (density + 1) / 2 points, so density 12 gives 78 on each of the
// four and 312 in all. `shift` moves the bank and the second actor along x and leaves the rest in
// place, which yields a different grid of the same shape. The density must be at least 2, because
// the fourth point is edited below.
Grid MakeGrid(int density, float shift = 0.0f) {
    Grid grid;
    grid.surfaces = {
        Triangle({-150.0f, 0.0f, -150.0f}, {-150.0f, 0.0f, 250.0f}, {250.0f, 0.0f, -150.0f}),
        Triangle({-60.0f + shift, 0.0f, 40.0f}, {0.0f + shift, 80.0f, 20.0f}, {60.0f + shift, 0.0f, 40.0f}),
        Triangle({30.0f, 0.0f, -50.0f}, {30.0f, 0.0f, 50.0f}, {40.0f, 60.0f, 0.0f}),
        Triangle({1000.0f, 0.0f, 1000.0f}, {1000.0f, 0.0f, 1050.0f}, {1050.0f, 0.0f, 1000.0f}),
    };
    for (std::uint32_t s = 0; s < grid.surfaces.size(); ++s) {
        const GrassShadowSurface& surface = grid.surfaces[s];
        for (int i = 0; i < density; ++i) {
            // The inner loop shortens as i grows, which fills a triangle and not a square. With
            // the offset of 0.3 the two weights sum to at most (density - 0.4) / density, for
            // example 11.6 / 12, so each point lies strictly inside its triangle and off its
            // edges.
            for (int j = 0; i + j < density; ++j) {
                const float w1 = (static_cast<float>(i) + 0.3f) / static_cast<float>(density);
                const float w2 = (static_cast<float>(j) + 0.3f) / static_cast<float>(density);
                GrassShadowGridPoint point;
                for (int k = 0; k < 3; ++k) {
                    point.position[k] =
                        surface.p0[k] + (surface.p1[k] - surface.p0[k]) * w1 + (surface.p2[k] - surface.p0[k]) * w2;
                    point.normal[k] = surface.normal[k];
                }
                // Links the point to its triangle. ExpectKnownVisibility uses it to look up which
                // patches cover that triangle.
                point.surface = s;
                grid.points.push_back(point);
            }
        }
    }
    grid.points[3].normal = {0.0f, 0.0f, 0.0f};  // no receiver basis
    for (std::uint32_t i = 0; i < grid.points.size(); ++i) {
        // The second index wraps, so the last point refers back to point 0 and no reference runs
        // past the end. There is one reference per point, which the size checks rely on only
        // through the vector's own size.
        grid.references.push_back({i, (i + 1) % static_cast<std::uint32_t>(grid.points.size()), 0.25f});
    }
    grid.bounds[0] = ShadowBounds{{-10.0f, 0.0f, -10.0f}, {10.0f, 30.0f, 10.0f}, true};
    // Moves with the bank under `shift`, so a shifted grid changes the actors as well as the
    // points.
    grid.bounds[1] = ShadowBounds{{20.0f + shift, 0.0f, -20.0f}, {60.0f + shift, 40.0f, 20.0f}, true};
    return grid;
}

EffectGeometryProviderPlan DeclaringPlan() {
    EffectGeometryProviderPlan plan;
    plan.valid = true;
    // The mask has one bit per resource. The one being shifted must be 64 bits wide, because one
    // of the two resources uses bit 32, as the cases in MissingInputs show, and shifting a 32-bit
    // value that far is undefined.
    plan.readMask = (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowMapHistory)) |
                    (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowDepthHistory));
    return plan;
}

// The direction toward the light of every test snapshot: above, a little to +x and +z.
Vec3 TowardLight() {
    // Shared by the snapshots and by Refine. The pass and the CPU reference must see the same
    // direction, or their patches and lattice addresses could not be compared.
    return Normalize({0.3f, 1.0f, 0.2f});
}

// What the pass must have refined: the grid's bounds when the shadow is of this frame, none otherwise.
GrassShadowRefinement Refine(const Grid& grid, bool currentShadow) {
    // Works on a copy, so the caller's grid keeps its bounds for later calls. For a shadow of an
    // earlier frame the copy is reset to default boxes, which is expected to leave no patches.
    std::array<ShadowBounds, 2> bounds = grid.bounds;
    if (!currentShadow) {
        bounds = {};
    }
    GrassShadowRefinement refinement;
    BuildGrassShadowRefinement(grid.surfaces, bounds, TowardLight(), refinement);
    return refinement;
}

// Handles that are never dereferenced, for the decision alone.
template <typename Handle>
Handle Fake(std::uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

// Sets each field the input check looks at to a usable value, so a test can break one thing and
// know what caused the refusal. The handles serve only the pure check. GridRig::Snapshot replaces
// them before any GPU work.
NriDirectionalShadowHistorySnapshot UsableSnapshot(std::uint64_t frame) {
    NriDirectionalShadowHistorySnapshot snapshot;
    snapshot.atlas = Fake<VkImage>(0x10);
    snapshot.atlasView = Fake<VkImageView>(0x20);
    snapshot.receiverSampler = Fake<VkSampler>(0x30);
    snapshot.displayedLayoutView = Fake<VkImageView>(0x40);
    snapshot.olderLayoutView = Fake<VkImageView>(0x50);
    snapshot.layout.levelCount = 1;
    snapshot.layout.resolution = kResolution;
    snapshot.layout.maximumDistance = 4000.0f;
    auto older = std::make_shared<RendererDuomar::PicaDirectionalShadowOlderLayout>();
    // Copies the layout as filled in so far, so the level count has to be set above. That count of
    // 1 is what the known receiver reads from layouts[1], and it yields the 1 / 16 in both
    // expected sums.
    older->layout = snapshot.layout;
    older->column = kOlderColumn;
    snapshot.olderLayout = older;
    // Half way between the two layouts, so the older one counts as blended in and its atlas view
    // is required. At weight 1 the check accepts a snapshot without that view.
    snapshot.weight = 0.5f;
    snapshot.layoutsAcross = 3;
    snapshot.displayedColumn = kDisplayedColumn;
    snapshot.lightDirection = TowardLight();
    snapshot.frameId = frame;
    snapshot.strength = 1.0f;
    return snapshot;
}

// Each way a receiver input can be missing, applied to a usable plan and snapshot of frame 20.
struct MissingInput {
    const char* label;
    // Changes exactly one input of the plan or snapshot it is given. Callers pass fresh copies, so
    // the cases do not add up.
    std::function<void(EffectGeometryProviderPlan&, NriDirectionalShadowHistorySnapshot&)> apply;
};

// Used twice: against the pure check and against Execute on a real device, so both have to refuse
// the same inputs. The bits 10 and 32 are written as literals and must stay equal to the two
// EffectResource values in DeclaringPlan. Otherwise a case would clear an unrelated bit and the
// plan would remain complete.
std::vector<MissingInput> MissingInputs() {
    using Plan = EffectGeometryProviderPlan;
    using Snapshot = NriDirectionalShadowHistorySnapshot;
    return {
        {"plan not compiled", [](Plan& p, Snapshot&) { p.valid = false; }},
        {"no read of the shadow map history", [](Plan& p, Snapshot&) { p.readMask &= ~(std::uint64_t{1} << 10); }},
        {"no read of the shadow depth history", [](Plan& p, Snapshot&) { p.readMask &= ~(std::uint64_t{1} << 32); }},
        {"no composed atlas", [](Plan&, Snapshot& s) { s.atlas = VK_NULL_HANDLE; }},
        {"no composed view", [](Plan&, Snapshot& s) { s.atlasView = VK_NULL_HANDLE; }},
        {"no sampler", [](Plan&, Snapshot& s) { s.receiverSampler = VK_NULL_HANDLE; }},
        {"never rendered", [](Plan&, Snapshot& s) { s.frameId = 0; }},
        {"rendered for a later frame", [](Plan&, Snapshot& s) { s.frameId = 21; }},
        {"no levels", [](Plan&, Snapshot& s) { s.layout.levelCount = 0; }},
        {"no view of the current layout's atlas", [](Plan&, Snapshot& s) { s.displayedLayoutView = VK_NULL_HANDLE; }},
        {"no view of the blended older layout's atlas", [](Plan&, Snapshot& s) { s.olderLayoutView = VK_NULL_HANDLE; }},
        {"no strength", [](Plan&, Snapshot& s) { s.strength = 0.0f; }},
        {"negative strength", [](Plan&, Snapshot& s) { s.strength = -1.0f; }},
    };
}

TEST(GrassShadowGridPass, ProgramCompilesWithTheRenderersReceiverLibrary) {
    const std::string source = BuildGrassShadowGridComputeShader();
    // Searching backward from position 0 can match only at the start, so this is a prefix test.
    // GLSL wants #version before anything else, and the define has to come ahead of the receiver
    // library, whose text can depend on it.
    EXPECT_EQ(source.rfind("#version 450\n#define PICA_VSM_LAYOUT_ATLASES\n", 0), 0u);
    const std::size_t library = source.find(PicaDirectionalShadowLightingDeclarations());
    const std::size_t shared = source.find(kGrassShadowRefinementShader);
    ASSERT_NE(library, std::string::npos);
    ASSERT_NE(shared, std::string::npos);
    EXPECT_LT(library, shared);
    EXPECT_TRUE(vk::CompilesToValidSpirv(source, vk::ShaderStage::Compute, "grass_shadow_grid.comp"));
    // Compiles the substitute receiver on its own, so an error in that GLSL shows up here and not
    // as a puzzling failure in the device tests.
    EXPECT_TRUE(vk::CompilesToValidSpirv(BuildGrassShadowGridComputeShader(kKnownReceiver), vk::ShaderStage::Compute,
                                         "grass_shadow_grid_known.comp"));
    // The shared declarations stand alone in any program that includes them.
    const std::string blade = "#version 450\n" + std::string(kGrassShadowRefinementShader) +
                              "layout(set=0,binding=4,std430) readonly buffer V { GrassShadowVisibility v[]; };\n"
                              "layout(set=0,binding=7,std430) readonly buffer P { GrassShadowPatch p[]; };\n"
                              "layout(location=0) out vec2 plane;\n"
                              "void main() { plane = grass_shadow_plane(p[0].a.xyz, floatBitsToUint(p[0].normal.w))"
                              " * v[0].visibility; gl_Position = vec4(0.0); }\n";
    // Uses the vertex stage on purpose: the shared declarations must not depend on anything that
    // exists only in a compute shader or in the receiver library.
    EXPECT_TRUE(vk::CompilesToValidSpirv(blade, vk::ShaderStage::Vertex, "grass_shadow_shared.vert"));
}

TEST(GrassShadowGridPass, StorageLimitsAreCheckedFromTheCounts) {
    struct Case {
        std::uint64_t points, references, limit;
        const char* error;  // null: accepted
    };
    const char* range = "grass shadow grid exceeds device storage range";
    const char* addressing = "grass shadow grid exceeds uint32 addressing";
    // A point counts 32 bytes and a reference 12, each list held to the limit by itself: 1000 * 32
    // = 32,000 just fits, as does 2666 * 12 = 31,992. At the addressing edge, 0xFFFFEFFF + 4096 is
    // the largest uint32 and one more point is refused. For 2^62 points the byte size would wrap
    // to 0 in 64 bits, so a plain multiplication would let it through.
    const Case cases[] = {
        {1000, 2000, 32000, nullptr},
        {1001, 10, 32000, range},
        {10, 2667, 32000, range},  // 32,004 bytes of references
        {10, 2666, 32000, nullptr},
        {0xFFFFEFFFull, 1, 1ull << 40, nullptr},  // 2^32 - 4097 points
        {0xFFFFF000ull, 1, 1ull << 40, addressing},
        {0xFFFFF000ull, 1, 1ull << 20, range},  // the range is checked first
        {1ull << 62, 1, ~0ull, range},          // no overflow of the byte size
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.points) + " points, " + std::to_string(c.references) + " refs";
        if (c.error == nullptr) {
            EXPECT_NO_THROW(CheckGrassShadowGridStorage(c.points, c.references, c.limit)) << label;
            continue;
        }
        // Reaching ADD_FAILURE means nothing was thrown. Only runtime_error is caught, so an
        // exception of an unrelated type still fails the test. The text is checked as well,
        // because two different limits throw the same type.
        try {
            CheckGrassShadowGridStorage(c.points, c.references, c.limit);
            ADD_FAILURE() << label << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error) << label;
        }
    }

    struct Refined {
        std::uint64_t surfaces, patches, coarse, refined, limit;
        bool accepted;
    };
    // Three sizes are held to the limit separately: 8 bytes per surface, 112 per patch and 8 per
    // visibility value. So 500 + 4096 values need exactly 4596 * 8 bytes and one more coarse point
    // is refused, 4001 surfaces need 32,008 bytes against 32,000, and two patches need 224 against
    // 223.
    const Refined refined[] = {
        {100, 10, 500, 4096, 4596 * 8, true},
        {100, 10, 501, 4096, 4596 * 8, false},
        {4000, 0, 1, 0, 32000, true},
        {4001, 0, 1, 0, 32000, false},
        {1, 0, 1, 0, 111, false},  // an empty refinement still needs room for one patch
        {1, 1, 1, 0, 112, true},
        {1, 2, 1, 0, 223, false},
    };
    for (const Refined& c : refined) {
        const std::string label = std::to_string(c.surfaces) + "/" + std::to_string(c.patches) + "/" +
                                  std::to_string(c.coarse) + "/" + std::to_string(c.refined);
        if (c.accepted) {
            EXPECT_NO_THROW(CheckGrassRefinedShadowGridStorage(c.surfaces, c.patches, c.coarse, c.refined, c.limit))
                << label;
            continue;
        }
        try {
            CheckGrassRefinedShadowGridStorage(c.surfaces, c.patches, c.coarse, c.refined, c.limit);
            ADD_FAILURE() << label << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "grass refined shadow grid exceeds device storage range") << label;
        }
    }

    // A group count times the 64 invocations of a group. The result must remain a multiple of 64
    // that fits uint32: (2^26 - 1) * 64 is 0xFFFFFFC0, and larger group counts are held at that
    // value instead of wrapping to 0.
    EXPECT_EQ(GrassShadowGridInvocationLimit(65535), 65535u * 64u);
    EXPECT_EQ(GrassShadowGridInvocationLimit(1), 64u);
    EXPECT_EQ(GrassShadowGridInvocationLimit((1u << 26) - 1), 0xFFFFFFC0u);
    EXPECT_EQ(GrassShadowGridInvocationLimit(1u << 26), 0xFFFFFFC0u);  // 2^32 does not fit
    EXPECT_EQ(GrassShadowGridInvocationLimit(0xFFFFFFFFu), 0xFFFFFFC0u);
}

TEST(GrassShadowGridPass, ReceiverInputsNeedTheDeclaredHistoryAndAUsableSnapshot) {
    const EffectGeometryProviderPlan plan = DeclaringPlan();
    EXPECT_TRUE(GrassShadowGridReceiverInputsDeclared(plan, UsableSnapshot(20), 20));
    EXPECT_TRUE(GrassShadowGridReceiverInputsDeclared(plan, UsableSnapshot(12), 20));  // an older shadow serves
    for (const MissingInput& input : MissingInputs()) {
        // Copies for each case, so a change made by one does not carry over to the next.
        EffectGeometryProviderPlan p = plan;
        NriDirectionalShadowHistorySnapshot s = UsableSnapshot(20);
        input.apply(p, s);
        EXPECT_FALSE(GrassShadowGridReceiverInputsDeclared(p, s, 20)) << input.label;
    }
    // The older layout's own atlas is needed only while it is blended in.
    const auto without = [](auto change) {
        // Starts without the older view, which is refused as long as the older layout is blended
        // in. Each change below takes away that need in its own way: full weight, no older layout,
        // or an older layout without levels.
        NriDirectionalShadowHistorySnapshot s = UsableSnapshot(20);
        s.olderLayoutView = VK_NULL_HANDLE;
        change(s);
        return s;
    };
    EXPECT_TRUE(GrassShadowGridReceiverInputsDeclared(
        plan, without([](NriDirectionalShadowHistorySnapshot& s) { s.weight = 1.0f; }), 20));
    EXPECT_TRUE(GrassShadowGridReceiverInputsDeclared(
        plan, without([](NriDirectionalShadowHistorySnapshot& s) { s.olderLayout = nullptr; }), 20));
    EXPECT_TRUE(GrassShadowGridReceiverInputsDeclared(
        plan, without([](NriDirectionalShadowHistorySnapshot& s) {
            auto older = std::make_shared<RendererDuomar::PicaDirectionalShadowOlderLayout>();
            s.olderLayout = older;  // no levels
        }),
        20));
}

// The headless device, the pass over a compiler that answers the grid program with the known receiver's
// SPIR-V (or compiles the real one), three 1 x 1 atlases holding their markers, and readbacks.
class GridRig {
public:
    // Returns early without a usable device and leaves the handles null, so a test has to assert
    // Valid() before anything else. Failures in here are reported with EXPECT, because the fatal
    // ASSERT macros cannot return from a constructor.
    explicit GridRig(bool knownReceiver)
        : device_({.synchronizationValidation = true, .rendererFeatures = true}), commands_(device_) {
        if (!device_.Valid()) {
            return;
        }
        if (knownReceiver) {
            EXPECT_TRUE(vk::CompilesToValidSpirv(BuildGrassShadowGridComputeShader(kKnownReceiver),
                                                 vk::ShaderStage::Compute, "grass_shadow_grid_known.comp", &known_));
            const std::string real = BuildGrassShadowGridComputeShader();
            // The pass still asks for the real program. The hook recognises that exact source and
            // answers with the known receiver's SPIR-V, and any other source gets an empty span.
            // The source is captured by value because the hook outlives this block. The span
            // points into known_ and the hook holds `this`, so the rig must stay where it was
            // built.
            compiler_.aot_source = [this, real](std::string_view source, Renderer::SpirvStage) {
                return source == real ? std::span<const std::uint32_t>(known_) : std::span<const std::uint32_t>();
            };
        }
        composed_ = Atlas(kComposedMarker);
        displayed_ = Atlas(kDisplayedMarker);
        older_ = Atlas(kOlderMarker);
        auto sampler = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        // With nearest filtering and clamping, every coordinate of a 1 x 1 atlas returns its
        // marker unchanged, so the expected sums need no allowance for filtering.
        sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
        sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        CheckVk(vkCreateSampler(device_.Device(), &sampler, nullptr, &sampler_), "vkCreateSampler");
    }
    ~GridRig() {
        if (!device_.Valid()) {
            return;
        }
        // Nothing may be destroyed while submitted work can still use it, so the wait comes ahead
        // of all the destruction below.
        vkDeviceWaitIdle(device_.Device());
        // Called explicitly because `pass` is declared ahead of device_ and is therefore destroyed
        // after it. Its Vulkan objects have to be released while the device still exists.
        pass.Shutdown();
        DestroyBuffer(device_.Device(), readback_);
        vkDestroySampler(device_.Device(), sampler_, nullptr);
        for (vk::HeadlessImage* image : {&composed_, &displayed_, &older_}) {
            vk::DestroyHeadlessImage(device_, *image);
        }
    }

    bool Valid() const { return device_.Valid(); }
    // Kept out of the constructor so that the refusal test can call Execute on a pass that has not
    // been initialised.
    void Initialize() { pass.Initialize(device_.PhysicalDevice(), device_.Device(), compiler_, VK_NULL_HANDLE); }

    // Replaces the placeholder handles with the rig's own objects. Each atlas view shows a
    // different marker, which lets a result reveal which view was bound. The rig must outlive
    // every use of the snapshot, since it holds plain handles.
    NriDirectionalShadowHistorySnapshot Snapshot(std::uint64_t frame) const {
        NriDirectionalShadowHistorySnapshot snapshot = UsableSnapshot(frame);
        snapshot.atlas = composed_.image;
        snapshot.atlasView = composed_.view;
        snapshot.receiverSampler = sampler_;
        snapshot.displayedLayoutView = displayed_.view;
        snapshot.olderLayoutView = older_.view;
        return snapshot;
    }

    void Submit(const std::function<void(VkCommandBuffer)>& record) { commands_.Submit(record); }

    // Passes a plan that declares both history reads. A test that needs an incomplete plan has to
    // call pass.Execute directly.
    GrassShadowGridResult Execute(VkCommandBuffer cmd, std::uint64_t frame, std::uint64_t identity, const Grid& grid,
                                  const NriDirectionalShadowHistorySnapshot& snapshot) {
        return pass.Execute(cmd, static_cast<std::uint32_t>(frame), frame, identity, grid.points, grid.references,
                            grid.surfaces, grid.bounds, DeclaringPlan(), snapshot);
    }

    // Reads results in a submission of its own, so it must be called after the one that recorded
    // Execute. The readback buffer is shared between calls, which is why the values are copied out
    // before returning.
    std::vector<GrassShadowVisibility> Visibility(const GrassShadowGridResult& result) {
        const VkDeviceSize bytes = result.visibilitySize;
        EnsureBuffer(device_.PhysicalDevice(), device_.Device(), readback_, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, nullptr);
        Submit([&](VkCommandBuffer cmd) {
            // The values were written by an earlier submission. Without this dependency the copy
            // could read stale data, and the wide source scope avoids naming the stage that wrote
            // them.
            auto before = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            before.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
            before.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &before,
                                 0, nullptr, 0, nullptr);
            const VkBufferCopy copy{0, 0, bytes};
            vkCmdCopyBuffer(cmd, result.visibilityBuffer, readback_.buffer, 1, &copy);
            // Makes the copy's writes visible to the CPU. Host-coherent memory removes the need
            // for a manual invalidate but not for this barrier. Reading the mapping right
            // afterwards also relies on Submit returning only when the work is done.
            auto after = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            after.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            after.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &after, 0,
                                 nullptr, 0, nullptr);
        });
        std::vector<GrassShadowVisibility> out(bytes / sizeof(GrassShadowVisibility));
        std::memcpy(out.data(), readback_.mapped, out.size() * sizeof(GrassShadowVisibility));
        return out;
    }

    GrassShadowGridPass pass;

private:
    // Clears the image to its marker and leaves it readable by compute shaders. It submits work,
    // so device_ and commands_ must already be constructed.
    vk::HeadlessImage Atlas(float marker) {
        vk::HeadlessImage image = vk::MakeHeadlessImage(device_, VK_FORMAT_R32_SFLOAT, {1, 1},
                                                        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                                        VK_IMAGE_ASPECT_COLOR_BIT);
        Submit([&](VkCommandBuffer cmd) {
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image.image;
            barrier.subresourceRange = range;
            // An undefined old layout lets the driver drop the former contents, which is fine
            // because the clear writes the whole image.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                                 0, nullptr, 1, &barrier);
            VkClearColorValue color{};
            color.float32[0] = marker;
            vkCmdClearColorImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
            // The same barrier structure is reused, so image, range and queue families carry over
            // and only layouts and access masks change. The new layout must be the one the pass
            // samples in, and the clear must finish before a shader reads.
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        });
        return image;
    }

    // Declared ahead of commands_, which is built from it. Members are destroyed in reverse order,
    // so the command objects go first.
    vk::HeadlessLavapipeDevice device_;
    vk::HeadlessCommands commands_;
    Renderer::CachedPassShaderCompiler compiler_;
    std::vector<std::uint32_t> known_;
    vk::HeadlessImage composed_, displayed_, older_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    GrassGpuBuffer readback_;
};

// Every point of the result against the known receiver: coarse points with `coarseSet`, lattice points
// with set A at the place the program must put them. Returns how many lattice points lay outside their
// triangle.
std::uint32_t ExpectKnownVisibility(const std::vector<GrassShadowVisibility>& got, const Grid& grid,
                                    const GrassShadowRefinement& refinement, float coarseSet,
                                    const std::string& label) {
    const std::size_t coarse = grid.points.size();
    EXPECT_EQ(got.size(), coarse + refinement.totalPoints) << label;
    // Stops here on a size mismatch, since the loops below index `got` by the expected counts and
    // would read past its end.
    if (got.size() != coarse + refinement.totalPoints) return 0;
    for (std::size_t i = 0; i < coarse; ++i) {
        const GrassShadowGridPoint& point = grid.points[i];
        EXPECT_NEAR(got[i].visibility, KnownVisibility(point.position, point.normal, coarseSet), 1e-4f)
            << label << " coarse " << i;
        const auto& ids = refinement.coverage[point.surface];
        // Two patch ids share one word, the first in the low half and the second in the high half.
        // Ids 2 and 5, for example, give 2 + 5 * 65536 = 327682. The ids belong to the triangle,
        // so all its points expect the same word.
        EXPECT_EQ(got[i].patches, ids[0] | (ids[1] << 16)) << label << " coarse " << i;
        // One wrong term usually spoils every point, so the check ends at the first failure. It
        // also sees failures recorded earlier in the same test.
        if (::testing::Test::HasFailure()) return 0;
    }
    std::uint32_t outside = 0;
    for (std::size_t p = 0; p < refinement.patches.size(); ++p) {
        const GrassShadowRefinementPatch& patch = refinement.patches[p];
        // Only the previous patch is compared, so patches that share a lattice are skipped when
        // they follow each other. The first of such a run supplies the triangle on which the
        // positions are evaluated.
        if (p > 0 && refinement.patches[p - 1].address == patch.address) continue;  // a shared lattice
        const std::uint32_t width = patch.address[1];
        for (std::uint32_t local = 0; local < width * patch.address[2]; ++local) {
            // The lattice is stored row by row: in a lattice 5 points wide, point 7 is column 2 of
            // row 1. With a spacing of 4 and a start at 10, its u is 10 + 2 * 4 = 18. The spacing
            // travels in the fourth component of corner a.
            const float u = patch.grid[0] + static_cast<float>(local % width) * patch.a[3];
            const float v = patch.grid[1] + static_cast<float>(local / width) * patch.a[3];
            const SurfacePoint where = GrassShadowSurfacePoint(patch, u, v);
            outside += where.inside ? 0 : 1;
            // Lattice values follow all coarse values in one buffer, and a patch's address counts
            // from the first lattice point. Leaving out the coarse count would compare against
            // values of the grid points.
            const std::size_t index = coarse + patch.address[0] + local;
            EXPECT_NEAR(got[index].visibility, KnownVisibility(where.position, Xyz(patch.normal), kSetA), 1e-4f)
                << label << " patch " << p << " point " << local << " at " << u << "," << v;
            EXPECT_EQ(got[index].patches, 0u) << label;
            if (::testing::Test::HasFailure()) return outside;
        }
    }
    return outside;
}

TEST(GrassShadowGridPass, VisibilityEqualsTheReceiverAtEveryCoarseAndLatticePoint) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_shadow_grid_cpu_oracle_lavapipe");
    GridRig rig(true);
    ASSERT_TRUE(rig.Valid());
    ASSERT_NO_THROW(rig.Initialize());
    ASSERT_TRUE(rig.pass.Available());
    const Grid grid = MakeGrid(12);

    GrassShadowGridResult result;
    // Only recording happens inside the callback, but `result` already carries the counts and
    // sizes, because these come from the CPU side. The visibility values exist once Submit has
    // run.
    rig.Submit([&](VkCommandBuffer cmd) { result = rig.Execute(cmd, 40, 7, grid, rig.Snapshot(40)); });
    const GrassShadowRefinement refinement = Refine(grid, true);
    ASSERT_GT(refinement.patches.size(), 2u);
    EXPECT_EQ(result.coarsePoints, grid.points.size());
    EXPECT_EQ(result.refinedPoints, refinement.totalPoints);
    EXPECT_GT(result.refinedPoints, 0u);
    EXPECT_EQ(result.patchCount, refinement.patches.size());
    EXPECT_EQ(result.spacing, refinement.spacing);
    EXPECT_EQ(result.patchesSize, refinement.patches.size() * 112u);
    EXPECT_EQ(result.referencesSize, grid.references.size() * 12u);
    EXPECT_EQ(result.visibilitySize, (grid.points.size() + refinement.totalPoints) * 8u);
    EXPECT_EQ(result.staticBytes, grid.points.size() * 32u + grid.references.size() * 12u);
    // Twice the std140 size of the receiver block declared in kKnownReceiver: four vectors take 64
    // bytes, the matrix 64 and the two layouts 2 * 2,800, which makes 5,728.
    EXPECT_GE(result.frameBytes, 11456u);
    const std::uint32_t outside = ExpectKnownVisibility(rig.Visibility(result), grid, refinement, kSetB, "frame 40");
    EXPECT_GT(outside, 0u) << "some lattice points must fall beside their triangle";

    // The slot comes round with the same points: nothing static is uploaded, the actors moved.
    const Grid moved = [&] {
        // Moves both ends of the first actor's box by 30 along x, so its size stays the same. The
        // points and the identity are untouched, so only the refinement has to change.
        Grid g = grid;
        g.bounds[0].min[0] += 30.0f;
        g.bounds[0].max[0] += 30.0f;
        return g;
    }();
    rig.Submit([&](VkCommandBuffer cmd) { result = rig.Execute(cmd, 42, 7, moved, rig.Snapshot(42)); });
    EXPECT_EQ(result.staticBytes, 0u);
    ExpectKnownVisibility(rig.Visibility(result), moved, Refine(moved, true), kSetB, "frame 42");

    // A shadow of an earlier frame: the grid still gets its visibility, the actors' bounds do not count.
    rig.Submit([&](VkCommandBuffer cmd) { result = rig.Execute(cmd, 44, 7, grid, rig.Snapshot(43)); });
    // No patches remain, yet the patch buffer still has the size of one, 112 bytes, so there is
    // something to bind. The coarse points are evaluated all the same.
    EXPECT_EQ(result.refinedPoints, 0u);
    EXPECT_EQ(result.patchCount, 0u);
    EXPECT_EQ(result.patchesSize, 112u);
    EXPECT_EQ(result.spacing, 4.0f);
    ExpectKnownVisibility(rig.Visibility(result), grid, Refine(grid, false), kSetB, "stale shadow");
}

TEST(GrassShadowGridPass, ChunkedDispatchesAndTwoCallsInOneFrameKeepTheirResults) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_shadow_grid_chunks_lavapipe");
    GridRig rig(true);
    ASSERT_TRUE(rig.Valid());
    ASSERT_NO_THROW(rig.Initialize());
    const Grid grid = MakeGrid(14);
    GrassShadowGridResult whole;
    rig.Submit([&](VkCommandBuffer cmd) { whole = rig.Execute(cmd, 8, 3, grid, rig.Snapshot(8)); });
    const GrassShadowRefinement reference = Refine(grid, true);
    const std::vector<GrassShadowVisibility> expected = rig.Visibility(whole);
    ExpectKnownVisibility(expected, grid, reference, kSetB, "one dispatch per range");

    // 192 and 100 invocations per dispatch: many chunks, some ending inside a work group.
    for (const std::uint32_t limit : {192u, 100u}) {
        // Density 14 gives 420 coarse points, so a limit of 192 needs at least 3 dispatches and
        // 100 at least 5. Since 100 is 64 + 36, a chunk can also end part way through a work
        // group, where a wrong offset would skip or repeat points.
        rig.pass.LimitInvocationsPerDispatch(limit);
        GrassShadowGridResult chunked;
        rig.Submit(
            [&](VkCommandBuffer cmd) { chunked = rig.Execute(cmd, 10 + limit, 3, grid, rig.Snapshot(10 + limit)); });
        const std::vector<GrassShadowVisibility> got = rig.Visibility(chunked);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Compared exactly, without tolerance: splitting the work must not alter where a point
            // is placed or what it reads.
            EXPECT_EQ(got[i].visibility, expected[i].visibility) << limit << " point " << i;
            EXPECT_EQ(got[i].patches, expected[i].patches) << limit << " point " << i;
            if (HasFailure()) return;
        }
    }
    rig.pass.LimitInvocationsPerDispatch(0);

    // Two render targets in one frame: other points and other actors, one command buffer.
    const Grid other = MakeGrid(9, 25.0f);
    GrassShadowGridResult first, second;
    rig.Submit([&](VkCommandBuffer cmd) {
        // Both calls are recorded before either runs. If they shared buffers, the second call's
        // uploads would overwrite the first call's input before the GPU had read it. The different
        // identities keep the two point sets apart.
        first = rig.Execute(cmd, 600, 3, grid, rig.Snapshot(600));
        second = rig.Execute(cmd, 600, 4, other, rig.Snapshot(600));
    });
    EXPECT_NE(first.visibilityBuffer, second.visibilityBuffer);
    EXPECT_NE(first.referencesBuffer, second.referencesBuffer);
    EXPECT_NE(first.patchesBuffer, second.patchesBuffer);
    EXPECT_GT(second.staticBytes, 0u);  // a record of its own, with its own points
    // Read only after both calls have run, so it also shows that the second left the first one's
    // results alone.
    ExpectKnownVisibility(rig.Visibility(first), grid, reference, kSetB, "first call");
    ExpectKnownVisibility(rig.Visibility(second), other, Refine(other, true), kSetB, "second call");
}

TEST(GrassShadowGridPass, CoarsePointsReadTheComposedAtlasWhenAsked) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_shadow_grid_composed_lavapipe");
    GridRig rig(true);
    ASSERT_TRUE(rig.Valid());
    ASSERT_NO_THROW(rig.Initialize());
    const Grid grid = MakeGrid(10);
    GrassShadowGridResult result;
    rig.Submit([&](VkCommandBuffer cmd) { result = rig.Execute(cmd, 5, 1, grid, rig.Snapshot(5)); });
    EXPECT_GT(result.refinedPoints, 0u);
    // Expects set A for the coarse points, where the other tests expect set B. Values from the
    // layouts' own atlases would be 0.375 too high.
    ExpectKnownVisibility(rig.Visibility(result), grid, Refine(grid, true), kSetA, "composed coarse points");
}

TEST(GrassShadowGridPass, MissingReceiverInputsRefuseTheInvocation) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_shadow_grid_refusals_lavapipe");
    GridRig rig(false);  // the renderer's own receiver library
    ASSERT_TRUE(rig.Valid());
    const Grid grid = MakeGrid(6);
    // The exception is caught inside the recording callback, so the command buffer is still
    // finished and submitted normally and the rig can be used for the next case.
    const auto expectRefused = [&](const std::string& label, const std::function<void(VkCommandBuffer)>& call) {
        rig.Submit([&](VkCommandBuffer cmd) {
            try {
                call(cmd);
                ADD_FAILURE() << label << " accepted";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), kMissing) << label;
            }
        });
    };
    // Has to run ahead of Initialize below, since afterwards the same call is accepted.
    expectRefused("not initialised", [&](VkCommandBuffer cmd) { rig.Execute(cmd, 20, 1, grid, rig.Snapshot(20)); });
    ASSERT_NO_THROW(rig.Initialize());

    for (const MissingInput& input : MissingInputs()) {
        expectRefused(input.label, [&](VkCommandBuffer cmd) {
            EffectGeometryProviderPlan plan = DeclaringPlan();
            NriDirectionalShadowHistorySnapshot snapshot = rig.Snapshot(20);
            input.apply(plan, snapshot);
            // Calls the pass directly, because the rig's helper would put a complete plan in place
            // of the altered one.
            rig.pass.Execute(cmd, 0, 20, 1, grid.points, grid.references, grid.surfaces, grid.bounds, plan, snapshot);
        });
    }
    const struct {
        const char* label;
        std::function<void(Grid&, std::uint64_t&)> apply;
    } frameInputs[] = {
        {"no points", [](Grid& g, std::uint64_t&) { g.points.clear(); }},
        {"no references", [](Grid& g, std::uint64_t&) { g.references.clear(); }},
        {"no surfaces", [](Grid& g, std::uint64_t&) { g.surfaces.clear(); }},
        {"no static identity", [](Grid&, std::uint64_t& identity) { identity = 0; }},
    };
    for (const auto& input : frameInputs) {
        expectRefused(input.label, [&](VkCommandBuffer cmd) {
            // Starts from a valid grid and an identity of 1, so the one thing the case changes is
            // the only possible reason for the refusal.
            Grid g = grid;
            std::uint64_t identity = 1;
            input.apply(g, identity);
            rig.Execute(cmd, 20, identity, g, rig.Snapshot(20));
        });
    }
    expectRefused("no command buffer",
                  [&](VkCommandBuffer) { rig.Execute(VK_NULL_HANDLE, 20, 1, grid, rig.Snapshot(20)); });

    // With every input the real receiver runs; its answers are visibilities.
    GrassShadowGridResult result;
    // Runs on the pass that has just refused every case above, which shows that a refusal leaves
    // it usable.
    rig.Submit([&](VkCommandBuffer cmd) { result = rig.Execute(cmd, 20, 1, grid, rig.Snapshot(20)); });
    const std::vector<GrassShadowVisibility> got = rig.Visibility(result);
    ASSERT_EQ(got.size(), grid.points.size() + result.refinedPoints);
    for (const GrassShadowVisibility& value : got) {
        // A NaN fails both comparisons and is reported too. The range fits the renderer's own
        // receiver only: the known receiver's values are sums that can exceed 1.
        EXPECT_TRUE(value.visibility >= 0.0f && value.visibility <= 1.0f) << value.visibility;
    }
}

}  // namespace
}  // namespace Frelk::Wexor::shadow_grid_pass_test
