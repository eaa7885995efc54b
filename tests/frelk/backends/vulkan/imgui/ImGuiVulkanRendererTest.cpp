// The overlay's ImGui renderer: its GLSL through shaderc and spirv-val, and real ImGui frames drawn on a
// headless lavapipe device with the validation layer on (every message fails the test, and objects left
// alive when the device is destroyed are reported by the layer) into an offscreen pass shaped like the
// overlay pass (colour plus a depth attachment), read back pixel by pixel.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/imgui/ImGuiVulkanRenderer.h"
#include "frelk/backends/vulkan/imgui/ImGuiVulkanShaders.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/LoadedLibraries.h"
#include "tests/support/vulkan/LongGpuWait.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;

// Side of the square target in pixels. ImGui's display size is set to the same value, so at
// framebuffer scale 1 one ImGui unit is one pixel, and the coordinates in the tests can be read
// directly as pixels of the readback.
constexpr std::uint32_t kSize = 64;
using Rgba = std::array<std::uint8_t, 4>;
// Serves twice: Render turns it into the clear value, and the checks expect it wherever nothing
// was drawn. Its alpha is 255, so untouched pixels read back as opaque black.
constexpr Rgba kClear{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// The two compilations use ASSERT because the interface checks below read the SPIR-V words they
// produce.
TEST(ImGuiVulkanShadersTest, BothStagesCompileValidateAndAgreeOnTheirInterface) {
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> fragment;
    ASSERT_TRUE(
        CompilesToValidSpirv(Frelk::ImGuiVulkan::VertexShaderGlsl(), ShaderStage::Vertex, "imgui.vert", &vertex));
    ASSERT_TRUE(
        CompilesToValidSpirv(Frelk::ImGuiVulkan::FragmentShaderGlsl(), ShaderStage::Fragment, "imgui.frag", &fragment));
    // The pipeline feeds position, texture coordinate and colour at 0, 1 and 2; the vertex stage writes
    // colour and texture coordinate at 0 and 1.
    const auto sorted = [](std::vector<std::uint32_t> locations) {
        // The vector is taken by value, so the caller's list stays as it was. Sorting makes the
        // comparison independent of the order in which the module declares its inputs.
        std::sort(locations.begin(), locations.end());
        return locations;
    };
    EXPECT_EQ(sorted(SpirvInputLocations(vertex)), (std::vector<std::uint32_t>{0, 1, 2}));
    // The fragment inputs have to be exactly the locations the vertex stage writes. An input
    // without a matching output would be undefined in the pipeline.
    EXPECT_EQ(sorted(SpirvInputLocations(fragment)), (std::vector<std::uint32_t>{0, 1}));
}

// A plain bundle of handles without a destructor. Copies share the same objects, so ownership lies
// with the fixture: color_, depth_ and the entries of textures_ are destroyed once each in Finish.
struct Texture {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// Ties an ImGui context to a scope. The fixture holds it in an optional, so Finish can destroy the
// context at a chosen moment, after the renderer's shutdown and before the device goes.
struct ScopedContext {
    ScopedContext() : context(ImGui::CreateContext()) {}
    ~ScopedContext() { ImGui::DestroyContext(context); }
    ImGuiContext* context;
};

class ImGuiVulkanRendererTest : public ::testing::Test {
protected:
    // The order matters: the device comes first, then the memory properties that Allocate reads,
    // then the ImGui context, then the Vulkan objects. The renderer itself is not initialised
    // here, because the tests pass differing descriptions to Init or check its refusals.
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_vulkan_imgui_renderer");
        // Taken before the device exists, so that the later comparison finds the libraries which
        // creating the device brought in.
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        // The driver and the layer stay loaded, so the leak checker's suppressions can name them.
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        vkGetPhysicalDeviceMemoryProperties(device_->PhysicalDevice(), &memory_);
        context_.emplace();
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither loads nor saves its settings, so no window state
        // passes from one run to the next.
        io.IniFilename = nullptr;
        // ImGui needs a display size and a positive time step before NewFrame. No platform backend
        // supplies them here, so they are fixed by hand.
        io.DisplaySize = ImVec2(kSize, kSize);
        io.DeltaTime = 1.0f / 60.0f;
        CreateTarget();
        CreateCommands();
    }

    void TearDown() override { Finish(); }

    // Shuts the renderer down and destroys the test's objects and then the device, so the layer's report
    // of objects still alive lands in the running test.
    void Finish() {
        // An empty device_ means there is nothing to do. That covers a SetUp that stopped before
        // creating the device, and the second call from TearDown after a test has called Finish
        // itself.
        if (!device_) {
            return;
        }
        // Comes first because the renderer still holds descriptor sets that refer to the views and
        // the sampler destroyed below, and because its shutdown clears the font atlas's texture
        // id, which needs a living ImGui context. Some tests have already shut the renderer down,
        // so this call also has to work on a renderer that is not up.
        ImGui_ImplVulkan_Shutdown();
        context_.reset();
        const VkDevice device = device_->Device();
        // Vulkan forbids destroying objects that submitted work still uses, so the queue is
        // drained before the first destroy call.
        vkDeviceWaitIdle(device);
        // For each texture the view goes before its image, and the image before the memory bound
        // to it. Vulkan ignores null handles in these calls, so a fixture that was set up only in
        // part passes through the same code.
        for (const Texture& texture : textures_) {
            vkDestroyImageView(device, texture.view, nullptr);
            vkDestroyImage(device, texture.image, nullptr);
            vkFreeMemory(device, texture.memory, nullptr);
        }
        textures_.clear();
        vkDestroySampler(device, sampler_, nullptr);
        vkDestroyFence(device, fence_, nullptr);
        // Destroying the pool also frees commands_, which is why the command buffer has no call of
        // its own.
        vkDestroyCommandPool(device, commandPool_, nullptr);
        vkDestroyFramebuffer(device, framebuffer_, nullptr);
        vkDestroyRenderPass(device, renderPass_, nullptr);
        for (Texture* image : {&color_, &depth_}) {
            vkDestroyImageView(device, image->view, nullptr);
            vkDestroyImage(device, image->image, nullptr);
            vkFreeMemory(device, image->memory, nullptr);
        }
        vkDestroyBuffer(device, readback_, nullptr);
        vkFreeMemory(device, readbackMemory_, nullptr);
        // Pins once more before the device goes, so that libraries loaded during the test, after
        // the first call in SetUp, are kept as well.
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    // Builds a description that Init accepts, using the fixture's device and render pass, so
    // CreateTarget must have run. It gives a descriptor pool size and no pool. Tests that need
    // something else change single fields of the returned copy.
    ImGui_ImplVulkan_InitInfo Info() const {
        ImGui_ImplVulkan_InitInfo info;
        info.ApiVersion = VK_API_VERSION_1_2;
        info.Instance = device_->Instance();
        info.PhysicalDevice = device_->PhysicalDevice();
        info.Device = device_->Device();
        info.QueueFamily = device_->QueueFamily();
        info.Queue = device_->Queue();
        info.DescriptorPoolSize = 8;
        // The renderer's pipeline has to be compatible with the pass its draws are recorded in, so
        // this is the same pass that Render begins.
        info.RenderPass = renderPass_;
        info.MinImageCount = 2;
        info.ImageCount = 2;
        return info;
    }

    // Makes one allocation of the size the driver asks for, which may exceed the plain texel size.
    // The memory type must be allowed by the resource's type bits and have the wanted flags. The
    // caller owns the result and must free it after destroying the resource.
    VkDeviceMemory Allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags flags) {
        auto info = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        info.allocationSize = requirements.size;
        info.memoryTypeIndex = Frelk::VulkanRules::FindMemoryType(memory_, requirements.memoryTypeBits, flags);
        VkDeviceMemory memory = VK_NULL_HANDLE;
        CheckVk(vkAllocateMemory(device_->Device(), &info, nullptr, &memory), "vkAllocateMemory(test)");
        return memory;
    }

    // Makes a square image with one mip level and one layer, together with its own memory and
    // view. The texels are undefined afterwards, so the caller has to clear or render to the image
    // before reading it.
    Texture MakeImage(VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect, std::uint32_t size) {
        const VkDevice device = device_->Device();
        Texture texture;
        const VkImageCreateInfo info = Frelk::Image2DCreateInfo(format, {size, size}, 1, usage);
        CheckVk(vkCreateImage(device, &info, nullptr, &texture.image), "vkCreateImage(test)");
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, texture.image, &requirements);
        texture.memory = Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // Memory is bound before the view is made, as Vulkan requires. Offset 0 meets any
        // alignment, because the allocation belongs to this image alone.
        CheckVk(vkBindImageMemory(device, texture.image, texture.memory, 0), "vkBindImageMemory(test)");
        auto viewInfo = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.image = texture.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = format;
        viewInfo.subresourceRange = {aspect, 0, 1, 0, 1};
        CheckVk(vkCreateImageView(device, &viewInfo, nullptr, &texture.view), "vkCreateImageView(test)");
        return texture;
    }

    // The overlay pass's shape: colour loaded (here cleared) and kept, depth not cared for.
    void CreateTarget() {
        const VkDevice device = device_->Device();
        color_ =
            MakeImage(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                      VK_IMAGE_ASPECT_COLOR_BIT, kSize);
        depth_ = MakeImage(VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT,
                           kSize);
        std::array<VkAttachmentDescription, 2> attachments{};
        // Starting from an undefined layout drops the previous frame's pixels, which is fine
        // because the load operation clears them anyway. The final layout is the one the copy in
        // Render names as its source layout, so the image needs no extra layout barrier after the
        // pass.
        attachments[0] = {0,
                          VK_FORMAT_R8G8B8A8_UNORM,
                          VK_SAMPLE_COUNT_1_BIT,
                          VK_ATTACHMENT_LOAD_OP_CLEAR,
                          VK_ATTACHMENT_STORE_OP_STORE,
                          VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                          VK_ATTACHMENT_STORE_OP_DONT_CARE,
                          VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
        // Nothing reads the depth contents. The attachment is there so that the pass, and so the
        // pipeline built for it, has a depth attachment.
        attachments[1] = {0,
                          VK_FORMAT_D32_SFLOAT,
                          VK_SAMPLE_COUNT_1_BIT,
                          VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                          VK_ATTACHMENT_STORE_OP_DONT_CARE,
                          VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                          VK_ATTACHMENT_STORE_OP_DONT_CARE,
                          VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        const VkAttachmentReference colorReference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        const VkAttachmentReference depthReference{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &colorReference;
        subpass.pDepthStencilAttachment = &depthReference;
        // The first dependency makes a new pass wait for an earlier copy out of the colour image
        // before the image changes layout and is written. The second makes the colour writes
        // available to the copy that follows the pass in the same command buffer. Without it the
        // copy could read pixels that are not finished.
        const std::array<VkSubpassDependency, 2> dependencies{
            VkSubpassDependency{
                VK_SUBPASS_EXTERNAL, 0,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                    VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                VK_ACCESS_TRANSFER_READ_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, 0},
            VkSubpassDependency{0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                VK_ACCESS_TRANSFER_READ_BIT, 0}};
        auto passInfo = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
        passInfo.attachmentCount = 2;
        passInfo.pAttachments = attachments.data();
        passInfo.subpassCount = 1;
        passInfo.pSubpasses = &subpass;
        passInfo.dependencyCount = 2;
        passInfo.pDependencies = dependencies.data();
        CheckVk(vkCreateRenderPass(device, &passInfo, nullptr, &renderPass_), "vkCreateRenderPass(test)");
        // The order has to match the attachment indices of the pass: colour is 0 and depth is 1.
        const std::array<VkImageView, 2> views{color_.view, depth_.view};
        auto framebufferInfo = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        framebufferInfo.renderPass = renderPass_;
        framebufferInfo.attachmentCount = 2;
        framebufferInfo.pAttachments = views.data();
        framebufferInfo.width = kSize;
        framebufferInfo.height = kSize;
        framebufferInfo.layers = 1;
        CheckVk(vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer_), "vkCreateFramebuffer(test)");

        auto bufferInfo = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        // Four bytes for each RGBA8 pixel, tightly packed: 64 * 64 * 4 = 16,384 bytes.
        bufferInfo.size = kSize * kSize * 4;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        CheckVk(vkCreateBuffer(device, &bufferInfo, nullptr, &readback_), "vkCreateBuffer(test)");
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device, readback_, &requirements);
        // Host-visible memory can be mapped, and coherent memory spares Render a
        // vkInvalidateMappedMemoryRanges call before it reads the pixels.
        readbackMemory_ =
            Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        CheckVk(vkBindBufferMemory(device, readback_, readbackMemory_, 0), "vkBindBufferMemory(test)");
    }

    // Makes one command buffer and one fence, which all submissions share. That works because
    // Submit waits for its work to finish before it returns.
    void CreateCommands() {
        const VkDevice device = device_->Device();
        auto poolInfo = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        poolInfo.queueFamilyIndex = device_->QueueFamily();
        CheckVk(vkCreateCommandPool(device, &poolInfo, nullptr, &commandPool_), "vkCreateCommandPool(test)");
        auto allocateInfo = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocateInfo.commandPool = commandPool_;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        CheckVk(vkAllocateCommandBuffers(device, &allocateInfo, &commands_), "vkAllocateCommandBuffers(test)");
        // Created without the signalled flag, because vkQueueSubmit demands an unsignalled fence.
        // Submit resets it after each wait to keep this true.
        auto fenceInfo = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        CheckVk(vkCreateFence(device, &fenceInfo, nullptr, &fence_), "vkCreateFence(test)");
        auto samplerInfo = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        // Clamping keeps texture coordinates at the edge of a quad on the edge texels, so they do
        // not wrap round to the opposite side.
        samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        CheckVk(vkCreateSampler(device, &samplerInfo, nullptr, &sampler_), "vkCreateSampler(test)");
    }

    // Records `record` into the test's command buffer, submits it and waits.
    void Submit(const std::function<void(VkCommandBuffer)>& record) {
        const VkDevice device = device_->Device();
        // Resetting the pool returns commands_ to its initial state, so that it can be recorded
        // again. The pool was created without the flag for resetting single buffers. The reset is
        // allowed because the previous Submit waited for the buffer to finish executing.
        CheckVk(vkResetCommandPool(device, commandPool_, 0), "vkResetCommandPool(test)");
        auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        CheckVk(vkBeginCommandBuffer(commands_, &begin), "vkBeginCommandBuffer(test)");
        // The callback runs here, before Submit returns, so callers can capture their locals by
        // reference.
        record(commands_);
        CheckVk(vkEndCommandBuffer(commands_), "vkEndCommandBuffer(test)");
        auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands_;
        CheckVk(vkQueueSubmit(device_->Queue(), 1, &submit, fence_), "vkQueueSubmit(test)");
        // Once this wait returns, the GPU has finished with the work. Render can then map the
        // readback buffer, and the next Submit can reuse the command buffer.
        CheckVk(wexor::test::vulkan::WaitForFencesLong(device, {&fence_, 1}, "the test's submission"),
                "vkWaitForFences(test)");
        CheckVk(vkResetFences(device, 1, &fence_), "vkResetFences(test)");
    }

    // A 4x4 texture of one colour, ready to be sampled.
    Texture SolidTexture(Rgba color) {
        Texture texture =
            MakeImage(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                      VK_IMAGE_ASPECT_COLOR_BIT, 4);
        // Listed before anything is submitted, so that Finish finds the texture even if the upload
        // below fails. The list owns the handles, and the returned copy only refers to them.
        textures_.push_back(texture);
        Submit([&](VkCommandBuffer commands) {
            auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = texture.image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            // The new image holds nothing worth keeping, so its old layout is undefined and there
            // is no earlier access to wait for.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            VkClearColorValue value{};
            for (int c = 0; c < 4; ++c) {
                // Maps a byte to the unit range that a UNORM clear expects: 255 becomes 1.0 and 0
                // stays 0.0, so the stored texel is the given colour again.
                value.float32[c] = color[c] / 255.0f;
            }
            vkCmdClearColorImage(commands, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                                 &barrier.subresourceRange);
            // The same barrier structure is reused for the second transition. It makes the clear
            // visible to fragment shader reads, including those of later submissions, and leaves
            // the image in the layout that AddSolidTexture names to the renderer.
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        });
        return texture;
    }

    // Works only while the renderer is up, since AddTexture returns a null set otherwise. The id
    // is the descriptor set itself cast to ImTextureID, and the shutdown test casts it back for
    // RemoveTexture. The renderer holds the set, while the image, view and sampler stay with the
    // fixture.
    ImTextureID AddSolidTexture(Rgba color) {
        const Texture texture = SolidTexture(color);
        return reinterpret_cast<ImTextureID>(
            ImGui_ImplVulkan_AddTexture(sampler_, texture.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    }

    // One ImGui frame whose foreground list `draw` fills.
    static ImDrawData* Frame(const std::function<void(ImDrawList&)>& draw) {
        // The renderer's NewFrame comes before the drawing because it uploads the font atlas when
        // its texture id is cleared. `draw` can therefore already use Fonts->TexID.
        ImGui_ImplVulkan_NewFrame();
        ImGui::NewFrame();
        draw(*ImGui::GetForegroundDrawList());
        ImGui::Render();
        // The draw data belongs to the ImGui context and is valid until the next ImGui::NewFrame,
        // so a frame has to be rendered before another one is built.
        return ImGui::GetDrawData();
    }

    // Clears the target, records the draw data into the pass and reads the pixels back.
    std::vector<std::uint8_t> Render(ImDrawData* drawData) {
        // The pass clears the target whether or not the renderer records a draw. A renderer that
        // does nothing thus yields an image full of kClear, which the shutdown test relies on.
        Submit([&](VkCommandBuffer commands) {
            std::array<VkClearValue, 2> clear{};
            for (int c = 0; c < 4; ++c) {
                clear[0].color.float32[c] = kClear[c] / 255.0f;
            }
            auto begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
            begin.renderPass = renderPass_;
            begin.framebuffer = framebuffer_;
            begin.renderArea = {{0, 0}, {kSize, kSize}};
            // A clear value is looked up by attachment index. The one for depth is ignored, as
            // that attachment's load operation is not a clear.
            begin.clearValueCount = 2;
            begin.pClearValues = clear.data();
            vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
            ImGui_ImplVulkan_RenderDrawData(drawData, commands);
            vkCmdEndRenderPass(commands);
            // The row length and image height stay 0, which means tightly packed rows: row y
            // starts at byte y * 64 * 4, as Pixel assumes.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kSize, kSize, 1};
            vkCmdCopyImageToBuffer(commands, color_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback_, 1, &region);
            // Waiting for the fence does not by itself make the copied bytes visible to the CPU,
            // not even in coherent memory. This barrier from transfer writes to host reads does
            // that.
            auto barrier = VkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = readback_;
            barrier.size = VK_WHOLE_SIZE;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                                 &barrier, 0, nullptr);
        });
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        void* mapped = nullptr;
        CheckVk(vkMapMemory(device_->Device(), readbackMemory_, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory(test)");
        // The pixels are copied out because the next Render overwrites the readback buffer, while
        // tests may keep an earlier result.
        std::memcpy(pixels.data(), mapped, pixels.size());
        vkUnmapMemory(device_->Device(), readbackMemory_);
        return pixels;
    }

    std::set<std::string> librariesBefore_;
    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<ScopedContext> context_;
    VkPhysicalDeviceMemoryProperties memory_{};
    Texture color_;
    Texture depth_;
    // The sampled textures made by SolidTexture, destroyed in Finish. The render target's images
    // are kept apart in color_ and depth_.
    std::vector<Texture> textures_;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
    VkBuffer readback_ = VK_NULL_HANDLE;
    VkDeviceMemory readbackMemory_ = VK_NULL_HANDLE;
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    // The handle stays the same across submissions, so the callback test can store it in its
    // record before Render starts recording.
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
};

Rgba Pixel(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
    // Each pixel takes four bytes, row after row: pixel (12, 3) starts at (3 * 64 + 12) * 4 = 816.
    // Nothing checks the range, so x and y must be below kSize.
    const std::size_t at = (std::size_t{y} * kSize + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

::testing::AssertionResult Near(Rgba actual, Rgba expected) {
    for (int c = 0; c < 4; ++c) {
        // One step of difference per channel is allowed for rounding in blending and UNORM
        // conversion. The bytes are promoted to int before the subtraction, so 0 - 1 gives -1 and
        // does not wrap.
        if (std::abs(actual[c] - expected[c]) > 1) {
            // The casts to int make the stream print numbers, since a std::uint8_t would be
            // printed as a character.
            return ::testing::AssertionFailure()
                   << "(" << int{actual[0]} << ", " << int{actual[1]} << ", " << int{actual[2]} << ", "
                   << int{actual[3]} << ") instead of (" << int{expected[0]} << ", " << int{expected[1]} << ", "
                   << int{expected[2]} << ", " << int{expected[3]} << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A half-open rectangle in framebuffer pixels: {8, 8, 24, 40} covers columns 8 to 23 and rows 8 to
// 39. When left equals right, as in {0, 0, 0, 0}, it holds no pixel, and the tests use that to say
// that nothing may be painted.
struct PixelRect {
    std::uint32_t left, top, right, bottom;  // right and bottom excluded
    bool Holds(std::uint32_t x, std::uint32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Every pixel inside `painted` must be `inside`, every other one the clear colour; reports the first
// mismatch and how many there were.
::testing::AssertionResult Painted(const std::vector<std::uint8_t>& pixels, PixelRect painted, Rgba inside) {
    int wrong = 0;
    std::string first;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const ::testing::AssertionResult match = Near(Pixel(pixels, x, y), painted.Holds(x, y) ? inside : kClear);
            // The counter is raised only for a mismatch, because && skips the right side
            // otherwise. The comparison with 0 uses the value before the increment, so the message
            // is built for the first wrong pixel alone.
            if (!match && wrong++ == 0) {
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + match.message();
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels wrong; first: " << first;
}

TEST_F(ImGuiVulkanRendererTest, AFrameDrawsAFilledRectangleAndTheQuadsOfTwoTextures) {
    ImGui_ImplVulkan_InitInfo info = Info();
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    const ImTextureID green = AddSolidTexture(kGreen);
    const ImTextureID blue = AddSolidTexture(kBlue);
    ASSERT_NE(green, nullptr);
    ASSERT_NE(blue, nullptr);
    // Texture changes back and forth, so a renderer binding only the first or the last set shows.
    const std::vector<std::uint8_t> pixels = Render(Frame([&](ImDrawList& draw) {
        // The shapes are 16 pixels wide and high, with gaps between them, so that each one can be
        // checked at a point well inside it.
        draw.AddRectFilled(ImVec2(4, 4), ImVec2(20, 20), IM_COL32(255, 0, 0, 255));
        draw.AddImage(green, ImVec2(24, 4), ImVec2(40, 20));
        draw.AddImage(blue, ImVec2(44, 4), ImVec2(60, 20));
        draw.AddImage(green, ImVec2(4, 24), ImVec2(20, 40));
        // Half-covering white over the clear colour: straight alpha blending.
        draw.AddRectFilled(ImVec2(24, 24), ImVec2(40, 40), IM_COL32(255, 255, 255, 128));
        // The vertex colour tints the texture.
        draw.AddImage(blue, ImVec2(44, 24), ImVec2(60, 40), ImVec2(0, 0), ImVec2(1, 1), IM_COL32(255, 255, 128, 255));
        // No texture: nothing to sample, so nothing is drawn (and no null set is bound).
        draw.AddImage(nullptr, ImVec2(44, 44), ImVec2(60, 60));
    }));
    // The blended values follow from the draws above. White with alpha 128 over black gives 255 *
    // 128 / 255 = 128 in each colour channel. Blue tinted by (255, 255, 128) keeps 255 * 128 / 255
    // = 128 of its blue. The point (52, 52) lies within the quad without a texture and must still
    // show the clear colour.
    struct Expected {
        std::uint32_t x, y;
        Rgba color;
    };
    for (const Expected& expected :
         {Expected{12, 12, kRed}, Expected{32, 12, kGreen}, Expected{52, 12, kBlue}, Expected{12, 32, kGreen},
          Expected{32, 32, Rgba{128, 128, 128, 255}}, Expected{52, 32, Rgba{0, 0, 128, 255}}, Expected{2, 2, kClear},
          Expected{32, 50, kClear}, Expected{52, 52, kClear}}) {
        EXPECT_TRUE(Near(Pixel(pixels, expected.x, expected.y), expected.color))
            << "at (" << expected.x << ", " << expected.y << ")";
    }
    // Every edge of the filled rectangle lands on its pixel boundary.
    for (const auto& [x, y, inside] : {std::tuple{4u, 4u, true}, std::tuple{19u, 19u, true}, std::tuple{3u, 12u, false},
                                       std::tuple{20u, 12u, false}, std::tuple{12u, 3u, false}}) {
        // The rectangle runs from 4 to 20, so the pixels at 4 and 19 are inside, while those at 3
        // and 20 are outside. A shift of one pixel in the projection would fail here.
        EXPECT_TRUE(Near(Pixel(pixels, x, y), inside ? kRed : kClear)) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(ImGuiVulkanRendererTest, ClipRectanglesBecomeScissorsClampedToTheFramebuffer) {
    // `clip` holds left, top, right and bottom in ImGui units, whereas `painted` is in framebuffer
    // pixels, that is, after scaling and clamping.
    struct Case {
        const char* name;
        ImVec2 displaySize;
        ImVec2 framebufferScale;
        ImVec4 clip;
        PixelRect painted;
    };
    // In the scaled case {4, 6, 12, 40} times 2 is {8, 12, 24, 80}, and the bottom is clamped to
    // 64. The rectangle over the top-left corner matters because Vulkan does not allow negative
    // scissor offsets: -10 and -20 have to become 0.
    const Case cases[] = {
        {"inside", {64, 64}, {1, 1}, {8, 8, 24, 40}, {8, 8, 24, 40}},
        {"over the top-left corner", {64, 64}, {1, 1}, {-10, -20, 16, 12}, {0, 0, 16, 12}},
        {"over the bottom-right corner", {64, 64}, {1, 1}, {40, 50, 100, 90}, {40, 50, 64, 64}},
        {"outside", {64, 64}, {1, 1}, {70, 10, 90, 20}, {0, 0, 0, 0}},
        {"empty", {64, 64}, {1, 1}, {20, 20, 20, 30}, {0, 0, 0, 0}},
        {"scaled framebuffer", {32, 32}, {2, 2}, {4, 6, 12, 40}, {8, 12, 24, 64}},
    };
    ImGui_ImplVulkan_InitInfo info = Info();
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImGuiIO& io = ImGui::GetIO();
        // ImGui reads both values when it builds the frame, so they are set before Frame. Display
        // size times scale is 64 in each case, which matches the target.
        io.DisplaySize = c.displaySize;
        io.DisplayFramebufferScale = c.framebufferScale;
        const std::vector<std::uint8_t> pixels = Render(Frame([&](ImDrawList& draw) {
            // The last argument tells ImGui not to intersect the rectangle with the current clip
            // rectangle. The out-of-range values therefore reach the renderer, which has to do the
            // clamping.
            draw.PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w), false);
            // The fill reaches beyond the target on all sides, so the scissor alone decides which
            // pixels turn red.
            draw.AddRectFilled(ImVec2(-100, -100), ImVec2(200, 200), IM_COL32(255, 0, 0, 255));
            draw.PopClipRect();
        }));
        EXPECT_TRUE(Painted(pixels, c.painted, kRed));
    }
}

// Carries what the callback needs, since ImGui passes it no command buffer. The draw command
// stores a pointer to the record, and the callback runs while Render records, so the record must
// outlive that call.
struct CallbackRecord {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    int calls = 0;
};

// A user callback that changes the renderer's state: the viewport shrinks to the top-left 8x8 pixels.
void ShrinkViewport(const ImDrawList*, const ImDrawCmd* command) {
    auto* record = static_cast<CallbackRecord*>(command->UserCallbackData);
    ++record->calls;
    // The display is still mapped to the whole viewport, so a rectangle covering all 64x64 units
    // is squeezed into the first 8x8 pixels.
    const VkViewport viewport{0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 1.0f};
    vkCmdSetViewport(record->commands, 0, 1, &viewport);
}

TEST_F(ImGuiVulkanRendererTest, UserCallbacksRunInOrderAndTheResetCallbackRestoresTheRenderState) {
    ImGui_ImplVulkan_InitInfo info = Info();
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    // The run without the reset shows that the callback really changes the state. Without that
    // proof, the full picture in the other run could also come from a callback with no effect.
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "with reset" : "without reset");
        CallbackRecord record{commands_, 0};
        const std::vector<std::uint8_t> pixels = Render(Frame([&](ImDrawList& draw) {
            draw.AddCallback(ShrinkViewport, &record);
            if (reset) {
                // This is a marker value and not a function that can be called. The renderer has
                // to recognise it and set its own state again, including the viewport.
                draw.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
            }
            draw.AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(255, 0, 0, 255));
        }));
        EXPECT_EQ(record.calls, 1);
        EXPECT_TRUE(Painted(pixels, reset ? PixelRect{0, 0, 64, 64} : PixelRect{0, 0, 8, 8}, kRed));
    }
}

TEST_F(ImGuiVulkanRendererTest, FramesInTurnGrowTheirBuffersAndMeshesPastSixteenBitIndicesDrawWhole) {
    ImGui_ImplVulkan_InitInfo info = Info();
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    // Small, then far larger than any first allocation (over 65,536 vertices in one list, so ImGui splits
    // it into commands with a vertex offset), then small again in the first frame's buffers.
    const auto small = [](ImVec2 from, ImVec2 to, ImU32 color) {
        // Captures by value because the returned function outlives the parameters of `small`.
        return [=](ImDrawList& draw) { draw.AddRectFilled(from, to, color); };
    };
    const auto large = [](ImDrawList& draw) {
        // Each rectangle has four vertices, so the loop makes 17,000 * 4 = 68,000 of them. They
        // all cover the single pixel (0, 0) with nearly transparent black. Alpha is 1 and not 0
        // because ImGui skips fully transparent rectangles.
        for (int i = 0; i < 17000; ++i) {
            draw.AddRectFilled(ImVec2(0, 0), ImVec2(1, 1), IM_COL32(0, 0, 0, 1));
        }
        // This square is added last, so its vertices lie past the reach of a 16-bit index. If the
        // renderer ignored the command's vertex offset, the indices would pick earlier tiny
        // rectangles and the square would be missing.
        draw.AddRectFilled(ImVec2(32, 32), ImVec2(48, 48), IM_COL32(0, 0, 255, 255));
    };
    EXPECT_TRUE(
        Painted(Render(Frame(small(ImVec2(8, 8), ImVec2(16, 16), IM_COL32(255, 0, 0, 255)))), {8, 8, 16, 16}, kRed));
    ImDrawData* largeFrame = Frame(large);
    // Makes sure the frame really crosses the 16-bit limit, as the checks after it would prove
    // little otherwise.
    ASSERT_GT(largeFrame->TotalVtxCount, 65536);
    const std::vector<std::uint8_t> pixels = Render(largeFrame);
    EXPECT_TRUE(Near(Pixel(pixels, 40, 40), kBlue));
    EXPECT_TRUE(Near(Pixel(pixels, 20, 20), kClear));
    // The description asks for two images, so this third frame comes back to the buffers of the
    // first one. They must give the new green square and leave no trace of the red one.
    EXPECT_TRUE(Painted(Render(Frame(small(ImVec2(40, 8), ImVec2(56, 24), IM_COL32(0, 255, 0, 255)))), {40, 8, 56, 24},
                        kGreen));
}

TEST_F(ImGuiVulkanRendererTest, ShutdownReleasesEverythingAndTheRendererComesBackUp) {
    ImGui_ImplVulkan_InitInfo info = Info();
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    // Two textures take two ways out: green is removed by hand, and blue is still registered when
    // Shutdown runs.
    const ImTextureID green = AddSolidTexture(kGreen);
    const ImTextureID blue = AddSolidTexture(kBlue);
    EXPECT_TRUE(Painted(Render(Frame([&](ImDrawList& draw) { draw.AddImage(green, ImVec2(0, 0), ImVec2(8, 8)); })),
                        {0, 0, 8, 8}, kGreen));
    ImGui_ImplVulkan_RemoveTexture(reinterpret_cast<VkDescriptorSet>(green));
    ImGui_ImplVulkan_RemoveTexture(reinterpret_cast<VkDescriptorSet>(green));  // not the renderer's any more
    // `blue` stays added: Shutdown gives it back.
    ASSERT_NE(blue, nullptr);
    ImGui_ImplVulkan_Shutdown();
    // The id named a descriptor set that is now gone. Clearing it keeps ImGui from handing out a
    // stale id and makes a later start upload the atlas again.
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);

    // Down: nothing is made or recorded.
    EXPECT_EQ(ImGui_ImplVulkan_AddTexture(sampler_, textures_[0].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
              VK_NULL_HANDLE);
    // The frame is built while the renderer is down, so its NewFrame has to return without
    // touching the device.
    ImGui_ImplVulkan_NewFrame();
    ImGui::NewFrame();
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(255, 0, 0, 255));
    ImGui::Render();
    // The draw data holds a red rectangle over the whole display, yet no pixel may be painted: the
    // empty rectangle makes every pixel count as outside and expects the clear colour there.
    EXPECT_TRUE(Painted(Render(ImGui::GetDrawData()), {0, 0, 0, 0}, kRed));

    // Up again (as after a swapchain rebuild): the font atlas is uploaded anew.
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    EXPECT_TRUE(Painted(Render(Frame([](ImDrawList& draw) {
                            draw.AddRectFilled(ImVec2(8, 8), ImVec2(24, 24), IM_COL32(255, 0, 0, 255));
                        })),
                        {8, 8, 24, 24}, kRed));
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    // Destroying the device now lets the validation layer report any object the renderer left alive.
    Finish();
}

// Builds the context's atlas with an 8x8 block of one colour beside the default font and returns the
// block's texture coordinates; the atlas's texture id is left cleared, as after a rebuild.
std::pair<ImVec2, ImVec2> BuildAtlasWithBlock(Rgba color) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Drops the fonts and pixels of an earlier call, so that each call builds a fresh atlas with
    // one block in it.
    atlas.Clear();
    atlas.AddFontDefault();
    // The space has to be reserved before Build, because Build packs the fonts and the custom
    // rectangles together and fixes their positions.
    const int block = atlas.AddCustomRectRegular(8, 8);
    atlas.Build();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The returned buffer belongs to the atlas, which keeps it and gives it out again. The colour
    // written into it below is therefore what the renderer later uploads.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(block);
    for (int y = rect->Y; y < rect->Y + rect->Height; ++y) {
        for (int x = rect->X; x < rect->X + rect->Width; ++x) {
            std::memcpy(pixels + (static_cast<std::size_t>(y) * width + x) * 4, color.data(), 4);
        }
    }
    std::pair<ImVec2, ImVec2> uv;
    // Coordinates depend on the block's place and on the size of the finished atlas, so they can
    // be computed only after Build.
    atlas.CalcCustomRectUV(rect, &uv.first, &uv.second);
    atlas.SetTexID(nullptr);
    return uv;
}

TEST_F(ImGuiVulkanRendererTest, TheFontAtlasIsUploadedWholeAndAgainWhenItsTextureIdWasCleared) {
    ImGui_ImplVulkan_InitInfo info = Info();
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    for (const Rgba color : {kGreen, kBlue}) {
        // The atlas is rebuilt between frames, since ImGui locks it from NewFrame until the frame
        // ends. The second round uses another colour, so a renderer still showing the first atlas
        // would fail the check.
        const auto [uv0, uv1] = BuildAtlasWithBlock(color);
        const std::vector<std::uint8_t> pixels = Render(Frame([&](ImDrawList& draw) {
            // The id is read inside the callback, after the renderer's NewFrame has uploaded the
            // atlas. Before Frame it is still null. The 8x8 block is drawn at twice its size, and
            // the pixel checked below lies in its middle, away from neighbouring texels.
            draw.AddImage(ImGui::GetIO().Fonts->TexID, ImVec2(8, 8), ImVec2(24, 24), uv0, uv1);
        }));
        EXPECT_TRUE(Near(Pixel(pixels, 16, 16), color));
        EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    }
    // The first atlas's image must have been released: the layer reports it when the device goes.
    Finish();
}

TEST_F(ImGuiVulkanRendererTest, ShutdownGivesEverySetBackToAPoolOfTheCaller) {
    const VkDevice device = device_->Device();
    constexpr std::uint32_t kSets = 3;  // the font and two textures
    // The pool has room for exactly three sets, so the renderer cannot take one more, and one set
    // it failed to return would be noticed at the end.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kSets};
    auto poolInfo = VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Without this flag Vulkan does not allow single sets to be freed back into the pool, which is
    // how the renderer must return them.
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = kSets;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    CheckVk(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "vkCreateDescriptorPool(test)");
    ImGui_ImplVulkan_InitInfo info = Info();
    info.DescriptorPool = pool;
    // With a pool supplied, a size of 0 is accepted. The test of refusals covers the description
    // that has neither.
    info.DescriptorPoolSize = 0;
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    const ImTextureID green = AddSolidTexture(kGreen);
    const ImTextureID blue = AddSolidTexture(kBlue);
    const std::vector<std::uint8_t> pixels = Render(Frame([&](ImDrawList& draw) {
        draw.AddImage(green, ImVec2(0, 0), ImVec2(32, 64));
        draw.AddImage(blue, ImVec2(32, 0), ImVec2(64, 64));
    }));
    EXPECT_TRUE(Near(Pixel(pixels, 16, 32), kGreen));
    EXPECT_TRUE(Near(Pixel(pixels, 48, 32), kBlue));
    // Called by hand because the pool is examined and destroyed within the test. The renderer must
    // return its sets but leave the pool itself alive, since it belongs to the caller.
    ImGui_ImplVulkan_Shutdown();

    // The whole pool is free again.
    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                         nullptr};
    auto layoutInfo = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &binding;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    CheckVk(vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &layout), "vkCreateDescriptorSetLayout(test)");
    // Asks for all three sets in one call, with the same layout for each. This fits only if the
    // font's set and both texture sets have been returned.
    const std::array<VkDescriptorSetLayout, kSets> layouts{layout, layout, layout};
    auto allocateInfo = VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocateInfo.descriptorPool = pool;
    allocateInfo.descriptorSetCount = kSets;
    allocateInfo.pSetLayouts = layouts.data();
    std::array<VkDescriptorSet, kSets> sets{};
    EXPECT_EQ(vkAllocateDescriptorSets(device, &allocateInfo, sets.data()), VK_SUCCESS);
    vkDestroyDescriptorSetLayout(device, layout, nullptr);
    // Frees the three sets allocated above along with the pool. This has to happen before TearDown
    // destroys the device.
    vkDestroyDescriptorPool(device, pool, nullptr);
}

TEST_F(ImGuiVulkanRendererTest, InitRefusesIncompleteDescriptionsAndASecondInit) {
    struct Case {
        const char* name;
        // Spoils one aspect of a description that is otherwise valid, so a refusal can be traced
        // to that aspect.
        std::function<void(ImGui_ImplVulkan_InitInfo&)> change;
    };
    const Case cases[] = {
        {"no physical device", [](ImGui_ImplVulkan_InitInfo& info) { info.PhysicalDevice = VK_NULL_HANDLE; }},
        {"no device", [](ImGui_ImplVulkan_InitInfo& info) { info.Device = VK_NULL_HANDLE; }},
        {"no queue", [](ImGui_ImplVulkan_InitInfo& info) { info.Queue = VK_NULL_HANDLE; }},
        {"no render pass", [](ImGui_ImplVulkan_InitInfo& info) { info.RenderPass = VK_NULL_HANDLE; }},
        {"minimum image count 1",
         [](ImGui_ImplVulkan_InitInfo& info) {
             // Both counts are lowered together. Otherwise the case would still satisfy "count not
             // below minimum" but would not show a count of 1 on both sides.
             info.MinImageCount = 1;
             info.ImageCount = 1;
         }},
        {"image count below the minimum",
         [](ImGui_ImplVulkan_InitInfo& info) {
             // The minimum of 3 is acceptable by itself, so only its relation to the image count
             // of 2 can cause the refusal.
             info.MinImageCount = 3;
             info.ImageCount = 2;
         }},
        {"neither pool nor pool size", [](ImGui_ImplVulkan_InitInfo& info) { info.DescriptorPoolSize = 0; }},
    };
    EXPECT_FALSE(ImGui_ImplVulkan_Init(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new description, so the change made by one case does not carry
        // over to the next.
        ImGui_ImplVulkan_InitInfo info = Info();
        c.change(info);
        EXPECT_FALSE(ImGui_ImplVulkan_Init(&info));
        // A refusal leaves the renderer down.
        EXPECT_EQ(ImGui_ImplVulkan_AddTexture(sampler_, color_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
                  VK_NULL_HANDLE);
    }
    ImGui_ImplVulkan_InitInfo info = Info();
    ASSERT_TRUE(ImGui_ImplVulkan_Init(&info));
    ImGui_ImplVulkan_InitInfo other = Info();
    // An image count of 3 with a minimum of 2 is a valid description, so the refusal below can
    // come only from the renderer being up already.
    other.ImageCount = 3;
    EXPECT_FALSE(ImGui_ImplVulkan_Init(&other));
    // The first renderer is still the one up.
    const ImTextureID green = AddSolidTexture(kGreen);
    // Drawing a texture over the whole target shows that the refused second Init left the first
    // renderer's pipeline, buffers and descriptor sets usable.
    EXPECT_TRUE(Painted(Render(Frame([&](ImDrawList& draw) { draw.AddImage(green, ImVec2(0, 0), ImVec2(64, 64)); })),
                        {0, 0, 64, 64}, kGreen));
}

}  // namespace
}  // namespace wexor::test::vulkan
