#pragma once
// The records of one frame of the Vulkan backend: what a frame slot records into, the per-frame state
// the frame cycle, presentation settings and legacy API share, and what the scene and effect passes read
// of the frame start's decisions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <vulkan/vulkan.h>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"

namespace Frelk {

// What one frame slot records into; reused once the slot's fence has passed.
struct FrameResources {
    BufferAllocation vertexArena;
    BufferAllocation uniformArena;
    std::uint64_t vertexBytesUsed = 0;
    std::uint64_t uniformBytesUsed = 0;
    // The slot's descriptor pools: the first always, further ones of the same sizes once a busy frame
    // has used up the earlier ones; all are reset together when the slot is reused.
    std::vector<VkDescriptorPool> descriptorPools;
    std::size_t descriptorPoolInUse = 0;
    std::uint32_t setsFromPoolInUse = 0;
    std::map<TextureDescriptorKey, VkDescriptorSet> descriptorSetCache;
    std::vector<std::uint64_t> queuedCompletions;
    std::vector<TextureRecord> deferredTextures;
    std::vector<BufferAllocation> retiredBuffers;  // uniform arenas replaced during the slot's frame
};

// The per-frame state the frame cycle, presentation settings and legacy API share.
struct FrameState {
    std::uint32_t frameSlot = 0;
    std::uint32_t imageIndex = 0;
    std::uint32_t frameNumber = 0;
    bool initialized = false;
    bool swapchainDirty = false;
    bool surfaceLost = false;
    bool frameActive = false;
    bool renderPassOpen = false;
    bool renderPassUsed = false;
    bool vsync = true;
    bool presentPending = false;
    bool presentationKnown = false;
    bool presentationHeld = false;
    std::array<float, 6> viewport{};  // x, y, width, height, min depth, max depth
    bool viewportValid = false;
    VkRect2D scissor{};
    bool scissorValid = false;
};

// What the scene and effect passes of the frame read of the frame start's decisions.
struct FrameEffectsState {
    bool historyValid = false;  // temporal anti-aliasing history may be used
    bool nativeFidelity = false;
    bool motionVectorsRequested = false;
    bool jitterEnabled = false;
    bool temporalHistoryWanted = false;  // a temporal effect needs motion history and fidelity is not native
    bool postProcessAntiAliasing = false;
    bool beforeUiAntiAliasing = false;
    bool upscalerUiOverlay = false;
    std::uint8_t auxiliaryAttachmentMask = 0;
    std::array<float, 2> jitter{};
    bool aoFlag = false;
    bool beforeUiSnapshotWanted = false;  // display transfers also copy the target's before-UI snapshot
    bool preUiCommitWanted = false;       // the scene is committed at the before-UI anchor
    bool preUiSceneCopyWanted = false;    // the scene is composed and copied at the before-UI anchor
};

}  // namespace Frelk
