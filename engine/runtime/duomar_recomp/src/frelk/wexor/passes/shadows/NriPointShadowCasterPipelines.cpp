/*
 * Builds and caches the graphics pipelines that draw shadow casters into point shadow faces.
 * GetOrCreate hashes the parts of a draw record that select a pipeline, looks the key up and calls
 * Build on a miss; a key whose build fails is remembered and not tried again until Destroy or
 * Bind. Bind must come first, because it supplies the device, the interface and the layout that
 * Build uses.
 */
#include "frelk/wexor/passes/shadows/NriPointShadowCasterPipelines.h"

#include <exception>
#include <string>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"
#include "frelk/wexor/passes/shadows/NriShadowCasterPipelineParts.h"
#include "frelk/wexor/shaders/PicaShadowCasterShaders.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"

namespace Frelk::Wexor {

namespace {

constexpr std::uint64_t kPointKeyPrime = 0x100000001b3ull;

// Xor first, then multiply, as in FNV-1a, so the order of the bytes affects the result.
std::uint64_t KeyByte(std::uint64_t hash, std::uint8_t value) {
    return (hash ^ value) * kPointKeyPrime;
}

// Feeds eight bytes, lowest first, whatever the value: 0x0102 goes in as 02, 01 and six zeros. The
// fixed length keeps neighbouring fields from running together.
std::uint64_t KeyValue(std::uint64_t hash, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
        hash = KeyByte(hash, static_cast<std::uint8_t>(value >> (8 * byte)));
    }
    return hash;
}

bool UsesPointAlphaProgram(const RendererDuomar::PicaResolvedDrawRecord& record) {
    return DirectionalShadowCasterAlphaTested(record) && UsesAlphaCasterProgram(record);
}

}  // namespace

// Whatever Build starts to read from the record and changes the drawn depth has to enter this key,
// or two different draws would share one pipeline.
std::uint64_t PointShadowCasterPipelineKey(const RendererDuomar::PicaResolvedDrawRecord& record) {
    std::uint64_t hash = kPointCasterPipelineBasis;
    hash = KeyValue(hash, record.effectiveVertexProgram != nullptr ? record.effectiveVertexProgram->identity : 0);
    hash = KeyByte(hash, static_cast<std::uint8_t>(record.resolvedMaterialState.topology));
    hash = KeyValue(hash, record.vertexLayout != nullptr ? record.vertexLayout->identity : 0);
    // Opaque casters leave the fragment program out, so draws that differ only in shading share
    // one pipeline.
    if (UsesPointAlphaProgram(record)) {
        hash = KeyValue(hash, record.effectiveFragmentProgram->identity);
    }
    return hash;
}

// Destroy runs first because the old pipelines have to be released through the old interface. The
// context, device and layout are kept as pointers and must outlive the binding.
void NriPointShadowCasterPipelines::Bind(NriInteropContext& context, const nri::CoreInterface& core,
                                         nri::Device& device, nri::PipelineLayout& casterLayout) {
    Destroy();
    context_ = &context;
    core_ = core;
    device_ = &device;
    layout_ = &casterLayout;
}

// Pipelines are released immediately, so no pending command buffer may still use them. A second
// call finds nothing left to release.
void NriPointShadowCasterPipelines::Destroy() {
    if (core_.has_value()) {
        for (auto& [key, pipeline] : pipelines_) {
            core_->DestroyPipeline(pipeline);
        }
    }
    pipelines_.clear();
    failedKeys_.clear();
    context_ = nullptr;
    core_.reset();
    device_ = nullptr;
    layout_ = nullptr;
}

nri::Pipeline* NriPointShadowCasterPipelines::GetOrCreate(const RendererDuomar::PicaResolvedDrawRecord& record) {
    const std::uint64_t key = PointShadowCasterPipelineKey(record);
    if (const auto found = pipelines_.find(key); found != pipelines_.end()) {
        return found->second;
    }
    // A call before Bind returns null without marking the key as failed, so the same draw can
    // succeed later.
    if (failedKeys_.contains(key) || !core_.has_value()) {
        return nullptr;
    }
    nri::Pipeline* pipeline = nullptr;
    try {
        pipeline = Build(record);
    } catch (const std::exception&) {
        pipeline = nullptr;  // a compile failure: remembered as failed below
    }
    if (pipeline == nullptr) {
        failedKeys_.insert(key);
    } else {
        pipelines_.emplace(key, pipeline);
    }
    return pipeline;
}

nri::Pipeline* NriPointShadowCasterPipelines::Build(const RendererDuomar::PicaResolvedDrawRecord& record) {
    // Rejected states must leave here, before the vertex program is dereferenced below.
    if (DirectionalShadowCasterStateRejected(record)) {
        return nullptr;
    }
    const RendererDuomar::PicaSceneShaderProgram& program = *record.effectiveVertexProgram;
    const PicaShadowCasterShader vertex =
        BuildPicaPointShadowCasterShader(program.source, program.identity, program.vertexHookLayout);
    if (vertex.status != 0) {
        return nullptr;
    }
    ShadowCasterPipelineParts parts;
    if (!ResolveCasterStages(context_->passShaderCompiler, record, UsesPointAlphaProgram(record), vertex.source,
                             "wexor_nri_point_shadow.vert", parts)) {
        return nullptr;
    }
    parts.Finish(*layout_, NriInteropAccess::PipelineCache(*context_));

    const RendererDuomar::PicaResolvedMaterialState& m = record.resolvedMaterialState;
    parts.desc.inputAssembly.topology = m.topology == RendererDuomar::PicaSceneTopology::TriangleStrip
                                            ? nri::Topology::TRIANGLE_STRIP
                                            : nri::Topology::TRIANGLE_LIST;
    // Without culling both sides of a triangle cast, so the winding set below discards nothing.
    parts.desc.rasterization.cullMode = nri::CullMode::NONE;
    parts.desc.rasterization.frontCounterClockwise = m.frontFace != 0;
    parts.desc.rasterization.depthBias.constant = 0.0f;
    parts.desc.rasterization.depthBias.slope = kPointCasterDepthBiasSlope;
    // Together with the atlas clear to depth 1, this keeps the nearest caster at each texel.
    parts.desc.outputMerger.depth.compareFunc = nri::CompareFunc::LESS_EQUAL;

    nri::Pipeline* pipeline = nullptr;
    if (core_->CreateGraphicsPipeline(*device_, parts.desc, pipeline) != nri::Result::SUCCESS) {
        return nullptr;
    }
    return pipeline;
}

}  // namespace Frelk::Wexor
