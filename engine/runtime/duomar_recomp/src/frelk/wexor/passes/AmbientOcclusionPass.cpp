/*
 * Records ambient occlusion in two compute dispatches: a half-size estimate into a private scratch
 * image, then a full-size resolve into an image supplied by the effect graph. Initialize builds
 * the pipelines and sampler, Configure builds what depends on the screen images and keeps it until
 * one changes, and Execute records one frame's barriers and dispatches. Scratch states are tracked
 * privately, output states in the graph's tracker, and both are logged in one execution record.
 */
#include "frelk/wexor/passes/AmbientOcclusionPass.h"

#include <array>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/GtaoState.h"
#include "frelk/wexor/shaders/MultiscaleGtaoShaders.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI ambient occlusion is not initialized";
constexpr VkFormat kScratchFormat = VK_FORMAT_R16G16_SFLOAT;
constexpr std::uint32_t kSampledAndStorage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

std::uint64_t Key(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// Both features are needed because the estimate writes the scratch image as storage and the
// resolve reads it through a sampled view.
bool ScratchFormatSupported(VkPhysicalDevice physicalDevice) {
    constexpr VkFormatFeatureFlags kNeeded = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, kScratchFormat, &properties);
    return (properties.optimalTilingFeatures & kNeeded) == kNeeded;
}

// The output contract: the graph's single-mip R32F AmbientOcclusion image, sampled and stored, with both
// views, and both inputs present.
bool ContractHolds(const NriEffectGraphTransientImageBinding& b, VkImage depthImage, VkImage normalImage) {
    const bool complete = b.resource == EffectResource::AmbientOcclusion && b.texture.image != VK_NULL_HANDLE &&
                          b.format != VK_FORMAT_UNDEFINED && b.width != 0 && b.height != 0 && b.mipCount != 0 &&
                          b.layerCount != 0 && b.usage != 0 && b.slotIndex != kEffectTransientNoSlot;
    // The whole-image tracker is required because TransitionOutput plans against it and moves a
    // single mip.
    const bool singleMip =
        b.mipCount == 1 && b.stateTracker != nullptr && b.mipStateTrackers == nullptr && b.mipStateTrackerCount == 0;
    return complete && singleMip && b.format == VK_FORMAT_R32_SFLOAT && b.layerCount == 1 && b.sampleCount == 1 &&
           (b.usage & kSampledAndStorage) == kSampledAndStorage && b.texture.shaderResourceView != VK_NULL_HANDLE &&
           b.texture.storageView != VK_NULL_HANDLE && depthImage != VK_NULL_HANDLE && normalImage != VK_NULL_HANDLE;
}

}  // namespace

// Mixes two lifetimes: the layout, pipelines and sampler last until Shutdown, while the screen
// resources are replaced whenever Configure sees a change.
struct AmbientOcclusionPass::Impl {
    VkDevice device = VK_NULL_HANDLE;
    // Not owned. The object must still exist when the scratch image is released, since that goes
    // through it.
    NriInteropContext* context = nullptr;
    // A copy: the context clears its table when it shuts down, and the pass may be shut down after.
    std::optional<nri::CoreInterface> core;
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* estimatePipeline = nullptr;
    nri::Pipeline* resolvePipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    // Screen resources.
    nri::DescriptorPool* pool = nullptr;
    nri::DescriptorSet* estimateSet = nullptr;
    nri::DescriptorSet* resolveSet = nullptr;
    // Owned by this pass and destroyed with the screen resources, unlike output, which is a copy
    // of the graph's handles and is merely dropped.
    NriOwnedTexture2D scratch;
    NriOwnedTexture2D output;
    ResourceStateTracker* outputTracker = nullptr;
    VkImage depthImage = VK_NULL_HANDLE;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkImage normalImage = VK_NULL_HANDLE;
    VkFormat normalFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    ResourceStateTracker scratchTracker;
    EffectPassBarrierExecution execution;
    // Concerns the pipelines and sampler only: a failed Configure leaves it true and puts its
    // message in reason.
    bool available = false;
    std::string reason = kNotInitialized;

    void CreatePipelines();
    void CreateScreenResources(const NriEffectGraphTransientImageBinding& binding, VkImage depth, VkImage normal);
    nri::DescriptorSet* AllocateSet();
    void InvalidateScreenResources();
    bool TransitionScratch(std::uint32_t frameSlot, ResourceAccess after);
    bool TransitionOutput(std::uint32_t frameSlot, ResourceAccess after);
    void Dispatch(nri::CommandBuffer& commandBuffer, const nri::Pipeline& pipeline, const nri::DescriptorSet& set,
                  const GtaoState& state, std::uint32_t groupsX, std::uint32_t groupsY) const;
};

