// The release queue on a headless lavapipe device with the validation layer on, synchronisation
// validation included: every message fails the test, so a handle destroyed while a submitted command
// still uses it, destroyed twice or freed after its pool is reported, and a handle the queue never
// destroyed is reported as alive when the device goes at the end of each test.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/release/VulkanOwned.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/LoadedLibraries.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;
using Frelk::VulkanReleaseQueue;

// The shader does nothing and uses no descriptor; it exists so that a valid shader module and
// compute pipeline can be made.
constexpr const char* kEmptyCompute = "#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n";

// One handle of every kind the queue defers, made on the device and not yet used by any command.
struct EveryKind {
    // The struct holds 17 plain handles and destroys none of them, so whoever receives one must
    // pass every handle to the queue. Device memory appears twice, once for the image and once for
    // the buffer, which makes 16 kinds.
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory imageMemory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory bufferMemory = VK_NULL_HANDLE;
    VkShaderModule module = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkQueryPool queryPool = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
};

// Each test gets its own device, so a leak is reported against the test that caused it. The Make
// helpers create raw handles and give ownership to the caller, who hands them to queue_ or to an
// owner bound to it.
class VulkanReleaseQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_vulkan_release_queue");
        // The snapshot has to be taken before the device is created, since the pinning below works
        // on what has been loaded after it.
        librariesBefore_ = LoadedLibraries();
        device_.emplace(HeadlessDeviceOptions{.synchronizationValidation = true});
        PinLibrariesLoadedSince(librariesBefore_);
        // A fatal failure here ends SetUp and skips the test body, but GoogleTest still runs
        // TearDown.
        ASSERT_TRUE(device_->Valid());
        vkGetPhysicalDeviceMemoryProperties(device_->PhysicalDevice(), &memory_);
        // Binding comes before any release: a queue without a device drops the handles it is
        // given, and they would then be reported as alive.
        queue_.Bind(device_->Device());
    }

    // The device goes last, so the layer's report of anything left alive lands in the running test.
    void TearDown() override {
        // SetUp can end before the device is created, and TearDown runs all the same, so there may
        // be nothing to take down.
        if (!device_) {
            return;
        }
        // DestroyAll does not wait for a slot to come round, so the device must have finished all
        // submitted work first.
        vkDeviceWaitIdle(device_->Device());
        queue_.DestroyAll();
        // The queue is a member and outlives this function, while the device does not. Unbinding
        // leaves it without a handle to a destroyed device.
        queue_.Bind(VK_NULL_HANDLE);
        // Pinned a second time, against the same snapshot, to take in libraries loaded while the
        // test body ran; this happens before the device goes.
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    VkDevice Device() const { return device_->Device(); }

    VkDeviceMemory Allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags flags) {
        auto info = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        info.allocationSize = requirements.size;
        // The type must be one the resource allows through memoryTypeBits and must also have the
        // requested property flags.
        info.memoryTypeIndex = Frelk::VulkanRules::FindMemoryType(memory_, requirements.memoryTypeBits, flags);
        VkDeviceMemory memory = VK_NULL_HANDLE;
        CheckVk(vkAllocateMemory(Device(), &info, nullptr, &memory), "vkAllocateMemory(test)");
        return memory;
    }

    // Returns the buffer already bound to memory of its own. The two are separate handles, and the
    // caller has to release both.
    std::pair<VkBuffer, VkDeviceMemory> MakeBuffer() {
        auto info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = 256;
        // The transfer destination usage is what allows vkCmdFillBuffer to write this buffer in
        // the slot test.
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VkBuffer buffer = VK_NULL_HANDLE;
        CheckVk(vkCreateBuffer(Device(), &info, nullptr, &buffer), "vkCreateBuffer(test)");
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(Device(), buffer, &requirements);
        // The allocation uses the size the driver reports, which may be larger than the 256 bytes
        // asked for.
        const VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        CheckVk(vkBindBufferMemory(Device(), buffer, memory, 0), "vkBindBufferMemory(test)");
        return {buffer, memory};
    }

    // A sampler needs no memory and no other object, which makes it the simplest handle for the
    // ownership tests.
    VkSampler MakeSampler() {
        const auto info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        VkSampler sampler = VK_NULL_HANDLE;
        CheckVk(vkCreateSampler(Device(), &info, nullptr, &sampler), "vkCreateSampler(test)");
        return sampler;
    }

    VkCommandPool MakeCommandPool() {
        auto info = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Command buffers from this pool may be submitted only to queues of this family, so it has
        // to be the family of the device's queue.
        info.queueFamilyIndex = device_->QueueFamily();
        VkCommandPool pool = VK_NULL_HANDLE;
        CheckVk(vkCreateCommandPool(Device(), &info, nullptr, &pool), "vkCreateCommandPool(test)");
        return pool;
    }

    // The command buffer belongs to its pool: freeing it needs the pool's handle, and destroying
    // the pool frees it as well. That is why the queue is given the pair.
    VkCommandBuffer MakeCommandBuffer(VkCommandPool pool) {
        auto info = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        info.commandPool = pool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        CheckVk(vkAllocateCommandBuffers(Device(), &info, &commandBuffer), "vkAllocateCommandBuffers(test)");
        return commandBuffer;
    }

    // Objects are made in dependency order: memory is bound before the view, the module and
    // layouts come before the pipeline, and the view and render pass before the framebuffer.
    // Nothing is submitted, so the handles can be destroyed without waiting for a fence.
    EveryKind MakeEveryKind() {
        const VkDevice device = Device();
        EveryKind made;
        // The colour attachment usage is needed because the image's view becomes the framebuffer's
        // attachment further down.
        const VkImageCreateInfo imageInfo = Frelk::Image2DCreateInfo(
            VK_FORMAT_R8G8B8A8_UNORM, {4, 4}, 1, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
        CheckVk(vkCreateImage(device, &imageInfo, nullptr, &made.image), "vkCreateImage(test)");
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, made.image, &requirements);
        made.imageMemory = Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // An image view may be created only once the image has memory bound to it.
        CheckVk(vkBindImageMemory(device, made.image, made.imageMemory, 0), "vkBindImageMemory(test)");
        auto viewInfo = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.image = made.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        CheckVk(vkCreateImageView(device, &viewInfo, nullptr, &made.view), "vkCreateImageView(test)");
        made.sampler = MakeSampler();
        std::tie(made.buffer, made.bufferMemory) = MakeBuffer();

        std::vector<std::uint32_t> words;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The words filled in here are the module's code.
        EXPECT_TRUE(CompilesToValidSpirv(kEmptyCompute, ShaderStage::Compute, "release.comp", &words));
        auto moduleInfo = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        // Vulkan takes the code size in bytes, while the vector counts 32-bit words: 100 words
        // would give 400.
        moduleInfo.codeSize = words.size() * sizeof(std::uint32_t);
        moduleInfo.pCode = words.data();
        CheckVk(vkCreateShaderModule(device, &moduleInfo, nullptr, &made.module), "vkCreateShaderModule(test)");
        const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT,
                                                   nullptr};
        auto setLayoutInfo =
            VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        setLayoutInfo.bindingCount = 1;
        setLayoutInfo.pBindings = &binding;
        CheckVk(vkCreateDescriptorSetLayout(device, &setLayoutInfo, nullptr, &made.setLayout),
                "vkCreateDescriptorSetLayout(test)");
        auto layoutInfo = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &made.setLayout;
        CheckVk(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &made.pipelineLayout),
                "vkCreatePipelineLayout(test)");
        auto pipelineInfo = VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
        pipelineInfo.stage =
            VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = made.module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = made.pipelineLayout;
        CheckVk(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &made.pipeline),
                "vkCreateComputePipelines(test)");

        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1};
        auto poolInfo = VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        // Without this flag a single set may not be freed from its pool, and both the deferred
        // release of the set and the immediate Free do exactly that.
        poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        // The pool has room for one set with one storage buffer, exactly what the layout above
        // asks for, so a second allocation would not fit.
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        CheckVk(vkCreateDescriptorPool(device, &poolInfo, nullptr, &made.pool), "vkCreateDescriptorPool(test)");
        auto setInfo = VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        setInfo.descriptorPool = made.pool;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &made.setLayout;
        CheckVk(vkAllocateDescriptorSets(device, &setInfo, &made.set), "vkAllocateDescriptorSets(test)");

        // The format and sample count must agree with the image behind the view, or the
        // framebuffer would not be compatible with the render pass. The pass is never begun, so
        // the load and store operations do not run.
        const VkAttachmentDescription attachment{0,
                                                 VK_FORMAT_R8G8B8A8_UNORM,
                                                 VK_SAMPLE_COUNT_1_BIT,
                                                 VK_ATTACHMENT_LOAD_OP_CLEAR,
                                                 VK_ATTACHMENT_STORE_OP_STORE,
                                                 VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                                 VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                                 VK_IMAGE_LAYOUT_UNDEFINED,
                                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &reference;
        auto passInfo = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
        passInfo.attachmentCount = 1;
        passInfo.pAttachments = &attachment;
        passInfo.subpassCount = 1;
        passInfo.pSubpasses = &subpass;
        CheckVk(vkCreateRenderPass(device, &passInfo, nullptr, &made.renderPass), "vkCreateRenderPass(test)");
        auto framebufferInfo = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        framebufferInfo.renderPass = made.renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &made.view;
        // The framebuffer may not be larger than its attachment, and the image is 4 by 4.
        framebufferInfo.width = 4;
        framebufferInfo.height = 4;
        framebufferInfo.layers = 1;
        CheckVk(vkCreateFramebuffer(device, &framebufferInfo, nullptr, &made.framebuffer), "vkCreateFramebuffer(test)");

        auto queryInfo = VkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
        queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
        queryInfo.queryCount = 2;
        CheckVk(vkCreateQueryPool(device, &queryInfo, nullptr, &made.queryPool), "vkCreateQueryPool(test)");
        made.commandPool = MakeCommandPool();
        made.commandBuffer = MakeCommandBuffer(made.commandPool);
        return made;
    }

    // Every handle into the queue's current slot, each object before what it was made from, so only the
    // queue's own order keeps a pool from going before its set or command buffer.
    void ReleaseEveryKind(const EveryKind& made) {
        // The pool goes in ahead of the command buffer allocated from it. Destroying in the order
        // of these calls would free the buffer from a pool that is already gone, which the layer
        // reports.
        queue_.Release(made.commandPool);
        queue_.Release(made.commandPool, made.commandBuffer);
        queue_.Release(made.queryPool);
        // The same reversal for the image: memory first, then the image bound to it, then the view
        // of that image.
        queue_.Release(made.imageMemory);
        queue_.Release(made.image);
        queue_.Release(made.view);
        queue_.Release(made.renderPass);
        queue_.Release(made.framebuffer);
        // The descriptor pool also precedes its set. The set is passed with its pool, because
        // vkFreeDescriptorSets needs both.
        queue_.Release(made.pool);
        queue_.Release(made.pool, made.set);
        queue_.Release(made.setLayout);
        queue_.Release(made.pipelineLayout);
        queue_.Release(made.pipeline);
        queue_.Release(made.module);
        queue_.Release(made.bufferMemory);
        queue_.Release(made.buffer);
        queue_.Release(made.sampler);
    }

    std::set<std::string> librariesBefore_;
    // Optional, so that SetUp decides when the device is created and TearDown can destroy it while
    // the test is still running.
    std::optional<HeadlessLavapipeDevice> device_;
    VkPhysicalDeviceMemoryProperties memory_{};
    VulkanReleaseQueue queue_;
};

