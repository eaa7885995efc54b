#pragma once
// Hi-Z screen-space reflections and water: the graph's RGBA16F reflection image (colour, confidence in
// alpha) in two compute dispatches recorded through NRI on the frame slot's command buffer. The trace
// marches each reflecting pixel's ray against the Hi-Z pyramid into a private scratch image; the filter
// smooths the raw hits bilaterally into the graph output. Both also find the water of the block and the
// height map, ripple and weigh it, and (when the medium asks) compose the finished water.
//   - Initialize creates the shared layout, both pipelines, a linear and a nearest sampler and, per frame
//     slot, a mapped water uniform buffer and a mapped 4 MiB water map buffer; a failure names itself in
//     UnavailableReason (the context's own reason while it is unavailable).
//   - Configure takes the arena's binding and the four input images. Only another colour image keeps the
//     rest: its descriptor sets are reused, or added while fewer than four colour images are known; a
//     fifth waits for recorded GPU work and rebuilds everything, as does any other change.
//   - Execute copies the water block into the slot's buffer and the map once per map serial and slot (a
//     map that is not 512 cells a side is never copied: the slot keeps its previous copy). It never throws
//     and sets no reason; it refuses an invalid plan, a missing or unusable entry, an unconfigured pass,
//     unmapped buffers or a missing command buffer.
// Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"
#include "frelk/wexor/passes/HiZWaterUniforms.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;
struct PicaPerspectiveCameraState;
struct EffectsSettings;

class HiZReflectionPass {
public:
    HiZReflectionPass();
    ~HiZReflectionPass();
    HiZReflectionPass(const HiZReflectionPass&) = delete;
    HiZReflectionPass& operator=(const HiZReflectionPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage color, VkFormat colorFormat, VkImage hiz,
                   VkFormat hizFormat, VkImage normalGuide, VkFormat normalFormat, VkImage materialGuide,
                   VkFormat materialFormat);
    // `commandBuffer` is not recorded into: recording goes to the context's command buffer of the slot.
    // `mapSerial` names the map's contents: the same serial is not copied again into a slot.
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint32_t hizMipCount,
                 const PicaPerspectiveCameraState& camera, const EffectsSettings& settings,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates,
                 const HiZWaterUniforms& water, const RendererDuomar::PicaWaterMap* map, std::uint64_t mapSerial);
    // Drops every screen resource without waiting: callers make sure the GPU is done with them.
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    // Both the scratch and the output image belong to the interop context.
    bool OutputsOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: while a script is set it answers in place of the pass (see EffectPassScriptHolder); the
    // calls it answered; the scratch image; how many colour images have descriptor sets; how often the
    // water map was copied; the slot's mapped copy of the map (null before Initialize).
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const;
    VkImage ScratchImageForTesting() const;
    std::uint32_t ColorSetCountForTesting() const;
    std::uint32_t MapUploadsForTesting() const;
    const std::array<float, 4>* MappedWaterMapForTesting(std::uint32_t frameSlot) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
