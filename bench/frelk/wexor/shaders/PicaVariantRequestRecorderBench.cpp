// The variant request recorder per frame of 300 draws whose request keys were all written before: (a) with
// one long-lived effects object, the common path (the effects id from the address-and-revision cache, the
// key built and found), which should stay under 1% of a 60 Hz frame; (b) the same 300 draws alternating
// between two effects objects, so that every switch encodes the graphics settings again to find the
// effects id: the cost of handing the recorder a different object per draw, beside (a).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecorder.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kDraws = 300;

// 300 draws that differ in their pipeline id and framebuffer width, recorded once under both effects.
struct Recording {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("wexor-variant-requests-bench-" + std::to_string(getpid()) + ".jsonl");
    PicaVariantRequestRecorder recorder;
    std::vector<PicaShaderPipelineRequest> requests;
    PicaShaderPipelineResult result;
    GraphicsSettings graphics;
    EffectsSettings effects[2];

    Recording() {
        std::string error;
        if (!recorder.Configure(path, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        effects[1].AO.Mode = AmbientOcclusionMode::GTAO;
        result.vertex_identity = {0x1111, 0x2222, 400};
        result.fragment_identity = {0x3333, 0x4444, 500};
        for (int i = 0; i < kDraws; ++i) {
            PicaShaderPipelineRequest r;
            r.vertex_key = 0x5151;
            r.fragment_key = 0x7171;
            r.framebuffer_width = static_cast<std::uint16_t>(100 + i);
            r.framebuffer_height = 240;
            r.depth_test = 1;
            r.depth_write = 1;
            r.blend.factors = {1, 0, 1, 0};
            r.domain = 1;
            r.layer = 1;
            requests.push_back(r);
        }
        for (const EffectsSettings& e : effects) {
            Frame(e, e);
        }
    }
    ~Recording() { std::filesystem::remove(path); }

    void Frame(const EffectsSettings& even, const EffectsSettings& odd) {
        for (int i = 0; i < kDraws; ++i) {
            recorder.Observe(static_cast<std::uint64_t>(i), requests[i], i % 2 == 0 ? even : odd, graphics, 1, result);
        }
    }
};

// Seconds per iteration as a percentage of a 60 Hz frame.
benchmark::Counter FramePercent() {
    return benchmark::Counter(kFrameSeconds / 100.0,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// (a) One effects object for every draw.
void BM_SeenFrameOneEffectsObject(benchmark::State& state) {
    Recording recording;
    for (auto _ : state) {
        recording.Frame(recording.effects[0], recording.effects[0]);
    }
    state.counters["frame_percent"] = FramePercent();
}
BENCHMARK(BM_SeenFrameOneEffectsObject)->Unit(benchmark::kMicrosecond);

// (b) Two effects objects, alternating per draw.
void BM_SeenFrameAlternatingEffectsObjects(benchmark::State& state) {
    Recording recording;
    for (auto _ : state) {
        recording.Frame(recording.effects[0], recording.effects[1]);
    }
    state.counters["frame_percent"] = FramePercent();
}
BENCHMARK(BM_SeenFrameAlternatingEffectsObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
