// The render-interface device over the headless lavapipe device, for the stand-in's tests.
#include "tests/platform/nri/support/NriTestDevice.h"

#include <cstring>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::nri {
namespace {

// Builds an interface device on top of an existing Vulkan device and drives it through one command
// buffer that is kept open for recording. Messages from the interface arrive through this
// callback, whose userArg is the owning object's message list; the fixture fails a test that
// leaves any there. Submit closes the buffer, runs it, waits and opens it again, and the readback
// and dispatch helpers end in it, so host reads come after the device's work. Destruction runs in
// reverse: wrapper, command buffers, pool, interface devices, then the Vulkan device.
void CollectMessage(::nri::Message type, const char* file, std::uint32_t line, const char* text, void* userArg) {
    // Null strings become empty ones, because building a std::string from a null pointer is
    // undefined.
    static_cast<std::vector<NriMessage>*>(userArg)->push_back(
        {type, file != nullptr ? file : "", line, text != nullptr ? text : ""});
}

void Begin(VkCommandBuffer commandBuffer) {
    VkCommandBufferBeginInfo begin =
        Frelk::VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    // A recording is submitted at most once and then begun anew.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    // A failed ASSERT leaves just this helper; the caller carries on.
    ASSERT_EQ(vkBeginCommandBuffer(commandBuffer, &begin), VK_SUCCESS);
}

}  // namespace

// Checks here are EXPECT, as gtest's ASSERT returns from the function, which a constructor does
// not allow. A caller must ask Valid() first: after an early return the tables are empty and there
// is no command buffer. The library snapshot is a member declared ahead of the Vulkan device, so
// it is taken before the driver loads.
NriTestDevice::NriTestDevice(bool nriValidation, bool presentLayouts)
    : librariesBefore_(vulkan::LoadedLibraries()),
      vulkan_({.synchronizationValidation = true, .presentLayouts = presentLayouts}) {
    vulkan::PinLibrariesLoadedSince(librariesBefore_);
    if (!vulkan_.Valid()) {
        return;
    }
    device_ = CreateSiblingDevice(nriValidation);
    // CreateSiblingDevice has just listed the main device as a sibling. It is taken out because
    // the destructor destroys device_ by itself and would otherwise destroy it twice.
    siblings_.clear();
    if (device_ == nullptr) {
        return;
    }
    EXPECT_EQ(nriGetInterface(*device_, "CoreInterface", sizeof(core_), &core_), ::nri::Result::SUCCESS);
    EXPECT_EQ(nriGetInterface(*device_, "WrapperVKInterface", sizeof(wrapper_), &wrapper_), ::nri::Result::SUCCESS);

    VkCommandPoolCreateInfo poolInfo =
        Frelk::VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Lets vkBeginCommandBuffer reset a buffer that was already recorded, which Submit relies on
    // when it begins the same one again.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = vulkan_.QueueFamily();
    EXPECT_EQ(vkCreateCommandPool(vulkan_.Device(), &poolInfo, nullptr, &pool_), VK_SUCCESS);
    VkCommandBufferAllocateInfo allocate =
        Frelk::VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocate.commandPool = pool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    EXPECT_EQ(vkAllocateCommandBuffers(vulkan_.Device(), &allocate, &vkCommandBuffer_), VK_SUCCESS);
    EXPECT_EQ(vkAllocateCommandBuffers(vulkan_.Device(), &allocate, &idleCommandBuffer_), VK_SUCCESS);
    // Begun before it is wrapped, so tests can record as soon as the constructor returns.
    Begin(vkCommandBuffer_);
    EXPECT_EQ(wrapper_.CreateCommandBufferVK(*device_, {vkCommandBuffer_, ::nri::QueueType::GRAPHICS}, commandBuffer_),
              ::nri::Result::SUCCESS);
}

