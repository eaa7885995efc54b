/*
 * Builds the graphics pipelines that draw shadow casters and room shells, and keeps the shell
 * vertex buffers on the GPU. Bind must come first; a request then goes from key to cached result,
 * and only an unknown key reaches a build, whose success or failure is remembered until Destroy.
 * Shell buffers are made on demand and, once idle, wait in a per-slot release list that
 * BeginFrameSlot empties when the slot comes round again. BeginFrameSlot must therefore be called
 * only once the GPU has finished the slot's earlier work.
 */
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterPipelines.h"

#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"
#include "frelk/wexor/passes/shadows/NriShadowCasterPipelineParts.h"
#include "frelk/wexor/shaders/PicaShadowCasterShaders.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaResolvedDrawRecord;

}  // namespace

// Destroy runs first so that objects of an earlier binding are freed through the interface that
// made them, before core_ is replaced. The context, device and layout are kept by address and must
// outlive the binding.
void NriDirectionalShadowCasterPipelines::Bind(NriInteropContext& context, const nri::CoreInterface& core,
                                               nri::Device& device, nri::PipelineLayout& casterLayout) {
    Destroy();
    context_ = &context;
    core_ = core;
    device_ = &device;
    layout_ = &casterLayout;
}

// Frees everything at once, the waiting release lists included, so the GPU must be done with all
// of it. On an unbound object it only resets the fields, so a second call finds nothing left to
// free.
void NriDirectionalShadowCasterPipelines::Destroy() {
    if (core_.has_value()) {
        for (auto& [key, pipeline] : pipelines_) {
            core_->DestroyPipeline(pipeline);
        }
        for (auto& [key, shell] : shells_) {
            core_->DestroyBuffer(shell.buffer);
        }
        for (std::vector<nri::Buffer*>& slot : released_) {
            for (nri::Buffer* buffer : slot) {
                core_->DestroyBuffer(buffer);
            }
        }
    }
    pipelines_.clear();
    failedKeys_.clear();
    shells_.clear();
    for (std::vector<nri::Buffer*>& slot : released_) {
        slot.clear();
    }
    buildAttempts_ = 0;
    slot_ = 0;
    context_ = nullptr;
    core_.reset();
    device_ = nullptr;
    layout_ = nullptr;
}

// A null return has two meanings, told apart by known: true means this key failed before and gets
// no further build, false means it was never tried.
nri::Pipeline* NriDirectionalShadowCasterPipelines::Lookup(std::uint64_t key, bool& known) const {
    if (const auto found = pipelines_.find(key); found != pipelines_.end()) {
        known = true;
        return found->second;
    }
    known = failedKeys_.contains(key);
    return nullptr;
}

// Null is stored as a failure, so a bad key costs one build attempt per binding and not one per
// draw.
nri::Pipeline* NriDirectionalShadowCasterPipelines::Remember(std::uint64_t key, nri::Pipeline* pipeline) {
    if (pipeline == nullptr) {
        failedKeys_.insert(key);
    } else {
        pipelines_.emplace(key, pipeline);
    }
    return pipeline;
}

nri::Pipeline* NriDirectionalShadowCasterPipelines::GetOrCreatePipeline(const PicaResolvedDrawRecord& record,
                                                                        const DirectionalShadowFramePlan& plan,
                                                                        bool contactDepth) {
    const std::uint64_t key = DirectionalShadowCasterPipelineKey(record, plan, contactDepth);
    bool known = false;
    if (nri::Pipeline* pipeline = Lookup(key, known); known) {
        return pipeline;
    }
    if (!core_.has_value()) {
        return nullptr;  // not bound: nothing is remembered, a bound cache builds it later
    }
    // Counted before the build, so failed attempts are included while cache hits are not.
    ++buildAttempts_;
    nri::Pipeline* pipeline = nullptr;
    try {
        pipeline = BuildCasterPipeline(record, plan, contactDepth);
    } catch (const std::exception&) {
        pipeline = nullptr;  // a compile failure: the key is remembered as failed below
    }
    return Remember(key, pipeline);
}

