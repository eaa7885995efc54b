#pragma once
// The interop context over the headless lavapipe device (synchronisation validation on, every Vulkan message
// and every NRI message fails the test), with helpers to fill one mip of an image from the host and read one
// back through the frame's command buffer. Tests using it run in the isolated lavapipe CTest entry only.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "platform/nri/NRI.h"
#include "tests/platform/nri/support/NriTestDevice.h"
#include "tests/support/Isolated.h"

namespace wexor::test {

// A device whose optimal tiling offers every format as a sampled image and all but `kMissing` as a storage
// image, for the passes' injected format query.
template <VkFormat kMissing>
VkFormatProperties WithoutStorageOf(VkPhysicalDevice, VkFormat format) {
    VkFormatProperties properties{};
    properties.optimalTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    if (format != kMissing) {
        properties.optimalTilingFeatures |= VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    }
    return properties;
}

// The graph's plan of a pass with one compute-written output that later passes sample.
inline Frelk::Wexor::EffectPassBarrierPlan SampledOutputPlan(Frelk::Wexor::EffectResource resource) {
    Frelk::Wexor::EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        resource, Frelk::Wexor::ResourceAccess::ComputeStorage, Frelk::Wexor::ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

class PassLavapipeTest : public ::testing::Test {
protected:
    using ResourceAccess = Frelk::Wexor::ResourceAccess;

    // The CTest entry the tests run in; a fixture whose tests change process-wide state names its own.
    virtual const char* IsolatedEntry() const { return "frelk_passes_lavapipe"; }

    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(IsolatedEntry());
        nri = std::make_unique<wexor::test::nri::NriTestDevice>();
        ASSERT_TRUE(nri->Valid());
        auto& vulkan = nri->Vulkan();
        ASSERT_TRUE(context.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(),
                                       vulkan.QueueFamily(), vulkan.Synchronization2(), vulkan.DynamicRendering(),
                                       false, false, &telemetry, vulkan.PipelineLibraries()))
            << context.UnavailableReason();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
    }

    void TearDown() override {
        if (nri == nullptr) {
            return;
        }
        vkDeviceWaitIdle(nri->VulkanDevice());
        ReleaseUploads();
        for (VkImage image : kept) {
            context.DestroyOwnedTexture(image);
        }
        context.Shutdown();
        const auto counts = telemetry.Snapshot();
        EXPECT_EQ(counts.nriError + counts.nriWarning, 0u);
    }

    // Recorded work is waited for by idling the device, and every wait is counted in recordedWorkWaits.
    void CountRecordedWorkWaits() {
        context.SetRecordedWorkBoundary([this] {
            ++recordedWorkWaits;
            return vkDeviceWaitIdle(nri->VulkanDevice()) == VK_SUCCESS;
        });
    }

    VkPhysicalDevice PhysicalDevice() { return nri->Vulkan().PhysicalDevice(); }
    VkDevice Device() { return nri->VulkanDevice(); }

    // An owned image the tests can fill and read: sampled, storage and both transfer directions.
    Frelk::Wexor::NriOwnedTexture2D Image(std::uint32_t width, std::uint32_t height, VkFormat format,
                                          std::uint32_t mips = 1) {
        Frelk::Wexor::NriOwnedTexture2D texture;
        const std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        EXPECT_TRUE(context.CreateOwnedTexture2D({width, height, format, usage, mips, 1, VK_SAMPLE_COUNT_1_BIT, false},
                                                 texture));
        return texture;
    }

    // An owned image destroyed when the test ends (after the test's own TearDown shut its pass down).
    Frelk::Wexor::NriOwnedTexture2D Keep(Frelk::Wexor::NriOwnedTexture2D texture) {
        kept.push_back(texture.image);
        return texture;
    }

    // A pass output bound as the transient arena binds one: an owned one-mip image filled with zeros, sampled
    // and storage usage, `slot`, and the graph's tracker saying shader read.
    Frelk::Wexor::NriEffectGraphTransientImageBinding OutputBinding(Frelk::Wexor::EffectResource resource,
                                                                    VkFormat format, std::uint32_t texelBytes,
                                                                    std::uint32_t w, std::uint32_t h,
                                                                    Frelk::Wexor::ResourceStateTracker& tracker,
                                                                    std::uint8_t slot = 0) {
        const Frelk::Wexor::NriOwnedTexture2D texture = Keep(Image(w, h, format));
        const std::vector<std::uint8_t> zero(std::size_t{w} * h * texelBytes, 0);
        Fill(texture.image, zero.data(), w, h, texelBytes);
        tracker.Clear();
        tracker.Commit({reinterpret_cast<std::uint64_t>(texture.image),
                        {ResourceAccess::Undefined, 0},
                        {ResourceAccess::ShaderRead, 0}});
        Frelk::Wexor::NriEffectGraphTransientImageBinding binding;
        binding.resource = resource;
        binding.texture = texture;
        binding.format = format;
        binding.width = w;
        binding.height = h;
        binding.mipCount = 1;
        binding.layerCount = 1;
        binding.sampleCount = 1;
        binding.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                        VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        binding.slotIndex = slot;
        binding.stateTracker = &tracker;
        return binding;
    }

