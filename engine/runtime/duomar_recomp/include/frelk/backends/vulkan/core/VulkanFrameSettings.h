#pragma once
// What the frame start takes from the settings and keeps between frames: the rendering settings and
// their revision, the scene lighting environment, the frame's effect decisions, the feature requests the
// effect graph was last compiled for, the temporal jitter state and the history reset counts, the texture
// pack and material revisions seen, the applied resolution scale and PICA sample count, and the finished
// completions not yet handed out.
//
// The part decides, the backend acts: each step stores what it took and answers which histories the
// change voids, and the backend resets the passes that hold them (and then notes the reset here). Steps
// that act on the targets, the passes or the swapchain stay with the backend. Render thread only; nothing
// here touches the device or fails.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "frelk/backends/vulkan/FrameEffectDecisions.h"
#include "frelk/backends/vulkan/core/VulkanFrameState.h"
#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {
class GraphicsSettingsRuntime;
}  // namespace Frelk::Wexor

namespace Frelk {

// The histories a settings step voided.
struct FrameHistoryResets {
    bool resetTemporalHistory = false;
    bool invalidateShadowHistory = false;
};

// What the temporal state of a frame's decisions asks of the backend.
struct FrameTemporalChange {
    bool clearMotionHistory = false;    // no motion vectors this frame: the motion history goes
    bool resetTemporalHistory = false;  // no jitter this frame: the temporal history restarts
};

class VulkanFrameSettings {
public:
    // Compiles the effect graph for the frame's feature requests; Wexor::BuildPicaExtensionGraph unless
    // replaced.
    using EffectGraphBuilder =
        std::function<Wexor::CompiledEffectGraph(const RendererDuomar::PicaAttachmentFeatureRequests&)>;

    VulkanFrameSettings() = default;
    VulkanFrameSettings(const VulkanFrameSettings&) = delete;
    VulkanFrameSettings& operator=(const VulkanFrameSettings&) = delete;

    // The replaced runtime, else the process-wide one.
    Wexor::GraphicsSettingsRuntime& SettingsRuntime() const;

    // Stores the scene lighting; a change of what the lighting classifies as history-relevant voids the
    // histories it names.
    FrameHistoryResets TakeEnvironmentLighting(const RendererDuomar::PicaEnvironmentLighting& next);
    // Stores the settings and their revision. A shadow-relevant change voids the shadow history; a
    // temporal-relevant one voids the temporal history, except for the very first settings taken.
    FrameHistoryResets TakeRenderingSettings(Wexor::GraphicsSettings next, std::uint64_t revision);
    // Reconfigures the texture pack runtime once per settings revision and keeps its generation; answers
    // whether a new material revision under PBR surface lighting restarts the temporal history.
    bool ConfigureTexturePacks();
    // The temporal history or the shadow history was reset by the backend.
    void NoteTemporalHistoryReset();
    void NoteShadowHistoryInvalidation();

    // The effect graph compiled for these requests is the one in force.
    bool FeatureRequestsUnchanged(const RendererDuomar::PicaAttachmentFeatureRequests& requests) const {
        return featureRequestKeyValid_ && requests == featureRequestKey_;
    }
    void KeepFeatureRequests(const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
        featureRequestKey_ = requests;
        featureRequestKeyValid_ = true;
    }
    Wexor::CompiledEffectGraph BuildEffectGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests) const;

    // The frame's anti-aliasing and motion flags from its decisions.
    void ApplyFrameEffects(const FrameEffectDecisions& decisions);
    // The frame's jitter, AO flag and FXAA switch; answers which histories the backend clears.
    FrameTemporalChange ApplyTemporalState(const FrameEffectDecisions& decisions);

    Wexor::GraphicsSettingsRuntime* settingsRuntime_ = nullptr;  // the process-wide runtime unless replaced
    Wexor::GraphicsSettings renderingSettings_;
    std::uint64_t settingsRevision_ = 0;
    FrameEffectsState frameEffects_;
    RendererDuomar::PicaAttachmentFeatureRequests featureRequestKey_;
    bool featureRequestKeyValid_ = false;
    EffectGraphBuilder effectGraphBuilder_;
    std::uint64_t temporalFrameCounter_ = 0;
    std::uint64_t taaHistoryResets_ = 0;
    std::uint64_t shadowHistoryInvalidations_ = 0;
    RendererDuomar::PicaEnvironmentLighting environmentLighting_;
    bool waterReflectionsOnly_ = false;
    std::uint64_t texturePackRevision_ = 0;
    std::uint64_t texturePackGeneration_ = 0;
    std::uint64_t materialRevision_ = 0;
    float appliedResolutionScale_ = 1.0f;
    std::uint32_t sampleCount_ = 1;
    bool fxaaActive_ = false;
    std::vector<unsigned long long> readyCompletions_;
};

}  // namespace Frelk