nri::Pipeline* NriDirectionalShadowCasterPipelines::BuildCasterPipeline(const PicaResolvedDrawRecord& record,
                                                                        const DirectionalShadowFramePlan& plan,
                                                                        bool contactDepth) {
    // This check must stay first: it also rules out a null vertex program, which is dereferenced
    // right after.
    if (DirectionalShadowCasterStateRejected(record)) {
        return nullptr;
    }
    const RendererDuomar::PicaSceneShaderProgram& program = *record.effectiveVertexProgram;
    const PicaShadowCasterShader vertex =
        BuildPicaDirectionalShadowCasterShader(program.source, program.identity, program.vertexHookLayout);
    if (vertex.status != 0) {
        return nullptr;
    }
    // The same two tests decide alphaProgram in the key's inputs; if they drifted apart, one key
    // could stand for two different stage sets.
    const bool alpha = DirectionalShadowCasterAlphaTested(record) && UsesAlphaCasterProgram(record);
    ShadowCasterPipelineParts parts;
    if (!ResolveCasterStages(context_->passShaderCompiler, record, alpha, vertex.source,
                             "wexor_nri_directional_shadow.vert", parts)) {
        return nullptr;
    }
    parts.Finish(*layout_, NriInteropAccess::PipelineCache(*context_));

    const RendererDuomar::PicaResolvedMaterialState& m = record.resolvedMaterialState;
    parts.desc.inputAssembly.topology = m.topology == RendererDuomar::PicaSceneTopology::TriangleStrip
                                            ? nri::Topology::TRIANGLE_STRIP
                                            : nri::Topology::TRIANGLE_LIST;
    // Must match the cull value in DirectionalShadowCasterPipelineInputsOf. Contact depth takes
    // cull value 0 and, below, none of the plan's depth bias.
    const std::uint8_t cull = plan.nativeCasterCulling && !contactDepth ? m.cullMode : 0;
    parts.desc.rasterization.cullMode = static_cast<nri::CullMode>(cull);
    parts.desc.rasterization.frontCounterClockwise = m.frontFace != 0;
    if (!contactDepth) {
        parts.desc.rasterization.depthBias.constant = plan.depthBiasConstant;
        parts.desc.rasterization.depthBias.slope = plan.depthBiasSlope;
    }
    // The contact-depth target is reversed: nearer is greater.
    parts.desc.outputMerger.depth.compareFunc = contactDepth ? nri::CompareFunc::GREATER : nri::CompareFunc::LESS_EQUAL;

    nri::Pipeline* pipeline = nullptr;
    if (core_->CreateGraphicsPipeline(*device_, parts.desc, pipeline) != nri::Result::SUCCESS) {
        return nullptr;
    }
    return pipeline;
}

// Follows the same steps as GetOrCreatePipeline, but the key depends on the plan's two bias values
// alone, so one pipeline serves every shell while the bias holds.
nri::Pipeline* NriDirectionalShadowCasterPipelines::ShellPipeline(const DirectionalShadowFramePlan& plan) {
    const std::uint64_t key = RoomShadowShellPipelineKey(plan);
    bool known = false;
    if (nri::Pipeline* pipeline = Lookup(key, known); known) {
        return pipeline;
    }
    if (!core_.has_value()) {
        return nullptr;
    }
    ++buildAttempts_;
    nri::Pipeline* pipeline = nullptr;
    try {
        pipeline = BuildShellPipeline(plan);
    } catch (const std::exception&) {
        pipeline = nullptr;
    }
    return Remember(key, pipeline);
}

nri::Pipeline* NriDirectionalShadowCasterPipelines::BuildShellPipeline(const DirectionalShadowFramePlan& plan) {
    ShadowCasterPipelineParts parts;
    Renderer::CachedPassShaderCompiler& compiler = context_->passShaderCompiler;
    // The fragment stage is resolved first because MatchVertexStage needs it to fit the vertex
    // stage.
    parts.fragment = compiler.Resolve(kDepthOnlyFragment, Renderer::SpirvStage::Fragment, "room_shadow_shell.frag", {});
    parts.vertex = MatchVertexStage(compiler.Resolve(RendererDuomar::RoomShadowShellVertexShader(),
                                                     Renderer::SpirvStage::Vertex, "room_shadow_shell.vert", {}),
                                    parts.fragment)
                       .words;
    parts.streams.push_back({kRoomShadowShellVertexStride, 0, nri::VertexStreamStepRate::PER_VERTEX});
    parts.attributes.push_back({0, 0, nri::Format::RGB32_SFLOAT, 0});  // world position
    parts.attributes.push_back({1, static_cast<std::uint32_t>(offsetof(RendererDuomar::RoomShadowShellVertex, mask)),
                                nri::Format::RG32_UINT, 0});  // the triangle's sector mask
    parts.Finish(*layout_, NriInteropAccess::PipelineCache(*context_));
    parts.desc.inputAssembly.topology = nri::Topology::TRIANGLE_LIST;
    // With culling off, a shell triangle writes depth whichever way it is wound.
    parts.desc.rasterization.cullMode = nri::CullMode::NONE;
    parts.desc.rasterization.depthBias.constant = plan.depthBiasConstant;
    parts.desc.rasterization.depthBias.slope = plan.depthBiasSlope;
    parts.desc.outputMerger.depth.compareFunc = nri::CompareFunc::LESS_EQUAL;

    nri::Pipeline* pipeline = nullptr;
    if (core_->CreateGraphicsPipeline(*device_, parts.desc, pipeline) != nri::Result::SUCCESS) {
        return nullptr;
    }
    return pipeline;
}

