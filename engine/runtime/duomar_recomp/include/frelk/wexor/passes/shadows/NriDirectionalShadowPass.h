#pragma once
// The one object that renders the map-based shadows of the enhanced renderer: the directional virtual
// shadow map of each target, the point-light cube faces and the directional light's contact shadows. It
// owns the caster layout, the receiver sampler, a uniform arena and descriptor sets per frame slot, and the
// per-target histories with their textures (NriDirectionalShadowTargets). Initialize fails with a reason
// and leaves nothing behind; the backend logs the reason and draws without these shadows.
// Render thread only; no locks.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/passes/shadows/PointShadowHistorySnapshot.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shadows/ShadowTargetKey.h"
#include "frelk/wexor/shadows/DirectionalShadowLightTelemetry.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowKeyframeTelemetry.h"

namespace Frelk::RendererDuomar {
struct PicaResolvedDrawRecord;
}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

class NriInteropContext;
class NriDirectionalShadowCasterPipelines;
class NativeSceneView;
class PicaSceneFrame;

// What one directional shadow map is rendered for: the frame, the target, the anchor's authorization, the
// settings, the environment's key light and the target's extent. The profiler-mark callback places a GPU
// mark (the contact passes place theirs through it).
struct NriDirectionalShadowExecuteDesc {
    std::uint32_t frameSlot = 0;
    std::uint64_t frameIndex = 0;
    RendererDuomar::ShadowTargetKey targetKey;  // the namespace and colour address of the target
    Renderer::ExtensionPassAuthorization authorization;
    Renderer::ExtensionSurfaceIdentity surfaceIdentity;
    DirectionalShadowSettings settings;        // the contact settings and their half-resolution byte inside
    std::array<float, 3> keyLightDirection{};  // toward the environment key light's source
    float keyLightIntensity = 0.0f;
    bool keyLightActive = false;        // the environment is enabled
    float nativeDirectStrength = 1.0f;  // of the game's own lights; 0 or less: no native-light shadow
    const RendererDuomar::PicaEnvironmentLighting* environment = nullptr;  // when enabled
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t jitterSequence = 0;  // the temporal frame counter while jitter is on, else 0
    std::function<void(const char* label)> profilerMark;
};

// What the point shadow maps are rendered for: the frame, the target, the anchor's authorization, the
// settings and a copy of the scene environment (its placed lights, point-light groups and native local
// strength).
struct NriPointShadowExecuteDesc {
    std::uint32_t frameSlot = 0;
    std::uint64_t frameIndex = 0;
    RendererDuomar::ShadowTargetKey targetKey;
    Renderer::ExtensionPassAuthorization authorization;
    Renderer::ExtensionSurfaceIdentity surfaceIdentity;
    PointShadowSettings settings;
    RendererDuomar::PicaEnvironmentLighting environment;
};

// Uniform slots and descriptor sets per frame slot, and the bytes of one uniform block.
inline constexpr std::uint32_t kDirectionalShadowArenaSlots = 2560;
inline constexpr std::uint32_t kDirectionalShadowUniformBytes = 128;

// The distance between uniform slots: the smallest multiple of the device's constant-buffer offset
// alignment (below 2 counts as 1) that holds one block.
std::uint32_t DirectionalShadowUniformStride(std::uint32_t constantBufferOffsetAlignment);

class NriDirectionalShadowPass {
public:
    NriDirectionalShadowPass();
    ~NriDirectionalShadowPass();
    NriDirectionalShadowPass(const NriDirectionalShadowPass&) = delete;
    NriDirectionalShadowPass& operator=(const NriDirectionalShadowPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;
    // Waits for the device, then drops every texture and history; layouts and arenas stay.
    void InvalidateScreenResources();
    // Forgets what every history rendered (the light or the settings changed); textures stay.
    void InvalidateHistory();

    // Renders the directional map of the desc's target from the casters of the view's scene frame into the
    // frame slot's command buffer and publishes the target's receiver state; true when it was published
    // for this frame. LastExecutionStage says how far a false execution got.
    bool ExecuteMap(const NriDirectionalShadowExecuteDesc& desc, const NativeSceneView& view,
                    const EffectPassBarrierPlan& plan);
    // Renders the cube faces of the point lights around the camera into the target's atlas, each light slot
    // only when its light or a caster touching it changed; true when the target's atlas is current for
    // this frame.
    bool ExecutePointMaps(const NriPointShadowExecuteDesc& desc, const NativeSceneView& view,
                          const EffectPassBarrierPlan& plan);

    // The latest history of that target usable at that frame serial; none when nothing usable was rendered.
    std::optional<NriDirectionalShadowHistorySnapshot> FindLatestHistory(std::uint64_t namespaceId,
                                                                         std::uint32_t colorAddress,
                                                                         std::uint64_t frameSerial) const;
    // The latest point-shadow atlas of that target usable at that frame; empty when none is.
    PointShadowHistorySnapshot FindLatestPointHistory(std::uint64_t keyIdentity, std::uint32_t keyValue,
                                                      std::uint64_t frameId) const;

    // The caster pipelines and room shells of the map; null while the pass is unavailable.
    NriDirectionalShadowCasterPipelines* CasterPipelines();

    // Whether contact shadows can be rendered on this device (R8 storage with linear filtering).
    bool ContactShadowsSupported() const;

    bool LastExecutionUsedNativeLight() const;
    std::uint32_t LastCasterCount() const;
    std::uint32_t LastAlphaCasterCount() const;
    const RendererDuomar::DirectionalShadowLightTelemetry& LastLightTelemetry() const;
    const RendererDuomar::VirtualShadowKeyframeTelemetry& LastKeyframeTelemetry() const;
    std::uint8_t LastExecutionStage() const;
    const EffectPassBarrierExecution& LastShadowMapBarrierExecution() const;
    const PointShadowTelemetry& LastPointTelemetry() const;

    using MapHook = std::function<bool(const NriDirectionalShadowExecuteDesc&)>;
    using PointHook = std::function<bool(const NriPointShadowExecuteDesc&)>;
    using HistoryLookup = std::function<std::optional<NriDirectionalShadowHistorySnapshot>(
        std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frameSerial)>;
    using PointHistoryLookup = std::function<PointShadowHistorySnapshot(std::uint64_t keyIdentity,
                                                                        std::uint32_t keyValue, std::uint64_t frameId)>;
    // Test hooks: each answers its call while set.
    void SetExecuteMapForTesting(MapHook hook) { mapHook_ = std::move(hook); }
    void SetExecutePointMapsForTesting(PointHook hook) { pointHook_ = std::move(hook); }
    void SetHistoryLookupForTesting(HistoryLookup lookup) { historyLookup_ = std::move(lookup); }
    void SetPointHistoryLookupForTesting(PointHistoryLookup lookup) { pointHistoryLookup_ = std::move(lookup); }
    // Binds one caster record into the next uniform slot of the frame slot, as a layout preparation does;
    // the slot's cursor and per-frame descriptor count afterwards show whether anything was written.
    struct CasterBindingForTesting {
        bool bound = false;
        std::uint32_t cursor = 0;
        std::size_t perFrameDescriptors = 0;
    };
    CasterBindingForTesting BindCasterForTesting(std::uint32_t frameSlot, const PicaSceneFrame& sceneFrame,
                                                 const RendererDuomar::PicaResolvedDrawRecord& record);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    MapHook mapHook_;
    PointHook pointHook_;
    HistoryLookup historyLookup_;
    PointHistoryLookup pointHistoryLookup_;
};

}  // namespace Frelk::Wexor
