// Recording one frame of 256 display transfers through the NRI PICA display copy pass in compute mode (state
// declarations, two barrier batches, a set from the ring with two descriptors written, binds, root
// constants, dispatch), against the same 256 transfers recorded with direct Vulkan calls (two image barriers
// each way, one preallocated set written with the same two descriptors, the same binds, push constants and
// dispatch), in the same run on lavapipe. The pass should cost at most twice the direct calls; each case
// prints its share of a 60 Hz frame. Command buffers are never submitted. Runs on lavapipe (set
// VK_ICD_FILENAMES when the machine has another driver).
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/PicaDisplayTransferPlan.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using nri_bench::Fail;

// One frame takes as many sets as one half of the pass's ring holds, and the direct path sizes its
// pool and set list by the same number, so both benchmarks record equally many copies.
constexpr std::uint32_t kCopies = Frelk::Wexor::NriPicaDisplayCopyPass::kSetsPerHalf;
// About 16,666,667 ns, the divisor for the share of a frame in ReportShare.
constexpr double kFrameNanoseconds = 1e9 / 60.0;
constexpr std::uint32_t kSourceWidth = 800;
constexpr std::uint32_t kSourceHeight = 480;

// The device, the interop context with the pass, a render-target-like source and a display-like
// destination, and the direct path's layout, sets, sampler and pipeline.
struct Rig : nri_bench::RecordingDevice {
    // The pass is initialised from the context, so the destructor shuts the pass down first and
    // the context last.
    Frelk::Wexor::NriInteropContext context;
    Frelk::Wexor::NriPicaDisplayCopyPass pass;
    Frelk::Wexor::NriOwnedTexture2D source, destination;
    // From here to the pipeline, the members belong to the direct path alone. They start as null
    // handles, which the vkDestroy calls accept and ignore.
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // One set per copy of a frame, indexed by the copy's number. The pool owns them, so destroying
    // the pool frees them.
    std::vector<VkDescriptorSet> sets;
    VkSampler sampler = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;

