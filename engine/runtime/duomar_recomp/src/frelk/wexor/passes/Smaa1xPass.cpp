/*
 * Records a three-stage SMAA compute chain that turns a source colour image into an anti-aliased
 * image in a texture borrowed from the effect graph. Initialize builds what depends on the device,
 * Configure then adopts the output and builds the images and descriptor sets tied to its size, and
 * Execute records the work for one frame, uploading the lookup tables first if that has not yet
 * succeeded. Edges and weights are tracked by a private state tracker, while the output moves on
 * the graph's tracker, so its state stays visible to the rest of the graph. When a script is set,
 * Initialize, Configure, Execute and most getters answer from it and leave the GPU objects alone.
 */
#include "frelk/wexor/passes/Smaa1xPass.h"

#include <array>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/SmaaLookupData.h"

namespace Frelk::Wexor {

namespace {

// The reason before the first start, and again after Shutdown, which puts a fresh Impl in place.
constexpr const char* kNotInitialized = "SMAA 1x pass is not initialized";
// Shared by the edge and weight images and both lookup textures; Upload also states it as the
// format of the bytes.
constexpr VkFormat kPrivateFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat kOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kStages = 3;
constexpr std::uint32_t kSlots = 2;
// Three sampled textures, the stage's storage image, the linear and the point sampler.
constexpr std::uint32_t kBindings = 6;
// The position in this array is the index into the pipelines, the rows of views in Execute and the
// sets within a slot parity. A change of order here needs the same change in those rows, since
// they are written out by hand.
constexpr std::array<Smaa1xStage, kStages> kStageOrder = {Smaa1xStage::EdgeDetection, Smaa1xStage::BlendingWeights,
                                                          Smaa1xStage::NeighborhoodBlending};

std::uint64_t Key(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

}  // namespace

// Holds two lifetimes: device objects with the lookup tables, and screen resources rebuilt for
// each new output. It has no destructor of its own and keeps raw handles, so Release has to run
// before an Impl is overwritten or destroyed.
struct Smaa1xPass::Impl {
    EffectPassDeviceObjects objects;  // its sampler is the point sampler
    std::array<nri::Pipeline*, kStages> pipelines{};
    nri::Descriptor* linearSampler = nullptr;
    // Decoded bytes, held from Initialize until both uploads have succeeded, then dropped.
    SmaaLookupData lookups;
    NriOwnedTexture2D area;
    NriOwnedTexture2D search;
    std::unique_ptr<NriPicaTextureUploadPass> upload = std::make_unique<NriPicaTextureUploadPass>();
    // InvalidateScreenResources leaves this flag alone, so a resize does not upload the tables
    // again.
    bool lookupsUploaded = false;
    bool lookupUploadedLastExecute = false;

    NriOwnedTexture2D edges;
    NriOwnedTexture2D weights;
    // A copy of the graph's texture description. The graph owns the image, so the pass resets this
    // field but does not destroy the image.
    NriOwnedTexture2D output;
    // Borrowed from the output binding, and must stay alive until the next Configure with another
    // binding, InvalidateScreenResources or Shutdown.
    ResourceStateTracker* tracker = nullptr;
    nri::DescriptorPool* pool = nullptr;
    // Sets 0 to 2 serve slot parity 0, sets 3 to 5 parity 1, one per stage in stage order.
    std::array<nri::DescriptorSet*, kStages * kSlots> sets{};
    // The views each set holds: a set already bound in this frame's command buffer must not be rewritten,
    // so an Execute whose views are those of the set's last writing leaves it as it is.
    std::array<std::array<const nri::Descriptor*, kBindings>, kStages * kSlots> written{};
    // Knows the edge and weight images; the output's state is kept by the graph's tracker above.
    ResourceStateTracker privateTracker;
    // Zero means not configured: Execute refuses to run, and Configure skips its wait for recorded
    // work.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool available = false;
    bool barriersOwnedByNri = false;
    EffectPassBarrierExecution execution;
    SceneColorEncoding outputEncoding{};
    std::string reason = kNotInitialized;

    // The reset at the end makes a second call on the same texture do nothing.
    void DestroyOwned(NriOwnedTexture2D& texture) {
        if (objects.context != nullptr && texture.image != VK_NULL_HANDLE) {
            objects.context->DestroyOwnedTexture(texture.image);
        }
        texture = {};
    }

