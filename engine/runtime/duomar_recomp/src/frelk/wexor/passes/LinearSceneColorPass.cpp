/*
 * Resamples a scene colour image into an RGBA16F output with a compute shader, decoding sRGB to
 * linear when the encoding asks for it. Initialize builds the device objects, Configure binds the
 * output and allocates two descriptor sets, and Execute then records one dispatch between two
 * barriers on the output. All state lives in Impl, where a non-zero width marks a configured pass.
 * Configure has to succeed again after InvalidateScreenResources, and both steps are needed again
 * after Shutdown. Most failures return false and leave a message in UnavailableReason.
 */
#include "frelk/wexor/passes/LinearSceneColorPass.h"

#include <array>
#include <exception>
#include <stdexcept>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "linear scene color pass is not initialized";
constexpr const char* kInputsUnavailable = "linear scene color inputs are unavailable";
constexpr VkFormat kOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Execute picks a set by the low bit of the frame slot, so this must stay 2 unless that mask
// changes as well.
constexpr std::uint32_t kSlots = 2;

}  // namespace

// The bindings must match the layout made in Initialize, and the push constants must match
// LinearSceneColorState. Groups cover 8 x 8 pixels, so at a width of 1918 a dispatch of 240 groups
// reaches 1920 and the last two invocations of a row return early. Sampling at pixel centres in
// normalized coordinates lets the source differ in size from the output: for an extent of 4, pixel
// 0 samples at 0.125. Alpha is stored without decoding.
std::string BuildLinearSceneColorComputeShader() {
    return R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D pica_scene_color;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D linear_scene_color;
layout(set = 0, binding = 2) uniform sampler scene_sampler;
layout(push_constant) uniform LinearSceneColorState {
    uvec2 extent;
    uint decode_srgb;
    uint reserved;
} state;

)" + std::string(SrgbToLinearGlsl()) +
           R"(
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= state.extent.x || pixel.y >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent);
    vec4 color = textureLod(sampler2D(pica_scene_color, scene_sampler), uv, 0.0);
    if (state.decode_srgb != 0u) {
        color.rgb = vec3(srgb_to_linear(color.r), srgb_to_linear(color.g), srgb_to_linear(color.b));
    }
    imageStore(linear_scene_color, ivec2(pixel), color);
}
)";
}

// Splits into device objects, which last from Initialize to Shutdown, and screen resources, which
// are replaced whenever the output changes.
struct LinearSceneColorPass::Impl {
    EffectPassDeviceObjects objects;
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kSlots> sets{};
    // The views each set holds: a set already bound in this frame's command buffer must not be rewritten,
    // so a second Execute of the frame with the same images leaves it as it is.
    std::array<std::array<const nri::Descriptor*, 2>, kSlots> written{};
    NriOwnedTexture2D output;
    ResourceStateTracker* tracker = nullptr;
    // Stays 0 until Configure has finished; Execute refuses to run while it is 0.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Says that Initialize succeeded, not that an output has been configured.
    bool available = false;
    bool barriersOwnedByNri = false;
    bool decodedSrgbLastExecute = false;
    EffectPassBarrierExecution execution;
    std::string reason = kNotInitialized;

    // The sets belong to the pool, so their pointers go with it. The written views must be cleared
    // as well, or a new set could look up to date and be bound without its images. The device
    // objects, availability and reason are kept.
    void InvalidateScreenResources() {
        objects.DestroyPool(pool);
        sets = {};
        written = {};
        output = {};
        tracker = nullptr;
        width = 0;
        height = 0;
        barriersOwnedByNri = false;
        execution = {};
    }

    bool Fail(const char* message) {
        reason = message;
        return false;
    }
};

LinearSceneColorPass::LinearSceneColorPass() : impl_(std::make_unique<Impl>()) {}

LinearSceneColorPass::~LinearSceneColorPass() {
    Shutdown();
}

