/*
 * Records one compute dispatch that blends ambient occlusion, bounce light, reflections and toon
 * outlines onto the scene colour. Initialize builds the device objects and Configure records the
 * output image; Execute needs both before it gathers the image views, takes a descriptor set and
 * records the dispatch between two image transitions. Impl holds the device objects, the output
 * record and the descriptor sets of two frame slots. With a script set, Initialize, Configure,
 * Execute and the output queries answer from the script instead. The GLSL bindings, the binding
 * tables and CompositeState describe one layout, so they have to change together.
 */
#include "frelk/wexor/passes/SceneCompositePass.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "frelk/wexor/effects/AmbientOcclusionCompositeShaderLibrary.h"
#include "frelk/wexor/effects/AmbientOcclusionDebugShaderLibrary.h"
#include "frelk/wexor/effects/ReflectionDebugShaderLibrary.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/ToonOutlineComputeShaderLibrary.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "scene composite pass is not initialized";
constexpr const char* kAllocationFailed = "NRI scene composite descriptor allocation failed";
// Has to agree with the rgba16f qualifier of binding 7 in the shader; Initialize checks device
// support for it and Configure refuses an output of another format.
constexpr VkFormat kOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Slots are picked with frameSlot & 1, so this count and that mask go together: frame slots 0 and
// 2 share frames[0].
constexpr std::uint32_t kSlots = 2;
// Marks a slot that no frame has used, so a first serial of 0 still counts as new.
constexpr std::uint64_t kNoSerial = std::numeric_limits<std::uint64_t>::max();
// The sampler sits between the textures, which is why Execute updates bindings 0 to 7 and 9 to 13
// in two calls and leaves 8 to AddBlock.
constexpr std::uint32_t kSamplerBinding = 8;
constexpr std::uint32_t kOutputBinding = 7;

// The binding of each of Execute's twelve images, in their argument order.
constexpr std::array<std::uint32_t, kSceneCompositeInputCount> kInputBindings = {0, 1, 2,  3,  4,  9,
                                                                                 6, 5, 10, 11, 12, 13};

// CompositeState is pushed as raw bytes, so the C++ struct must match this block byte for byte. A
// vec3 aligns to 16 bytes: the two reserved words fill bytes 56 to 63 so that outline_color starts
// at 64, outline_opacity takes the four bytes at 76, and the block ends at 96, within the 128
// bytes Vulkan guarantees. Both colour conversions clamp negatives to zero first, because pow is
// undefined for a negative base.
constexpr const char* kHeader = R"glsl(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D scene_color;
layout(set = 0, binding = 1) uniform texture2D ao_visibility;
layout(set = 0, binding = 2) uniform texture2D filtered_reflection;
layout(set = 0, binding = 3) uniform texture2D material_guide;
layout(set = 0, binding = 4) uniform texture2D normal_guide;
layout(set = 0, binding = 5) uniform texture2D depth_guide;
layout(set = 0, binding = 6) uniform texture2D ambient_guide;
layout(set = 0, binding = 7, rgba16f) uniform writeonly image2D composite_output;
layout(set = 0, binding = 8) uniform sampler composite_sampler;
layout(set = 0, binding = 9) uniform texture2D transparent_depth_guide;
layout(set = 0, binding = 10) uniform texture2D fog_guide;
layout(set = 0, binding = 11) uniform utexture2D outline_geometry_guide;
layout(set = 0, binding = 12) uniform texture2D diffuse_illumination;
layout(set = 0, binding = 13) uniform texture2D diffuse_albedo_guide;
layout(push_constant) uniform CompositeState {
    uvec2 extent;
    uint ambient_occlusion;
    uint reflections;
    float reflection_strength;
    uint reflection_debug;
    uint outline;
    uint input_linear;
    vec2 inverse_size;
    float outline_width;
    float outline_depth_sensitivity;
    float outline_normal_sensitivity;
    float outline_softness;
    uint reserved0;
    uint reserved1;
    vec3 outline_color;
    float outline_opacity;
    uint global_illumination;
    float diffuse_intensity;
    uint global_illumination_debug;
    uint ambient_occlusion_debug;
} state;