    // Drops what depends on the output and keeps pipelines, samplers and lookup textures, so
    // Configure can follow without a new Initialize.
    void InvalidateScreenResources() {
        objects.DestroyPool(pool);
        sets = {};
        // Must be cleared together with the sets. A new view could get the address of a destroyed
        // one, and Execute would then take an unwritten set for an up-to-date one.
        written = {};
        DestroyOwned(edges);
        DestroyOwned(weights);
        output = {};
        tracker = nullptr;
        privateTracker.Clear();
        width = 0;
        height = 0;
        barriersOwnedByNri = false;
        lookupUploadedLastExecute = false;
        execution = {};
    }

    // Everything, in the order of the common lifecycle: pool, images, samplers, pipelines, layout.
    void Release() {
        // The textures are destroyed through objects.context and the pipelines through
        // objects.core, so objects.Destroy has to come last.
        InvalidateScreenResources();
        upload->Shutdown();
        DestroyOwned(area);
        DestroyOwned(search);
        // The core interface is optional and can be empty when a start failed early or none was
        // made.
        if (objects.core.has_value()) {
            objects.core->DestroyDescriptor(linearSampler);
            for (nri::Pipeline*& pipeline : pipelines) {
                objects.core->DestroyPipeline(pipeline);
                pipeline = nullptr;
            }
        }
        objects.Destroy();
    }

    // Differs from CreateScreenImage in the last argument: Execute takes sampled views of the
    // lookups, but also storage views of the edges and weights.
    void CreateLookupImage(std::uint32_t w, std::uint32_t h, NriOwnedTexture2D& texture) {
        // A null image counts as failure even if the call reports success. The texture is reset
        // before the throw, so later cleanup finds nothing to destroy.
        if (!objects.context->CreateOwnedTexture2D(w, h, kPrivateFormat, texture, 1, false) ||
            texture.image == VK_NULL_HANDLE) {
            texture = {};
            throw std::runtime_error("NRI SMAA lookup texture allocation failed");
        }
    }

    void CreateScreenImage(std::uint32_t w, std::uint32_t h, NriOwnedTexture2D& texture) {
        if (!objects.context->CreateOwnedTexture2D(w, h, kPrivateFormat, texture, 1, true) ||
            texture.image == VK_NULL_HANDLE) {
            texture = {};
            throw std::runtime_error("NRI SMAA screen texture allocation failed");
        }
    }

    bool Upload(std::uint32_t frameSlot, std::uint64_t frameSerial, const NriOwnedTexture2D& texture, std::uint32_t w,
                std::uint32_t h, const std::vector<std::uint8_t>& bytes) {
        NriPicaTextureUploadDesc desc;
        desc.frameSlot = frameSlot;
        desc.frameSerial = frameSerial;
        desc.image = texture.image;
        desc.format = kPrivateFormat;
        desc.width = w;
        desc.height = h;
        desc.mipLevel = 0;
        desc.mipCount = 1;
        desc.data = bytes.data();
        desc.dataSize = bytes.size();
        return upload->Execute(desc);
    }

