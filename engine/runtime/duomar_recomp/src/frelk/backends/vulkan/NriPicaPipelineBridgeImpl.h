#pragma once
// The state of the NRI PICA pipeline bridge, shared by its two source files; replaced wholesale on
// shutdown.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"

namespace Frelk::RendererDuomar {

struct NriPicaPipelineBridge::Impl {
    struct DescriptorPoolBlock {
        nri::DescriptorPool* pool = nullptr;
        std::vector<nri::DescriptorSet*> sets;
    };
    struct FrameDescriptors {
        std::vector<DescriptorPoolBlock> pools;
    };

    Impl();
    bool CreateLayout();
    bool AddDescriptorPool(FrameDescriptors& frame);
    void DestroyFrameDescriptors(FrameDescriptors& frame);
    void TracePipelineCreation(const NriPicaGraphicsPipelineDesc& desc, bool libraries,
                               std::uint64_t nanoseconds) const;

    // Guards the statistics; never held together with the cache lock.
    mutable std::mutex statisticsMutex;
    NriPicaPipelineStatistics statistics;
    mutable std::mutex cacheMutex;
    nri::PipelineCache* cache = nullptr;
    bool cacheInitialized = false;

    NriPicaInterop* interop = nullptr;
    // The interop's table as it was at initialisation: what was made with it is destroyed with it.
    const nri::CoreInterface* core = nullptr;
    std::string reason;
    std::unordered_map<VkPipeline, nri::Pipeline*> wrapped;
    nri::PipelineLayout* layout = nullptr;
    std::vector<FrameDescriptors> frames;

    bool ownedDraws = false;
    bool ownedUploads = false;
    bool allLibraries = false;
    bool librariesOrAll = false;
    std::uint32_t descriptorSetsPerPool = 0;
};

}  // namespace Frelk::RendererDuomar
