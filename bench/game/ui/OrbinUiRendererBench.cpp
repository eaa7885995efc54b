// Cost of one host frame of the UI renderer in steady state: PrepareTextures (main thread) and Render
// (the presentation closure) over 300 primitives naming 20 textures, on a backend that only counts. Both
// threads run it every frame, so the sum must stay under 2% of a 60 Hz frame; "frame_percent" gives that
// share directly. A steady frame must ask the provider nothing and upload nothing: the run fails if the
// counters move after the first frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui/render/OrbinUiRastelRenderer.h"

namespace {

using Wexor::Renderer::UiOverlayVertex;

class CountingBackend final : public Wexor::Renderer::UiRenderBackend {
public:
    bool PrepareUiOverlay(const Wexor::Renderer::UiOverlayViewport&, std::string*) override { return true; }
    bool IsUiFramebufferYInverted() const override { return true; }
    std::uint32_t CreateUiTexture(std::span<const std::uint8_t>, std::uint16_t, std::uint16_t, std::string*) override {
        return ++uploads;
    }
    void DeleteUiTexture(std::uint32_t) override {}
    bool DrawUiTriangles(std::span<const UiOverlayVertex> vertices, std::uint32_t, std::string*) override {
        benchmark::DoNotOptimize(vertices.data());
        ++draws;
        return true;
    }
    bool DrawUiTrianglesSaturated(std::span<const UiOverlayVertex> vertices, std::uint32_t id,
                                  std::string* error) override {
        return DrawUiTriangles(vertices, id, error);
    }
    std::uint32_t uploads = 0;
    std::uint64_t draws = 0;
};

class CountingProvider final : public wexor::ui::UiTextureProvider {
public:
    bool Resolve(const wexor::ui::UiTextureIdentity&, wexor::ui::UiTexturePixels& pixels, std::string*) const override {
        ++resolves;
        pixels.width = 32;
        pixels.height = 32;
        pixels.rgba.assign(32 * 32 * 4, 0x80);
        return true;
    }
    mutable std::uint64_t resolves = 0;
};

// 300 primitives over 20 game textures at distinct addresses, some alpha masks and rotated ones, one in
// ten solid, spread over eight layers.
std::vector<wexor::ui::UiPrimitive> HudList() {
    std::vector<wexor::ui::UiPrimitive> list;
    for (int i = 0; i < 300; ++i) {
        wexor::ui::UiPrimitive p;
        p.destination = {static_cast<float>(i % 40) * 10.0f, static_cast<float>(i / 40) * 24.0f, 9.0f, 20.0f};
        p.uv = {0.0f, 0.0f, 1.0f, 1.0f};
        p.layer = static_cast<std::uint32_t>(i % 8);
        if (i % 10 != 9) {
            const int texture = i % 20;
            p.texture.key = "wexor/hud/element_" + std::to_string(texture);
            p.texture.object_address = 0x00500000u + static_cast<std::uint32_t>(texture) * 0x40;
            p.texture.data_address = 0x18000000u + static_cast<std::uint32_t>(texture) * 0x1000;
            p.alpha_mask = texture % 7 == 0;
            p.uv_rotated = texture % 5 == 0;
        }
        list.push_back(p);
    }
    return list;
}

void BM_UiRendererSteadyFrame(benchmark::State& state) {
    CountingBackend backend;
    CountingProvider provider;
    wexor::ui::OrbinUiRastelRenderer renderer(backend, &provider);
    const std::vector<wexor::ui::UiPrimitive> list = HudList();
    std::string error;
    if (!renderer.Render(list, 1920, 1080, wexor::ui::OrbinUiCanvasMode::Wide, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::uint64_t resolves = provider.resolves;
    const std::uint32_t uploads = backend.uploads;
    for (auto _ : state) {
        std::vector<wexor::ui::PreparedUiTexture> prepared = renderer.PrepareTextures(list);
        const bool drawn =
            renderer.Render(list, 1920, 1080, wexor::ui::OrbinUiCanvasMode::Wide, std::move(prepared), &error);
        benchmark::DoNotOptimize(drawn);
    }
    if (provider.resolves != resolves || backend.uploads != uploads) {
        state.SkipWithError("a steady frame asked the provider or uploaded a texture");
    }
    state.counters["provider_calls_per_frame"] =
        static_cast<double>(provider.resolves - resolves) / static_cast<double>(state.iterations());
    state.counters["uploads_per_frame"] =
        static_cast<double>(backend.uploads - uploads) / static_cast<double>(state.iterations());
    // seconds / (iterations / 6000) = per-frame time as a percentage of a 1/60 s frame.
    state.counters["frame_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) / 6000.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UiRendererSteadyFrame);

}  // namespace
