/*
 * Weights reflection radiance by material and view angle and writes it to the graph's reflections
 * image, either as a plain result or as a fill behind reflections already there. Initialize builds
 * the pipeline, sampler and clear helper; Configure attaches an output image with its state
 * tracker and creates two descriptor sets; Execute or ClearOutput then record work against that
 * output. Both refuse to run until Configure has succeeded, which a nonzero width marks. The
 * output and tracker are borrowed, so a resize means another Configure while the pipeline
 * survives. A test script, when set, answers in place of the real pass.
 */
#include "frelk/wexor/passes/ReflectionMaterialResolvePass.h"

#include <array>
#include <bit>
#include <cstring>
#include <exception>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalMatrix.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriStorageClearBinding.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "frelk/wexor/shaders/PicaGuideShaderLibrary.h"
#include "frelk/wexor/shaders/PicaSurfaceOrientationShaderLibrary.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "reflection material resolve pass is not initialized";
constexpr const char* kInputsUnavailable = "reflection material resolve inputs are unavailable";
constexpr const char* kNotConfigured = "reflection material resolve output is not configured";
constexpr const char* kClearFailed = "reflection material resolve output clear failed";
// Has to agree with the rgba16f qualifier in kHeader. Configure checks the offered output against
// it.
constexpr VkFormat kOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Two descriptor sets chosen by the low bit of the frame slot, so recording one slot does not
// rewrite the set its neighbour uses.
constexpr std::uint32_t kSlots = 2;
constexpr std::uint32_t kSamplerBinding = 5;
// Also the output's index in Execute's views array, where the position is the binding number.
constexpr std::uint32_t kOutputBinding = 4;
// Sits above the seven value bits of the caller's orientation word and tells an orientation of 0
// from none given.
constexpr std::uint32_t kOrientationPresent = 1u << 8;

// The push constant block has to match ResolveState: 96 bytes, with the matrix first. Binding 4
// lacks writeonly because fill mode reads the output before overwriting it. Bindings 0 to 3 follow
// the order of the inputs array in Execute.
constexpr const char* kHeader = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D reflection_radiance;
layout(set = 0, binding = 1) uniform texture2D normal_guide;
layout(set = 0, binding = 2) uniform texture2D material_guide;
layout(set = 0, binding = 3) uniform texture2D brdf_lut;
layout(set = 0, binding = 4, rgba16f) uniform image2D resolved_reflection;
layout(set = 0, binding = 5) uniform sampler resolve_sampler;
layout(push_constant) uniform ResolveState {
    mat4 inverse_projection;
    uvec2 extent;
    float roughness_bias;
    uint surface_orientation;
    uint fill_screen_space_misses;
    float fallback_scale;
    uint output_srgb;
    uint reserved;
} state;
)glsl";

// Without filling, alpha gets the weight and the colour stays unmultiplied. When filling, the
// image's alpha is the coverage already there: coverage 0.25 with a fill of 1 mixes a quarter of
// the existing colour with three quarters of the new, while coverage 0.8 with a fill of 0.5 keeps
// the existing colour and alpha. The sRGB option affects just the new colour in fill mode. A total
// near zero writes zero instead of dividing by it.
constexpr const char* kMain = R"glsl(
vec4 wexor_resolve_sample(texture2D image, vec2 uv) {
    return textureLod(sampler2D(image, resolve_sampler), uv, 0.0);
}
vec3 wexor_resolve_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= state.extent.x || pixel.y >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent);
    vec4 radiance = wexor_resolve_sample(reflection_radiance, uv);
    vec4 material = wexor_resolve_sample(material_guide, uv);
    vec3 normal = normalize(wexor_resolve_sample(normal_guide, uv).xyz * 2.0 - 1.0);
    vec4 view = state.inverse_projection * vec4(wexor_surface_view_ndc(uv, state.surface_orientation), 1.0, 1.0);
    vec3 direction = normalize(view.xyz / max(abs(view.w), 0.000001));
    float n_dot_v = clamp(dot(normal, -direction), 0.0001, 1.0);
    float roughness = clamp(material.g + state.roughness_bias, 0.0, 1.0);
    vec2 brdf = wexor_resolve_sample(brdf_lut, vec2(n_dot_v, 1.0 - roughness)).rg;
    float weight = pica_reflection_weight(material) * clamp(material.r, 0.0, 1.0) * clamp(brdf.r + brdf.g, 0.0, 1.0);
    vec3 color = max(radiance.rgb, vec3(0.0));
    vec4 result = vec4(color, weight);
    if (state.fill_screen_space_misses != 0u) {
        vec4 screen = imageLoad(resolved_reflection, ivec2(pixel));
        float covered = clamp(screen.a, 0.0, 1.0);
        float fill = clamp(weight * state.fallback_scale, 0.0, 1.0);
        float total = max(fill, covered);
        if (state.output_srgb != 0u) {
            color = wexor_resolve_linear_to_srgb(color);
        }
        result = total > 0.00001 ? vec4((screen.rgb * covered + color * (total - covered)) / total, total) : vec4(0.0);
    }
    imageStore(resolved_reflection, ivec2(pixel), result);
}
)glsl";

}  // namespace