    // Moves a private image on the pass's own tracker; counts and commits it when recorded.
    bool TransitionPrivate(std::uint32_t frameSlot, VkImage image, ResourceAccess access) {
        const ResourceTransition transition = privateTracker.PlanTransition(Key(image), {access, 0});
        if (!NriInteropAccess::CmdTextureBarrier(*objects.context, frameSlot, image, transition, 0, 1)) {
            return false;
        }
        // Reached once the barrier is recorded, so after a failure the tracker still holds the
        // state the command buffer really left the image in.
        execution.RecordPrivateTransition(transition);
        privateTracker.Commit(transition);
        return true;
    }
};

Smaa1xPass::Smaa1xPass() : impl_(std::make_unique<Impl>()) {}

// Shutdown destroys textures through the context, so the context given to Initialize must outlive
// the pass or an earlier Shutdown.
Smaa1xPass::~Smaa1xPass() {
    Shutdown();
}

// Starts with a Shutdown, so it may be called again on a running pass; Configure is then needed
// anew. On failure it returns false and UnavailableReason tells why.
bool Smaa1xPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    if (script_.Scripted()) {
        return script_.ScriptAvailable();
    }
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        RequireEffectPassStorageFormat(physicalDevice, kPrivateFormat, false,
                                       "RGBA8 SMAA storage image is unavailable");
        // The output is allocated elsewhere, but the last stage writes it as a storage image, so
        // its format is checked here too.
        RequireEffectPassStorageFormat(physicalDevice, kOutputFormat, false,
                                       "RGBA16F SMAA storage image is unavailable");
        impl.objects.RequireDevice("NRI SMAA device is unavailable");
        // The order must match the rows of views in Execute: textures at 0 to 2, storage at 3, the
        // linear sampler at 4 and the point sampler at 5.
        constexpr std::array<nri::DescriptorType, kBindings> kLayout = {
            nri::DescriptorType::TEXTURE,         nri::DescriptorType::TEXTURE, nri::DescriptorType::TEXTURE,
            nri::DescriptorType::STORAGE_TEXTURE, nri::DescriptorType::SAMPLER, nri::DescriptorType::SAMPLER};
        impl.objects.CreateLayout(kLayout, sizeof(SmaaState), "NRI SMAA pipeline layout failed");
        for (std::uint32_t i = 0; i < kStages; ++i) {
            const char* name = Smaa1xShaderName(kStageOrder[i]);
            const std::string message = std::string("NRI ") + name + " pipeline failed";
            impl.objects.CreatePipeline(BuildSmaa1xComputeShader(kStageOrder[i]), name, message.c_str());
            // CreatePipeline leaves its result in the single field objects.pipeline. Moving it out
            // frees that field for the next stage and hands ownership to the array, which Release
            // destroys.
            impl.pipelines[i] = std::exchange(impl.objects.pipeline, nullptr);
        }
        impl.objects.CreateSampler(true, "NRI SMAA sampler creation failed");
        // The same hand-over for samplers: the linear one is moved out, and the point one made
        // next stays in objects.sampler. Swapping the two calls would swap the filters in every
        // set.
        impl.linearSampler = std::exchange(impl.objects.sampler, nullptr);
        impl.objects.CreateSampler(false, "NRI SMAA sampler creation failed");
        impl.lookups =
            payloadForTesting_.has_value() ? DecodeSmaaLookupData(*payloadForTesting_) : DecodeSmaaLookupData();
        if (!impl.lookups.Valid()) {
            throw std::runtime_error("official SMAA lookup payload is invalid");
        }
        impl.CreateLookupImage(kSmaaAreaWidth, kSmaaAreaHeight, impl.area);
        impl.CreateLookupImage(kSmaaSearchWidth, kSmaaSearchHeight, impl.search);
        if (!impl.upload->Initialize(context, kSmaaLookupStagingBytes)) {
            throw std::runtime_error(impl.upload->UnavailableReason());
        }
    } catch (const std::exception& error) {
        // Unlike the other passes, nothing of a failed start stays behind until the next Shutdown.
        const std::string reason = error.what();
        // Shutdown resets the reason to the not-initialized text, so the message is copied before
        // it and stored after it. The impl reference stays usable because Shutdown assigns in
        // place.
        Shutdown();
        impl.reason = reason;
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

// Adopts the graph's output and rebuilds the private images and sets to fit. A binding that does
// not hold is refused before anything changes, so an earlier configuration stays in use.
bool Smaa1xPass::Configure(const NriEffectGraphTransientImageBinding& output) {
    if (script_.Scripted()) {
        return script_.Configure(&output, script_.ScriptAvailable());
    }
    Impl& impl = *impl_;
    if (!impl.available || !EffectPassOutputBindingHolds(output, EffectResource::SmaaColor, kOutputFormat)) {
        return false;
    }
    // The same image, size and tracker need no work. A different image of the same size still
    // rebuilds everything, private images included.
    if (impl.output.image == output.texture.image && impl.width == output.width && impl.height == output.height &&
        impl.tracker == output.stateTracker) {
        return true;
    }
    // The old images and sets may still be read by recorded work.
    if (impl.width != 0 && !impl.objects.context->CompleteRecordedWork()) {
        return false;
    }
    impl.InvalidateScreenResources();
    try {
        impl.CreateScreenImage(output.width, output.height, impl.edges);
        impl.CreateScreenImage(output.width, output.height, impl.weights);
        impl.output = output.texture;
        impl.tracker = output.stateTracker;
        // Six sets, three stages for two slot parities. The 3, 1 and 2 match the textures, storage
        // image and samplers of the layout.
        impl.pool = impl.objects.CreatePool(kStages * kSlots, 3, 1, 2, 0, impl.sets.data(),
                                            "NRI SMAA descriptor pool failed", "NRI SMAA descriptor sets failed");
    } catch (const std::exception& error) {
        impl.reason = error.what();
        // Width is zero again after this, so Execute refuses until a later Configure succeeds,
        // though the pass itself stays available.
        impl.InvalidateScreenResources();
        return false;
    }
    // Set last, because a non-zero width marks the configuration as complete.
    impl.width = output.width;
    impl.height = output.height;
    impl.privateTracker.Clear();
    impl.reason.clear();
    return true;
}

// Commands go to the NRI command buffer of frameSlot, not to the unnamed parameter. A false result
// may come after part of the work was recorded. The first guard returns before the barrier results
// are reset, so those of the previous run remain; later failures leave barriersOwnedByNri false.
bool Smaa1xPass::Execute(VkCommandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImage source,
                         VkFormat sourceFormat, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan) {
    if (script_.Scripted()) {
        return script_.Execute(script_.ScriptAvailable());
    }
    Impl& impl = *impl_;
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::SmaaColor);
    // The encoding must be Linear or Srgb, but it does not reach the shaders: it is kept for
    // OutputEncoding once the run succeeds.
    if (impl.width == 0 || (encoding != SceneColorEncoding::Linear && encoding != SceneColorEncoding::Srgb) ||
        source == VK_NULL_HANDLE || impl.tracker == nullptr || entry == nullptr) {
        return false;
    }
    impl.barriersOwnedByNri = false;
    impl.lookupUploadedLastExecute = false;
    impl.execution = plan.BeginExecution(1);
    // The flag is set after both uploads succeed. If the second fails, the next Execute uploads
    // both again.
    if (!impl.lookupsUploaded) {
        if (!impl.Upload(frameSlot, frameSerial, impl.area, kSmaaAreaWidth, kSmaaAreaHeight, impl.lookups.area) ||
            !impl.Upload(frameSlot, frameSerial, impl.search, kSmaaSearchWidth, kSmaaSearchHeight,
                         impl.lookups.search)) {
            return false;
        }
        impl.lookupsUploaded = true;
        impl.lookupUploadedLastExecute = true;
        // Frees the decoded bytes at once, so the upload pass must be done with the data pointer
        // when its Execute returns.
        impl.lookups = SmaaLookupData{};
    }
    NriInteropContext& context = *impl.objects.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    // The source is wrapped with the configured width and height, so it has to be as large as the
    // output.
    if (commandBuffer == nullptr ||
        !context.WrapTexture(source, sourceFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, impl.width,
                             impl.height, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    // The last argument chooses the view: false for sampled reading, true for storage writing.
    const nri::Descriptor* color = NriInteropAccess::TextureView(context, source, false);
    const nri::Descriptor* edges = NriInteropAccess::TextureView(context, impl.edges.image, false);
    const nri::Descriptor* weights = NriInteropAccess::TextureView(context, impl.weights.image, false);
    const nri::Descriptor* area = NriInteropAccess::TextureView(context, impl.area.image, false);
    const nri::Descriptor* search = NriInteropAccess::TextureView(context, impl.search.image, false);
    const nri::Descriptor* edgesStorage = NriInteropAccess::TextureView(context, impl.edges.image, true);
    const nri::Descriptor* weightsStorage = NriInteropAccess::TextureView(context, impl.weights.image, true);
    const nri::Descriptor* outputStorage = NriInteropAccess::TextureView(context, impl.output.image, true);
    if (color == nullptr || edges == nullptr || weights == nullptr || area == nullptr || search == nullptr ||
        edgesStorage == nullptr || weightsStorage == nullptr || outputStorage == nullptr) {
        return false;
    }
    const nri::Descriptor* linear = impl.linearSampler;
    const nri::Descriptor* point = impl.objects.sampler;
    // Bindings 1 and 2 of the edge stage and 2 of the blending stage are not read; the colour fills them
    // so that every set is complete.
    const std::array<std::array<const nri::Descriptor*, kBindings>, kStages> views = {{
        {color, color, color, edgesStorage, linear, point},
        {edges, area, search, weightsStorage, linear, point},
        {color, weights, color, outputStorage, linear, point},
    }};
    const nri::CoreInterface& core = *impl.objects.core;
    // Picks the sets by slot parity: slot 0 gives 0 and uses sets 0 to 2, slot 3 gives (3 & 1) * 3
    // = 3 and uses sets 3 to 5.
    const std::uint32_t firstSet = (frameSlot & 1) * kStages;
    for (std::uint32_t stage = 0; stage < kStages; ++stage) {
        // Compares view pointers. If just the source changes between two runs on slot 0, the rows
        // of stages 0 and 2 differ and sets 0 and 2 are rewritten, while set 1 holds no colour
        // view and is skipped.
        if (impl.written[firstSet + stage] == views[stage]) {
            continue;
        }
        std::array<nri::DescriptorRangeUpdateDesc, kBindings> updates{};
        for (std::uint32_t binding = 0; binding < kBindings; ++binding) {
            updates[binding] = {&views[stage][binding], 1, 0};
        }
        core.UpdateDescriptorRanges(*impl.sets[firstSet + stage], 0, kBindings, updates.data());
        impl.written[firstSet + stage] = views[stage];
    }

    // One batch: both private images to storage writes, the output to the plan's write state.
    std::array<NriTextureTransitionDesc, 3> batch{};
    batch[0] = {impl.edges.image,
                impl.privateTracker.PlanTransition(Key(impl.edges.image), {ResourceAccess::ComputeStorage, 0})};
    batch[1] = {impl.weights.image,
                impl.privateTracker.PlanTransition(Key(impl.weights.image), {ResourceAccess::ComputeStorage, 0})};
    // Planned on the graph's tracker, with the write access that the plan's entry asks for.
    batch[2] = {impl.output.image, impl.tracker->PlanTransition(Key(impl.output.image), {entry->writeAccess, 0})};
    for (NriTextureTransitionDesc& desc : batch) {
        desc.mipCount = 1;
    }
    // Must come before the first dispatch. On failure none of the three transitions is committed,
    // so both trackers keep their earlier states.
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, batch.data(),
                                              static_cast<std::uint32_t>(batch.size()))) {
        return false;
    }
    // The first two entries are the private images and the third is the output, so the batch order
    // decides which tracker gets which commit.
    for (std::size_t i = 0; i < 2; ++i) {
        impl.execution.RecordPrivateTransition(batch[i].transition);
        impl.privateTracker.Commit(batch[i].transition);
    }
    impl.execution.RecordGraphTransition(batch[2].transition);
    impl.tracker->Commit(batch[2].transition);

    SmaaState state;
    state.extent[0] = impl.width;
    state.extent[1] = impl.height;
    // Size of one pixel in normalized coordinates: a width of 1920 gives 1 / 1920, about 0.00052.
    state.inverseExtent[0] = 1.0f / static_cast<float>(impl.width);
    state.inverseExtent[1] = 1.0f / static_cast<float>(impl.height);
    // Bound once, since the three stages share one pool and one layout; pipeline, set and
    // constants follow per stage.
    core.CmdSetDescriptorPool(*commandBuffer, *impl.pool);
    core.CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::COMPUTE, *impl.objects.layout);
    for (std::uint32_t stage = 0; stage < kStages; ++stage) {
        core.CmdSetPipeline(*commandBuffer, *impl.pipelines[stage]);
        core.CmdSetDescriptorSet(*commandBuffer, 0, *impl.sets[firstSet + stage]);
        core.CmdSetRootConstants(*commandBuffer, 0, &state, sizeof(state));
        // Rounds up to whole groups of 8 by 8 pixels so that the right and bottom edges are
        // covered: 1920 by 1080 gives 240 by 135 groups, and a width of 1366 gives 171 groups,
        // which reach 1368.
        core.CmdDispatch(*commandBuffer, {(impl.width + 7) / 8, (impl.height + 7) / 8, 1});
        bool moved = false;
        // Each stage's target leaves the storage state before the next dispatch, because edges are
        // read by the second stage and weights by the third. Without these barriers a stage could
        // read unfinished writes.
        switch (kStageOrder[stage]) {
            case Smaa1xStage::EdgeDetection:
                moved = impl.TransitionPrivate(frameSlot, impl.edges.image, ResourceAccess::ShaderRead);
                break;
            case Smaa1xStage::BlendingWeights:
                moved = impl.TransitionPrivate(frameSlot, impl.weights.image, ResourceAccess::ShaderRead);
                break;
            case Smaa1xStage::NeighborhoodBlending:
                // The output goes to the plan's final access on the graph's tracker, ready for
                // whatever uses it next.
                moved = RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker,
                                                        entry->finalAccess, impl.execution);
                break;
        }
        if (!moved) {
            return false;
        }
    }
    // Reached when every stage and barrier was recorded, so the flag stands for a complete run.
    impl.barriersOwnedByNri = true;
    impl.outputEncoding = encoding;
    return true;
}