vec3 wexor_composite_srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
vec3 wexor_composite_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
)glsl";

// The order matters: occlusion darkens the scene before bounce light is added, reflections and
// outlines cover that sum, and the occlusion debug view replaces everything. Each channel of
// diffuse_albedo_guide packs two bytes into a 16-bit value: 32832 splits into 128 for albedo
// (0.502) and 64 for direct (0.251). Filtering would mix the bytes, hence texelFetch. Bounce light
// is summed in linear space, so sRGB input is decoded and encoded again around the addition.
// Groups of 8 by 8 can overhang the image edge, and the early return drops those pixels.
constexpr const char* kMain = R"glsl(
vec4 wexor_composite_sample(texture2D image, vec2 uv) {
    return textureLod(sampler2D(image, composite_sampler), uv, 0.0);
}
// Guides whose size may differ from the output are read at the nearest texel of the same position.
ivec2 wexor_composite_texel(vec2 uv, ivec2 size) {
    return clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - ivec2(1));
}
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= state.extent.x || pixel.y >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent);
    vec4 color = wexor_composite_sample(scene_color, uv);
    float ao = wexor_composite_sample(ao_visibility, uv).r;
    if (state.ambient_occlusion != 0u) {
        color.rgb *= wexor_scene_ambient_occlusion_visibility(ao, wexor_composite_sample(ambient_guide, uv).a);
    }
    if (state.global_illumination != 0u) {
        vec4 guide = texelFetch(diffuse_albedo_guide,
                                wexor_composite_texel(uv, textureSize(diffuse_albedo_guide, 0)), 0);
        vec3 bits = floor(guide.rgb * 65535.0 + 0.5);
        vec3 albedo = floor(bits / 256.0) / 255.0;
        vec3 direct = mod(bits, 256.0) / 255.0;
        vec3 irradiance = max(wexor_composite_sample(diffuse_illumination, uv).rgb, vec3(0.0));
        float coverage = clamp(guide.a, 0.0, 1.0);
        float visibility = state.ambient_occlusion != 0u ? clamp(ao, 0.0, 1.0) : 1.0;
        vec3 bounce = coverage * visibility * state.diffuse_intensity * wexor_composite_srgb_to_linear(albedo) *
                      irradiance;
        if (state.input_linear != 0u) {
            color.rgb += bounce;
        } else {
            color.rgb = wexor_composite_linear_to_srgb(wexor_composite_srgb_to_linear(color.rgb) + bounce);
        }
        uint view = state.global_illumination_debug;
        if (view != 0u) {
            vec3 shown = view == 1u ? irradiance : view == 2u ? albedo : view == 3u ? vec3(coverage)
                       : view == 4u ? bounce : direct;
            bool encoded = view == 2u || view >= 5u;
            if (state.input_linear != 0u) {
                shown = encoded ? wexor_composite_srgb_to_linear(shown) : shown;
            } else {
                shown = encoded ? shown : wexor_composite_linear_to_srgb(shown);
            }
            color = vec4(shown, 1.0);
        }
    }
    if (state.reflections != 0u) {
        vec4 reflection = wexor_composite_sample(filtered_reflection, uv);
        if (state.reflection_debug != 0u) {
            color.rgb = wexor_reflection_debug_color(state.reflection_debug,
                                                     wexor_composite_sample(material_guide, uv), reflection);
        } else {
            color.rgb = mix(color.rgb, reflection.rgb, clamp(reflection.a * state.reflection_strength, 0.0, 1.0));
        }
    }
    if (state.outline != 0u) {
        float edge = wexor_toon_outline_edge(uv, state.inverse_size, state.outline_width,
                                             state.outline_depth_sensitivity, state.outline_normal_sensitivity,
                                             state.outline_softness) * state.outline_opacity;
        vec4 fog = wexor_composite_sample(fog_guide, uv);
        vec3 tint = mix(fog.rgb, state.outline_color, fog.a);
        if (state.input_linear != 0u) {
            tint = wexor_outline_srgb_to_linear(tint);
        }
        color.rgb = mix(color.rgb, tint, edge);
    }
    if (state.ambient_occlusion != 0u && state.ambient_occlusion_debug != 0u) {
        float value = texelFetch(ao_visibility, wexor_composite_texel(uv, textureSize(ao_visibility, 0)), 0).r;
        vec3 shown = wexor_ambient_occlusion_debug_color(state.ambient_occlusion_debug, value);
        if (state.input_linear != 0u) {
            shown = wexor_composite_srgb_to_linear(shown);
        }
        color = vec4(shown, 1.0);
    }
    imageStore(composite_output, ivec2(pixel), color);
}
)glsl";

