// The renderer's cache files: the Vulkan pipeline cache, the NRI PICA pipeline cache and the DLSS
// feature record, each read once at start-up and written back when the run (or the live features) say so.
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "frelk/backends/vulkan/core/VulkanCacheFileStore.h"
#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"

namespace Frelk {

// Has to run before the other cache loads and stores: it fills pipelineCacheHeader_ from the
// device's properties, and both the NRI and the Vulkan files are read and written with that
// header.
void VulkanCacheFileStore::CreatePipelineCache() {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice_, &properties);
    pipelineCacheHeader_ = RendererDuomar::MakePipelineCacheHeader(properties);
    std::vector<std::uint8_t> bytes;
    RendererDuomar::LoadPipelineCacheData(VulkanPipelineCachePath(false), pipelineCacheHeader_, bytes,
                                          RendererDuomar::kVulkanPipelineCacheLimit);
    VkPipelineCacheCreateInfo info = VkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    info.initialDataSize = bytes.size();
    info.pInitialData = bytes.empty() ? nullptr : bytes.data();
    VkResult result = vkCreatePipelineCache(device_, &info, nullptr, &pipelineCache_);
    // Only a failure with file data is retried, this time with an empty cache, so a bad file costs
    // compile time and not the start-up. If the empty attempt fails as well, CheckVk throws.
    // Clearing the bytes also makes the log below report a new cache.
    if (result != VK_SUCCESS && !bytes.empty()) {
        spdlog::warn("WEXOR Vulkan rejected the persisted pipeline cache (VkResult {}); rebuilding it",
                     static_cast<int>(result));
        bytes.clear();
        info.initialDataSize = 0;
        info.pInitialData = nullptr;
        result = vkCreatePipelineCache(device_, &info, nullptr, &pipelineCache_);
    }
    CheckVk(result, "vkCreatePipelineCache");
    if (bytes.empty()) {
        spdlog::info("WEXOR Vulkan pipeline cache: {}{}", "new", "");
    } else {
        spdlog::info("WEXOR Vulkan pipeline cache: {}{}", "loaded ", "(" + std::to_string(bytes.size()) + " bytes)");
    }
}

// The load result is not checked here: the caller gets whatever bytes were read, and an empty
// vector means starting without a cache.
std::vector<std::uint8_t> VulkanCacheFileStore::LoadNriPipelineCache() const {
    std::vector<std::uint8_t> bytes;
    RendererDuomar::LoadPipelineCacheData(VulkanPipelineCachePath(true), pipelineCacheHeader_, bytes,
                                          RendererDuomar::kNriPipelineCacheLimit);
    return bytes;
}

std::string VulkanCacheFileStore::ShaderCacheDirectory() {
    return VulkanShaderCacheDirectory().string();
}

// Call this before DestroyPipelineCache, since the Vulkan data is read from the live cache object
// through device_. The two stores share one try block, so an exception from the first also skips
// the second.
void VulkanCacheFileStore::StorePipelineCaches() {
    // Shutdown must finish: a cache directory that cannot be named now only costs the caches.
    try {
        StoreNriPipelineCacheFile();
        StoreVulkanPipelineCacheFile();
    } catch (const std::exception& failure) {
        spdlog::warn("WEXOR Vulkan pipeline caches were not stored: {}", failure.what());
    }
}

// With the handle nulled, a later StoreVulkanPipelineCacheFile returns at its first check and does
// not use a dead cache or device.
void VulkanCacheFileStore::DestroyPipelineCache() {
    releaseQueue_.Destroy(pipelineCache_);
    pipelineCache_ = VK_NULL_HANDLE;
    physicalDevice_ = VK_NULL_HANDLE;
    device_ = VK_NULL_HANDLE;
}

// With no data from the bridge nothing is written, so a file from an earlier run stays as it is.
void VulkanCacheFileStore::StoreNriPipelineCacheFile() {
    const std::vector<std::uint8_t> bytes = bridge_.GetPipelineCacheData();
    if (bytes.empty()) {
        return;
    }
    const NriPipelineCacheStoreOutcome outcome =
        StoreNriPipelineCache(VulkanPipelineCachePath(true), pipelineCacheHeader_, bytes);
    // The outcome's line goes to stderr whatever the result; the switch then adds the matching log
    // entry.
    std::fputs(outcome.line.c_str(), stderr);
    switch (outcome.result) {
        case NriPipelineCacheStoreOutcome::Result::Stored:
            spdlog::info("NRI PICA pipeline cache: stored {} bytes", bytes.size());
            break;
        case NriPipelineCacheStoreOutcome::Result::Failed:
            spdlog::warn("NRI PICA pipeline cache: {}", outcome.error);
            break;
        case NriPipelineCacheStoreOutcome::Result::Dropped:
            spdlog::warn("NRI PICA pipeline cache: {} bytes over the limit, dropped", bytes.size());
            break;
    }
}

