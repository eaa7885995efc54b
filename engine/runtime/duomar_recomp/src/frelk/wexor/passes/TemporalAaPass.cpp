/*
 * Blends the current frame with an accumulated history image in a compute shader to steady edges
 * over time. Two history images take turns: the frame serial selects the one to write, the other
 * is read as the previous result, and the written one is also the output of the pass. Initialize
 * creates the pipeline and sampler, Configure creates the images and descriptor sets for a screen
 * size, and Execute then records the work of a frame; this order is required. The history counts
 * as usable only after Execute has written it. When a script is set, it answers Initialize,
 * Configure, Execute and most of the queries in place of the device work.
 */
#include "frelk/wexor/passes/TemporalAaPass.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "TAA pass is not initialized";
// Has to agree with the rgba16f qualifier of the shader's output image. A float format also keeps
// accumulated colours above 1.
constexpr VkFormat kHistoryFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// The number of descriptor sets. Execute picks one with frameSlot & 1, so this must stay at least
// 2.
constexpr std::uint32_t kSlots = 2;

std::uint64_t Key(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// Makes an image from outside known to the context, so that a view can be requested for it later.
// It is described as a 2D image with one mip level, one layer and one sample, for sampled reads
// only.
bool Wrap(NriInteropContext& context, VkImage image, VkFormat format, std::uint32_t width, std::uint32_t height) {
    return context.WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                               VK_SAMPLE_COUNT_1_BIT);
}

}  // namespace

// Returns the shader text. The history colour is limited to the range of the 3 by 3 neighbourhood,
// widened by clamp_expansion: with a range of 0.2 to 0.6 and an expansion of 0.5 it may lie
// between 0.0 and 0.8. Flat areas take no history, because edge_support is 0 up to a relative luma
// span of 0.025; a span of 0.1 gives about 0.84. Motion is added to uv in uv units, and its blue
// and alpha channels reduce the weight. The push block is 32 bytes and must match TemporalPush
// field by field.
std::string BuildTemporalAaComputeShader() {
    return R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D current_color;
layout(set = 0, binding = 1) uniform texture2D motion_surface;
layout(set = 0, binding = 2) uniform texture2D previous_history;
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D output_history;
layout(set = 0, binding = 4) uniform sampler taa_sampler;
layout(push_constant) uniform TemporalPush {
    uvec2 extent;
    vec2 inverse_extent;
    float history_weight;
    float clamp_expansion;
    float sharpness;
    uint history_valid;
} push;

float taa_luma(vec3 color) {
    return dot(color, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (gl_GlobalInvocationID.x >= push.extent.x || gl_GlobalInvocationID.y >= push.extent.y) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) * push.inverse_extent;
    ivec2 last = ivec2(push.extent) - 1;
    vec4 current = texelFetch(current_color, pixel, 0);
    vec3 low = current.rgb;
    vec3 high = current.rgb;
    vec3 sum = vec3(0.0);
    float luma_low = taa_luma(current.rgb);
    float luma_high = luma_low;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec3 neighbour = texelFetch(current_color, clamp(pixel + ivec2(x, y), ivec2(0), last), 0).rgb;
            low = min(low, neighbour);
            high = max(high, neighbour);
            sum += neighbour;
            float luma = taa_luma(neighbour);
            luma_low = min(luma_low, luma);
            luma_high = max(luma_high, luma);
        }
    }
    vec3 average = sum / 9.0;
    float relative_span = (luma_high - luma_low) / max(luma_high, 0.08);
    float edge_support = smoothstep(0.025, 0.125, relative_span);

    // A motion image of another size (a scene target a display transfer scaled) is read where this pixel
    // lies in it.
    vec2 motion_size = vec2(textureSize(motion_surface, 0));
    ivec2 motion_texel = ivec2(min(uv * motion_size, motion_size - 1.0));
    vec4 motion = texelFetch(motion_surface, motion_texel, 0);
    vec2 history_uv = uv + motion.xy;
    bool inside = all(greaterThanEqual(history_uv, vec2(0.0))) && all(lessThanEqual(history_uv, vec2(1.0)));
    vec3 history = textureLod(sampler2D(previous_history, taa_sampler), clamp(history_uv, 0.0, 1.0), 0.0).rgb;
    vec3 span = (high - low) * max(push.clamp_expansion, 0.0);
    history = clamp(history, low - span, high + span);

    float weight = 0.0;
    if (push.history_valid != 0u && inside) {
        weight = clamp(push.history_weight, 0.0, 0.98) * (1.0 - clamp(motion.b, 0.0, 1.0)) *
                 (1.0 - clamp(motion.a, 0.0, 1.0)) * edge_support;
    }
    vec3 resolved = mix(current.rgb, history, weight);
    resolved += clamp(push.sharpness, 0.0, 1.0) * edge_support * (resolved - average);
    imageStore(output_history, pixel, vec4(max(resolved, vec3(0.0)), current.a));
}
)";
}

