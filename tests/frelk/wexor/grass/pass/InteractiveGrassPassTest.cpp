// The interactive grass pass on lavapipe with the renderer's device features and validation (with
// synchronisation validation) on: Initialize against the renderer's own render passes and with dynamic
// rendering, the targets it refuses, the streaming buffers' growth, the descriptor sets of several
// invocations, the depth-mode rule, DrawPrepared's refusals and one blade drawn into 1-, 7- and
// 8-attachment targets (coverage and depth only: pixel values would depend on GPU precision).
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaRenderTargetOwner.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/frelk/wexor/grass/pass/support/GrassPassTestScene.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::grass::GrassProviderPlan;

using RendererDuomar::PicaAttachmentRequirements;
using wexor::test::vulkan::HeadlessBuffer;
using wexor::test::vulkan::HeadlessCommands;
using wexor::test::vulkan::HeadlessDeviceOptions;
using wexor::test::vulkan::HeadlessImage;
using wexor::test::vulkan::HeadlessLavapipeDevice;

// Both depth and attachment 0 take four bytes per pixel (a D32 float and RGBA8), which is why
// DrawIntoTarget sizes its two readback buffers alike and can copy depth straight into floats.
// Initialize also builds the targets' render passes with this format.
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
// Width and height of the draw targets. Clip space -1..1 maps to 32 pixels, so a clip coordinate c
// lands on (c + 1) x 16: -0.5 is pixel 8 and 0.5 is pixel 24. The pixel bounds written into the
// draw tests rest on this value.
constexpr std::uint32_t kSide = 32;
// Format of each colour attachment by index: a target of n attachments takes the first n entries.
// Entry 0 has to stay a four-byte format with green as its second byte, because the readback
// copies kSide x kSide x 4 bytes and the tests look at byte i * 4 + 1.
constexpr std::array<VkFormat, 8> kColorFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};

// Checks the choice between raster depth and an explicit depth mapping without needing a device.
// In depth_state the components act as scale, offset, W-buffer switch and depth-enable. With depth
// enabled, raster depth needs an offset of 0, no W-buffering and a scale of 1, or of -1 when
// flags[0] marks the native projection.
TEST(InteractiveGrassDepthMode, RasterDepthOnlyForPicaDepthOffOrAnIdentityMapping) {
    struct Case {
        GrassVec4 depth;
        std::uint32_t nativeProjection;
        bool raster;
    };
    // The last two rows show that a fourth component below 1 (0.5 and 0.25) counts as depth off,
    // and that scale, offset and the W switch are then ignored: 0.5, 0.3 and 1 would each rule out
    // raster depth if depth were on.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0, true},    // identity mapping
        {{0.5f, 0.0f, 0.0f, 1.0f}, 0, false},   // a scale
        {{-1.0f, 0.0f, 0.0f, 1.0f}, 1, true},   // identity under the flipped native z
        {{1.0f, 0.0f, 0.0f, 1.0f}, 1, false},   // not identity once z is flipped
        {{-1.0f, 0.0f, 0.0f, 1.0f}, 0, false},  // flipped without a native projection
        {{1.0f, 0.25f, 0.0f, 1.0f}, 0, false},  // an offset
        {{1.0f, 0.0f, 1.0f, 1.0f}, 0, false},   // W-buffered
        {{0.5f, 0.3f, 1.0f, 0.5f}, 0, true},    // PICA depth off
        {{0.5f, 0.3f, 1.0f, 0.25f}, 1, true},
    };
    for (const Case& c : cases) {
        GrassState state;
        state.depth_state = c.depth;
        state.flags[0] = c.nativeProjection;
        // The streamed values identify the failing row, since the loop gives the cases no names.
        EXPECT_EQ(GrassBatchUsesRasterDepth(state), c.raster)
            << c.depth[0] << " " << c.depth[1] << " " << c.depth[2] << " " << c.depth[3] << " " << c.nativeProjection;
    }
}