const NriDirectionalShadowCasterPipelines::ShellGpu* NriDirectionalShadowCasterPipelines::ShellBuffer(
    const RendererDuomar::RoomShadowShell& shell, std::uint64_t frameId) {
    for (auto entry = shells_.begin(); entry != shells_.end();) {
        // An entry last used in frame 10 is kept in frame 12 and released in frame 13. The first
        // comparison guards the unsigned subtraction when frameId is not ahead of the entry.
        if (frameId > entry->second.lastUsedFrame && frameId - entry->second.lastUsedFrame > 2) {
            ReleaseBuffer(entry->second.buffer);
            entry = shells_.erase(entry);
        } else {
            ++entry;
        }
    }
    // A changed digest makes a new entry; the old one is no longer touched and ages out through
    // the loop above.
    const ShellKey key{shell.room_key, shell.interior, shell.digest};
    if (const auto found = shells_.find(key); found != shells_.end()) {
        found->second.lastUsedFrame = frameId;
        return &found->second;
    }
    if (!core_.has_value()) {
        return nullptr;
    }
    const std::vector<RendererDuomar::RoomShadowShellVertex> vertices = RendererDuomar::RoomShadowShellVertices(shell);
    // vertexCount is 32 bits wide, so a larger count is refused instead of cut. Nothing is
    // recorded for a failed shell, so the next call tries again.
    if (vertices.empty() || vertices.size() > UINT32_MAX) {
        return nullptr;
    }
    const std::uint64_t bytes = vertices.size() * sizeof(RendererDuomar::RoomShadowShellVertex);
    ShellGpu gpu;
    if (core_->CreateCommittedBuffer(*device_, nri::MemoryLocation::HOST_UPLOAD,
                                     {bytes, 0, nri::BufferUsage::VERTEX_BUFFER}, gpu.buffer) != nri::Result::SUCCESS ||
        gpu.buffer == nullptr) {
        return nullptr;
    }
    void* mapped = core_->MapBuffer(*gpu.buffer, 0, bytes);
    if (mapped == nullptr) {
        core_->DestroyBuffer(gpu.buffer);  // never recorded: nothing in flight can name it
        return nullptr;
    }
    std::memcpy(mapped, vertices.data(), bytes);
    core_->UnmapBuffer(*gpu.buffer);
    gpu.vertexCount = static_cast<std::uint32_t>(vertices.size());
    gpu.lastUsedFrame = frameId;
    // The pointer leads into shells_ and ends with its entry: a later call with a frameId three or
    // more ahead may erase it.
    return &shells_.emplace(key, gpu).first->second;
}

// A frame still in flight may read the buffer, so it is parked under the current slot and
// destroyed when BeginFrameSlot next selects that slot.
void NriDirectionalShadowCasterPipelines::ReleaseBuffer(nri::Buffer* buffer) {
    if (buffer != nullptr) {
        released_[slot_].push_back(buffer);
    }
}

void NriDirectionalShadowCasterPipelines::BeginFrameSlot(std::uint32_t slot) {
    slot_ = slot % kReleaseSlots;
    if (core_.has_value()) {
        for (nri::Buffer* buffer : released_[slot_]) {
            core_->DestroyBuffer(buffer);
        }
    }
    released_[slot_].clear();
}

std::size_t NriDirectionalShadowCasterPipelines::ReleasedBufferCount() const {
    std::size_t count = 0;
    for (const std::vector<nri::Buffer*>& slot : released_) {
        count += slot.size();
    }
    return count;
}

}  // namespace Frelk::Wexor