float TemporalHistoryWeight(float historyWeight, float disocclusion, float reactive, bool historyValid) {
    if (!historyValid) {
        return 0.0f;
    }
    return std::clamp(historyWeight, 0.0f, 0.98f) * (1.0f - std::clamp(disocclusion, 0.0f, 1.0f)) *
           (1.0f - std::clamp(reactive, 0.0f, 1.0f));
}

struct TemporalAaPass::Impl {
    EffectPassDeviceObjects objects;
    nri::DescriptorPool* pool = nullptr;
    // Allocated from the pool and gone with it, so these pointers are cleared whenever the pool is
    // destroyed.
    std::array<nri::DescriptorSet*, kSlots> sets{};
    // The views each set holds: a set already bound in this frame's command buffer must not be rewritten,
    // so a second Execute of the frame with the same images leaves it as it is.
    std::array<std::array<const nri::Descriptor*, 4>, kSlots> written{};
    // The index is the lowest bit of the frame serial. Execute writes one image and reads the
    // other.
    std::array<NriOwnedTexture2D, 2> histories{};
    // True for an image once Execute has recorded a complete write to it. ResetHistory clears the
    // flags and keeps the images.
    std::array<bool, 2> historyValid{};
    // Knows the last committed access of the history images. A barrier that was planned but not
    // recorded must not be committed, or the next one would start from a wrong state.
    ResourceStateTracker tracker;
    // Zero means that no screen resources exist; Configure and Execute both test for it.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Selects the history image that the output getters report.
    std::uint32_t outputParity = 0;
    bool historyUsedLastExecute = false;
    SceneColorEncoding outputEncoding = SceneColorEncoding::None;
    bool available = false;
    bool barriersOwnedByNri = false;
    EffectPassBarrierExecution execution;
    std::string reason = kNotInitialized;
    // Holds a test script that can stand in for the device work. Shutdown carries it over to the
    // fresh state.
    EffectPassScriptHolder scripting;

    // Releases what depends on the screen size and keeps the pipeline, layout and sampler. It can
    // be called at any time, even before Initialize, because the context and the images are tested
    // for null before an image is destroyed.
    void InvalidateScreenResources() {
        objects.DestroyPool(pool);
        sets = {};
        // Without this, a new set could be taken for one that already holds the same view pointers
        // and would never be written.
        written = {};
        for (NriOwnedTexture2D& history : histories) {
            if (objects.context != nullptr && history.image != VK_NULL_HANDLE) {
                objects.context->DestroyOwnedTexture(history.image);
            }
            history = {};
        }
        historyValid = {};
        // States are stored by image handle, and a new image may receive the handle value of a
        // destroyed one.
        tracker.Clear();
        width = 0;
        height = 0;
        outputParity = 0;
        historyUsedLastExecute = false;
        barriersOwnedByNri = false;
        execution = {};
    }

    // Records one barrier moving a history image to `access`; counts and commits it when recorded.
    bool Transition(std::uint32_t frameSlot, VkImage image, ResourceAccess access) {
        const ResourceTransition transition = tracker.PlanTransition(Key(image), {access, 0});
        if (!NriInteropAccess::CmdTextureBarrier(*objects.context, frameSlot, image, transition, 0, 1)) {
            return false;
        }
        execution.RecordGraphTransition(transition);
        tracker.Commit(transition);
        return true;
    }
};

TemporalAaPass::TemporalAaPass() : impl_(std::make_unique<Impl>()) {}

TemporalAaPass::~TemporalAaPass() {
    Shutdown();
}