// Throws at the first failure without cleaning up; what was already created stays in Impl until
// Shutdown destroys it.
void AmbientOcclusionPass::Impl::CreatePipelines() {
    nri::Device& nriDevice = *NriInteropAccess::Device(*context);
    // Both pipelines share this layout, with three sampled textures and one storage texture plus
    // the sampler. The pool sizes and descriptor writes in CreateScreenResources have to agree
    // with it.
    layout = CreateNriComputePipelineLayout(*core, nriDevice, 3, 1, Renderer::kMultiscaleGtaoPushConstantBytes);
    if (layout == nullptr) {
        throw std::runtime_error("NRI AO pipeline layout failed");
    }
    const auto create = [&](const std::string& source, const char* name) {
        std::vector<std::uint32_t> spirv;
        try {
            // A compiler exception is turned into empty bytecode, so it ends in the same
            // runtime_error that Initialize catches, whatever its own type.
            spirv = context->passShaderCompiler.Resolve(source, Renderer::SpirvStage::Compute, name, {});
        } catch (const std::exception&) {
            spirv.clear();
        }
        nri::Pipeline* pipeline = nullptr;
        if (!spirv.empty()) {
            nri::ComputePipelineDesc desc;
            desc.pipelineLayout = layout;
            desc.shader.bytecode = spirv.data();
            // The size is in bytes, not words: 1000 words give 4000.
            desc.shader.size = spirv.size() * sizeof(std::uint32_t);
            desc.pipelineCache = NriInteropAccess::PipelineCache(*context);
            if (core->CreateComputePipeline(nriDevice, desc, pipeline) != nri::Result::SUCCESS) {
                pipeline = nullptr;
            }
        }
        if (pipeline == nullptr) {
            throw std::runtime_error("NRI AO pipeline failed");
        }
        return pipeline;
    };
    estimatePipeline = create(Renderer::BuildMultiscaleGtaoShader(), Renderer::kMultiscaleGtaoShaderName);
    resolvePipeline = create(Renderer::BuildMultiscaleGtaoResolveShader(), Renderer::kMultiscaleGtaoResolveShaderName);
    // Nearest filtering returns stored texels, so depths on either side of an edge are not
    // blended, and clamping repeats the border texel for coordinates outside the image.
    nri::SamplerDesc desc;
    desc.minification = nri::Filter::NEAREST;
    desc.magnification = nri::Filter::NEAREST;
    desc.mip = nri::Filter::NEAREST;
    desc.u = nri::AddressMode::CLAMP_TO_EDGE;
    desc.v = nri::AddressMode::CLAMP_TO_EDGE;
    desc.w = nri::AddressMode::CLAMP_TO_EDGE;
    if (core->CreateSampler(nriDevice, desc, sampler) != nri::Result::SUCCESS) {
        // Nulled so that Shutdown does not pass on a pointer from a failed creation.
        sampler = nullptr;
        throw std::runtime_error("NRI AO sampler failed");
    }
}

// The pool has room for two sets, one per dispatch; another call needs larger pool limits.
nri::DescriptorSet* AmbientOcclusionPass::Impl::AllocateSet() {
    nri::DescriptorSet* set = nullptr;
    if (core->AllocateDescriptorSets(*pool, *layout, 0, &set, 1) != nri::Result::SUCCESS || set == nullptr) {
        throw std::runtime_error("NRI AO descriptor allocation failed");
    }
    return set;
}

