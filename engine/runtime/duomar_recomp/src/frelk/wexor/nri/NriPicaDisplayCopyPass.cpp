/*
 * Records GPU commands that fill one image from another, by a plain texture copy, by a
 * downsampling compute dispatch, or by a compute dispatch over a rectangle with its own larger
 * block of constants. Initialize builds the pipelines, sampler and descriptor sets, and has to
 * succeed before Execute or ExecuteRegion will record anything. Both calls follow the same path:
 * validate, wrap the two images, declare the state the caller says they are in, move them to
 * working states, record the work, then move them to resting states. The resource tracker and the
 * per-frame descriptor counters in Impl are shared by the two. Commands go into the context's
 * command buffer for the given frame slot; nothing is submitted here.
 */
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"

#include <array>
#include <exception>
#include <vector>

#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaSwitch.h"
#include "frelk/wexor/nri/PicaDisplayTransferPlan.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI PICA display transfer is not initialized";
// Six 32-bit values, 6 * 4 = 24 bytes; must equal the size of the constants array in Execute.
constexpr std::uint32_t kTransferConstantBytes = 24;
// Sixteen 32-bit values, 16 * 4 = 64 bytes; must equal the size of the constants array in
// ExecuteRegion.
constexpr std::uint32_t kDeriveConstantBytes = 64;
// Marks a half of the descriptor sets that no frame has used since Initialize, so the first real
// serial starts a new count.
constexpr std::uint64_t kNoSerial = ~std::uint64_t{0};

// One flag per state a source passes through in Execute: CopySource for a raw copy, ShaderRead for
// the compute path, ColorAttachment as a possible resting state.
constexpr std::uint32_t kSourceUsage =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
// The compute shader writes its destination as a storage image, which needs the STORAGE bit.
// ExecuteRegion wraps its source with this set too.
constexpr std::uint32_t kStorageDestinationUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
// A raw copy never binds its destination as storage, so that bit is left out; COLOR_ATTACHMENT is
// needed because the image is declared in, and returned to, that state.
constexpr std::uint32_t kRawDestinationUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

// The tracker keys images by integer, so the handle's own bits serve as the key.
std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// One step of Initialize: its failure message, or none.
struct StepFailure {
    const char* message = nullptr;
};

bool SampleCountValid(std::uint32_t count) {
    return count == 1 || count == 2;
}

bool ExecuteDescValid(const NriPicaDisplayCopyDesc& desc) {
    // Source and destination must differ: a single image cannot be in the read state and the write
    // state that one Move asks for.
    if (desc.source == VK_NULL_HANDLE || desc.destination == VK_NULL_HANDLE || desc.source == desc.destination ||
        desc.format == VK_FORMAT_UNDEFINED || desc.sourceWidth == 0 || desc.sourceHeight == 0 ||
        desc.destinationWidth == 0 || desc.destinationHeight == 0 || !SampleCountValid(desc.sampleCountX) ||
        !SampleCountValid(desc.sampleCountY)) {
        return false;
    }
    // The destination never reads past the source's last column or row (the shader clamps that one read).
    if (std::uint64_t{desc.sampleCountX} * desc.destinationWidth >
            std::uint64_t{desc.sourceWidth} + desc.sampleCountX - 1 ||
        std::uint64_t{desc.sampleCountY} * desc.destinationHeight >
            std::uint64_t{desc.sourceHeight} + desc.sampleCountY - 1) {
        return false;
    }
    // A raw copy moves whole textures one to one, so it cannot scale. It also needs an initialized
    // destination, because Execute declares that image as already being in the ColorAttachment
    // state.
    return !desc.rawCopy || (desc.destinationWidth == desc.sourceWidth && desc.destinationHeight == desc.sourceHeight &&
                             desc.sampleCountX == 1 && desc.sampleCountY == 1 && desc.destinationInitialized);
}

}  // namespace