// Can be called again: Shutdown first releases what an earlier call created. On failure the reason
// is kept for UnavailableReason, and objects created up to that point stay until the next
// Shutdown.
bool TemporalAaPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    if (impl_->scripting.Scripted()) {
        return Available();
    }
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        RequireEffectPassStorageFormat(physicalDevice, kHistoryFormat, false, "RGBA16F TAA storage is unavailable");
        impl.objects.RequireDevice("NRI TAA device is unavailable");
        // The order gives the binding numbers of the shader: three sampled textures at 0 to 2, the
        // storage image at 3 and the sampler at 4.
        constexpr std::array<nri::DescriptorType, 5> kBindings = {
            nri::DescriptorType::TEXTURE, nri::DescriptorType::TEXTURE, nri::DescriptorType::TEXTURE,
            nri::DescriptorType::STORAGE_TEXTURE, nri::DescriptorType::SAMPLER};
        impl.objects.CreateLayout(kBindings, sizeof(TemporalPush), "NRI TAA pipeline layout creation failed");
        impl.objects.CreatePipeline(BuildTemporalAaComputeShader(), kTemporalAaShaderName,
                                    "NRI TAA pipeline creation failed");
        impl.objects.CreateSampler(true, "NRI TAA sampler creation failed");
    } catch (const std::exception& error) {
        impl.reason = error.what();
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

// Creates both histories and the descriptor sets for a size. A new size starts without usable
// history, so the first Execute after it shows the current frame alone.
bool TemporalAaPass::Configure(std::uint32_t width, std::uint32_t height) {
    Impl& impl = *impl_;
    if (impl.scripting.Scripted()) {
        return impl.scripting.Configure(nullptr, impl.scripting.ScriptAvailable());
    }
    if (width == 0 || height == 0 || !impl.available) {
        return false;
    }
    // An unchanged size must return early, since going on would throw away the accumulated history
    // whenever Configure is called.
    if (impl.width == width && impl.height == height) {
        return true;
    }
    // The old histories and sets may still be read by recorded work.
    if (impl.width != 0 && !impl.objects.context->CompleteRecordedWork()) {
        return false;
    }
    // Comes after the wait above, because it destroys images and sets that recorded work may still
    // use.
    impl.InvalidateScreenResources();
    try {
        NriInteropContext& context = *impl.objects.context;
        for (NriOwnedTexture2D& history : impl.histories) {
            const NriOwnedTexture2DDesc desc{
                width, height, kHistoryFormat,        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
                1,     1,      VK_SAMPLE_COUNT_1_BIT, false};
            if (!context.CreateOwnedTexture2D(desc, history)) {
                // Clears whatever a failed creation left in the entry, so that the cleanup in the
                // handler does not try to destroy it.
                history = {};
                throw std::runtime_error("NRI TAA history allocation failed");
            }
        }
        impl.pool =
            impl.objects.CreatePool(kSlots, 3, 1, 1, 0, impl.sets.data(), "NRI TAA descriptor pool creation failed",
                                    "NRI TAA descriptor allocation failed");
        const nri::Descriptor* sampler = impl.objects.sampler;
        const nri::DescriptorRangeUpdateDesc update{&sampler, 1, 0};
        for (nri::DescriptorSet* set : impl.sets) {
            // The sampler stays the same for the life of the sets, so range 4 is written once
            // here. Execute updates only ranges 0 to 3.
            impl.objects.core->UpdateDescriptorRanges(*set, 4, 1, &update);
        }
    } catch (const std::exception& error) {
        // Also leaves width at 0, so Execute refuses to run until a later Configure succeeds.
        impl.InvalidateScreenResources();
        impl.reason = error.what();
        return false;
    }
    impl.width = width;
    impl.height = height;
    impl.reason.clear();
    return true;
}

// Records one frame of the pass: barriers, descriptor update, dispatch and the final barrier on
// the output. False means that the output must not be used for this frame, although some commands
// may have been recorded by then. The current image is taken to have the configured size, while
// motion may have its own.
bool TemporalAaPass::Execute(VkCommandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImage current,
                             VkFormat currentFormat, VkImage motion, VkFormat motionFormat, std::uint32_t motionWidth,
                             std::uint32_t motionHeight, bool historyAllowed, float historyWeight, float clampExpansion,
                             float sharpness, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan) {
    Impl& impl = *impl_;
    if (impl.scripting.Scripted()) {
        return impl.scripting.Execute(impl.scripting.ScriptAvailable());
    }
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::TaaColor);
    if (current == VK_NULL_HANDLE || motion == VK_NULL_HANDLE ||
        (encoding != SceneColorEncoding::Linear && encoding != SceneColorEncoding::Srgb) || motionWidth == 0 ||
        motionHeight == 0 || impl.width == 0 || entry == nullptr) {
        return false;
    }
    NriInteropContext& context = *impl.objects.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commandBuffer == nullptr || !Wrap(context, current, currentFormat, impl.width, impl.height) ||
        !Wrap(context, motion, motionFormat, motionWidth, motionHeight)) {
        return false;
    }

    // Serial 7 writes image 1 and reads image 0, and serial 8 does the reverse. Running the same
    // serial twice writes the same image and reads the same history, so it does not accumulate
    // twice.
    const std::uint32_t parity = static_cast<std::uint32_t>(frameSerial & 1);
    const std::uint32_t previous = parity ^ 1u;
    const VkImage output = impl.histories[parity].image;
    const VkImage history = impl.histories[previous].image;
    // Needs the caller's permission and an earlier complete write to the other image. The first
    // frame after Configure or ResetHistory therefore runs without history.
    impl.historyUsedLastExecute = historyAllowed && impl.historyValid[previous];
    // Set back to true only at the end, so a failure on the way leaves it false.
    impl.barriersOwnedByNri = false;
    impl.execution = plan.BeginExecution(1);

    // One batch: the previous history to sampled read (the pass's own move), the output to the plan's write
    // state; both are counted and committed only when the batch was recorded.
    std::array<NriTextureTransitionDesc, 2> batch{};
    std::uint32_t moves = 0;
    if (impl.historyUsedLastExecute) {
        // The history was left in the final access of an earlier frame's plan and has to become
        // readable by the shader.
        batch[moves++] = {history, impl.tracker.PlanTransition(Key(history), {ResourceAccess::ShaderRead, 0})};
    }
    // The output is moved even on its first use, when the tracker has no earlier access for it.
    batch[moves++] = {output, impl.tracker.PlanTransition(Key(output), {entry->writeAccess, 0})};
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, batch.data(), moves)) {
        return false;
    }
    for (std::uint32_t i = 0; i < moves; ++i) {
        // The two images are distinct, so the handle is enough to tell the pass's own move from
        // the one that belongs to the plan.
        if (batch[i].image == history) {
            impl.execution.RecordPrivateTransition(batch[i].transition);
        } else {
            impl.execution.RecordGraphTransition(batch[i].transition);
        }
        impl.tracker.Commit(batch[i].transition);
    }

    const nri::Descriptor* currentView = NriInteropAccess::TextureView(context, current, false);
    const nri::Descriptor* motionView = NriInteropAccess::TextureView(context, motion, false);
    // Without history the shader ignores binding 2; the current colour stands in as a valid texture.
    const nri::Descriptor* historyView =
        impl.historyUsedLastExecute ? NriInteropAccess::TextureView(context, history, false) : currentView;
    const nri::Descriptor* outputView = NriInteropAccess::TextureView(context, output, true);
    if (currentView == nullptr || motionView == nullptr || historyView == nullptr || outputView == nullptr) {
        return false;
    }
    // The set follows the frame slot, while the histories follow the serial. The two need not run
    // in step, which is why the views are compared and not assumed to be unchanged.
    nri::DescriptorSet& set = *impl.sets[frameSlot & 1];
    const nri::CoreInterface& core = *impl.objects.core;
    const std::array<const nri::Descriptor*, 4> views = {currentView, motionView, historyView, outputView};
    // Comparing the four views skips the update when nothing changed, and a set bound earlier in
    // the same frame is then left alone.
    if (impl.written[frameSlot & 1] != views) {
        const std::array<nri::DescriptorRangeUpdateDesc, 4> updates = {
            {{&views[0], 1, 0}, {&views[1], 1, 0}, {&views[2], 1, 0}, {&views[3], 1, 0}}};
        core.UpdateDescriptorRanges(set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
        impl.written[frameSlot & 1] = views;
    }
    TemporalPush push;
    push.extent[0] = impl.width;
    push.extent[1] = impl.height;
    // The divisors cannot be zero here: a width of 0 was turned away above, and Configure stores
    // only nonzero sizes.
    push.inverseExtent[0] = 1.0f / static_cast<float>(impl.width);
    push.inverseExtent[1] = 1.0f / static_cast<float>(impl.height);
    push.historyWeight = historyWeight;
    push.clampExpansion = clampExpansion;
    push.sharpness = sharpness;
    push.historyValid = impl.historyUsedLastExecute ? 1u : 0u;
    impl.objects.RecordDispatch(*commandBuffer, *impl.pool, set, &push, sizeof(push), impl.width, impl.height);
    // Moves the output to the access that the plan expects after the pass. The flags below are set
    // only once this barrier is recorded.
    if (!impl.Transition(frameSlot, output, entry->finalAccess)) {
        return false;
    }
    impl.historyValid[parity] = true;
    impl.outputParity = parity;
    impl.outputEncoding = encoding;
    impl.barriersOwnedByNri = true;
    return true;
}

