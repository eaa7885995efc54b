/*
 * Finds interface pixels by comparing a display image that has the UI with one of the same size
 * that lacks it, then blends those pixels over the upscaled scene into an RGBA16F image the pass
 * owns. Initialize builds the layout, pipeline, sampler and descriptor sets; Execute then resizes
 * the output if needed, picks a descriptor set, moves the output to storage access, dispatches and
 * moves it back to shader read. When a script is installed, Initialize, Execute and the accessors
 * for availability, output, barriers and reason answer from it instead of the GPU objects.
 * Failures show up as false returns, not exceptions.
 */
#include "frelk/wexor/passes/NativeUiOverlayPass.h"

#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/LinearSceneColorPolicy.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "native UI overlay is not initialized";
constexpr VkFormat kOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kRunsPerSlot = 4;
// Two frame parities with four runs each give eight sets; Execute indexes them as kRunsPerSlot *
// parity + run.
constexpr std::uint32_t kSets = 2 * kRunsPerSlot;

bool Wrap(NriInteropContext& context, VkImage image, VkFormat format, std::uint32_t width, std::uint32_t height) {
    return context.WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                               VK_SAMPLE_COUNT_1_BIT);
}

}  // namespace

// Maps the centre of an output pixel to display space and returns the lower of the two
// neighbouring texels plus the weight of the upper one. The shader repeats this arithmetic per
// axis, so the two have to change together. With 3840 output and 1920 display pixels, coordinate 3
// gives 3.5 * 0.5 - 0.5 = 1.25, so texel 1 and fraction 0.25.
NativeUiOverlayTap ResolveNativeUiOverlayTap(std::uint32_t outputCoordinate, std::uint32_t outputExtent,
                                             std::uint32_t displayExtent) {
    // A zero extent yields a zero tap, which also keeps the division below away from zero.
    if (outputExtent == 0 || displayExtent == 0) {
        return {};
    }
    const float position = (static_cast<float>(outputCoordinate) + 0.5f) * static_cast<float>(displayExtent) /
                               static_cast<float>(outputExtent) -
                           0.5f;
    // Floor rather than a plain cast, because positions can be negative: coordinate 0 at the 2x
    // scale lands on -0.25, giving texel -1 and fraction 0.75. The index is returned unclamped;
    // the shader clamps it to the image when it fetches.
    const float first = std::floor(position);
    return {static_cast<std::int32_t>(first), position - first};
}

// Produces the compute source with the sRGB decoding function spliced in ahead of main. A texel
// counts as UI only if its rgb differs exactly from the scene texel, so both display images must
// match bit for bit wherever no UI was drawn.
std::string BuildNativeUiOverlayShader() {
    // Coverage is the summed bilinear weight of the differing taps, and dividing by it keeps
    // unchanged scene texels from bleeding into the UI colour. If one tap of weight 0.25 differs,
    // ui / coverage is that tap's full colour and the mix applies it at 25 percent. Texels are
    // decoded to linear before weighting when linear_output is set. Alpha always comes from the
    // upscaled image.
    return R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D display_ui;
layout(set = 0, binding = 1) uniform texture2D display_scene;
layout(set = 0, binding = 2) uniform texture2D upscaled;
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D composed;
layout(set = 0, binding = 4) uniform sampler point_sampler;
layout(push_constant) uniform OverlayState {
    uvec2 extent;
    uvec2 display_extent;
    uint linear_output;
    uint reserved0;
    uint reserved1;
    uint reserved2;
} state;

)" + std::string(SrgbToLinearGlsl()) +
           R"(
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= state.extent.x || pixel.y >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent);
    vec4 color = textureLod(sampler2D(upscaled, point_sampler), uv, 0.0);
    vec2 position = (vec2(pixel) + 0.5) * vec2(state.display_extent) / vec2(state.extent) - 0.5;
    vec2 lower = floor(position);
    vec2 fraction = position - lower;
    ivec2 first = ivec2(lower);
    ivec2 last = ivec2(state.display_extent) - 1;
    float coverage = 0.0;
    vec3 ui = vec3(0.0);
    for (int y = 0; y <= 1; ++y) {
        for (int x = 0; x <= 1; ++x) {
            ivec2 texel = clamp(first + ivec2(x, y), ivec2(0), last);
            vec3 with_ui = texelFetch(display_ui, texel, 0).rgb;
            vec3 scene = texelFetch(display_scene, texel, 0).rgb;
            if (any(notEqual(with_ui, scene))) {
                float weight = (x == 0 ? 1.0 - fraction.x : fraction.x) * (y == 0 ? 1.0 - fraction.y : fraction.y);
                vec3 shown = with_ui;
                if (state.linear_output != 0u) {
                    shown = vec3(srgb_to_linear(with_ui.r), srgb_to_linear(with_ui.g), srgb_to_linear(with_ui.b));
                }
                coverage += weight;
                ui += weight * shown;
            }
        }
    }
    if (coverage > 0.0) {
        color.rgb = mix(color.rgb, ui / coverage, coverage);
    }
    imageStore(composed, ivec2(pixel), color);
}
)";
}

