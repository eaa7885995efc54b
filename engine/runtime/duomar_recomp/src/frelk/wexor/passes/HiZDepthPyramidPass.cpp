/*
 * Builds a pyramid of linear depth in an R32F image supplied by the effect graph, with one compute
 * dispatch per mip. Initialize makes the objects that last as long as the device; Configure then
 * checks the graph's image and prepares one descriptor set per mip, and Execute records the
 * barriers and dispatches. Mip 0 is linearised from the scene depth, and every later mip takes the
 * closest depth from the one before it, so the dispatches must run in order with a barrier between
 * them. All state lives in one State object, which keeps its address when it is reset.
 */
#include "frelk/wexor/passes/HiZDepthPyramidPass.h"

#include <exception>
#include <vector>

#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/HiZPyramidLayout.h"
#include "frelk/wexor/passes/HiZReductionShader.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {
namespace {

constexpr const char* kNotInitialized = "Hi-Z pass is not initialized";
constexpr const char* kContractBroken = "Hi-Z graph output contract is incomplete or incompatible";
constexpr std::uint32_t kSampledAndStorage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// A single-mip image must bring one tracker and no array; a longer chain must bring an array with
// exactly one tracker per mip and no single tracker. MipTracker relies on this to choose between
// the two without further checks.
bool ConsistentMipState(const NriEffectGraphTransientImageBinding& binding) {
    if (binding.mipCount == 1) {
        return binding.stateTracker != nullptr && binding.mipStateTrackers == nullptr &&
               binding.mipStateTrackerCount == 0;
    }
    return binding.stateTracker == nullptr && binding.mipStateTrackers != nullptr &&
           binding.mipStateTrackerCount == binding.mipCount;
}

// Accepts only a complete, single-layer, single-sample R32F binding for the pyramid whose mip
// count equals the computed one. Both usage bits must be present, since a mip is written as
// storage and then sampled. A zero side is refused as well, through the width and height tests.
bool MeetsContract(const NriEffectGraphTransientImageBinding& binding, VkImage depthImage, std::uint32_t expectedMips) {
    const bool complete = binding.resource != EffectResource::None && binding.texture.image != VK_NULL_HANDLE &&
                          binding.format != VK_FORMAT_UNDEFINED && binding.width != 0 && binding.height != 0 &&
                          binding.mipCount != 0 && binding.layerCount != 0 && binding.usage != 0 &&
                          binding.slotIndex != kEffectTransientNoSlot;
    return binding.resource == EffectResource::HiZPyramid && complete && ConsistentMipState(binding) &&
           binding.format == VK_FORMAT_R32_SFLOAT && binding.layerCount == 1 && binding.sampleCount == 1 &&
           (binding.usage & kSampledAndStorage) == kSampledAndStorage &&
           binding.texture.shaderResourceView != VK_NULL_HANDLE && depthImage != VK_NULL_HANDLE &&
           binding.mipCount == expectedMips;
}

// Turns the handle into the integer key the state trackers use. Vulkan image handles are pointers
// on 64-bit builds and 64-bit integers elsewhere, and the cast accepts both.
std::uint64_t Key(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

}  // namespace

// Owns the layout, pipeline, sampler, descriptor pool and the per-mip views. The context, core
// interface, output image, depth image and trackers are borrowed. The context must therefore stay
// alive until Shutdown, which destroys objects through it.
struct HiZDepthPyramidPass::State {
    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    const nri::CoreInterface* core = nullptr;
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* pipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    // Screen resources.
    nri::DescriptorPool* pool = nullptr;
    std::vector<nri::DescriptorSet*> sets;  // one per mip
    // Views made for single mips, which this pass must destroy. Mip 0 adds a destination; each
    // later mip adds a source and then a destination, so 3 mips give 5 views. The depth view is
    // not listed because it is not created here.
    std::vector<nri::Descriptor*> extraViews;
    VkImage output = VK_NULL_HANDLE;
    VkImageView outputView = VK_NULL_HANDLE;
    // Empty while no output is configured; Execute and SameOutput test that before they index it.
    HiZPyramidLayout pyramid;
    VkImage depth = VK_NULL_HANDLE;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    // Exactly one of tracker and mipTrackers is set once Configure has succeeded.
    ResourceStateTracker* tracker = nullptr;
    ResourceStateTracker* mipTrackers = nullptr;
    std::uint32_t mipTrackerCount = 0;
    std::vector<ResourceTransition> transitions;     // one per mip, planned before the batch
    std::vector<NriTextureTransitionDesc> barriers;  // one per mip
    // Becomes true only at the end of an Execute that recorded all its barriers.
    bool barriersOwnedByNri = false;
    EffectPassBarrierExecution execution;
    HiZRecordedWork recorded;
    bool available = false;
    std::string reason = kNotInitialized;