// For a camera cut or a similar jump in content. The images remain, so the next Execute writes one
// without history and the one after it can read that result again.
void TemporalAaPass::ResetHistory() {
    impl_->historyValid = {};
    impl_->historyUsedLastExecute = false;
}

// Also informs the script, which the Impl function of the same name does not touch.
void TemporalAaPass::InvalidateScreenResources() {
    impl_->scripting.Invalidate();
    impl_->InvalidateScreenResources();
}

// Returns the pass to its state before Initialize, with the original reason text, but keeps a
// script that was set.
void TemporalAaPass::Shutdown() {
    Impl& impl = *impl_;
    // Has to run before Destroy, because the history images are released through the context held
    // in `objects`.
    impl.InvalidateScreenResources();
    impl.objects.Destroy();
    // Assigning a fresh Impl would drop the script, so it is moved out first and put back
    // afterwards.
    EffectPassScriptHolder scripting = std::move(impl.scripting);
    impl = Impl{};
    impl.scripting = std::move(scripting);
    impl.scripting.Invalidate();
}

bool TemporalAaPass::Available() const {
    return impl_->scripting.Scripted() ? impl_->scripting.ScriptAvailable() : impl_->available;
}
// Gives a null handle until Configure has created the images. Before the first Execute it reports
// image 0, which has no content yet.
VkImage TemporalAaPass::OutputImage() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.OutputOrNone().image : impl.histories[impl.outputParity].image;
}
VkImageView TemporalAaPass::OutputView() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.OutputOrNone().view
                                     : impl.histories[impl.outputParity].shaderResourceView;
}
// Reports both images whatever the parity is, and does not ask the script.
std::array<VkImage, 2> TemporalAaPass::OutputImages() const {
    return {impl_->histories[0].image, impl_->histories[1].image};
}
SceneColorEncoding TemporalAaPass::OutputEncoding() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.OutputOrNone().encoding : impl.outputEncoding;
}
std::uint32_t TemporalAaPass::Width() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.OutputOrNone().width : impl.width;
}
std::uint32_t TemporalAaPass::Height() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.OutputOrNone().height : impl.height;
}
bool TemporalAaPass::HistoryUsedLastExecute() const {
    return impl_->historyUsedLastExecute;
}
// False before Configure as well, since the images are then null.
bool TemporalAaPass::HistoryOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.objects.context != nullptr &&
           std::all_of(impl.histories.begin(), impl.histories.end(), [&](const NriOwnedTexture2D& history) {
               return history.image != VK_NULL_HANDLE && impl.objects.context->OwnsTexture(history.image);
           });
}
// Needs both setup steps: the pipeline and sampler come from Initialize, the pool from Configure.
bool TemporalAaPass::ComputeOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.available && impl.objects.pipeline != nullptr && impl.pool != nullptr &&
           impl.objects.sampler != nullptr;
}
bool TemporalAaPass::BarriersOwnedByNri() const {
    return impl_->barriersOwnedByNri;
}
const EffectPassBarrierExecution& TemporalAaPass::LastBarrierExecution() const {
    return impl_->scripting.Scripted() ? impl_->scripting.Barriers() : impl_->execution;
}
const std::string& TemporalAaPass::UnavailableReason() const {
    const Impl& impl = *impl_;
    // The script pointer is followed only after Scripted() has confirmed that there is one.
    return impl.scripting.Scripted() ? impl.scripting.Script()->reason : impl.reason;
}
void TemporalAaPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    impl_->scripting.Set(std::move(script));
}
const EffectPassCalls& TemporalAaPass::CallsForTesting() const {
    return impl_->scripting.Calls();
}

}  // namespace Frelk::Wexor