struct NativeUiOverlayPass::Impl {
    EffectPassDeviceObjects objects;
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kSets> sets{};
    NriOwnedTexture2D output;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    // Tracks the state of the owned output only. Transition plans from it, so it must be cleared
    // whenever the image is destroyed.
    ResourceStateTracker tracker;
    // Per frame slot: the serial of the last run and how many runs that frame had.
    std::array<std::uint64_t, 2> runSerial{};
    // Both arrays start at zero, so a first frame with serial 0 matches the stored serial and
    // still begins at run 0.
    std::array<std::uint32_t, 2> runCount{};
    bool available = false;
    EffectPassBarrierExecution execution;
    std::string reason = kNotInitialized;
    EffectPassScriptHolder scripting;
    Inputs lastInputs;

    void InvalidateScreenResources() {
        // The texture can only be released through the context that created it, so this has to run
        // before the device objects are destroyed.
        if (objects.context != nullptr && output.image != VK_NULL_HANDLE) {
            objects.context->DestroyOwnedTexture(output.image);
        }
        output = {};
        outputWidth = 0;
        outputHeight = 0;
        tracker.Clear();
        execution = {};
    }

    bool Transition(std::uint32_t frameSlot, ResourceAccess access) {
        // Plans the step from the tracked state to the requested access for the single mip and
        // layer of the output.
        const ResourceTransition transition =
            tracker.PlanTransition(reinterpret_cast<std::uint64_t>(output.image), {access, 0});
        if (!NriInteropAccess::CmdTextureBarrier(*objects.context, frameSlot, output.image, transition, 0, 1)) {
            return false;
        }
        // Recorded and committed only after the barrier call succeeded, so after a failure the
        // tracker still describes the state the image is really in.
        execution.RecordPrivateTransition(transition);
        tracker.Commit(transition);
        return true;
    }
};

NativeUiOverlayPass::NativeUiOverlayPass() : impl_(std::make_unique<Impl>()) {}

NativeUiOverlayPass::~NativeUiOverlayPass() {
    Shutdown();
}