    // Does no range check: mip must be below the configured count. With the single tracker the
    // index is ignored, which is right because that form has just mip 0.
    ResourceStateTracker* MipTracker(std::uint32_t mip) const {
        return mipTrackers != nullptr ? &mipTrackers[mip] : tracker;
    }
    // Compares the stored output with a binding, leaving the depth image out so that Configure can
    // handle a changed depth image more cheaply. The test for an empty pyramid comes first because
    // mips[0] is read next.
    bool SameOutput(const NriEffectGraphTransientImageBinding& binding) const {
        return !pyramid.mips.empty() && pyramid.mips[0] == HiZMipExtent{binding.width, binding.height} &&
               pyramid.mips.size() == binding.mipCount && output == binding.texture.image &&
               outputView == binding.texture.shaderResourceView && tracker == binding.stateTracker &&
               mipTrackers == binding.mipStateTrackers && mipTrackerCount == binding.mipStateTrackerCount;
    }
    // Returns false so that a caller can store the reason and leave in one statement.
    bool Fail(const char* message) {
        reason = message;
        return false;
    }
    bool Rewrap(VkImage depthImage, VkFormat format, std::uint32_t width, std::uint32_t height);
    bool Rebuild(const NriEffectGraphTransientImageBinding& binding, VkImage depthImage, VkFormat format);
    bool WriteMipSets(nri::Descriptor* depthView);
    bool Transition(std::uint32_t mip, ResourceAccess after, std::uint32_t frameSlot);
    void Record(nri::CommandBuffer& commandBuffer, std::uint32_t mip, const HiZPush& push) const;
};

HiZDepthPyramidPass::HiZDepthPyramidPass() : state_(std::make_unique<State>()) {}

HiZDepthPyramidPass::~HiZDepthPyramidPass() {
    Shutdown();
}

// Creates the device objects in order of need and stores each in State at once. An early return
// leaves available false and keeps what was made so far; the next Shutdown releases it.
bool HiZDepthPyramidPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    Shutdown();
    State& s = *state_;
    s.device = device;
    s.context = &context;
    if (!context.Available()) {
        s.reason = context.UnavailableReason();
        return false;
    }
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R32_SFLOAT, &properties);
    // Storage support is tested before any object is made, because the shader writes each mip as
    // an r32f storage image.
    if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) == 0) {
        return s.Fail("R32F Hi-Z storage is unavailable");
    }
    s.core = NriInteropAccess::Core(context);
    nri::Device* nriDevice = NriInteropAccess::Device(context);
    if (s.core == nullptr || nriDevice == nullptr) {
        return s.Fail("NRI Hi-Z device is unavailable");
    }
    // The constant block must match the shader's push block in order and size: eight four-byte
    // values, 32 bytes.
    s.layout = CreateNriComputePipelineLayout(*s.core, *nriDevice, 1, 1, sizeof(HiZPush));
    if (s.layout == nullptr) {
        return s.Fail("NRI Hi-Z pipeline layout failed");
    }
    std::vector<std::uint32_t> spirv;
    // A compile error becomes an empty vector, so it joins the same failure path as a pipeline
    // that cannot be created.
    try {
        spirv = context.passShaderCompiler.Resolve(BuildHiZReductionComputeShader(), Renderer::SpirvStage::Compute,
                                                   kHiZReductionShaderName, {});
    } catch (const std::exception&) {
        spirv.clear();
    }
    nri::ComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = s.layout;
    pipelineDesc.shader.bytecode = spirv.data();
    pipelineDesc.shader.size = spirv.size() * sizeof(std::uint32_t);
    pipelineDesc.pipelineCache = NriInteropAccess::PipelineCache(context);
    // The empty test stops evaluation before the create call. The description points into spirv,
    // so the vector has to live until that call returns.
    if (spirv.empty() || s.core->CreateComputePipeline(*nriDevice, pipelineDesc, s.pipeline) != nri::Result::SUCCESS ||
        s.pipeline == nullptr) {
        s.pipeline = nullptr;
        return s.Fail("NRI Hi-Z pipeline failed");
    }
    // The shader reads with texelFetch, which ignores filtering and addressing; the sampler is
    // there because GLSL must combine the separate texture with one.
    nri::SamplerDesc samplerDesc;
    samplerDesc.minification = nri::Filter::NEAREST;
    samplerDesc.magnification = nri::Filter::NEAREST;
    samplerDesc.mip = nri::Filter::NEAREST;
    samplerDesc.u = nri::AddressMode::CLAMP_TO_EDGE;
    samplerDesc.v = nri::AddressMode::CLAMP_TO_EDGE;
    samplerDesc.w = nri::AddressMode::CLAMP_TO_EDGE;
    samplerDesc.mipMax = 16.0f;
    if (s.core->CreateSampler(*nriDevice, samplerDesc, s.sampler) != nri::Result::SUCCESS || s.sampler == nullptr) {
        s.sampler = nullptr;
        return s.Fail("NRI Hi-Z sampler failed");
    }
    s.available = true;
    s.reason.clear();
    return true;
}