// Shared fixture: it owns a headless device, the renderer's targets and one grass pass, and gives
// the tests helpers to initialise the pass, install a prepared frame by hand and draw it into a
// readable target. GoogleTest builds a new fixture for each test, so pass state carries over only
// between calls within one test.
class InteractiveGrassPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The entry name comes from the derived fixture. The virtual call works here because SetUp
        // runs after the whole object is constructed, which would not hold in the base
        // constructor.
        WEXOR_REQUIRE_ISOLATED(IsolatedEntry());
        device_.emplace(HeadlessDeviceOptions{.synchronizationValidation = true, .rendererFeatures = true});
        // A fatal failure leaves SetUp at once and GoogleTest then skips the test body, so the
        // tests can use commands_ and targets_ without checking them.
        ASSERT_TRUE(device_->Valid());
        commands_.emplace(*device_);
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(device_->PhysicalDevice(), &memory);
        targets_.Attach(device_->Device(), memory);
    }

    void TearDown() override {
        // device_ is still empty when SetUp ended before creating it, and then there is nothing to
        // release.
        if (!device_) {
            return;
        }
        // Vulkan objects must not be destroyed while submitted work still uses them, so the wait
        // comes before every release below. The device itself goes last, because each destroy call
        // before it needs a live device.
        vkDeviceWaitIdle(device_->Device());
        // The pass was built against the render passes of targets_, so it is shut down before they
        // are destroyed. This also releases its Vulkan objects while the device exists, ahead of
        // the pass_ member's own destruction.
        pass_.Shutdown();
        targets_.DestroyNativePicaRenderPasses();
        targets_.Detach();
        for (HeadlessImage& image : images_) {
            DestroyHeadlessImage(*device_, image);
        }
        for (HeadlessBuffer& buffer : buffers_) {
            DestroyHeadlessBuffer(*device_, buffer);
        }
        if (sampler_ != VK_NULL_HANDLE) {
            vkDestroySampler(device_->Device(), sampler_, nullptr);
        }
        // The lighting image is made by hand with three layers and is not in images_, so it is
        // released by hand too. The view is the last of its three handles to be created, so a view
        // that is set means the image and memory are set as well. The view goes before its image,
        // and the image before the memory bound to it.
        if (lighting_.view != VK_NULL_HANDLE) {
            vkDestroyImageView(device_->Device(), lighting_.view, nullptr);
            vkDestroyImage(device_->Device(), lighting_.image, nullptr);
            vkFreeMemory(device_->Device(), lighting_.memory, nullptr);
        }
        commands_.reset();
        device_.reset();
    }

    // Names the isolated run a fixture belongs to. Being pure virtual, it keeps this fixture from
    // being used directly: each derived fixture has to supply its own entry.
    virtual const char* IsolatedEntry() const = 0;

    // Initialises the pass, and may be called again on the same pass_ within a test. The defaults
    // give a valid setup, so a test changes just the argument whose refusal it wants to see. With
    // renderPasses false the pass receives null handles even if targets_ already holds render
    // passes from an earlier call.
    bool Initialize(bool dynamicRendering, VkFormat depthFormat = kDepthFormat, bool renderPasses = true) {
        // The render passes are created on the first call that needs them and then reused. They
        // take kDepthFormat rather than the depthFormat argument, so a call with an invalid
        // dynamic depth format still hands over valid render passes and is refused for the format
        // alone.
        if (renderPasses && targets_.BaseRenderPass() == VK_NULL_HANDLE) {
            targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
        }
        return pass_.Initialize(device_->PhysicalDevice(), device_->Device(), compiler_,
                                renderPasses ? targets_.BaseRenderPass() : VK_NULL_HANDLE,
                                renderPasses ? targets_.GuidedRenderPass() : VK_NULL_HANDLE, VK_SAMPLE_COUNT_1_BIT,
                                dynamicRendering, depthFormat, VK_NULL_HANDLE);
    }

    // The native surface lighting image the blade program samples: a 1 x 1 array of three layers, laid out
    // for sampling.
    void MakeLightingImage() {
        const VkDevice device = device_->Device();
        VkImageCreateInfo info = VkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {1, 1, 1};
        info.mipLevels = 1;
        info.arrayLayers = 3;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
        CheckVk(vkCreateImage(device, &info, nullptr, &lighting_.image), "vkCreateImage");
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, lighting_.image, &requirements);
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(device_->PhysicalDevice(), &memory);
        VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        allocate.allocationSize = requirements.size;
        // Takes the first memory type the image allows, without looking at its property flags,
        // since the CPU never maps this memory. Bit i of memoryTypeBits stands for type i: a mask
        // of 0b110 selects type 1.
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((requirements.memoryTypeBits & (1u << i)) != 0) {
                allocate.memoryTypeIndex = i;
                break;
            }
        }
        CheckVk(vkAllocateMemory(device, &allocate, nullptr, &lighting_.memory), "vkAllocateMemory");
        CheckVk(vkBindImageMemory(device, lighting_.image, lighting_.memory, 0), "vkBindImageMemory");
        VkImageViewCreateInfo view = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = lighting_.image;
        // The array view type matches a shader that samples a layered image, and the range covers
        // the three layers, as does the barrier below. The layer counts here, in the barrier and
        // in arrayLayers have to change together.
        view.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        view.format = info.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 3};
        CheckVk(vkCreateImageView(device, &view, nullptr, &lighting_.view), "vkCreateImageView");
        VkSamplerCreateInfo sampler = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        sampler.magFilter = VK_FILTER_NEAREST;
        sampler.minFilter = VK_FILTER_NEAREST;
        sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        CheckVk(vkCreateSampler(device, &sampler, nullptr, &sampler_), "vkCreateSampler");
        // A new image starts in the undefined layout, which cannot be sampled, so it is moved to
        // the read-only layout once, before any draw. The barrier names the vertex shader stage as
        // the reader; a shader stage that runs earlier would not be covered by it.
        commands_->Submit([&](VkCommandBuffer commands) {
            VkImageMemoryBarrier barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcAccessMask = 0;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = lighting_.image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 3};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        });
    }

    // One upright blade in front of the camera: root (0, -0.5, 0.5), height 1, half width 0.25, lit white
    // and green, without wind, LOD fade, fog or toon; world space is clip space (the renderer's projection
    // swaps x and y, so the blade stands along screen x).
    void InstallBlade(std::uint32_t frameSlot, std::uint64_t frameId, const GrassVec4& depthState) {
        GrassEnvironmentRecord record;
        record.camera_position = {0.0f, 0.0f, -10.0f, 0.0f};
        record.appearance_root = {0.0f, 1.0f, 0.0f, 0.0f};
        record.appearance_tip = {0.0f, 1.0f, 0.0f, 0.0f};
        record.tuft_lod = {0.9f, 1.0e6f, 4.0f, 0.1f};
        record.distance_lod = {1.0e6f, 0.5f, 0.4f, 0.1f};
        record.tuft_style = {0.5f, 1.0f, 0.1f, 0.0f};
        // The first three words are the root, the fourth the height and the seventh the half
        // width. InstallGroup uses the same 17-word layout, so a change to the instance format has
        // to reach both tables.
        const std::array<float, 17> words = {0.0f, -0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.25f, 0.0f, 1.0f,
                                             0.0f, 0.0f,  1.0f, 0.0f, 0.5f, 0.0f, 0.0f,  0.0f};
        std::array<std::uint32_t, 17> instance{};
        // The pass takes instances as raw 32-bit words, so the float bits are copied unchanged;
        // assigning the values would convert them to integers, turning 0.5 into 0. Both arrays
        // hold 17 four-byte elements, which makes the size right for either.
        std::memcpy(instance.data(), words.data(), sizeof(instance));
        GrassDrawBatch batch;
        batch.first = 0;
        batch.count = 1;
        batch.segmentLevel = 4;
        batch.bladesPerInstance = 1;
        batch.state.position_to_clip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        batch.state.depth_state = depthState;
        // The second flag repeats segmentLevel, 4 here; InstallGroup does the same with 2 and adds
        // the grouped bit. Keep the flag and the batch field equal when changing either. The first
        // flag is 0, so the depth rule sees no native projection.
        batch.state.flags = {0, 4, 1, 0};
        // The record, the instance words and the batch are locals of this function, so the
        // pointers passed here are valid only until it returns.
        pass_.ImplForTesting().InstallFrameForTesting(frameSlot, frameId, {&record, 1}, instance, {&batch, 1},
                                                      lighting_.view, sampler_);
    }

    // Two thinner blades as one mid-range group (two segments, one plane): root 0 at world x 0 and root 1
    // at world x 0.6 (screen rows 13..19 and 23..28). The group lists `children` of them; the bucket draws
    // two.
    void InstallGroup(std::uint32_t children) {
        GrassEnvironmentRecord record;
        record.camera_position = {0.0f, 0.0f, -10.0f, 0.0f};
        record.appearance_root = {0.0f, 1.0f, 0.0f, 0.0f};
        record.appearance_tip = {0.0f, 1.0f, 0.0f, 0.0f};
        record.tuft_lod = {0.9f, 1.0e6f, 4.0f, 0.1f};
        record.distance_lod = {1.0e6f, 0.5f, 0.4f, 0.1f};
        record.tuft_style = {0.5f, 1.0f, 0.1f, 0.0f};
        std::vector<std::uint32_t> instances;
        // World x becomes screen y, so root x and half width give the rows: 16 + 0.6 x 16 = 25.6,
        // plus or minus 0.15 x 16 = 2.4, is about 23 to 28 for root 1, and 16 plus or minus 2.4 is
        // about 13 to 19 for root 0. The gap between them lets the test tell the blades apart by
        // row.
        for (const float x : {0.0f, 0.6f}) {
            const std::array<float, 17> words = {x,    -0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.15f, 0.0f, 1.0f,
                                                 0.0f, 0.0f,  1.0f, 0.0f, 0.5f, 0.0f, 0.0f,  0.0f};
            std::array<std::uint32_t, 17> instance{};
            std::memcpy(instance.data(), words.data(), sizeof(instance));
            // The instances lie back to back in one array, so root 1 starts at word 17.
            instances.insert(instances.end(), instance.begin(), instance.end());
        }
        GrassDrawBatch batch;
        batch.first = 0;
        // The batch counts groups here, not blades: one group, whose bucket of 2 sets how many
        // blades are drawn.
        batch.count = 1;
        batch.segmentLevel = 2;
        batch.bladesPerInstance = 1;
        batch.grouped = true;
        batch.bucket = 2;
        batch.state.position_to_clip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        batch.state.flags = {0, 2 | kGrassGroupedDrawBit, 1, 0};
        // One group entry: the index of its first instance, then its number of children.
        const std::array<std::uint32_t, 2> group = {0, children};
        // The frame id follows the child count, 11 for one child and 12 for two, so that two
        // installs on slot 0 within one test count as different frames.
        pass_.ImplForTesting().InstallFrameForTesting(0, 10 + children, {&record, 1}, instances, {&batch, 1},
                                                      lighting_.view, sampler_, group);
    }

    // What a draw left behind. The two flags start at the values the tests reject, so a draw that
    // was never recorded fails both expectations instead of passing unnoticed.
    struct Readback {
        std::vector<std::uint8_t> color;  // RGBA8 of attachment 0
        std::vector<float> depth;
        bool drawn = false;
        bool drawnAgain = true;
    };

    // Draws the installed frame into a fresh target of `colors` attachments with dynamic rendering, then
    // calls DrawPrepared a second time in the same pass, and reads attachment 0 and the depth back.
    Readback DrawIntoTarget(std::uint32_t colors) {
        std::vector<HeadlessImage> color;
        for (std::uint32_t i = 0; i < colors; ++i) {
            color.push_back(MakeHeadlessImage(*device_, kColorFormats[i], {kSide, kSide},
                                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                              VK_IMAGE_ASPECT_COLOR_BIT));
            // images_ keeps a copy of the handles and is what TearDown destroys; the local vector
            // serves only this draw.
            images_.push_back(color.back());
        }
        const HeadlessImage depth = MakeHeadlessImage(
            *device_, kDepthFormat, {kSide, kSide},
            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
        images_.push_back(depth);
        const HeadlessBuffer colorBytes =
            MakeHeadlessBuffer(*device_, kSide * kSide * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        const HeadlessBuffer depthBytes =
            MakeHeadlessBuffer(*device_, kSide * kSide * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        buffers_.push_back(colorBytes);
        buffers_.push_back(depthBytes);
        // The KHR forms of these commands belong to an extension, so they are looked up through
        // the device instead of being called by name.
        const auto begin = reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(
            vkGetDeviceProcAddr(device_->Device(), "vkCmdBeginRenderingKHR"));
        const auto end =
            reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(device_->Device(), "vkCmdEndRenderingKHR"));
        Readback readback;
        // The mask has one bit for each attachment beyond the first: 7 attachments give six bits,
        // 0x3f, and 8 give seven bits, 0x7f. It must agree with colorAttachmentCount below,
        // because it selects the pipeline variant and the variant's attachments have to match
        // those of the rendering.
        const PicaAttachmentRequirements attachments{
            static_cast<std::uint8_t>(colors == 1 ? 0 : (colors == 7 ? 0x3f : 0x7f))};
        const EffectGeometryProviderPlan plan = GrassProviderPlan();
        commands_->Submit([&](VkCommandBuffer commands) {
            std::vector<VkImageMemoryBarrier> barriers;
            for (const HeadlessImage& image : color) {
                VkImageMemoryBarrier barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
                barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
                // Coming from the undefined layout discards the old contents, which is fine
                // because the load operation clears every attachment.
                barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.image = image.image;
                barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                barriers.push_back(barrier);
            }
            VkImageMemoryBarrier depthBarrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            depthBarrier.dstAccessMask =
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            depthBarrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            depthBarrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depthBarrier.srcQueueFamilyIndex = depthBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depthBarrier.image = depth.image;
            depthBarrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            // Colour and depth take separate barriers because different stages use them: colour is
            // written at colour output, while depth is read and written by the early and late
            // fragment tests. Naming the wrong stage would leave the layout change unordered
            // against the first access.
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr,
                                 static_cast<std::uint32_t>(barriers.size()), barriers.data());
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                                 0, 0, nullptr, 0, nullptr, 1, &depthBarrier);
            std::vector<VkRenderingAttachmentInfo> colorInfos;
            for (const HeadlessImage& image : color) {
                VkRenderingAttachmentInfo info =
                    VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
                info.imageView = image.view;
                info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                info.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                colorInfos.push_back(info);
            }
            VkRenderingAttachmentInfo depthInfo =
                VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            depthInfo.imageView = depth.view;
            depthInfo.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depthInfo.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            depthInfo.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            // Depth clears to the far value 1.0, so the blade at 0.5 or 0.55 lies in front of it,
            // and the tests can recognise untouched pixels by exactly 1.0.
            depthInfo.clearValue.depthStencil = {1.0f, 0};
            VkRenderingInfo rendering = VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
            rendering.renderArea = {{0, 0}, {kSide, kSide}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = colors;
            rendering.pColorAttachments = colorInfos.data();
            rendering.pDepthAttachment = &depthInfo;
            begin(commands, &rendering);
            readback.drawn = pass_.DrawPrepared(commands, kSide, kSide, plan, attachments);
            // The repeated call uses the same arguments inside the same rendering, so the
            // installed frame having been used up is the only thing that differs from the first
            // call.
            readback.drawnAgain = pass_.DrawPrepared(commands, kSide, kSide, plan, attachments);
            end(commands);

            // Copying the earlier barrier keeps its image and subresource range, so only the
            // accesses and layouts need changing. Just attachment 0 moves to the transfer layout;
            // the others are never read back.
            VkImageMemoryBarrier toCopy = barriers.front();
            toCopy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            toCopy.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            VkImageMemoryBarrier depthToCopy = depthBarrier;
            depthToCopy.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            depthToCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            depthToCopy.oldLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depthToCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            const std::array<VkImageMemoryBarrier, 2> copies = {toCopy, depthToCopy};
            // The source stages are those in which the attachment writes and stores finish: colour
            // output for colour and the late fragment tests for depth. Without this wait the
            // copies could read the images before the draw has landed.
            vkCmdPipelineBarrier(
                commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2, copies.data());
            // The zero row length and image height mean tightly packed rows, so pixel (x, y) is
            // element y * kSide + x in both buffers. The depth copy reuses the region and changes
            // only the aspect.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kSide, kSide, 1};
            vkCmdCopyImageToBuffer(commands, color.front().image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   colorBytes.buffer, 1, &region);
            region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            vkCmdCopyImageToBuffer(commands, depth.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, depthBytes.buffer, 1,
                                   &region);
            // Makes the transfer writes visible to the CPU, which reads the mapped buffers below.
            // Those reads also depend on the submitted work having finished by the time Submit
            // returns.
            VkMemoryBarrier toHost = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                                 nullptr, 0, nullptr);
        });
        readback.color.resize(kSide * kSide * 4);
        std::memcpy(readback.color.data(), colorBytes.mapped, readback.color.size());
        readback.depth.resize(kSide * kSide);
        std::memcpy(readback.depth.data(), depthBytes.mapped, readback.depth.size() * sizeof(float));
        return readback;
    }

    // Declared first, so it is destroyed after the other members. TearDown normally empties it
    // earlier, once everything made from the device is gone.
    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    // The targets' render passes are what the pass is built against; the rest of the part is never used here.
    VulkanReleaseQueue releaseQueue_;
    NriPicaDisplayCopyPass displayCopies_;
    ResourceStateTracker resourceStates_;
    SceneSurfaceRegistry sceneSurfaces_{[](const SceneSurface&) {}};
    NriInteropContext interop_;
    NriPicaRenderTargetOwner renderTargetOwner_;
    // Takes the six members above by reference, so it must stay declared after them: members are
    // constructed in declaration order and destroyed in reverse.
    NativePicaTargets targets_{releaseQueue_,  displayCopies_, resourceStates_,
                               sceneSurfaces_, interop_,       renderTargetOwner_};
    Renderer::CachedPassShaderCompiler compiler_;
    InteractiveGrassPass pass_;
    // Every image and buffer made by DrawIntoTarget, kept for TearDown to destroy once the device
    // is idle.
    std::vector<HeadlessImage> images_;
    std::vector<HeadlessBuffer> buffers_;
    HeadlessImage lighting_;
    VkSampler sampler_ = VK_NULL_HANDLE;
};

