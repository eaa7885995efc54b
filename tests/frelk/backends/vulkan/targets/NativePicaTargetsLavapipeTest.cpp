// The native PICA targets' render passes built over a headless lavapipe device, without the renderer, with
// the validation layer on (every message fails the test, objects left alive at the device's end
// included). A base pass at one and at four samples runs over a target whose colour and depth were filled
// before it: what the pass does not touch keeps what was loaded, a rectangle cleared inside the pass is
// stored, and at four samples both reach the single-sample resolve copies (the depth through the depth
// resolve mode). The passes are made once, and again after they were destroyed. A target released alone
// or with the whole map leaves no tracked state, scene surface or device object behind, and touches no
// other target's. Guides the part grows on a target, at one and at four samples, and the framebuffer it
// makes on first use, go with the target's release. A target the part makes itself (at one and at four
// samples, outside a frame) is cleared on immediate command buffers, found again at its first extent, grows
// its guides when a frame's pass opens on it and leaves nothing behind when released. The finders answer
// from the map alone: by colour address the first target in key order, by key that key's target. The pass
// is ready (the caller builds no frame) exactly when opening it would change nothing.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaRenderTargetInitPass.h"
#include "frelk/wexor/nri/NriPicaRenderTargetOwner.h"
#include "frelk/wexor/nri/PicaDynamicRenderingScope.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;

constexpr std::uint32_t kSize = 16;
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
constexpr VkClearColorValue kLoadedColor = {.float32 = {1.0f, 0.0f, 0.0f, 1.0f}};   // red
constexpr VkClearColorValue kClearedColor = {.float32 = {0.0f, 1.0f, 0.0f, 1.0f}};  // green
constexpr float kLoadedDepth = 1.0f;
constexpr float kClearedDepth = 0.25f;
constexpr VkRect2D kClearedRect = {{4, 2}, {8, 10}};

bool Inside(std::uint32_t x, std::uint32_t y) {
    return x >= 4 && x < 12 && y >= 2 && y < 12;
}

// The backend's side of the part over the test device: images with memory of their own, views and
// immediate command buffers (each submitted and waited for), counting what the part asked for.
class TestTargetHost final : public Frelk::NativePicaTargetHost {
public:
    explicit TestTargetHost(const HeadlessLavapipeDevice& device) : device_(device) {
        VkCommandPoolCreateInfo info = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        info.queueFamilyIndex = device_.QueueFamily();
        CheckVk(vkCreateCommandPool(device_.Device(), &info, nullptr, &pool_), "vkCreateCommandPool(test host)");
    }
    ~TestTargetHost() override { vkDestroyCommandPool(device_.Device(), pool_, nullptr); }
    TestTargetHost(const TestTargetHost&) = delete;
    TestTargetHost& operator=(const TestTargetHost&) = delete;

