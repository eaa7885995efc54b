// A grass surface served from the draw memo (scripted key and refresh) against its full resolution with
// scripted geometry (1,024 vertices read out of the draw), and one frame's 500 memo hits as a share of a
// 60 Hz frame. Targets: a hit at least
// ten times cheaper than a resolution; 500 hits under 2 % of 16.67 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "frelk/backends/vulkan/NativePicaGrassSurface.h"
#include "frelk/wexor/grass/GrassLeastFormHooks.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

namespace {

using namespace Frelk;
using RendererDuomar::PicaDrawView;

// An untextured world draw over a mask-eligible target with identity matrices: a mask surface.
struct MaskDraw {
    std::vector<std::uint8_t> vertices = std::vector<std::uint8_t>(20 * 1024);
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(RendererDuomar::kPicaVertexUniformBlockBytes);
    std::vector<std::uint8_t> fragment = std::vector<std::uint8_t>(RendererDuomar::kPicaFragmentUniformBlockBytes);
    std::array<RendererDuomar::PicaVertexBindingView, 1> bindings{};
    std::array<RendererDuomar::PicaVertexAttributeView, 1> attributes{};
    PicaDrawView view;

    MaskDraw() {
        const float one = 1.0f;
        for (std::size_t row : {0, 1, 2, 3, 4, 5, 6, 20, 21, 22}) {
            const std::size_t diagonal = row < 4 ? row : row < 20 ? row - 4 : row - 20;
            std::memcpy(uniforms.data() + 80 + row * 16 + diagonal * 4, &one, sizeof(one));
        }
        bindings[0] = {0, 20, false, vertices};
        attributes[0] = {0, 0, 3, 3, 0};
        view.drawId = 1;
        view.namespaceId = 5;
        view.colorPhysicalAddress = 0x18000000;
        view.geometryIdentity = 0x6E0;
        view.geometryContentVersion = 0xC0;
        view.geometryIdentityAvailable = true;
        view.qmdPositionLocation = 0;
        view.vertexCount = 1024;
        view.depthTestEnabled = true;
        view.depthCompare = 4;
        view.colorWriteMask = 0xF;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        view.vertexUniformBytes = uniforms;
        view.fragmentUniformBytes = fragment;
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
    }
};

Wexor::InteractiveGrassSettings Settings() {
    Wexor::InteractiveGrassSettings settings;
    settings.Sources.emplace_back();
    settings.Sources[0].RuleId = 1;
    settings.Sources[0].Target.Rgba8Hash = 0xABC;
    return settings;
}

// A stand-in for the extraction the registry will do: the vertices read out of the draw's vertex bytes
// and a triangle list over them, so the full resolution pays for geometry as the memo saves it.
void ScriptGeometry() {
    Wexor::GrassLeastFormTestHooks().geometry = [](const Wexor::GrassGeometryRequest& request) {
        const Wexor::GrassGeometryStream& stream = request.position;
        auto vertices = std::make_shared<std::vector<Wexor::GrassSourceVertex>>(request.vertexCount);
        auto indices = std::make_shared<std::vector<std::uint32_t>>(request.vertexCount / 3 * 3);
        for (std::size_t v = 0; v < request.vertexCount; ++v) {
            const std::uint8_t* vertex = stream.bytes.data() + v * stream.stride + stream.offset;
            Wexor::GrassSourceVertex& out = (*vertices)[v];
            std::memcpy(out.position.data(), vertex, 3 * sizeof(float));
            out.extra = {0.0f, 1.0f, 0.0f};
            out.uv = {out.position[0], out.position[2]};
        }
        for (std::size_t i = 0; i < indices->size(); ++i) {
            (*indices)[i] = static_cast<std::uint32_t>(i);
        }
        Wexor::GrassGeometry geometry;
        geometry.identity = request.geometryIdentity;
        geometry.content = request.geometryContentVersion;
        geometry.version = request.geometryContentVersion + 1;
        geometry.vertices = std::move(vertices);
        geometry.indices = std::move(indices);
        return std::optional<Wexor::GrassGeometry>(std::move(geometry));
    };
}

void ScriptMemo() {
    Wexor::GrassLeastFormTestHooks().memoKey = [](const PicaDrawView& view, std::uint64_t rules, std::uint64_t cache,
                                                  bool, bool, bool, bool mask) {
        return std::optional<Wexor::GrassDrawMemoKey>({{view.drawId, rules, cache, mask ? 1u : 0u}});
    };
    Wexor::GrassLeastFormTestHooks().refresh = [](Wexor::GrassSceneMesh& mesh, const PicaDrawView&,
                                                  const std::array<float, 16>*) {
        mesh.clip_matrix[14] += 0.0f;
        return true;
    };
}

// One publication per iteration; the counts are emptied each time, as a new sequence would, so the
// surface keeps its instance and the bridge holds one mesh.
void Publish(benchmark::State& state, std::size_t drawsPerIteration) {
    MaskDraw draw;
    const Wexor::InteractiveGrassSettings settings = Settings();
    NativePicaGrassSurfaceCounts counts;
    Wexor::GrassGeometryRegistry registry;
    Wexor::GrassDrawMemo memo;
    for (auto _ : state) {
        for (std::size_t i = 0; i < drawsPerIteration; ++i) {
            counts.clear();
            benchmark::DoNotOptimize(PublishNativePicaGrassSurface(draw.view, 7, counts, settings, true, false, true,
                                                                   registry, memo, 1, i, true));
        }
    }
    Wexor::GrassLeastFormTestHooks() = {};
    Wexor::GrassSceneBridge::Instance().Clear();
}

void BM_GrassSurfaceFullResolution(benchmark::State& state) {
    ScriptGeometry();
    Publish(state, 1);
}
BENCHMARK(BM_GrassSurfaceFullResolution);

void BM_GrassSurfaceMemoHit(benchmark::State& state) {
    ScriptGeometry();
    ScriptMemo();
    Publish(state, 1);
}
BENCHMARK(BM_GrassSurfaceMemoHit);

void BM_GrassSurfaceFrameOf500MemoHits(benchmark::State& state) {
    ScriptGeometry();
    ScriptMemo();
    Publish(state, 500);
    // Elapsed time per iteration over 16.67 ms, in percent.
    state.counters["percent_of_60hz_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 6000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GrassSurfaceFrameOf500MemoHits)->Unit(benchmark::kMicrosecond);

}  // namespace