// State behind the public class. The object pointers are filled in by Build, possibly only in part
// if a step fails, and Shutdown returns them to null.
struct NriPicaDisplayCopyPass::Impl {
    // Set only after Build succeeds, and not owned; the context has to outlive its use here, since
    // Available and both execute calls go through it.
    NriInteropContext* context = nullptr;
    // Carries image states from one Move to the next within a call; the execute calls overwrite an
    // image's entry before relying on it.
    ResourceStateTracker tracker;
    // Image transitions recorded by the last call: 4 on success, from two Moves of two images, and
    // 0 when the call returned false.
    std::uint32_t lastBarrierCount = 0;
    // Empty means ready; otherwise it says why not. Available tests for emptiness, so a failure
    // path in Initialize has to leave text here.
    std::string reason = kNotInitialized;
    // A copy: the context clears its own table when it shuts down.
    std::optional<nri::CoreInterface> core;
    nri::PipelineLayout* transferLayout = nullptr;
    nri::Pipeline* transferPipeline = nullptr;
    nri::PipelineLayout* deriveLayout = nullptr;
    nri::Pipeline* derivePipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    nri::DescriptorPool* pool = nullptr;
    // Split into two halves, one for even frame slots and one for odd, so recording one frame does
    // not rewrite sets the other frame may still be using on the GPU.
    std::array<nri::DescriptorSet*, kDescriptorSetCount> sets{};
    // The frame serial last seen by each half; a new serial is what makes the half's sets
    // reusable.
    std::array<std::uint64_t, 2> lastSerial{};
    std::array<std::uint32_t, 2> usedCount{};

    StepFailure Build(NriInteropContext& context);
    nri::PipelineLayout* CreateLayout(nri::Device& device, std::uint32_t constantBytes) const;
    nri::Pipeline* CreatePipeline(NriInteropContext& context, const nri::PipelineLayout& layout,
                                  const std::string& source, const char* name) const;
    nri::DescriptorSet* TakeSet(std::uint32_t frameSlot, std::uint64_t frameSerial);
    void Declare(VkImage image, ResourceAccess access);
    bool Move(std::uint32_t frameSlot, VkImage first, ResourceAccess firstAfter, VkImage second,
              ResourceAccess secondAfter);
    void Dispatch(nri::CommandBuffer& commandBuffer, const nri::PipelineLayout& layout, const nri::Pipeline& pipeline,
                  nri::DescriptorSet& set, const nri::Descriptor* sourceView, const nri::Descriptor* destinationView,
                  const void* constants, std::uint32_t constantBytes, std::uint32_t width, std::uint32_t height) const;
};

nri::PipelineLayout* NriPicaDisplayCopyPass::Impl::CreateLayout(nri::Device& device,
                                                                std::uint32_t constantBytes) const {
    // Binding 0 the source, 1 the destination, 2 the sampler.
    return CreateNriComputePipelineLayout(*core, device, 1, 1, constantBytes);
}

nri::Pipeline* NriPicaDisplayCopyPass::Impl::CreatePipeline(NriInteropContext& context,
                                                            const nri::PipelineLayout& layout,
                                                            const std::string& source, const char* name) const {
    std::vector<std::uint32_t> spirv;
    // An exception from the shader compiler is turned into a null result, so Build reports it like
    // any other failed step.
    try {
        spirv = context.passShaderCompiler.Resolve(source, Renderer::SpirvStage::Compute, name, {});
    } catch (const std::exception&) {
        return nullptr;
    }
    if (spirv.empty()) {
        return nullptr;
    }
    nri::ComputePipelineDesc desc;
    desc.pipelineLayout = &layout;
    // The description only points into spirv, so the vector must stay alive until
    // CreateComputePipeline returns. The size is in bytes, not words.
    desc.shader.bytecode = spirv.data();
    desc.shader.size = spirv.size() * sizeof(std::uint32_t);
    desc.pipelineCache = NriInteropAccess::PipelineCache(context);
    nri::Pipeline* pipeline = nullptr;
    return core->CreateComputePipeline(*NriInteropAccess::Device(context), desc, pipeline) == nri::Result::SUCCESS
               ? pipeline
               : nullptr;
}