class InteractiveGrassPassInitialize : public InteractiveGrassPassTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_initialize_lavapipe"; }
};

// Runs three stages on one pass: render passes, dynamic rendering, then refused setups. The impl
// reference is taken once and used throughout, so the test counts on Initialize and a failed setup
// keeping the same Impl object.
TEST_F(InteractiveGrassPassInitialize, BuildsItsPipelinesForEachTargetKindAndRefusesBadTargets) {
    // The renderer's two render passes: variants 0 and 1 in both depth modes, no eight-attachment variant.
    ASSERT_TRUE(Initialize(false)) << pass_.UnavailableReason();
    InteractiveGrassPass::Impl& impl = pass_.ImplForTesting();
    EXPECT_TRUE(pass_.UnavailableReason().empty());
    // The first index is the target variant (1, 7 or 8 attachments) and the second the depth mode,
    // raster or explicit mapping. Render passes cover two of the variants, so the third row stays
    // null.
    for (std::uint32_t depthMode = 0; depthMode < 2; ++depthMode) {
        EXPECT_NE(impl.pipelines[0][depthMode], VK_NULL_HANDLE);
        EXPECT_NE(impl.pipelines[1][depthMode], VK_NULL_HANDLE);
        EXPECT_EQ(impl.pipelines[2][depthMode], VK_NULL_HANDLE);
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(device_->PhysicalDevice(), &properties);
    // The budget is the device's storage buffer range divided by 48, capped at 8388608. A range of
    // 134217728 bytes gives 2796202 instances; the cap takes over from a range of 402653184 bytes.
    EXPECT_EQ(impl.placements.instance_budget,
              std::min<std::uint32_t>(properties.limits.maxStorageBufferRange / 48, 8388608));
    EXPECT_TRUE(impl.compactorReady);
    EXPECT_TRUE(impl.selectorReady);
    // Indices take four bytes each. The test is for at least that size, because the capacity may
    // be rounded up.
    EXPECT_GE(impl.indexBuffer.capacity, impl.topology.indices.size() * 4);

    // Nothing was prepared: nothing is drawn, and the eight-attachment variant has no pipelines at all.
    const EffectGeometryProviderPlan plan = GrassProviderPlan();
    // A null command buffer will do here, because the call has to refuse before it records
    // anything.
    EXPECT_FALSE(pass_.DrawPrepared(VK_NULL_HANDLE, kSide, kSide, plan, PicaAttachmentRequirements{0}));
    MakeLightingImage();
    // With a frame installed, the missing eight-attachment pipeline is what remains to refuse the
    // draw. The call is made outside any rendering, so it must return before recording a draw
    // command.
    InstallBlade(0, 1, {0.0f, 0.0f, 0.0f, 0.0f});
    commands_->Submit([&](VkCommandBuffer commands) {
        EXPECT_FALSE(pass_.DrawPrepared(commands, kSide, kSide, plan, PicaAttachmentRequirements{0x7f}));
    });

    // Dynamic rendering: all six pipelines.
    ASSERT_TRUE(Initialize(true)) << pass_.UnavailableReason();
    for (const auto& variant : impl.pipelines) {
        EXPECT_NE(variant[0], VK_NULL_HANDLE);
        EXPECT_NE(variant[1], VK_NULL_HANDLE);
    }

    struct Refusal {
        bool dynamicRendering;
        VkFormat depthFormat;
        bool renderPasses;
        const char* reason;
    };
    // Each row breaks one thing: the first has valid render passes but no depth format for dynamic
    // rendering, the second a valid format but null render passes. The reasons are compared in
    // full, so rewording a message in the pass means changing it here.
    const Refusal refusals[] = {
        {true, VK_FORMAT_UNDEFINED, true, "interactive grass dynamic depth format is invalid"},
        {false, kDepthFormat, false, "interactive grass render pass is unavailable"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_FALSE(Initialize(refusal.dynamicRendering, refusal.depthFormat, refusal.renderPasses));
        EXPECT_EQ(pass_.UnavailableReason(), refusal.reason);
        EXPECT_FALSE(pass_.Available());
        EXPECT_EQ(impl.pipelineLayout, VK_NULL_HANDLE);  // shut down whole
        EXPECT_EQ(impl.device, VK_NULL_HANDLE);
    }
}

class InteractiveGrassPassResources : public InteractiveGrassPassTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_resources_lavapipe"; }
};

// Drives Impl directly, without drawing, to pin down two reuse rules: when a buffer is replaced,
// and which descriptor set an invocation gets for a given slot and frame.
TEST_F(InteractiveGrassPassResources, BuffersGrowByPowersOfTwoAndInvocationsKeepTheirOwnSets) {
    ASSERT_TRUE(Initialize(true)) << pass_.UnavailableReason();
    InteractiveGrassPass::Impl& impl = pass_.ImplForTesting();

    InteractiveGrassPass::Impl::BufferSlot slot;
    // 1000 bytes is raised to the streaming minimum of 1048576. The next two requests sit on
    // either side of the limit: exactly 1048576 still fits, and one byte more doubles the capacity
    // to 2097152.
    impl.EnsureBuffer(slot, 1000, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    EXPECT_EQ(slot.capacity, 1048576u);
    ASSERT_NE(slot.mapped, nullptr);
    const VkBuffer first = slot.buffer;
    impl.EnsureBuffer(slot, 1048576, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    EXPECT_EQ(slot.buffer, first);  // big enough: kept
    impl.EnsureBuffer(slot, 1048577, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    EXPECT_EQ(slot.capacity, 2097152u);
    ASSERT_NE(slot.mapped, nullptr);
    // This slot is local to the test and not one of the pass's own, so neither Shutdown nor
    // TearDown would release it.
    DestroyBuffer(device_->Device(), slot);

    // Frame 5 on slot 1: the base set, then two invocation sets of their own; frame 6 starts over with
    // the base set and the next invocations reuse the kept sets.
    const VkDescriptorSet base = impl.AcquireDescriptorSet(1, 5);
    EXPECT_EQ(base, impl.baseSets[1]);
    EXPECT_EQ(impl.lastInvocation, 0u);
    const VkDescriptorSet second = impl.AcquireDescriptorSet(1, 5);
    EXPECT_EQ(impl.lastInvocation, 1u);
    const VkDescriptorSet third = impl.AcquireDescriptorSet(1, 5);
    EXPECT_EQ(impl.lastInvocation, 2u);
    EXPECT_NE(second, base);
    EXPECT_NE(third, base);
    EXPECT_NE(second, third);
    // Two entries after three acquisitions: the base set is kept apart in baseSets, so invocation
    // n uses list entry n - 1.
    ASSERT_EQ(impl.descriptorFrames[1].list.size(), 2u);
    const VkDescriptorPool secondPool = impl.descriptorFrames[1].list[0].pool;
    EXPECT_EQ(impl.AcquireDescriptorSet(0, 5), impl.baseSets[0]);  // the other slot counts apart
    // A new frame id on the same slot restarts the count. The unchanged pool and list size show
    // that the second invocation took its old set back instead of allocating another.
    EXPECT_EQ(impl.AcquireDescriptorSet(1, 6), base);
    EXPECT_EQ(impl.AcquireDescriptorSet(1, 6), second);
    EXPECT_EQ(impl.descriptorFrames[1].list[0].pool, secondPool);
    EXPECT_EQ(impl.descriptorFrames[1].list.size(), 2u);
    // The invocations' streaming buffers are their own too.
    EXPECT_NE(&impl.Streaming(1, 0), &impl.Streaming(1, 1));
}

class InteractiveGrassPassDraw : public InteractiveGrassPassTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_draw_lavapipe"; }
};

// Covers the three target variants and both depth modes with one initialised pass, using a new
// frame id each time so that every preparation counts as fresh.
TEST_F(InteractiveGrassPassDraw, DrawsOneBladeIntoEachTargetKindOnce) {
    ASSERT_TRUE(Initialize(true)) << pass_.UnavailableReason();
    MakeLightingImage();
    struct Target {
        std::uint32_t colors;
        GrassVec4 depthState;
        float depth;  // what covered pixels hold
    };
    // Raster depth keeps z = 0.5; the explicit mapping writes 0.5 x 0.5 + 0.3.
    const Target targets[] = {
        {1, {1.0f, 0.0f, 0.0f, 1.0f}, 0.5f},
        {7, {0.5f, 0.3f, 0.0f, 1.0f}, 0.55f},
        {8, {0.0f, 0.0f, 0.0f, 0.0f}, 0.5f},
    };
    std::uint64_t frame = 1;
    for (const Target& target : targets) {
        SCOPED_TRACE(testing::Message() << target.colors << " attachments");
        // The low bit of the frame number picks the slot, so frames 1, 2 and 3 use slots 1, 0 and
        // 1, and both slots get drawn from.
        InstallBlade(static_cast<std::uint32_t>(frame & 1), frame, target.depthState);
        ++frame;
        const Readback readback = DrawIntoTarget(target.colors);
        EXPECT_TRUE(readback.drawn);
        EXPECT_FALSE(readback.drawnAgain);  // a preparation is drawn once
        // The blade spans screen x from -0.5 to 0.5 (pixels 8..24) and is widest at its root (screen y
        // within ±0.25 at x = -0.5, pixels 12..20), tapering to the tip.
        std::uint32_t covered = 0;
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const std::size_t i = std::size_t{y} * kSide + x;
                // Green is the coverage test: the blade is lit green, while the cleared background
                // has none. The threshold leaves room for small differences in shading.
                const bool green = readback.color[i * 4 + 1] > 200;
                if (green) {
                    ++covered;
                    EXPECT_NEAR(readback.depth[i], target.depth, 1e-5) << x << "," << y;
                    EXPECT_GE(x, 7u);
                    EXPECT_LE(x, 24u);
                } else {
                    // Uncovered pixels must hold the clear value exactly, which shows that the
                    // blade wrote no depth outside the pixels it coloured.
                    EXPECT_EQ(readback.depth[i], 1.0f) << x << "," << y;
                }
            }
        }
        // The bounds are loose because edge coverage may vary. A plain triangle 16 pixels long and
        // 8 wide at the root would cover about 16 x 8 / 2 = 64 pixels, well inside them.
        EXPECT_GT(covered, 30u);
        EXPECT_LT(covered, 120u);
        EXPECT_GT(readback.color[(std::size_t{16} * kSide + 10) * 4 + 1], 200);  // near the root, centre line
        EXPECT_EQ(readback.color[(std::size_t{2} * kSide + 2) * 4 + 1], 0);      // far corner
    }
}

}  // namespace
}  // namespace Frelk::Wexor