// A buffer a submitted command writes is released in slot 0 while that command may still run. The other
// slot's turn leaves it alone (the layer would report a buffer destroyed while in use); only slot 0's
// next turn, after its fence, destroys it (the layer would report it alive at the end otherwise).
TEST_F(VulkanReleaseQueueTest, AHandleReleasedInASlotWaitsForThatSlotAfterItsFence) {
    const VkDevice device = Device();
    const auto [buffer, memory] = MakeBuffer();
    const VkCommandPool pool = MakeCommandPool();
    const VkCommandBuffer commandBuffer = MakeCommandBuffer(pool);
    auto fenceInfo = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence = VK_NULL_HANDLE;
    CheckVk(vkCreateFence(device, &fenceInfo, nullptr, &fence), "vkCreateFence(test)");

    // A release goes to the slot that is current at that moment, so slot 0 is started before
    // anything is handed over.
    queue_.BeginSlot(0);
    auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer(test)");
    // This write is what makes the buffer and its memory belong to the submitted work; without it,
    // destroying them early would go unnoticed.
    vkCmdFillBuffer(commandBuffer, buffer, 0, VK_WHOLE_SIZE, 0x5A5A5A5Au);
    CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer(test)");
    auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    CheckVk(vkQueueSubmit(device_->Queue(), 1, &submit, fence), "vkQueueSubmit(test)");
    // Released straight after the submit with no wait between, which is the case that deferral
    // exists for. The pool itself is kept back and destroyed by hand at the end.
    queue_.Release(buffer);
    queue_.Release(memory);
    queue_.Release(pool, commandBuffer);
    EXPECT_EQ(queue_.Pending(0), 3u);

    queue_.BeginSlot(1);
    EXPECT_EQ(queue_.Slot(), 1u);
    EXPECT_EQ(queue_.Pending(0), 3u) << "slot 0's frame may still be in flight";
    EXPECT_EQ(queue_.Pending(1), 0u);

    // The queue is not given this fence, so waiting is the caller's duty: a slot may be started
    // again only when the work of its previous turn has finished.
    CheckVk(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences(test)");
    queue_.BeginSlot(2);  // slots count modulo two: this is slot 0 coming round again
    EXPECT_EQ(queue_.Slot(), 0u);
    EXPECT_EQ(queue_.Pending(), 0u);
    // The immediate path is allowed here because the fence has signalled, and the command buffer
    // was freed in slot 0's turn just above, before its pool goes.
    queue_.Destroy(fence);
    queue_.Destroy(pool);
}

// Every kind the queue defers waits in its slot's list and is destroyed in an order the layer accepts,
// whatever order it was released in.
TEST_F(VulkanReleaseQueueTest, EveryKindIsDestroyedWhenItsSlotComesRound) {
    const EveryKind made = MakeEveryKind();
    queue_.BeginSlot(1);
    ReleaseEveryKind(made);
    // The counts are read now, while everything is still waiting; the list keeps numbers, so it
    // does not follow later changes in the queue.
    const std::vector<std::pair<const char*, std::size_t>> pending = {
        {"image", queue_.Pending<VkImage>()},
        {"view", queue_.Pending<VkImageView>()},
        {"sampler", queue_.Pending<VkSampler>()},
        {"buffer", queue_.Pending<VkBuffer>()},
        {"memory", queue_.Pending<VkDeviceMemory>()},
        {"pipeline", queue_.Pending<VkPipeline>()},
        {"pipeline layout", queue_.Pending<VkPipelineLayout>()},
        {"descriptor set layout", queue_.Pending<VkDescriptorSetLayout>()},
        {"descriptor pool", queue_.Pending<VkDescriptorPool>()},
        {"descriptor set", queue_.Pending<VulkanReleaseQueue::PooledDescriptorSet>()},
        {"framebuffer", queue_.Pending<VkFramebuffer>()},
        {"render pass", queue_.Pending<VkRenderPass>()},
        {"shader module", queue_.Pending<VkShaderModule>()},
        {"query pool", queue_.Pending<VkQueryPool>()},
        {"command pool", queue_.Pending<VkCommandPool>()},
        {"command buffer", queue_.Pending<VulkanReleaseQueue::PooledCommandBuffer>()},
    };
    for (const auto& [kind, count] : pending) {
        // Turning one side into a std::string compares the text and not the two pointers. Memory
        // counts two because the image and the buffer each have their own.
        EXPECT_EQ(count, kind == std::string("memory") ? 2u : 1u) << kind;
    }
    // Fifteen kinds with one handle and memory with two make 17, so no handle was dropped or held
    // twice.
    EXPECT_EQ(queue_.Pending(1), 17u);

    // The turn of slot 0 must leave slot 1's list alone; only the second start of slot 1 empties
    // it. No commands were submitted, so no fence is needed between the turns.
    queue_.BeginSlot(0);
    EXPECT_EQ(queue_.Pending(1), 17u);
    queue_.BeginSlot(1);
    EXPECT_EQ(queue_.Pending(), 0u);

    // Null handles and handles released without a device are ignored, never held.
    queue_.Release(VkImage{VK_NULL_HANDLE});
    // The pool was destroyed by the turn above and its handle is stale. The null set has to be
    // enough for the call to be ignored, because anything using that pool would be an error.
    queue_.Release(made.pool, VkDescriptorSet{VK_NULL_HANDLE});
    EXPECT_EQ(queue_.Pending(), 0u);
}

// The immediate path destroys at once, for the kinds only it takes as well; DestroyAll empties both
// slots; a queue without a device forgets what it is given.
TEST_F(VulkanReleaseQueueTest, DestroyAllEmptiesEverySlotAndTheImmediatePathDestroysAtOnce) {
    const VkDevice device = Device();
    queue_.BeginSlot(0);
    // A separate full set goes into each slot, so DestroyAll cannot pass by emptying just the
    // current one.
    ReleaseEveryKind(MakeEveryKind());
    queue_.BeginSlot(1);
    ReleaseEveryKind(MakeEveryKind());
    EXPECT_EQ(queue_.Pending(0), 17u);
    EXPECT_EQ(queue_.Pending(1), 17u);
    queue_.DestroyAll();
    EXPECT_EQ(queue_.Pending(), 0u);

    const EveryKind now = MakeEveryKind();
    const VkCommandPool pool = MakeCommandPool();
    // Two command buffers from one pool, so that Free is also given a span with more than one
    // element.
    const std::array<VkCommandBuffer, 2> buffers = {MakeCommandBuffer(pool), MakeCommandBuffer(pool)};
    auto fenceInfo = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence = VK_NULL_HANDLE;
    CheckVk(vkCreateFence(device, &fenceInfo, nullptr, &fence), "vkCreateFence(test)");
    auto semaphoreInfo = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    CheckVk(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &semaphore), "vkCreateSemaphore(test)");
    auto cacheInfo = VkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    VkPipelineCache cache = VK_NULL_HANDLE;
    CheckVk(vkCreatePipelineCache(device, &cacheInfo, nullptr, &cache), "vkCreatePipelineCache(test)");

    // Sets and command buffers are freed before their pools are destroyed further down; in the
    // opposite order their handles would no longer be valid.
    EXPECT_EQ(queue_.Free(now.pool, std::span<const VkDescriptorSet>(&now.set, 1)), VK_SUCCESS);
    queue_.Free(now.commandPool, std::span<const VkCommandBuffer>(&now.commandBuffer, 1));
    queue_.Free(pool, buffers);
    // Nothing sorts the immediate path, so the order of these lines is the order of destruction:
    // the framebuffer goes before its render pass and view, and the pipeline before its layout.
    queue_.Destroy(now.framebuffer);
    queue_.Destroy(now.pipeline);
    queue_.Destroy(now.pipelineLayout);
    queue_.Destroy(now.pool);
    queue_.Destroy(now.setLayout);
    queue_.Destroy(now.renderPass);
    queue_.Destroy(now.module);
    queue_.Destroy(now.sampler);
    queue_.Destroy(now.queryPool);
    queue_.Destroy(now.view);
    // DestroyNow is static and takes the device itself, so it needs no bound queue. The buffer and
    // the image go before the memory they are bound to.
    VulkanReleaseQueue::DestroyNow(device, now.buffer);
    VulkanReleaseQueue::DestroyNow(device, now.image);
    VulkanReleaseQueue::DestroyNow(device, now.bufferMemory);
    VulkanReleaseQueue::DestroyNow(device, now.imageMemory);
    VulkanReleaseQueue::DestroyNow(device, now.commandPool);
    queue_.Destroy(pool);
    queue_.Destroy(fence);
    queue_.Destroy(semaphore);
    queue_.Destroy(cache);
    // Destroying at once must not leave an entry behind, or the same handle would be destroyed
    // again when its slot came round.
    EXPECT_EQ(queue_.Pending(), 0u);

    // This queue is never bound. The sampler comes from the real device and stays alive through
    // both calls, so queue_ has to destroy it at the end; had the unbound queue destroyed it, that
    // last call would be a double destroy.
    VulkanReleaseQueue unbound;
    const VkSampler kept = MakeSampler();
    unbound.Release(kept);
    unbound.Destroy(kept);  // no device: nothing happens
    EXPECT_EQ(unbound.Pending(), 0u);
    queue_.Destroy(kept);
}