// Takes the cheapest path that fits: nothing when output and depth are unchanged, one descriptor
// write when just the depth image or its format changed, and a full rebuild otherwise. A broken
// contract returns before the stored resources are touched.
bool HiZDepthPyramidPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage depthImage,
                                    VkFormat depthFormat) {
    State& s = *state_;
    // The chain halves each side, rounding down, until both are 1. For 400x240 the widths run 400,
    // 200, 100, 50, 25, 12, 6, 3, 1, so 9 mips are expected. A zero side gives 0.
    const std::uint32_t expectedMips = ResolveHiZMipCount(output.width, output.height);
    if (!s.available || !MeetsContract(output, depthImage, expectedMips)) {
        return s.Fail(kContractBroken);
    }
    // Each mip keeps its own state; the contract checked the tracker count against the mip count.
    if (output.mipCount == 1 ? output.stateTracker == nullptr : output.mipStateTrackers == nullptr) {
        return s.Fail("Hi-Z graph output has incomplete mip state");
    }
    const bool sameOutput = s.SameOutput(output);
    if (sameOutput && depthImage == s.depth && depthFormat == s.depthFormat) {
        s.reason.clear();
        return true;
    }
    // The pool, sets and views may still be in use by recorded frames.
    if (s.output != VK_NULL_HANDLE && !s.context->CompleteRecordedWork()) {
        return false;
    }
    // Only mip 0 reads the scene depth, so a new depth image leaves the pyramid views and the
    // other sets valid.
    if (sameOutput) {
        if (!s.Rewrap(depthImage, depthFormat, output.width, output.height)) {
            return false;
        }
        s.reason.clear();
        return true;
    }
    // Must precede Rebuild, which overwrites output: the old views are destroyed with the old
    // image handle.
    InvalidateScreenResources();
    if (!s.Rebuild(output, depthImage, depthFormat)) {
        // Clears a half-built configuration, so the next call cannot mistake it for a finished
        // one.
        InvalidateScreenResources();
        return false;
    }
    s.reason.clear();
    return true;
}

