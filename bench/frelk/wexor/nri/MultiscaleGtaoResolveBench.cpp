// The GTAO resolve of a 1280 x 720 frame on lavapipe, dispatched through the render interface as the
// ambient-occlusion pass dispatches it, submitted and waited for per iteration: a frame whose half-
// resolution bands hold no occlusion against one fully occluded, in the same run. The tile early-out
// should make the first at least twice as fast. Run with VK_ICD_FILENAMES naming lavapipe when the machine
// has another driver.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>
#include <shaderc/shaderc.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/MultiscaleGtaoShaders.h"
#include "platform/nri/NRIWrapperVK.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using nri_bench::Fail;

// Both sides are even, so the half-resolution bands are exactly 640 x 360 and no row or column is
// rounded away.
constexpr std::uint32_t kWidth = 1280, kHeight = 720, kHalfWidth = kWidth / 2, kHalfHeight = kHeight / 2;

// Copied byte for byte into the root constants, so order and sizes must agree with the block the
// shader declares. The four 4-byte values at the start fill 16 bytes and keep each following
// float[4] on a 16-byte boundary. The total is 112 bytes, within the 128 that Vulkan guarantees
// for push constants.
struct GtaoState {
    std::uint32_t extent[2] = {kWidth, kHeight};
    std::uint32_t padding = 0;
    std::uint32_t quality = 1;
    float view_x[4] = {1.0f, 0, -0.5f, 0};
    float view_y[4] = {0, -1.0f, 0.5f, 0};
    float depth[4] = {0, 0, 100.0f, 1};
    float radius_fade[4] = {1.0f, 4.0f, 60.0f, 90.0f};
    float response[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float edge_filter[4] = {0.5f, 0.0f, 0, 0};
};

// The device, the four images of the resolve (depth, normals, the bands of one of two frames, the
// visibility) and the resolve's pipeline, all made through the stand-in.
struct Rig : nri_bench::RecordingDevice {
    nri::Device* nriDevice = nullptr;
    nri::CoreInterface core{};
    nri::WrapperVKInterface wrapper{};
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool submitPool = VK_NULL_HANDLE;
    // The one command buffer of the rig, recorded anew for each submission. Only one recording can
    // be open at a time, so every Begin needs its SubmitAndWait before the next.
    VkCommandBuffer submitBuffer = VK_NULL_HANDLE;
    // Wraps submitBuffer: what is recorded through the render interface lands in the buffer that
    // the Vulkan calls begin, end and submit.
    nri::CommandBuffer* nriCommandBuffer = nullptr;
    std::vector<nri::Texture*> textures;  // depth, normals, free bands, occluded bands, output
    std::vector<nri::Descriptor*> views;  // the same order, the output as storage
    // Held until the destructor, because the GPU reads them only when the upload is submitted.
    std::vector<nri::Buffer*> uploads;
    nri::Descriptor* sampler = nullptr;
    nri::PipelineLayout* layout = nullptr;
    nri::DescriptorPool* descriptorPool = nullptr;
    // One set per frame kind, differing only in the bands it binds: 0 for the free ones, 1 for the
    // occluded.
    std::array<nri::DescriptorSet*, 2> sets{};
    nri::Pipeline* pipeline = nullptr;

    // The order matters: the pipeline step writes the image views into the descriptor sets, the
    // upload brings the images into the layouts the dispatch expects, and the warm-up needs all of
    // it.
    Rig() : RecordingDevice("frelk_gtao_bench") {
        vkGetDeviceQueue(device, 0, 0, &queue);
        // The reset flag is required because SubmitAndWait resets the buffer on its own, without
        // resetting the pool.
        const VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr,
                                               VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT, 0};
        vkCreateCommandPool(device, &poolInfo, nullptr, &submitPool);
        const VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, submitPool,
                                                   VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
        vkAllocateCommandBuffers(device, &allocate, &submitBuffer);
        // Family 0 appears here, in the queue query and in the command pool; the three must name
        // the same family for the submissions to be valid.
        const nri::QueueFamilyVKDesc family{1, nri::QueueType::GRAPHICS, 0};
        const char* extension = "VK_KHR_synchronization2";
        nri::DeviceCreationVKDesc desc;
        desc.vkInstance = instance;
        desc.vkPhysicalDevice = physicalDevice;
        desc.vkDevice = device;
        desc.queueFamilies = &family;
        desc.queueFamilyNum = 1;
        desc.enabledExtensions = &extension;
        desc.enabledExtensionNum = 1;
        // The tests short-circuit, so no interface is requested from a device that wasn't created.
        if (nriCreateDeviceFromVKDevice(desc, nriDevice) != nri::Result::SUCCESS ||
            nriGetInterface(*nriDevice, "CoreInterface", sizeof(core), &core) != nri::Result::SUCCESS ||
            nriGetInterface(*nriDevice, "WrapperVKInterface", sizeof(wrapper), &wrapper) != nri::Result::SUCCESS) {
            Fail("the stand-in refused the device");
        }
        wrapper.CreateCommandBufferVK(*nriDevice, {submitBuffer, nri::QueueType::GRAPHICS}, nriCommandBuffer);
        CreateImages();
        CreatePipeline();
        Upload();
        // The driver compiles the pipeline at its first dispatch: outside the timed loops.
        Resolve(0);
        // Both frame kinds are run once, so neither benchmark pays for the first use of its set
        // and bands.
        Resolve(1);
    }

