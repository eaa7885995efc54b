#pragma once
// The renderer's cache files over a run: the Vulkan pipeline cache, made at Init from the file this
// device wrote and written back at Shutdown; the NRI PICA pipeline cache, read for the pipeline bridge at
// Init and taken back from it at Shutdown; and the DLSS feature record, read at Init, tried once at a
// frame start and rewritten at a frame end whenever the live DLSS features change. Every file is checked
// against the device header made with the pipeline cache. A missing or refused file only means starting
// empty; a store that fails is logged and the run goes on.
//
// The backend decides when: it attaches the device before CreatePipelineCache and destroys the pipeline
// cache, through the release queue, just before the device goes (which detaches it). The pipeline cache
// handle is what the backend's pipelines are created with. Render thread only, except DlssRecordPending.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/DlssFeatureRecord.h"
#include "frelk/backends/vulkan/PipelineCacheFile.h"

namespace Frelk::Wexor {
class NriInteropContext;
class NriPicaPipelineBridge;
}  // namespace Frelk::Wexor

namespace Frelk {

class VulkanReleaseQueue;

class VulkanCacheFileStore {
public:
    // The queue the pipeline cache is destroyed through, the interop whose DLSS features are recorded and
    // the bridge whose NRI pipeline cache is stored; all outlive the part.
    VulkanCacheFileStore(VulkanReleaseQueue& releaseQueue, Wexor::NriInteropContext& interop,
                         Wexor::NriPicaPipelineBridge& bridge)
        : releaseQueue_(releaseQueue), interop_(interop), bridge_(bridge) {}
    VulkanCacheFileStore(const VulkanCacheFileStore&) = delete;
    VulkanCacheFileStore& operator=(const VulkanCacheFileStore&) = delete;

    // The device the pipeline cache is made on and read back from; needed before CreatePipelineCache.
    void Attach(VkPhysicalDevice physicalDevice, VkDevice device) {
        physicalDevice_ = physicalDevice;
        device_ = device;
    }

    // The device header of the physical device, and the pipeline cache over the persisted file when the
    // driver accepts it (else a new one, with a warning). Throws std::runtime_error naming
    // vkCreatePipelineCache when not even an empty cache can be made.
    void CreatePipelineCache();
    // Null until CreatePipelineCache and after DestroyPipelineCache.
    VkPipelineCache PipelineCache() const { return pipelineCache_; }
    // The persisted NRI pipeline cache this device wrote; empty when there is none or it was refused.
    std::vector<std::uint8_t> LoadNriPipelineCache() const;
    // The folder of every cache file; empty when there is none.
    static std::string ShaderCacheDirectory();
    // The NRI pipeline cache, then the Vulkan one. Never throws: a cache folder that cannot be named
    // costs only the caches, with a warning.
    void StorePipelineCaches();
    // The pipeline cache goes now through the release queue (the device is idle) and the device is
    // forgotten.
    void DestroyPipelineCache();

    // The record in the cache folder; its keys are tried only when DLSS is available.
    void LoadDlssFeatureRecord();
    // The recorded keys for the current settings and swapchain size, prepared once on the frame slot;
    // each try is reported on stderr with its time.
    void PrepareRecordedDlssFeatures(const Wexor::GraphicsSettings& settings, VkExtent2D swapchainExtent,
                                     std::uint32_t frameSlot);
    // Rewrites the record when the live DLSS features changed since the last look.
    void StoreDlssFeatureRecord(VkExtent2D swapchainExtent);
    // A loaded record still awaits its one try.
    bool DlssRecordPending() const { return dlssRecord_.Pending(); }

private:
    void StoreNriPipelineCacheFile();
    void StoreVulkanPipelineCacheFile();

    VulkanReleaseQueue& releaseQueue_;
    Wexor::NriInteropContext& interop_;
    Wexor::NriPicaPipelineBridge& bridge_;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
    // The device header every pipeline cache file is checked against.
    RendererDuomar::VulkanPipelineCacheHeader pipelineCacheHeader_;
    DlssFeatureRecordKeeper dlssRecord_;
};

}  // namespace Frelk