// Points the source slot of set 0 at another depth image. The caller must have waited for recorded
// work, as the set is changed in place. The stored depth and format change last, so after a
// failure the next Configure still sees a difference and tries again.
bool HiZDepthPyramidPass::State::Rewrap(VkImage depthImage, VkFormat format, std::uint32_t width,
                                        std::uint32_t height) {
    if (!context->WrapTexture(depthImage, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                              VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    const nri::Descriptor* view = NriInteropAccess::TextureView(*context, depthImage, false);
    if (view == nullptr || sets.empty()) {
        return false;
    }
    const nri::DescriptorRangeUpdateDesc update{&view, 1, 0};
    core->UpdateDescriptorRanges(*sets[0], 0, 1, &update);
    depth = depthImage;
    depthFormat = format;
    return true;
}

// Builds everything that depends on the output image. The output handle is stored before any view
// is made, because WriteMipSets creates views of it and InvalidateScreenResources needs it to
// destroy them if a later step fails.
bool HiZDepthPyramidPass::State::Rebuild(const NriEffectGraphTransientImageBinding& binding, VkImage depthImage,
                                         VkFormat format) {
    pyramid = BuildHiZPyramidLayout(binding.width, binding.height);
    output = binding.texture.image;
    outputView = binding.texture.shaderResourceView;
    tracker = binding.stateTracker;
    mipTrackers = binding.mipStateTrackers;
    mipTrackerCount = binding.mipStateTrackerCount;
    if (!context->WrapTexture(depthImage, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, binding.width,
                              binding.height, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return Fail("NRI Hi-Z depth wrapping failed");
    }
    nri::Descriptor* depthView = NriInteropAccess::TextureView(*context, depthImage, false);
    if (depthView == nullptr) {
        return Fail("NRI Hi-Z depth wrapping failed");
    }
    const auto mips = static_cast<std::uint32_t>(pyramid.mips.size());
    // Each set holds one sampled texture, one storage texture and one sampler, so all four limits
    // equal the mip count; 9 mips need 9 of each.
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = mips;
    poolDesc.textureMaxNum = mips;
    poolDesc.storageTextureMaxNum = mips;
    poolDesc.samplerMaxNum = mips;
    if (core->CreateDescriptorPool(*NriInteropAccess::Device(*context), poolDesc, pool) != nri::Result::SUCCESS ||
        pool == nullptr) {
        pool = nullptr;
        return Fail("NRI Hi-Z descriptor pool failed");
    }
    sets.assign(mips, nullptr);
    if (core->AllocateDescriptorSets(*pool, *layout, 0, sets.data(), mips) != nri::Result::SUCCESS) {
        sets.clear();
        return Fail("NRI Hi-Z descriptor sets failed");
    }
    if (!WriteMipSets(depthView)) {
        return false;
    }
    depth = depthImage;
    depthFormat = format;
    // Sized once here so that Execute can index both arrays by mip and append its dispatches
    // without growing a vector.
    transitions.assign(mips, {});
    barriers.assign(mips, {});
    recorded.dispatches.reserve(mips);
    return true;
}

// Fills set m so that it samples mip m - 1 and writes mip m; set 0 samples the scene depth
// instead. Views that cover one mip let the source and destination of a dispatch be in different
// states although they belong to the same image.
bool HiZDepthPyramidPass::State::WriteMipSets(nri::Descriptor* depthView) {
    for (std::uint32_t mip = 0; mip < sets.size(); ++mip) {
        nri::Descriptor* source = depthView;
        if (mip > 0) {
            source = NriInteropAccess::CreateTextureView(*context, output, false, mip - 1, 1);
            if (source == nullptr) {
                return Fail("NRI Hi-Z source mip view failed");
            }
            // Stored at once, so a failure further on still leaves the view where
            // InvalidateScreenResources finds it.
            extraViews.push_back(source);
        }
        nri::Descriptor* destination = NriInteropAccess::CreateTextureView(*context, output, true, mip, 1);
        if (destination == nullptr) {
            return Fail("NRI Hi-Z destination mip view failed");
        }
        extraViews.push_back(destination);
        // The order follows the shader's bindings: 0 source, 1 destination, 2 sampler. Each update
        // points into this array, which must outlive the update call.
        const nri::Descriptor* views[] = {source, destination, sampler};
        const nri::DescriptorRangeUpdateDesc updates[] = {{&views[0], 1, 0}, {&views[1], 1, 0}, {&views[2], 1, 0}};
        core->UpdateDescriptorRanges(*sets[mip], 0, 3, updates);
    }
    return true;
}

// Records the whole pyramid into the frame slot's command buffer. The first checks return before
// the barrier results are reset, so after such a refusal LastBarrierExecution still describes an
// earlier call. Later failures return false with some commands already recorded.
bool HiZDepthPyramidPass::Execute(VkCommandBuffer, std::uint32_t frameSlot, float nearPlane, float farPlane,
                                  DepthConvention convention, const EffectPassBarrierPlan& plan) {
    State& s = *state_;
    const EffectPassOutputBarrier* entry = plan.Valid() ? plan.Find(EffectResource::HiZPyramid) : nullptr;
    const bool managed =
        entry != nullptr && entry->resource != EffectResource::None && entry->writeAccess != ResourceAccess::Undefined;
    nri::CommandBuffer* commandBuffer =
        s.context != nullptr ? NriInteropAccess::CommandBuffer(*s.context, frameSlot) : nullptr;
    // The negated comparisons also refuse NaN planes. A near plane of 0 is refused because the
    // projected depth formulas multiply by it and would give 0 for nearly all depths.
    if (!s.available || !(nearPlane < farPlane) || !(nearPlane > 0.0f) || s.pyramid.mips.empty() || !managed ||
        commandBuffer == nullptr) {
        return false;
    }
    const auto mips = static_cast<std::uint32_t>(s.pyramid.mips.size());
    s.barriersOwnedByNri = false;
    s.execution = plan.BeginOutputExecution(EffectResource::HiZPyramid, mips);
    s.recorded.writeBatchBarriers = 0;
    s.recorded.finalBarriers = 0;
    s.recorded.dispatches.clear();  // keeps the room Rebuild reserved
    // Every mip to the write access in one batch: each mip keeps its own state in its own tracker.
    for (std::uint32_t mip = 0; mip < mips; ++mip) {
        // Transitions are planned without changing the trackers and committed only after the
        // barrier call succeeds, so a failed call leaves the trackers at the last recorded state.
        s.transitions[mip] = s.MipTracker(mip)->PlanTransition(Key(s.output), {entry->writeAccess, 0});
        s.barriers[mip] = {s.output, s.transitions[mip], mip, 1, nri::Stage::NONE};
    }
    if (!NriInteropAccess::CmdTextureBarriers(*s.context, frameSlot, s.barriers.data(), mips)) {
        return false;
    }
    s.recorded.writeBatchBarriers = mips;
    for (std::uint32_t mip = 0; mip < mips; ++mip) {
        s.MipTracker(mip)->Commit(s.transitions[mip]);
        s.execution.RecordGraphTransition(s.transitions[mip]);
    }
    s.core->CmdSetDescriptorPool(*commandBuffer, *s.pool);
    s.core->CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::COMPUTE, *s.layout);
    s.core->CmdSetPipeline(*commandBuffer, *s.pipeline);
    for (std::uint32_t mip = 0; mip < mips; ++mip) {
        // Mip 0 has no smaller index to read and takes its own extent, as the scene depth has the
        // same size. For 400x240, mip 0 maps 400x240 to itself and mip 1 maps 400x240 to 200x120.
        const HiZMipExtent source = s.pyramid.mips[mip == 0 ? 0 : mip - 1];
        const HiZMipExtent destination = s.pyramid.mips[mip];
        HiZPush push;
        push.sourceExtent[0] = source.width;
        push.sourceExtent[1] = source.height;
        push.destinationExtent[0] = destination.width;
        push.destinationExtent[1] = destination.height;
        push.nearPlane = nearPlane;
        push.farPlane = farPlane;
        push.depthConvention = static_cast<std::uint32_t>(convention);
        // Only the scene depth needs linearising; later sources hold linear depth already, and
        // converting them again would give wrong distances.
        push.sourceIsRaw = mip == 0 ? 1u : 0u;
        s.Record(*commandBuffer, mip, push);
        s.recorded.dispatches.push_back(push);
        // The next mip samples this one.
        if (!s.Transition(mip, entry->finalAccess, frameSlot)) {
            return false;
        }
    }
    s.barriersOwnedByNri = true;
    return true;
}

// Dispatches enough 8x8 groups to cover the mip, rounding up: 25x15 gives 4x2 groups, or 32x16
// invocations. The shader returns early for those beyond the destination extent.
void HiZDepthPyramidPass::State::Record(nri::CommandBuffer& commandBuffer, std::uint32_t mip,
                                        const HiZPush& push) const {
    const HiZMipExtent extent = pyramid.mips[mip];
    core->CmdSetRootConstants(commandBuffer, 0, &push, sizeof(push));
    core->CmdSetDescriptorSet(commandBuffer, 0, *sets[mip]);
    core->CmdDispatch(commandBuffer, {(extent.width + 7) / 8, (extent.height + 7) / 8, 1});
}

// Moves one mip with the same plan, record, commit order as the first batch and counts it as a
// final barrier. A failed barrier call changes neither tracker nor counters.
bool HiZDepthPyramidPass::State::Transition(std::uint32_t mip, ResourceAccess after, std::uint32_t frameSlot) {
    ResourceStateTracker& mipTracker = *MipTracker(mip);
    const ResourceTransition transition = mipTracker.PlanTransition(Key(output), {after, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context, frameSlot, output, transition, mip, 1)) {
        return false;
    }
    mipTracker.Commit(transition);
    execution.RecordGraphTransition(transition);
    ++recorded.finalBarriers;
    return true;
}

// Releases what depends on the output image and keeps the pipeline, layout and sampler. It does
// not wait for the GPU; Configure does that before calling it. The sets go first because they
// refer to the views, and output is cleared after the loop because destroying a view needs it.
void HiZDepthPyramidPass::InvalidateScreenResources() {
    State& s = *state_;
    if (s.pool != nullptr) {
        s.core->DestroyDescriptorPool(s.pool);  // frees the sets
    }
    s.pool = nullptr;
    s.sets.clear();
    for (nri::Descriptor* view : s.extraViews) {
        NriInteropAccess::DestroyTextureView(*s.context, s.output, view);
    }
    s.extraViews.clear();
    s.output = VK_NULL_HANDLE;
    s.outputView = VK_NULL_HANDLE;
    s.depth = VK_NULL_HANDLE;
    s.depthFormat = VK_FORMAT_UNDEFINED;
    s.pyramid = HiZPyramidLayout{};
    s.tracker = nullptr;
    s.mipTrackers = nullptr;
    s.mipTrackerCount = 0;
    s.barriersOwnedByNri = false;
    s.execution = {};
    s.recorded = {};
    s.transitions.clear();
    s.barriers.clear();
}

// Releases the screen resources and then the device objects. It can run repeatedly: the reset at
// the end nulls the handles, clears available and restores the initial reason. The State object
// itself stays, so the getters remain usable.
void HiZDepthPyramidPass::Shutdown() {
    InvalidateScreenResources();
    State& s = *state_;
    if (s.core != nullptr) {
        if (s.sampler != nullptr) {
            s.core->DestroyDescriptor(s.sampler);
        }
        if (s.pipeline != nullptr) {
            s.core->DestroyPipeline(s.pipeline);
        }
        if (s.layout != nullptr) {
            s.core->DestroyPipelineLayout(s.layout);
        }
    }
    s = State{};
}

// Gives 0 while no output is configured.
std::uint32_t HiZDepthPyramidPass::MipCount() const {
    return static_cast<std::uint32_t>(state_->pyramid.mips.size());
}

bool HiZDepthPyramidPass::Available() const {
    return state_->available;
}

VkImage HiZDepthPyramidPass::OutputImage() const {
    return state_->output;
}

VkImageView HiZDepthPyramidPass::OutputView() const {
    return state_->outputView;
}

// Asks the context about the image, since the pass itself only borrows it from the graph.
bool HiZDepthPyramidPass::OutputOwnedByNri() const {
    return state_->context != nullptr && state_->output != VK_NULL_HANDLE &&
           state_->context->OwnsTexture(state_->output);
}

// The pool exists only while configured, so an unconfigured pass records nothing through NRI.
bool HiZDepthPyramidPass::ComputeOwnedByNri() const {
    const State& s = *state_;
    return s.available && s.layout != nullptr && s.pipeline != nullptr && s.pool != nullptr;
}

bool HiZDepthPyramidPass::BarriersOwnedByNri() const {
    return state_->barriersOwnedByNri;
}

const EffectPassBarrierExecution& HiZDepthPyramidPass::LastBarrierExecution() const {
    return state_->execution;
}

// The reference stays valid for the life of the pass, but its text changes with later Initialize,
// Configure and Shutdown calls.
const std::string& HiZDepthPyramidPass::UnavailableReason() const {
    return state_->reason;
}

const void* HiZDepthPyramidPass::DescriptorSetForTesting(std::uint32_t mip) const {
    return mip < state_->sets.size() ? state_->sets[mip] : nullptr;
}

// The order is that of WriteMipSets: index 2m is the destination of mip m, and index 2m - 1 the
// source view of mip m for m above 0.
const void* HiZDepthPyramidPass::ExtraViewForTesting(std::uint32_t index) const {
    return index < state_->extraViews.size() ? state_->extraViews[index] : nullptr;
}

const HiZRecordedWork& HiZDepthPyramidPass::RecordedWorkForTesting() const {
    return state_->recorded;
}

std::uint32_t HiZDepthPyramidPass::ExtraViewCountForTesting() const {
    return static_cast<std::uint32_t>(state_->extraViews.size());
}

}  // namespace Frelk::Wexor