bool NativeUiOverlayPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    // With a script installed no GPU object is created, and the script's availability is the
    // result.
    if (impl_->scripting.Scripted()) {
        return Available();
    }
    // Drops everything from an earlier Initialize. Impl is reset in place, so the reference taken
    // next stays valid.
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        RequireEffectPassStorageFormat(physicalDevice, kOutputFormat, true,
                                       "native UI overlay requires sampled/storage RGBA16F");
        impl.objects.RequireDevice("native UI overlay NRI device unavailable");
        // The order is the shader's binding order 0 to 4: UI, scene, upscaled, output, sampler.
        constexpr std::array<nri::DescriptorType, 5> kBindings = {
            nri::DescriptorType::TEXTURE, nri::DescriptorType::TEXTURE, nri::DescriptorType::TEXTURE,
            nri::DescriptorType::STORAGE_TEXTURE, nri::DescriptorType::SAMPLER};
        impl.objects.CreateLayout(kBindings, sizeof(OverlayState), "native UI overlay pipeline layout failed");
        impl.objects.CreatePipeline(BuildNativeUiOverlayShader(), kNativeUiOverlayShaderName,
                                    "native UI overlay pipeline failed");
        impl.objects.CreateSampler(false, "native UI overlay sampler failed");
        // The counts 3, 1 and 1 correspond to the sampled textures, the storage image and the
        // sampler in the layout.
        impl.pool = impl.objects.CreatePool(kSets, 3, 1, 1, 0, impl.sets.data(), "native UI overlay descriptors failed",
                                            "native UI overlay descriptors failed");
        const nri::Descriptor* sampler = impl.objects.sampler;
        const nri::DescriptorRangeUpdateDesc update{&sampler, 1, 0};
        // The sampler never changes, so range 4 of each set is written once here and Execute
        // updates just ranges 0 to 3.
        for (nri::DescriptorSet* set : impl.sets) {
            impl.objects.core->UpdateDescriptorRanges(*set, 4, 1, &update);
        }
    } catch (const std::exception& error) {
        // Objects created before the failure stay in Impl until the next Shutdown, while available
        // remains false and keeps Execute from using them.
        impl.reason = error.what();
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

bool NativeUiOverlayPass::Execute(std::uint32_t frameSlot, std::uint64_t frameSerial, const Inputs& inputs) {
    Impl& impl = *impl_;
    // Stored before any check, so tests can see the inputs of rejected and scripted runs too.
    impl.lastInputs = inputs;
    if (impl.scripting.Scripted()) {
        return impl.scripting.Configure(nullptr, impl.scripting.ScriptAvailable()) &&
               impl.scripting.Execute(impl.scripting.ScriptAvailable());
    }
    // Cleared first, so a run that returns before its first barrier reports no transitions from
    // the previous one.
    impl.execution = {};
    if (!impl.available || inputs.displayUi == VK_NULL_HANDLE || inputs.displayScene == VK_NULL_HANDLE ||
        inputs.upscaled == VK_NULL_HANDLE || inputs.displayWidth == 0 || inputs.displayHeight == 0 ||
        inputs.outputWidth == 0 || inputs.outputHeight == 0) {
        return false;
    }
    NriInteropContext& context = *impl.objects.context;
    // The output is kept across runs and rebuilt only on a size change or when none exists.
    // Display size is not part of the test because it only affects the push constants and input
    // wrapping.
    if (impl.output.image == VK_NULL_HANDLE || impl.outputWidth != inputs.outputWidth ||
        impl.outputHeight != inputs.outputHeight) {
        // The old output may still be read by recorded work.
        if (impl.output.image != VK_NULL_HANDLE && !context.CompleteRecordedWork()) {
            return false;
        }
        impl.InvalidateScreenResources();
        const NriOwnedTexture2DDesc desc{inputs.outputWidth,
                                         inputs.outputHeight,
                                         kOutputFormat,
                                         VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
                                         1,
                                         1,
                                         VK_SAMPLE_COUNT_1_BIT,
                                         false};
        if (!context.CreateOwnedTexture2D(desc, impl.output)) {
            // The image handle is null again, so the next Execute retries the allocation.
            impl.output = {};
            impl.reason = "native UI overlay allocation failed";
            return false;
        }
        impl.outputWidth = inputs.outputWidth;
        impl.outputHeight = inputs.outputHeight;
    }
    // Both display images are wrapped at display size but the upscaled one at output size, so it
    // must already have the output's dimensions.
    if (!Wrap(context, inputs.displayUi, inputs.displayUiFormat, inputs.displayWidth, inputs.displayHeight) ||
        !Wrap(context, inputs.displayScene, inputs.displaySceneFormat, inputs.displayWidth, inputs.displayHeight) ||
        !Wrap(context, inputs.upscaled, inputs.upscaledFormat, inputs.outputWidth, inputs.outputHeight)) {
        return false;
    }
    const std::array<const nri::Descriptor*, 4> views = {
        NriInteropAccess::TextureView(context, inputs.displayUi, false),
        NriInteropAccess::TextureView(context, inputs.displayScene, false),
        NriInteropAccess::TextureView(context, inputs.upscaled, false),
        NriInteropAccess::TextureView(context, impl.output.image, true)};
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    // Checked before a run is counted, so a missing view or command buffer does not use up one of
    // the slot's sets.
    if (commandBuffer == nullptr || views[0] == nullptr || views[1] == nullptr || views[2] == nullptr ||
        views[3] == nullptr) {
        return false;
    }
    // Each run of a frame takes its own set of the slot, so no set bound earlier in the frame is rewritten.
    const std::uint32_t parity = frameSlot & 1;
    std::uint32_t run = 0;
    // A repeated serial continues with the next set, and a new one starts over at run 0. The third
    // run of a frame in slot 1 uses set 4 * 1 + 2 = 6; a fifth run is refused. Starting over
    // relies on the GPU being done with the previous frame of the same parity.
    if (impl.runSerial[parity] == frameSerial) {
        run = impl.runCount[parity];
        if (run >= kRunsPerSlot) {
            return false;
        }
    } else {
        impl.runSerial[parity] = frameSerial;
    }
    impl.runCount[parity] = run + 1;
    nri::DescriptorSet& set = *impl.sets[kRunsPerSlot * parity + run];
    const nri::CoreInterface& core = *impl.objects.core;
    const std::array<nri::DescriptorRangeUpdateDesc, 4> updates = {
        {{&views[0], 1, 0}, {&views[1], 1, 0}, {&views[2], 1, 0}, {&views[3], 1, 0}}};
    // Ranges 0 to 3 follow the order of the views array, which has to match the shader bindings.
    core.UpdateDescriptorRanges(set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    // The dispatch writes the output as a storage image, so this barrier must be recorded ahead of
    // it. No barrier is recorded here for the three inputs.
    if (!impl.Transition(frameSlot, ResourceAccess::ComputeStorage)) {
        return false;
    }
    OverlayState state;
    state.extent[0] = inputs.outputWidth;
    state.extent[1] = inputs.outputHeight;
    state.displayExtent[0] = inputs.displayWidth;
    state.displayExtent[1] = inputs.displayHeight;
    state.linearOutput = inputs.linearOutput != 0 ? 1u : 0u;
    impl.objects.RecordDispatch(*commandBuffer, *impl.pool, set, &state, sizeof(state), inputs.outputWidth,
                                inputs.outputHeight);
    // Leaves the output readable by later shaders; if this barrier fails the run reports false
    // although the dispatch is already recorded.
    return impl.Transition(frameSlot, ResourceAccess::ShaderRead);
}

void NativeUiOverlayPass::InvalidateScreenResources() {
    impl_->scripting.Invalidate();
    impl_->InvalidateScreenResources();
}

void NativeUiOverlayPass::Shutdown() {
    Impl& impl = *impl_;
    // Pool and output go first, since releasing them needs the context and device objects that
    // Destroy tears down.
    impl.objects.DestroyPool(impl.pool);
    impl.InvalidateScreenResources();
    impl.objects.Destroy();
    // The script holder is moved out around the reset so that an installed script survives
    // Shutdown, and therefore also the Shutdown inside Initialize. The reset puts the reason back
    // to the not-initialized text.
    EffectPassScriptHolder scripting = std::move(impl.scripting);
    impl = Impl{};
    impl.scripting = std::move(scripting);
    impl.scripting.Invalidate();
}

bool NativeUiOverlayPass::Available() const {
    return impl_->scripting.Scripted() ? impl_->scripting.ScriptAvailable() : impl_->available;
}
VkImage NativeUiOverlayPass::OutputImage() const {
    return impl_->scripting.Scripted() ? impl_->scripting.OutputOrNone().image : impl_->output.image;
}
VkImageView NativeUiOverlayPass::OutputView() const {
    return impl_->scripting.Scripted() ? impl_->scripting.OutputOrNone().view : impl_->output.shaderResourceView;
}
// The reference points at state that the next Execute overwrites, so callers that need the counts
// longer have to copy them.
const EffectPassBarrierExecution& NativeUiOverlayPass::LastBarrierExecution() const {
    return impl_->scripting.Scripted() ? impl_->scripting.Barriers() : impl_->execution;
}
const std::string& NativeUiOverlayPass::UnavailableReason() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.Script()->reason : impl.reason;
}
void NativeUiOverlayPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    impl_->scripting.Set(std::move(script));
}
const EffectPassCalls& NativeUiOverlayPass::CallsForTesting() const {
    return impl_->scripting.Calls();
}
const NativeUiOverlayPass::Inputs& NativeUiOverlayPass::LastInputsForTesting() const {
    return impl_->lastInputs;
}

}  // namespace Frelk::Wexor