    Rig() : RecordingDevice("frelk_vulkan_display_copy_bench") {
        // The command buffer is wrapped only if initialisation succeeded, because the || stops at
        // the first failure. The wrapped buffer is the one Restart resets and the direct path
        // records into, so both paths write to the same place.
        if (!context.Initialize(instance, physicalDevice, device, 0, true, true, false, false, nullptr, false) ||
            !context.WrapFrameCommandBuffer(0, commandBuffer)) {
            Fail("the interop context refused the device: " + context.UnavailableReason());
        }
        if (!pass.Initialize(context)) {
            Fail("the display copy pass is unavailable: " + pass.UnavailableReason());
        }
        // The usage bits have to cover the layouts and views the barriers and descriptors name:
        // the source is a colour attachment between copies and sampled during one, the destination
        // is sampled between copies and a storage image during one.
        const std::uint32_t sourceUsage =
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        const std::uint32_t destinationUsage =
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        // The destination is half the source each way, 400 x 240 against 800 x 480. The
        // descriptors and the dispatch size rely on that ratio, so a change here must also reach
        // both benchmarks.
        if (!context.CreateOwnedTexture2D(
                {kSourceWidth, kSourceHeight, VK_FORMAT_R8G8B8A8_UNORM, sourceUsage, 1, 1, 1, false}, source) ||
            !context.CreateOwnedTexture2D(
                {kSourceWidth / 2, kSourceHeight / 2, VK_FORMAT_R8G8B8A8_UNORM, destinationUsage, 1, 1, 1, false},
                destination)) {
            Fail("the images were not created");
        }
        MakeDirectPath();
    }
    // This body runs before the base class's destructor, so the device inherited from it is still
    // usable for all these calls.
    ~Rig() {
        vkDeviceWaitIdle(device);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroySampler(device, sampler, nullptr);
        vkDestroyDescriptorPool(device, pool, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        pass.Shutdown();
        context.Shutdown();
    }

    // Builds everything the direct path can prepare ahead of time, so that its timed loop only
    // writes the two image descriptors and records commands. It needs the device but not the
    // images, whose views are written per copy.
    void MakeDirectPath() {
        const std::array<VkDescriptorSetLayoutBinding, 3> bindings = {{
            {0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
            {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
            {2, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        }};
        // Each set uses one descriptor of each type, so kCopies of each and kCopies sets are
        // exactly enough. Another set would not fit this pool's declared size.
        const std::array<VkDescriptorPoolSize, 3> sizes = {{{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kCopies},
                                                            {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kCopies},
                                                            {VK_DESCRIPTOR_TYPE_SAMPLER, kCopies}}};
        const VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, nullptr, 0,
                                                      static_cast<std::uint32_t>(bindings.size()), bindings.data()};
        // 24 bytes are the six 32-bit constants of the direct benchmark. The size passed to
        // vkCmdPushConstants has to stay within this range.
        const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, 24};
        const VkDescriptorPoolCreateInfo poolInfo{
            VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, nullptr,     0, kCopies,
            static_cast<std::uint32_t>(sizes.size()),      sizes.data()};
        // The zeroed fields are valid Vulkan values: nearest filtering, repeat addressing, no
        // anisotropy, no comparison and a level range of 0 to 0.
        VkSamplerCreateInfo samplerInfo{};
        samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        if (vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout) != VK_SUCCESS) {
            Fail("the direct path's set layout was not made");
        }
        const VkPipelineLayoutCreateInfo layoutInfo{
            VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 1, &setLayout, 1, &push};
        if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout) != VK_SUCCESS ||
            vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool) != VK_SUCCESS ||
            vkCreateSampler(device, &samplerInfo, nullptr, &sampler) != VK_SUCCESS) {
            Fail("the direct path's layout was not made");
        }
        sets.resize(kCopies);
        // Vulkan reads one layout handle per set to allocate, so the same layout is repeated
        // kCopies times.
        const std::vector<VkDescriptorSetLayout> layouts(kCopies, setLayout);
        const VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, pool,
                                                   kCopies, layouts.data()};
        if (vkAllocateDescriptorSets(device, &allocate, sets.data()) != VK_SUCCESS) {
            Fail("the direct path's sets were not allocated");
        }
        // The sampler is written once, as the pass writes it into its ring at initialisation.
        const VkDescriptorImageInfo samplerImage{sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        // Writes binding 2 only. The per-copy writes touch bindings 0 and 1, so the sampler stays
        // in place from frame to frame.
        for (const VkDescriptorSet set : sets) {
            const VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                                             nullptr,
                                             set,
                                             2,
                                             0,
                                             1,
                                             VK_DESCRIPTOR_TYPE_SAMPLER,
                                             &samplerImage,
                                             nullptr,
                                             nullptr};
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        }
        const std::string text = Frelk::Wexor::BuildPicaDisplayTransferComputeShader();
        const std::vector<std::uint32_t> words = nri_bench::CompileGlsl(
            text.c_str(), shaderc_compute_shader, "wexor_pica_display_transfer.comp", shaderc_env_version_vulkan_1_2);
        // codeSize counts bytes while the vector counts 32-bit words, hence the factor of 4.
        const VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, nullptr, 0,
                                                  words.size() * 4, words.data()};
        VkShaderModule module = VK_NULL_HANDLE;
        if (vkCreateShaderModule(device, &moduleInfo, nullptr, &module) != VK_SUCCESS) {
            Fail("the shader module was not made");
        }
        VkComputePipelineCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                      nullptr,
                      0,
                      VK_SHADER_STAGE_COMPUTE_BIT,
                      module,
                      "main",
                      nullptr};
        info.layout = layout;
        if (vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
            Fail("the direct pipeline was not made");
        }
        // A pipeline no longer needs its shader module once it has been created, so the module
        // does not have to live in the rig.
        vkDestroyShaderModule(device, module, nullptr);
    }

    // Starts a new recording, so that the never-submitted command buffer does not grow.
    void Restart() {
        // A command buffer may be reset while still recording, but not while pending. This one is
        // never submitted, so it needs neither an end call nor a fence here. Flags of 0 let it
        // keep its memory for the next recording.
        vkResetCommandBuffer(commandBuffer, 0);
        const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr, 0, nullptr};
        vkBeginCommandBuffer(commandBuffer, &begin);
    }
};

// Built on the first call, by whichever benchmark runs first, and shared by both until the process
// exits. Both benchmarks call it before their loops, so the setup stays out of the measurements.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

// Call it after the loop, when the iteration count is final and not zero. For example, 2,560,000
// ns over 10 iterations is 256,000 ns a frame: with 256 copies that gives 1,000 ns per copy and
// about 1.5 percent of a frame.
void ReportShare(benchmark::State& state, std::chrono::nanoseconds measured) {
    const double perFrame = static_cast<double>(measured.count()) / static_cast<double>(state.iterations());
    state.counters["ns_per_copy"] = perFrame / kCopies;
    state.counters["percent_of_60hz_frame"] = 100.0 * perFrame / kFrameNanoseconds;
}

