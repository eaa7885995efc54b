/*
 * Gives render pass tests a headless device with compiled kernels, output images and ways to move
 * data to and from the GPU. Kernels and MakeOutputs create what a pass needs, and Outputs
 * describes the images in the form the pass takes. Work is recorded through Submit, which the
 * buffer and image methods use too; they read staging memory as soon as it returns, so they depend
 * on the submitted work having finished by then. The harness owns the output images and releases
 * them before its device.
 */
#include "tests/frelk/wexor/gi/support/GiPassHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::gi {

using namespace Frelk::Renderer::DiffuseGi;

// Serves as the compile callback for DiffuseGiKernels::Resolve. A compile error is thrown with the
// file name and the compiler's log, so that the message tells which kernel failed.
std::vector<std::uint32_t> CompilePassKernel(const PassKernelSource& source) {
    const auto compiled = vulkan::CompileGlsl(source.source, vulkan::ShaderStage::Compute, source.fileName,
                                              vulkan::TargetEnvironment::Vulkan1_2);
    if (!compiled.ok) {
        throw std::runtime_error(std::string(source.fileName) + ": " + compiled.log);
    }
    return compiled.words;
}

const PassKernelSpirv& CompiledPassKernels() {
    // A static local is initialised once per process, so all tests share one compilation. The
    // check on error therefore runs only in the test that gets here first.
    static const PassKernelSpirv spirv = [] {
        std::string error;
        PassKernelSpirv words = DiffuseGiKernels::Resolve(CompilePassKernel, error);
        EXPECT_EQ(error, "");
        return words;
    }();
    return spirv;
}

GiPassHarness::GiPassHarness()
    : librariesBefore_(vulkan::LoadedLibraries()), device_({.synchronizationValidation = true}) {
    vulkan::PinLibrariesLoadedSince(librariesBefore_);
    // commands_ stays null without a valid device, so Submit, and the reads and writes built on
    // it, need a valid one.
    if (device_.Valid()) {
        commands_ = std::make_unique<vulkan::HeadlessCommands>(device_);
    }
}

GiPassHarness::~GiPassHarness() {
    if (device_.Valid()) {
        vkDeviceWaitIdle(device_.Device());
    }
    // Drops only the harness's share; a pointer handed out by Kernels() and still held keeps the
    // kernels alive. Everything in this body is released before device_, which goes as a member
    // afterwards.
    kernels_.reset();
    for (auto& images : images_) {
        vulkan::DestroyHeadlessImage(device_, images->illumination);
        vulkan::DestroyHeadlessImage(device_, images->accessibility);
    }
    commands_.reset();
}

PassDevice GiPassHarness::PassDevice() const {
    return {device_.PhysicalDevice(), device_.Device(), VK_NULL_HANDLE};
}

// Creates the kernels on the first call and returns the same object from then on. It is kept even
// when Create fails, so that failure is reported once and not at each call.
std::shared_ptr<const DiffuseGiKernels> GiPassHarness::Kernels() {
    if (kernels_ == nullptr) {
        auto kernels = std::make_shared<DiffuseGiKernels>();
        EXPECT_TRUE(kernels->Create(PassDevice(), CompiledPassKernels())) << kernels->error;
        kernels_ = std::move(kernels);
    }
    return kernels_;
}

GiOutputImages& GiPassHarness::MakeOutputs(std::uint32_t width, std::uint32_t height, bool accessibility) {
    auto images = std::make_unique<GiOutputImages>();
    // Storage is for the pass that writes the image, transfer source for ReadImage.
    constexpr VkImageUsageFlags kUsage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    images->illumination = vulkan::MakeHeadlessImage(device_, VK_FORMAT_R16G16B16A16_SFLOAT, {width, height}, kUsage,
                                                     VK_IMAGE_ASPECT_COLOR_BIT);
    if (accessibility) {
        images->accessibility = vulkan::MakeHeadlessImage(device_, VK_FORMAT_R32_SFLOAT, {width, height}, kUsage,
                                                          VK_IMAGE_ASPECT_COLOR_BIT);
    }
    images->width = width;
    images->height = height;
    images_.push_back(std::move(images));
    // Each entry is allocated on its own, so the reference stays valid when later calls make
    // images_ grow.
    return *images_.back();
}