NriTestDevice::~NriTestDevice() {
    // Without a device the constructor returned before creating the pool and command buffers, so
    // nothing is left to release here.
    if (device_ == nullptr) {
        return;
    }
    vkDeviceWaitIdle(vulkan_.Device());
    // The wrapper goes first, while the Vulkan command buffer it refers to still exists. That
    // buffer was allocated by this class and is freed here as well.
    core_.DestroyCommandBuffer(commandBuffer_);
    // The constructor and Submit leave the buffer recording, so it is closed before being freed.
    vkEndCommandBuffer(vkCommandBuffer_);
    const VkCommandBuffer commandBuffers[] = {vkCommandBuffer_, idleCommandBuffer_};
    vkFreeCommandBuffers(vulkan_.Device(), pool_, 2, commandBuffers);
    vkDestroyCommandPool(vulkan_.Device(), pool_, nullptr);
    // Interface devices are destroyed in the body, because the Vulkan device beneath them is a
    // member and goes once the body has finished.
    for (::nri::Device* sibling : siblings_) {
        nriDestroyDevice(sibling);
    }
    nriDestroyDevice(device_);
}

::nri::Device* NriTestDevice::CreateSiblingDevice(bool nriValidation) {
    // The descriptor holds pointers to this local and to the extension list, so both must stay
    // alive until the create call below.
    const ::nri::QueueFamilyVKDesc family{1, ::nri::QueueType::GRAPHICS, vulkan_.QueueFamily()};
    // The library extensions are named only where the Vulkan device enabled them, as the renderer does.
    std::vector<const char*> extensions = {"VK_KHR_synchronization2", "VK_KHR_dynamic_rendering"};
    if (vulkan_.PipelineLibraries()) {
        extensions.insert(extensions.end(), {"VK_EXT_graphics_pipeline_library", "VK_KHR_pipeline_library",
                                             "VK_EXT_extended_dynamic_state"});
    }
    ::nri::DeviceCreationVKDesc desc;
    desc.vkInstance = vulkan_.Instance();
    desc.vkPhysicalDevice = vulkan_.PhysicalDevice();
    desc.vkDevice = vulkan_.Device();
    desc.queueFamilies = &family;
    desc.queueFamilyNum = 1;
    // Matches the Vulkan 1.2 target that Compile uses. Synchronisation2 and dynamic rendering
    // became core in 1.3, which is why they are named as extensions above.
    desc.minorVersion = 2;
    desc.enabledExtensions = extensions.data();
    desc.enabledExtensionNum = static_cast<std::uint32_t>(extensions.size());
    desc.callbackInterface.MessageCallback = CollectMessage;
    // Siblings report into the same list as the main device. Its address stays valid because this
    // class cannot be copied.
    desc.callbackInterface.userArg = &messages_;
    desc.enableNRIValidation = nriValidation;
    ::nri::Device* device = nullptr;
    EXPECT_EQ(nriCreateDeviceFromVKDevice(desc, device), ::nri::Result::SUCCESS);
    if (device != nullptr) {
        // The destructor destroys what is listed, so callers borrow the returned pointer and must
        // not destroy it.
        siblings_.push_back(device);
    }
    return device;
}

