// The CPU cost of recording one frame's blade draws: DrawPrepared over 16 placements of 25 batches each,
// plain batches in one case and grouped (mid-range) batches in the other, into an open dynamic-rendering
// scope of one colour attachment, recording only (the command buffer is never submitted), on the first
// Vulkan device (lavapipe here; set VK_ICD_FILENAMES when the machine has another driver). Every other
// batch needs the other depth mode, so the pipeline rebinds are part of the figure. Each case prints its
// share of a 60 Hz frame, which should stay under 0.5%.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using namespace Frelk::Wexor;
using nri_bench::Fail;

// 16 placements of 25 batches make 400 batches a frame.
constexpr std::uint32_t kPlacements = 16;
constexpr std::uint32_t kBatchesPerPlacement = 25;
constexpr double kFrameNanoseconds = 1e9 / 60.0;

// Plain handles with no destructor, so copies are harmless but each image needs exactly one
// DestroyImage call while the device exists.
struct BenchImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// Makes a 64 x 64 image with one mip level, its own memory and a view over all its layers. Members
// not set here are zero from the brace initialisation, which leaves the initial layout undefined;
// that is enough for images whose contents are never used.
BenchImage MakeImage(const nri_bench::RecordingDevice& vulkan, VkFormat format, VkImageUsageFlags usage,
                     VkImageAspectFlags aspect, std::uint32_t layers) {
    BenchImage result;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {64, 64, 1};
    info.mipLevels = 1;
    info.arrayLayers = layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    if (vkCreateImage(vulkan.device, &info, nullptr, &result.image) != VK_SUCCESS) Fail("vkCreateImage");
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(vulkan.device, result.image, &requirements);
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    // Climbs from type 0 to the first one allowed: bits 0b1000 give index 3. The loop ends because
    // Vulkan sets at least one bit for an image.
    while ((requirements.memoryTypeBits & (1u << allocate.memoryTypeIndex)) == 0)
        ++allocate.memoryTypeIndex;
    if (vkAllocateMemory(vulkan.device, &allocate, nullptr, &result.memory) != VK_SUCCESS) Fail("vkAllocateMemory");
    vkBindImageMemory(vulkan.device, result.image, result.memory, 0);
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = result.image;
    // More than one layer gives an array view, so the three-layer lighting image is seen as a 2D
    // array and the attachments as plain 2D.
    view.viewType = layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {aspect, 0, 1, 0, layers};
    if (vkCreateImageView(vulkan.device, &view, nullptr, &result.view) != VK_SUCCESS) Fail("vkCreateImageView");
    return result;
}

// The handles are not reset, so a second call on the same image would free them twice.
void DestroyImage(const nri_bench::RecordingDevice& vulkan, BenchImage& image) {
    vkDestroyImageView(vulkan.device, image.view, nullptr);
    vkDestroyImage(vulkan.device, image.image, nullptr);
    vkFreeMemory(vulkan.device, image.memory, nullptr);
}