// May throw halfway; Configure catches that and releases whatever exists. The input formats are
// read from Impl, so Configure has to store them before calling.
void AmbientOcclusionPass::Impl::CreateScreenResources(const NriEffectGraphTransientImageBinding& binding,
                                                       VkImage depth, VkImage normal) {
    // Rounds up so that an odd size keeps its last column and row: 1921 by 1081 gives 961 by 541,
    // where plain halving gives 960 by 540. Execute repeats this formula and must stay in step.
    if (!context->CreateOwnedTexture2D((binding.width + 1) / 2, (binding.height + 1) / 2, kScratchFormat, scratch, 1,
                                       true)) {
        scratch = {};
        throw std::runtime_error("NRI AO scratch allocation failed");
    }
    output = binding.texture;
    outputTracker = binding.stateTracker;
    std::array<const nri::Descriptor*, 2> inputs{};
    const std::array<std::pair<VkImage, VkFormat>, 2> sources = {{{depth, depthFormat}, {normal, normalFormat}}};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The inputs must be single-sampled and as large as the output. Execute records no
        // barriers for them, so they must already be readable by shaders when it runs.
        if (!context->WrapTexture(sources[i].first, sources[i].second, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                  binding.width, binding.height, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
            throw std::runtime_error("NRI AO input wrapping failed");
        }
        inputs[i] = NriInteropAccess::TextureView(*context, sources[i].first, false);
        if (inputs[i] == nullptr) {
            throw std::runtime_error("NRI AO input view unavailable");
        }
    }
    nri::DescriptorPoolDesc poolDesc;
    // Exact totals for two sets: 2 x 3 sampled textures make 6, and one storage texture and one
    // sampler per set make 2 of each. A wider layout needs these raised too.
    poolDesc.descriptorSetMaxNum = 2;
    poolDesc.textureMaxNum = 6;
    poolDesc.storageTextureMaxNum = 2;
    poolDesc.samplerMaxNum = 2;
    if (core->CreateDescriptorPool(*NriInteropAccess::Device(*context), poolDesc, pool) != nri::Result::SUCCESS) {
        pool = nullptr;
        throw std::runtime_error("NRI AO descriptor allocation failed");
    }
    estimateSet = AllocateSet();
    resolveSet = AllocateSet();
    // Two views of the same image: the estimate writes through the storage view and the resolve
    // reads through the sampled one.
    const nri::Descriptor* scratchSampled = NriInteropAccess::TextureView(*context, scratch.image, false);
    const nri::Descriptor* scratchStorage = NriInteropAccess::TextureView(*context, scratch.image, true);
    const nri::Descriptor* outputStorage = NriInteropAccess::TextureView(*context, output.image, true);
    if (scratchSampled == nullptr || scratchStorage == nullptr || outputStorage == nullptr) {
        throw std::runtime_error("NRI AO output view unavailable");
    }
    // Register 2 of the estimate set is never read; the depth view fills it so the set is complete.
    const std::array<std::pair<nri::DescriptorSet*, std::array<const nri::Descriptor*, 5>>, 2> writes = {{
        {estimateSet, {inputs[0], inputs[1], inputs[0], scratchStorage, sampler}},
        {resolveSet, {inputs[0], inputs[1], scratchSampled, outputStorage, sampler}},
    }};
    for (const auto& [set, views] : writes) {
        std::array<nri::DescriptorRangeUpdateDesc, 5> updates{};
        for (std::size_t i = 0; i < views.size(); ++i) {
            // The position in the array selects the descriptor range, so the order of views must
            // follow the layout: three textures, the storage texture, then the sampler.
            updates[i] = {&views[i], 1, 0};
        }
        core->UpdateDescriptorRanges(*set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    }
}

// Works on empty or partly built state, because each release is guarded by its handle. It does not
// wait for the GPU, so recorded work that uses these objects must be complete beforehand.
void AmbientOcclusionPass::Impl::InvalidateScreenResources() {
    if (core.has_value() && pool != nullptr) {
        // The sets go away with their pool, which is why they are only nulled below.
        core->DestroyDescriptorPool(pool);
    }
    pool = nullptr;
    estimateSet = nullptr;
    resolveSet = nullptr;
    if (context != nullptr && scratch.image != VK_NULL_HANDLE) {
        context->DestroyOwnedTexture(scratch.image);
    }
    scratch = {};
    output = {};
    outputTracker = nullptr;
    depthImage = VK_NULL_HANDLE;
    depthFormat = VK_FORMAT_UNDEFINED;
    normalImage = VK_NULL_HANDLE;
    normalFormat = VK_FORMAT_UNDEFINED;
    // Zero marks the pass as unconfigured, and Configure then skips its wait for recorded work.
    width = 0;
    height = 0;
    // Entries are keyed by image handle, and a new scratch image may receive the old handle value;
    // a stale entry would give it a wrong starting state.
    scratchTracker.Clear();
    execution = {};
}

// Plans, records, then commits, so the tracker moves on only when the barrier is in the command
// buffer. The first use of a new scratch image starts from the default state, later frames from
// the ShaderRead state left by the previous one.
bool AmbientOcclusionPass::Impl::TransitionScratch(std::uint32_t frameSlot, ResourceAccess after) {
    const ResourceTransition transition = scratchTracker.PlanTransition(Key(scratch.image), {after, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context, frameSlot, scratch.image, transition)) {
        return false;
    }
    scratchTracker.Commit(transition);
    execution.RecordPrivateTransition(transition);
    return true;
}

// Follows the same order, but commits to the graph's tracker, so whoever plans the next use of the
// image starts from its real state.
bool AmbientOcclusionPass::Impl::TransitionOutput(std::uint32_t frameSlot, ResourceAccess after) {
    const ResourceTransition transition = outputTracker->PlanTransition(Key(output.image), {after, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context, frameSlot, output.image, transition, 0, 1)) {
        return false;
    }
    outputTracker->Commit(transition);
    execution.RecordGraphTransition(transition);
    return true;
}

// Relies on Execute having bound the descriptor pool and pipeline layout. The whole GtaoState goes
// in as root constants, so its size must fit the range declared in CreatePipelines.
void AmbientOcclusionPass::Impl::Dispatch(nri::CommandBuffer& commandBuffer, const nri::Pipeline& pipeline,
                                          const nri::DescriptorSet& set, const GtaoState& state, std::uint32_t groupsX,
                                          std::uint32_t groupsY) const {
    core->CmdSetPipeline(commandBuffer, pipeline);
    core->CmdSetDescriptorSet(commandBuffer, 0, set);
    core->CmdSetRootConstants(commandBuffer, 0, &state, sizeof(state));
    core->CmdDispatch(commandBuffer, {groupsX, groupsY, 1});
}

AmbientOcclusionPass::AmbientOcclusionPass() : impl_(std::make_unique<Impl>()) {}

AmbientOcclusionPass::~AmbientOcclusionPass() {
    Shutdown();
}

// Begins with Shutdown, so it can be repeated. After a failure the objects already made remain
// until the next Shutdown, and Configure refuses because available stays false.
bool AmbientOcclusionPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    Shutdown();
    Impl& impl = *impl_;
    impl.device = device;
    impl.context = &context;
    if (!context.Available()) {
        impl.reason = context.UnavailableReason();
        return false;
    }
    try {
        if (!ScratchFormatSupported(physicalDevice)) {
            throw std::runtime_error("NRI AO requires sampled/storage RG16F");
        }
        const nri::CoreInterface* core = NriInteropAccess::Core(context);
        if (core == nullptr || NriInteropAccess::Device(context) == nullptr) {
            throw std::runtime_error("NRI AO device unavailable");
        }
        impl.core = *core;
        impl.CreatePipelines();
    } catch (const std::runtime_error& error) {
        impl.reason = error.what();
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

// A refused contract or a failed wait leaves the earlier configuration in place, whereas a failed
// rebuild leaves none.
bool AmbientOcclusionPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage depthImage,
                                     VkFormat depthFormat, VkImage normalImage, VkFormat normalFormat) {
    Impl& impl = *impl_;
    if (!impl.available || !ContractHolds(output, depthImage, normalImage)) {
        return false;
    }
    // Unchanged arguments return here without a GPU wait or a rebuild. The tracker is compared as
    // well, because the same image with a different tracker would leave a stale pointer in Impl.
    if (impl.width == output.width && impl.height == output.height && impl.output.image == output.texture.image &&
        impl.outputTracker == output.stateTracker && impl.depthImage == depthImage && impl.depthFormat == depthFormat &&
        impl.normalImage == normalImage && impl.normalFormat == normalFormat) {
        return true;
    }
    // The old scratch image and sets may still be read by recorded work.
    if (impl.width != 0 && !impl.context->CompleteRecordedWork()) {
        return false;
    }
    impl.InvalidateScreenResources();
    // Set ahead of the images because CreateScreenResources reads them.
    impl.depthFormat = depthFormat;
    impl.normalFormat = normalFormat;
    try {
        impl.CreateScreenResources(output, depthImage, normalImage);
    } catch (const std::runtime_error& error) {
        impl.InvalidateScreenResources();
        impl.reason = error.what();
        return false;
    }
    // Stored last, so a non-zero width means that the screen resources were built completely.
    impl.depthImage = depthImage;
    impl.normalImage = normalImage;
    impl.width = output.width;
    impl.height = output.height;
    impl.reason.clear();
    return true;
}

// Needs a successful Configure first. False can also come after some barriers or the first
// dispatch were recorded; the trackers then still match the barriers that went in.
bool AmbientOcclusionPass::Execute(std::uint32_t frameSlot, const PicaPerspectiveCameraState& camera, bool linearDepth,
                                   const EffectsSettings& settings, const EffectPassBarrierPlan& plan,
                                   PicaSurfaceCoordinates coordinates) {
    Impl& impl = *impl_;
    impl.execution = {};
    // An invalid plan is handled like one that has no entry for this output.
    const EffectPassOutputBarrier* entry = plan.Valid() ? plan.Find(EffectResource::AmbientOcclusion) : nullptr;
    if (entry == nullptr || entry->resource == EffectResource::None || entry->writeAccess == ResourceAccess{} ||
        impl.outputTracker == nullptr || entry->writeAccess != ResourceAccess::ComputeStorage ||
        entry->finalAccess != ResourceAccess::ShaderRead || entry->readLater != 1) {
        return false;
    }
    // Written so that NaN planes refuse too.
    if (!(camera.nearPlane > 0.0f && camera.farPlane > camera.nearPlane)) {
        return false;
    }
    nri::CommandBuffer* commandBuffer =
        impl.context != nullptr ? NriInteropAccess::CommandBuffer(*impl.context, frameSlot) : nullptr;
    if (commandBuffer == nullptr || impl.estimateSet == nullptr || impl.resolveSet == nullptr) {
        return false;
    }
    const GtaoState state =
        BuildGtaoState(impl.width, impl.height, camera, linearDepth, settings.AO, coordinates, impl.normalFormat);
    impl.execution = plan.BeginOutputExecution(EffectResource::AmbientOcclusion, 1);
    // The output is moved here too, although only the second dispatch writes it.
    if (!impl.TransitionScratch(frameSlot, ResourceAccess::ComputeStorage) ||
        !impl.TransitionOutput(frameSlot, entry->writeAccess)) {
        return false;
    }
    // Shared by both dispatches, so bound once, and ahead of them because the sets and root
    // constants are bound against this layout.
    impl.core->CmdSetDescriptorPool(*commandBuffer, *impl.pool);
    impl.core->CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::COMPUTE, *impl.layout);
    const std::uint32_t halfWidth = (impl.width + 1) / 2;
    const std::uint32_t halfHeight = (impl.height + 1) / 2;
    // Rounding up covers a partial group at the edge: width 1921 gives 961 half-size columns and
    // (961 + 7) / 8 = 121 groups, while 120 groups of 8 would stop at column 960.
    impl.Dispatch(*commandBuffer, *impl.estimatePipeline, *impl.estimateSet, state, (halfWidth + 7) / 8,
                  (halfHeight + 7) / 8);
    // Makes the estimate's writes visible to the resolve, which samples the scratch image; without
    // it the second dispatch could read unfinished results.
    if (!impl.TransitionScratch(frameSlot, ResourceAccess::ShaderRead)) {
        return false;
    }
    impl.Dispatch(*commandBuffer, *impl.resolvePipeline, *impl.resolveSet, state, (impl.width + 15) / 16,
                  (impl.height + 7) / 8);
    return impl.TransitionOutput(frameSlot, entry->finalAccess);
}

