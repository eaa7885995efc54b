// The GPU copy diagnostic dumps: to check the GPU copy path by eye, the first captured copy surface and the
// first texture derived from copies of the process are written as raw RGBA8 files named after the
// KESTROWE_GPU_COPY_DUMP prefix, each with a line of statistics on standard error. The statistics count
// the cells (one guest pixel of the upscaled picture each) and how many of them are not uniform, that is
// how much of the picture carries more detail than the native resolution could.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/NativePicaTextureCopy.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyDerivation.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"

namespace Frelk {
namespace {

// Both flags belong to the process, not to one GpuTextureCopies, so a second backend does not dump
// again.
bool captureDumped = false;
bool consumerDumped = false;

// The cells of `cellWidth` × `cellHeight` pixels that fit whole, and those whose pixels are not all
// equal to the cell's top-left one.
std::pair<std::uint64_t, std::uint64_t> CountCells(std::uint32_t width, std::uint32_t height, std::uint32_t cellWidth,
                                                   std::uint32_t cellHeight, std::span<const std::uint8_t> pixels) {
    std::uint64_t cells = 0;
    std::uint64_t detailed = 0;
    // A cell side of 0, which CellSide gives for a guest side of 0, would keep the loops below
    // from ever advancing.
    if (cellWidth == 0 || cellHeight == 0 || cellHeight > height) {
        return {0, 0};
    }
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        return pixels.data() + (std::size_t{y} * width + x) * 4;
    };
    // Cells cut off by the right or bottom edge are left out: with width 10 and cell width 4,
    // cells start at 0 and 4, and the one at 8 is skipped because 12 exceeds 10. The 64-bit sum
    // keeps this test from wrapping.
    for (std::uint32_t top = 0; std::uint64_t{top} + cellHeight <= height; top += cellHeight) {
        for (std::uint32_t left = 0; std::uint64_t{left} + cellWidth <= width; left += cellWidth) {
            ++cells;
            bool uniform = true;
            for (std::uint32_t y = top; uniform && y < top + cellHeight; ++y) {
                for (std::uint32_t x = left; uniform && x < left + cellWidth; ++x) {
                    // All four bytes are compared, so a difference in alpha alone makes a cell
                    // detailed. The first mismatch ends both inner loops through their conditions.
                    uniform = std::memcmp(pixel(x, y), pixel(left, top), 4) == 0;
                }
            }
            detailed += uniform ? 0 : 1;
        }
    }
    return {cells, detailed};
}

void WriteGpuTextureCopyDump(const char* prefix, const char* suffix, std::uint32_t width, std::uint32_t height,
                             std::uint32_t cellWidth, std::uint32_t cellHeight, std::span<const std::uint8_t> pixels) {
    // The size is computed in 64 bits so that a large extent cannot wrap and pass the check below.
    // Too few pixels produce neither a file nor a statistics line; surplus bytes are ignored.
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    if (pixels.size() < bytes) {
        return;
    }
    const auto [cells, detailed] = CountCells(width, height, cellWidth, cellHeight, pixels);
    const std::string path = std::string(prefix) + suffix;
    // A file that cannot be opened is skipped without an error, and the statistics line still goes
    // out with its path.
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        // One text line with the extent precedes the pixels, so a reader has to skip past the
        // first newline to reach them.
        std::fprintf(file, "RGBA8 %u %u\n", width, height);
        std::fwrite(pixels.data(), 1, static_cast<std::size_t>(bytes), file);
        std::fclose(file);
    }
    std::fprintf(stderr, "KESTROWE_GPU_COPY_DUMP file=%s extent=%ux%u cells=%llu cells_with_internal_detail=%llu\n",
                 path.c_str(), width, height, static_cast<unsigned long long>(cells),
                 static_cast<unsigned long long>(detailed));
}

// Internal pixels per guest pixel along one side; 0 when the guest side is 0.
std::uint32_t CellSide(std::uint32_t internal, std::uint32_t native) {
    // The division rounds down and is then raised to at least 1: 800 over 400 gives 2, 700 over
    // 400 gives 1, and 200 over 400 gives 0, raised to 1. Cells of 1 by 1 are uniform by
    // definition, so a picture at native size or below reports no detail.
    return native == 0 ? 0 : std::max<std::uint32_t>(internal / native, 1);
}

}  // namespace