void NriTestDevice::Submit() {
    ASSERT_EQ(vkEndCommandBuffer(vkCommandBuffer_), VK_SUCCESS);
    VkSubmitInfo submit = Frelk::VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &vkCommandBuffer_;
    ASSERT_EQ(vkQueueSubmit(vulkan_.Queue(), 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    // Waiting for the whole queue replaces a fence; on return the results can be read and the
    // buffer can be begun again.
    ASSERT_EQ(vkQueueWaitIdle(vulkan_.Queue()), VK_SUCCESS);
    // The new recording starts empty, so pipelines, layouts and sets bound earlier have to be
    // bound again.
    Begin(vkCommandBuffer_);
}

std::vector<std::uint32_t> NriTestDevice::Compile(std::string_view glsl, vulkan::ShaderStage stage,
                                                  std::string_view name) {
    std::vector<std::uint32_t> words;
    // A failed compile is reported but does not stop the test, so the caller may go on with
    // whatever words hold.
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(glsl, stage, name, &words, vulkan::TargetEnvironment::Vulkan1_2));
    return words;
}

::nri::Pipeline* NriTestDevice::CreateComputePipeline(const ::nri::PipelineLayout& layout, std::string_view glsl,
                                                      std::string_view name, ::nri::PipelineCache* cache) {
    const std::vector<std::uint32_t> words = CompileCompute(glsl, name);
    ::nri::ComputePipelineDesc desc;
    desc.pipelineLayout = &layout;
    // The size is in bytes, four to a SPIR-V word. The words are a local, so the shader code has
    // to be consumed within the create call.
    desc.shader = {::nri::Stage::COMPUTE_SHADER, words.data(), words.size() * 4, "main"};
    desc.pipelineCache = cache;
    ::nri::Pipeline* pipeline = nullptr;
    EXPECT_EQ(core_.CreateComputePipeline(*device_, desc, pipeline), ::nri::Result::SUCCESS);
    // A raw pointer, unlike the fixture's Make helpers: the caller has to destroy the pipeline.
    return pipeline;
}

std::vector<std::uint8_t> NriTestDevice::ReadTexture(const ::nri::Texture& texture, std::uint32_t mip,
                                                     std::uint32_t width, std::uint32_t height, std::uint32_t layers,
                                                     std::uint32_t texelBytes, VkImageAspectFlags aspect) {
    // Widened first, so the product is computed in 64 bits. A 4 x 4 texture with one layer of
    // 8-byte texels gives 128.
    const std::uint64_t size = std::uint64_t{width} * height * layers * texelBytes;
    ::nri::Buffer* buffer = nullptr;
    EXPECT_EQ(core_.CreateCommittedBuffer(*device_, ::nri::MemoryLocation::HOST_READBACK, {size, 0, 0}, buffer),
              ::nri::Result::SUCCESS);
    if (buffer == nullptr) {
        return {};
    }
    const auto image = reinterpret_cast<VkImage>(core_.GetTextureNativeObject(&texture));
    const auto target = reinterpret_cast<VkBuffer>(core_.GetBufferNativeObject(buffer));
    // Row length and image height stay zero, which Vulkan takes as tightly packed, so the result
    // has no padding between rows or layers.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {aspect, mip, 0, layers};
    // This is the extent of the chosen mip, so callers pass that mip's size and not the texture's.
    copy.imageExtent = {width, height, 1};
    // Recorded straight into the Vulkan buffer behind the wrapper, so it follows whatever the test
    // recorded through the interface. The layout is fixed, so the texture must already be in
    // COPY_SOURCE.
    vkCmdCopyImageToBuffer(vkCommandBuffer_, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target, 1, &copy);
    const ::nri::GlobalBarrierDesc toHost{{::nri::Access::COPY_DESTINATION, ::nri::Stage::COPY},
                                          {::nri::Access::NONE, ::nri::Stage::ALL}};
    core_.CmdBarrier(*commandBuffer_, {&toHost, 1, nullptr, 0});
    // Runs the test's earlier commands along with the copy, and must return before the buffer is
    // mapped.
    Submit();
    std::vector<std::uint8_t> bytes(size);
    const void* mapped = core_.MapBuffer(*buffer, 0, size);
    EXPECT_NE(mapped, nullptr);
    // If mapping fails, the caller gets zeroed bytes of the full size and the test is already
    // marked as failed.
    if (mapped != nullptr) {
        std::memcpy(bytes.data(), mapped, size);
    }
    core_.UnmapBuffer(*buffer);
    core_.DestroyBuffer(buffer);
    return bytes;
}

void NriLavapipeTest::SetUp() {
    WEXOR_REQUIRE_ISOLATED("nri_lavapipe");
    nri = std::make_unique<NriTestDevice>();
    ASSERT_TRUE(nri->Valid());
}

void NriLavapipeTest::TearDown() {
    // gtest calls TearDown even when SetUp skipped or failed, and then the device may not exist.
    if (nri != nullptr) {
        // front() is evaluated only when the expectation fails, so it is not called on an empty
        // list. A test that provokes messages on purpose has to clear them before it ends.
        EXPECT_TRUE(nri->Messages().empty()) << nri->Messages().front().text;
    }
}

Owned<::nri::Texture> NriLavapipeTest::MakeTexture(const ::nri::TextureDesc& desc) {
    ::nri::Texture* texture = nullptr;
    EXPECT_EQ(Core().CreateCommittedTexture(nri->Device(), ::nri::MemoryLocation::DEVICE, desc, texture),
              ::nri::Result::SUCCESS);
    // If creation failed the pointer is null and unique_ptr does not call its deleter. Owners must
    // be gone before the fixture's device is; locals of a test body are.
    return {texture, Core().DestroyTexture};
}

Owned<::nri::Buffer> NriLavapipeTest::MakeBuffer(::nri::MemoryLocation location, const ::nri::BufferDesc& desc) {
    ::nri::Buffer* buffer = nullptr;
    EXPECT_EQ(Core().CreateCommittedBuffer(nri->Device(), location, desc, buffer), ::nri::Result::SUCCESS);
    return {buffer, Core().DestroyBuffer};
}

Owned<::nri::Descriptor> NriLavapipeTest::MakeView(const ::nri::Texture2DViewDesc& desc) {
    ::nri::Descriptor* view = nullptr;
    EXPECT_EQ(Core().CreateTexture2DView(desc, view), ::nri::Result::SUCCESS);
    return {view, Core().DestroyDescriptor};
}

Owned<::nri::Descriptor> NriLavapipeTest::MakeBufferView(const ::nri::BufferViewDesc& desc) {
    ::nri::Descriptor* view = nullptr;
    EXPECT_EQ(Core().CreateBufferView(desc, view), ::nri::Result::SUCCESS);
    return {view, Core().DestroyDescriptor};
}

Owned<::nri::PipelineLayout> NriLavapipeTest::MakeLayout(const ::nri::PipelineLayoutDesc& desc) {
    ::nri::PipelineLayout* layout = nullptr;
    EXPECT_EQ(Core().CreatePipelineLayout(nri->Device(), desc, layout), ::nri::Result::SUCCESS);
    return {layout, Core().DestroyPipelineLayout};
}

Owned<::nri::DescriptorPool> NriLavapipeTest::MakePool(const ::nri::DescriptorPoolDesc& desc) {
    ::nri::DescriptorPool* pool = nullptr;
    EXPECT_EQ(Core().CreateDescriptorPool(nri->Device(), desc, pool), ::nri::Result::SUCCESS);
    return {pool, Core().DestroyDescriptorPool};
}

void NriLavapipeTest::DispatchForHost(const ::nri::PipelineLayout& layout, const ::nri::Pipeline& pipeline,
                                      const ::nri::DescriptorSet& set) {
    ::nri::CommandBuffer& commandBuffer = nri->CommandBuffer();
    // The layout comes before the set, because Vulkan binds descriptor sets against a pipeline
    // layout.
    Core().CmdSetPipelineLayout(commandBuffer, ::nri::BindPoint::COMPUTE, layout);
    Core().CmdSetPipeline(commandBuffer, pipeline);
    Core().CmdSetDescriptorSet(commandBuffer, 0, set);
    Core().CmdDispatch(commandBuffer, {1, 1, 1});
    const ::nri::GlobalBarrierDesc toHost{{::nri::Access::SHADER_RESOURCE_STORAGE, ::nri::Stage::COMPUTE_SHADER},
                                          {::nri::Access::NONE, ::nri::Stage::ALL}};
    Core().CmdBarrier(commandBuffer, {&toHost, 1, nullptr, 0});
    // Returns once the shader has finished, so the caller can map its output buffer straight away.
    nri->Submit();
}

::nri::TextureBarrierDesc Transition(const ::nri::Texture& texture, ::nri::AccessLayoutStage before,
                                     ::nri::AccessLayoutStage after) {
    ::nri::TextureBarrierDesc barrier;
    // Keeps the texture's address, so the texture must outlive the barrier.
    barrier.texture = &texture;
    // Has to repeat the state the previous transition ended in; a wrong old layout is a validation
    // error, except that undefined is accepted and drops the contents.
    barrier.before = before;
    barrier.after = after;
    return barrier;
}

}  // namespace wexor::test::nri