// One frame of display transfers through the pass: a new serial each frame, so its half of the ring starts
// again.
void BM_NriDisplayCopiesPerFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    // The sizes and the two 2s equal the direct benchmark's push constants. Change both together,
    // or the two cases no longer record the same transfer.
    Frelk::Wexor::NriPicaDisplayCopyDesc desc{0,
                                              0,
                                              rig.source.image,
                                              rig.destination.image,
                                              VK_FORMAT_R8G8B8A8_UNORM,
                                              kSourceWidth,
                                              kSourceHeight,
                                              kSourceWidth / 2,
                                              kSourceHeight / 2,
                                              2,
                                              2,
                                              false,
                                              true,
                                              false};
    // Google Benchmark calls this function several times: the serial goes on counting across them.
    static std::uint64_t serial = 1;
    // The counters rest on this sum, taken inside the resumed section, and not on the library's
    // own timer, which supplies the reported time.
    std::chrono::nanoseconds measured{0};
    for (auto _ : state) {
        state.PauseTiming();
        rig.Restart();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // The serial moves once per frame, not per copy: all kCopies calls share it and together
        // use up one half of the ring. Reusing an old serial would break the new start that each
        // frame relies on.
        desc.frameSerial = serial++;
        for (std::uint32_t i = 0; i < kCopies; ++i) {
            // A refusal must end in a failure, since a copy that records nothing would make the
            // pass look cheaper than it is.
            if (!rig.pass.Execute(desc)) {
                Fail("a display copy was refused");
            }
        }
        measured += std::chrono::steady_clock::now() - start;
    }
    ReportShare(state, measured);
}
BENCHMARK(BM_NriDisplayCopiesPerFrame)->Unit(benchmark::kMicrosecond);

// Covers the single mip level and single layer the rig's images have, and moves no queue
// ownership.
VkImageMemoryBarrier ImageBarrier(VkImage image, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                                  VkImageLayout oldLayout, VkImageLayout newLayout) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

// The same frame with direct Vulkan calls.
void BM_DirectVulkanDisplayCopiesPerFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    // Six values of 4 bytes make the 24 bytes pushed below, in the order the shader's push
    // constant block reads them.
    const std::array<std::uint32_t, 6> constants = {
        kSourceWidth, kSourceHeight, kSourceWidth / 2, kSourceHeight / 2, 2, 2};
    std::chrono::nanoseconds measured{0};
    for (auto _ : state) {
        state.PauseTiming();
        rig.Restart();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t i = 0; i < kCopies; ++i) {
            // The old layouts are those the closing barriers of the previous copy leave behind, so
            // every copy in the loop starts from the same state.
            const std::array<VkImageMemoryBarrier, 2> before = {
                ImageBarrier(rig.source.image,
                             VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                             VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
                ImageBarrier(rig.destination.image, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL)};
            // The source stages are a union for the two images: colour output for the source's
            // attachment accesses, compute for earlier shader reads of the destination. One call
            // carries both barriers.
            vkCmdPipelineBarrier(rig.commandBuffer,
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 2, before.data());
            // The sampler is null because it has a binding of its own. The layouts named in both
            // image infos must match what the barriers above have just set, and a storage image
            // needs GENERAL.
            const VkDescriptorImageInfo sourceInfo{VK_NULL_HANDLE, rig.source.shaderResourceView,
                                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            const VkDescriptorImageInfo destinationInfo{VK_NULL_HANDLE, rig.destination.storageView,
                                                        VK_IMAGE_LAYOUT_GENERAL};
            const std::array<VkWriteDescriptorSet, 2> writes = {
                {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, rig.sets[i], 0, 0, 1,
                  VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &sourceInfo, nullptr, nullptr},
                 {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, rig.sets[i], 1, 0, 1,
                  VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, &destinationInfo, nullptr, nullptr}}};
            // Each copy writes its own set. Updating a set already bound earlier in this recording
            // would invalidate the command buffer, and Restart has dropped the previous frame's
            // binds before the sets are written again.
            vkUpdateDescriptorSets(rig.device, 2, writes.data(), 0, nullptr);
            // The pipeline is bound for every copy although it never changes, which keeps the bind
            // cost per copy in the comparison.
            vkCmdBindPipeline(rig.commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, rig.pipeline);
            vkCmdBindDescriptorSets(rig.commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, rig.layout, 0, 1, &rig.sets[i],
                                    0, nullptr);
            vkCmdPushConstants(rig.commandBuffer, rig.layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 24, constants.data());
            // Adding 7 before dividing by 8 rounds up, so a partial block of pixels still gets a
            // group: 400 gives 50 and 240 gives 30, while a width of 401 would give 51.
            vkCmdDispatch(rig.commandBuffer, (kSourceWidth / 2 + 7) / 8, (kSourceHeight / 2 + 7) / 8, 1);
            // The mirror image of the opening barriers. It makes the shader's writes to the
            // destination visible to later reads and returns both images to the layouts the next
            // copy expects.
            const std::array<VkImageMemoryBarrier, 2> after = {
                ImageBarrier(rig.source.image, VK_ACCESS_SHADER_READ_BIT,
                             VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
                ImageBarrier(rig.destination.image, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                             VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)};
            vkCmdPipelineBarrier(rig.commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                 0, 0, nullptr, 0, nullptr, 2, after.data());
        }
        measured += std::chrono::steady_clock::now() - start;
    }
    ReportShare(state, measured);
}
// The unit changes only the library's time columns; the counters from ReportShare stay in
// nanoseconds and percent.
BENCHMARK(BM_DirectVulkanDisplayCopiesPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