// Expects the image in the shader read layout and at four bytes per pixel.
// CaptureGpuTextureCopySource leaves its captures in that state.
std::vector<std::uint8_t> GpuTextureCopies::ReadGpuTextureCopyDumpPixels(VkImage image, std::uint32_t width,
                                                                         std::uint32_t height,
                                                                         const GpuTextureCopyFrame& frame) {
    // The encoder's staging buffer is sized for the largest picture dumped, like the largest encode.
    EnsureRawCopyStaging(VkDeviceSize{width} * height * 4);
    RetireReplacedRawCopyObjects(frame);
    return Passes().host.CaptureNativePicaImageBytes(image, width, height, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
}

void GpuTextureCopies::DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface,
                                                 const GpuTextureCopyFrame& frame) {
    const std::string& prefix = GpuTextureCopyDumpPrefix();
    // An empty prefix turns the dumps off, and this test comes before the flag is set, so a call
    // without an image does not use up the one dump.
    if (prefix.empty() || surface.image == VK_NULL_HANDLE || captureDumped) {
        return;
    }
    // Set before the work starts, so a dump that fails is not tried again with the next capture.
    captureDumped = true;
    try {
        const std::vector<std::uint8_t> pixels =
            ReadGpuTextureCopyDumpPixels(surface.image, surface.internalWidth, surface.internalHeight, frame);
        WriteGpuTextureCopyDump(prefix.c_str(), ".capture.raw", surface.internalWidth, surface.internalHeight,
                                CellSide(surface.internalWidth, surface.nativeWidth),
                                CellSide(surface.internalHeight, surface.nativeHeight), pixels);
        // The picture is also run through the guest encoder. The size of the result is printed
        // only if NativePicaEncodedMipSize has no answer for the format, but an exception from the
        // encoder still ends in the failure line.
        const std::vector<std::uint8_t> encoded =
            RendererDuomar::EncodePicaFramebuffer(pixels, surface.internalWidth, surface.internalHeight,
                                                  surface.nativeWidth, surface.nativeHeight, surface.nativeFormat);
        const std::optional<std::uint64_t> levelBytes = NativePicaEncodedMipSize(
            PicaTextureFormatFromFramebufferFormat(surface.nativeFormat), surface.nativeWidth, surface.nativeHeight);
        std::fprintf(stderr, "KESTROWE_GPU_COPY_CAPTURE extent=%ux%u native=%ux%u native_bytes=%llu\n",
                     surface.internalWidth, surface.internalHeight, surface.nativeWidth, surface.nativeHeight,
                     static_cast<unsigned long long>(levelBytes.value_or(encoded.size())));
    } catch (const std::exception& failure) {
        // A failed diagnostic costs one line of output; the standard exception does not reach the
        // code that is recording the frame.
        std::fprintf(stderr, "KESTROWE_GPU_COPY_DUMP_FAILED %s\n", failure.what());
    }
}

void GpuTextureCopies::DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width, std::uint32_t height,
                                                  const RendererDuomar::PicaTextureView& view, std::uint64_t producer,
                                                  std::uint8_t encoding, bool sceneEffects,
                                                  const GpuTextureCopyFrame& frame) {
    const std::string& prefix = GpuTextureCopyDumpPrefix();
    if (prefix.empty() || image == VK_NULL_HANDLE || consumerDumped) {
        return;
    }
    consumerDumped = true;
    try {
        // The dispatches that fill a derived texture may still sit in the frame's open command
        // buffer. Without this flush the readback could run ahead of them and see the image
        // without its contents.
        FlushFrameForGpuTextureCopyDump(frame);
        const std::vector<std::uint8_t> pixels = ReadGpuTextureCopyDumpPixels(image, width, height, frame);
        // The cells follow the size the guest declared for the texture: 256 sampled pixels over 64
        // declared ones give cells 4 pixels wide.
        WriteGpuTextureCopyDump(prefix.c_str(), ".consumer.raw", width, height, CellSide(width, view.width),
                                CellSide(height, view.height), pixels);
        std::fprintf(stderr,
                     "KESTROWE_GPU_COPY_CONSUMER sampled=%ux%u declared=%ux%u producer=%llu encoding=%u "
                     "scene_effects=%u\n",
                     width, height, unsigned{view.width}, unsigned{view.height},
                     static_cast<unsigned long long>(producer), unsigned{encoding}, sceneEffects ? 1u : 0u);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "KESTROWE_GPU_COPY_DUMP_FAILED %s\n", failure.what());
    }
}

// Submits what the frame has recorded so far, waits for it and reopens the same command buffer for
// the rest of the frame. It follows the steps of FlushGpuTextureCopyPrefix, but waits for the
// whole queue instead of a fence and leaves synchronousWaits unchanged.
void GpuTextureCopies::FlushFrameForGpuTextureCopyDump(const GpuTextureCopyFrame& frame) {
    if (!frame.frameActive) {
        return;  // nothing recorded that the readback could miss
    }
    GpuTextureCopyHost& host = Passes().host;
    Wexor::NriInteropContext& interop = Passes().interop;
    // A command buffer ends outside render passes, and the queue is the present worker's too.
    host.EndNativePicaRenderPass();
    host.EndLegacyRenderPassForNativePica();
    host.WaitForAllPresents();
    const std::uint32_t slot = frame.frameSlot;
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    CheckVk(vkEndCommandBuffer(commandBuffer), "end copy diagnostic prefix");
    host.SubmitFrameCommandBuffer(commandBuffer, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    // The wait has to come before the reset, because Vulkan forbids resetting a command buffer
    // that is still pending. It also stands in for the fence that the submission above does not
    // pass.
    CheckVk(vkQueueWaitIdle(frame.graphicsQueue), "wait copy diagnostic prefix");
    CheckVk(vkResetCommandBuffer(commandBuffer, 0), "reset copy diagnostic continuation");
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "begin copy diagnostic continuation");
    // NRI records through its own wrapper of the slot's command buffer, so the reopened buffer is
    // wrapped again before any pass uses it. Without NRI there is nothing to wrap.
    if (interop.Available() && !interop.WrapFrameCommandBuffer(slot, commandBuffer)) {
        throw std::runtime_error("cannot wrap copy diagnostic continuation in NRI");
    }
}

}  // namespace Frelk