// The version directive in the header must come first, and the two libraries must precede the main
// part, which calls helpers that neither it nor the header defines.
std::string BuildReflectionMaterialResolveComputeShader() {
    std::string text = kHeader;
    text += kPicaSurfaceOrientationShaderLibrary;
    text += kPicaMaterialGuideShaderLibrary;
    text += kMain;
    return text;
}

// Mixes two lifetimes. The device objects and clear helper last from Initialize to Shutdown, while
// the pool, sets, output, tracker and size are replaced by Configure.
struct ReflectionMaterialResolvePass::Impl {
    EffectPassDeviceObjects objects;
    NriStorageClearBinding storageClear;
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kSlots> sets{};
    // Borrowed from the graph's binding: the pass drops the handle without destroying the image.
    NriOwnedTexture2D output;
    // Belongs to the binding's owner and must outlive the configuration, because the output's
    // transitions go through it.
    ResourceStateTracker* tracker = nullptr;
    // Zero while no output is configured, which Execute and ClearOutput test before recording.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool available = false;
    bool barriersOwnedByNri = false;
    EffectPassBarrierExecution execution;
    ResolveState lastState;
    std::string reason = kNotInitialized;

    // Drops the sets and the output but keeps the pipeline, layout and sampler. It leaves reason
    // alone, so Configure can set that afterwards. Nothing here waits for recorded work; Configure
    // does so before it replaces a live output.
    void InvalidateScreenResources() {
        objects.DestroyPool(pool);
        sets = {};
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

ReflectionMaterialResolvePass::ReflectionMaterialResolvePass() : impl_(std::make_unique<Impl>()) {}

ReflectionMaterialResolvePass::~ReflectionMaterialResolvePass() {
    Shutdown();
}

// Creates what does not depend on the output's size, after a Shutdown that makes repeated calls
// possible. The pass still needs Configure before it can execute.
bool ReflectionMaterialResolvePass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                               NriInteropContext& context) {
    if (script_.Scripted()) {
        return script_.ScriptAvailable();
    }
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        RequireEffectPassStorageFormat(physicalDevice, kOutputFormat, false,
                                       "reflection material resolve RGBA16F storage is unavailable");
        impl.objects.RequireDevice("reflection material resolve NRI device is unavailable");
        using Type = nri::DescriptorType;
        // The position is the binding number: four inputs, the output at 4 and the sampler at 5,
        // as kHeader declares them.
        constexpr std::array<Type, 6> kBindings = {Type::TEXTURE, Type::TEXTURE,         Type::TEXTURE,
                                                   Type::TEXTURE, Type::STORAGE_TEXTURE, Type::SAMPLER};
        impl.objects.CreateLayout(kBindings, sizeof(ResolveState),
                                  "reflection material resolve layout creation failed");
        impl.objects.CreatePipeline(BuildReflectionMaterialResolveComputeShader(), kReflectionMaterialResolveShaderName,
                                    "reflection material resolve pipeline creation failed");
        // Every input has one mip, so the kit's level-0 linear sampler filters as a linear mip filter would.
        impl.objects.CreateSampler(true, "reflection material resolve sampler creation failed");
    } catch (const std::exception& error) {
        // Saved before Shutdown, which resets the reason to the not-initialized text.
        const std::string message = error.what();
        Shutdown();
        impl.reason = message;
        return false;
    }
    // The clear helper reports failure through its return value, so it is handled outside the try
    // block. Its reason is copied before Shutdown shuts the helper down as well.
    if (!impl.storageClear.Initialize(context)) {
        const std::string message = impl.storageClear.UnavailableReason();
        Shutdown();
        impl.reason = message;
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

// Takes over the graph's output image and builds descriptor sets for it. An unavailable pass or an
// unsuitable binding returns false and leaves both the reason and the earlier configuration as
// they were.
bool ReflectionMaterialResolvePass::Configure(const NriEffectGraphTransientImageBinding& output) {
    if (script_.Scripted()) {
        return script_.Configure(&output, script_.ScriptAvailable());
    }
    Impl& impl = *impl_;
    if (!impl.available || !EffectPassOutputBindingHolds(output, EffectResource::Reflections, kOutputFormat)) {
        return false;
    }
    // An unchanged binding keeps its sets and skips the wait, so repeated calls are cheap. The
    // tracker is compared too, because the same image under a new tracker would otherwise have its
    // barriers recorded through the old one.
    if (impl.output.image == output.texture.image && impl.width == output.width && impl.height == output.height &&
        impl.tracker == output.stateTracker) {
        return true;
    }
    // The old pool's sets may still be read by recorded work.
    if ((impl.width != 0 || impl.output.image == output.texture.image) &&
        !impl.objects.context->CompleteRecordedWork()) {
        // Nothing has been released at this point, so the previous configuration stays in place.
        return impl.Fail("reflection material resolve resize wait failed");
    }
    impl.InvalidateScreenResources();
    impl.output = output.texture;
    impl.tracker = output.stateTracker;
    try {
        impl.pool = impl.objects.CreatePool(kSlots, 4, 1, 1, 0, impl.sets.data(),
                                            "reflection material resolve descriptor pool failed",
                                            "reflection material resolve descriptor allocation failed");
        const nri::Descriptor* sampler = impl.objects.sampler;
        const nri::DescriptorRangeUpdateDesc update{&sampler, 1, 0};
        // The sampler does not change between frames, so it is written once into both sets.
        // Execute rewrites bindings 0 to 4 and leaves this one alone.
        for (nri::DescriptorSet* set : impl.sets) {
            impl.objects.core->UpdateDescriptorRanges(*set, kSamplerBinding, 1, &update);
        }
    } catch (const std::exception& error) {
        // Undoes the output and tracker assignments above. The width stays 0, so Execute refuses
        // to run.
        impl.InvalidateScreenResources();
        impl.reason = error.what();
        return false;
    }
    // Set after the sets are ready, because a nonzero width marks the configuration as complete.
    impl.width = output.width;
    impl.height = output.height;
    impl.reason.clear();
    return true;
}

// Records one resolve dispatch for the frame slot. The inputs get no transitions here, so they
// must already be readable by compute shaders, and the radiance and both guides must have the
// output's size. Checks, wrapping and view lookups come before the first barrier, so a missing
// input fails with the output's tracked state unchanged.
bool ReflectionMaterialResolvePass::Execute(std::uint32_t frameSlot, VkImage radiance, VkFormat radianceFormat,
                                            VkImage normalGuide, VkFormat normalFormat, VkImage materialGuide,
                                            VkFormat materialFormat, float roughnessBias, VkImage brdfLut,
                                            VkFormat brdfFormat, const PicaPerspectiveCameraState& camera,
                                            const EffectPassBarrierPlan& plan, std::uint32_t orientation,
                                            std::uint64_t fill, std::uint64_t outputSrgb) {
    if (script_.Scripted()) {
        return script_.Execute(script_.ScriptAvailable());
    }
    Impl& impl = *impl_;
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::Reflections);
    if (!impl.available || impl.width == 0 || radiance == VK_NULL_HANDLE || normalGuide == VK_NULL_HANDLE ||
        materialGuide == VK_NULL_HANDLE || brdfLut == VK_NULL_HANDLE || impl.tracker == nullptr || entry == nullptr) {
        return impl.Fail(kInputsUnavailable);
    }
    NriInteropContext& context = *impl.objects.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commandBuffer == nullptr) {
        return impl.Fail("reflection material resolve NRI command is unavailable");
    }
    ResolveState state;
    std::array<float, 16> inverse{};
    // The shader turns pixel positions into view directions with this inverse, so a singular
    // projection, such as an all-zero one, ends the call.
    if (!InvertTemporalMatrix(camera.projection, inverse)) {
        return impl.Fail("reflection material resolve projection is not invertible");
    }
    std::memcpy(state.inverse_projection, inverse.data(), sizeof(state.inverse_projection));
    struct Input {
        VkImage image;
        VkFormat format;
        std::uint32_t width;
        std::uint32_t height;
    };
    // The order gives each image its binding number. The lookup table has the size that the IBL
    // pass bakes, not the screen's.
    const std::array<Input, 4> inputs = {{{radiance, radianceFormat, impl.width, impl.height},
                                          {normalGuide, normalFormat, impl.width, impl.height},
                                          {materialGuide, materialFormat, impl.width, impl.height},
                                          {brdfLut, brdfFormat, kReflectionBrdfExtent, kReflectionBrdfExtent}}};
    for (const Input& input : inputs) {
        if (!context.WrapTexture(input.image, input.format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, input.width,
                                 input.height, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
            return impl.Fail("reflection material resolve input wrapping failed");
        }
    }
    std::array<const nri::Descriptor*, 5> views{};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        views[i] = NriInteropAccess::TextureView(context, inputs[i].image, false);
    }
    // Passing true asks for the storage view, where the sampled inputs above pass false.
    views[kOutputBinding] = NriInteropAccess::TextureView(context, impl.output.image, true);
    for (const nri::Descriptor* view : views) {
        if (view == nullptr) {
            return impl.Fail("reflection material resolve views are unavailable");
        }
    }
    // Lowered until the final transition succeeds, so a call that fails midway does not keep the
    // last call's claim.
    impl.barriersOwnedByNri = false;
    impl.execution = plan.BeginOutputExecution(EffectResource::Reflections, 1);
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker, entry->writeAccess,
                                         impl.execution)) {
        return impl.Fail("reflection material resolve write transition failed");
    }
    // Slots 0 and 2 would share a set, so earlier work that used this set must be finished before
    // the update below rewrites it.
    nri::DescriptorSet& set = *impl.sets[frameSlot & 1];
    const std::array<nri::DescriptorRangeUpdateDesc, 5> updates = {
        {{&views[0], 1, 0}, {&views[1], 1, 0}, {&views[2], 1, 0}, {&views[3], 1, 0}, {&views[4], 1, 0}}};
    impl.objects.core->UpdateDescriptorRanges(set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    state.extent[0] = impl.width;
    state.extent[1] = impl.height;
    state.roughness_bias = roughnessBias;
    // Puts presence into bit 0 and the value above it: 0x103 gives 2 * 3 + 1 = 7, 0x100 gives 1,
    // and a word without bit 8 gives 0. The mask drops bit 7.
    state.surface_orientation = (orientation & kOrientationPresent) != 0 ? 2u * (orientation & 0x7Fu) + 1u : 0u;
    state.fill_screen_space_misses = static_cast<std::uint32_t>(fill & 1u);
    // The high half of fill carries the bits of a float and the lowest bit the switch:
    // 0x3F80000000000001 turns filling on with a scale of 1.0.
    state.fallback_scale = std::bit_cast<float>(static_cast<std::uint32_t>(fill >> 32));
    state.output_srgb = static_cast<std::uint32_t>(outputSrgb & 1u);
    state.reserved = 0;
    impl.lastState = state;
    impl.objects.RecordDispatch(*commandBuffer, *impl.pool, set, &state, sizeof(state), impl.width, impl.height);
    // Moves the output on to the access the plan names as final. If this fails the dispatch is
    // already recorded, yet the call still reports failure.
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker, entry->finalAccess,
                                         impl.execution)) {
        return impl.Fail("reflection material resolve read transition failed");
    }
    impl.barriersOwnedByNri = true;
    impl.reason.clear();
    return true;
}

