#pragma once
// The graphics pipelines the directional shadow map draws its casters with, and the uploaded room shadow
// shells. Casters are drawn with the game's own vertex programs, so one pipeline exists per distinct
// caster state: keyed by NriDirectionalShadowCasterRules, built once, and a key whose build failed is
// never tried again (its casters are dropped every frame instead of compiling every frame). The room
// shells share the cache through their own key family. Everything lives until Destroy.
// Shell buffers unused for more than two frames go to the release list of the frame slot being recorded
// and are destroyed when that slot comes round again. Render thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/DirectionalShadowFramePlan.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

class NriInteropContext;

inline constexpr std::uint32_t kRoomShadowShellVertexStride = 20;

class NriDirectionalShadowCasterPipelines {
public:
    // One uploaded shell: a host-visible vertex buffer of its non-indexed triangle list.
    struct ShellGpu {
        nri::Buffer* buffer = nullptr;
        std::uint32_t vertexCount = 0;
        std::uint64_t lastUsedFrame = 0;
    };

    NriDirectionalShadowCasterPipelines() = default;
    ~NriDirectionalShadowCasterPipelines() { Destroy(); }
    NriDirectionalShadowCasterPipelines(const NriDirectionalShadowCasterPipelines&) = delete;
    NriDirectionalShadowCasterPipelines& operator=(const NriDirectionalShadowCasterPipelines&) = delete;

    // The interop context compiles the shaders and lends its pipeline cache; `casterLayout` is the pass's.
    void Bind(NriInteropContext& context, const nri::CoreInterface& core, nri::Device& device,
              nri::PipelineLayout& casterLayout);
    // Destroys every pipeline and buffer, the released ones too, and forgets the failed keys; the device
    // must be idle.
    void Destroy();

    // The caster pipeline of the draw under the plan (the contact-depth variant draws reversed depth
    // without bias), or null when this state cannot be drawn as a caster.
    nri::Pipeline* GetOrCreatePipeline(const RendererDuomar::PicaResolvedDrawRecord& record,
                                       const DirectionalShadowFramePlan& plan, bool contactDepth);
    // The pipeline every room shell is drawn with under the plan's depth bias, or null.
    nri::Pipeline* ShellPipeline(const DirectionalShadowFramePlan& plan);
    // The shell's uploaded vertices, marked used in that frame; null for a shell without triangles or a
    // failed upload. Expires the buffers last used more than two frames earlier first.
    const ShellGpu* ShellBuffer(const RendererDuomar::RoomShadowShell& shell, std::uint64_t frameId);

    // The frame slot about to be recorded: what it released one round ago is destroyed, and later
    // releases join it.
    void BeginFrameSlot(std::uint32_t slot);

    std::size_t PipelineCount() const { return pipelines_.size(); }
    std::size_t FailedKeyCount() const { return failedKeys_.size(); }
    // Pipeline builds attempted: a key found in the cache or among the failed keys attempts none.
    std::uint64_t BuildAttempts() const { return buildAttempts_; }
    std::size_t ShellBufferCount() const { return shells_.size(); }
    std::size_t ReleasedBufferCount() const;

private:
    // The shell's identity: its room, variant and content digest.
    using ShellKey = std::tuple<std::uint64_t, bool, std::uint64_t>;
    static constexpr std::uint32_t kReleaseSlots = 2;

    nri::Pipeline* Lookup(std::uint64_t key, bool& known) const;
    nri::Pipeline* Remember(std::uint64_t key, nri::Pipeline* pipeline);
    nri::Pipeline* BuildCasterPipeline(const RendererDuomar::PicaResolvedDrawRecord& record,
                                       const DirectionalShadowFramePlan& plan, bool contactDepth);
    nri::Pipeline* BuildShellPipeline(const DirectionalShadowFramePlan& plan);
    void ReleaseBuffer(nri::Buffer* buffer);

    NriInteropContext* context_ = nullptr;
    std::optional<nri::CoreInterface> core_;  // a copy: the context may clear its table first
    nri::Device* device_ = nullptr;
    nri::PipelineLayout* layout_ = nullptr;
    std::unordered_map<std::uint64_t, nri::Pipeline*> pipelines_;
    std::unordered_set<std::uint64_t> failedKeys_;
    std::uint64_t buildAttempts_ = 0;
    std::map<ShellKey, ShellGpu> shells_;
    std::array<std::vector<nri::Buffer*>, kReleaseSlots> released_;
    std::uint32_t slot_ = 0;
};

}  // namespace Frelk::Wexor