// Does not call CompleteRecordedWork as Configure does, so the caller has to see to it that
// recorded work no longer uses these images and sets. Configure must succeed again before the next
// Execute.
void Smaa1xPass::InvalidateScreenResources() {
    script_.Invalidate();
    impl_->InvalidateScreenResources();
}

void Smaa1xPass::Shutdown() {
    script_.Invalidate();
    Impl& impl = *impl_;
    // Has to come before the assignment below, which would otherwise overwrite the raw handles
    // without destroying them. The fresh Impl also brings a new upload pass and a cleared
    // lookupsUploaded, so the next start uploads the tables again.
    impl.Release();
    // In place: a reason a caller holds by reference stays valid across a new start.
    impl = Impl{};
}

bool Smaa1xPass::Available() const {
    return script_.Scripted() ? script_.ScriptAvailable() : impl_->available;
}
VkImage Smaa1xPass::OutputImage() const {
    return script_.Scripted() ? script_.OutputOrNone().image : impl_->output.image;
}
VkImageView Smaa1xPass::OutputView() const {
    return script_.Scripted() ? script_.OutputOrNone().view : impl_->output.shaderResourceView;
}
SceneColorEncoding Smaa1xPass::OutputEncoding() const {
    return script_.Scripted() ? script_.OutputOrNone().encoding : impl_->outputEncoding;
}
// Needs a successful Configure, since it asks the context about edges, weights and output. Like
// the other ownership checks below, it ignores a script.
bool Smaa1xPass::OutputsOwnedByNri() const {
    const Impl& impl = *impl_;
    const NriInteropContext* context = impl.objects.context;
    return context != nullptr && impl.edges.image != VK_NULL_HANDLE && context->OwnsTexture(impl.edges.image) &&
           impl.weights.image != VK_NULL_HANDLE && context->OwnsTexture(impl.weights.image) &&
           impl.output.image != VK_NULL_HANDLE && context->OwnsTexture(impl.output.image);
}
bool Smaa1xPass::LookupsOwnedByNri() const {
    const Impl& impl = *impl_;
    const NriInteropContext* context = impl.objects.context;
    return context != nullptr && impl.area.image != VK_NULL_HANDLE && context->OwnsTexture(impl.area.image) &&
           impl.search.image != VK_NULL_HANDLE && context->OwnsTexture(impl.search.image);
}
// The pool comes from Configure, so this stays false after Initialize alone.
bool Smaa1xPass::ComputeOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.available && impl.pool != nullptr && impl.objects.layout != nullptr && impl.linearSampler != nullptr &&
           impl.objects.sampler != nullptr && impl.pipelines[0] != nullptr && impl.pipelines[1] != nullptr &&
           impl.pipelines[2] != nullptr;
}
// Stays false until both tables are uploaded. The first flag covers the run that uploaded them; in
// later runs the answer depends on the upload pass still being available.
bool Smaa1xPass::LookupUploadOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.lookupsUploaded && (impl.lookupUploadedLastExecute || impl.upload->Available());
}
bool Smaa1xPass::BarriersOwnedByNri() const {
    return impl_->barriersOwnedByNri;
}
// Returns a reference to state that the next Execute or invalidation overwrites; copy it to keep
// the counts.
const EffectPassBarrierExecution& Smaa1xPass::LastBarrierExecution() const {
    return script_.Scripted() ? script_.Barriers() : impl_->execution;
}
// Empty after a successful Initialize or Configure. A false from Execute does not set it.
const std::string& Smaa1xPass::UnavailableReason() const {
    return script_.Scripted() ? script_.Script()->reason : impl_->reason;
}

void Smaa1xPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    script_.Set(std::move(script));
}
// Read by the next Initialize, so it has no effect on a pass already started. It lives outside
// Impl and survives Shutdown; an empty optional returns to the built-in tables.
void Smaa1xPass::SetLookupPayloadForTesting(std::optional<std::string> payload) {
    payloadForTesting_ = std::move(payload);
}
VkImage Smaa1xPass::EdgesImageForTesting() const {
    return impl_->edges.image;
}

}  // namespace Frelk::Wexor