// An owner hands its handle to the queue exactly once: moving leaves the source empty, a move onto an
// owner that holds a handle releases the old one, and Reset and destruction release what is held.
TEST_F(VulkanReleaseQueueTest, MovingAnOwnerHandsItsHandleOverOnce) {
    queue_.BeginSlot(0);
    {
        Frelk::OwnedSampler first(MakeSampler(), queue_);
        Frelk::OwnedSampler second = std::move(first);
        // Looking at the source after the move is deliberate: it must be empty, and a Reset on it
        // must add nothing to the queue.
        EXPECT_FALSE(first);
        first.Reset();
        EXPECT_EQ(queue_.Pending(), 0u) << "the moved-from owner holds nothing";

        Frelk::OwnedSampler third(MakeSampler(), queue_);
        const VkSampler held = third.Get();
        // The second owner already holds the sampler taken from first. That one goes to the queue,
        // and the handle from third moves in unchanged.
        second = std::move(third);
        EXPECT_EQ(queue_.Pending<VkSampler>(), 1u) << "the move released the handle it replaced";
        EXPECT_EQ(second.Get(), held);

        const auto [buffer, memory] = MakeBuffer();
        Frelk::OwnedBuffer ownedBuffer(buffer, queue_);
        Frelk::OwnedMemory ownedMemory(memory, queue_);
        ownedBuffer.Reset();
        // The second Reset finds the owner empty, so the count stays at one and the buffer is not
        // queued twice.
        ownedBuffer.Reset();
        EXPECT_EQ(queue_.Pending<VkBuffer>(), 1u);
        // A default-made owner was given neither a handle nor a queue, and Reset must still be
        // harmless.
        Frelk::OwnedSampler none;
        none.Reset();
    }
    // Leaving the block released the sampler held by second and the memory. With the sampler
    // replaced earlier and the buffer reset by hand, that makes 2 samplers, 1 memory and 1 buffer,
    // 4 in all; the emptied owners add none.
    EXPECT_EQ(queue_.Pending<VkSampler>(), 2u);
    EXPECT_EQ(queue_.Pending<VkDeviceMemory>(), 1u);
    EXPECT_EQ(queue_.Pending(), 4u);
    // Slot 1 is started only so that slot 0 comes round again, and that second start destroys the
    // four handles.
    queue_.BeginSlot(1);
    queue_.BeginSlot(0);
    EXPECT_EQ(queue_.Pending(), 0u);
}

}  // namespace
}  // namespace wexor::test::vulkan
