#pragma once
// Temporal anti-aliasing: the frame's colour resolved against the previous frame's result. The history is
// reprojected with the motion image, clamped to the current 3 x 3 neighbourhood and blended in mostly
// where the neighbourhood has contrast, then the result is sharpened slightly. The pass owns two RGBA16F
// history images that alternate by frame parity (the serial, not the slot: two Executes of one frame write
// the same image), tracks their states itself, and the written one is the graph's TAA colour.
//   - Initialize and Configure never throw: every failure becomes UnavailableReason and a false answer.
//   - Configure takes a plain extent; a new one waits for recorded GPU work before the histories are
//     re-created, and starts without history.
//   - Execute never throws and allocates nothing; its failures answer false without a message. One that
//     fails after its first barrier batch leaves the histories in the recorded states and the history of
//     the current parity as valid as it was.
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

namespace Frelk::Wexor {

class NriInteropContext;

inline constexpr const char* kTemporalAaShaderName = "wexor_temporal_aa.comp";

// The push block of the shader, std430.
struct TemporalPush {
    std::uint32_t extent[2] = {0, 0};
    float inverseExtent[2] = {0.0f, 0.0f};
    float historyWeight = 0.0f;
    float clampExpansion = 0.0f;
    float sharpness = 0.0f;
    std::uint32_t historyValid = 0;
};
static_assert(sizeof(TemporalPush) == 32, "the push block is 32 bytes");

std::string BuildTemporalAaComputeShader();

// The shader's history weight on the CPU, without the on-screen test and the edge support.
float TemporalHistoryWeight(float historyWeight, float disocclusion, float reactive, bool historyValid);

class TemporalAaPass {
public:
    TemporalAaPass();
    ~TemporalAaPass();
    TemporalAaPass(const TemporalAaPass&) = delete;
    TemporalAaPass& operator=(const TemporalAaPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(std::uint32_t width, std::uint32_t height);
    // `commandBuffer` is not recorded into: recording goes to the context's command buffer of the slot.
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImage current,
                 VkFormat currentFormat, VkImage motion, VkFormat motionFormat, std::uint32_t motionWidth,
                 std::uint32_t motionHeight, bool historyAllowed, float historyWeight, float clampExpansion,
                 float sharpness, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
    void ResetHistory();
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    std::array<VkImage, 2> OutputImages() const;
    SceneColorEncoding OutputEncoding() const;
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    bool HistoryUsedLastExecute() const;
    bool HistoryOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: while a script is set it answers in place of the pass (see EffectPassScriptHolder); the
    // calls it answered.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
