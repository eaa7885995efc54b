#pragma once
// The state of the NRI scanout pass, shared by its lifecycle (NriPicaScanoutPass.cpp) and its draw
// (NriPicaScanoutExecute.cpp).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"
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
    // One pipeline per effect variant (PicaScanoutEffectVariantIndex): the all-off one is built with its
    // target, the others on the first draw that needs them.
    using Pipelines = std::array<nri::Pipeline*, kPicaScanoutEffectVariantCount>;

    nri::PipelineLayout* layout = nullptr;
    Pipelines basePipelines{};
    Pipelines overlayPipelines{};
    nri::Descriptor* sampler = nullptr;
    VkFormat offscreenFormat = VK_FORMAT_UNDEFINED;
    Pipelines offscreenPipelines{};
    std::array<Ring, 2> rings;

    bool Fail(std::string text) {
        reason = std::move(text);
        return false;
    }
    bool CreateLayout(nri::Device& nriDevice);
    bool CreateSampler(nri::Device& nriDevice);
    bool CreateRings(nri::Device& nriDevice);
    bool BuildTarget(bool offscreen, VkFormat format);
    // The target's pipeline of the variant, built when missing; null when it cannot be built.
    nri::Pipeline* VariantPipeline(bool offscreen, bool overlay, std::uint32_t variant);
    nri::Pipeline* CreatePipeline(nri::Format format, const std::vector<std::uint32_t>& vertex,
                                  const std::vector<std::uint32_t>& fragment, bool blend);
    void DestroyPipeline(nri::Pipeline*& pipeline);
    void DestroyPipelines(Pipelines& pipelines);
    void ResetRings();
};

}  // namespace Frelk::Wexor