// Steps 4 to 11 of Initialize; every object made stays in the state for Shutdown to destroy.
StepFailure NriPicaDisplayCopyPass::Impl::Build(NriInteropContext& interop) {
    nri::Device* device = NriInteropAccess::Device(interop);
    const nri::CoreInterface* table = NriInteropAccess::Core(interop);
    if (device == nullptr || table == nullptr) {
        return {"NRI PICA display-transfer device is unavailable"};
    }
    // Stored before any object is created, because Shutdown destroys through this table and skips
    // destruction when it is empty. Moving it later would leak whatever a failed step had already
    // made.
    core = *table;
    if ((transferLayout = CreateLayout(*device, kTransferConstantBytes)) == nullptr) {
        return {"NRI PICA display-transfer layout creation failed"};
    }
    transferPipeline = CreatePipeline(interop, *transferLayout, BuildPicaDisplayTransferComputeShader(),
                                      "wexor_pica_display_transfer.comp");
    if (transferPipeline == nullptr) {
        return {"NRI PICA display-transfer pipeline creation failed"};
    }
    if ((deriveLayout = CreateLayout(*device, kDeriveConstantBytes)) == nullptr) {
        return {"NRI PICA raw-copy derive layout creation failed"};
    }
    derivePipeline = CreatePipeline(interop, *deriveLayout, BuildPicaRawCopyDeriveComputeShader(),
                                    "wexor_pica_texture_copy_derive.comp");
    if (derivePipeline == nullptr) {
        return {"NRI PICA raw-copy derive pipeline creation failed"};
    }
    // Nearest filtering returns texels unblended, and clamping makes a coordinate past the edge
    // return the edge texel.
    nri::SamplerDesc samplerDesc;
    samplerDesc.minification = nri::Filter::NEAREST;
    samplerDesc.magnification = nri::Filter::NEAREST;
    samplerDesc.mip = nri::Filter::NEAREST;
    samplerDesc.u = nri::AddressMode::CLAMP_TO_EDGE;
    samplerDesc.v = nri::AddressMode::CLAMP_TO_EDGE;
    samplerDesc.w = nri::AddressMode::CLAMP_TO_EDGE;
    if (core->CreateSampler(*device, samplerDesc, sampler) != nri::Result::SUCCESS || sampler == nullptr) {
        // Drops whatever a failed call left in the pointer, so Shutdown does not try to destroy
        // it.
        sampler = nullptr;
        return {"NRI PICA display-transfer sampler creation failed"};
    }
    nri::DescriptorPoolDesc poolDesc;
    // One sampler, one sampled texture and one storage texture per set, matching the three
    // bindings of the layout.
    poolDesc.descriptorSetMaxNum = kDescriptorSetCount;
    poolDesc.samplerMaxNum = kDescriptorSetCount;
    poolDesc.textureMaxNum = kDescriptorSetCount;
    poolDesc.storageTextureMaxNum = kDescriptorSetCount;
    if (core->CreateDescriptorPool(*device, poolDesc, pool) != nri::Result::SUCCESS || pool == nullptr ||
        core->AllocateDescriptorSets(*pool, *transferLayout, 0, sets.data(), kDescriptorSetCount) !=
            nri::Result::SUCCESS) {
        sets = {};
        return {"NRI PICA display-transfer descriptors failed"};
    }
    // The sampler is written to binding 2 once, here. Dispatch rewrites only bindings 0 and 1, so
    // it stays valid for the life of the pool.
    const nri::Descriptor* samplers[] = {sampler};
    const nri::DescriptorRangeUpdateDesc update{samplers, 1, 0};
    for (nri::DescriptorSet* set : sets) {
        core->UpdateDescriptorRanges(*set, 2, 1, &update);
    }
    return {};
}

