#pragma once
// The combined adaptive-compute ambient-occlusion pass. This build has no backend for it: its reason is
// "FidelityFX CACAO support was not compiled into this build" from construction on, Initialize forgets
// what it was given and fails, and Configure and Execute refuse. Nothing here creates a GPU object.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"

namespace Frelk::Wexor {

class NriInteropContext;
// The settings the graphics settings hand to Configure; no field is read in this build.
struct CacaoSettings {};

class CacaoPass {
public:
    static constexpr const char* kNotCompiledReason = "FidelityFX CACAO support was not compiled into this build";

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImageView depthView, VkImageView normalView,
                   const CacaoSettings& settings);
    bool Execute(VkCommandBuffer commandBuffer, const std::array<float, 16>& matrix,
                 const EffectPassBarrierPlan& barriers, std::optional<PicaSurfaceCoordinates> coordinates = {});
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return false; }
    VkImage OutputImage() const { return outputImage_; }
    VkImageView OutputView() const { return outputView_; }
    // Whether the interop context owns the output image; false without a context.
    bool OutputOwnedByNri() const;
    // 1 is the PICA normal guide; nothing sets it in this build.
    std::uint8_t NormalSource() const { return normalSource_; }
    bool UsesPicaNormalGuide() const { return normalSource_ == 1; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return lastBarriers_; }
    const std::string& UnavailableReason() const { return reason_; }

private:
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    NriInteropContext* context_ = nullptr;
    VkImage outputImage_ = VK_NULL_HANDLE;
    VkImageView outputView_ = VK_NULL_HANDLE;
    bool outputOwned_ = false;
    std::uint8_t normalSource_ = 0;
    EffectPassBarrierExecution lastBarriers_;
    std::string reason_ = kNotCompiledReason;
};

}  // namespace Frelk::Wexor