    bool Barrier(VkImage image, ResourceAccess before, ResourceAccess after, std::uint32_t mip = 0,
                 std::uint32_t mipCount = 0) {
        return Frelk::Wexor::NriInteropAccess::CmdTextureBarrier(
            context, 0, image, {reinterpret_cast<std::uint64_t>(image), {before, 0}, {after, 0}}, mip, mipCount);
    }

    // Records an upload of tightly packed texels into one mip, leaving that mip in `after`.
    void Fill(VkImage image, const void* texels, std::uint32_t width, std::uint32_t height, std::uint32_t texelBytes,
              ResourceAccess before = ResourceAccess::Undefined, ResourceAccess after = ResourceAccess::ShaderRead,
              std::uint32_t mip = 0) {
        const ::nri::CoreInterface& core = *Frelk::Wexor::NriInteropAccess::Core(context);
        const std::uint64_t size = std::uint64_t{width} * height * texelBytes;
        ::nri::Buffer* buffer = nullptr;
        ASSERT_EQ(core.CreateCommittedBuffer(*Frelk::Wexor::NriInteropAccess::Device(context),
                                             ::nri::MemoryLocation::HOST_UPLOAD, {size, 0, 0}, buffer),
                  ::nri::Result::SUCCESS);
        uploads.push_back(buffer);
        std::memcpy(core.MapBuffer(*buffer, 0, size), texels, size);
        core.UnmapBuffer(*buffer);
        ASSERT_TRUE(Barrier(image, before, ResourceAccess::CopyDestination, mip, 1));
        ::nri::TextureRegionDesc region{};
        region.mipOffset = static_cast<std::uint16_t>(mip);
        core.CmdUploadBufferToTexture(*Frelk::Wexor::NriInteropAccess::CommandBuffer(context, 0),
                                      *Frelk::Wexor::NriInteropAccess::Texture(context, image), region, *buffer,
                                      {0, width * texelBytes, static_cast<std::uint32_t>(size)});
        ASSERT_TRUE(Barrier(image, ResourceAccess::CopyDestination, after, mip, 1));
    }

    // Submits what was recorded and reads one mip back; the mip returns to `state` afterwards.
    std::vector<std::uint8_t> Read(VkImage image, ResourceAccess state, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t texelBytes, std::uint32_t mip = 0,
                                   VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT) {
        EXPECT_TRUE(Barrier(image, state, ResourceAccess::CopySource, mip, 1));
        std::vector<std::uint8_t> bytes = nri->ReadTexture(*Frelk::Wexor::NriInteropAccess::Texture(context, image),
                                                           mip, width, height, 1, texelBytes, aspect);
        ReleaseUploads();
        EXPECT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        EXPECT_TRUE(Barrier(image, ResourceAccess::CopySource, state, mip, 1));
        return bytes;
    }

    static std::vector<float> Floats(const std::vector<std::uint8_t>& bytes) {
        std::vector<float> values(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }

    // Half-precision texels (RGBA16F, R16F) read back as floats.
    static std::vector<float> Halves(const std::vector<std::uint8_t>& bytes) {
        std::vector<float> values(bytes.size() / 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint32_t h = bytes[2 * i] | (std::uint32_t{bytes[2 * i + 1]} << 8);
            const std::uint32_t sign = (h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
            float magnitude = 0.0f;
            if (exponent == 0) {
                magnitude = std::ldexp(static_cast<float>(mantissa), -24);
            } else if (exponent == 31) {
                magnitude =
                    mantissa == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
            } else {
                magnitude = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
            }
            values[i] = sign != 0 ? -magnitude : magnitude;
        }
        return values;
    }

    void Submit() {
        nri->Submit();
        ReleaseUploads();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
    }

    void ReleaseUploads() {
        for (::nri::Buffer* buffer : uploads) {
            Frelk::Wexor::NriInteropAccess::Core(context)->DestroyBuffer(buffer);
        }
        uploads.clear();
    }

    std::unique_ptr<wexor::test::nri::NriTestDevice> nri;
    Frelk::Wexor::RendererValidationTelemetry telemetry;
    Frelk::Wexor::NriInteropContext context;
    std::vector<::nri::Buffer*> uploads;
    std::vector<VkImage> kept;
    int recordedWorkWaits = 0;
};

}  // namespace wexor::test
