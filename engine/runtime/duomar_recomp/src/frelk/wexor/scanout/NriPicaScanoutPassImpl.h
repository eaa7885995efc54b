#pragma once
// The state of the NRI scanout pass, shared by its lifecycle (NriPicaScanoutPass.cpp) and its draw
// (NriPicaScanoutExecute.cpp).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

inline constexpr const char* kNriScanoutNotInitialized = "NRI PICA scanout is not initialized";
inline constexpr std::uint32_t kNriScanoutSetsPerSlot = 8;

struct NriPicaScanoutPass::Impl {
    // One frame-slot parity's descriptor ring.
    struct Ring {
        nri::DescriptorPool* pool = nullptr;
        std::array<nri::DescriptorSet*, kNriScanoutSetsPerSlot> sets{};
        std::uint64_t lastSerial = ~std::uint64_t{0};
        std::uint32_t used = 0;
    };

    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    VkFormat swapchainFormat = VK_FORMAT_UNDEFINED;
    ResourceStateTracker tracker;
    EffectPassBarrierExecution lastExecution;
    std::string reason = kNriScanoutNotInitialized;
    bool solidDebugFill = false;
    const nri::CoreInterface* core = nullptr;
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* basePipeline = nullptr;
    nri::Pipeline* overlayPipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    VkFormat offscreenFormat = VK_FORMAT_UNDEFINED;
    nri::Pipeline* offscreenPipeline = nullptr;
    std::array<Ring, 2> rings;

    bool Fail(std::string text) {
        reason = std::move(text);
        return false;
    }
    bool CreateLayout(nri::Device& nriDevice);
    bool CreateSampler(nri::Device& nriDevice);
    bool CreateRings(nri::Device& nriDevice);
    bool BuildTarget(bool offscreen, VkFormat format);
    nri::Pipeline* CreatePipeline(nri::Format format, const std::vector<std::uint32_t>& vertex,
                                  const std::vector<std::uint32_t>& fragment, bool blend);
    void DestroyPipeline(nri::Pipeline*& pipeline);
    void ResetRings();
};

}  // namespace Frelk::Wexor