// WEXOR_GRAPHICS_GI_DEBUG as a decimal number over its whole text; anything else, or none, is 0.
std::uint32_t GlobalIlluminationDebugView() {
    // Read afresh on each call and not cached.
    const char* text = std::getenv("WEXOR_GRAPHICS_GI_DEBUG");
    if (text == nullptr) {
        return 0;
    }
    const char* end = text + std::strlen(text);
    std::uint32_t value = 0;
    const auto [at, error] = std::from_chars(text, end, value);
    // Both tests are needed: "3" gives 3, "3x" parses but stops before the end and gives 0, and an
    // empty text reaches the end but reports an error. A sign, a leading space or a value above 32
    // bits also gives 0.
    return error == std::errc{} && at == end ? value : 0;
}

// The pool is a raw pointer that nothing frees on destruction; DestroyBlocks has to release it.
struct DescriptorBlock {
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kSceneCompositeSetsPerBlock> sets{};
};

// One slot's sets. The used count runs across all blocks and restarts with each new serial, while
// the blocks stay for reuse.
struct FrameDescriptors {
    std::vector<DescriptorBlock> blocks;
    std::uint64_t serial = kNoSerial;
    std::uint32_t used = 0;
};

}  // namespace

// Turns the parameters into the push constants. Effects that did not run get a zero switch, and
// the shader then skips their branch.
CompositeState BuildCompositeState(std::uint32_t width, std::uint32_t height, const SceneCompositeParameters& p,
                                   std::uint32_t giDebugView) {
    CompositeState state;
    state.extent[0] = width;
    state.extent[1] = height;
    state.ambientOcclusion = p.ambientOcclusionBound ? 1u : 0u;
    state.reflections = p.reflectionsBound ? 1u : 0u;
    state.reflectionStrength = p.reflectionStrength;
    // Passed on even without reflections, since the shader reads it only inside the reflections
    // branch.
    state.reflectionDebug = p.reflectionDebugView;
    state.outline = p.outlineActive ? 1u : 0u;
    state.inputLinear = p.colorEncoding == SceneColorEncoding::Linear ? 1u : 0u;
    // A zero size gives 0 here instead of a division by zero.
    state.inverseSize[0] = width != 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    state.inverseSize[1] = height != 0 ? 1.0f / static_cast<float>(height) : 0.0f;
    // A null toon pointer means the default settings. For the width below, a setting of 2 stays 2
    // at 1920 by 1080 and becomes 4 at 3840 by 2160; taking the smaller side keeps it at 2 for a
    // 1080 by 1920 portrait picture.
    const ToonStyleSettings toon = p.toon != nullptr ? *p.toon : ToonStyleSettings{};
    // The setting is a width at 1080 lines; the outline keeps its share of the picture at any size.
    state.outlineWidth = toon.OutlineWidth * static_cast<float>(std::min(width, height)) / 1080.0f;
    state.outlineDepthSensitivity = toon.OutlineDepthSensitivity;
    state.outlineNormalSensitivity = toon.OutlineNormalSensitivity;
    state.outlineSoftness = toon.OutlineSoftness;
    // Copies as many components as OutlineTint holds, so the tint must not be longer than
    // outlineColor.
    std::copy(toon.OutlineTint.begin(), toon.OutlineTint.end(), state.outlineColor);
    state.outlineOpacity = toon.OutlineOpacity;
    state.globalIllumination = p.globalIlluminationRan ? 1u : 0u;
    state.diffuseIntensity = p.globalIlluminationIntensity;
    // Forced to 0 when global illumination did not run, so a leftover debug setting has no effect
    // on the state.
    state.globalIlluminationDebug = p.globalIlluminationRan ? giDebugView : 0u;
    state.ambientOcclusionDebug = p.ambientOcclusionBound ? p.mxaoView : 0u;
    return state;
}