// Hands out the next unused set for this frame, or null once the half is used up. Slot parity
// picks the half: slot 3 gives half 1, and with two sets already taken it returns index
// kSetsPerHalf + 2. The caller must pass a new serial only once the GPU has finished the earlier
// frame that used this half, because a new serial starts handing out the same sets again.
nri::DescriptorSet* NriPicaDisplayCopyPass::Impl::TakeSet(std::uint32_t frameSlot, std::uint64_t frameSerial) {
    const std::uint32_t half = frameSlot & 1u;
    if (frameSerial != lastSerial[half]) {
        lastSerial[half] = frameSerial;
        usedCount[half] = 0;
    }
    if (usedCount[half] >= kSetsPerHalf) {
        return nullptr;
    }
    return sets[half * kSetsPerHalf + usedCount[half]++];
}

// The caller is the authority on where an image stands: its state replaces whatever was tracked.
void NriPicaDisplayCopyPass::Impl::Declare(VkImage image, ResourceAccess access) {
    // Records no barrier; it only edits the tracker, so the next Move plans its transition from
    // this state. A wrong declaration therefore yields a barrier with the wrong starting state.
    tracker.Forget(Id(image));
    tracker.Commit({Id(image), {}, {access, 0}});
}

// Both transitions in one barrier batch over mip 0, committed when recorded.
bool NriPicaDisplayCopyPass::Impl::Move(std::uint32_t frameSlot, VkImage first, ResourceAccess firstAfter,
                                        VkImage second, ResourceAccess secondAfter) {
    std::array<NriTextureTransitionDesc, 2> batch{};
    batch[0].image = first;
    // Both transitions are planned before either is committed, which is correct only for two
    // different images.
    batch[0].transition = tracker.PlanTransition(Id(first), {firstAfter, 0});
    batch[1].image = second;
    batch[1].transition = tracker.PlanTransition(Id(second), {secondAfter, 0});
    for (NriTextureTransitionDesc& transition : batch) {
        transition.mipOffset = 0;
        transition.mipCount = 1;
    }
    // The tracker is updated only after the barriers are recorded, so on failure it still holds
    // the states from before this call.
    if (!NriInteropAccess::CmdTextureBarriers(*context, frameSlot, batch.data(), 2)) {
        return false;
    }
    tracker.Commit(batch[0].transition);
    tracker.Commit(batch[1].transition);
    return true;
}

// Binds one set and records a compute dispatch covering width by height pixels. The pipeline and
// layout must belong together, and constantBytes must match the size the layout was created with.
void NriPicaDisplayCopyPass::Impl::Dispatch(nri::CommandBuffer& commandBuffer, const nri::PipelineLayout& layout,
                                            const nri::Pipeline& pipeline, nri::DescriptorSet& set,
                                            const nri::Descriptor* sourceView, const nri::Descriptor* destinationView,
                                            const void* constants, std::uint32_t constantBytes, std::uint32_t width,
                                            std::uint32_t height) const {
    const nri::Descriptor* sources[] = {sourceView};
    const nri::Descriptor* destinations[] = {destinationView};
    const std::array<nri::DescriptorRangeUpdateDesc, 2> updates = {{{sources, 1, 0}, {destinations, 1, 0}}};
    // This write takes effect at once rather than when the command buffer runs. Writing to a set
    // that an earlier dispatch of the frame uses would change that dispatch too, hence a new set
    // from TakeSet each time. It also has to come before the set is bound.
    core->UpdateDescriptorRanges(set, 0, 2, updates.data());
    core->CmdSetDescriptorPool(commandBuffer, *pool);
    core->CmdSetPipelineLayout(commandBuffer, nri::BindPoint::COMPUTE, layout);
    core->CmdSetPipeline(commandBuffer, pipeline);
    core->CmdSetDescriptorSet(commandBuffer, 0, set);
    // The values are copied into the command buffer, so the caller's local array may go away
    // afterwards.
    core->CmdSetRootConstants(commandBuffer, 0, constants, constantBytes);
    // Rounds up to whole groups of 8 by 8 pixels, so a partial block at the edge is still covered:
    // width 400 gives 407 / 8 = 50 groups, and 401 gives 408 / 8 = 51.
    core->CmdDispatch(commandBuffer, {(width + 7) / 8, (height + 7) / 8, 1});
}

