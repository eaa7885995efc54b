// A grass source of 2,000 vertices served from the draw memo (its key, the camera refresh with the shading
// decode, the publication) against its full resolution with a geometry registry miss (new content every
// time: the memo misses and the registry decodes the vertices again), and one frame's 500 memo hits as a
// share of a 60 Hz frame. Targets: a hit at least ten times cheaper than a resolution; 500 hits under 2 %
// of 16.67 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "frelk/backends/vulkan/NativePicaGrassSurface.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "tests/frelk/backends/vulkan/grass/support/GameGrassSourceUniforms.h"
#include "tests/pica/vertex/GameVertexProgram.h"

namespace {

using namespace Frelk;
using RendererDuomar::PicaDrawView;

constexpr std::uint64_t kHash = 0x5EED;
constexpr std::size_t kVertices = 2000;
constexpr char kPlanarText[] = "vec4 t = texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y));\n";

// A world draw of the game-idiom program whose texture a rule names: a grass source, lit by one light.
struct SourceDraw {
    wexor::test::VertexShaderBuild build = wexor::test::GameVertexDraw().Generate();
    std::vector<std::uint8_t> vertices = std::vector<std::uint8_t>(32 * kVertices);
    std::vector<std::uint8_t> uniforms = wexor::test::GameGrassSourceUniforms();
    std::vector<std::uint8_t> fragment = std::vector<std::uint8_t>(RendererDuomar::kPicaFragmentUniformBlockBytes);
    std::array<RendererDuomar::PicaVertexBindingView, 1> bindings{};
    std::array<RendererDuomar::PicaVertexAttributeView, 2> attributes{};
    std::array<RendererDuomar::PicaTextureView, 1> texture{};
    PicaDrawView view;

    SourceDraw() {
        for (std::size_t i = 0; i < kVertices; ++i) {
            const float values[5] = {static_cast<float>(i % 50), 0.0f, static_cast<float>(i / 50), 0.01f * i,
                                     0.02f * i};
            std::memcpy(vertices.data() + 32 * i, values, sizeof(values));
        }
        bindings[0] = {0, 32, false, vertices};
        attributes[0] = {0, 0, 3, 3, 0};
        attributes[1] = {4, 0, 3, 2, 12};
        texture[0].width = 16;
        texture[0].height = 16;
        texture[0].wrapS = 2;
        texture[0].wrapT = 2;
        texture[0].baseLevelIdentity = kHash;
        texture[0].baseLevelIdentityValid = true;
        view.drawId = 3;
        view.namespaceId = 2;
        view.colorPhysicalAddress = 0x18000000;
        view.geometryIdentity = 0x600D;
        view.geometryContentVersion = 0x11;
        view.geometryIdentityAvailable = true;
        view.vertexCount = kVertices;
        view.vertexShaderSource = build.shader.source;
        view.fragmentShaderSource = kPlanarText;
        view.temporalVertexProgram.hook_layout = build.shader.temporal_program->hook_layout;
        view.vertexUniformBytes = uniforms;
        view.fragmentUniformBytes = fragment;
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
        view.textures = texture;
        view.qmdPositionLocation = 0;
        view.qmdTexcoordLocation = 4;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.depthCompare = 4;
        view.colorWriteMask = 0xF;
        view.fragmentFeatures.lightingEnabled = true;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
};

Wexor::InteractiveGrassSettings Settings() {
    Wexor::InteractiveGrassSettings settings;
    Wexor::GrassPlacementRule rule;
    rule.RuleId = 21;
    rule.Target.Rgba8Hash = kHash;
    rule.Target.Width = 16;
    rule.Target.Height = 16;
    rule.Target.MapperSlotMask = 1;
    settings.Sources.push_back(rule);
    return settings;
}

// One publication per draw; the counts are emptied each time, as a new sequence would, so the surface
// keeps its instance and the bridge holds one mesh. `freshContent` gives every publication new content.
void Publish(benchmark::State& state, std::size_t drawsPerIteration, bool freshContent) {
    SourceDraw draw;
    if (!draw.build.ok) {
        state.SkipWithError("the game-idiom vertex program did not build");
        return;
    }
    const Wexor::InteractiveGrassSettings settings = Settings();
    NativePicaGrassSurfaceCounts counts;
    Wexor::GrassGeometryRegistry registry(2048);
    Wexor::GrassDrawMemo memo;
    std::uint64_t frame = 7;
    bool published = true;
    for (auto _ : state) {
        for (std::size_t i = 0; i < drawsPerIteration; ++i) {
            counts.clear();
            if (freshContent) {
                ++draw.view.geometryContentVersion;
            }
            published = PublishNativePicaGrassSurface(draw.view, frame, counts, settings, true, true, true, registry,
                                                      memo, 1, i, false) &&
                        published;
        }
        // A frame of draws: the next one recomputes the rules version once. Single draws share a frame.
        frame += drawsPerIteration > 1 ? 1 : 0;
    }
    if (!published) {
        state.SkipWithError("the draw was not published as a grass source");
    }
    const Wexor::GrassGeometryRegistryStats stats = registry.Stats();
    state.counters["registry_builds"] = static_cast<double>(stats.builds);
    state.counters["registry_hits"] = static_cast<double>(stats.hits);
    Wexor::GrassSceneBridge::Instance().Clear();
    Wexor::GrassTextureSourceCache::Instance().Clear();
}

void BM_GrassSurfaceFullResolution(benchmark::State& state) {
    Publish(state, 1, true);
}
BENCHMARK(BM_GrassSurfaceFullResolution);

void BM_GrassSurfaceMemoHit(benchmark::State& state) {
    Publish(state, 1, false);
}
BENCHMARK(BM_GrassSurfaceMemoHit);

void BM_GrassSurfaceFrameOf500MemoHits(benchmark::State& state) {
    Publish(state, 500, false);
    // Elapsed time per iteration over 16.67 ms, in percent.
    state.counters["percent_of_60hz_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 6000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GrassSurfaceFrameOf500MemoHits)->Unit(benchmark::kMicrosecond);

}  // namespace