    // Appends the texture and its view together, so one index finds both. The order of the calls
    // therefore fixes the indices used by the descriptor sets and the upload.
    void Texture(nri::Format format, std::uint32_t w, std::uint32_t h, bool storage) {
        nri::Texture* texture = nullptr;
        const nri::TextureUsageBits usage =
            storage ? nri::TextureUsage::SHADER_RESOURCE_STORAGE : nri::TextureUsage::SHADER_RESOURCE;
        // The extents are narrowed to 16 bits, so a side may be at most 65,535.
        if (core.CreateCommittedTexture(*nriDevice, nri::MemoryLocation::DEVICE,
                                        {nri::TextureType::TEXTURE_2D, usage, format, static_cast<std::uint16_t>(w),
                                         static_cast<std::uint16_t>(h)},
                                        texture) != nri::Result::SUCCESS) {
            Fail("a texture failed");
        }
        nri::Descriptor* view = nullptr;
        core.CreateTexture2DView({texture, storage ? nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D
                                                   : nri::Texture2DViewType::SHADER_RESOURCE_2D},
                                 view);
        textures.push_back(texture);
        views.push_back(view);
    }

    // Indices 0 to 3 are the inputs that Upload fills, the two band images at 2 and 3 sharing size
    // and format. Index 4 is the output, which is never uploaded, only moved to its storage
    // layout.
    void CreateImages() {
        Texture(nri::Format::R32_SFLOAT, kWidth, kHeight, false);
        Texture(nri::Format::RGBA32_SFLOAT, kWidth, kHeight, false);
        Texture(nri::Format::RG16_SFLOAT, kHalfWidth, kHalfHeight, false);
        Texture(nri::Format::RG16_SFLOAT, kHalfWidth, kHalfHeight, false);
        Texture(nri::Format::R32_SFLOAT, kWidth, kHeight, true);
        core.CreateSampler(*nriDevice, nri::SamplerDesc{}, sampler);
    }

