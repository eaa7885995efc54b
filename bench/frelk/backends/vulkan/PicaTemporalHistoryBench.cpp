// The motion history of the native PICA draw path: a host frame of 500 tracked draws with 4 KiB of
// vertex data each (the sequence's preparation, then Track for every draw, each finding last frame's
// entry), against one memcpy of the same 2,000 KiB in the same run. Track copies every draw's vertex
// bytes and compares them with the previous frame's copy; the targets are under 5% of a 60 Hz frame
// (833 us) and at most 4 copies (track_per_copy). bytes_per_copy is the byte work alone (each draw's
// vertex and uniform bytes kept, its vertex bytes compared with last frame's); the rest of Track is the
// history's lookups (a sequence draw, the previous entry, the stored entry: one hash lookup each, whose
// nodes the frame's byte traffic keeps evicting from the cache) and the sequence's preparation
// (prepare_us). No GPU.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frelk/backends/vulkan/PicaTemporalHistory.h"

namespace {

using namespace Frelk::RendererDuomar;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr std::size_t kDraws = 500;
constexpr std::size_t kVertexBytes = 4 * 1024;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The frame's draws: each its own identity and vertex bytes, with the generated shaders' uniform block.
struct Frame {
    std::vector<std::vector<std::uint8_t>> vertices;
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(kPicaVertexUniformBlockBytes, 0x40);
    std::vector<PicaVertexBindingView> bindings;
    std::vector<PicaVertexAttributeView> attributes;
    std::vector<PicaDrawView> views;
    std::vector<PicaCompositionDrawReference> references;

    Frame() : vertices(kDraws), bindings(kDraws), attributes(kDraws), views(kDraws), references(kDraws) {
        for (std::size_t i = 0; i < kDraws; ++i) {
            vertices[i].assign(kVertexBytes, static_cast<std::uint8_t>(i));
            bindings[i] = {0, 16, false, vertices[i]};
            attributes[i] = {0, 0, 3, 4, 0};
            PicaDrawView& view = views[i];
            view.drawId = i + 1;
            view.namespaceId = 1;
            view.colorPhysicalAddress = 0x18000000;
            view.depthPhysicalAddress = 0x18100000;
            view.framebufferWidth = 400;
            view.framebufferHeight = 240;
            view.depthFormat = 3;
            view.temporalIdentity = {1, i + 1, 1, 0, 1};
            view.canonicalIdentity.vertex_program = 0x1000 + i % 8;
            view.vertexShaderKey = 0x2000 + i % 8;
            view.vertexBindings = std::span(&bindings[i], 1);
            view.vertexAttributes = std::span(&attributes[i], 1);
            view.vertexCount = kVertexBytes / 16;
            view.viewportWidth = 400.0f;
            view.viewportHeight = 240.0f;
            view.vertexUniformBytes = uniforms;
            references[i] = BuildPicaCompositionDrawReference(view);
        }
    }
};

PicaFrameTemporalSample Sample() {
    PicaFrameTemporalSample sample;
    sample.schema = 1;
    sample.sourceRate = 30;
    sample.presentationRate = 60;
    sample.multiplier = 1;
    sample.currentSource = 1;
    sample.continuityEpoch = 1;
    sample.alpha = 1.0f;
    sample.presentationInterval = 1.0f / 60.0f;
    return sample;
}

// One host frame of the history; false when a draw did not find its previous entry.
bool TrackFrame(PicaTemporalHistory& history, const Frame& frame, std::uint64_t index,
                const PicaFrameTemporalSample& sample, double* prepareSeconds = nullptr) {
    const Clock::time_point start = Clock::now();
    history.PrepareSequence(
        {kPicaCompositionSequenceSchema, index, frame.references.data(), kDraws, PicaCompositionPurpose::Presentation},
        index);
    if (prepareSeconds != nullptr) {
        *prepareSeconds += Seconds(start);
    }
    bool tracked = true;
    for (const PicaDrawView& view : frame.views) {
        const PicaTemporalTrackResult result = history.Track(view, index, sample, {0.0f, 0.0f});
        tracked = tracked && result.status == kPicaTemporalTracked;
        benchmark::DoNotOptimize(result.previous);
    }
    return tracked;
}

void BM_TrackFrameAgainstCopy(benchmark::State& state) {
    const Frame frame;
    const PicaFrameTemporalSample sample = Sample();
    PicaTemporalHistory history;
    std::uint64_t index = 1;
    for (; index <= 3; ++index) {  // both maps hold the frame's entries
        TrackFrame(history, frame, index, sample);
    }
    std::vector<std::uint8_t> source(kDraws * kVertexBytes, 0x5a);
    std::vector<std::uint8_t> target(source.size());
    // The byte work Track cannot avoid: each draw's vertex and uniform bytes copied for the next frame
    // and its vertex bytes compared with last frame's copy.
    std::vector<std::vector<std::uint8_t>> kept(2 * kDraws, std::vector<std::uint8_t>(kVertexBytes));
    std::vector<std::vector<std::uint8_t>> keptUniforms(kDraws, frame.uniforms);
    double trackSeconds = 0.0;
    double copySeconds = 0.0;
    double bytesSeconds = 0.0;
    double prepareSeconds = 0.0;  // part of trackSeconds
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const bool tracked = TrackFrame(history, frame, index++, sample, &prepareSeconds);
        trackSeconds += Seconds(start);
        if (!tracked) {
            state.SkipWithError("a draw did not find last frame's entry");
            return;
        }
        start = Clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
        copySeconds += Seconds(start);
        ++source[index % source.size()];
        start = Clock::now();
        for (std::size_t i = 0; i < kDraws; ++i) {
            std::vector<std::uint8_t>& now = kept[(index % 2) * kDraws + i];
            now.assign(frame.vertices[i].begin(), frame.vertices[i].end());
            keptUniforms[i].assign(frame.uniforms.begin(), frame.uniforms.end());
            benchmark::DoNotOptimize(now == kept[((index + 1) % 2) * kDraws + i]);
        }
        benchmark::ClobberMemory();
        bytesSeconds += Seconds(start);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["track_frame_us"] = 1e6 * trackSeconds / frames;
    state.counters["copy_us"] = 1e6 * copySeconds / frames;
    state.counters["prepare_us"] = 1e6 * prepareSeconds / frames;
    state.counters["track_per_copy"] = trackSeconds / copySeconds;
    state.counters["bytes_per_copy"] = bytesSeconds / copySeconds;
    state.counters["frame_percent"] = 100.0 * trackSeconds / frames / kFrameSeconds;
}

BENCHMARK(BM_TrackFrameAgainstCopy)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
