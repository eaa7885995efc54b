// The contact shadows of one target, right after its directional map: the kept native casters drawn from
// the main camera into a reversed depth image, then one compute dispatch that marches every pixel towards
// the light through it into an 8-bit visibility image the receivers sample. Every failure is silent: the
// map stays valid and the receivers see no contact shadow this frame.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPassImpl.h"
#include "frelk/wexor/shadows/ContactShadows.h"

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaResolvedDrawRecord;

constexpr std::uint32_t kContactDepthUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
constexpr std::uint32_t kContactOutputUsage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

// The resource state tracker is keyed by image handle, so every transition of one image must use
// this same key.
std::uint64_t ContactStateKey(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// A default ResourceAccess means the plan states no write access, and without one the output image
// could not be transitioned before the dispatch.
bool ContactEntryUsable(const EffectPassOutputBarrier* entry) {
    return entry != nullptr && entry->resource != EffectResource::None && entry->writeAccess != ResourceAccess{};
}

}  // namespace

// Builds the compute pipeline for one length on first use and keeps it. A failure marks that
// length until DestroyContactPipelines, so a shader that cannot be built is tried once and not
// every frame; a missing layout returns null without marking anything.
nri::Pipeline* NriDirectionalShadowPass::Impl::ContactPipeline(std::uint32_t length) {
    if (length >= contactPipelines.size() || contactPipelineFailed[length] || contactLayout == nullptr) {
        return nullptr;
    }
    if (contactPipelines[length] != nullptr) {
        return contactPipelines[length];
    }
    try {
        const std::string name = ContactShadowShaderName(length);
        const std::vector<std::uint32_t> spirv = context->passShaderCompiler.Resolve(
            ContactShadowComputeShader(length), Renderer::SpirvStage::Compute, name.c_str(), {});
        nri::Device* nriDevice = NriInteropAccess::Device(*context);
        nri::ComputePipelineDesc desc;
        desc.pipelineLayout = contactLayout;
        desc.shader.bytecode = spirv.data();
        desc.shader.size = spirv.size() * sizeof(std::uint32_t);
        desc.pipelineCache = NriInteropAccess::PipelineCache(*context);
        nri::Pipeline* pipeline = nullptr;
        if (spirv.empty() || nriDevice == nullptr ||
            Core().CreateComputePipeline(*nriDevice, desc, pipeline) != nri::Result::SUCCESS || pipeline == nullptr) {
            contactPipelineFailed[length] = true;
            return nullptr;
        }
        contactPipelines[length] = pipeline;
        return pipeline;
    } catch (const std::exception&) {
        contactPipelineFailed[length] = true;
        return nullptr;
    }
}

// Destroys only the compute pipelines. The caster pipelines belong to the shared cache, so their
// list is just cleared, which keeps no pointer past the life of its pipeline. Clearing the failed
// marks allows a new try.
void NriDirectionalShadowPass::Impl::DestroyContactPipelines() {
    for (nri::Pipeline*& pipeline : contactPipelines) {
        if (pipeline != nullptr && objects.core.has_value()) {
            Core().DestroyPipeline(pipeline);
        }
        pipeline = nullptr;
    }
    contactPipelineFailed = {};
    contactCasterPipelines.clear();
}

// A per-index shortcut in front of the pipeline cache: if caster i has the same inputs as last
// time, the kept pipeline is returned without hashing or a map lookup. A different draw at the
// same index fails the comparison and goes through the cache again.
nri::Pipeline* NriDirectionalShadowPass::Impl::ContactCasterPipeline(std::size_t i,
                                                                     const PicaResolvedDrawRecord& record,
                                                                     const DirectionalShadowFramePlan& plan) {
    if (contactCasterPipelines.size() <= i) {
        contactCasterPipelines.resize(i + 1);
    }
    DirectionalShadowContactPipeline& kept = contactCasterPipelines[i];
    const DirectionalShadowCasterPipelineInputs inputs = DirectionalShadowCasterPipelineInputsOf(record, plan, true);
    if (kept.valid && kept.inputs == inputs) {
        return kept.pipeline;
    }
    // Only a pipeline is kept: the cache keeps it until Shutdown, while a refusal may not be remembered.
    nri::Pipeline* pipeline = GetOrCreatePipeline(record, plan, true);
    kept.valid = pipeline != nullptr;
    kept.inputs = inputs;
    kept.pipeline = pipeline;
    return pipeline;
}