void AmbientOcclusionPass::InvalidateScreenResources() {
    impl_->InvalidateScreenResources();
}

// Screen resources go first, while core and context are still set; the final assignment erases
// both and restores the initial reason.
void AmbientOcclusionPass::Shutdown() {
    Impl& impl = *impl_;
    impl.InvalidateScreenResources();
    // Empty when Initialize stopped before copying the table, in which case none of these objects
    // exist.
    if (impl.core.has_value()) {
        impl.core->DestroyDescriptor(impl.sampler);
        impl.core->DestroyPipeline(impl.estimatePipeline);
        impl.core->DestroyPipeline(impl.resolvePipeline);
        impl.core->DestroyPipelineLayout(impl.layout);
    }
    impl = Impl{};
}

bool AmbientOcclusionPass::Available() const {
    return impl_->available;
}
// Null until Configure succeeds, and again after the screen resources are invalidated.
VkImage AmbientOcclusionPass::OutputImage() const {
    return impl_->output.image;
}
VkImageView AmbientOcclusionPass::OutputView() const {
    return impl_->output.shaderResourceView;
}
bool AmbientOcclusionPass::OutputOwnedByNri() const {
    return impl_->context != nullptr && impl_->output.image != VK_NULL_HANDLE &&
           impl_->context->OwnsTexture(impl_->output.image);
}
// Refers to live state that Execute, InvalidateScreenResources and Shutdown overwrite, so copy it
// to keep a frame's record.
const EffectPassBarrierExecution& AmbientOcclusionPass::LastBarrierExecution() const {
    return impl_->execution;
}
// May hold text while Available is true, after a rebuild failed in Configure; the next successful
// rebuild clears it.
const std::string& AmbientOcclusionPass::UnavailableReason() const {
    return impl_->reason;
}

}  // namespace Frelk::Wexor
