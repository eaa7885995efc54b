// The PBR material bundles of replaced textures: a material's five images uploaded as five textures,
// spread over as many frames as the per-frame replacement upload limit needs, and swapped in only when a
// whole revision is on the GPU, so a draw never samples half a material. Images a new revision shares with
// the active one (same pixel hash and size) keep their texture instead of being uploaded again.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanFrameCycleSteps.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureMaker.h"
#include "frelk/wexor/texture_packs/ReplacementBudget.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk {
namespace {

using ::Wexor::Renderer::VavarePbrMaterial;
using ::Wexor::Renderer::VavareTextureReplacement;

// Two empty slots do not count as the same image, so an empty slot never enters the reuse mask.
bool SameImage(const std::shared_ptr<const VavareTextureReplacement>& a,
               const std::shared_ptr<const VavareTextureReplacement>& b) {
    return a && b && a->contentHash == b->contentHash && a->width == b->width && a->height == b->height;
}

// Identity alone would also match an older revision of the same material; the generation tells the
// revisions apart.
bool SameRevision(const VavarePbrMaterial& a, const VavarePbrMaterial& b) {
    return a.SameIdentity(b) && a.generation == b.generation;
}

}  // namespace

NativePicaMaterialBundle* GfxRenderingAPIVulkan::GetOrCreateNativePicaMaterial(
    const std::shared_ptr<const VavarePbrMaterial>& material) {
    bool replaced = false;
    NativePicaMaterialBundle* bound =
        picaTextureCache_.GetOrCreateNativePicaMaterial(material, picaSceneSteps_->PicaTextureFrame(), replaced);
    if (replaced) {
        // The history was shaded with the old material.
        frameCycleSteps_->ResetTemporalHistory();
    }
    return bound;
}

// Each call moves the pending bundle on as far as the frame's byte limit allows and returns what
// can be drawn now: the active bundle, or null while there is none. The replaced flag is set only
// on the call that swaps bundles, the first bundle included.
NativePicaMaterialBundle* NativePicaTextureCache::GetOrCreateNativePicaMaterial(
    const std::shared_ptr<const VavarePbrMaterial>& material, NativePicaTextureFrame frame, bool& replaced) {
    if (!material) {
        return nullptr;
    }
    NativePicaMaterialEntry& entry = materials_[material->hash];
    entry.lastUsedFrame = frame.frameNumber;
    NativePicaMaterialBundle& active = entry.active;
    NativePicaMaterialBundle& pending = entry.pending;
    const auto bound = [&]() { return active.material ? &active : nullptr; };
    // Another material under the same hash makes both bundles and the remembered failure void. The
    // old bundle goes at once here, so draws get null until the new one is complete.
    if (active.material && !active.material->SameIdentity(*material)) {
        RetireNativePicaMaterial(active, frame.retired);
        RetireNativePicaMaterial(pending, frame.retired);
        entry.failedRevision = 0;
    }
    if (active.material && active.material->generation == material->generation) {
        return &active;
    }
    // A revision that failed is not tried again at every lookup. Zero stands for no failure, and a
    // new generation gets its own attempt.
    if (entry.failedRevision != 0 && entry.failedRevision == material->generation) {
        return bound();
    }
    // A pending bundle of another material (not only another revision) would upload the wrong images.
    if (!pending.material || !SameRevision(*pending.material, *material)) {
        RetireNativePicaMaterial(pending, frame.retired);
        pending.material = material;
        // The mask refers to slots of the active bundle. It stays right while uploads span frames,
        // because the active bundle is replaced only by the swap below or retired together with
        // the pending one.
        if (active.material) {
            for (std::size_t slot = 0; slot < VavarePbrMaterial::kImageSlots; ++slot) {
                if (SameImage(active.material->Image(slot), material->Image(slot))) {
                    pending.reuseMask |= static_cast<std::uint8_t>(1u << slot);
                }
            }
        }
    }
    try {
        for (std::size_t slot = 0; slot < VavarePbrMaterial::kImageSlots; ++slot) {
            const std::shared_ptr<const VavareTextureReplacement>& image = material->Image(slot);
            // Empty, reused and fully uploaded slots are passed over, so a later call resumes at
            // the first unfinished image.
            if (!image || (pending.reuseMask & (1u << slot)) != 0 || pending.uploadedRows[slot] == image->height) {
                continue;
            }
            if (image->width == 0 || image->height == 0 || !image->pixels ||
                image->pixels->size() != std::uint64_t{image->width} * 4 * image->height) {
                throw std::runtime_error("invalid decoded PBR texture dimensions");
            }
            const std::uint64_t rowBytes = std::uint64_t{image->width} * 4;
            const std::uint64_t limit = SolvaneFrontend::kReplacementUploadsPerFrame;
            // The comparison comes first because other uploads may have used up the limit, and the
            // unsigned subtraction would wrap.
            const std::uint64_t left = replacementBytesThisFrame_ >= limit ? 0 : limit - replacementBytesThisFrame_;
            if (rowBytes > left) {
                return bound();
            }
            const std::uint32_t done = pending.uploadedRows[slot];
            // Whole rows only: with 10000 bytes left and 4096 bytes per row, two rows go up now,
            // or fewer if the image ends sooner.
            const auto rows =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(left / rowBytes, image->height - done));
            TextureRecord& record = pending.textures[slot];
            // The storage is made with the first band and kept in the pending bundle, so later
            // bands fill the same image.
            if (record.image == VK_NULL_HANDLE) {
                maker_.CreateNativePicaTextureStorage(record, image->width, image->height, 1, VK_FORMAT_R8G8B8A8_UNORM,
                                                      false);
            }
            maker_.UploadNativePicaTextureRows(
                record, std::span<const std::uint8_t>(*image->pixels).subspan(done * rowBytes, rows * rowBytes),
                image->width, image->height, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, done, rows);
            pending.uploadedRows[slot] = done + rows;
            replacementBytesThisFrame_ += rows * rowBytes;
            if (pending.uploadedRows[slot] < image->height) {
                return bound();  // the next lookup goes on with the next band
            }
            // These marks wait for the last row; until then the texture is not reported as
            // uploaded.
            record.uploadedLevels = 1;
            record.uploaded = true;
            record.replacementHash = material->hash;
            record.replacementPixelsHash = image->contentHash;
            record.isReplacement = true;
            record.replacementReady = true;
        }
    } catch (const std::exception& failure) {
        // The active bundle is left alone, so a failed revision keeps the previous one on screen.
        RetireNativePicaMaterial(pending, frame.retired);
        entry.failedRevision = material->generation;
        ::Wexor::Renderer::VavareTexturePackRuntime::Instance().ReportMaterialUploadFailure(
            material->hash, material->generation,
            fmt::format("PBR material {:016X}: {}", material->hash, failure.what()));
        return bound();
    }
    // Shared textures move out of the active bundle before it is retired, or their objects would
    // be released with it. The exchange leaves empty records behind.
    for (std::size_t slot = 0; slot < VavarePbrMaterial::kImageSlots; ++slot) {
        if ((pending.reuseMask & (1u << slot)) != 0) {
            pending.textures[slot] = std::exchange(active.textures[slot], TextureRecord{});
        }
    }
    RetireNativePicaMaterial(active, frame.retired);
    active = std::exchange(pending, NativePicaMaterialBundle{});
    replaced = true;
    return &active;
}

}  // namespace Frelk
