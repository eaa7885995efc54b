// The CPU cost of recording one frame's grass shadow grid over 100,000 coarse points and 40 surfaces under
// the hero and the horse, recording only (the command buffer is never submitted), on the first Vulkan
// device (lavapipe here; set VK_ICD_FILENAMES when the machine has another driver). The upload case gives
// the points a new static identity every frame; the steady case keeps it, so only the refinement, the
// receiver blocks and the descriptors are written. The steady figure should be at least 10 times below the
// upload figure of the same run; each case prints its share of a 60 Hz frame.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/gpu/GrassShadowGridPass.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::VkStruct;
using Frelk::RendererDuomar::ShadowBounds;
using nri_bench::Fail;

// 100,000 points put 2,500 on each of the 40 surfaces, since they are dealt out by i % 40.
constexpr std::uint32_t kPoints = 100000;
constexpr double kFrameNanoseconds = 1e9 / 60.0;

// Three 1 x 1 sampled images (composed atlas and the two layouts' own) with views, and a sampler: what the
// descriptors name; they are never read.
struct Atlases {
    // Kept so the destructor can free the handles. The device must outlive this object, which
    // holds because the benchmark declares its RecordingDevice first and so destroys it last.
    VkDevice device = VK_NULL_HANDLE;
    std::array<VkImage, 3> images{};
    std::array<VkDeviceMemory, 3> memory{};
    std::array<VkImageView, 3> views{};
    VkSampler sampler = VK_NULL_HANDLE;

    Atlases(VkPhysicalDevice physicalDevice, VkDevice d) : device(d) {
        VkPhysicalDeviceMemoryProperties properties;
        vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
        for (std::size_t i = 0; i < images.size(); ++i) {
            const VkImageCreateInfo info =
                Frelk::Image2DCreateInfo(VK_FORMAT_R32_SFLOAT, {1, 1}, 1, VK_IMAGE_USAGE_SAMPLED_BIT);
            if (vkCreateImage(device, &info, nullptr, &images[i]) != VK_SUCCESS) Fail("vkCreateImage");
            VkMemoryRequirements requirements;
            vkGetImageMemoryRequirements(device, images[i], &requirements);
            auto allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
            allocate.allocationSize = requirements.size;
            // The first memory type the image allows will do, because the texels are never read.
            // With memoryTypeBits 0b1100 the loop passes types 0 and 1 and stops at 2.
            for (std::uint32_t t = 0; t < properties.memoryTypeCount; ++t) {
                if ((requirements.memoryTypeBits >> t & 1u) != 0) {
                    allocate.memoryTypeIndex = t;
                    break;
                }
            }
            if (vkAllocateMemory(device, &allocate, nullptr, &memory[i]) != VK_SUCCESS) Fail("vkAllocateMemory");
            // Vulkan wants the memory bound before a view of the image is created.
            vkBindImageMemory(device, images[i], memory[i], 0);
            auto view = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
            view.image = images[i];
            view.viewType = VK_IMAGE_VIEW_TYPE_2D;
            view.format = VK_FORMAT_R32_SFLOAT;
            view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            if (vkCreateImageView(device, &view, nullptr, &views[i]) != VK_SUCCESS) Fail("vkCreateImageView");
        }
        auto sampler_info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        if (vkCreateSampler(device, &sampler_info, nullptr, &sampler) != VK_SUCCESS) Fail("vkCreateSampler");
    }
    // Each view goes before its image and each image before its memory. The object is the one
    // owner of these handles, so it must not be copied: both copies would free them.
    ~Atlases() {
        vkDestroySampler(device, sampler, nullptr);
        for (std::size_t i = 0; i < images.size(); ++i) {
            vkDestroyImageView(device, views[i], nullptr);
            vkDestroyImage(device, images[i], nullptr);
            vkFreeMemory(device, memory[i], nullptr);
        }
    }
};