// Zeroes the output without needing the input images or a camera. Zero bits read as 0.0 in a
// half-float channel, so the cleared alpha stands for no reflection weight or coverage.
bool ReflectionMaterialResolvePass::ClearOutput(std::uint32_t frameSlot, const EffectPassBarrierPlan& plan) {
    if (script_.Scripted()) {
        return script_.Clear(script_.ScriptAvailable());
    }
    Impl& impl = *impl_;
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::Reflections);
    if (!impl.available || impl.width == 0 || impl.tracker == nullptr || entry == nullptr) {
        return impl.Fail(kNotConfigured);
    }
    NriInteropContext& context = *impl.objects.context;
    impl.barriersOwnedByNri = false;
    impl.execution = plan.BeginOutputExecution(EffectResource::Reflections, 1);
    // Short-circuiting keeps the three steps in order and stops at the first failure. The clear
    // uses its own access instead of the plan's write access, which is meant for the dispatch.
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker,
                                         ResourceAccess::StorageClear, impl.execution) ||
        !impl.storageClear.ClearUint32(frameSlot, impl.output.image, 0) ||
        !RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker, entry->finalAccess,
                                         impl.execution)) {
        return impl.Fail(kClearFailed);
    }
    impl.barriersOwnedByNri = true;
    impl.reason.clear();
    return true;
}