    VkImage CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory, const char* what) override {
        ++images;
        return MakeHeadlessImage(device_, info, memory, what);
    }
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t levels,
                                const char* what) override {
        return MakeHeadlessImageView(device_, image, format, aspect, levels, what);
    }
    VkCommandBuffer BeginImmediateCommands() override {
        VkCommandBufferAllocateInfo info =
            VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        info.commandPool = pool_;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        CheckVk(vkAllocateCommandBuffers(device_.Device(), &info, &commandBuffer), "vkAllocateCommandBuffers(test)");
        VkCommandBufferBeginInfo begin =
            VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer(test)");
        ++immediateCommands;
        return commandBuffer;
    }
    void EndImmediateCommands(VkCommandBuffer commandBuffer) override {
        CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer(test)");
        VkSubmitInfo submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer;
        CheckVk(vkQueueSubmit(device_.Queue(), 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit(test)");
        CheckVk(vkQueueWaitIdle(device_.Queue()), "vkQueueWaitIdle(test)");
        vkFreeCommandBuffers(device_.Device(), pool_, 1, &commandBuffer);
    }
    void EndLegacyRenderPassForNativePica() override { ++legacyPassEnds; }

    std::uint32_t images = 0;
    std::uint32_t immediateCommands = 0;
    std::uint32_t legacyPassEnds = 0;

private:
    const HeadlessLavapipeDevice& device_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
};

class NativePicaTargetsLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_native_pica_targets_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        releaseQueue_.Bind(device_->Device());
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(device_->PhysicalDevice(), &memory);
        targets_.Attach(device_->Device(), memory, device_->PhysicalDevice());
        commands_.emplace(*device_);
        host_.emplace(*device_);
        targets_.Attach({diagnostics_, gpuProfiler_, dynamicRendering_, renderTargetInit_, *host_});
    }

    // The part's shutdown, then the test's own objects, then the device: the layer reports what is left.
    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        targets_.DestroyNativePicaRenderTargets();
        targets_.DestroyNativePicaRenderPasses();
        targets_.Detach();
        releaseQueue_.DestroyAll();
        commands_.reset();
        host_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    // The colour texels (RGBA8) and the depths the base pass leaves at `samples` samples, read from the
    // single-sample copies at four samples.
    struct Result {
        std::vector<std::uint32_t> colors;
        std::vector<float> depths;
    };

    Result RunBasePass(VkSampleCountFlagBits samples) {
        const bool msaa = samples != VK_SAMPLE_COUNT_1_BIT;
        constexpr VkImageUsageFlags kTransfers = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        std::vector<HeadlessImage> colors = {MakeHeadlessImage(*device_, VK_FORMAT_R8G8B8A8_UNORM, {kSize, kSize},
                                                               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | kTransfers,
                                                               VK_IMAGE_ASPECT_COLOR_BIT, samples)};
        std::vector<HeadlessImage> depths = {MakeHeadlessImage(*device_, kDepthFormat, {kSize, kSize},
                                                               VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | kTransfers,
                                                               VK_IMAGE_ASPECT_DEPTH_BIT, samples)};
        if (msaa) {
            colors.push_back(MakeHeadlessImage(*device_, VK_FORMAT_R8G8B8A8_UNORM, {kSize, kSize},
                                               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | kTransfers,
                                               VK_IMAGE_ASPECT_COLOR_BIT));
            depths.push_back(MakeHeadlessImage(*device_, kDepthFormat, {kSize, kSize},
                                               VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | kTransfers,
                                               VK_IMAGE_ASPECT_DEPTH_BIT));
        }
        // Attachment order: colour, depth, then the colour and depth resolve copies.
        std::vector<VkImageView> views = {colors[0].view, depths[0].view};
        if (msaa) {
            views.push_back(colors[1].view);
            views.push_back(depths[1].view);
        }
        auto info = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        info.renderPass = targets_.BaseRenderPass();
        info.attachmentCount = static_cast<std::uint32_t>(views.size());
        info.pAttachments = views.data();
        info.width = kSize;
        info.height = kSize;
        info.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        CheckVk(vkCreateFramebuffer(device_->Device(), &info, nullptr, &framebuffer), "vkCreateFramebuffer");
        HeadlessBuffer colorReadback =
            MakeHeadlessBuffer(*device_, std::uint64_t{kSize} * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        HeadlessBuffer depthReadback =
            MakeHeadlessBuffer(*device_, std::uint64_t{kSize} * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);

        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            const VkImageSubresourceRange colorRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            const VkImageSubresourceRange depthRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            // What the pass loads; the resolve copies start with other contents, which the resolve replaces.
            for (std::size_t i = 0; i < colors.size(); ++i) {
                Barrier(commandBuffer, colors[i].image, colorRange, VK_IMAGE_LAYOUT_UNDEFINED,
                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                Barrier(commandBuffer, depths[i].image, depthRange, VK_IMAGE_LAYOUT_UNDEFINED,
                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                const VkClearColorValue color = i == 0 ? kLoadedColor : VkClearColorValue{.float32 = {0, 0, 1, 1}};
                const VkClearDepthStencilValue depth = {i == 0 ? kLoadedDepth : 0.75f, 0};
                vkCmdClearColorImage(commandBuffer, colors[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1,
                                     &colorRange);
                vkCmdClearDepthStencilImage(commandBuffer, depths[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                            &depth, 1, &depthRange);
                Barrier(commandBuffer, colors[i].image, colorRange, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
                Barrier(commandBuffer, depths[i].image, depthRange, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
            }
            auto begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
            begin.renderPass = targets_.BaseRenderPass();
            begin.framebuffer = framebuffer;
            begin.renderArea = {{0, 0}, {kSize, kSize}};
            vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
            std::array<VkClearAttachment, 2> clears{};
            clears[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            clears[0].colorAttachment = 0;
            clears[0].clearValue.color = kClearedColor;
            clears[1].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            clears[1].clearValue.depthStencil = {kClearedDepth, 0};
            const VkClearRect rect = {kClearedRect, 0, 1};
            vkCmdClearAttachments(commandBuffer, static_cast<std::uint32_t>(clears.size()), clears.data(), 1, &rect);
            vkCmdEndRenderPass(commandBuffer);
            const HeadlessImage& color = colors.back();
            const HeadlessImage& depth = depths.back();
            Barrier(commandBuffer, color.image, colorRange, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            Barrier(commandBuffer, depth.image, depthRange, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kSize, kSize, 1};
            vkCmdCopyImageToBuffer(commandBuffer, color.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   colorReadback.buffer, 1, &region);
            region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            vkCmdCopyImageToBuffer(commandBuffer, depth.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   depthReadback.buffer, 1, &region);
            VkMemoryBarrier hostRead = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            hostRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            hostRead.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
                                 &hostRead, 0, nullptr, 0, nullptr);
        });
        Result result{std::vector<std::uint32_t>(std::size_t{kSize} * kSize),
                      std::vector<float>(std::size_t{kSize} * kSize)};
        std::memcpy(result.colors.data(), colorReadback.mapped, result.colors.size() * 4);
        std::memcpy(result.depths.data(), depthReadback.mapped, result.depths.size() * 4);
        vkDestroyFramebuffer(device_->Device(), framebuffer, nullptr);
        DestroyHeadlessBuffer(*device_, colorReadback);
        DestroyHeadlessBuffer(*device_, depthReadback);
        for (HeadlessImage& image : colors) {
            DestroyHeadlessImage(*device_, image);
        }
        for (HeadlessImage& image : depths) {
            DestroyHeadlessImage(*device_, image);
        }
        return result;
    }

    // A layout change of the whole image that waits for everything before it.
    static void Barrier(VkCommandBuffer commandBuffer, VkImage image, const VkImageSubresourceRange& range,
                        VkImageLayout from, VkImageLayout to) {
        VkImageMemoryBarrier barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = range;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &barrier);
    }

    static std::uint64_t Id(VkImage image) { return reinterpret_cast<std::uint64_t>(image); }

    // A single-sample target of its own images (colour, depth, one base guide and the diffuse albedo
    // guide), used on the GPU, tracked, published as surfaces of the key's colour and depth addresses and
    // with a base framebuffer, as the backend leaves one.
    Frelk::NativePicaRenderTarget MakeTarget(std::uint32_t colorAddress) {
        constexpr VkImageUsageFlags kColorUsage =
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        Frelk::NativePicaRenderTarget target;
        target.key = {7, colorAddress, colorAddress + 0x100000, 16, 16, 0, 0, 1000};
        target.width = kSize;
        target.height = kSize;
        const auto own = [&](Frelk::NativePicaTargetImage& image, VkFormat format, VkImageUsageFlags usage,
                             VkImageAspectFlags aspect) {
            const HeadlessImage made = MakeHeadlessImage(*device_, format, {kSize, kSize}, usage, aspect);
            image = {made.image, made.memory, made.view};
            resourceStates_.Transition(Id(made.image), {Frelk::Wexor::ResourceAccess::CopyDestination, 0});
        };
        own(target.color, VK_FORMAT_R8G8B8A8_UNORM, kColorUsage, VK_IMAGE_ASPECT_COLOR_BIT);
        own(target.normalGuide, VK_FORMAT_R8G8B8A8_UNORM, kColorUsage, VK_IMAGE_ASPECT_COLOR_BIT);
        own(target.diffuseAlbedoGuide, VK_FORMAT_R16G16B16A16_UNORM, kColorUsage, VK_IMAGE_ASPECT_COLOR_BIT);
        own(target.depth, kDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            RecordHeadlessClear(commandBuffer, target.color.image);
            RecordHeadlessClear(commandBuffer, target.diffuseAlbedoGuide.image);
        });
        const std::array<VkImageView, 2> views{target.color.view, target.depth.view};
        VkFramebufferCreateInfo info = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        info.renderPass = targets_.BaseRenderPass();
        info.attachmentCount = static_cast<std::uint32_t>(views.size());
        info.pAttachments = views.data();
        info.width = kSize;
        info.height = kSize;
        info.layers = 1;
        CheckVk(vkCreateFramebuffer(device_->Device(), &info, nullptr, &target.baseFramebuffer),
                "vkCreateFramebuffer(test target)");
        for (const auto& [image, address, kind] :
             {std::tuple{target.color.image, target.key.colorAddress, 0u},
              std::tuple{target.depth.image, target.key.depthAddress, 1u},
              std::tuple{target.normalGuide.image, target.key.colorAddress, 2u},
              std::tuple{target.diffuseAlbedoGuide.image, target.key.colorAddress, 13u}}) {
            Frelk::Wexor::SceneSurface surface;
            surface.key = {target.key.namespaceId, address, kind};
            surface.image = image;
            surface.width = kSize;
            surface.height = kSize;
            sceneSurfaces_.Publish(surface);
        }
        return target;
    }

    bool Tracked(VkImage image) const { return resourceStates_.Find(Id(image)).has_value(); }
    bool Published(std::uint32_t address, std::uint32_t kind) const {
        return sceneSurfaces_.Find({7, address, kind}).has_value();
    }

    std::set<std::string> librariesBefore_;
    std::optional<HeadlessLavapipeDevice> device_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriPicaDisplayCopyPass displayCopies_;
    Frelk::Wexor::ResourceStateTracker resourceStates_;
    std::vector<Frelk::Wexor::SceneSurfaceKey> retiredSurfaces_;
    Frelk::Wexor::SceneSurfaceRegistry sceneSurfaces_{
        [this](const Frelk::Wexor::SceneSurface& surface) { retiredSurfaces_.push_back(surface.key); }};
    Frelk::Wexor::NriInteropContext interop_;
    Frelk::Wexor::NriPicaRenderTargetOwner renderTargetOwner_;
    Frelk::NativePicaTargets targets_{releaseQueue_,  displayCopies_, resourceStates_,
                                      sceneSurfaces_, interop_,       renderTargetOwner_};
    std::optional<HeadlessCommands> commands_;
    // What the part records with when it makes targets and opens its pass; none is initialised, so the
    // pass is the classic render pass and the first contents are immediate clears.
    Frelk::WexorVulkanDiagnostics diagnostics_{Frelk::WexorVulkanDiagnosticsConfig{}};
    Frelk::WexorVulkanGpuProfiler gpuProfiler_;
    Frelk::Wexor::PicaDynamicRenderingScope dynamicRendering_;
    Frelk::Wexor::NriPicaRenderTargetInitPass renderTargetInit_;
    std::optional<TestTargetHost> host_;
};

TEST_F(NativePicaTargetsLavapipeTest, TheBasePassLoadsStoresAndResolvesEveryAttachment) {
    struct Case {
        VkSampleCountFlagBits samples;
        std::optional<VkResolveModeFlagBits> depthResolve;
    };
    const Case cases[] = {{VK_SAMPLE_COUNT_1_BIT, std::nullopt},
                          {VK_SAMPLE_COUNT_4_BIT, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT}};
    for (const Case& c : cases) {
        targets_.DestroyNativePicaRenderPasses();
        targets_.CreateNativePicaRenderPass(kDepthFormat, c.samples, c.depthResolve);
        ASSERT_NE(targets_.BaseRenderPass(), VK_NULL_HANDLE);
        ASSERT_NE(targets_.GuidedRenderPass(), VK_NULL_HANDLE);
        const Result result = RunBasePass(c.samples);
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                const std::size_t i = std::size_t{y} * kSize + x;
                const bool inside = Inside(x, y);
                EXPECT_EQ(result.colors[i], inside ? 0xFF00FF00u : 0xFF0000FFu)
                    << c.samples << " samples at " << x << "," << y;
                EXPECT_EQ(result.depths[i], inside ? kClearedDepth : kLoadedDepth)
                    << c.samples << " samples at " << x << "," << y;
            }
        }
    }
}

TEST_F(NativePicaTargetsLavapipeTest, ThePassesAreMadeOnceAndAgainAfterTheyWereDestroyed) {
    EXPECT_THROW(targets_.CreateNativePicaRenderPass(VK_FORMAT_UNDEFINED, 1, std::nullopt), std::runtime_error);
    EXPECT_EQ(targets_.BaseRenderPass(), VK_NULL_HANDLE);
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    const VkRenderPass base = targets_.BaseRenderPass();
    const VkRenderPass guided = targets_.GuidedRenderPass();
    ASSERT_NE(base, VK_NULL_HANDLE);
    EXPECT_NE(guided, base);
    targets_.CreateNativePicaRenderPass(kDepthFormat, 4, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT);
    EXPECT_EQ(targets_.BaseRenderPass(), base) << "made once: a new count needs the passes destroyed first";
    EXPECT_EQ(targets_.GuidedRenderPass(), guided);
    targets_.DestroyNativePicaRenderPasses();
    EXPECT_EQ(targets_.BaseRenderPass(), VK_NULL_HANDLE);
    EXPECT_EQ(targets_.GuidedRenderPass(), VK_NULL_HANDLE);
    targets_.DestroyNativePicaRenderPasses();  // again: nothing to destroy
    targets_.CreateNativePicaRenderPass(kDepthFormat, 4, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT);
    EXPECT_NE(targets_.BaseRenderPass(), VK_NULL_HANDLE);
    EXPECT_NE(targets_.GuidedRenderPass(), VK_NULL_HANDLE);
}

// Alone: every tracked image state and every surface of the target goes, its objects are destroyed (the
// layer reports any left at the device's end) and the record is empty; the other target keeps all of its.
TEST_F(NativePicaTargetsLavapipeTest, AReleasedTargetLeavesNothingAndTheOtherTargetKeepsEverything) {
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    Frelk::NativePicaRenderTarget released = MakeTarget(0x18000000);
    Frelk::NativePicaRenderTarget made = MakeTarget(0x18200000);
    const Frelk::NativePicaRenderTargetKey keptKey = made.key;
    const Frelk::NativePicaRenderTarget& kept =
        targets_.nativePicaRenderTargets_.emplace(keptKey, std::move(made)).first->second;
    const std::array<VkImage, 4> images{released.color.image, released.depth.image, released.normalGuide.image,
                                        released.diffuseAlbedoGuide.image};
    vkDeviceWaitIdle(device_->Device());
    retiredSurfaces_.clear();

    targets_.DestroyNativePicaRenderTarget(released);
    for (const VkImage image : images) {
        EXPECT_FALSE(Tracked(image));
    }
    for (const std::uint32_t kind : {0u, 2u, 13u}) {
        EXPECT_FALSE(Published(0x18000000, kind)) << "kind " << kind;
    }
    EXPECT_FALSE(Published(0x18100000, 1)) << "depth is published at the depth address";
    EXPECT_EQ(retiredSurfaces_.size(), 4u);
    EXPECT_EQ(released.color.image, VK_NULL_HANDLE);
    EXPECT_EQ(released.baseFramebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(released.key, Frelk::NativePicaRenderTargetKey{});
    EXPECT_TRUE(Tracked(kept.color.image));
    EXPECT_TRUE(Published(0x18200000, 0));
    EXPECT_TRUE(Published(0x18200000, 13));

    targets_.DestroyNativePicaRenderTarget(released);  // again: an empty record releases nothing
    EXPECT_EQ(retiredSurfaces_.size(), 4u);
}

// With the map: every target goes and the map is empty; a second release finds nothing.
TEST_F(NativePicaTargetsLavapipeTest, ReleasingEveryTargetEmptiesTheMap) {
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    std::vector<VkImage> images;
    for (const std::uint32_t address : {0x18000000u, 0x18400000u, 0x18800000u}) {
        Frelk::NativePicaRenderTarget target = MakeTarget(address);
        images.push_back(target.color.image);
        images.push_back(target.depth.image);
        const Frelk::NativePicaRenderTargetKey key = target.key;
        targets_.nativePicaRenderTargets_.emplace(key, std::move(target));
    }
    vkDeviceWaitIdle(device_->Device());

    targets_.DestroyNativePicaRenderTargets();
    EXPECT_TRUE(targets_.nativePicaRenderTargets_.empty());
    for (const VkImage image : images) {
        EXPECT_FALSE(Tracked(image));
    }
    for (const std::uint32_t address : {0x18000000u, 0x18400000u, 0x18800000u}) {
        EXPECT_FALSE(Published(address, 0));
    }
    retiredSurfaces_.clear();
    targets_.DestroyNativePicaRenderTargets();
    EXPECT_TRUE(retiredSurfaces_.empty());
}

// The six base guides and the diffuse albedo guide grown on a target of the test's colour, normal guide,
// albedo guide and depth: the missing ones are made with memory of their own (and multisampled twins at
// four samples), published at the colour address, cleared into the attachment layout and tracked there; at
// one sample the guided framebuffer is made on first use and kept. The release takes all of it: nothing
// tracked or published, and the layer reports any object left at the device's end.
TEST_F(NativePicaTargetsLavapipeTest, GrownGuidesAndTheFramebufferMadeOnUseGoWithTheTarget) {
    struct Guide {
        Frelk::NativePicaTargetImage Frelk::NativePicaRenderTarget::*single;
        Frelk::NativePicaTargetImage Frelk::NativePicaRenderTarget::*twin;
        VkFormat format;
        std::uint32_t kind;
    };
    using T = Frelk::NativePicaRenderTarget;
    const Guide guides[] = {
        {&T::normalGuide, &T::msaaNormalGuide, VK_FORMAT_R8G8B8A8_UNORM, 2},
        {&T::materialGuide, &T::msaaMaterialGuide, VK_FORMAT_R8G8B8A8_UNORM, 3},
        {&T::rigidMotionGuide, &T::msaaRigidMotionGuide, VK_FORMAT_R16G16B16A16_SFLOAT, 4},
        {&T::ambientGuide, &T::msaaAmbientGuide, VK_FORMAT_R8G8B8A8_UNORM, 5},
        {&T::fogGuide, &T::msaaFogGuide, VK_FORMAT_R8G8B8A8_UNORM, 11},
        {&T::outlineGeometryGuide, &T::msaaOutlineGeometryGuide, VK_FORMAT_R32G32B32A32_UINT, 12},
        {&T::diffuseAlbedoGuide, &T::msaaDiffuseAlbedoGuide, VK_FORMAT_R16G16B16A16_UNORM, 13},
    };
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    for (const std::uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        Frelk::NativePicaRenderTarget target = MakeTarget(0x18000000);
        const VkImage madeNormal = target.normalGuide.image;
        std::vector<std::pair<VkImage, VkClearColorValue>> clears;
        for (const Guide& guide : guides) {
            targets_.EnsureNativePicaGuide(target, target.*(guide.single), target.*(guide.twin), guide.format,
                                           guide.kind, samples);
            EXPECT_NE((target.*(guide.single)).view, VK_NULL_HANDLE) << "kind " << guide.kind;
            EXPECT_EQ((target.*(guide.twin)).image != VK_NULL_HANDLE, samples != 1) << "kind " << guide.kind;
            EXPECT_TRUE(Published(0x18000000, guide.kind)) << "kind " << guide.kind;
            clears.emplace_back((target.*(guide.single)).image, VkClearColorValue{});
            if (samples != 1) {
                clears.emplace_back((target.*(guide.twin)).image, VkClearColorValue{});
            }
        }
        EXPECT_EQ(target.normalGuide.image, madeNormal) << "a guide the target has is kept";
        commands_->Submit(
            [&](VkCommandBuffer commandBuffer) { targets_.ClearNativePicaGuideImages(commandBuffer, clears); });
        for (const auto& [image, clear] : clears) {
            ASSERT_TRUE(Tracked(image));
            EXPECT_EQ(resourceStates_.Find(Id(image))->access, Frelk::Wexor::ResourceAccess::ColorAttachment);
        }
        if (samples == 1) {
            const VkFramebuffer guided = targets_.NativePicaFramebuffer(target, false, samples);
            ASSERT_NE(guided, VK_NULL_HANDLE);
            EXPECT_EQ(target.guidedFramebuffer, guided);
            EXPECT_EQ(targets_.NativePicaFramebuffer(target, false, samples), guided) << "made once";
        }
        vkDeviceWaitIdle(device_->Device());

        targets_.DestroyNativePicaRenderTarget(target);
        for (const auto& [image, clear] : clears) {
            EXPECT_FALSE(Tracked(image));
        }
        for (const Guide& guide : guides) {
            EXPECT_FALSE(Published(0x18000000, guide.kind)) << "kind " << guide.kind;
        }
        EXPECT_EQ(target.guidedFramebuffer, VK_NULL_HANDLE);
        EXPECT_EQ(target.msaaFogGuide.image, VK_NULL_HANDLE);
    }
}

// The part makes a target outside a frame: every main image of the sample count with its view, the base
// framebuffer, the first contents on immediate command buffers (one per sample count) and the colour
// published. The same key finds it again at its first extent. A frame's pass that needs every guide grows
// them first (closing the backend's pass), opens once on the target and closes; the released target leaves
// nothing tracked or published, and the layer reports any object left at the device's end.
TEST_F(NativePicaTargetsLavapipeTest, ATargetThePartMakesGrowsItsGuidesInAFrameAndGoesWithItsRelease) {
    struct Case {
        std::uint32_t samples;
        std::optional<VkResolveModeFlagBits> depthResolve;
        std::uint32_t images;  // the main images of a target without guides
        std::uint32_t clears;  // immediate command buffers of its first contents
    };
    const Case cases[] = {{1, std::nullopt, 3, 1}, {4, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        targets_.DestroyNativePicaRenderPasses();
        targets_.CreateNativePicaRenderPass(kDepthFormat, c.samples, c.depthResolve);
        host_->images = 0;
        host_->immediateCommands = 0;
        host_->legacyPassEnds = 0;
        Frelk::NativePicaTargetFrame frame;
        frame.sampleCount = c.samples;
        frame.depthFormat = kDepthFormat;
        const Frelk::NativePicaRenderTargetKey key{7, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000};
        Frelk::NativePicaRenderTarget& target = targets_.GetOrCreateNativePicaRenderTarget(frame, key, {kSize, kSize});
        EXPECT_EQ(host_->images, c.images);
        EXPECT_EQ(host_->immediateCommands, c.clears);
        EXPECT_NE(target.color.view, VK_NULL_HANDLE);
        EXPECT_NE(target.depth.view, VK_NULL_HANDLE);
        EXPECT_EQ(target.msaaColor.image != VK_NULL_HANDLE, c.samples != 1);
        EXPECT_NE(target.baseFramebuffer, VK_NULL_HANDLE);
        EXPECT_EQ(target.guidedFramebuffer, VK_NULL_HANDLE);
        EXPECT_TRUE(Published(0x18000000, 0));
        EXPECT_EQ(&targets_.GetOrCreateNativePicaRenderTarget(frame, key, {2 * kSize, kSize}), &target);
        EXPECT_EQ(target.width, kSize) << "an existing target keeps its extent";
        EXPECT_EQ(host_->images, c.images) << "found, not made again";

        frame.frameActive = true;
        frame.attachmentRequirements = Frelk::kNativePicaBaseGuides | Frelk::kNativePicaDiffuseAlbedoGuide;
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            frame.commandBuffer = commandBuffer;
            targets_.BeginNativePicaRenderPass(frame, target);
            EXPECT_TRUE(targets_.NativePicaRenderPassOpenOn(target, frame.attachmentRequirements));
            targets_.BeginNativePicaRenderPass(frame, target);  // already open: nothing recorded
            targets_.EndNativePicaRenderPass(frame);
            targets_.EndNativePicaRenderPass(frame);  // closed: nothing recorded
        });
        EXPECT_FALSE(targets_.nativePicaRenderPassOpen_);
        EXPECT_EQ(host_->images, c.images) << "the guides are the part's own images";
        EXPECT_NE(target.normalGuide.view, VK_NULL_HANDLE);
        EXPECT_NE(target.diffuseAlbedoGuide.view, VK_NULL_HANDLE);
        EXPECT_EQ(target.msaaDiffuseAlbedoGuide.image != VK_NULL_HANDLE, c.samples != 1);
        EXPECT_EQ(host_->immediateCommands, c.clears) << "a frame's guides clear in the frame";
        EXPECT_GE(host_->legacyPassEnds, 1u);
        EXPECT_NE(target.guidedFramebuffer, VK_NULL_HANDLE);
        EXPECT_TRUE(Published(0x18000000, 2));
        EXPECT_TRUE(Published(0x18000000, 13));
        const std::vector<VkImage> images{target.color.image, target.depth.image, target.normalGuide.image,
                                          target.diffuseAlbedoGuide.image};
        vkDeviceWaitIdle(device_->Device());

        targets_.DestroyNativePicaRenderTargets();
        EXPECT_TRUE(targets_.nativePicaRenderTargets_.empty());
        for (const VkImage image : images) {
            EXPECT_FALSE(Tracked(image));
        }
        EXPECT_FALSE(Published(0x18000000, 0));
        EXPECT_FALSE(Published(0x18000000, 13));
    }
}

// The lazy form derives an extent only for a key without a target: the first call makes the target at the
// derived extent, and later calls of either form find that target without deriving again.
TEST_F(NativePicaTargetsLavapipeTest, TheLazyFormDerivesTheExtentOnlyForATargetStillToBeMade) {
    targets_.DestroyNativePicaRenderPasses();
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    host_->images = 0;
    Frelk::NativePicaTargetFrame frame;
    frame.sampleCount = 1;
    frame.depthFormat = kDepthFormat;
    const Frelk::NativePicaRenderTargetKey key{7, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000};
    int derived = 0;
    const auto extentOf = [&derived] {
        ++derived;
        return VkExtent2D{2 * kSize, kSize};
    };
    Frelk::NativePicaRenderTarget& target = targets_.GetOrCreateNativePicaRenderTargetLazily(frame, key, extentOf);
    EXPECT_EQ(derived, 1);
    EXPECT_EQ(target.width, 2 * kSize);
    EXPECT_EQ(target.height, kSize);
    const std::uint32_t images = host_->images;
    EXPECT_GT(images, 0u);
    EXPECT_EQ(&targets_.GetOrCreateNativePicaRenderTargetLazily(frame, key, extentOf), &target);
    EXPECT_EQ(&targets_.GetOrCreateNativePicaRenderTarget(frame, key, {kSize, kSize}), &target);
    EXPECT_EQ(derived, 1) << "an existing target's extent is not derived";
    EXPECT_EQ(target.width, 2 * kSize) << "an existing target keeps its extent";
    EXPECT_EQ(host_->images, images) << "found, not made again";
    vkDeviceWaitIdle(device_->Device());
    targets_.DestroyNativePicaRenderTargets();
    EXPECT_TRUE(targets_.nativePicaRenderTargets_.empty());
}

// Over look-ups that repeat a key, switch between keys one member apart (depth address, scale) and come
// back, the lazy form answers each key's own target in the map, and makes one only for a key without a
// target, also for a key whose target went with the whole map.
TEST_F(NativePicaTargetsLavapipeTest, TheLazyFormAnswersEachKeysOwnTargetWhateverTheKeyBefore) {
    targets_.DestroyNativePicaRenderPasses();
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    Frelk::NativePicaTargetFrame frame;
    frame.sampleCount = 1;
    frame.depthFormat = kDepthFormat;
    const Frelk::NativePicaRenderTargetKey first{7, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000};
    Frelk::NativePicaRenderTargetKey otherDepth = first;
    otherDepth.depthAddress = 0x18200000;
    Frelk::NativePicaRenderTargetKey otherScale = first;
    otherScale.renderScalePermille = 2000;
    int derived = 0;
    const auto extentOf = [&derived] {
        ++derived;
        return VkExtent2D{kSize, kSize};
    };
    const struct {
        const Frelk::NativePicaRenderTargetKey* key;
        int derived;  // extents derived so far: a new target each
    } lookUps[] = {{&first, 1},      {&first, 1},      {&otherDepth, 2}, {&first, 2},
                   {&otherScale, 3}, {&otherScale, 3}, {&otherDepth, 3}, {&first, 3}};
    for (const auto& lookUp : lookUps) {
        SCOPED_TRACE(std::to_string(lookUp.key->depthAddress) + " " + std::to_string(lookUp.key->renderScalePermille));
        Frelk::NativePicaRenderTarget& target =
            targets_.GetOrCreateNativePicaRenderTargetLazily(frame, *lookUp.key, extentOf);
        EXPECT_EQ(&target, targets_.FindNativePicaRenderTarget(*lookUp.key));
        EXPECT_EQ(target.key, *lookUp.key);
        EXPECT_EQ(derived, lookUp.derived);
    }
    EXPECT_EQ(targets_.nativePicaRenderTargets_.size(), 3u);
    vkDeviceWaitIdle(device_->Device());
    targets_.DestroyNativePicaRenderTargets();
    Frelk::NativePicaRenderTarget& remade = targets_.GetOrCreateNativePicaRenderTargetLazily(frame, first, extentOf);
    EXPECT_EQ(derived, 4) << "the key's target went with the map";
    EXPECT_EQ(&remade, targets_.FindNativePicaRenderTarget(first));
    EXPECT_EQ(targets_.nativePicaRenderTargets_.size(), 1u);
    vkDeviceWaitIdle(device_->Device());
    targets_.DestroyNativePicaRenderTargets();
}

// A part whose passes were never attached refuses to make a target, naming what is missing, and makes nothing.
TEST_F(NativePicaTargetsLavapipeTest, MakingATargetBeforeThePassesAreAttachedIsRefused) {
    Frelk::NativePicaTargets targets{releaseQueue_,  displayCopies_, resourceStates_,
                                     sceneSurfaces_, interop_,       renderTargetOwner_};
    try {
        targets.GetOrCreateNativePicaRenderTarget({}, {}, {kSize, kSize});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("passes"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(targets.nativePicaRenderTargets_.empty());
}

// A framebuffer of a pass not made yet is refused, naming the call; nothing is made.
TEST_F(NativePicaTargetsLavapipeTest, AFramebufferWithoutItsPassIsRefused) {
    Frelk::NativePicaRenderTarget target;
    try {
        targets_.CreateNativePicaFramebuffer(target, true, 1, "vkCreateFramebuffer(test)");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("vkCreateFramebuffer(test)"), std::string::npos) << error.what();
    }
    EXPECT_EQ(target.baseFramebuffer, VK_NULL_HANDLE);
}

// A caller skips applying the pending fills (and building their frame) when the part says none may
// apply: over no fill, a fill of another namespace, one of a short range and one covering the target, the
// part answers that a fill may apply whenever applying changes anything (the pending list, the counts, the
// target's content), and that none may when nothing is pending.
TEST_F(NativePicaTargetsLavapipeTest, FillsMayApplyWheneverApplyingThemChangesAnything) {
    if (Frelk::NativePicaMemoryFillSmokeRequested()) {
        GTEST_SKIP() << "the test fill is requested: a fill may always apply";
    }
    targets_.DestroyNativePicaRenderPasses();
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    Frelk::NativePicaTargetFrame frame;
    frame.sampleCount = 1;
    frame.depthFormat = kDepthFormat;
    const Frelk::NativePicaRenderTargetKey key{7, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000};
    Frelk::NativePicaRenderTarget& target = targets_.GetOrCreateNativePicaRenderTarget(frame, key, {kSize, kSize});
    const std::optional<Frelk::RendererDuomar::PicaMemoryFillView> covering =
        Frelk::BuildNativePicaMemoryFillSmoke(key);
    ASSERT_TRUE(covering.has_value());
    Frelk::RendererDuomar::PicaMemoryFillView otherNamespace = *covering;
    otherNamespace.namespaceId += 1;
    Frelk::RendererDuomar::PicaMemoryFillView otherRange = *covering;
    otherRange.endAddress = otherRange.startAddress + 0x100;  // covers neither buffer whole
    const struct {
        const char* name;
        std::optional<Frelk::RendererDuomar::PicaMemoryFillView> fill;
        bool applied;
    } cases[] = {
        {"no fill", std::nullopt, false},
        {"another namespace", otherNamespace, false},
        {"a short range", otherRange, false},
        {"covering", covering, true},
    };
    frame.frameActive = true;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        targets_.pendingMemoryFills_.clear();
        if (row.fill) {
            targets_.pendingMemoryFills_.push_back(*row.fill);
        }
        const bool mayApply = targets_.NativePicaMemoryFillsMayApply();
        EXPECT_EQ(mayApply, row.fill.has_value());
        const std::size_t pendingBefore = targets_.pendingMemoryFills_.size();
        const std::uint64_t appliedBefore = targets_.memoryFillCounts_.applied;
        const std::uint64_t serialBefore = target.contentSerial;
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            frame.commandBuffer = commandBuffer;
            targets_.ApplyPendingNativePicaMemoryFills(frame, target);
            targets_.EndNativePicaRenderPass(frame);
        });
        vkDeviceWaitIdle(device_->Device());
        const bool changed = targets_.pendingMemoryFills_.size() != pendingBefore ||
                             targets_.memoryFillCounts_.applied != appliedBefore ||
                             target.contentSerial != serialBefore;
        EXPECT_EQ(changed, row.applied);
        EXPECT_TRUE(!changed || mayApply) << "a fill applied where none might";
    }
    targets_.pendingMemoryFills_.clear();
}