PassOutputs GiPassHarness::Outputs(const GiOutputImages& images) {
    PassOutputs o;
    o.illuminationImage = images.illumination.image;
    o.illuminationView = images.illumination.view;
    o.illuminationFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    o.illuminationWidth = images.width;
    o.illuminationHeight = images.height;
    // Without an accessibility image, its fields keep the defaults of PassOutputs. The formats set
    // here must be those MakeOutputs creates the images with.
    if (images.accessibility.image != VK_NULL_HANDLE) {
        o.accessibilityImage = images.accessibility.image;
        o.accessibilityView = images.accessibility.view;
        o.accessibilityFormat = VK_FORMAT_R32_SFLOAT;
        o.accessibilityWidth = images.width;
        o.accessibilityHeight = images.height;
    }
    return o;
}

void GiPassHarness::Submit(const std::function<void(VkCommandBuffer)>& record) {
    commands_->Submit(record);
}

// Copies through a host-visible staging buffer, so the source need not be mappable, but it must
// have transfer-source usage.
std::vector<std::uint8_t> GiPassHarness::ReadBuffer(VkBuffer buffer, VkDeviceSize size) {
    vulkan::HeadlessBuffer staging = vulkan::MakeHeadlessBuffer(device_, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    Submit([&](VkCommandBuffer cmd) {
        // Waits for earlier compute writes; without it the copy could read the buffer before they
        // arrive.
        VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT,
                                VK_ACCESS_TRANSFER_READ_BIT};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier,
                             0, nullptr, 0, nullptr);
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(cmd, buffer, staging.buffer, 1, &region);
    });
    std::vector<std::uint8_t> bytes(size);
    std::memcpy(bytes.data(), staging.mapped, size);
    vulkan::DestroyHeadlessBuffer(device_, staging);
    return bytes;
}

// Puts the bytes into the command buffer itself, so no staging buffer is needed and data must stay
// valid only while recording runs.
void GiPassHarness::WriteBuffer(VkBuffer buffer, const void* data, VkDeviceSize size) {
    Submit([&](VkCommandBuffer cmd) {
        // Earlier dispatches may still read or write the buffer, so they have to finish before it
        // is overwritten.
        VkMemoryBarrier before{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr,
                               VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &before,
                             0, nullptr, 0, nullptr);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // vkCmdUpdateBuffer takes at most 65536 bytes at a time, in multiples of 4. A size of
        // 150000 is written as 65536, 65536 and 18928; a size of 0 records no update.
        for (VkDeviceSize offset = 0; offset < size; offset += 65536) {
            vkCmdUpdateBuffer(cmd, buffer, offset, std::min<VkDeviceSize>(65536, size - offset), bytes + offset);
        }
        VkMemoryBarrier after{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_TRANSFER_WRITE_BIT,
                              VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &after, 0,
                             nullptr, 0, nullptr);
    });
}

// Records no barrier or layout change: the image must already be in the transfer-source layout
// with its writes finished.
std::vector<float> GiPassHarness::ReadImage(const vulkan::HeadlessImage& image, VkFormat format, std::uint32_t width,
                                            std::uint32_t height) {
    const bool half = format == VK_FORMAT_R16G16B16A16_SFLOAT;
    const VkDeviceSize texelBytes = half ? 8 : 4;
    // For 3x2 texels this is 48 bytes in rgba16f, read as 24 floats, or 24 bytes in any other
    // format, read as 6.
    const VkDeviceSize size = texelBytes * width * height;
    vulkan::HeadlessBuffer staging = vulkan::MakeHeadlessBuffer(device_, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    Submit([&](VkCommandBuffer cmd) {
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyImageToBuffer(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
    });
    std::vector<float> values;
    if (half) {
        std::vector<_Float16> halves(width * height * 4);
        std::memcpy(halves.data(), staging.mapped, size);
        // Widens each half to a float, which is exact, so tests see the stored values unchanged.
        values.assign(halves.begin(), halves.end());
    } else {
        values.resize(width * height);
        std::memcpy(values.data(), staging.mapped, size);
    }
    vulkan::DestroyHeadlessBuffer(device_, staging);
    return values;
}

}  // namespace wexor::test::gi