    void CreatePipeline() {
        // Bindings 0 to 4 hold one descriptor each. The shader's bindings and the update list
        // below have to keep this order.
        const nri::DescriptorRangeDesc ranges[] = {
            {0, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {1, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {2, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {3, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER},
            {4, 1, nri::DescriptorType::SAMPLER, nri::Stage::COMPUTE_SHADER}};
        const nri::DescriptorSetDesc setDesc{0, ranges, 5};
        const nri::RootConstantDesc constants{0, sizeof(GtaoState), nri::Stage::COMPUTE_SHADER};
        core.CreatePipelineLayout(*nriDevice, {&constants, 1, &setDesc, 1, nri::Stage::COMPUTE_SHADER, true}, layout);
        // Sized exactly for two sets: 2 x 3 sampled textures, 2 x 1 storage texture and 2 x 1
        // sampler. Another binding or set needs larger numbers here.
        core.CreateDescriptorPool(
            *nriDevice, {.descriptorSetMaxNum = 2, .samplerMaxNum = 2, .textureMaxNum = 6, .storageTextureMaxNum = 2},
            descriptorPool);
        core.AllocateDescriptorSets(*descriptorPool, *layout, 0, sets.data(), 2);
        for (int frame = 0; frame < 2; ++frame) {
            // views[2 + frame] is the only entry that changes: frame 0 takes the free bands at
            // index 2, frame 1 the occluded ones at 3. Everything else is shared, so a difference
            // in time comes from the bands.
            const nri::Descriptor* d[] = {views[0], views[1], views[2 + frame], views[4], sampler};
            const nri::DescriptorRangeUpdateDesc updates[] = {
                {d, 1, 0}, {d + 1, 1, 0}, {d + 2, 1, 0}, {d + 3, 1, 0}, {d + 4, 1, 0}};
            // Written once during setup, so a timed resolve only binds a finished set.
            core.UpdateDescriptorRanges(*sets[frame], 0, 5, updates);
        }
        const std::string text = Frelk::Renderer::BuildMultiscaleGtaoResolveShader();
        const std::vector<std::uint32_t> spirv =
            nri_bench::CompileGlsl(text.c_str(), shaderc_compute_shader,
                                   Frelk::Renderer::kMultiscaleGtaoResolveShaderName, shaderc_env_version_vulkan_1_2);
        nri::ComputePipelineDesc pipelineDesc;
        pipelineDesc.pipelineLayout = layout;
        // The size is in bytes, and a SPIR-V word has four.
        pipelineDesc.shader = {nri::Stage::COMPUTE_SHADER, spirv.data(), spirv.size() * 4, "main"};
        if (core.CreateComputePipeline(*nriDevice, pipelineDesc, pipeline) != nri::Result::SUCCESS) {
            Fail("the resolve pipeline failed");
        }
    }

    // A plane facing the camera at depth 5 with its normals; bands of 0 and of (0.3, 0.2).
    void Upload() {
        std::vector<float> depth(std::size_t{kWidth} * kHeight, 0.05f);
        std::vector<float> normals;
        for (std::size_t i = 0; i < depth.size(); ++i)
            normals.insert(normals.end(), {0.5f, 0.5f, 1.0f, 1.0f});
        // Two 16-bit values per texel; all bits zero is 0.0 as a half float.
        const std::vector<std::uint16_t> free(std::size_t{kHalfWidth} * kHalfHeight * 2, 0);
        std::vector<std::uint16_t> occluded;
        // These are half floats: 0x34CD is 0.25 * (1 + 205/1024), about 0.3, and 0x3266 is 0.125 *
        // (1 + 614/1024), about 0.2. The loop runs once per texel, hence the division by two.
        for (std::size_t i = 0; i < free.size() / 2; ++i)
            occluded.insert(occluded.end(), {0x34CD, 0x3266});
        const std::array<std::pair<const void*, std::size_t>, 4> data = {{{depth.data(), depth.size() * 4},
                                                                          {normals.data(), normals.size() * 4},
                                                                          {free.data(), free.size() * 2},
                                                                          {occluded.data(), occluded.size() * 2}}};
        // Bytes per row, from the texel size of each format: 4 for one 32-bit float, 16 for four,
        // 4 for two halves. A band row is 640 * 4 = 2560 bytes. A change of format in CreateImages
        // has to be followed here.
        const std::uint32_t pitches[4] = {kWidth * 4, kWidth * 16, kHalfWidth * 4, kHalfWidth * 4};
        Begin();
        // Starting from the undefined layout lets the old contents be discarded, which suits
        // images that are about to be written for the first time.
        const nri::AccessLayoutStage undefined{nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE};
        const nri::AccessLayoutStage copy{nri::Access::COPY_DESTINATION, nri::Layout::COPY_DESTINATION,
                                          nri::Stage::COPY};
        const nri::AccessLayoutStage sampled{nri::Access::SHADER_RESOURCE, nri::Layout::SHADER_RESOURCE,
                                             nri::Stage::COMPUTE_SHADER};
        const nri::AccessLayoutStage storage{nri::Access::SHADER_RESOURCE_STORAGE, nri::Layout::SHADER_RESOURCE_STORAGE,
                                             nri::Stage::COMPUTE_SHADER};
        for (std::size_t i = 0; i < 4; ++i) {
            nri::Buffer* buffer = nullptr;
            core.CreateCommittedBuffer(*nriDevice, nri::MemoryLocation::HOST_UPLOAD, {data[i].second}, buffer);
            std::memcpy(core.MapBuffer(*buffer, 0, data[i].second), data[i].first, data[i].second);
            // The copy recorded below runs only at the submission after the loop, so the buffer
            // must not be destroyed here.
            uploads.push_back(buffer);
            nri::TextureBarrierDesc barrier{};
            barrier.texture = textures[i];
            barrier.before = undefined;
            barrier.after = copy;
            core.CmdBarrier(*nriCommandBuffer, {nullptr, 0, &barrier, 1});
            core.CmdUploadBufferToTexture(*nriCommandBuffer, *textures[i], {}, *buffer,
                                          {0, pitches[i], static_cast<std::uint32_t>(data[i].second)});
            // The second transition makes the copied data visible to the compute shader. The image
            // then stays in this layout, which is why Resolve records no barriers.
            barrier.before = copy;
            barrier.after = sampled;
            core.CmdBarrier(*nriCommandBuffer, {nullptr, 0, &barrier, 1});
        }
        // The output has nothing to upload and goes straight to the storage layout, where every
        // later resolve writes it.
        nri::TextureBarrierDesc output{};
        output.texture = textures[4];
        output.before = undefined;
        output.after = storage;
        core.CmdBarrier(*nriCommandBuffer, {nullptr, 0, &output, 1});
        SubmitAndWait();
    }

    // Expects a buffer that isn't pending, which SubmitAndWait ensures by waiting and resetting.
    // The one-time flag fits, as each recording is submitted once.
    void Begin() {
        const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                             VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
        vkBeginCommandBuffer(submitBuffer, &begin);
    }

    void SubmitAndWait() {
        vkEndCommandBuffer(submitBuffer);
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &submitBuffer;
        // Waiting for the idle queue takes the place of a fence, so a timed iteration includes the
        // execution of the dispatch and not just its submission.
        if (vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS || vkQueueWaitIdle(queue) != VK_SUCCESS) {
            Fail("the submission failed");
        }
        // Allowed only once the GPU is done with the buffer, so it has to follow the wait.
        vkResetCommandBuffer(submitBuffer, 0);
    }

    // One resolve of the frame's bands, waited for.
    void Resolve(int frame) {
        // The same constants for both frame kinds, leaving the bands as the only input that
        // differs.
        const GtaoState state;
        Begin();
        core.CmdSetDescriptorPool(*nriCommandBuffer, *descriptorPool);
        // The layout is bound ahead of the set and the constants, because both are interpreted
        // through it.
        core.CmdSetPipelineLayout(*nriCommandBuffer, nri::BindPoint::COMPUTE, *layout);
        core.CmdSetPipeline(*nriCommandBuffer, *pipeline);
        core.CmdSetDescriptorSet(*nriCommandBuffer, 0, *sets[frame]);
        core.CmdSetRootConstants(*nriCommandBuffer, 0, &state, sizeof(state));
        // Rounds up to whole groups of 16 x 8 pixels, so a partial tile at an edge would still be
        // covered: 1280 x 720 gives 80 x 90, or 7,200 groups. The divisors must match the group
        // size of the shader.
        core.CmdDispatch(*nriCommandBuffer, {(kWidth + 15) / 16, (kHeight + 7) / 8, 1});
        SubmitAndWait();
    }

    // Waits for the queue first, then takes objects down before what they depend on: the pipeline
    // before its layout, views before textures, the wrapped command buffer before the device
    // wrapper, and the Vulkan pool last.
    ~Rig() {
        vkQueueWaitIdle(queue);
        core.DestroyPipeline(pipeline);
        core.DestroyDescriptorPool(descriptorPool);
        core.DestroyPipelineLayout(layout);
        core.DestroyDescriptor(sampler);
        for (nri::Descriptor* view : views)
            core.DestroyDescriptor(view);
        for (nri::Texture* texture : textures)
            core.DestroyTexture(texture);
        for (nri::Buffer* buffer : uploads)
            core.DestroyBuffer(buffer);
        core.DestroyCommandBuffer(nriCommandBuffer);
        nriDestroyDevice(nriDevice);
        vkDestroyCommandPool(device, submitPool, nullptr);
    }
};

// Made on the first call and shared by both benchmarks. They call it before their loops, so the
// setup isn't timed, and no device is created if neither of them runs.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_GtaoResolveOcclusionFree(benchmark::State& state) {
    Rig& rig = TheRig();
    for (auto _ : state)
        rig.Resolve(0);
}
// Wall time is needed because the calling thread mostly waits for the queue; its CPU time would
// miss the work done on lavapipe's own threads.
BENCHMARK(BM_GtaoResolveOcclusionFree)->Unit(benchmark::kMillisecond)->UseRealTime();

// Does the same dispatch as the benchmark above with the other set. No ratio is printed, so the
// factor of two is read by comparing the two times.
void BM_GtaoResolveFullyOccluded(benchmark::State& state) {
    Rig& rig = TheRig();
    for (auto _ : state)
        rig.Resolve(1);
}
BENCHMARK(BM_GtaoResolveFullyOccluded)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
