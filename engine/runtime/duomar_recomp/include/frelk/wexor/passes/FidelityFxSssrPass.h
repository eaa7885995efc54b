#pragma once
// The stochastic screen-space reflection pass. This build has no backend for it: Initialize fails with
// "FidelityFX SSSR support was not compiled" (or, when the interop context is unavailable, with the
// context's own reason), SetIblResources and Configure refuse, and Execute records nothing. Shutdown and
// the destructor return it to its constructed state ("FidelityFX SSSR is not initialized"). Nothing here
// creates a GPU object.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalViewState.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/EffectPassInputImage.h"
#include "frelk/wexor/passes/NormalSpacePass.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct EffectsSettings;

class FidelityFxSssrPass {
public:
    static constexpr const char* kNotInitializedReason = "FidelityFX SSSR is not initialized";
    static constexpr const char* kNotCompiledReason = "FidelityFX SSSR support was not compiled";
    static constexpr const char* kIblReason = "FidelityFX SSSR IBL resources are unavailable";

    FidelityFxSssrPass() = default;
    ~FidelityFxSssrPass();
    FidelityFxSssrPass(const FidelityFxSssrPass&) = delete;
    FidelityFxSssrPass& operator=(const FidelityFxSssrPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    // Records the environment cube (RGBA16F, 6 faces of `faceSize`, `mipCount` mips) and the BRDF table
    // (RG16F, `tableSize` square) when the pass is available and all five are given.
    bool SetIblResources(VkImage environmentCube, std::uint32_t faceSize, std::uint32_t mipCount, VkImage brdfTable,
                         std::uint32_t tableSize);
    bool Configure(std::uint64_t frameSerial, std::uint32_t width, std::uint32_t height,
                   const std::array<EffectPassInputImage, 5>& inputs);
    bool Execute(VkCommandBuffer commandBuffer, const TemporalViewState& temporal,
                 const PicaPerspectiveCameraState& camera, const EffectsSettings& settings, std::uint32_t frameSlot,
                 std::optional<PicaSurfaceCoordinates> coordinates = {});
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return available_; }
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    bool OutputOwnedByNri() const;
    bool FidelityFxBackendActive() const { return false; }
    bool IblResourcesConfigured() const {
        return environmentCube_.image != VK_NULL_HANDLE && brdfTable_.image != VK_NULL_HANDLE;
    }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return lastBarriers_; }
    const std::string& UnavailableReason() const { return reason_; }

private:
    struct IblImage {
        VkImage image = VK_NULL_HANDLE;
        VkImageCreateInfo description{};
    };
    // One set of screen-size resources with its NRI-owned output.
    struct Instance {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::array<EffectPassInputImage, 5> inputs{};
        std::uint64_t frameSerial = 0;
        VkImage output = VK_NULL_HANDLE;
        VkImageView outputView = VK_NULL_HANDLE;
        bool outputOwnedByNri = false;
    };

    const Instance* Selected() const { return selected_ ? &instances_[*selected_] : nullptr; }

    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    NriInteropContext* context_ = nullptr;
    bool available_ = false;
    std::string reason_ = kNotInitializedReason;
    EffectPassBarrierExecution lastBarriers_;
    IblImage environmentCube_;
    IblImage brdfTable_;
    std::vector<Instance> instances_;
    std::optional<std::size_t> selected_;
    // The normal guide in view space for the tracer; released with the screen resources.
    NormalSpacePass normalSpace_;
};

}  // namespace Frelk::Wexor