// GLSL needs declarations before use, which fixes the order: the header brings the #version line,
// bindings and push block, the libraries supply the functions that main calls, and main comes
// last.
std::string BuildSceneCompositeComputeShader() {
    std::string text = kHeader;
    text += AmbientOcclusionCompositeShaderLibrary();
    text += AmbientOcclusionDebugShaderLibrary();
    text += ReflectionDebugShaderLibrary();
    text += ToonOutlineComputeShaderLibrary();
    text += kMain;
    return text;
}

// Everything that lives between Initialize and Shutdown. Screen-dependent fields can be dropped on
// their own, while the device objects and descriptor blocks stay.
struct SceneCompositePass::Impl {
    EffectPassDeviceObjects objects;
    std::array<FrameDescriptors, kSlots> frames;
    NriOwnedTexture2D output;
    // Borrowed from the binding given to Configure. Execute dereferences it, so the tracker has to
    // outlive the configured output.
    ResourceStateTracker* tracker = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool available = false;
    // True only once an Execute has recorded both transitions around its dispatch.
    bool barriersOwnedByNri = false;
    // Set at the end of a successful Execute, and not cleared when screen resources are
    // invalidated.
    SceneColorEncoding outputEncoding{};
    EffectPassBarrierExecution execution;
    CompositeState lastState;
    // Also what UnavailableReason reports after Shutdown, since that assigns a fresh Impl.
    std::string reason = kNotInitialized;

    // Leaves availability and descriptor blocks alone, so Configure is enough to continue. Until
    // then the zero width and null tracker make Execute refuse.
    void InvalidateScreenResources() {
        output = {};
        tracker = nullptr;
        width = 0;
        height = 0;
        barriersOwnedByNri = false;
        execution = {};
    }

    // Needs the device objects to release the pools, so it runs before they are destroyed.
    void DestroyBlocks() {
        for (FrameDescriptors& frame : frames) {
            for (DescriptorBlock& block : frame.blocks) {
                objects.DestroyPool(block.pool);
            }
            frame = FrameDescriptors{};
        }
    }

    // The next set of the slot's frame, growing the slot by a block when its blocks are all handed out.
    nri::DescriptorSet* TakeSet(std::uint32_t frameSlot, std::uint64_t frameSerial, nri::DescriptorPool*& pool) {
        FrameDescriptors& frame = frames[frameSlot & 1];
        // A new serial hands the slot's sets out again from the first, while repeated calls under
        // one serial get different sets. The caller must therefore come back to a slot only after
        // the GPU has finished its previous frame, as rewriting a set still in use is invalid in
        // Vulkan.
        if (frame.serial != frameSerial) {
            frame.serial = frameSerial;
            frame.used = 0;
        }
        // With N sets to a block, a used count of N - 1 gives the last set of block 0, and N gives
        // the first of block 1.
        const std::size_t blockIndex = frame.used / kSceneCompositeSetsPerBlock;
        // The count grows by one at a time, so the index can pass the last block by one at most. A
        // failed AddBlock leaves the count unchanged.
        if (blockIndex == frame.blocks.size() && !AddBlock(frame)) {
            return nullptr;
        }
        // Bound only after AddBlock, whose push_back may move the vector's elements.
        DescriptorBlock& block = frame.blocks[blockIndex];
        pool = block.pool;
        return block.sets[frame.used++ % kSceneCompositeSetsPerBlock];
    }