// A caller skips opening the pass (and building its frame) when the part says the pass is ready: over
// targets without guides, with guides to be cleared, with a wanted guide missing, and passes closed, open
// with another attachment set or on another target, the part answers ready exactly when opening the pass
// changes nothing (the pass, the target's guides, the backend's pass).
TEST_F(NativePicaTargetsLavapipeTest, ThePassIsReadyExactlyWhenOpeningItChangesNothing) {
    targets_.DestroyNativePicaRenderPasses();
    targets_.CreateNativePicaRenderPass(kDepthFormat, 1, std::nullopt);
    constexpr std::uint8_t kBase = Frelk::kNativePicaBaseGuides;
    constexpr std::uint8_t kEvery = Frelk::kNativePicaBaseGuides | Frelk::kNativePicaDiffuseAlbedoGuide;
    enum class Opened { Nowhere, OnTarget, OnOther };
    const struct {
        const char* name;
        Opened opened;            // where the pass is opened first
        std::uint8_t openedWith;  // the attachment set it is opened with
        bool closed;              // closed again after
        bool guidesNeedClear;
        std::uint8_t wanted;  // the attachment set the frame needs
        bool ready;
    } cases[] = {
        {"no guides wanted, the pass open", Opened::OnTarget, 0, false, false, 0, true},
        {"no guides wanted, the pass closed", Opened::OnTarget, 0, true, false, 0, false},
        {"the base guides wanted, the pass open with them", Opened::OnTarget, kBase, false, false, kBase, true},
        {"every guide wanted, the pass open with them", Opened::OnTarget, kEvery, false, false, kEvery, true},
        {"the guides to be cleared", Opened::OnTarget, kBase, false, true, kBase, false},
        {"a wanted guide missing", Opened::OnTarget, kBase, false, false, kEvery, false},
        {"the pass open with more guides", Opened::OnTarget, kEvery, false, false, kBase, false},
        {"the pass open with fewer guides", Opened::OnTarget, 0, false, false, kBase, false},
        {"the pass open on another target", Opened::OnOther, kBase, false, false, kBase, false},
        {"a new target, the pass never opened", Opened::Nowhere, 0, false, false, kBase, false},
        {"a new target, nothing wanted", Opened::Nowhere, 0, false, false, 0, false},
    };
    const Frelk::NativePicaRenderTargetKey key{7, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000};
    const Frelk::NativePicaRenderTargetKey otherKey{7, 0x18200000, 0x18300000, 240, 400, 0, 3, 1000};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        targets_.DestroyNativePicaRenderTargets();
        Frelk::NativePicaTargetFrame frame;
        frame.sampleCount = 1;
        frame.depthFormat = kDepthFormat;
        Frelk::NativePicaRenderTarget& target = targets_.GetOrCreateNativePicaRenderTarget(frame, key, {kSize, kSize});
        Frelk::NativePicaRenderTarget& other =
            targets_.GetOrCreateNativePicaRenderTarget(frame, otherKey, {kSize, kSize});
        frame.frameActive = true;
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            frame.commandBuffer = commandBuffer;
            if (row.opened != Opened::Nowhere) {
                frame.attachmentRequirements = row.openedWith;
                targets_.BeginNativePicaRenderPass(frame, row.opened == Opened::OnTarget ? target : other);
                if (row.closed) {
                    targets_.EndNativePicaRenderPass(frame);
                }
            }
            target.guidesNeedClear = target.guidesNeedClear || row.guidesNeedClear;
            frame.attachmentRequirements = row.wanted;
            const bool ready = targets_.NativePicaRenderPassReadyOn(target, row.wanted);
            EXPECT_EQ(ready, row.ready);
            const auto observed = [&] {
                return std::tuple(targets_.nativePicaRenderPassOpen_, targets_.activeNativePicaTarget_,
                                  targets_.activeNativePicaAttachmentSet_, target.attachmentSet, target.guidesNeedClear,
                                  target.diffuseAlbedoGuide.image, host_->legacyPassEnds);
            };
            const auto before = observed();
            targets_.BeginNativePicaRenderPass(frame, target);
            EXPECT_EQ(observed() == before, ready) << "ready exactly when opening the pass changes nothing";
            EXPECT_TRUE(targets_.NativePicaRenderPassReadyOn(target, row.wanted)) << "ready once opened";
            targets_.EndNativePicaRenderPass(frame);
        });
        vkDeviceWaitIdle(device_->Device());
    }
}

