#pragma once
// A render-interface device over the headless lavapipe device (synchronisation validation on, every
// Vulkan message fails the test), with the interface tables, the device's messages collected, and one
// command buffer to record into, submit and wait for. Also compute pipelines from GLSL (compiled with
// shaderc and checked by spirv-val) and readback of a texture's mip into bytes.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nri/NRIWrapperVK.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test::nri {

struct NriMessage {
    ::nri::Message type;
    std::string file;
    std::uint32_t line;
    std::string text;
};

class NriTestDevice {
public:
    // `presentLayouts`: the device also takes images to and from the present layout (HeadlessDeviceOptions).
    explicit NriTestDevice(bool nriValidation = true, bool presentLayouts = false);
    ~NriTestDevice();
    NriTestDevice(const NriTestDevice&) = delete;
    NriTestDevice& operator=(const NriTestDevice&) = delete;

    bool Valid() const { return device_ != nullptr; }
    ::nri::Device& Device() { return *device_; }
    const ::nri::CoreInterface& Core() const { return core_; }
    const ::nri::WrapperVKInterface& Wrapper() const { return wrapper_; }
    VkDevice VulkanDevice() const { return vulkan_.Device(); }
    vulkan::HeadlessLavapipeDevice& Vulkan() { return vulkan_; }
    std::vector<NriMessage>& Messages() { return messages_; }

    // A second device over the same Vulkan device, for the other validation setting.
    ::nri::Device* CreateSiblingDevice(bool nriValidation);

    // The command buffer in the recording state, wrapped; Submit ends, submits and waits for it, then
    // begins it again.
    ::nri::CommandBuffer& CommandBuffer() { return *commandBuffer_; }
    VkCommandBuffer VulkanCommandBuffer() const { return vkCommandBuffer_; }
    void Submit();
    // An allocated command buffer never begun: any command recorded into it is a validation error.
    VkCommandBuffer IdleCommandBuffer() const { return idleCommandBuffer_; }

    // SPIR-V of a shader, compiled and validated; fails the test on error.
    std::vector<std::uint32_t> Compile(std::string_view glsl, vulkan::ShaderStage stage, std::string_view name);
    std::vector<std::uint32_t> CompileCompute(std::string_view glsl, std::string_view name) {
        return Compile(glsl, vulkan::ShaderStage::Compute, name);
    }
    ::nri::Pipeline* CreateComputePipeline(const ::nri::PipelineLayout& layout, std::string_view glsl,
                                           std::string_view name, ::nri::PipelineCache* cache = nullptr);

    // Copies one mip (all layers) of a texture in the COPY_SOURCE layout into a host buffer and returns the
    // tightly packed bytes, layer after layer. Records, submits and waits. A depth texture is read with
    // the depth aspect.
    std::vector<std::uint8_t> ReadTexture(const ::nri::Texture& texture, std::uint32_t mip, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t layers, std::uint32_t texelBytes,
                                          VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT);

private:
    // The driver and layers this device loads stay loaded, so leak reports can name them (see
    // tests/support/vulkan/LoadedLibraries.h).
    std::set<std::string> librariesBefore_;
    vulkan::HeadlessLavapipeDevice vulkan_;
    ::nri::Device* device_ = nullptr;
    std::vector<::nri::Device*> siblings_;
    ::nri::CoreInterface core_{};
    ::nri::WrapperVKInterface wrapper_{};
    std::vector<NriMessage> messages_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer vkCommandBuffer_ = VK_NULL_HANDLE;
    VkCommandBuffer idleCommandBuffer_ = VK_NULL_HANDLE;
    ::nri::CommandBuffer* commandBuffer_ = nullptr;
};

// Interface objects destroyed with the core table's Destroy call.
template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// Base of every test on lavapipe: they run in the nri_lavapipe CTest entry and skip elsewhere.
class NriLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const ::nri::CoreInterface& Core() const { return nri->Core(); }
    Owned<::nri::Texture> MakeTexture(const ::nri::TextureDesc& desc);
    Owned<::nri::Buffer> MakeBuffer(::nri::MemoryLocation location, const ::nri::BufferDesc& desc);
    Owned<::nri::Descriptor> MakeView(const ::nri::Texture2DViewDesc& desc);
    Owned<::nri::Descriptor> MakeBufferView(const ::nri::BufferViewDesc& desc);
    Owned<::nri::PipelineLayout> MakeLayout(const ::nri::PipelineLayoutDesc& desc);
    Owned<::nri::DescriptorPool> MakePool(const ::nri::DescriptorPoolDesc& desc);
    // Binds the compute layout, pipeline and set 0, dispatches one workgroup, makes the shader's storage
    // writes visible to the host, and submits and waits.
    void DispatchForHost(const ::nri::PipelineLayout& layout, const ::nri::Pipeline& pipeline,
                         const ::nri::DescriptorSet& set);

    std::unique_ptr<NriTestDevice> nri;
};

// Texture states the tests move between.
inline constexpr ::nri::AccessLayoutStage kUndefined{::nri::Access::NONE, ::nri::Layout::UNDEFINED, ::nri::Stage::NONE};
inline constexpr ::nri::AccessLayoutStage kComputeStorage{
    ::nri::Access::SHADER_RESOURCE_STORAGE, ::nri::Layout::SHADER_RESOURCE_STORAGE, ::nri::Stage::COMPUTE_SHADER};
inline constexpr ::nri::AccessLayoutStage kCopySource{::nri::Access::COPY_SOURCE, ::nri::Layout::COPY_SOURCE,
                                                      ::nri::Stage::COPY};
inline constexpr ::nri::AccessLayoutStage kColorAttachment{
    ::nri::Access::COLOR_ATTACHMENT_WRITE, ::nri::Layout::COLOR_ATTACHMENT, ::nri::Stage::COLOR_ATTACHMENT};
inline constexpr ::nri::AccessLayoutStage kDepthAttachment{
    ::nri::Access::DEPTH_STENCIL_ATTACHMENT_READ | ::nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE,
    ::nri::Layout::DEPTH_STENCIL_ATTACHMENT, ::nri::Stage::DEPTH_STENCIL_ATTACHMENT};
inline constexpr ::nri::AccessLayoutStage kCopyDestination{::nri::Access::COPY_DESTINATION,
                                                           ::nri::Layout::COPY_DESTINATION, ::nri::Stage::COPY};

// Barrier helper: the whole texture from one state to another.
::nri::TextureBarrierDesc Transition(const ::nri::Texture& texture, ::nri::AccessLayoutStage before,
                                     ::nri::AccessLayoutStage after);

}  // namespace wexor::test::nri