// Starts with Shutdown, so it can be called again on a live pass. The setup helpers report errors
// by throwing, and the catch turns that into a reason and a false return. Availability is set
// last, so a partial setup leaves the pass unavailable.
bool LinearSceneColorPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        RequireEffectPassStorageFormat(physicalDevice, kOutputFormat, false,
                                       "RGBA16F linear scene color storage is unavailable");
        impl.objects.RequireDevice("NRI linear scene color device is unavailable");
        // The order gives the binding numbers: texture 0, storage image 1, sampler 2. The
        // descriptor updates in Configure and Execute rely on it.
        constexpr std::array<nri::DescriptorType, 3> kBindings = {
            nri::DescriptorType::TEXTURE, nri::DescriptorType::STORAGE_TEXTURE, nri::DescriptorType::SAMPLER};
        impl.objects.CreateLayout(kBindings, sizeof(LinearSceneColorState),
                                  "NRI linear scene color layout creation failed");
        impl.objects.CreatePipeline(BuildLinearSceneColorComputeShader(), kLinearSceneColorShaderName,
                                    "NRI linear scene color pipeline creation failed");
        impl.objects.CreateSampler(false, "NRI linear scene color sampler creation failed");
    } catch (const std::exception& error) {
        impl.reason = error.what();
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

// An unchanged image, size and tracker return early and keep the current sets. Otherwise
// everything tied to the old output is dropped and rebuilt.
bool LinearSceneColorPass::Configure(const NriEffectGraphTransientImageBinding& output) {
    Impl& impl = *impl_;
    if (!impl.available || !EffectPassOutputBindingHolds(output, EffectResource::LinearSceneColor, kOutputFormat)) {
        return false;
    }
    if (impl.output.image == output.texture.image && impl.width == output.width && impl.height == output.height &&
        impl.tracker == output.stateTracker) {
        return true;
    }
    // The old pool's sets may still be read by recorded work.
    if (impl.width != 0 && !impl.objects.context->CompleteRecordedWork()) {
        return false;
    }
    impl.InvalidateScreenResources();
    impl.output = output.texture;
    impl.tracker = output.stateTracker;
    try {
        impl.pool = impl.objects.CreatePool(kSlots, 1, 1, 1, 0, impl.sets.data(),
                                            "NRI linear scene color descriptor pool failed",
                                            "NRI linear scene color descriptor allocation failed");
        const nri::Descriptor* sampler = impl.objects.sampler;
        const nri::DescriptorRangeUpdateDesc update{&sampler, 1, 0};
        for (nri::DescriptorSet* set : impl.sets) {
            // The sampler at binding 2 is the same for every frame, so it is written once per set
            // here and Execute updates just bindings 0 and 1.
            impl.objects.core->UpdateDescriptorRanges(*set, 2, 1, &update);
        }
    } catch (const std::exception& error) {
        impl.InvalidateScreenResources();
        impl.reason = error.what();
        return false;
    }
    // Set after the last step that can throw, so a failed setup is left with width 0 and Execute
    // rejects it.
    impl.width = output.width;
    impl.height = output.height;
    impl.reason.clear();
    return true;
}

// The unnamed command buffer is not used: recording goes to the NRI command buffer of the frame
// slot. Inputs, source wrapping and views are all checked before the first barrier, so those
// failures record no barrier or dispatch. Only the output is transitioned here, so the source must
// already be readable by the shader.
bool LinearSceneColorPass::Execute(VkCommandBuffer, std::uint32_t frameSlot, VkImage source, VkFormat sourceFormat,
                                   std::uint32_t sourceWidth, std::uint32_t sourceHeight, SceneColorEncoding encoding,
                                   const EffectPassBarrierPlan& plan) {
    Impl& impl = *impl_;
    const LinearSceneColorPolicy policy = BuildLinearSceneColorPolicy(encoding);
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::LinearSceneColor);
    if (impl.width == 0 || sourceWidth == 0 || sourceHeight == 0 || source == VK_NULL_HANDLE ||
        impl.tracker == nullptr || !policy.supported || entry == nullptr) {
        return impl.Fail(kInputsUnavailable);
    }
    NriInteropContext& context = *impl.objects.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commandBuffer == nullptr) {
        return impl.Fail("linear scene color NRI command is unavailable");
    }
    if (!context.WrapTexture(source, sourceFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, sourceWidth,
                             sourceHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return impl.Fail("linear scene color source wrapping failed");
    }
    const nri::Descriptor* sourceView = NriInteropAccess::TextureView(context, source, false);
    const nri::Descriptor* outputView = NriInteropAccess::TextureView(context, impl.output.image, true);
    if (sourceView == nullptr || outputView == nullptr) {
        return impl.Fail("linear scene color views are unavailable");
    }
    impl.barriersOwnedByNri = false;
    impl.execution = plan.BeginOutputExecution(EffectResource::LinearSceneColor, 1);
    // The output must be in its write state before the dispatch stores to it, and the second
    // transition below hands it on in the plan's final state.
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker, entry->writeAccess,
                                         impl.execution)) {
        return impl.Fail("linear scene color write transition failed");
    }
    nri::DescriptorSet& set = *impl.sets[frameSlot & 1];
    const nri::CoreInterface& core = *impl.objects.core;
    const std::array<const nri::Descriptor*, 2> views = {sourceView, outputView};
    // Slots 0, 1, 2, 3 use sets 0, 1, 0, 1. The views are held in binding order, so a change of
    // either one rewrites both.
    if (impl.written[frameSlot & 1] != views) {
        const std::array<nri::DescriptorRangeUpdateDesc, 2> updates = {{{&views[0], 1, 0}, {&views[1], 1, 0}}};
        core.UpdateDescriptorRanges(set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
        impl.written[frameSlot & 1] = views;
    }
    LinearSceneColorState state;
    state.extent[0] = impl.width;
    state.extent[1] = impl.height;
    state.decodeSrgb = policy.decodeSrgb ? 1u : 0u;
    impl.objects.RecordDispatch(*commandBuffer, *impl.pool, set, &state, sizeof(state), impl.width, impl.height);
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker, entry->finalAccess,
                                         impl.execution)) {
        return impl.Fail("linear scene color read transition failed");
    }
    // Set once both transitions are recorded; a failure of either leaves it false.
    impl.barriersOwnedByNri = true;
    impl.decodedSrgbLastExecute = policy.decodeSrgb;
    impl.reason.clear();
    return true;
}