    // Appends a block only once its pool exists and its sets hold the sampler; on failure the
    // slot's list is unchanged.
    bool AddBlock(FrameDescriptors& frame) {
        DescriptorBlock block;
        try {
            block.pool = objects.CreatePool(kSceneCompositeSetsPerBlock, kSceneCompositeInputCount, 1, 1, 0,
                                            block.sets.data(), kAllocationFailed, kAllocationFailed);
        } catch (const std::exception&) {
            // Availability is not touched, so a later Execute tries the allocation again.
            reason = kAllocationFailed;
            return false;
        }
        // The update description points at this local variable, which must live until the loop
        // ends. The sampler is the same for all sets, so writing it once here spares Execute the
        // work.
        const nri::Descriptor* sampler = objects.sampler;
        const nri::DescriptorRangeUpdateDesc update{&sampler, 1, 0};
        for (nri::DescriptorSet* set : block.sets) {
            objects.core->UpdateDescriptorRanges(*set, kSamplerBinding, 1, &update);
        }
        frame.blocks.push_back(block);
        return true;
    }
};

SceneCompositePass::SceneCompositePass() : impl_(std::make_unique<Impl>()) {}

// The raw pool pointers need this explicit release before impl_ goes away.
SceneCompositePass::~SceneCompositePass() {
    Shutdown();
}

