#pragma once
// The reflection material resolve: one compute dispatch that weighs a reflection radiance image by each
// pixel's material (reflectivity, roughness, encoded reflection weight), the view angle and the split-sum
// BRDF table into the graph's RGBA16F reflection image (effect resource 14), optionally filling only the
// misses of a screen-space result already stored there. ClearOutput leaves zero reflections instead, so
// the graph's image is never left undefined when the chain cannot run.
//   - Initialize creates the layout, pipeline, linear sampler and the storage-clear binding; Configure
//     takes the graph's output and (waiting for recorded work when it replaces one) a pool of two sets.
//   - Every failure sets UnavailableReason and answers false; a failed Execute leaves the output as it was
//     unless its write transition was already recorded.
//   - While a test scripted the pass, every answer comes from the script instead.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;
struct PicaPerspectiveCameraState;

inline constexpr const char* kReflectionMaterialResolveShaderName = "wexor_reflection_material_resolve.comp";

// The push block of the shader, std430.
struct ResolveState {
    float inverse_projection[16] = {};  // column-major
    std::uint32_t extent[2] = {0, 0};
    float roughness_bias = 0.0f;
    std::uint32_t surface_orientation = 0;  // 2 x code + 1 when an orientation is given, else 0
    std::uint32_t fill_screen_space_misses = 0;
    float fallback_scale = 0.0f;
    std::uint32_t output_srgb = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(ResolveState) == 96, "the resolve push block is 96 bytes");

// Bindings: 0 radiance, 1 normal guide, 2 material guide, 3 BRDF table (sampled), 4 the output (storage,
// read and written), 5 the sampler.
std::string BuildReflectionMaterialResolveComputeShader();

class ReflectionMaterialResolvePass {
public:
    ReflectionMaterialResolvePass();
    ~ReflectionMaterialResolvePass();
    ReflectionMaterialResolvePass(const ReflectionMaterialResolvePass&) = delete;
    ReflectionMaterialResolvePass& operator=(const ReflectionMaterialResolvePass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // `orientation`: bit 8 marks a surface orientation code in bits 0..6; `fill`: bit 0 fills the misses of
    // a screen-space result, the upper 32 bits hold the fallback scale's float bits; `outputSrgb`: bit 0
    // encodes the filled radiance as sRGB.
    bool Execute(std::uint32_t frameSlot, VkImage radiance, VkFormat radianceFormat, VkImage normalGuide,
                 VkFormat normalFormat, VkImage materialGuide, VkFormat materialFormat, float roughnessBias,
                 VkImage brdfLut, VkFormat brdfFormat, const PicaPerspectiveCameraState& camera,
                 const EffectPassBarrierPlan& plan, std::uint32_t orientation, std::uint64_t fill,
                 std::uint64_t outputSrgb);
    // Leaves zero reflections in the configured output, ending in the plan's final access.
    bool ClearOutput(std::uint32_t frameSlot, const EffectPassBarrierPlan& plan);
    // Forgets the output and its descriptor sets without waiting: callers make sure the GPU is done.
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    bool OutputOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: while a script is set it answers in place of the pass (see EffectPassScriptHolder); the
    // calls it answered; the push block of the last recorded Execute.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const { return script_.Calls(); }
    const ResolveState& LastStateForTesting() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    EffectPassScriptHolder script_;
};

}  // namespace Frelk::Wexor
