// The render thread's CPU cost of one diffuse GI frame at 480 x 270 with the pass defaults, on lavapipe (set
// VK_ICD_FILENAMES when the machine has another driver): an unchanged Configure, then Execute, which plans
// the frame and records its 14 dispatches, 15 barriers and one parameter update into a command buffer that
// is never submitted. Printed as a share of a 60 Hz frame against 1%. The unchanged Configure must create
// no Vulkan object and the recording must hold the workload's counts, or the run ends with a message. GPU
// time is not measured: lavapipe's would say nothing about a real device.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/platform/nri/NriBenchSupport.h"
#include "bench/support/ThreadCpuClock.h"
#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/gi/pass/PassVulkanCheck.h"
#include "frelk/wexor/gi/plan/PassWorkload.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 1.0;
constexpr std::uint32_t kWidth = 480;
constexpr std::uint32_t kHeight = 270;

struct OutputImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// The device is the base class, so it exists before the images and the pass are made and is still
// alive while the destructor releases them.
struct Rig : nri_bench::RecordingDevice {
    OutputImage j;
    OutputImage a;
    DiffuseGiPass pass;
    PassExtent extent = MakeWorkScaleExtent(kWidth, kHeight, 1);
    PassSettings settings = DefaultPassSettings();
    PassOutputs outputs;
    PassImageState jState;
    PassImageState aState;
    PassOutputAccess access;
    PassFrame frame;

    // The order matters: the images come first because the outputs carry their handles, and the
    // pass must be initialized before it is configured. This first Configure does the one build
    // that the benchmark later expects to find in the pass statistics.
    Rig() : RecordingDevice("frelk_gi_bench") {
        j = MakeImage(VK_FORMAT_R16G16B16A16_SFLOAT);
        a = MakeImage(VK_FORMAT_R32_SFLOAT);
        const PassKernelCompiler compile = [](const PassKernelSource& source) {
            return nri_bench::CompileGlsl(source.source.c_str(), shaderc_compute_shader, source.fileName,
                                          shaderc_env_version_vulkan_1_2);
        };
        if (!pass.Initialize({physicalDevice, device, VK_NULL_HANDLE}, compile)) {
            nri_bench::Fail("diffuse GI pass: " + pass.UnavailableReason());
        }
        // Formats and sizes repeat what MakeImage was given; change them together, since nothing
        // here compares the two.
        outputs = {j.image, j.view, VK_FORMAT_R16G16B16A16_SFLOAT, kWidth, kHeight,
                   a.image, a.view, VK_FORMAT_R32_SFLOAT,          kWidth, kHeight};
        if (!pass.Configure(extent, settings, {}, outputs)) {
            nri_bench::Fail("diffuse GI configuration: " + pass.UnavailableReason());
        }
        access.callerTransitions = true;  // as the screen-space provider records it
        frame.camera = {DepthEncoding::ReversedPerspective, 0.1, 1000.0, 1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
        frame.normalSource = GeometricNormalSource::RendererFaceNormals;
        frame.motionDirection = frame.motionUnits = frame.jitterConvention = 1;
        frame.reprojection = FlowAndDepth;
    }

    // The pass goes first because it was configured with these views. Each view is then destroyed
    // before its image, and the memory is freed once the image bound to it is gone.
    ~Rig() {
        pass.Shutdown();
        for (OutputImage* image : {&j, &a}) {
            vkDestroyImageView(device, image->view, nullptr);
            vkDestroyImage(device, image->image, nullptr);
            vkFreeMemory(device, image->memory, nullptr);
        }
    }

    // Follows the order Vulkan requires: create the image, bind memory to it, and only then create
    // the view. Any failure goes to Fail, and the caller owns the three handles returned.
    OutputImage MakeImage(VkFormat format) {
        OutputImage out;
        // Zeroing the structure also sets the fields not assigned below: exclusive sharing and an
        // undefined initial layout.
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = format;
        info.extent = {kWidth, kHeight, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_STORAGE_BIT;
        if (vkCreateImage(device, &info, nullptr, &out.image) != VK_SUCCESS) {
            nri_bench::Fail("output image");
        }
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, out.image, &requirements);
        VkMemoryAllocateInfo allocation{};
        allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocation.allocationSize = requirements.size;
        // Takes the lowest memory type the image allows: bits 0b1100 select type 2. Property flags
        // are not considered. Vulkan sets at least one bit for an image, so the loop finds an
        // index.
        for (std::uint32_t i = 0; i < 32; ++i) {
            if ((requirements.memoryTypeBits & (1u << i)) != 0) {
                allocation.memoryTypeIndex = i;
                break;
            }
        }
        if (vkAllocateMemory(device, &allocation, nullptr, &out.memory) != VK_SUCCESS ||
            vkBindImageMemory(device, out.image, out.memory, 0) != VK_SUCCESS) {
            nri_bench::Fail("output image memory");
        }
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = out.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkCreateImageView(device, &view, nullptr, &out.view) != VK_SUCCESS) {
            nri_bench::Fail("output image view");
        }
        return out;
    }
};