// Returns false with a reason when a step fails. A scripted pass reports the script's answer and
// does no device work.
bool SceneCompositePass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    if (script_.Scripted()) {
        return script_.ScriptAvailable();
    }
    // Makes a repeated call start clean. The earlier output is forgotten too, so Configure has to
    // follow again.
    Shutdown();
    // Taken after Shutdown for clarity of state, though Shutdown assigns into the same object and
    // would not leave it dangling.
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        // Checked before anything is built, as the shader can only write its result to a storage
        // image of this format.
        RequireEffectPassStorageFormat(physicalDevice, kOutputFormat, false, "RGBA16F composite storage unavailable");
        impl.objects.RequireDevice("NRI scene composite device unavailable");
        using Type = nri::DescriptorType;
        // The index is the binding number: 7 is the storage output, 8 the sampler, and the other
        // twelve are the sampled inputs.
        constexpr std::array<Type, 14> kBindings = {Type::TEXTURE, Type::TEXTURE, Type::TEXTURE, Type::TEXTURE,
                                                    Type::TEXTURE, Type::TEXTURE, Type::TEXTURE, Type::STORAGE_TEXTURE,
                                                    Type::SAMPLER, Type::TEXTURE, Type::TEXTURE, Type::TEXTURE,
                                                    Type::TEXTURE, Type::TEXTURE};
        impl.objects.CreateLayout(kBindings, sizeof(CompositeState), "NRI scene composite layout failed");
        impl.objects.CreatePipeline(BuildSceneCompositeComputeShader(), kSceneCompositeShaderName,
                                    "NRI scene composite pipeline failed");
        impl.objects.CreateSampler(true, "NRI scene composite sampler failed");
    } catch (const std::exception& error) {
        // The thrown text becomes the reason and available stays false. What was created so far
        // remains in objects until the next Shutdown.
        impl.reason = error.what();
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

// Needs a successful Initialize. It records the output without recording any GPU work.
bool SceneCompositePass::Configure(const NriEffectGraphTransientImageBinding& output) {
    if (script_.Scripted()) {
        return script_.Configure(&output, script_.ScriptAvailable());
    }
    Impl& impl = *impl_;
    // A refused binding leaves the earlier output in place.
    if (!impl.available || !EffectPassOutputBindingHolds(output, EffectResource::CompositeColor, kOutputFormat)) {
        return false;
    }
    // An unchanged output returns early, which keeps the barrier record of the last Execute; the
    // invalidation below would clear it.
    if (impl.output.image == output.texture.image && impl.width == output.width && impl.height == output.height &&
        impl.tracker == output.stateTracker) {
        return true;
    }
    // The sets are written afresh by every Execute, so a new output needs nothing but its record.
    impl.InvalidateScreenResources();
    impl.output = output.texture;
    impl.tracker = output.stateTracker;
    impl.width = output.width;
    impl.height = output.height;
    return true;
}

// The command buffer argument is unused: recording goes to the buffer the context holds for
// frameSlot. False means the pass did not complete.
bool SceneCompositePass::Execute(VkCommandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                                 const SceneCompositeInputs& inputs, const SceneCompositeParameters& parameters,
                                 const EffectPassBarrierPlan& plan) {
    // Stored before any check, so refused and scripted calls are remembered too.
    lastInputs_ = inputs;
    lastParameters_ = parameters;
    if (script_.Scripted()) {
        return script_.Execute(script_.ScriptAvailable());
    }
    Impl& impl = *impl_;
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::CompositeColor);
    // The shader knows two encodings and treats anything not linear as sRGB, so other values are
    // turned away here.
    const bool encoded =
        parameters.colorEncoding == SceneColorEncoding::Linear || parameters.colorEncoding == SceneColorEncoding::Srgb;
    // All twelve images are required even when an effect is off, because each binding is written
    // below and the shader samples some of them unconditionally, such as ao_visibility.
    const bool imagesPresent = std::all_of(
        inputs.begin(), inputs.end(), [](const SceneCompositeInput& input) { return input.image != VK_NULL_HANDLE; });
    // A zero width or null tracker means that Configure has not run since the last invalidation.
    if (!impl.available || impl.width == 0 || !encoded || !imagesPresent || impl.tracker == nullptr ||
        entry == nullptr) {
        return false;
    }
    NriInteropContext& context = *impl.objects.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    // Indexed by binding, not by argument position. Entry 8 stays null, since the sampler is
    // already in the set.
    std::array<const nri::Descriptor*, 14> views{};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!context.WrapTexture(inputs[i].image, inputs[i].format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                 impl.width, impl.height, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
            return false;
        }
        // The remap matters where the orders differ: input 5 goes to binding 9 and input 7 to
        // binding 5.
        views[kInputBindings[i]] = NriInteropAccess::TextureView(context, inputs[i].image, false);
        if (views[kInputBindings[i]] == nullptr) {
            return false;
        }
    }
    views[kOutputBinding] = NriInteropAccess::TextureView(context, impl.output.image, true);
    if (views[kOutputBinding] == nullptr) {
        return false;
    }
    nri::DescriptorPool* pool = nullptr;
    // Taken once the views are resolved, so a refused image does not use up a set.
    nri::DescriptorSet* set = impl.TakeSet(frameSlot, frameSerial, pool);
    if (set == nullptr) {
        return false;
    }
    // Cleared ahead of the first transition, so a failure further down cannot leave the previous
    // call's true behind.
    impl.barriersOwnedByNri = false;
    impl.execution = plan.BeginExecution(1);
    // Puts the output into its write state before the dispatch. The tracker and the execution
    // record are shared with the closing transition.
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker, entry->writeAccess,
                                         impl.execution)) {
        return false;
    }
    // The entries point into views, which has to stay in scope until both update calls have
    // returned.
    const std::array<nri::DescriptorRangeUpdateDesc, 8> lower = {{{&views[0], 1, 0},
                                                                  {&views[1], 1, 0},
                                                                  {&views[2], 1, 0},
                                                                  {&views[3], 1, 0},
                                                                  {&views[4], 1, 0},
                                                                  {&views[5], 1, 0},
                                                                  {&views[6], 1, 0},
                                                                  {&views[7], 1, 0}}};
    // Entry 0 stands for binding 9, matching the base of 9 in the second update call.
    const std::array<nri::DescriptorRangeUpdateDesc, 5> upper = {
        {{&views[9], 1, 0}, {&views[10], 1, 0}, {&views[11], 1, 0}, {&views[12], 1, 0}, {&views[13], 1, 0}}};
    const nri::CoreInterface& core = *impl.objects.core;
    core.UpdateDescriptorRanges(*set, 0, static_cast<std::uint32_t>(lower.size()), lower.data());
    core.UpdateDescriptorRanges(*set, 9, static_cast<std::uint32_t>(upper.size()), upper.data());
    // The debug variable is looked up only when global illumination ran.
    impl.lastState = BuildCompositeState(impl.width, impl.height, parameters,
                                         parameters.globalIlluminationRan ? GlobalIlluminationDebugView() : 0u);
    impl.objects.RecordDispatch(*commandBuffer, *pool, *set, &impl.lastState, sizeof(impl.lastState), impl.width,
                                impl.height);
    // Has to follow the dispatch, because it moves the output to the access the plan names for its
    // later users. If it fails, the dispatch is already recorded, but the flag below stays false.
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.tracker, entry->finalAccess,
                                         impl.execution)) {
        return false;
    }
    impl.barriersOwnedByNri = true;
    impl.outputEncoding = parameters.colorEncoding;
    return true;
}