// A display transfer's input names a namespace and a colour address: of the targets sharing both, the first
// in key order answers (the lower depth address), and another namespace or a depth address finds none. A key
// finds its own target, and a key that differs in the render scale alone finds none.
TEST_F(NativePicaTargetsLavapipeTest, TheFindersAnswerFromTheMapInKeyOrder) {
    const auto key = [](std::uint64_t namespaceId, std::uint32_t colour, std::uint32_t depth) {
        Frelk::NativePicaRenderTargetKey made;
        made.namespaceId = namespaceId;
        made.colorAddress = colour;
        made.depthAddress = depth;
        made.width = kSize;
        made.height = kSize;
        return made;
    };
    auto& map = targets_.nativePicaRenderTargets_;
    for (const Frelk::NativePicaRenderTargetKey& made : {key(2, 0x18000000, 0x18400000), key(2, 0x18000000, 0x18200000),
                                                         key(1, 0x18000000, 0x18100000), key(2, 0x18800000, 0)}) {
        map[made].key = made;
    }
    const struct {
        std::uint64_t namespaceId;
        std::uint32_t colour;
        std::optional<std::uint32_t> depth;  // of the target found, none when no target answers
    } cases[] = {
        {2, 0x18000000, 0x18200000},   {1, 0x18000000, 0x18100000},   {2, 0x18800000, 0},
        {3, 0x18000000, std::nullopt}, {2, 0x18400000, std::nullopt},
    };
    const Frelk::NativePicaTargets& readOnly = targets_;
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.namespaceId << " " << std::hex << test.colour);
        Frelk::NativePicaRenderTarget* found = targets_.FindNativePicaTargetByColour(test.namespaceId, test.colour);
        EXPECT_EQ(readOnly.FindNativePicaTargetByColour(test.namespaceId, test.colour), found);
        ASSERT_EQ(found != nullptr, test.depth.has_value());
        if (found != nullptr) {
            EXPECT_EQ(found->key.namespaceId, test.namespaceId);
            EXPECT_EQ(found->key.colorAddress, test.colour);
            EXPECT_EQ(found->key.depthAddress, *test.depth);
        }
    }
    for (auto& [made, target] : map) {
        EXPECT_EQ(targets_.FindNativePicaRenderTarget(made), &target);
    }
    Frelk::NativePicaRenderTargetKey scaled = key(2, 0x18800000, 0);
    scaled.renderScalePermille = 2000;
    EXPECT_EQ(targets_.FindNativePicaRenderTarget(scaled), nullptr);
    map.clear();  // records without device objects: nothing to release
}

}  // namespace
}  // namespace wexor::test::vulkan
