// What a draw pays for its owned PICA pipeline against what creating one costs: a request whose
// description the device pipeline pool already holds, and a poll of an id whose creation waits in the
// preparation queue, beside one monolithic creation of the same description, all on lavapipe in one run.
// Each of the two must cost at most a thousandth of the creation. Runs on lavapipe (set VK_ICD_FILENAMES
// when the machine has another driver).
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using Frelk::RendererDuomar::kNriPicaPipelinePending;
using Frelk::RendererDuomar::kNriPicaPipelineReady;
using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaPipelineFactory;
using Frelk::RendererDuomar::PicaPreparationQueue;
using nri_bench::Fail;

constexpr const char* kVertexShader = R"(#version 450
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
constexpr const char* kFragmentShader = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0, 0.5, 0.25, 1.0); }
)";

constexpr VkVertexInputBindingDescription kBinding = {0, 8, VK_VERTEX_INPUT_RATE_VERTEX};
constexpr VkVertexInputAttributeDescription kAttribute = {0, 0, VK_FORMAT_R32G32_SFLOAT, 0};

// The device with the interop context and the pipeline bridge over it, without a pipeline cache, so that
// every creation does its work.
struct Rig : nri_bench::RecordingDevice {
    Frelk::Wexor::NriInteropContext context;
    Frelk::Wexor::NriPicaPipelineBridge bridge;
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> fragment;

    Rig() : RecordingDevice("frelk_nri_owned_pipeline_bench") {
        if (!context.Initialize(instance, physicalDevice, device, 0, true, true, false, false, nullptr, false)) {
            Fail("the interop context refused the device: " + context.UnavailableReason());
        }
        if (!bridge.Initialize(context, false, false)) {
            Fail("the pipeline bridge refused the context: " + bridge.UnavailableReason());
        }
        vertex =
            nri_bench::CompileGlsl(kVertexShader, shaderc_vertex_shader, "owned.vert", shaderc_env_version_vulkan_1_2);
        fragment = nri_bench::CompileGlsl(kFragmentShader, shaderc_fragment_shader, "owned.frag",
                                          shaderc_env_version_vulkan_1_2);
    }

    ~Rig() {
        bridge.Shutdown();
        context.Shutdown();
    }

    NriPicaGraphicsPipelineDesc Desc() const {
        NriPicaGraphicsPipelineDesc desc;
        desc.vertexSpirv = vertex;
        desc.fragmentSpirv = fragment;
        desc.vertexBindings = {&kBinding, 1};
        desc.vertexAttributes = {&kAttribute, 1};
        desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        desc.sampleCount = VK_SAMPLE_COUNT_1_BIT;
        desc.depthTest = true;
        desc.depthWrite = true;
        desc.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
        desc.colorAttachmentCount = 1;
        desc.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
        desc.colorBlend[0].colorWriteMask = 0xF;
        desc.depthFormat = VK_FORMAT_D32_SFLOAT;
        return desc;
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_MonolithicCreation(benchmark::State& state) {
    Rig& rig = TheRig();
    const NriPicaGraphicsPipelineDesc desc = rig.Desc();
    for (auto _ : state) {
        if (!rig.bridge.PreparePipeline(desc, NriPicaPipelineFactory::Monolithic)) {
            Fail("a monolithic creation failed");
        }
    }
}
BENCHMARK(BM_MonolithicCreation)->Unit(benchmark::kMicrosecond);

// A new id whose description the pool holds is served from it; the id is dropped again so that the
// table stays the same size.
void BM_RequestOnAPoolHit(benchmark::State& state) {
    Rig& rig = TheRig();
    const NriPicaGraphicsPipelineDesc desc = rig.Desc();
    PicaPreparationQueue queue(1);
    if (!rig.bridge.CreateOwnedPipeline(1, desc, NriPicaPipelineFactory::Monolithic)) {
        Fail("the pooled creation failed");
    }
    std::uint64_t id = 2;
    for (auto _ : state) {
        if (rig.bridge.RequestOwnedPipeline(id, desc, NriPicaPipelineFactory::Monolithic, queue) !=
            kNriPicaPipelineReady) {
            Fail("a request missed the pool");
        }
        rig.bridge.DropOwned(id);
        ++id;
    }
    rig.bridge.DropOwned(1);
}
BENCHMARK(BM_RequestOnAPoolHit)->Unit(benchmark::kNanosecond);

// The queue's one worker is held, so the id's creation stays queued while it is polled.
void BM_PollOfAPendingId(benchmark::State& state) {
    Rig& rig = TheRig();
    NriPicaGraphicsPipelineDesc desc = rig.Desc();
    desc.depthWrite = false;  // not the pooled description
    PicaPreparationQueue queue(1);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    queue.Submit([&] {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    if (const std::uint32_t answer =
            rig.bridge.RequestOwnedPipeline(100, desc, NriPicaPipelineFactory::Monolithic, queue);
        answer != kNriPicaPipelinePending) {
        Fail("the request did not wait in the queue: " + std::to_string(answer));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.bridge.PollOwnedPipeline(100));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    rig.bridge.CompleteOwnedPipeline(100);
    rig.bridge.DropOwned(100);
}
// One run only: a second would find the first one's pipeline in the pool.
BENCHMARK(BM_PollOfAPendingId)->Unit(benchmark::kNanosecond)->Iterations(2000000);

}  // namespace
