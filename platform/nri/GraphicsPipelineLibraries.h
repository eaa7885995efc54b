#pragma once
// Graphics pipelines linked from four cached pipeline libraries (vertex input interface, pre-rasterisation
// shaders, fragment shader, fragment output interface), each keyed by exactly the state that belongs to
// it, so pipelines sharing a part create it once and later pipelines pay only for the link. One instance
// lives in each pipeline layout, because the shader parts depend on the layout. Values the pipeline sets
// dynamically are normalised out of the keys so that pipelines differing only in them share parts.
//
// Refuses (VK_ERROR_FEATURE_NOT_PRESENT, counted as a rejection) every create info outside the one shape
// it handles: dynamic rendering, one vertex and one fragment stage, no tessellation, depth bias, sample
// shading, rasteriser discard or extension structures, dynamic viewport and scissor. Thread-safe: library
// creation and the link run outside the lock; a call needing a part another call is creating waits for it.
#include <vulkan/vulkan.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kestrowe_nri {

struct ProgramBytes {
    const void* bytes = nullptr;  // SPIR-V
    std::size_t size = 0;         // in bytes
};

class GraphicsPipelineLibraries {
public:
    static constexpr std::size_t kPartNum = 4;
    static constexpr std::size_t kMaxEntriesPerPart = 128;

    struct Statistics {
        std::array<std::uint64_t, kPartNum> created{};
        std::array<std::uint64_t, kPartNum> reused{};
        std::array<std::uint64_t, kPartNum> creationNs{};
        std::uint64_t links = 0;
        std::uint64_t linkNs = 0;
        std::uint64_t longestLinkNs = 0;
        std::uint64_t rejected = 0;
    };

    // `programs` holds one entry per stage of the create info, in its stage order.
    static bool Supported(const VkGraphicsPipelineCreateInfo& info, const ProgramBytes* programs);
    // The part (0..3) whose library owns a dynamic state, or -1 for states no part may own.
    static int DynamicPart(VkDynamicState state);

    // The id of SPIR-V words: equal words give equal ids wherever they are stored. Ids count from 1 in
    // order of first sight. Called by Create under the lock; callers outside Create must not race it.
    std::uint64_t Program(ProgramBytes program);

    // VK_ERROR_FEATURE_NOT_PRESENT for an unsupported create info, else the error of a failed part (in
    // the order 3, 2, 1, 0), else the result of the link, which writes `*out`.
    VkResult Create(VkDevice device, PFN_vkCreateGraphicsPipelines create, PFN_vkDestroyPipeline destroy,
                    const VkAllocationCallbacks* allocator, VkPipelineCache cache,
                    const VkGraphicsPipelineCreateInfo& info, const ProgramBytes* programs, VkPipeline* out);

    // Prints the statistics when anything was linked or rejected, then destroys every cached library and
    // forgets the programs. The statistics are kept.
    void Clear(VkDevice device, PFN_vkDestroyPipeline destroy, const VkAllocationCallbacks* allocator);

    Statistics Stats() const;
    std::size_t CachedParts(std::size_t part) const;

private:
    using Key = std::vector<std::uint64_t>;
    struct Entry {
        VkPipeline library = VK_NULL_HANDLE;
        std::uint32_t users = 0;
        std::uint64_t stamp = 0;
        bool ready = false;
        VkResult result = VK_SUCCESS;
    };
    using PartCache = std::map<Key, Entry>;

    void Release(PartCache::iterator entry, std::size_t part, VkDevice device, PFN_vkDestroyPipeline destroy,
                 const VkAllocationCallbacks* allocator);

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::array<PartCache, kPartNum> parts_;
    std::map<std::vector<std::uint32_t>, std::uint64_t> programs_;
    std::uint64_t clock_ = 0;
    Statistics stats_;
};

}  // namespace kestrowe_nri