void BM_DiffuseGiConfigureAndRecordFrame(benchmark::State& state) {
    Rig rig;
    const PassWorkload workload = PassFrameWorkload(rig.settings);
    // The counter is not tied to one rig, so it is read after the constructor has made its
    // objects; only calls made from here on show up in the difference.
    const std::uint64_t callsBefore = PassVulkanCheckedCalls();
    double cpu = 0.0;
    PassBarrierRecord record;
    for (auto _ : state) {
        const double start = wexor::bench::ThreadCpuSeconds();
        ++rig.frame.frameIndex;
        // Passes the same extent, settings and outputs as the constructor did, which is what makes
        // this Configure an unchanged one. Different arguments here would measure something else
        // and could trip the checks after the loop.
        const bool configured = rig.pass.Configure(rig.extent, rig.settings, {}, rig.outputs);
        const bool recorded =
            rig.pass.Execute(rig.commandBuffer, rig.frame, rig.jState, rig.aState, rig.access, record);
        cpu += wexor::bench::ThreadCpuSeconds() - start;
        // The result checks and Recorded stay outside the clock, so only Configure, Execute and
        // the frame index increment are measured.
        if (!configured || !recorded) {
            nri_bench::Fail("diffuse GI frame: " + rig.pass.UnavailableReason());
        }
        rig.Recorded();
    }
    const std::uint64_t created = PassVulkanCheckedCalls() - callsBefore;
    // The single rebuild allowed is the one from the constructor.
    if (created != 0 || rig.pass.Stats().rebuilds != 1) {
        nri_bench::Fail("an unchanged Configure created " + std::to_string(created) + " Vulkan objects");
    }
    // The recording is compared with the planned workload, and the workload with the fixed counts
    // 14 and 15. The second test matters when plan and recording change together: they would still
    // agree, but the figures would no longer describe the same work. A deliberate change to the
    // passes therefore has to update these numbers too.
    if (record.dispatches != workload.dispatches || record.passBarriers != workload.barriers ||
        workload.dispatches != 14 || workload.barriers != 15) {
        nri_bench::Fail("the frame recorded " + std::to_string(record.dispatches) + " dispatches and " +
                        std::to_string(record.passBarriers) + " barriers");
    }
    // The mean CPU time per frame as a share of 1/60 s: 100 us gives 0.6%. Exactly 1% is reported
    // as missed, but unlike the checks above a missed target only changes the label and does not
    // end the run.
    const double percent = cpu / static_cast<double>(state.iterations()) / kFrameSeconds * 100.0;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.counters["vulkan_objects_created"] = static_cast<double>(created);
    state.counters["dispatches"] = record.dispatches;
    state.counters["barriers"] = record.passBarriers;
    state.SetLabel(percent < kTargetPercent ? "target met (under 1% of a 60 Hz frame)"
                                            : "TARGET MISSED (1% of a 60 Hz frame)");
}

BENCHMARK(BM_DiffuseGiConfigureAndRecordFrame);

}  // namespace