// Detaches the output while the pass stays initialized. Another Configure is needed before Execute
// or ClearOutput will record again.
void ReflectionMaterialResolvePass::InvalidateScreenResources() {
    script_.Invalidate();
    impl_->InvalidateScreenResources();
}

// The pool and sets go before the device objects whose layout they were made with. Fields are
// reset one by one, so a member added to Impl needs its reset here or in
// InvalidateScreenResources.
void ReflectionMaterialResolvePass::Shutdown() {
    script_.Invalidate();
    Impl& impl = *impl_;
    impl.InvalidateScreenResources();
    impl.storageClear.Shutdown();
    impl.objects.Destroy();
    impl.available = false;
    impl.lastState = {};
    impl.reason = kNotInitialized;
}

bool ReflectionMaterialResolvePass::Available() const {
    return script_.Scripted() ? script_.ScriptAvailable() : impl_->available;
}
// Comes from the configured binding, so the handle can change with Configure and is dropped by
// InvalidateScreenResources.
VkImage ReflectionMaterialResolvePass::OutputImage() const {
    return script_.Scripted() ? script_.OutputOrNone().image : impl_->output.image;
}
VkImageView ReflectionMaterialResolvePass::OutputView() const {
    return script_.Scripted() ? script_.OutputOrNone().view : impl_->output.shaderResourceView;
}
// Asks the context whether it still holds the image, so a handle the context has let go of does
// not count.
bool ReflectionMaterialResolvePass::OutputOwnedByNri() const {
    if (script_.Scripted()) {
        return script_.OutputOwnedByNri();
    }
    const Impl& impl = *impl_;
    return impl.objects.context != nullptr && impl.output.image != VK_NULL_HANDLE &&
           impl.objects.context->OwnsTexture(impl.output.image);
}
bool ReflectionMaterialResolvePass::ComputeOwnedByNri() const {
    if (script_.Scripted()) {
        return script_.ScriptAvailable();
    }
    const Impl& impl = *impl_;
    return impl.available && impl.objects.layout != nullptr && impl.objects.pipeline != nullptr &&
           impl.objects.sampler != nullptr;
}
// Without a script, true after an Execute or ClearOutput that finished and false after one whose
// recording failed. A call turned away by its early checks leaves the previous value.
bool ReflectionMaterialResolvePass::BarriersOwnedByNri() const {
    return script_.Scripted() ? script_.Output().has_value() : impl_->barriersOwnedByNri;
}
const EffectPassBarrierExecution& ReflectionMaterialResolvePass::LastBarrierExecution() const {
    return script_.Scripted() ? script_.Barriers() : impl_->execution;
}
const std::string& ReflectionMaterialResolvePass::UnavailableReason() const {
    return script_.Scripted() ? script_.Script()->reason : impl_->reason;
}
void ReflectionMaterialResolvePass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    script_.Set(std::move(script));
}
// The constants of the latest recorded dispatch. Scripted calls and calls that fail earlier do not
// change them, and Shutdown resets them.
const ResolveState& ReflectionMaterialResolvePass::LastStateForTesting() const {
    return impl_->lastState;
}

}  // namespace Frelk::Wexor