// Drops the output for both the script and the real pass without releasing device objects, so
// Initialize need not be repeated.
void SceneCompositePass::InvalidateScreenResources() {
    script_.Invalidate();
    impl_->InvalidateScreenResources();
}

// Initialize and the destructor both go through here; on a fresh Impl there are no blocks to
// release.
void SceneCompositePass::Shutdown() {
    script_.Invalidate();
    Impl& impl = *impl_;
    impl.InvalidateScreenResources();
    impl.DestroyBlocks();
    impl.objects.Destroy();
    // Comes last, because overwriting the pointers any earlier would lose the pools before they
    // were destroyed.
    impl = Impl{};
}

bool SceneCompositePass::Available() const {
    return script_.Scripted() ? script_.ScriptAvailable() : impl_->available;
}
// Set by Configure, so a non-null image does not yet mean that Execute has written to it.
VkImage SceneCompositePass::OutputImage() const {
    return script_.Scripted() ? script_.OutputOrNone().image : impl_->output.image;
}
VkImageView SceneCompositePass::OutputView() const {
    return script_.Scripted() ? script_.OutputOrNone().view : impl_->output.shaderResourceView;
}
// Describes the last completed Execute, so it carries no meaning before the first one.
SceneColorEncoding SceneCompositePass::OutputEncoding() const {
    return script_.Scripted() ? script_.OutputOrNone().encoding : impl_->outputEncoding;
}
// Asks the context about the image and answers false when there is no context or no configured
// output.
bool SceneCompositePass::OutputOwnedByNri() const {
    if (script_.Scripted()) {
        return script_.OutputOwnedByNri();
    }
    const Impl& impl = *impl_;
    return impl.objects.context != nullptr && impl.output.image != VK_NULL_HANDLE &&
           impl.objects.context->OwnsTexture(impl.output.image);
}
bool SceneCompositePass::ComputeOwnedByNri() const {
    if (script_.Scripted()) {
        return script_.ScriptAvailable();
    }
    const Impl& impl = *impl_;
    return impl.available && impl.objects.pipeline != nullptr && impl.objects.sampler != nullptr;
}
// A script counts as owning the barriers once it holds an output.
bool SceneCompositePass::BarriersOwnedByNri() const {
    return script_.Scripted() ? script_.Output().has_value() : impl_->barriersOwnedByNri;
}
// Returns a reference to live state: the next Execute or invalidation changes what the caller
// sees.
const EffectPassBarrierExecution& SceneCompositePass::LastBarrierExecution() const {
    return script_.Scripted() ? script_.Barriers() : impl_->execution;
}
const std::string& SceneCompositePass::UnavailableReason() const {
    return script_.Scripted() ? script_.Script()->reason : impl_->reason;
}
void SceneCompositePass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    script_.Set(std::move(script));
}
// A scripted Execute returns before building a state, so this keeps the values of the last real
// one.
const CompositeState& SceneCompositePass::LastStateForTesting() const {
    return impl_->lastState;
}
// Blocks are kept across frames, so this count does not fall until Shutdown.
std::size_t SceneCompositePass::DescriptorBlocksForTesting(std::uint32_t frameSlot) const {
    return impl_->frames[frameSlot & 1].blocks.size();
}
// Counts sets taken under the slot's latest serial, across all of its blocks.
std::uint32_t SceneCompositePass::DescriptorSetsUsedForTesting(std::uint32_t frameSlot) const {
    return impl_->frames[frameSlot & 1].used;
}

}  // namespace Frelk::Wexor