void LinearSceneColorPass::InvalidateScreenResources() {
    impl_->InvalidateScreenResources();
}

// The pool goes first, while the device objects that destroy it still exist. Assigning a fresh
// Impl then clears availability and restores the not-initialized reason. It also works on a pass
// that was not initialized, as Initialize itself begins with this call.
void LinearSceneColorPass::Shutdown() {
    Impl& impl = *impl_;
    impl.InvalidateScreenResources();
    impl.objects.Destroy();
    impl = Impl{};
}

bool LinearSceneColorPass::Available() const {
    return impl_->available;
}
VkImage LinearSceneColorPass::OutputImage() const {
    return impl_->output.image;
}
VkImageView LinearSceneColorPass::OutputView() const {
    return impl_->output.shaderResourceView;
}
// The context is tested first, so this can be asked before Initialize.
bool LinearSceneColorPass::OutputOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.objects.context != nullptr && impl.output.image != VK_NULL_HANDLE &&
           impl.objects.context->OwnsTexture(impl.output.image);
}
// Needs the pool as well as the pipeline and sampler, so it is still false between Initialize and
// Configure.
bool LinearSceneColorPass::ComputeOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.available && impl.objects.pipeline != nullptr && impl.objects.sampler != nullptr &&
           impl.pool != nullptr;
}
bool LinearSceneColorPass::BarriersOwnedByNri() const {
    return impl_->barriersOwnedByNri;
}
const EffectPassBarrierExecution& LinearSceneColorPass::LastBarrierExecution() const {
    return impl_->execution;
}
// Empty after a successful Initialize, Configure that rebuilds, or Execute.
const std::string& LinearSceneColorPass::UnavailableReason() const {
    return impl_->reason;
}
std::uint32_t LinearSceneColorPass::Width() const {
    return impl_->width;
}
std::uint32_t LinearSceneColorPass::Height() const {
    return impl_->height;
}
// Describes the last Execute that completed; a failed one leaves the value alone, and Shutdown
// resets it.
bool LinearSceneColorPass::DecodedSrgbLastExecute() const {
    return impl_->decodedSrgbLastExecute;
}

}  // namespace Frelk::Wexor
