// One scanout draw: the checks, the target's barriers from the pass's plan entry, the descriptor ring, and
// the full-screen triangle recorded through NRI.
#include <algorithm>
#include <array>
#include <optional>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "frelk/wexor/scanout/NriPicaScanoutPassImpl.h"

namespace Frelk::Wexor {
namespace {

std::uint64_t TrackerKey(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// The after side of a barrier with extra destination stages merged in (ALL stays ALL).
nri::AccessLayoutStage WithStages(nri::AccessLayoutStage state, nri::StageBits extra) {
    if (extra == nri::Stage::NONE) {
        return state;
    }
    if (state.stages == nri::Stage::NONE) {
        state.stages = extra;
    } else if (state.stages != nri::Stage::ALL) {
        state.stages |= extra;
    }
    return state;
}

// Records the target's transition on the command buffer; a transition that changes nothing needs no barrier
// and counts as recorded.
// `dropped` is the state of a target whose contents are not kept: its layout is discarded, but the barrier
// still waits for that state's last accesses, so a second draw into the target within one command buffer
// does not race the first.
bool RecordTargetBarrier(const nri::CoreInterface& core, nri::CommandBuffer& commandBuffer, const nri::Texture* target,
                         const ResourceTransition& transition, nri::StageBits extraAfterStages,
                         std::optional<ResourceState> dropped = std::nullopt) {
    if (!transition.ChangesSomething()) {
        return true;
    }
    if (target == nullptr) {
        return false;
    }
    nri::TextureBarrierDesc barrier;
    barrier.texture = target;
    barrier.before = NriBarrierState(transition.before.access);
    if (dropped.has_value() && transition.before.access == ResourceAccess::Undefined) {
        barrier.before = NriBarrierState(dropped->access);
        barrier.before.layout = nri::Layout::UNDEFINED;
    }
    barrier.after = WithStages(NriBarrierState(transition.after.access), extraAfterStages);
    barrier.layerNum = nri::REMAINING;
    barrier.mipNum = nri::REMAINING;
    nri::BarrierGroupDesc group;
    group.textures = &barrier;
    group.textureNum = 1;
    core.CmdBarrier(commandBuffer, group);
    return true;
}

bool InputsPresent(const NriPicaScanoutDesc& desc) {
    return std::none_of(desc.inputs.begin(), desc.inputs.end(), [](VkImage image) { return image == VK_NULL_HANDLE; });
}

bool WrapTargetAndInputs(NriInteropContext& context, const NriPicaScanoutDesc& desc, const nri::Descriptor*& attachment,
                         std::array<const nri::Descriptor*, kPicaScanoutInputCount>& views) {
    if (!context.WrapTexture(desc.target, desc.targetFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                             desc.targetWidth, desc.targetHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    attachment = NriInteropAccess::ColorAttachmentView(context, desc.target);
    if (attachment == nullptr) {
        return false;
    }
    // The inputs are described with the output extent, which the push constants carry.
    const std::array<std::uint32_t, 2> extent = PicaScanoutExtent(desc.pushConstants);
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (!context.WrapTexture(desc.inputs[i], desc.inputFormats[i], VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                 extent[0], extent[1], 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
            return false;
        }
        views[i] = NriInteropAccess::TextureView(context, desc.inputs[i], false);
        if (views[i] == nullptr) {
            return false;
        }
    }
    return true;
}

struct Draw {
    const nri::PipelineLayout* layout = nullptr;
    const nri::Pipeline* pipeline = nullptr;
    const nri::DescriptorSet* set = nullptr;
};

void RecordDraw(const nri::CoreInterface& core, nri::CommandBuffer& commandBuffer, const Draw& draw,
                const NriPicaScanoutDesc& desc) {
    core.CmdSetPipelineLayout(commandBuffer, nri::BindPoint::GRAPHICS, *draw.layout);
    core.CmdSetPipeline(commandBuffer, *draw.pipeline);
    core.CmdSetDescriptorSet(commandBuffer, 0, *draw.set);
    core.CmdSetRootConstants(commandBuffer, 0, &desc.pushConstants, kScanoutStateBytes);
    // Unflipped: clip-space y = -1 is the target's top row.
    const nri::Viewport viewport{
        desc.viewport[0], desc.viewport[1], desc.viewport[2], desc.viewport[3], 0.0f, 1.0f, false};
    core.CmdSetViewports(commandBuffer, &viewport, 1);
    const nri::Rect scissor{std::clamp(desc.scissor.x, -32768, 32767), std::clamp(desc.scissor.y, -32768, 32767),
                            static_cast<std::uint16_t>(desc.scissor.width),
                            static_cast<std::uint16_t>(desc.scissor.height)};
    core.CmdSetScissors(commandBuffer, &scissor, 1);
    core.CmdDraw(commandBuffer, {3, 1, 0, 0});
}

}  // namespace

bool NriPicaScanoutPass::Execute(const NriPicaScanoutDesc& desc, const EffectPassBarrierPlan& plan) {
    Impl& impl = *impl_;
    if (impl.context == nullptr || impl.core == nullptr || impl.layout == nullptr) {
        return false;
    }
    NriInteropContext& context = *impl.context;
    const nri::CoreInterface& core = *impl.core;

    // 1-2: the plan entry of the target and the pipeline for it.
    const EffectPassOutputBarrier* entry =
        plan.Find(desc.offscreen ? EffectResource::ComposedScene : EffectResource::PresentationTarget);
    nri::Pipeline* pipeline = nullptr;
    VkFormat pipelineFormat = VK_FORMAT_UNDEFINED;
    const std::uint32_t variant = PicaScanoutEffectVariantIndex(PicaScanoutEffectsOf(desc.pushConstants));
    if (desc.offscreen) {
        if (desc.overlay) {
            return false;
        }
        pipelineFormat = impl.offscreenFormat;
        if (impl.offscreenPipelines[0] != nullptr && desc.targetFormat == pipelineFormat) {
            pipeline = impl.VariantPipeline(true, false, variant);
        }
    } else if (PipelineOwnedByNri()) {
        pipelineFormat = impl.swapchainFormat;
        if (desc.targetFormat == pipelineFormat) {
            pipeline = impl.VariantPipeline(false, desc.overlay, variant);
        }
    }
    if (pipeline == nullptr || desc.targetFormat != pipelineFormat || desc.commandBuffer == VK_NULL_HANDLE ||
        desc.target == VK_NULL_HANDLE || desc.targetView == VK_NULL_HANDLE || desc.targetWidth == 0 ||
        desc.targetHeight == 0 || !plan.Valid() || entry == nullptr || entry->resource == EffectResource::None ||
        entry->writeAccess == ResourceAccess::Undefined || !InputsPresent(desc)) {
        return false;
    }

    // 3: the slot's command buffer and the parity's descriptor ring.
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, desc.frameSlot);
    Impl::Ring& ring = impl.rings[desc.frameSlot & 1u];
    if (commandBuffer == nullptr || ring.pool == nullptr) {
        return false;
    }
    if (desc.frameSerial != ring.lastSerial) {
        ring.lastSerial = desc.frameSerial;
        ring.used = 0;
    }
    if (ring.used >= kNriScanoutSetsPerSlot) {
        return false;
    }

    // 4: the target and the inputs as NRI textures with their views.
    const nri::Descriptor* attachment = nullptr;
    std::array<const nri::Descriptor*, kPicaScanoutInputCount> views{};
    if (!WrapTargetAndInputs(context, desc, attachment, views)) {
        return false;
    }

    // 5-6: a replaced target's contents need not be kept; an overlay's target is presented when unknown.
    const std::uint64_t key = TrackerKey(desc.target);
    const std::optional<ResourceState> dropped = desc.overlay ? std::nullopt : impl.tracker.Find(key);
    if (!desc.overlay) {
        impl.tracker.Forget(key);
    } else if (!impl.tracker.Find(key).has_value()) {
        impl.tracker.Commit({key, {}, {ResourceAccess::Present, 0}});
    }
    impl.lastExecution = plan.BeginExecution(1);
    const nri::Texture* target = NriInteropAccess::Texture(context, desc.target);
    const ResourceTransition toWrite = impl.tracker.PlanTransition(key, {entry->writeAccess, 0});
    if (!RecordTargetBarrier(core, *commandBuffer, target, toWrite, nri::Stage::COLOR_ATTACHMENT, dropped)) {
        return false;
    }
    impl.lastExecution.RecordGraphTransition(toWrite);
    impl.tracker.Commit(toWrite);

    // 7: the next set of the ring, with the eleven inputs.
    nri::DescriptorSet& set = *ring.sets[ring.used++];
    std::array<nri::DescriptorRangeUpdateDesc, kPicaScanoutInputCount> updates{};
    for (std::size_t i = 0; i < updates.size(); ++i) {
        updates[i] = {&views[i], 1, 0};
    }
    core.UpdateDescriptorRanges(set, 0, kPicaScanoutInputCount, updates.data());

    // 8-9: the draw, or with the solid debug fill only a green clear of the swapchain image.
    const bool solid = impl.solidDebugFill && !desc.offscreen;
    nri::AttachmentDesc color;
    color.descriptor = attachment;
    color.loadOp = desc.overlay && !solid ? nri::LoadOp::LOAD : nri::LoadOp::CLEAR;
    color.storeOp = nri::StoreOp::STORE;
    const std::array<float, 4> clear = solid ? std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f} : desc.clearColor;
    std::copy(clear.begin(), clear.end(), color.clearValue.color.f);
    core.CmdSetDescriptorPool(*commandBuffer, *ring.pool);
    nri::RenderingDesc rendering;
    rendering.colors = &color;
    rendering.colorNum = 1;
    core.CmdBeginRendering(*commandBuffer, rendering);
    if (!solid) {
        RecordDraw(core, *commandBuffer, {impl.layout, pipeline, &set}, desc);
    }
    core.CmdEndRendering(*commandBuffer);

    // 10: the target leaves in the plan's final state (a plan without one leaves it as written).
    const ResourceAccess finalAccess =
        entry->finalAccess == ResourceAccess::Undefined ? entry->writeAccess : entry->finalAccess;
    const ResourceTransition toFinal = impl.tracker.PlanTransition(key, {finalAccess, 0});
    if (!RecordTargetBarrier(core, *commandBuffer, target, toFinal, nri::Stage::NONE)) {
        return false;
    }
    impl.lastExecution.RecordGraphTransition(toFinal);
    impl.tracker.Commit(toFinal);
    return true;
}

}  // namespace Frelk::Wexor