NriPicaDisplayCopyPass::NriPicaDisplayCopyPass() : impl_(std::make_unique<Impl>()) {}

NriPicaDisplayCopyPass::~NriPicaDisplayCopyPass() {
    Shutdown();
}

bool NriPicaDisplayCopyPass::Initialize(NriInteropContext& context) {
    // Releases the objects of an earlier Initialize, so calling this again does not leak them.
    Shutdown();
    Impl& impl = *impl_;
    if (NriPicaSwitchedOff("WEXOR_GRAPHICS_NRI_PICA_DISPLAY_COPIES")) {
        impl.reason = "NRI PICA display transfers disabled by environment";
        return false;
    }
    if (!context.Available()) {
        impl.reason = context.UnavailableReason();
        return false;
    }
    if (const StepFailure failure = impl.Build(context); failure.message != nullptr) {
        // Must come before the reason is set, because Shutdown resets the reason to the generic
        // text.
        Shutdown();
        impl.reason = failure.message;
        return false;
    }
    impl.lastSerial = {kNoSerial, kNoSerial};
    impl.context = &context;
    // Done last: an empty reason is part of what makes Available return true.
    impl.reason.clear();
    return true;
}

// Destroys the GPU objects and returns the state to that of a new instance, so it can be called
// repeatedly. It does not wait for the GPU: commands recorded with these objects must have
// finished, and the device must still exist.
void NriPicaDisplayCopyPass::Shutdown() {
    Impl& impl = *impl_;
    if (impl.core.has_value()) {
        // Frees the descriptor sets along with it, which is why sets is only cleared below and not
        // released one by one.
        impl.core->DestroyDescriptorPool(impl.pool);
        impl.core->DestroyDescriptor(impl.sampler);
        impl.core->DestroyPipeline(impl.transferPipeline);
        impl.core->DestroyPipelineLayout(impl.transferLayout);
        impl.core->DestroyPipeline(impl.derivePipeline);
        impl.core->DestroyPipelineLayout(impl.deriveLayout);
    }
    impl.tracker.Clear();
    impl.core.reset();
    impl.pool = nullptr;
    impl.sampler = nullptr;
    impl.transferPipeline = nullptr;
    impl.transferLayout = nullptr;
    impl.derivePipeline = nullptr;
    impl.deriveLayout = nullptr;
    impl.sets = {};
    impl.lastSerial = {};
    impl.usedCount = {};
    impl.lastBarrierCount = 0;
    impl.context = nullptr;
    impl.reason = kNotInitialized;
}

bool NriPicaDisplayCopyPass::Available() const {
    const Impl& impl = *impl_;
    // The context is asked again on every call, so a context that stops being available after
    // Initialize turns this pass off as well.
    return impl.reason.empty() && impl.context != nullptr && impl.core.has_value() && impl.transferLayout != nullptr &&
           impl.transferPipeline != nullptr && impl.deriveLayout != nullptr && impl.derivePipeline != nullptr &&
           impl.sampler != nullptr && impl.pool != nullptr && impl.context->Available();
}

const std::string& NriPicaDisplayCopyPass::UnavailableReason() const {
    return impl_->reason;
}

std::uint32_t NriPicaDisplayCopyPass::LastBarrierCount() const {
    return impl_->lastBarrierCount;
}