void VulkanCacheFileStore::StoreVulkanPipelineCacheFile() {
    if (pipelineCache_ == VK_NULL_HANDLE) {
        return;
    }
    std::size_t size = 0;
    // The first call, with a null data pointer, only asks for the size. An empty cache or one
    // above the limit is given up here, before memory is allocated for it.
    VkResult result = vkGetPipelineCacheData(device_, pipelineCache_, &size, nullptr);
    if (result != VK_SUCCESS || size == 0 || size > RendererDuomar::kVulkanPipelineCacheLimit) {
        spdlog::warn("WEXOR Vulkan could not size the pipeline cache (VkResult {}, {} bytes)", static_cast<int>(result),
                     size);
        return;
    }
    std::vector<std::uint8_t> data(size, 0);
    // This goes in as the buffer's capacity and comes back as the bytes written. If the cache grew
    // since it was sized, Vulkan answers VK_INCOMPLETE, which is not VK_SUCCESS, so truncated data
    // is not stored.
    std::size_t read = size;
    result = vkGetPipelineCacheData(device_, pipelineCache_, &read, data.data());
    if (result != VK_SUCCESS || read == 0 || read > data.size()) {
        spdlog::warn("WEXOR Vulkan could not read the pipeline cache (VkResult {}, {} bytes)", static_cast<int>(result),
                     read);
        return;
    }
    // The driver may write fewer bytes than it announced; trimming keeps the zero padding out of
    // the file.
    data.resize(read);
    std::string error;
    if (RendererDuomar::StorePipelineCacheData(VulkanPipelineCachePath(false), pipelineCacheHeader_, data, &error,
                                               RendererDuomar::kVulkanPipelineCacheLimit)) {
        spdlog::info("WEXOR Vulkan pipeline cache: stored {} bytes", data.size());
    } else {
        spdlog::warn("WEXOR Vulkan pipeline cache: {}", error);
    }
}

void VulkanCacheFileStore::LoadDlssFeatureRecord() {
    dlssRecord_.Load(DlssFeatureRecordPath(), interop_.DlssAvailable());
}

// Creates the recorded DLSS features ahead of their use, so that their creation time is spent
// here. The record picks the keys from the settings and the swapchain size. A feature that cannot
// be prepared is reported as prepared=0 and the loop goes on with the next key.
void VulkanCacheFileStore::PrepareRecordedDlssFeatures(const Wexor::GraphicsSettings& settings,
                                                       VkExtent2D swapchainExtent, std::uint32_t frameSlot) {
    const std::vector<Wexor::NriDlssFeatureKey> keys =
        dlssRecord_.TakeKeysToPrepare(settings, swapchainExtent.width, swapchainExtent.height);
    for (const Wexor::NriDlssFeatureKey& key : keys) {
        // A steady clock keeps the measured time right even if the system time is changed
        // meanwhile.
        const auto start = std::chrono::steady_clock::now();
        const bool prepared = interop_.PrepareDlss(frameSlot, key);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "KESTROWE_DLSS_FEATURE_PREPARED prepared=%d output=%ux%u ms=%.1f\n", prepared ? 1 : 0,
                     key.outputWidth, key.outputHeight, milliseconds);
    }
}

// Cheap to call repeatedly, because an unchanged generation ends it after one comparison. The
// generation read at the top is the one handed to Store, alongside the features it is meant to
// describe.
void VulkanCacheFileStore::StoreDlssFeatureRecord(VkExtent2D swapchainExtent) {
    const std::uint64_t generation = interop_.DlssFeatureGeneration();
    if (dlssRecord_.Unchanged(generation)) {
        return;  // the path is named only when something may be written
    }
    dlssRecord_.Store(DlssFeatureRecordPath(), generation, interop_.DlssFeatures(), swapchainExtent.width,
                      swapchainExtent.height);
}

}  // namespace Frelk
