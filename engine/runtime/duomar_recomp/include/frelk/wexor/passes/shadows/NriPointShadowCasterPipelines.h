#pragma once
// The graphics pipelines the point shadow maps draw their casters with: the game's vertex program with
// the cube-face transform spliced in, the depth-only or alpha-cut fragment program, no culling (a face
// sees casters from every side) and a slope-scaled depth bias. One pipeline per key, built once; a key
// whose build failed is never tried again. A cache and failed set of their own, beside the directional
// ones. Everything lives until Destroy. Render thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

class NriInteropContext;

inline constexpr std::uint64_t kPointCasterPipelineBasis = 0x504f494e54534844ull;  // "POINTSHD"
inline constexpr float kPointCasterDepthBiasSlope = 2.0f;

// FNV-1a 64 from "POINTSHD" over the vertex program id, the topology byte, the vertex layout id and, with
// the alpha caster program, the fragment program id.
std::uint64_t PointShadowCasterPipelineKey(const RendererDuomar::PicaResolvedDrawRecord& record);

class NriPointShadowCasterPipelines {
public:
    NriPointShadowCasterPipelines() = default;
    ~NriPointShadowCasterPipelines() { Destroy(); }
    NriPointShadowCasterPipelines(const NriPointShadowCasterPipelines&) = delete;
    NriPointShadowCasterPipelines& operator=(const NriPointShadowCasterPipelines&) = delete;

    void Bind(NriInteropContext& context, const nri::CoreInterface& core, nri::Device& device,
              nri::PipelineLayout& casterLayout);
    // Destroys every pipeline and forgets the failed keys; the device must be idle.
    void Destroy();

    // The draw's point caster pipeline, or null when this state cannot be drawn as a point caster.
    nri::Pipeline* GetOrCreate(const RendererDuomar::PicaResolvedDrawRecord& record);

    std::size_t PipelineCount() const { return pipelines_.size(); }
    std::size_t FailedKeyCount() const { return failedKeys_.size(); }

private:
    nri::Pipeline* Build(const RendererDuomar::PicaResolvedDrawRecord& record);

    NriInteropContext* context_ = nullptr;
    std::optional<nri::CoreInterface> core_;
    nri::Device* device_ = nullptr;
    nri::PipelineLayout* layout_ = nullptr;
    std::unordered_map<std::uint64_t, nri::Pipeline*> pipelines_;
    std::unordered_set<std::uint64_t> failedKeys_;
};

}  // namespace Frelk::Wexor
