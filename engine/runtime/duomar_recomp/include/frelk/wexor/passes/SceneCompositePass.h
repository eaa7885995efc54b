#pragma once
// The scene composite: one compute dispatch that applies ambient occlusion, the diffuse GI bounce,
// screen-space reflections and toon outlines (and the GI and AO debug views) to the scene colour, into
// the graph's RGBA16F image of effect resource 19. It works in its input colour's encoding (linear or
// sRGB-encoded) and its output keeps it.
//   - Initialize creates the layout, pipeline and linear sampler, no descriptor pool; Configure only
//     records the output binding (it allocates nothing and never waits).
//   - Descriptor sets come from per-slot blocks of 64 sets, grown when one frame needs more and handed
//     out again from the first set when the slot records its next frame serial (two frames in flight, so
//     the slot's previous sets are done); the blocks live until Shutdown.
//   - Initialize and Configure never throw: failures become UnavailableReason and a false answer.
//     Execute never throws and leaves no message, except "NRI scene composite descriptor allocation
//     failed".
//   - While a test scripted the pass, every answer comes from the script instead.
// Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;
struct ToonStyleSettings;

inline constexpr const char* kSceneCompositeShaderName = "wexor_scene_composite.comp";
// The sets one descriptor block of a frame slot holds.
inline constexpr std::uint32_t kSceneCompositeSetsPerBlock = 64;

// One image the scene composite reads, with its format.
struct SceneCompositeInput {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
};
// The twelve images in Execute's order: scene colour, AO visibility, filtered reflection, material guide,
// normal guide, transparent depth guide, ambient guide, depth guide, fog guide, outline geometry guide
// (unsigned), diffuse illumination, diffuse albedo guide.
inline constexpr std::size_t kSceneCompositeInputCount = 12;
using SceneCompositeInputs = std::array<SceneCompositeInput, kSceneCompositeInputCount>;

// What the composite blends, beside its twelve images.
struct SceneCompositeParameters {
    bool globalIlluminationRan = false;
    float globalIlluminationIntensity = 0.0f;
    bool ambientOcclusionBound = false;
    std::uint32_t mxaoView = 0;
    bool reflectionsBound = false;
    float reflectionStrength = 0.0f;
    std::uint32_t reflectionDebugView = 0;
    bool outlineActive = false;
    const ToonStyleSettings* toon = nullptr;
    SceneColorEncoding colorEncoding{};
};

// The push block of the shader, std430.
struct CompositeState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t ambientOcclusion = 0;
    std::uint32_t reflections = 0;
    float reflectionStrength = 0.0f;
    std::uint32_t reflectionDebug = 0;
    std::uint32_t outline = 0;
    std::uint32_t inputLinear = 0;
    float inverseSize[2] = {0.0f, 0.0f};
    float outlineWidth = 0.0f;
    float outlineDepthSensitivity = 0.0f;
    float outlineNormalSensitivity = 0.0f;
    float outlineSoftness = 0.0f;
    std::uint32_t reserved[2] = {0, 0};
    float outlineColor[3] = {0.0f, 0.0f, 0.0f};
    float outlineOpacity = 0.0f;
    std::uint32_t globalIllumination = 0;
    float diffuseIntensity = 0.0f;
    std::uint32_t globalIlluminationDebug = 0;
    std::uint32_t ambientOcclusionDebug = 0;
};
static_assert(sizeof(CompositeState) == 96, "the push block is 96 bytes");

// The push block of one Execute; `giDebugView` is the GI debug view in force (read only with GI on).
CompositeState BuildCompositeState(std::uint32_t width, std::uint32_t height,
                                   const SceneCompositeParameters& parameters, std::uint32_t giDebugView);

std::string BuildSceneCompositeComputeShader();

class SceneCompositePass {
public:
    SceneCompositePass();
    ~SceneCompositePass();
    SceneCompositePass(const SceneCompositePass&) = delete;
    SceneCompositePass& operator=(const SceneCompositePass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // `commandBuffer` is not recorded into: recording goes to the context's command buffer of the slot.
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                 const SceneCompositeInputs& inputs, const SceneCompositeParameters& parameters,
                 const EffectPassBarrierPlan& plan);
    // Forgets the output binding, extent and barrier records; the descriptor blocks stay.
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    SceneColorEncoding OutputEncoding() const;
    bool OutputOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: the script in force (none: the pass works as itself) and the calls it answered; what
    // the last Execute was given and the push block it recorded; the descriptor blocks of a slot parity
    // and how many of its sets the slot handed out in its current frame.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const { return script_.Calls(); }
    const SceneCompositeInputs& LastInputsForTesting() const { return lastInputs_; }
    const SceneCompositeParameters& LastParametersForTesting() const { return lastParameters_; }
    const CompositeState& LastStateForTesting() const;
    std::size_t DescriptorBlocksForTesting(std::uint32_t frameSlot) const;
    std::uint32_t DescriptorSetsUsedForTesting(std::uint32_t frameSlot) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    EffectPassScriptHolder script_;
    SceneCompositeInputs lastInputs_{};
    SceneCompositeParameters lastParameters_;
};

}  // namespace Frelk::Wexor
