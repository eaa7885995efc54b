/*
 * Gives callers the NRI objects behind an NriInteropContext and records barriers and pipeline
 * changes into its command buffers. Callers name things by Vulkan handle or frame slot; these are
 * looked up in the context's Impl, and a missing entry comes back as null or false. Texture views
 * are either cached on the wrapped texture, one per kind, or created on request for a chosen mip
 * range and tracked until they are destroyed. Barriers translate ResourceAccess values through one
 * table, so both sides of a transition follow the same mapping.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriInteropImpl.h"

namespace Frelk::Wexor {

namespace {

using Impl = NriInteropContext::Impl;

// A sampled resource may be read in any of these stages, so its barriers have to cover all three.
constexpr nri::StageBits kShaderStages =
    nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER | nri::Stage::COMPUTE_SHADER;

// Indexed by ResourceAccess.
constexpr std::array<nri::AccessLayoutStage, 10> kBarrierStates = {{
    {nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE},
    {nri::Access::COLOR_ATTACHMENT_READ | nri::Access::COLOR_ATTACHMENT_WRITE, nri::Layout::COLOR_ATTACHMENT,
     nri::Stage::COLOR_ATTACHMENT},
    {nri::Access::DEPTH_STENCIL_ATTACHMENT_READ | nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE,
     nri::Layout::DEPTH_STENCIL_ATTACHMENT, nri::Stage::DEPTH_STENCIL_ATTACHMENT},
    {nri::Access::SHADER_RESOURCE, nri::Layout::SHADER_RESOURCE, kShaderStages},
    {nri::Access::SHADER_RESOURCE_STORAGE, nri::Layout::SHADER_RESOURCE_STORAGE, nri::Stage::COMPUTE_SHADER},
    {nri::Access::COPY_SOURCE, nri::Layout::COPY_SOURCE, nri::Stage::COPY},
    {nri::Access::COPY_DESTINATION, nri::Layout::COPY_DESTINATION, nri::Stage::COPY},
    {nri::Access::CLEAR_STORAGE, nri::Layout::SHADER_RESOURCE_STORAGE, nri::Stage::CLEAR_STORAGE},
    {nri::Access::SHADER_RESOURCE_STORAGE, nri::Layout::SHADER_RESOURCE_STORAGE, kShaderStages},
    {nri::Access::NONE, nri::Layout::PRESENT, nri::Stage::NONE},
}};

// Repeated calls for the same slot skip the map lookup. Code that replaces or removes a slot's
// command buffer has to reset the remembered pointer too, or this goes on returning the old one. A
// slot that isn't found leaves the remembered one alone.
nri::CommandBuffer* SlotCommandBuffer(Impl& impl, std::uint32_t frameSlot) {
    if (impl.recentCommandBuffer != nullptr && impl.recentCommandBufferSlot == frameSlot) {
        return impl.recentCommandBuffer;
    }
    const auto found = impl.commandBuffers.find(frameSlot);
    if (found == impl.commandBuffers.end()) {
        return nullptr;
    }
    impl.recentCommandBufferSlot = frameSlot;
    impl.recentCommandBuffer = found->second;
    return found->second;
}

}  // namespace

nri::AccessLayoutStage NriBarrierState(ResourceAccess access) {
    const auto index = static_cast<std::size_t>(access);
    // A value past the table falls back to the widest stage scope with no access and an undefined
    // layout, instead of reading out of bounds.
    if (index >= kBarrierStates.size()) {
        return {nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::ALL};
    }
    return kBarrierStates[index];
}

// Widens the stages a barrier waits for, leaving access and layout alone. COPY_SOURCE with
// COMPUTE_SHADER as extra waits for COPY and COMPUTE_SHADER.
nri::AccessLayoutStage NriBarrierStateBefore(ResourceAccess access, nri::StageBits extraStages) {
    nri::AccessLayoutStage state = NriBarrierState(access);
    // ALL and NONE are special values in NRI rather than ordinary stage bits, so they are handled
    // by replacing or keeping the stages, and only real stages are combined with OR.
    if (extraStages == nri::Stage::ALL || state.stages == nri::Stage::NONE) {
        state.stages = extraStages;
    } else if (extraStages != nri::Stage::NONE && state.stages != nri::Stage::ALL) {
        state.stages |= extraStages;
    }
    return state;
}

nri::Device* NriInteropAccess::Device(NriInteropContext& context) {
    return context.impl_->device;
}

// The function table is a member of Impl and has an address even without a device, so the device
// decides whether it may be used.
const nri::CoreInterface* NriInteropAccess::Core(NriInteropContext& context) {
    return context.impl_->device != nullptr ? &context.impl_->core : nullptr;
}

nri::CommandBuffer* NriInteropAccess::CommandBuffer(NriInteropContext& context, std::uint32_t frameSlot) {
    return SlotCommandBuffer(*context.impl_, frameSlot);
}

// Null for an image that hasn't been wrapped; unlike WrappedTextureView, this doesn't wrap it.
nri::Texture* NriInteropAccess::Texture(NriInteropContext& context, VkImage image) {
    const Impl::WrappedTexture* entry = context.impl_->Find(image);
    return entry != nullptr ? entry->texture : nullptr;
}

nri::Buffer* NriInteropAccess::Buffer(NriInteropContext& context, VkBuffer buffer) {
    return context.impl_->FindBuffer(buffer);
}

// The member pointer names the field of the wrapped texture that caches this kind of view, so
// sampled and storage views are kept apart.
nri::Descriptor* NriInteropAccess::TextureView(NriInteropContext& context, VkImage image, bool storage) {
    return storage ? context.impl_->CachedView(image, &Impl::WrappedTexture::storageView,
                                               nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D)
                   : context.impl_->CachedView(image, &Impl::WrappedTexture::shaderResourceView,
                                               nri::Texture2DViewType::SHADER_RESOURCE_2D);
}

// Like TextureView, but wraps an unknown image first, with one layer and one sample. For an image
// that is already wrapped, the format, type, usage and size passed here are ignored.
nri::Descriptor* NriInteropAccess::WrappedTextureView(NriInteropContext& context, VkImage image, VkFormat format,
                                                      VkImageType type, std::uint32_t usage, std::uint32_t width,
                                                      std::uint32_t height, std::uint32_t mipCount, bool storage) {
    Impl& impl = *context.impl_;
    if (!impl.Ready() || image == VK_NULL_HANDLE) {
        return nullptr;
    }
    Impl::WrappedTexture* entry = impl.Find(image);
    if (entry == nullptr) {
        if (!context.WrapTexture(image, format, type, usage, width, height, mipCount, 1, VK_SAMPLE_COUNT_1_BIT)) {
            return nullptr;
        }
        // WrapTexture only reports success, so the new entry has to be looked up again.
        entry = impl.Find(image);
    }
    if (entry == nullptr) {
        return nullptr;
    }
    return storage ? impl.CachedView(*entry, &Impl::WrappedTexture::storageView,
                                     nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D)
                   : impl.CachedView(*entry, &Impl::WrappedTexture::shaderResourceView,
                                     nri::Texture2DViewType::SHADER_RESOURCE_2D);
}

// The image must already be wrapped with its real format, since none is passed here.
nri::Descriptor* NriInteropAccess::ColorAttachmentView(NriInteropContext& context, VkImage image) {
    return context.impl_->CachedView(image, &Impl::WrappedTexture::colorAttachmentView,
                                     nri::Texture2DViewType::COLOR_ATTACHMENT);
}

nri::Descriptor* NriInteropAccess::DepthAttachmentView(NriInteropContext& context, VkImage image) {
    return context.impl_->CachedView(image, &Impl::WrappedTexture::depthAttachmentView,
                                     nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT);
}

// Makes a new view on each call, covering the given mips of layer 0, in the wrapped texture's
// format. Callers should keep the result and give it back through DestroyTextureView, as asking
// again for the same range adds another view.
nri::Descriptor* NriInteropAccess::CreateTextureView(NriInteropContext& context, VkImage image, bool storage,
                                                     std::uint32_t mipOffset, std::uint32_t mipCount) {
    Impl& impl = *context.impl_;
    Impl::WrappedTexture* entry = impl.Find(image);
    if (entry == nullptr || mipCount == 0 || impl.device == nullptr) {
        return nullptr;
    }
    nri::Texture2DViewDesc desc;
    desc.texture = entry->texture;
    desc.viewType =
        storage ? nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D : nri::Texture2DViewType::SHADER_RESOURCE_2D;
    desc.format = entry->format;
    // NRI takes 16-bit mip numbers, so larger values would be cut off.
    desc.mipOffset = static_cast<std::uint16_t>(mipOffset);
    desc.mipNum = static_cast<std::uint16_t>(mipCount);
    desc.layerOffset = 0;
    desc.layerNum = 1;
    nri::Descriptor* view = nullptr;
    if (impl.core.CreateTexture2DView(desc, view) != nri::Result::SUCCESS || view == nullptr) {
        return nullptr;
    }
    // Keeping the view with its texture is what lets DestroyTextureView recognise it later.
    entry->extraViews.push_back(view);
    return view;
}

// Destroys only views made by CreateTextureView for this same image. The cached views are not in
// extraViews, so passing one of them gives false and leaves it intact. The GPU must no longer be
// using the view.
bool NriInteropAccess::DestroyTextureView(NriInteropContext& context, VkImage image, nri::Descriptor* view) {
    Impl::WrappedTexture* entry = context.impl_->Find(image);
    if (entry == nullptr || view == nullptr) {
        return false;
    }
    const auto found = std::find(entry->extraViews.begin(), entry->extraViews.end(), view);
    if (found == entry->extraViews.end()) {
        return false;
    }
    context.impl_->core.DestroyDescriptor(view);
    // A later view may get the same address, so comparing pointers can't show that a view is gone.
    // The changed generation can.
    ++context.impl_->textureViewGeneration;
    entry->extraViews.erase(found);
    return true;
}

// Code that stores view pointers can save this number with them and look the views up again once
// it differs.
std::uint64_t NriInteropAccess::TextureViewGeneration(NriInteropContext& context) {
    return context.impl_->textureViewGeneration;
}

// Adds no extra stages, so the wait covers just those of the state before the transition.
bool NriInteropAccess::CmdTextureBarrier(NriInteropContext& context, std::uint32_t frameSlot, VkImage image,
                                         const ResourceTransition& transition, std::uint32_t mipOffset,
                                         std::uint32_t mipCount) {
    const NriTextureTransitionDesc desc{image, transition, mipOffset, mipCount, nri::Stage::NONE};
    return CmdTextureBarriers(context, frameSlot, &desc, 1);
}

// Records all transitions as one barrier group, or nothing at all when it returns false. An empty
// list succeeds, even with a null pointer, and so does a list in which nothing changes.
bool NriInteropAccess::CmdTextureBarriers(NriInteropContext& context, std::uint32_t frameSlot,
                                          const NriTextureTransitionDesc* transitions, std::uint32_t count) {
    Impl& impl = *context.impl_;
    nri::CommandBuffer* commandBuffer = SlotCommandBuffer(impl, frameSlot);
    if (commandBuffer == nullptr || (transitions == nullptr && count != 0)) {
        return false;
    }
    // A pass records a few transitions at a time: those are gathered on the stack, so recording allocates
    // nothing; only a longer list takes a vector.
    std::array<nri::TextureBarrierDesc, 8> stack;
    std::vector<nri::TextureBarrierDesc> heap;
    nri::TextureBarrierDesc* barriers = stack.data();
    // Up to 8 transitions stay on the stack; a ninth moves the whole list to the vector. The size
    // is count, an upper limit, because skipped transitions take no place.
    if (count > stack.size()) {
        heap.resize(count);
        barriers = heap.data();
    }
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const NriTextureTransitionDesc& desc = transitions[i];
        // Checked before the lookup, so a transition that changes nothing can't fail on an
        // unwrapped image.
        if (!desc.transition.ChangesSomething()) {
            continue;
        }
        const Impl::WrappedTexture* entry = impl.Find(desc.image);
        // One unknown image gives up the whole group. Nothing has been recorded yet, so the
        // caller's tracked states still match the command buffer.
        if (entry == nullptr) {
            return false;
        }
        nri::TextureBarrierDesc barrier;
        barrier.texture = entry->texture;
        // Only the state before can be widened by the caller; the state after comes straight from
        // the table.
        barrier.before = NriBarrierStateBefore(desc.transition.before.access, desc.extraStagesBefore);
        barrier.after = NriBarrierState(desc.transition.after.access);
        barrier.mipOffset = static_cast<std::uint16_t>(desc.mipOffset);
        barrier.mipNum = static_cast<std::uint16_t>(desc.mipCount);
        barrier.layerOffset = 0;
        // Covers every layer from 0 on, while the mips are limited to the range asked for.
        barrier.layerNum = nri::REMAINING;
        barrier.planes = nri::Plane::ALL;
        barriers[used++] = barrier;
    }
    if (used != 0) {
        nri::BarrierGroupDesc group;
        group.textures = barriers;
        group.textureNum = used;
        impl.core.CmdBarrier(*commandBuffer, group);
    }
    return true;
}

// Orders memory access in general, without naming an image, so it can't change a layout;
// CmdTextureBarriers does that. Both scopes are passed on as given.
bool NriInteropAccess::CmdGlobalBarrier(NriInteropContext& context, std::uint32_t frameSlot, nri::AccessStage before,
                                        nri::AccessStage after) {
    nri::CommandBuffer* commandBuffer = SlotCommandBuffer(*context.impl_, frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    const nri::GlobalBarrierDesc global{before, after};
    nri::BarrierGroupDesc group;
    group.globals = &global;
    group.globalNum = 1;
    context.impl_->core.CmdBarrier(*commandBuffer, group);
    return true;
}

// Each call makes a new wrapper that the context doesn't keep track of, so the caller has to hand
// it to DestroyPipelineWrapper.
nri::Pipeline* NriInteropAccess::WrapGraphicsPipeline(NriInteropContext& context, VkPipeline pipeline) {
    Impl& impl = *context.impl_;
    if (!impl.Ready() || pipeline == VK_NULL_HANDLE) {
        return nullptr;
    }
    nri::Pipeline* wrapper = nullptr;
    if (impl.wrapper.CreateGraphicsPipelineVK(*impl.device, reinterpret_cast<nri::VKNonDispatchableHandle>(pipeline),
                                              wrapper) != nri::Result::SUCCESS) {
        return nullptr;
    }
    return wrapper;
}

// Does nothing for null, so the result of a failed wrap can be passed in. The device has to exist
// still, as the destroy call goes through its function table.
void NriInteropAccess::DestroyPipelineWrapper(NriInteropContext& context, nri::Pipeline* pipeline) {
    if (pipeline != nullptr && context.impl_->device != nullptr) {
        context.impl_->core.DestroyPipeline(pipeline);
    }
}

nri::PipelineCache* NriInteropAccess::PipelineCache(NriInteropContext& context) {
    return context.impl_->pipelineCache;
}

// Stores just the pointer. The lender has to keep the cache alive while it is set, and passes null
// to take it back.
void NriInteropAccess::LendPipelineCache(NriInteropContext& context, nri::PipelineCache* cache) {
    context.impl_->pipelineCache = cache;
}

// The pipeline applies to commands recorded into this slot's command buffer afterwards. On false
// nothing was recorded, and the pipeline set before stays in effect.
bool NriInteropAccess::CmdSetPipeline(NriInteropContext& context, std::uint32_t frameSlot, nri::Pipeline* pipeline) {
    nri::CommandBuffer* commandBuffer = SlotCommandBuffer(*context.impl_, frameSlot);
    if (commandBuffer == nullptr || pipeline == nullptr) {
        return false;
    }
    context.impl_->core.CmdSetPipeline(*commandBuffer, *pipeline);
    return true;
}

}  // namespace Frelk::Wexor
