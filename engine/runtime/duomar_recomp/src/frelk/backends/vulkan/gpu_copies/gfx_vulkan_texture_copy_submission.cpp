// PICA texture copies whose source is a native render target, done on the GPU side: the copy is refused
// unless the GPU path reproduces it faithfully, cut into raw byte spans, its picture captured into a
// published copy surface (so textures sampled from the destination derive on the GPU), and the bytes it
// owes the guest delivered: lazily, by a reader the guest memory calls when it needs them, or at once
// through the GPU encoder, which splits the frame into a submitted prefix and a continuation.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"

namespace Frelk {
namespace {

// These flags limit each diagnostic to one line per process. The exchange returns the old value,
// so even with several threads just one caller sees false and prints.
std::atomic<bool> unsampleablePrinted{false};
std::atomic<bool> captureUnavailablePrinted{false};
std::atomic<bool> mismatchCounted{false};

using Clock = std::chrono::steady_clock;

// Takes a steady clock time, so a change of the system clock cannot distort the statistics.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The size of the whole render target, not of the part being copied. A target of 240 by 400 at
// four bytes per pixel gives 384000. The encoder is later asked for exactly this many bytes.
std::uint32_t TargetByteSize(const NativePicaRenderTargetKey& key) {
    return NativePicaColorBytesPerPixel(key.colorFormat) * std::uint32_t{key.width} * key.height;
}

}  // namespace

// Turns a use before the passes are attached into a clear logic_error instead of a null access.
const GpuTextureCopyPasses& GpuTextureCopies::Passes() const {
    if (!passes_) {
        throw std::logic_error("GPU texture copies used before their passes were attached");
    }
    return *passes_;
}

// Runs the checks, captures the picture, then delivers the guest bytes by the lazy path or,
// failing that, the encoded one. Every standard exception from the helpers ends here as false plus
// its message. True also covers a copy that was already done.
bool GpuTextureCopies::SubmitNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view,
                                                   const GpuTextureCopyFrame& frame, std::string* error) {
    try {
        auto& latestCopies = surfaces_.latestCopies;
        const bool needsGuestBytes = NativePicaTextureCopyNeedsGuestBytes(view);
        // A copy the presentation replays again is done once.
        if (const auto latest = latestCopies.find({view.namespaceId, view.outputAddress});
            latest != latestCopies.end() && latest->second.producer == view.completionId &&
            (!needsGuestBytes || latest->second.bytesDelivered)) {
            return true;
        }
        // The three checks come before the capture, so a copy refused by them has not yet ended a
        // render pass or published a surface.
        RequireNativePicaTextureCopyOrder(view, frame);
        const NativePicaTextureCopyGeometry geometry = PlanNativePicaTextureCopy(view);
        NativePicaRenderTarget& owner = FindNativePicaTextureCopyOwner(view, geometry, frame);
        RequireUnaliasedNativePicaTextureCopy(view, geometry, frame);
        // Stays null when the capture pass is unavailable. Otherwise it receives the image the
        // scene was composed into, which the lazy path compares with the target's own colour.
        VkImage composed = VK_NULL_HANDLE;
        const std::uint64_t surfaceKey = CaptureNativePicaTextureCopy(owner, view, geometry, composed, frame);
        const bool verification = NativePicaTextureCopyVerification();
        textureCopyStatistics_.verification = verification;
        if (!needsGuestBytes) {
            // The false records that no bytes were delivered, so a later request for the same copy
            // that does need them is not mistaken for a replay.
            latestCopies[{view.namespaceId, view.outputAddress}] = {view.completionId, false};
            return true;
        }
        // The lazy path needs a published surface to read from and a guest memory that accepts
        // readers. Verification rules it out, because the comparison with the CPU encoder happens
        // only in the encoded path. When the reader is declined the call returns false and the
        // encoded path below takes over.
        if (surfaceKey != 0 && frame.memory.raw_copy && !verification &&
            DeliverNativePicaTextureCopyLazily(owner, view, surfaceKey, composed, geometry, frame)) {
            return true;
        }
        DeliverNativePicaTextureCopyEncoded(owner, view, surfaceKey, geometry, frame);
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

// Refuses a copy that cannot take its place in the frame's order: recording must be active, the
// frame neither split for external compute nor already presented, and the read, write and
// interrupt callbacks present. raw_copy is not required, since without it the encoded path still
// delivers the bytes.
void GpuTextureCopies::RequireNativePicaTextureCopyOrder(const RendererDuomar::PicaDisplayTransferView& view,
                                                         const GpuTextureCopyFrame& frame) const {
    const RendererDuomar::PicaPhysicalMemoryAccess& memory = frame.memory;
    if (!frame.frameActive || NativePicaTextureCopyPresentationOnly(view) || !memory.read || !memory.write ||
        !memory.interrupt || frame.externalComputeSplit || frame.scanoutPresented) {
        throw std::runtime_error("raw PICA copy requires ordered offscreen work and coherent memory access");
    }
}

// The owner must hold the whole source range. A target at 0x18000000 with 384000 bytes ends at
// 0x1805DC00, so a source of 0x18010000 to 0x18020000 belongs to it, while one ending at
// 0x18060000 does not.
NativePicaRenderTarget& GpuTextureCopies::FindNativePicaTextureCopyOwner(
    const RendererDuomar::PicaDisplayTransferView& view, const NativePicaTextureCopyGeometry& geometry,
    const GpuTextureCopyFrame& frame) {
    NativePicaRenderTarget* owner = nullptr;
    for (auto& [key, target] : frame.targets) {
        // The end is summed in 64 bits, so a target near the top of the address space does not
        // wrap to a small end address.
        if (key.namespaceId != view.namespaceId || key.colorAddress > view.inputAddress ||
            std::uint64_t{key.colorAddress} + TargetByteSize(key) < geometry.sourceEnd) {
            continue;
        }
        // Two targets that both cover the source may hold different pixels, and nothing here tells
        // which is current, so the copy is refused instead of taking the first.
        if (owner != nullptr) {
            throw std::runtime_error("raw PICA copy source ownership is ambiguous");
        }
        owner = &target;
    }
    if (owner == nullptr) {
        throw std::runtime_error("raw PICA copy has no coherent GPU source");
    }
    return *owner;
}

// Treats both ranges as half open: a target that ends exactly where the destination starts is
// allowed, while one shared byte refuses the copy. The source's own target is tested as well, so a
// copy into itself is refused.
void GpuTextureCopies::RequireUnaliasedNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view,
                                                             const NativePicaTextureCopyGeometry& geometry,
                                                             const GpuTextureCopyFrame& frame) const {
    for (const auto& [key, target] : frame.targets) {
        if (key.namespaceId == view.namespaceId && key.colorAddress < geometry.destinationEnd &&
            std::uint64_t{key.colorAddress} + TargetByteSize(key) > view.outputAddress) {
            throw std::runtime_error("raw PICA copy destination aliases an active GPU attachment");
        }
    }
}

// Returns the key of the published surface, or 0 when no picture could be captured. Zero is not a
// failure of the copy, as the bytes can still be encoded from the target. A scene source that is
// missing or has the wrong shape throws.
std::uint64_t GpuTextureCopies::CaptureNativePicaTextureCopy(NativePicaRenderTarget& owner,
                                                             const RendererDuomar::PicaDisplayTransferView& view,
                                                             const NativePicaTextureCopyGeometry& geometry,
                                                             VkImage& composed, const GpuTextureCopyFrame& frame) {
    GpuTextureCopyHost& host = Passes().host;
    const Wexor::NriPicaDisplayCopyPass& rawCopyCapture = Passes().rawCopyCapture;
    GpuTextureCopySurface surface;
    surface.targetNamespace = view.namespaceId;
    surface.producer = view.completionId;
    surface.version = view.afterDrawSubmissionId;
    surface.destinationAddress = view.outputAddress;
    // Size, extent, format and source address describe the whole source target. Which of its bytes
    // were copied, and to where, is told by the spans alone.
    surface.nativeByteSize = TargetByteSize(owner.key);
    surface.nativeWidth = surface.sourceWidth = owner.key.width;
    surface.nativeHeight = surface.sourceHeight = owner.key.height;
    surface.nativeFormat = surface.sourceFormat = owner.key.colorFormat;
    surface.sourceAddress = owner.key.colorAddress;
    surface.spans = geometry.spans;
    surface.encoding = 2;
    surface.sceneEffects = false;
    surface.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Ties the surface to the frame that records its capture; RetireGpuTextureCopyProducers is
    // later called with a frame number of the same kind.
    surface.producerSerial = frame.frameNumber;
    // Both kinds of render pass end before the availability test, because the encoder records a
    // dispatch and copies into the same command buffer even when no capture is made.
    host.EndNativePicaRenderPass();
    host.EndLegacyRenderPassForNativePica();
    if (!rawCopyCapture.Available()) {
        if (!unsampleablePrinted.exchange(true)) {
            std::fprintf(stderr, "KESTROWE_GPU_COPY_UNSAMPLEABLE bytes=%u spans=%llu native=%ux%u format=%u\n",
                         view.textureCopyBytes, static_cast<unsigned long long>(geometry.spans.size()),
                         unsigned{owner.key.width}, unsigned{owner.key.height}, unsigned{owner.key.colorFormat});
        }
        return 0;
    }
    GpuTextureCopySourceImport source;
    std::string message;
    // The composed scene may be the target's own colour image or another one that holds scene
    // effects.
    if (!host.ComposeNativePicaSceneForCopy(owner, view.afterDrawSubmissionId, source, &message, nullptr)) {
        throw std::runtime_error("raw PICA copy scene source is unavailable: " + message);
    }
    // The capture expects the target's internal extent in RGBA8. Another size or format would give
    // a surface that does not match the fields filled in above.
    if (source.image == VK_NULL_HANDLE || source.format != VK_FORMAT_R8G8B8A8_UNORM || source.width != owner.width ||
        source.height != owner.height) {
        throw std::runtime_error(
            "raw PICA copy scene source does not match the source's internal extent and RGBA8 domain");
    }
    // Set before the capture is tried, so it names the composed image even if 0 is returned below.
    composed = source.image;
    if (!CaptureGpuTextureCopySource(source, surface, frame)) {
        if (!captureUnavailablePrinted.exchange(true)) {
            const std::string reason =
                rawCopyCapture.Available() ? std::string("capture failed") : rawCopyCapture.UnavailableReason();
            std::fprintf(stderr, "KESTROWE_GPU_COPY_CAPTURE_UNAVAILABLE reason=%s\n", reason.c_str());
        }
        return 0;
    }
    // Published only after the capture has been recorded, so a failed capture leaves no surface
    // behind.
    surfaces_.Publish(surface);
    return surface.key;
}

// Hands the guest memory a reader instead of bytes, so the frame is not split and no GPU wait
// happens now. False means the reader was not accepted and nothing was delivered; the caller then
// encodes at once. Needs a nonzero surfaceKey, since at() throws on an unknown key.
bool GpuTextureCopies::DeliverNativePicaTextureCopyLazily(NativePicaRenderTarget& owner,
                                                          const RendererDuomar::PicaDisplayTransferView& view,
                                                          std::uint64_t surfaceKey, VkImage composed,
                                                          const NativePicaTextureCopyGeometry& geometry,
                                                          const GpuTextureCopyFrame& frame) {
    GpuTextureCopySurface& published = surfaces_.copySurfaces.at(surfaceKey);
    if (composed != owner.color.image) {
        // The scene was composed through effects into another image: guest bytes never carry the effects,
        // so the reader encodes a capture of the target's own colour.
        GpuTextureCopySourceImport raw;
        raw.image = owner.color.image;
        raw.width = owner.width;
        raw.height = owner.height;
        GpuTextureCopySurface second = published;
        // The copied record still names the published image. Clearing it gives the second capture
        // an image of its own, so the one with effects is not taken for its result.
        second.image = VK_NULL_HANDLE;
        if (!CaptureGpuTextureCopySource(raw, second, frame)) {
            throw std::runtime_error("cannot retain native copy bytes independently of scene effects");
        }
        // Only the image of the second record is kept; the published surface carries both pictures
        // from here on.
        published.rawImage = second.image;
    }
    // The reader holds the shared token and not a reference to the surface, so it stays usable if
    // the surface's entry is moved or erased. It also captures this, so this object must outlive
    // each reader the guest memory still holds.
    const std::shared_ptr<const std::uint64_t> token = published.token;
    RendererDuomar::PicaPhysicalMemoryReader reader = [this, token](unsigned int address,
                                                                    std::span<unsigned char> bytes) {
        return ReadGpuTextureCopyBytes(*token, address, bytes);
    };
    const RendererDuomar::PicaPhysicalMemoryAccess& memory = frame.memory;
    if (!memory.raw_copy(geometry.spans, std::move(reader))) {
        return false;
    }
    // The completion is signalled only once the reader is accepted; before that, the guest could
    // read old bytes at the destination.
    if (!memory.interrupt(view.completionId)) {
        throw std::runtime_error("raw PICA copy completion failed");
    }
    // Counts as delivered although no byte has been encoded yet: from now on the accepted reader
    // answers for them.
    surfaces_.latestCopies[{view.namespaceId, view.outputAddress}] = {view.completionId, true};
    ++textureCopyStatistics_.deliveries;
    ++textureCopyStatistics_.deferredDeliveries;
    textureCopyStatistics_.deferredSpans += geometry.spans.size();
    if (!GpuTextureCopyDumpPrefix().empty()) {
        // A dump needs the captured pixels, which exist only after the commands recorded so far
        // have run. The surface is looked up again by key afterwards, and an entry that is gone is
        // skipped.
        FlushGpuTextureCopyPrefix(frame);
        if (const auto found = surfaces_.copySurfaces.find(surfaceKey); found != surfaces_.copySurfaces.end()) {
            DumpGpuTextureCopyCapture(found->second, frame);
        }
    }
    return true;
}

// Encodes the whole target, waits for the GPU, restarts the frame's command buffer and then writes
// the copied spans to guest memory. This costs a full wait in the middle of the frame, which the
// lazy path avoids.
void GpuTextureCopies::DeliverNativePicaTextureCopyEncoded(NativePicaRenderTarget& owner,
                                                           const RendererDuomar::PicaDisplayTransferView& view,
                                                           std::uint64_t surfaceKey,
                                                           const NativePicaTextureCopyGeometry& geometry,
                                                           const GpuTextureCopyFrame& frame) {
    const std::uint32_t nativeByteSize = TargetByteSize(owner.key);
    std::string message;
    const bool ready = EnsureRawCopyEncodeResources(nativeByteSize, &message);
    // Called before the result is looked at, so buffers and images replaced during a refused call
    // still reach the frame's release lists.
    RetireReplacedRawCopyObjects(frame);
    if (!ready) {
        throw std::runtime_error("raw PICA copy GPU encode is unavailable: " + message);
    }
    const std::vector<std::uint8_t> encoded = EncodeNativePicaTextureCopyOnGpu(owner, frame);
    // The producers of earlier frames are retired up to the previous one, as the current frame
    // goes on recording. Frame 0 has no predecessor, and subtracting 1 there would be wrong.
    if (frame.frameNumber > 0) {
        RetireGpuTextureCopyProducers(frame.frameNumber - 1);
    }
    if (const auto found = surfaces_.copySurfaces.find(surfaceKey); found != surfaces_.copySurfaces.end()) {
        DumpGpuTextureCopyCapture(found->second, frame);
    }
    // The command buffer records again before the guest memory is touched. If a span check or the
    // write below throws, the rest of the frame can still be recorded.
    ContinueFrameAfterNativePicaTextureCopy(frame);

    const Clock::time_point writeStart = Clock::now();
    std::vector<RendererDuomar::PicaPhysicalMemoryWrite> writes;
    writes.reserve(geometry.spans.size());
    for (const RendererDuomar::PicaRawCopySpan& span : geometry.spans) {
        // Offsets count from the start of the target: with the target at 0x18000000, a span at
        // 0x18001000 of 0x200 bytes takes encoded bytes 4096 up to 4608.
        const std::uint64_t offset = std::uint64_t{span.sourceAddress} - owner.key.colorAddress;
        // A span starting below the target wraps to a huge offset and is caught by the first test.
        // The second subtracts instead of adding, so it cannot overflow.
        if (offset > nativeByteSize || nativeByteSize - offset < span.byteCount) {
            throw std::runtime_error("raw PICA copy source span exceeds the encoded surface");
        }
        writes.push_back(
            {span.destinationAddress,
             std::vector<std::uint8_t>(encoded.begin() + static_cast<std::ptrdiff_t>(offset),
                                       encoded.begin() + static_cast<std::ptrdiff_t>(offset) + span.byteCount)});
        ++textureCopyStatistics_.writes;
    }
    const RendererDuomar::PicaPhysicalMemoryAccess& memory = frame.memory;
    // All spans go out in one call, and the interrupt follows only if that call succeeds. The
    // guest is thus not told of a completion whose bytes were never written.
    if (!memory.write(writes) || !memory.interrupt(view.completionId)) {
        throw std::runtime_error("raw PICA copy writeback/completion failed");
    }
    textureCopyStatistics_.writeBackMs += MillisecondsSince(writeStart);
    ++textureCopyStatistics_.deliveries;
    textureCopyStatistics_.bytesWritten += geometry.byteCount;
    // Recorded last, so a copy whose write or interrupt failed is not taken for done when it is
    // submitted again.
    surfaces_.latestCopies[{view.namespaceId, view.outputAddress}] = {view.completionId, true};
}

// Submits everything recorded in the frame so far together with the encode and blocks until it has
// finished. The command buffer is no longer recording when this returns, so
// ContinueFrameAfterNativePicaTextureCopy must follow before any more work is recorded.
std::vector<std::uint8_t> GpuTextureCopies::EncodeNativePicaTextureCopyOnGpu(NativePicaRenderTarget& owner,
                                                                             const GpuTextureCopyFrame& frame) {
    GpuTextureCopyHost& host = Passes().host;
    const VkDevice device = device_.device;
    const VkFence rawCopyFence = frame.rawCopyFence;
    const std::uint32_t nativeByteSize = TargetByteSize(owner.key);
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    // The encoder reads the target's own colour, never a composed scene: guest bytes carry no effects.
    RecordRawCopyEncode(commandBuffer, owner.color.image, owner.color.view, owner.width, owner.height, owner.key.width,
                        owner.key.height, owner.key.colorFormat, nativeByteSize);

    const Clock::time_point waitStart = Clock::now();
    host.WaitForAllPresents();
    CheckVk(vkEndCommandBuffer(commandBuffer), "end raw-copy prefix");
    // A fence must be unsignalled when it is submitted. One left signalled by an earlier copy
    // would let the wait below return before the encode has run.
    CheckVk(vkResetFences(device, 1, &rawCopyFence), "reset raw-copy fence");
    host.SubmitFrameCommandBuffer(commandBuffer, rawCopyFence, VK_NULL_HANDLE, 0);
    // Waits without a timeout; a lost device is reported as an error and throws.
    CheckVk(vkWaitForFences(device, 1, &rawCopyFence, VK_TRUE, UINT64_MAX), "wait raw-copy fence");
    ++textureCopyStatistics_.gpuWaits;
    textureCopyStatistics_.gpuWaitMs += MillisecondsSince(waitStart);

    const Clock::time_point copyStart = Clock::now();
    const ReadbackBuffer& staging = rawCopyEncode_.staging;
    if (staging.mapped == nullptr) {
        throw std::runtime_error("raw PICA copy encode staging is not mapped");
    }
    // Without coherent memory the CPU cache may hold old bytes. The invalidate must come after the
    // fence wait and before the first read.
    if (!rawCopyEncode_.stagingCoherent) {
        VkMappedMemoryRange range = VkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
        range.memory = staging.memory;
        range.size = VK_WHOLE_SIZE;
        CheckVk(vkInvalidateMappedMemoryRanges(device, 1, &range), "invalidate raw-copy encode staging");
    }
    const auto* mapped = static_cast<const std::uint8_t*>(staging.mapped);
    // Takes only the target's bytes, as the buffer may be longer: 384000 out of 385024 for a
    // target of 240 by 400 at four bytes. With its own copy the caller no longer depends on the
    // staging buffer, which the next encode overwrites.
    std::vector<std::uint8_t> encoded(mapped, mapped + nativeByteSize);
    textureCopyStatistics_.stagingCopyMs += MillisecondsSince(copyStart);
    if (NativePicaTextureCopyVerification()) {
        VerifyNativePicaTextureCopyEncode(owner, encoded);
    }
    return encoded;
}

// Reads the target's pixels back, encodes them on the CPU and compares the result with the GPU's
// bytes. Differences are counted and reported but do not fail the copy, and the guest still
// receives the GPU's bytes.
void GpuTextureCopies::VerifyNativePicaTextureCopyEncode(NativePicaRenderTarget& owner,
                                                         std::span<const std::uint8_t> gpu) {
    const Clock::time_point start = Clock::now();
    const std::vector<std::uint8_t> pixels = Passes().host.CaptureNativePicaImageBytes(
        owner.color.image, owner.width, owner.height, 4, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0);
    const std::vector<std::uint8_t> oracle = RendererDuomar::EncodePicaFramebuffer(
        pixels, owner.width, owner.height, owner.key.width, owner.key.height, owner.key.colorFormat);
    // Stops at the shorter length, so neither array is read past its end. A difference in length
    // itself is not counted as a mismatch.
    const std::size_t compared = std::min(oracle.size(), gpu.size());
    std::uint64_t mismatches = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < compared; ++i) {
        if (oracle[i] != gpu[i]) {
            // Only the first differing offset is kept: it is taken while the count is still 0 and
            // left alone after that.
            first = mismatches == 0 ? i : first;
            ++mismatches;
        }
    }
    // Only the printed line is limited to one. The statistics below grow with every verified copy.
    if (mismatches != 0 && !mismatchCounted.exchange(true)) {
        std::fprintf(stderr, "KESTROWE_RAW_COPY_ENCODE_MISMATCH offset=%llu oracle=0x%02X gpu=0x%02X\n",
                     static_cast<unsigned long long>(first), unsigned{oracle[first]}, unsigned{gpu[first]});
    }
    textureCopyStatistics_.verifiedBytes += compared;
    textureCopyStatistics_.verificationMismatches += mismatches;
    textureCopyStatistics_.verificationMs += MillisecondsSince(start);
}

// Reopens the same command buffer for the rest of the frame. Vulkan carries no state over a reset,
// so pipelines, descriptor sets and dynamic state must be bound again by whatever records next.
void GpuTextureCopies::ContinueFrameAfterNativePicaTextureCopy(const GpuTextureCopyFrame& frame) {
    Wexor::NriInteropContext& interop = Passes().interop;
    const Clock::time_point start = Clock::now();
    const std::uint32_t slot = frame.frameSlot;
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    // Allowed only because the fence wait has shown that the submitted part is finished; a pending
    // command buffer must not be reset.
    CheckVk(vkResetCommandBuffer(commandBuffer, 0), "reset raw-copy continuation");
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "begin raw-copy continuation");
    // The NRI wrapper for this frame slot is set up again for the restarted command buffer.
    // Without NRI the step is skipped and the frame continues with plain Vulkan.
    if (interop.Available() && !interop.WrapFrameCommandBuffer(slot, commandBuffer)) {
        throw std::runtime_error("cannot wrap raw-copy continuation in NRI");
    }
    textureCopyStatistics_.continuationMs += MillisecondsSince(start);
}

}  // namespace Frelk