// Meant for when an image goes away: Vulkan may give a later image the same handle value, which
// would otherwise inherit the old entry.
void NriPicaDisplayCopyPass::DropTexture(VkImage image) {
    if (image != VK_NULL_HANDLE) {
        impl_->tracker.Forget(Id(image));
    }
}

std::optional<ResourceState> NriPicaDisplayCopyPass::TrackedState(VkImage image) const {
    return impl_->tracker.Find(Id(image));
}

bool NriPicaDisplayCopyPass::Execute(const NriPicaDisplayCopyDesc& desc) {
    Impl& impl = *impl_;
    // Cleared before validation, so a rejected call reports 0 and not the count of the previous
    // one.
    impl.lastBarrierCount = 0;
    if (!Available() || !ExecuteDescValid(desc)) {
        return false;
    }
    NriInteropContext& context = *impl.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, desc.frameSlot);
    if (commandBuffer == nullptr ||
        !context.WrapTexture(desc.source, desc.format, VK_IMAGE_TYPE_2D, kSourceUsage, desc.sourceWidth,
                             desc.sourceHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT) ||
        !context.WrapTexture(desc.destination, desc.format, VK_IMAGE_TYPE_2D,
                             desc.rawCopy ? kRawDestinationUsage : kStorageDestinationUsage, desc.destinationWidth,
                             desc.destinationHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    // The state the source is in on entry, and the one it is put back into at the end.
    const ResourceAccess home = desc.sourceShaderRead ? ResourceAccess::ShaderRead : ResourceAccess::ColorAttachment;
    if (desc.rawCopy) {
        impl.Declare(desc.source, home);
        impl.Declare(desc.destination, ResourceAccess::ColorAttachment);
        if (!impl.Move(desc.frameSlot, desc.source, ResourceAccess::CopySource, desc.destination,
                       ResourceAccess::CopyDestination)) {
            return false;
        }
        // The destination comes first. Null regions copy the whole texture, which is valid because
        // validation required equal sizes.
        impl.core->CmdCopyTexture(*commandBuffer, *NriInteropAccess::Texture(context, desc.destination), nullptr,
                                  *NriInteropAccess::Texture(context, desc.source), nullptr);
        if (!impl.Move(desc.frameSlot, desc.source, home, desc.destination, ResourceAccess::ColorAttachment)) {
            return false;
        }
        impl.lastBarrierCount = 4;
        return true;
    }
    // Both views are looked up before any barrier is recorded, so a missing view leaves the
    // command buffer untouched.
    const nri::Descriptor* sourceView = NriInteropAccess::TextureView(context, desc.source, false);
    const nri::Descriptor* destinationView = NriInteropAccess::TextureView(context, desc.destination, true);
    if (sourceView == nullptr || destinationView == nullptr) {
        return false;
    }
    impl.Declare(desc.source, home);
    // Undefined lets the driver discard the old contents. Nothing is lost here, because the
    // dispatch spans the full destination.
    impl.Declare(desc.destination,
                 desc.destinationInitialized ? ResourceAccess::ShaderRead : ResourceAccess::Undefined);
    if (!impl.Move(desc.frameSlot, desc.source, ResourceAccess::ShaderRead, desc.destination,
                   ResourceAccess::ComputeStorage)) {
        return false;
    }
    nri::DescriptorSet* set = impl.TakeSet(desc.frameSlot, desc.frameSerial);
    if (set == nullptr) {
        return false;
    }
    // The order is the shader's constant layout and must change together with it.
    const std::array<std::uint32_t, 6> constants = {desc.sourceWidth,       desc.sourceHeight, desc.destinationWidth,
                                                    desc.destinationHeight, desc.sampleCountX, desc.sampleCountY};
    impl.Dispatch(*commandBuffer, *impl.transferLayout, *impl.transferPipeline, *set, sourceView, destinationView,
                  constants.data(), kTransferConstantBytes, desc.destinationWidth, desc.destinationHeight);
    // Leaves the destination in ShaderRead, the state a later compute call assumes when
    // destinationInitialized is set.
    if (!impl.Move(desc.frameSlot, desc.source, home, desc.destination, ResourceAccess::ShaderRead)) {
        return false;
    }
    impl.lastBarrierCount = 4;
    return true;
}

// Like the compute path of Execute, but it writes only a rectangle, allows different source and
// destination formats, and expects the source in ShaderRead on entry and leaves it there.
bool NriPicaDisplayCopyPass::ExecuteRegion(const NriPicaDisplayCopyRegionDesc& desc) {
    Impl& impl = *impl_;
    impl.lastBarrierCount = 0;
    if (!Available() || !ValidateNriPicaDisplayCopyRegionDesc(desc)) {
        return false;
    }
    NriInteropContext& context = *impl.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, desc.frameSlot);
    if (commandBuffer == nullptr ||
        !context.WrapTexture(desc.source, desc.sourceFormat, VK_IMAGE_TYPE_2D, kStorageDestinationUsage,
                             desc.sourceWidth, desc.sourceHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT) ||
        !context.WrapTexture(desc.destination, desc.destinationFormat, VK_IMAGE_TYPE_2D, kStorageDestinationUsage,
                             desc.destinationWidth, desc.destinationHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    const nri::Descriptor* sourceView = NriInteropAccess::TextureView(context, desc.source, false);
    const nri::Descriptor* destinationView = NriInteropAccess::TextureView(context, desc.destination, true);
    if (sourceView == nullptr || destinationView == nullptr) {
        return false;
    }
    impl.Declare(desc.source, ResourceAccess::ShaderRead);
    // With Undefined the driver may discard the whole image, not just the rectangle, so
    // destinationInitialized must be set whenever pixels outside rect have to survive.
    impl.Declare(desc.destination,
                 desc.destinationInitialized ? ResourceAccess::ShaderRead : ResourceAccess::Undefined);
    if (!impl.Move(desc.frameSlot, desc.source, ResourceAccess::ShaderRead, desc.destination,
                   ResourceAccess::ComputeStorage)) {
        return false;
    }
    nri::DescriptorSet* set = impl.TakeSet(desc.frameSlot, desc.frameSerial);
    if (set == nullptr) {
        return false;
    }
    // Rect, Delta, Layout, Extent: four 16-byte vectors, the signed ones stored as their bit patterns.
    const std::array<std::uint32_t, 16> constants = {desc.rect.x,
                                                     desc.rect.y,
                                                     desc.rect.width,
                                                     desc.rect.height,
                                                     static_cast<std::uint32_t>(desc.delta[0]),
                                                     static_cast<std::uint32_t>(desc.delta[1]),
                                                     desc.bottomUpRows ? 1u : 0u,
                                                     0,
                                                     desc.densityX,
                                                     desc.densityY,
                                                     desc.sourceNativeWidth,
                                                     desc.sourceNativeHeight,
                                                     desc.sourceWidth,
                                                     desc.sourceHeight,
                                                     desc.encodedFormat,
                                                     0};
    // The group count comes from the rectangle and not from the destination size: a 100 by 40 rect
    // gives 107 / 8 = 13 by 47 / 8 = 5 groups. The shader gets the rect's origin through the
    // constants, since the dispatch itself carries no offset.
    impl.Dispatch(*commandBuffer, *impl.deriveLayout, *impl.derivePipeline, *set, sourceView, destinationView,
                  constants.data(), kDeriveConstantBytes, desc.rect.width, desc.rect.height);
    // The source keeps its state here and is passed because Move works on a pair; the change that
    // matters is the destination going from storage writes to shader reads, so later sampling sees
    // the new pixels.
    if (!impl.Move(desc.frameSlot, desc.source, ResourceAccess::ShaderRead, desc.destination,
                   ResourceAccess::ShaderRead)) {
        return false;
    }
    impl.lastBarrierCount = 4;
    return true;
}

}  // namespace Frelk::Wexor