// Prepares one list of batches, then installs it into the pass before each timed DrawPrepared.
// Installing the frame and opening and closing the rendering scope stay outside the clock, so the
// figure is the draw recording alone.
void RecordBladeDraws(benchmark::State& state, bool grouped) {
    nri_bench::RecordingDevice vulkan("interactive grass draw bench");
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    InteractiveGrassPass pass;
    // The sample count and depth format given here match the images made below, as pipelines and
    // attachments must agree under dynamic rendering.
    if (!pass.Initialize(vulkan.physicalDevice, vulkan.device, compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                         VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE)) {
        Fail("Initialize: " + pass.UnavailableReason());
    }
    BenchImage color =
        MakeImage(vulkan, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 1);
    BenchImage depth = MakeImage(vulkan, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                 VK_IMAGE_ASPECT_DEPTH_BIT, 1);
    BenchImage lighting =
        MakeImage(vulkan, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 3);
    VkSamplerCreateInfo samplerInfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(vulkan.device, &samplerInfo, nullptr, &sampler);

    std::vector<GrassEnvironmentRecord> records(kPlacements);
    // Zero-filled; the batches point into it by first and count, and its contents do not matter as
    // no draw is executed.
    std::vector<std::uint32_t> instances(std::size_t{17} * 4096);
    std::vector<GrassDrawBatch> batches;
    for (std::uint32_t p = 0; p < kPlacements; ++p) {
        for (std::uint32_t b = 0; b < kBatchesPerPlacement; ++b) {
            GrassDrawBatch batch;
            // Batches of one placement follow each other without overlap: batch 24 covers 384 to
            // 399. Each placement starts again at 0, so all 16 share the same range.
            batch.first = b * 16;
            batch.count = 16;
            // Grouped batches alternate between levels 1 and 2, while plain ones run through 0 to
            // 12 and start over, so batch 14 has level 1.
            batch.segmentLevel = grouped ? static_cast<std::uint8_t>(1 + b % 2) : static_cast<std::uint8_t>(b % 13);
            batch.bladesPerInstance = static_cast<std::uint8_t>(1 + b % 2);
            batch.grouped = grouped;
            batch.bucket = grouped ? 64 : 0;
            batch.placementIndex = p;
            // Repeats the level, blade count and placement of the batch in the draw's own state,
            // with the grouped bit added to the level; change both together or they disagree.
            batch.state.flags = {0, batch.segmentLevel | (grouped ? kGrassGroupedDrawBit : 0u), batch.bladesPerInstance,
                                 p};
            // Alternate explicit and raster depth: the worst case for pipeline rebinds.
            batch.state.depth_state = {b % 2 == 0 ? 0.5f : 1.0f, 0.0f, 0.0f, 1.0f};
            // In list order the depth mode changes 24 times within a placement but not between
            // placements, since batches 24 and 0 are both even: 384 changes over 400 batches.
            batches.push_back(batch);
        }
    }
    // These are extension entry points, so they are looked up on the device instead of being
    // linked.
    const auto begin =
        reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(vkGetDeviceProcAddr(vulkan.device, "vkCmdBeginRenderingKHR"));
    const auto end =
        reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(vulkan.device, "vkCmdEndRenderingKHR"));
    VkRenderingAttachmentInfo colorInfo{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    colorInfo.imageView = color.view;
    colorInfo.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colorInfo.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colorInfo.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Copied after the load and store operations are set, so depth shares them and only the view
    // and layout differ.
    VkRenderingAttachmentInfo depthInfo = colorInfo;
    depthInfo.imageView = depth.view;
    depthInfo.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea = {{0, 0}, {64, 64}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    // The rendering info keeps pointers to these two structs, so they must live as long as the
    // loop uses it.
    rendering.pColorAttachments = &colorInfo;
    rendering.pDepthAttachment = &depthInfo;

    EffectGeometryProviderPlan plan;
    plan.valid = true;
    plan.producesGeometry = true;
    plan.exportsGeometry = true;
    InteractiveGrassPass::Impl& impl = pass.ImplForTesting();
    std::uint64_t frame = 0;
    double total = 0.0;
    for (auto _ : state) {
        vulkan.Restart();
        ++frame;
        // The frame number starts at 1, so the slot goes 1, 0, 1, 0. The lighting view and sampler
        // handed over here must stay alive until the pass has shut down.
        impl.InstallFrameForTesting(static_cast<std::uint32_t>(frame & 1), frame, records, instances, batches,
                                    lighting.view, sampler);
        begin(vulkan.commandBuffer, &rendering);
        const auto start = std::chrono::steady_clock::now();
        // The extent matches the 64 x 64 attachments and render area.
        const bool drawn = pass.DrawPrepared(vulkan.commandBuffer, 64, 64, plan, {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        end(vulkan.commandBuffer);
        // Without this check a pass that skipped the draws would show up as a very good figure. It
        // runs after the clock has stopped.
        if (!drawn) Fail("DrawPrepared drew nothing");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
    // The pass goes first, then the sampler and images its frames referred to. They are destroyed
    // by hand here because the device is released when the function returns.
    pass.Shutdown();
    vkDestroySampler(vulkan.device, sampler, nullptr);
    DestroyImage(vulkan, lighting);
    DestroyImage(vulkan, depth);
    DestroyImage(vulkan, color);
}

void RecordPlainBatches(benchmark::State& state) {
    RecordBladeDraws(state, false);
}
void RecordGroupedBatches(benchmark::State& state) {
    RecordBladeDraws(state, true);
}
// Manual timing makes the library report the seconds given to SetIterationTime, not the length of
// the whole loop body.
BENCHMARK(RecordPlainBatches)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordGroupedBatches)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
