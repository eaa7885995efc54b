#pragma once
// Once a frame, the two screen images the temporal passes read: the motion image (effect resource 16,
// RGBA16F: motion to the previous frame's UV, disocclusion, reactive) and the reactive mask (resource 17,
// R16F). Motion comes from reprojecting the scene depth with the camera unless the draw that covered the
// pixel wrote its own into the rigid motion guide; reactivity is the material guide's alpha. One compute
// dispatch recorded through NRI on the frame slot's command buffer.
//   - The per-frame values travel in a 208-byte uniform buffer per frame slot, written through its
//     persistent mapping, so the CPU never writes a buffer the GPU may read for the other frame.
//   - Both descriptor sets are written whole by Configure (which waits for recorded work before it
//     replaces a configuration); Execute updates no descriptor.
//   - Initialize and Configure never throw: failures become UnavailableReason and a false answer. Execute
//     never throws and leaves no message: its refusals are per frame.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/DepthConvention.h"
#include "frelk/wexor/passes/EffectPassInputImage.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;
struct PicaPerspectiveCameraState;
struct TemporalViewHistory;

inline constexpr const char* kMotionVectorShaderName = "wexor_motion_vectors.comp";

// The shader's uniform block, std140; matrices column-major.
struct MotionState {
    float inverseCurrentWorldToClip[16] = {};
    float previousWorldToClip[16] = {};
    float eye[4] = {};
    float forward[4] = {};
    float depthState[4] = {};      // near, far, convention, history valid (1 or 0)
    float jitterState[4] = {};     // current jitter xy, previous jitter zw, in UV units
    std::uint32_t extent[4] = {};  // width, height, surface orientation code, 0
};
static_assert(sizeof(MotionState) == 208, "the uniform block is 208 bytes");

// 0 without surface coordinates, else 1 + 2v: bit 0 the quarter turn, bit 1 the mirrored axis.
std::uint32_t MotionSurfaceOrientationCode(std::optional<PicaSurfaceCoordinates> coordinates);

std::string BuildMotionVectorComputeShader();

class MotionVectorPass {
public:
    MotionVectorPass();
    ~MotionVectorPass();
    MotionVectorPass(const MotionVectorPass&) = delete;
    MotionVectorPass& operator=(const MotionVectorPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& motion,
                   const NriEffectGraphTransientImageBinding& reactive, EffectPassInputImage depth,
                   EffectPassInputImage materialGuide, EffectPassInputImage rigidMotionGuide);
    // `commandBuffer` is not recorded into: recording goes to the context's command buffer of the slot.
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, const TemporalViewHistory& view,
                 const PicaPerspectiveCameraState& camera, DepthConvention convention,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    VkImage ReactiveImage() const;
    VkImageView ReactiveView() const;
    bool OutputsOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hook: refuses every Execute before it records, standing in for the per-frame refusals the
    // display graph cannot provoke (a failed barrier batch) in the tests of its outcomes.
    void RefuseExecutesForTesting(bool refuse);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
