#pragma once
// The first pass of the colour chain: the scene colour the PICA path rendered, sRGB-encoded or already
// linear, point-resampled into the graph's RGBA16F linear working colour (effect resource 18), decoded
// from sRGB when it was encoded. One compute dispatch recorded through NRI on the frame slot's command
// buffer; one descriptor set per frame slot.
//   - Initialize and Configure never throw: every failure becomes UnavailableReason and a false answer.
//     A failed Initialize keeps what it created until the next Shutdown (every Initialize starts there).
//   - Configure refuses a binding outside the output contract and changes nothing; the same image,
//     extent and tracker again is free; anything else waits for recorded GPU work before replacing.
//   - Execute never throws; each failure names its step in UnavailableReason, success clears it.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/LinearSceneColorPolicy.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;

inline constexpr const char* kLinearSceneColorShaderName = "wexor_linear_scene_color.comp";

// The push block of the shader, std430.
struct LinearSceneColorState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t decodeSrgb = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(LinearSceneColorState) == 16, "the push block is 16 bytes");

std::string BuildLinearSceneColorComputeShader();

class LinearSceneColorPass {
public:
    LinearSceneColorPass();
    ~LinearSceneColorPass();
    LinearSceneColorPass(const LinearSceneColorPass&) = delete;
    LinearSceneColorPass& operator=(const LinearSceneColorPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // `commandBuffer` is not recorded into: recording goes to the context's command buffer of the slot.
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, VkImage source, VkFormat sourceFormat,
                 std::uint32_t sourceWidth, std::uint32_t sourceHeight, SceneColorEncoding encoding,
                 const EffectPassBarrierPlan& plan);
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
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    bool DecodedSrgbLastExecute() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