// Builds a fixed scene, records three untimed frames, then times one Execute per iteration. The
// upload flag acts only through the identity handed to the pass; the points, references and
// surfaces stay the same in both cases.
void RecordShadowGrid(benchmark::State& state, bool upload) {
    nri_bench::RecordingDevice vulkan("grass shadow grid bench");
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    GrassShadowGridPass pass;
    // This pass reports a failed start by throwing, so the message is caught here and handed on to
    // Fail.
    try {
        pass.Initialize(vulkan.physicalDevice, vulkan.device, compiler, VK_NULL_HANDLE);
    } catch (const std::exception& error) {
        Fail(error.what());
    }
    const Atlases atlases(vulkan.physicalDevice, vulkan.device);

    std::vector<GrassShadowSurface> surfaces;
    // Eight columns and five rows of 40-unit cells: surface 0 starts at (-160, -100) and surface
    // 39 at (120, 60), so the cells span x -160 to 160 and z -100 to 100.
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i % 8) * 40.0f - 160.0f;
        const float z = static_cast<float>(i / 8) * 40.0f - 100.0f;
        GrassShadowSurface s;
        // The corner order agrees with the normal: (p1 - p0) x (p2 - p0) is (0, 0, 40) x (40, 0,
        // 0) = (0, 1600, 0), which points up.
        s.p0 = {x, 0.0f, z, 0.0f};
        s.p1 = {x, 0.0f, z + 40.0f, 0.0f};
        s.p2 = {x + 40.0f, 0.0f, z, 0.0f};
        s.normal = {0.0f, 1.0f, 0.0f, 0.0f};
        surfaces.push_back(s);
    }
    std::vector<GrassShadowGridPoint> points(kPoints);
    std::vector<GrassShadowGridReference> references(kPoints);
    for (std::uint32_t i = 0; i < kPoints; ++i) {
        const auto surface = static_cast<std::uint32_t>(i % surfaces.size());
        // The offsets reach at most 12 in x and 10 in z, and 12 + 10 is below 40, so each point
        // lies inside its own triangle. Point 99,999 falls on surface 39 with offsets 3 and 9, at
        // (123, 0, 69).
        points[i].position = {surfaces[surface].p0[0] + static_cast<float>(i % 13), 0.0f,
                              surfaces[surface].p0[2] + static_cast<float>(i % 11)};
        points[i].normal = {0.0f, 1.0f, 0.0f};
        points[i].surface = surface;
        // Pairs each point with the next one; the modulo wraps the last to point 0, so no
        // reference leaves the array.
        references[i] = {i, (i + 1) % kPoints, 0.5f};
    }
    // Both boxes stand on y = 0 within the area of the surfaces, so there is ground under them to
    // receive patches; record() fails if none result.
    const std::array<ShadowBounds, 2> bounds{ShadowBounds{{-15.0f, 0.0f, -15.0f}, {15.0f, 45.0f, 15.0f}, true},
                                             ShadowBounds{{20.0f, 0.0f, -40.0f}, {60.0f, 60.0f, 40.0f}, true}};
    EffectGeometryProviderPlan plan;
    plan.valid = true;
    // The shifted one must be 64 bits wide, as bit 32 does not fit a 32-bit integer.
    plan.readMask = (std::uint64_t{1} << 10) | (std::uint64_t{1} << 32);
    NriDirectionalShadowHistorySnapshot snapshot;
    snapshot.atlas = atlases.images[0];
    snapshot.atlasView = atlases.views[0];
    snapshot.displayedLayoutView = atlases.views[1];
    snapshot.olderLayoutView = atlases.views[2];
    snapshot.receiverSampler = atlases.sampler;
    snapshot.layout.levelCount = 6;
    snapshot.layout.resolution = 2048;
    snapshot.layout.maximumDistance = 6000.0f;
    auto older = std::make_shared<Frelk::RendererDuomar::PicaDirectionalShadowOlderLayout>();
    // The older layout copies the current one, so the layout fields above must be set before this
    // line.
    older->layout = snapshot.layout;
    older->column = 1;
    snapshot.olderLayout = older;
    snapshot.weight = 0.5f;
    snapshot.layoutsAcross = 2;
    // Scales the direction to unit length: the squares sum to 1.25, l is about 1.118, and the
    // result is about (0.358, 0.894, 0.268).
    const float l = std::sqrt(0.4f * 0.4f + 1.0f + 0.3f * 0.3f);
    snapshot.lightDirection = {0.4f / l, 1.0f / l, 0.3f / l};
    snapshot.strength = 1.0f;

    std::uint64_t frame = 0;
    std::uint64_t identity = 1;
    std::uint64_t uploaded = 0;
    const auto record = [&] {
        ++frame;
        // A new identity is what makes the pass take the points as changed. In the steady case it
        // stays 1, so the first warm-up call uploads and later ones should not.
        if (upload) ++identity;
        snapshot.frameId = frame;
        const GrassShadowGridResult result =
            pass.Execute(vulkan.commandBuffer, static_cast<std::uint32_t>(frame), frame, identity, points, references,
                         surfaces, bounds, plan, snapshot);
        uploaded = result.staticBytes;
        if (result.patchCount == 0) Fail("the benchmark's actors cast no patches");
    };
    record();  // both slots' records and buffers exist before timing
    record();
    record();
    // Checked after the third warm-up frame: the upload case must still write static bytes and the
    // steady case must write none, or the two figures would not compare what their names say.
    if ((uploaded != 0) != upload) Fail("the benchmark's upload is not what it measures");
    double total = 0.0;
    for (auto _ : state) {
        // The restart stays outside the timed span, and record() reads vulkan.commandBuffer afresh
        // on each call.
        vulkan.Restart();
        const auto start = std::chrono::steady_clock::now();
        record();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if ((uploaded != 0) != upload) Fail("the benchmark's upload is not what it measures");
    }
    // Mean seconds per iteration as a percentage of the frame: 0.05 s over 1,000 iterations is 50
    // us, or 0.3%.
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
    // The pass releases its objects while the device and the atlas images still exist; those go
    // when the function returns.
    pass.Shutdown();
}

void RecordShadowGridWithUpload(benchmark::State& state) {
    RecordShadowGrid(state, true);
}
void RecordShadowGridSteady(benchmark::State& state) {
    RecordShadowGrid(state, false);
}
// With no fixed iteration count the library may call the function several times; frame, identity
// and total are locals, so each call starts afresh.
BENCHMARK(RecordShadowGridWithUpload)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordShadowGridSteady)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
