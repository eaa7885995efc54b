// The CPU work of a PBR draw with seam softening: its material block, and the seam resolve of a cached,
// skinned 2,000-triangle geometry (a 50 x 20 quad grid cut into five UV charts), with unchanged uniforms
// and with a bone register that changes every draw. Targets, same run: 1,000 unchanged resolves with their
// blocks under 1% of a 60 Hz frame (167 us); the unchanged resolve at least ten times cheaper than the
// refreshing one. An iteration is a batch of draws (1,000 unchanged, or 10 that each move the bone);
// each case reports its time per draw and the share of the frame that 1,000 such draws take.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "frelk/wexor/shadows/PicaPbrUniforms.h"
#include "tests/frelk/wexor/shadows/support/ShadowGeometryFixtures.h"

namespace {

using namespace shadow_geometry_test;

constexpr double kFrameNanoseconds = 1e9 / 60.0;
constexpr std::uint8_t kTexcoordInput = 5;
constexpr std::uint32_t kColumns = 50;
constexpr std::uint32_t kRows = 20;
constexpr std::uint32_t kChartColumns = 10;

// Grid points get one vertex per chart they border, so every chart boundary is a UV seam.
PackedGeometry Grid() {
    std::vector<FixtureAttribute> attributes = {
        {kPositionInput, {}}, {kNormalInput, {}}, {kTexcoordInput, {}}, {kBoneIndexInput, {}}};
    std::vector<std::vector<std::uint16_t>> vertexOf((kColumns + 1) * (kRows + 1));
    const auto vertex = [&](std::uint32_t x, std::uint32_t y, std::uint32_t chart) {
        std::vector<std::uint16_t>& copies = vertexOf[y * (kColumns + 1) + x];
        const std::uint32_t first = x == 0 ? 0 : (x - 1) / kChartColumns;
        const std::uint32_t slot = chart - first;
        while (copies.size() <= slot) {
            const std::uint32_t c = first + static_cast<std::uint32_t>(copies.size());
            copies.push_back(static_cast<std::uint16_t>(attributes[0].values.size()));
            attributes[0].values.push_back({float(x), float(y), 0.0f, 1.0f});
            attributes[1].values.push_back({0.0f, 0.0f, 1.0f, 0.0f});
            attributes[2].values.push_back({0.02f * float(x) + 0.1f * float(c), 0.05f * float(y), 0.0f, 1.0f});
            attributes[3].values.push_back({0.0f, 0.0f, 0.0f, 0.0f});
        }
        return copies[slot];
    };
    std::vector<std::uint16_t> indices;
    for (std::uint32_t y = 0; y < kRows; ++y) {
        for (std::uint32_t x = 0; x < kColumns; ++x) {
            const std::uint32_t chart = x / kChartColumns;
            const std::uint16_t a = vertex(x, y, chart), b = vertex(x + 1, y, chart);
            const std::uint16_t c = vertex(x + 1, y + 1, chart), d = vertex(x, y + 1, chart);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    }
    return PackedGeometry(attributes, indices);
}

// Texture coordinate set 0 decoded as the identity with V flipped, one bone per vertex.
FixtureProgram Program() {
    FixtureProgram program;
    PicaVertexTextureCoordinateLayout& t = program.layout.texture_coordinates[0];
    t.present = 1;
    t.boolean_uniform = 5;
    t.call_selector = {30, 0};
    t.routine_compare_uniform = 31;
    t.routine_compare_x = 0;
    t.routine_compare_y = 1;
    t.first_selector = {32, 0};
    t.first_compare_uniform = 33;
    t.first_compare_x = 0;
    t.first_compare_y = 1;
    t.u_uniform = 34;
    t.v_uniform = 35;
    t.offset = {36, 0};
    t.routes[0] = {kTexcoordInput, {36, 1}, 6};
    t.route_count = 1;
    program.SetRow(30, {1, 0, 0, 0});
    program.SetRow(31, {1, 2, 0, 0});
    program.SetRow(32, {5, 0, 0, 0});
    program.SetRow(33, {0, 1, 0, 0});
    program.SetRow(34, {1, 0, 0, 0});
    program.SetRow(35, {0, 1, 0, 0});
    program.SetRow(36, {0, 1, 0, 0});
    program.bools |= (1u << 5) | (1u << 6);
    program.Skin(1, false);
    program.SetBone(0, Translation(0, 0, -5));
    return program;
}

void SeamDraws(benchmark::State& state, bool changingBone) {
    const PackedGeometry geometry = Grid();
    FixtureProgram program = Program();
    PicaPbrSeamCache cache;
    PicaPbrMaterialParameters parameters;
    parameters.seamSofteningEnabled = true;
    const PicaLightingProgram lighting{};
    const PicaPbrSeamResult& first =
        cache.Resolve(geometry.View(), program.layout, program.bools, program.uniforms, 0, false, 0x5eed);
    if (first.triangle_count != 2 * kColumns * kRows || first.seam_edge_count == 0) {
        throw std::runtime_error("benchmark geometry has no seams: " + first.status);
    }
    const std::uint64_t revision = first.revision;
    const PicaShadowGeometryView view = geometry.View();
    // A frame's draws: 1,000 unchanged ones, or 10 that each move the bone (a refresh costs tens of us).
    const int draws = changingBone ? 10 : 1000;
    double total = 0.0;
    float z = -5.0f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int draw = 0; draw < draws; ++draw) {
            if (changingBone) {
                z = z == -5.0f ? -6.0f : -5.0f;
                program.SetBone(0, Translation(0, 0, z));
            }
            PicaPbrMaterialUniforms block = BuildPicaPbrUniforms(parameters, 1, lighting);
            const PicaPbrSeamResult& result =
                cache.Resolve(view, program.layout, program.bools, program.uniforms, 0, false, 0x5eed);
            block.seam_settings[3] = std::bit_cast<float>(result.triangle_count);
            benchmark::DoNotOptimize(block);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds / draws;
    }
    if (!changingBone &&
        cache.Resolve(geometry.View(), program.layout, program.bools, program.uniforms, 0, false, 0x5eed).revision !=
            revision) {
        state.SkipWithError("the unchanged resolve refreshed its words");
    }
    const double perDraw = total / static_cast<double>(state.iterations());
    state.counters["ns_per_draw"] = perDraw * 1e9;
    state.counters["frame_share_percent_per_1000"] = 100.0 * perDraw * 1e9 * 1000.0 / kFrameNanoseconds;
}

void BM_PbrSeamResolveUnchanged(benchmark::State& state) {
    SeamDraws(state, false);
}

void BM_PbrSeamResolveChangedBone(benchmark::State& state) {
    SeamDraws(state, true);
}

void BM_PbrMaterialBlock(benchmark::State& state) {
    PicaPbrMaterialParameters parameters;
    const PicaLightingProgram lighting{};
    for (auto _ : state) {
        PicaPbrMaterialUniforms block = BuildPicaPbrUniforms(parameters, 15, lighting);
        benchmark::DoNotOptimize(block);
    }
}

}  // namespace

BENCHMARK(BM_PbrMaterialBlock);
BENCHMARK(BM_PbrSeamResolveUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PbrSeamResolveChangedBone)->UseManualTime()->Unit(benchmark::kMicrosecond);