void NriDirectionalShadowPass::Impl::RunContactStep(
    const NriDirectionalShadowExecuteDesc& desc, const EffectPassBarrierPlan& barrierPlan,
    nri::CommandBuffer& commandBuffer, DirectionalShadowFrameDescriptors& frame, const PicaSceneFrame& sceneFrame,
    const PicaResolvedDrawRecord& selected, const DirectionalShadowFramePlan& plan,
    NriDirectionalShadowTargets::TargetHistory& history) {
    const EffectPassOutputBarrier* entry =
        barrierPlan.Valid() ? barrierPlan.Find(EffectResource::DirectionalShadowAuxiliary) : nullptr;
    if (!ContactEntryUsable(entry) || !plan.contactShadows.Enabled || desc.width == 0 || desc.height == 0 ||
        !selected.nativeVertexState.clipToWorldValid || !selected.worldToViewValid) {
        return;
    }
    const std::array<float, 16> viewToWorld = selected.nativeVertexState.viewInverseValid
                                                  ? selected.nativeVertexState.viewInverse
                                                  : IdentityDirectionalShadowMatrix();
    const std::optional<std::array<float, 16>> projection =
        BuildContactShadowProjection(selected.nativeVertexState.clipToWorld, viewToWorld);
    if (!projection) {
        return;
    }
    // projection * worldToView takes world positions to contact clip space. The same matrix serves
    // the caster draws, the dispatch and the receivers, which have to agree on where a point
    // lands.
    const std::array<float, 16> contactMatrix = MultiplyDirectionalShadowMatrices(*projection, selected.worldToView);
    if (RenderContactShadows(desc, commandBuffer, frame, sceneFrame, contactCasters, plan, history, contactMatrix,
                             plan.lightDirection, *entry)) {
        // Valid flag and matrix are stored together and only after the whole pass was recorded; a
        // failed pass writes neither.
        history.receiver.contactValid = true;
        history.receiver.contactMatrix = contactMatrix;
    }
}

