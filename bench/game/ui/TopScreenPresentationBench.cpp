// Cost of the two single-screen presentation lists the window session asks the lifecycle bridge for every
// host frame, over a populated guest image: the gameplay HUD (a play scene with a player, its hearts, magic
// meter, touch cluster and buttons with the fresh UI capture, and the pause edge) and the touch controls (the
// instrument page with twelve songs). Both lists of one frame must stay under 2% of a 60 Hz frame; the
// "frame_percent" counter gives that share directly.
//
// And the texture override runtime's payload transform, which the PICA submission queue calls for every
// decoded texture: on a texture at no bound address it must cost at most twice a bare lookup in a hash map
// of the same targets, timed in the same run over the same addresses; "ratio" must stay at or below 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "tests/game/topscreen/song/SongPageImage.h"
#include "tests/game/ui/support/TopScreenPlayScene.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiSubsystem;

constexpr double kFrameSeconds = 1.0 / 60.0;

TopScreenPauseEdgeGeometry Edge() {
    TopScreenPauseEdgeGeometry edge;
    for (std::size_t i = 0; i < 2; ++i) {
        edge.positions[i] = {static_cast<float>(i) * 300.0f, 0.0f};
        edge.sizes[i] = {20.0f, 240.0f};
        edge.atlas_sizes[i] = {16.0f, 256.0f};
    }
    edge.strength = 1.0f;
    return edge;
}

// The instrument page of twelve known songs on the song list, then a play scene with a player over it whose
// HUD is open, with textures, hearts and magic.
struct PopulatedImage {
    PopulatedImage() {
        WexorTestSupport::SetTopScreenPauseSharedTextures(song.image);
        song.Know(0xFFF);
        song.Cursor(1, 0);
        const WexorTestSupport::TopScreenPlayScene scene =
            WexorTestSupport::OpenTopScreenPlaySceneHud(song.image, true);
        song.image.Write16(scene.scene + 0x2B82, 255);
        WexorTestSupport::WriteTopScreenLifeAndMagic(song.image, {0x98, 0xA0, 0x18, 0x30, true, 0});
        WexorTestSupport::WriteTopScreenHeartBeat(song.image, 6);
        bridge.SetTopScreenPauseEdgePresentation(Edge());
    }
    WexorTestSupport::SongPageImage song;
    WexorNativeUiLifecycleBridge bridge{song.image.Memory()};
};

void BM_TopScreenPresentationListsOfAFrame(benchmark::State& state) {
    PopulatedImage populated;
    WexorNativeUiLifecycleBridge& bridge = populated.bridge;
    std::size_t hud = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud).size();
    std::size_t touch = bridge.BuildTopScreenPresentation(UiSubsystem::TouchControls).size();
    // Twenty hearts, the meter, the touch cluster, buttons and labels, and the edge; the page and its panels.
    if (hud < 30 || touch < 7) {
        std::fprintf(stderr, "unexpected lists: %zu HUD and %zu touch-control primitives\n", hud, touch);
        std::abort();
    }
    for (auto _ : state) {
        std::vector<UiPrimitive> gameplay = bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
        std::vector<UiPrimitive> controls = bridge.BuildTopScreenPresentation(UiSubsystem::TouchControls);
        benchmark::DoNotOptimize(gameplay.data());
        benchmark::DoNotOptimize(controls.data());
        hud = gameplay.size();
        touch = controls.size();
    }
    state.counters["hud_primitives"] = static_cast<double>(hud);
    state.counters["touch_primitives"] = static_cast<double>(touch);
    // seconds / (iterations × frame / 100) = one frame's two lists as a percentage of a 1/60 s frame.
    state.counters["frame_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TopScreenPresentationListsOfAFrame)->Unit(benchmark::kMicrosecond);

constexpr std::uint32_t kHeap = 0x08000000;
constexpr std::uint32_t kHeapPhysical = 0x18000000;
constexpr std::size_t kTextures = 4096;

void BM_TextureOverrideTransformMissAgainstMapLookup(benchmark::State& state) {
    WexorTestSupport::GuestImageBuilder image;
    WexorTestSupport::SetTopScreenPauseSharedTextures(image);
    const WexorPicaPhysicalMemoryView view(image.Memory(), {{kHeapPhysical, kHeap, 0x00400000}});
    const TopScreenTextureOverridePack pack;
    TopScreenTextureOverrideRuntime runtime(pack, view);
    const WexorNativeUiLifecycleBridge bridge(image.Memory());
    runtime.Observe(bridge);
    if (runtime.TargetStats().size() != 5) std::abort();

    // The same targets in a bare map of the same load factor.
    std::unordered_map<std::uint32_t, TopScreenTextureOverrideTargetStats> bare;
    bare.max_load_factor(1.0f);
    for (const TopScreenTextureOverrideTargetStats& target : runtime.TargetStats())
        bare.emplace(target.physical_address, target);

    // Textures the game decodes elsewhere in the heap, none at a bound address.
    std::vector<WexorPicaTextureState> textures(kTextures);
    std::uint32_t seed = 0x2545F491;
    for (WexorPicaTextureState& texture : textures) {
        seed = seed * 1664525u + 1013904223u;
        texture.physical_address = kHeapPhysical + ((seed >> 8) % 0x3000) * 0x80 + 0x40;
        texture.width = 64;
        texture.height = 64;
        texture.format = WexorPicaTextureFormat::Rgba8;
    }
    std::vector<std::uint8_t> payload(64 * 64 * 4, 0x5A);
    double transformSeconds = 0.0;
    double lookupSeconds = 0.0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const WexorPicaTextureState& texture : textures) {
            runtime.Transform(texture, payload);
            benchmark::ClobberMemory();
        }
        const auto middle = std::chrono::steady_clock::now();
        for (const WexorPicaTextureState& texture : textures) {
            const auto it = bare.find(texture.physical_address);
            found += it != bare.end() ? 1 : 0;
            benchmark::DoNotOptimize(it);
            benchmark::ClobberMemory();
        }
        const auto end = std::chrono::steady_clock::now();
        transformSeconds += std::chrono::duration<double>(middle - start).count();
        lookupSeconds += std::chrono::duration<double>(end - middle).count();
    }
    if (found != 0 || runtime.Stats().payload_checks != 0) std::abort();
    const double calls = static_cast<double>(state.iterations()) * kTextures;
    state.counters["transform_ns"] = transformSeconds / calls * 1e9;
    state.counters["lookup_ns"] = lookupSeconds / calls * 1e9;
    state.counters["ratio"] = transformSeconds / lookupSeconds;
}
BENCHMARK(BM_TextureOverrideTransformMissAgainstMapLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
