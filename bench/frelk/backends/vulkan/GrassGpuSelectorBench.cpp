// The CPU cost of recording one frame's grass GPU selection: 16 sources and 7 slots, recording only (the
// command buffer is never submitted), on the first Vulkan device (lavapipe here; set VK_ICD_FILENAMES when
// the machine has another driver). With unchanged clusters the upload is skipped; the other case uploads
// all 10,000 clusters every frame. The unchanged figure should be at least 10 times below the upload
// figure of the same run and under 0.5% of a 60 Hz frame; each case prints its share.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassGpuSelector.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using namespace Frelk::Wexor;
using nri_bench::Fail;

constexpr std::uint32_t kSources = 16;
constexpr std::uint32_t kClusters = 10000;
constexpr std::uint32_t kAnchorsPerCluster = 12;
constexpr double kFrameNanoseconds = 1e9 / 60.0;

void RecordSelection(benchmark::State& state, bool upload) {
    nri_bench::RecordingDevice vulkan("grass selection bench");
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    GrassGpuSelector selector;
    if (!selector.Initialize(vulkan.physicalDevice, vulkan.device, compiler, VK_NULL_HANDLE)) {
        Fail("Initialize");
    }
    constexpr std::uint32_t kPerSource = kClusters / kSources;
    std::vector<std::vector<GrassWorldCluster>> clusters(kSources);
    std::vector<GrassGpuSelectionSource> sources(kSources);
    for (std::uint32_t s = 0; s < kSources; ++s) {
        for (std::uint32_t c = 0; c < kPerSource; ++c) {
            GrassWorldCluster cluster;
            cluster.firstInstance = c * kAnchorsPerCluster;
            cluster.instanceCount = kAnchorsPerCluster;
            cluster.centre = {static_cast<float>(c % 25) * 8.0f, 0.0f, static_cast<float>(s * 25 + c / 25) * 8.0f};
            cluster.radius = 5.0f;
            cluster.height = 0.8f;
            cluster.minVisibility = 0.01f;
            clusters[s].push_back(cluster);
        }
        GrassGpuSelectionSource& source = sources[s];
        source.clusters = clusters[s].data();
        source.clusterCount = kPerSource;
        source.anchorBase = s * kPerSource * kAnchorsPerCluster;
        source.viewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
        source.eye = {0.0f, 2.0f, -10.0f};
    }
    const std::uint64_t anchorCount = std::uint64_t{kClusters} * kAnchorsPerCluster;
    GrassGpuBuffer anchors;
    EnsureBuffer(vulkan.physicalDevice, vulkan.device, anchors, anchorCount * sizeof(GrassWorldAnchor),
                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, nullptr);
    GrassIndexedTopology topology;
    GrassLodPolicy policy;
    policy.drawDistance = 150.0f;
    policy.bladeSegments = 6;
    policy.farBladeSegments = 2;
    policy.farTufts = true;
    const std::vector<GrassGpuSelectionSlot> slots = BuildGrassGpuSelectionSlots(policy, topology);
    if (slots.size() != 7) Fail("the benchmark's policy does not give 7 slots");

    GrassGpuSelectionRequest request;
    request.clusterVersion = 1;
    request.anchorBuffer = anchors.buffer;
    request.anchorCount = anchorCount;
    request.sources = sources.data();
    request.sourceCount = kSources;
    request.slots = slots.data();
    request.slotCount = slots.size();
    request.policy = policy;
    request.drawDistanceSquared = policy.drawDistance * policy.drawDistance;
    request.bladeRadiusScale = 1.2f;
    request.budget = 200000;
    request.readBackRoots = false;
    std::uint32_t frame = 0;
    const auto record = [&] {
        request.commandBuffer = vulkan.commandBuffer;
        request.slot = frame++;
        if (upload) {
            ++request.clusterVersion;
        }
        GrassGpuSelectionResult result;
        if (!selector.Record(request, result)) Fail("Record");
    };
    record();  // both frame slots' buffers exist before timing
    record();
    const std::uint64_t uploadsBefore = selector.ClusterUploads();
    double total = 0.0;
    for (auto _ : state) {
        // A fresh command buffer per frame: the slot's set is rewritten, so earlier recordings must end.
        vulkan.Restart();
        const auto start = std::chrono::steady_clock::now();
        record();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const std::uint64_t uploads = selector.ClusterUploads() - uploadsBefore;
    if (uploads != (upload ? state.iterations() : 0)) Fail("the benchmark's uploads are not what it measures");
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
    selector.Shutdown();
    DestroyBuffer(vulkan.device, anchors);
}

void RecordUnchangedClusters(benchmark::State& state) {
    RecordSelection(state, false);
}
void RecordWithClusterUpload(benchmark::State& state) {
    RecordSelection(state, true);
}
BENCHMARK(RecordUnchangedClusters)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordWithClusterUpload)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