// Textures, compute pipeline, dispatch values and caster bindings are prepared before the first
// barrier; only then are the depth pass and the dispatch recorded. A false return can come from
// either half, so the caller must not count on the output image after one.
bool NriDirectionalShadowPass::Impl::RenderContactShadows(
    const NriDirectionalShadowExecuteDesc& desc, nri::CommandBuffer& commandBuffer,
    DirectionalShadowFrameDescriptors& frame, const PicaSceneFrame& sceneFrame,
    std::span<const PicaResolvedDrawRecord* const> casterDraws, const DirectionalShadowFramePlan& plan,
    NriDirectionalShadowTargets::TargetHistory& history, const std::array<float, 16>& contactMatrix,
    const std::array<float, 3>& lightDirection, const EffectPassOutputBarrier& contactEntry) {
    const nri::CoreInterface& core = Core();
    // One contact pass fits in a frame's descriptors: contactCursor must still be 0 and contactTop
    // must still stand at the end of the arena, which shows that no earlier contact pass has taken
    // slots.
    if (contactLayout == nullptr || objects.sampler == nullptr || frame.contactPool == nullptr ||
        frame.contactSet == nullptr || frame.contactCursor >= 1 || frame.contactTop != kDirectionalShadowArenaSlots) {
        return false;
    }
    const std::uint32_t h = plan.contactShadows.HalfResolution ? 1u : 0u;
    // Half resolution rounds up: 1921 becomes (1921 + 1) >> 1 = 961, and a width of 1 stays 1. At
    // full size h is 0 and nothing changes. The 64-bit sum keeps the added 1 from wrapping.
    const std::uint32_t width = static_cast<std::uint32_t>((std::uint64_t{desc.width} + h) >> h);
    const std::uint32_t height = static_cast<std::uint32_t>((std::uint64_t{desc.height} + h) >> h);

    // Textures follow the contact size; the old ones may still be read by the frames in flight.
    if (history.contactWidth != width || history.contactHeight != height ||
        history.contactDepth.image == VK_NULL_HANDLE || history.contactOutput.image == VK_NULL_HANDLE) {
        targets.Retire(history.contactDepth, desc.frameIndex);
        targets.Retire(history.contactOutput, desc.frameIndex);
        // Cleared until both new textures exist, so a failed creation cannot leave a size that
        // would match next time.
        history.contactWidth = 0;
        history.contactHeight = 0;
        const NriOwnedTexture2DDesc depthDesc{width, height, VK_FORMAT_D32_SFLOAT,  kContactDepthUsage,
                                              1,     1,      VK_SAMPLE_COUNT_1_BIT, false};
        const NriOwnedTexture2DDesc outputDesc{width, height, VK_FORMAT_R8_UNORM,    kContactOutputUsage,
                                               1,     1,      VK_SAMPLE_COUNT_1_BIT, false};
        if (!context->CreateOwnedTexture2D(depthDesc, history.contactDepth) ||
            history.contactDepth.image == VK_NULL_HANDLE ||
            !context->CreateOwnedTexture2D(outputDesc, history.contactOutput) ||
            history.contactOutput.image == VK_NULL_HANDLE) {
            // The depth image may exist although the output failed, so both are retired and reset
            // as a pair.
            targets.Retire(history.contactDepth, desc.frameIndex);
            targets.Retire(history.contactOutput, desc.frameIndex);
            history.contactDepth = {};
            history.contactOutput = {};
            return false;
        }
        history.contactWidth = width;
        history.contactHeight = height;
    }

    nri::Pipeline* pipeline = ContactPipeline(std::min<std::uint32_t>(plan.contactShadows.Length, 2));
    const ContactShadowDispatch dispatch = ResolveContactShadowDispatch(contactMatrix, lightDirection, width, height,
                                                                        plan.contactShadows, desc.jitterSequence);
    // A dispatch with zero groups would do nothing, so the depth pass is skipped too; this
    // function has recorded no barrier or draw up to here.
    if (pipeline == nullptr || dispatch.groupCounts[0] == 0 || dispatch.groupCounts[1] == 0) {
        return false;
    }

    // The casters, drawn from the camera with the contact matrix as their light matrix, each into its slot
    // from the arena's top: a caster whose draw matches what its slot was bound from in the slot's last
    // frame keeps its set and pipeline lookup.
    std::vector<DirectionalShadowPreparedCaster>& prepared = contactPrepared;
    std::vector<const PicaResolvedDrawRecord*>& drawn = contactDrawn;
    prepared.clear();
    drawn.clear();
    for (std::size_t i = 0; i < casterDraws.size(); ++i) {
        const PicaResolvedDrawRecord* record = casterDraws[i];
        if (record == nullptr) {
            continue;
        }
        DirectionalShadowPreparedCaster caster;
        caster.pipeline = ContactCasterPipeline(i, *record, plan);
        // A caster without a pipeline is left out alone, whereas a failed binding further down
        // gives up the whole pass.
        if (caster.pipeline == nullptr) {
            continue;
        }
        // n counts prepared casters and i counts inputs; they part as soon as one is skipped.
        // Pipelines are kept by i, bindings and slots by n.
        const std::size_t n = prepared.size();
        // The map's casters take slots from the bottom up to cursor and these from the top down.
        // With 3 slots free, n = 0, 1 and 2 pass and n = 3 fails. The min keeps the subtraction
        // from wrapping if cursor has run past the end.
        if (n >= kDirectionalShadowArenaSlots - std::min(frame.cursor, kDirectionalShadowArenaSlots)) {
            return false;  // no slot left above the maps'
        }
        const auto k = static_cast<std::uint32_t>(kDirectionalShadowArenaSlots - 1 - n);
        if (frame.contactBindings.size() <= n) {
            frame.contactBindings.resize(n + 1);
        }
        if (!BindCasterAt(frame, sceneFrame, *record, contactMatrix, k, &frame.contactBindings[n], caster)) {
            return false;
        }
        // Records the lowest slot taken. It stays lowered if the pass fails later, so the check at
        // the top then refuses another attempt until it is put back.
        frame.contactTop = k;
        prepared.push_back(caster);
        drawn.push_back(record);
    }

    ResourceStateTracker& states = targets.States();
    // Plans from the tracked state, records the barrier and commits the new state only if that
    // worked, so the tracker does not get ahead of the command buffer. The graph flag selects how
    // the transition is logged: the depth image is private to this pass, the output belongs to the
    // barrier plan.
    const auto transition = [&](VkImage image, ResourceAccess access, bool graph) {
        const ResourceTransition planned = states.PlanTransition(ContactStateKey(image), {access, 0});
        if (!NriInteropAccess::CmdTextureBarrier(*context, desc.frameSlot, image, planned)) {
            return false;
        }
        if (graph) {
            barrierExecution.RecordGraphTransition(planned);
        } else {
            barrierExecution.RecordPrivateTransition(planned);
        }
        states.Commit(planned);
        return true;
    };

    if (desc.profilerMark) {
        desc.profilerMark("contact_depth");
    }
    if (!transition(history.contactDepth.image, ResourceAccess::DepthStencilAttachment, false)) {
        return false;
    }
    nri::Descriptor* depthView = NriInteropAccess::DepthAttachmentView(*context, history.contactDepth.image);
    if (depthView == nullptr) {
        return false;
    }
    core.CmdSetDescriptorPool(commandBuffer, *frame.casterPool);
    nri::AttachmentDesc attachment{};
    attachment.descriptor = depthView;
    attachment.loadOp = nri::LoadOp::CLEAR;
    attachment.storeOp = nri::StoreOp::STORE;
    // With the reversed depth, 0 is the farthest value, so a drawn caster passes the GREATER test
    // against it.
    attachment.clearValue.depthStencil = {0.0f, 0};
    nri::RenderingDesc rendering;
    rendering.depthStencil = &attachment;
    core.CmdBeginRendering(commandBuffer, rendering);
    core.CmdSetPipelineLayout(commandBuffer, nri::BindPoint::GRAPHICS, *objects.layout);
    // Top-left origin: row r holds clip y = 2 (r + 0.5) / H - 1, the frame the dispatch places the light in
    // and the receivers sample the output in. A flipped viewport (as the map's pages use) would mirror the
    // depths against both.
    const nri::Viewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f, false};
    const nri::Rect scissor{0, 0, width, height};
    core.CmdSetViewports(commandBuffer, &viewport, 1);
    core.CmdSetScissors(commandBuffer, &scissor, 1);
    const std::array<float, 4> scaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    core.CmdSetRootConstants(commandBuffer, 0, scaleOffset.data(), sizeof(scaleOffset));
    // Casters often share their buffers: a bind equal to the one in place is left out (buffer bindings
    // outlive pipeline changes), and an equal bind would have had the same outcome.
    const nri::Pipeline* bound = nullptr;
    // The null entries match no real buffer, so the first bind of each slot goes through.
    std::array<nri::VertexBufferDesc, 16> boundVertices{};
    nri::VertexBufferDesc boundIndices{};
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        const DirectionalShadowPreparedCaster& caster = prepared[i];
        const PicaResolvedDrawRecord& record = *drawn[i];
        if (caster.pipeline != bound) {
            core.CmdSetPipeline(commandBuffer, *caster.pipeline);
            bound = caster.pipeline;
        }
        core.CmdSetDescriptorSet(commandBuffer, 0, *caster.set);
        for (const RendererDuomar::PicaSceneVertexBufferBinding& binding : sceneFrame.VertexBindings(record)) {
            const nri::VertexBufferDesc buffer{caster.vertexBuffer, binding.offset};
            // Bindings 0 to 15 are remembered; a higher one has no entry and is bound each time.
            if (binding.binding < boundVertices.size()) {
                nri::VertexBufferDesc& current = boundVertices[binding.binding];
                if (current.buffer == buffer.buffer && current.offset == buffer.offset) {
                    continue;
                }
                current = buffer;
            }
            core.CmdSetVertexBuffers(commandBuffer, binding.binding, &buffer, 1);
        }
        if (record.indexed) {
            if (boundIndices.buffer != caster.vertexBuffer || boundIndices.offset != record.indexOffset) {
                boundIndices = {caster.vertexBuffer, record.indexOffset};
                core.CmdSetIndexBuffer(commandBuffer, *caster.vertexBuffer, record.indexOffset, nri::IndexType::UINT16);
            }
            core.CmdDrawIndexed(commandBuffer, {record.elementCount, 1, 0, record.baseVertex, 0});
        } else {
            core.CmdDraw(commandBuffer, {record.elementCount, 1, 0, 0});
        }
    }
    core.CmdEndRendering(commandBuffer);

    if (desc.profilerMark) {
        desc.profilerMark("contact_compute");
    }
    // The depth writes must be finished and readable before the march samples them, and the output
    // must be writable before it stores. Both barriers therefore sit between the end of rendering
    // and the dispatch.
    if (!transition(history.contactDepth.image, ResourceAccess::ShaderRead, false) ||
        !transition(history.contactOutput.image, contactEntry.writeAccess, true)) {
        return false;
    }
    nri::Descriptor* sampled = NriInteropAccess::TextureView(*context, history.contactDepth.image, false);
    nri::Descriptor* storage = NriInteropAccess::TextureView(*context, history.contactOutput.image, true);
    if (sampled == nullptr || storage == nullptr) {
        return false;
    }
    // Counted before the update, so the single descriptor set is written at most once until the
    // cursor is reset; rewriting it could disturb a dispatch already recorded with it.
    ++frame.contactCursor;
    const nri::Descriptor* sampler = objects.sampler;
    // The ranges are depth image, output image and sampler, in an order that must match
    // contactLayout.
    const std::array<nri::DescriptorRangeUpdateDesc, 3> updates{{{&sampled, 1, 0}, {&storage, 1, 0}, {&sampler, 1, 0}}};
    core.UpdateDescriptorRanges(*frame.contactSet, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    core.CmdSetDescriptorPool(commandBuffer, *frame.contactPool);
    core.CmdSetPipelineLayout(commandBuffer, nri::BindPoint::COMPUTE, *contactLayout);
    core.CmdSetPipeline(commandBuffer, *pipeline);
    core.CmdSetDescriptorSet(commandBuffer, 0, *frame.contactSet);
    core.CmdSetRootConstants(commandBuffer, 0, &dispatch, kContactShadowParamsBytes);
    core.CmdDispatch(commandBuffer, {dispatch.waveSize, dispatch.groupCounts[0], dispatch.groupCounts[1]});
    // Leaves the output in the final access the barrier plan names for it. If this fails, the
    // dispatch has been recorded but the result is still reported as missing.
    return transition(history.contactOutput.image, contactEntry.finalAccess, true);
}

}  // namespace Frelk::Wexor
