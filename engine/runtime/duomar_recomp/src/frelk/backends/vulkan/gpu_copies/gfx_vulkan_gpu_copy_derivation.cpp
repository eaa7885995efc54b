// The GPU work that fills a texture derived from GPU copy surfaces: the nearest-texel base fill from the
// decoded guest bytes, then one dispatch of the derivation pass per copy region, which resamples the capture
// at the derivation's density and quantises it as the guest format would store it.
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/texture_cache/VulkanTextureCacheHost.h"

namespace Frelk {
namespace {

// The density line goes out for the first few derivations of a process only.
constexpr std::uint32_t kDensityLines = 4;
std::atomic<std::uint32_t> densityLinesPrinted{0};

}  // namespace

// Returns false before recording anything when an image or a declared side is missing, and throws
// when the pass refuses the dispatch, so true means that the fill is recorded.
bool GfxRenderingAPIVulkan::TextureCacheHost::RecordGpuTextureCopyBaseFill(const GpuTextureCopyDerivation& derivation,
                                                                           VkImage baseImage, TextureRecord& record) {
    if (baseImage == VK_NULL_HANDLE || record.image == VK_NULL_HANDLE || derivation.declaredWidth == 0 ||
        derivation.declaredHeight == 0) {
        return false;
    }
    Wexor::NriPicaDisplayCopyRegionDesc desc;
    desc.frameSlot = backend_.frameState_.frameSlot;
    desc.frameSerial = backend_.frameState_.frameNumber;
    desc.source = baseImage;
    desc.sourceFormat = VK_FORMAT_R8G8B8A8_UNORM;
    desc.sourceWidth = derivation.declaredWidth;
    desc.sourceHeight = derivation.declaredHeight;
    desc.destination = record.image;
    desc.destinationFormat = VK_FORMAT_R8G8B8A8_UNORM;
    desc.destinationWidth = record.width;
    desc.destinationHeight = record.height;
    // The rectangle below spans the whole record image, so nothing it held before has to survive
    // the dispatch.
    desc.destinationInitialized = false;
    desc.rect = {0, 0, record.width, record.height};
    desc.bottomUpRows = false;
    desc.densityX = derivation.densityX;
    desc.densityY = derivation.densityY;
    desc.sourceNativeWidth = derivation.declaredWidth;
    desc.sourceNativeHeight = derivation.declaredHeight;
    desc.encodedFormat = 0;
    if (!backend_.effectPasses_.rawCopyDerivation_.ExecuteRegion(desc)) {
        throw std::runtime_error("raw PICA copy base fill dispatch was refused");
    }
    return true;
}

// Records one dispatch per region into the current frame, group by group. A group whose surface is
// no longer in the store ends the work with false, even when earlier groups have already recorded
// dispatches and left their keys in the record.
bool GfxRenderingAPIVulkan::TextureCacheHost::RecordGpuTextureCopyDerivation(const GpuTextureCopyDerivation& derivation,
                                                                             TextureRecord& record) {
    if (record.image == VK_NULL_HANDLE || derivation.groups.empty()) {
        return false;
    }
    std::uint64_t dispatches = 0;
    const GpuTextureCopySurface* lead = nullptr;
    for (const GpuTextureCopyDerivation::Group& group : derivation.groups) {
        const auto found = backend_.gpuCopies_.Surfaces().copySurfaces.find(group.surfaceKey);
        if (found == backend_.gpuCopies_.Surfaces().copySurfaces.end()) {
            backend_.gpuCopies_.Surfaces().statistics.derivationDispatches += dispatches;
            return false;
        }
        GpuTextureCopySurface& surface = found->second;
        // The first group's surface supplies the native and internal sizes of the density line.
        // The groups are not empty here, so it is set by the time that line is printed.
        lead = lead != nullptr ? lead : &surface;
        // RetiredKeys keeps a surface until its consumer serial has completed, so this stamp keeps
        // the capture alive while the frame's dispatches still sample it.
        surface.consumerSerial = backend_.frameState_.frameNumber;
        // EvictGpuTextureCopyConsumers searches these keys to find the textures that must go with
        // a surface; without the key this texture would outlive its producer in the cache.
        record.copySurfaceKeys.push_back(group.surfaceKey);
        for (const RendererDuomar::PicaTextureCopyRegion& region : group.regions) {
            Wexor::NriPicaDisplayCopyRegionDesc desc;
            desc.frameSlot = backend_.frameState_.frameSlot;
            desc.frameSerial = backend_.frameState_.frameNumber;
            desc.source = surface.image;
            desc.sourceFormat = VK_FORMAT_R8G8B8A8_UNORM;
            desc.sourceWidth = surface.internalWidth;
            desc.sourceHeight = surface.internalHeight;
            desc.destination = record.image;
            desc.destinationFormat = VK_FORMAT_R8G8B8A8_UNORM;
            desc.destinationWidth = record.width;
            desc.destinationHeight = record.height;
            // Regions that cover the whole texture replace whatever the image held; otherwise each keeps the
            // base fill and the regions before it.
            desc.destinationInitialized = dispatches != 0 || !derivation.coversWholeTexture;
            // Regions are in guest texels and the destination is in derived pixels: at density 3
            // by 3, a region at x 8 and 16 wide becomes a rectangle at x 24 and 48 wide.
            desc.rect = {region.destinationX * derivation.densityX, region.destinationY * derivation.densityY,
                         region.width * derivation.densityX, region.height * derivation.densityY};
            // The offset from destination to source stays in guest texels, not scaled by the
            // density, and may be negative: source x 4 with destination x 12 gives -8.
            desc.delta[0] = static_cast<std::int32_t>(region.sourceX - region.destinationX);
            desc.delta[1] = static_cast<std::int32_t>(region.sourceY - region.destinationY);
            desc.bottomUpRows = true;
            desc.densityX = derivation.densityX;
            desc.densityY = derivation.densityY;
            desc.sourceNativeWidth = surface.sourceWidth;
            desc.sourceNativeHeight = surface.sourceHeight;
            desc.encodedFormat = surface.sourceFormat;
            if (!backend_.effectPasses_.rawCopyDerivation_.ExecuteRegion(desc)) {
                // The dispatches recorded so far are added before each early exit too, so the
                // statistic also covers a derivation that did not finish.
                backend_.gpuCopies_.Surfaces().statistics.derivationDispatches += dispatches;
                throw std::runtime_error("raw PICA copy derivation dispatch was refused");
            }
            ++dispatches;
        }
    }
    backend_.gpuCopies_.Surfaces().statistics.derivationDispatches += dispatches;
    // The counter goes on rising after the limit; the calls that read 0 to 3 print, whichever
    // thread or backend makes them.
    if (densityLinesPrinted.fetch_add(1) < kDensityLines) {
        std::fprintf(
            stderr,
            "KESTROWE_GPU_COPY_DENSITY native=%ux%u internal=%ux%u declared=%ux%u derived=%ux%u density=%ux%u\n",
            lead->sourceWidth, lead->sourceHeight, lead->internalWidth, lead->internalHeight, derivation.declaredWidth,
            derivation.declaredHeight, record.width, record.height, derivation.densityX, derivation.densityY);
    }
    // Groups that carry no regions record nothing, and the caller then gets false although each
    // surface was found.
    return dispatches != 0;
}

}  // namespace Frelk
