/*
 * Gives a test a device, an interop context wrapped around that device's command buffer, and
 * helpers that record into it. Fill and Barrier only record; the work runs when Read or Submit is
 * called, and both then wrap the command buffer again so that recording can go on. Staging buffers
 * collect in a shared list and are destroyed after the submission that reads them, or at teardown.
 * The helpers use frame index 0 throughout, so a test has one recording at a time.
 */
#pragma once
// The interop context over the headless lavapipe device (synchronisation validation on, every Vulkan message
// and every NRI message fails the test), with helpers to fill a float image from the host and read one back
// through the frame's command buffer. Tests using it run in the isolated lavapipe CTest entry only.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "platform/nri/NRI.h"
#include "tests/platform/nri/support/NriTestDevice.h"
#include "tests/support/Isolated.h"

namespace wexor::test {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::NriInteropContext;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResourceAccess;

// Widens a half by moving its sign, exponent and mantissa into their 32-bit places. For 0xC100 the
// sign is set, the exponent is 16 and the mantissa 256, which gives -2.5.
inline float HalfToFloat(std::uint16_t half) {
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    // With exponent and mantissa both zero neither branch below applies, so the sign bit alone
    // remains and -0 stays -0.
    std::uint32_t bits = sign;
    if (exponent == 0 && mantissa != 0) {  // subnormal
        // Subnormals have no implicit leading 1, so the value is mantissa / 2^10 * 2^-14. The
        // smallest, mantissa 1, gives 2^-24.
        float value = static_cast<float>(mantissa) / 1024.0f / 16384.0f;
        return sign != 0 ? -value : value;
    }
    if (exponent != 0) {
        // 112 is the difference between the exponent biases, 127 - 15, and 13 the difference
        // between the mantissa widths, 23 - 10. For 1.0 (0x3C00) the exponent 15 becomes 127.
        bits |= ((exponent + 112u) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

class UpscalerLavapipeTest : public ::testing::Test {
protected:
    // The device has to exist before Initialize, which takes its Vulkan handles from it. A fatal
    // failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_upscalers_lavapipe");
        nri = std::make_unique<wexor::test::nri::NriTestDevice>();
        ASSERT_TRUE(nri->Valid());
        ASSERT_TRUE(Initialize()) << context.UnavailableReason();
    }

    void TearDown() override {
        // Still null when SetUp ended before it made the device.
        if (nri == nullptr) {
            return;
        }
        // The order matters: the device must be idle before buffers it may be reading are
        // destroyed, and ReleaseUploads goes through the context's core interface, so it has to
        // come before Shutdown.
        vkDeviceWaitIdle(nri->VulkanDevice());
        ReleaseUploads();
        context.Shutdown();
        // Taken after Shutdown, so that messages raised by the releases count as well.
        const auto counts = telemetry.Snapshot();
        EXPECT_EQ(counts.nriError + counts.nriWarning, 0u);
    }

    // True only when the context came up and then accepted the command buffer; the wrap is not
    // tried on a context that failed.
    bool Initialize(bool nisAllowed = true, bool fsrAllowed = true) {
        auto& vulkan = nri->Vulkan();
        const bool ready =
            context.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(), vulkan.QueueFamily(),
                               vulkan.Synchronization2(), vulkan.DynamicRendering(), nisAllowed, fsrAllowed, &telemetry,
                               vulkan.PipelineLibraries());
        return ready && context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer());
    }

    // An owned float image the tests can fill and read: sampled, storage and both transfer directions.
    NriOwnedTexture2D Image(std::uint32_t width, std::uint32_t height, VkFormat format) {
        NriOwnedTexture2D texture;
        const std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        // A non-fatal check, because ASSERT macros cannot be used in a function that returns a
        // value. After a failure the caller still receives the texture object.
        EXPECT_TRUE(
            context.CreateOwnedTexture2D({width, height, format, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, texture));
        return texture;
    }

    // Records a transition of the image for frame 0. `before` must match the state left by the
    // last recorded use, since the caller tracks states, not the fixture.
    bool Barrier(VkImage image, ResourceAccess before, ResourceAccess after) {
        return NriInteropAccess::CmdTextureBarrier(context, 0, image,
                                                   {reinterpret_cast<std::uint64_t>(image), {before, 0}, {after, 0}});
    }

    // Records an upload of tightly packed texels, leaving the image in `after`.
    void Fill(VkImage image, const void* texels, std::uint32_t width, std::uint32_t height, std::uint32_t texelBytes,
              ResourceAccess before = ResourceAccess::Undefined, ResourceAccess after = ResourceAccess::ShaderRead) {
        const ::nri::CoreInterface& core = *NriInteropAccess::Core(context);
        // Widening the first factor makes the whole product 64-bit.
        const std::uint64_t size = std::uint64_t{width} * height * texelBytes;
        ::nri::Buffer* buffer = nullptr;
        ASSERT_EQ(core.CreateCommittedBuffer(*NriInteropAccess::Device(context), ::nri::MemoryLocation::HOST_UPLOAD,
                                             {size, 0, 0}, buffer),
                  ::nri::Result::SUCCESS);
        // The copy below is only recorded, so the buffer must outlive this call. Listing it before
        // the remaining assertions means it is still released if one of them returns early.
        uploads.push_back(buffer);
        std::memcpy(core.MapBuffer(*buffer, 0, size), texels, size);
        core.UnmapBuffer(*buffer);
        ASSERT_TRUE(Barrier(image, before, ResourceAccess::CopyDestination));
        // Rows are packed without padding: an 8 by 8 image of 8-byte texels has a row pitch of 64
        // and a slice pitch of 512.
        core.CmdUploadBufferToTexture(*NriInteropAccess::CommandBuffer(context, 0),
                                      *NriInteropAccess::Texture(context, image), {}, *buffer,
                                      {0, width * texelBytes, static_cast<std::uint32_t>(size)});
        ASSERT_TRUE(Barrier(image, ResourceAccess::CopyDestination, after));
    }

    // Submits what was recorded and reads the image back; the image returns to `state` afterwards.
    std::vector<std::uint8_t> Read(VkImage image, ResourceAccess state, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t texelBytes) {
        // `state` must be the state the image is in now; it is both the source of this transition
        // and the target of the one that follows the read.
        EXPECT_TRUE(Barrier(image, state, ResourceAccess::CopySource));
        std::vector<std::uint8_t> bytes =
            nri->ReadTexture(*NriInteropAccess::Texture(context, image), 0, width, height, 1, texelBytes);
        ReleaseUploads();
        // The context needs the command buffer again before the next barrier can be recorded. That
        // barrier then waits for the following submission.
        EXPECT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        EXPECT_TRUE(Barrier(image, ResourceAccess::CopySource, state));
        return bytes;
    }

    // Float texels of a read-back image: 32-bit floats, or halves when texelBytes / components is 2.
    static std::vector<float> Floats(const std::vector<std::uint8_t>& bytes, std::uint32_t componentBytes) {
        // One float per component, not per texel: 16 bytes of halves give 8 values. The division
        // drops an incomplete component at the end.
        std::vector<float> values(bytes.size() / componentBytes);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (componentBytes == 4) {
                std::memcpy(&values[i], &bytes[i * 4], 4);
            } else {
                std::uint16_t half;
                std::memcpy(&half, &bytes[i * 2], 2);
                values[i] = HalfToFloat(half);
            }
        }
        return values;
    }

    // Runs the recorded work without reading anything back, then readies the command buffer for
    // more.
    void Submit() {
        nri->Submit();
        ReleaseUploads();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
    }

    // Needs a context that has not been shut down. Clearing the list keeps a later call from
    // destroying the same buffers twice, and an empty list is fine.
    void ReleaseUploads() {
        for (::nri::Buffer* buffer : uploads) {
            NriInteropAccess::Core(context)->DestroyBuffer(buffer);
        }
        uploads.clear();
    }

    std::unique_ptr<wexor::test::nri::NriTestDevice> nri;
    // Declared before the context, which is given its address: members are destroyed in reverse
    // order, so the telemetry outlives the context.
    Frelk::Wexor::RendererValidationTelemetry telemetry;
    NriInteropContext context;
    // Owned by the fixture as raw handles until ReleaseUploads destroys them.
    std::vector<::nri::Buffer*> uploads;
};

}  // namespace wexor::test