namespace Frelk::Wexor {
namespace {

// Draws the same bucket with one child and then with two. The second run shows that root 1 is
// visible when listed, so its absence in the first run comes from the group's count and not from
// its position.
TEST_F(InteractiveGrassPassDraw, AGroupDrawsOnlyTheChildrenItHolds) {
    ASSERT_TRUE(Initialize(true)) << pass_.UnavailableReason();
    MakeLightingImage();
    for (const std::uint32_t children : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << children << " children");
        InstallGroup(children);
        const Readback readback = DrawIntoTarget(1);
        EXPECT_TRUE(readback.drawn);
        std::array<std::uint32_t, 2> covered{};  // rows of root 0, rows of root 1
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                if (readback.color[(std::size_t{y} * kSide + x) * 4 + 1] > 200) {
                    // Row 21 lies in the gap between the blades, which cover about rows 13 to 19
                    // and 23 to 28, so each green pixel is counted for the right root.
                    ++covered[y < 21 ? 0 : 1];
                }
            }
        }
        // Root 0 is listed in both runs and must show in both. The limit of 10 is far below the
        // roughly 38 pixels of a triangle 16 long and 4.8 wide, so edge differences do not matter.
        EXPECT_GT(covered[0], 10u);
        if (children == 1) {
            EXPECT_EQ(covered[1], 0u);  // the bucket's second child lies outside the clip volume
        } else {
            EXPECT_GT(covered[1], 10u);
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
