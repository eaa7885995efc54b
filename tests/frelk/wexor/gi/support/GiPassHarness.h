#pragma once
// The diffuse GI pass on lavapipe with synchronisation validation (any validation message fails the running
// test): the nine kernels compiled once per process through shaderc, shared kernels created on the device,
// caller-side output images of any size, one-time command buffers and readback of the outputs and of the
// pass's own buffers.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"

namespace wexor::test::gi {

// SPIR-V of the pass's kernels, compiled at the first call.
const Frelk::Renderer::DiffuseGi::PassKernelSpirv& CompiledPassKernels();
// The compile callback of DiffuseGiKernels::Resolve over shaderc; throws the compiler's log.
std::vector<std::uint32_t> CompilePassKernel(const Frelk::Renderer::DiffuseGi::PassKernelSource& source);

struct GiOutputImages {
    vulkan::HeadlessImage illumination;
    vulkan::HeadlessImage accessibility;  // null without A
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class GiPassHarness {
public:
    GiPassHarness();
    ~GiPassHarness();
    GiPassHarness(const GiPassHarness&) = delete;
    GiPassHarness& operator=(const GiPassHarness&) = delete;

    bool Valid() const { return device_.Valid(); }
    const vulkan::HeadlessLavapipeDevice& Device() const { return device_; }
    Frelk::Renderer::DiffuseGi::PassDevice PassDevice() const;
    // Kernels created from CompiledPassKernels.
    std::shared_ptr<const Frelk::Renderer::DiffuseGi::DiffuseGiKernels> Kernels();

    // Owned by the harness until it goes; storage and transfer-source usage.
    GiOutputImages& MakeOutputs(std::uint32_t width, std::uint32_t height, bool accessibility);
    static Frelk::Renderer::DiffuseGi::PassOutputs Outputs(const GiOutputImages& images);

    void Submit(const std::function<void(VkCommandBuffer)>& record);
    // Copies a pass buffer to the host; the pass's writes are finished (Submit waited).
    std::vector<std::uint8_t> ReadBuffer(VkBuffer buffer, VkDeviceSize size);
    // Fills a pass buffer through vkCmdUpdateBuffer in 65536-byte pieces (size a multiple of 4).
    void WriteBuffer(VkBuffer buffer, const void* data, VkDeviceSize size);
    // The image must be in the transfer-source layout; four floats per texel for rgba16f, one for r32f.
    std::vector<float> ReadImage(const vulkan::HeadlessImage& image, VkFormat format, std::uint32_t width,
                                 std::uint32_t height);

private:
    std::set<std::string> librariesBefore_;
    vulkan::HeadlessLavapipeDevice device_;
    std::unique_ptr<vulkan::HeadlessCommands> commands_;
    std::shared_ptr<const Frelk::Renderer::DiffuseGi::DiffuseGiKernels> kernels_;
    std::vector<std::unique_ptr<GiOutputImages>> images_;
};

}  // namespace wexor::test::gi
