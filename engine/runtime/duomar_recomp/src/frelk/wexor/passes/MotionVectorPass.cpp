/*
 * Computes per-pixel motion, disocclusion and reactive values in a compute shader and records its
 * dispatch through NRI. Initialize builds the device objects with a uniform buffer and descriptor
 * set per slot, Configure binds the images for one screen size, and Execute fills the slot's
 * uniform and records the transitions into write access, the dispatch and the final transitions.
 * Execute returns false until the other two have succeeded. All state sits in Impl, which Shutdown
 * returns to its initial values, so the pass can be initialized again.
 */
#include "frelk/wexor/passes/MotionVectorPass.h"

#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "motion vector pass is not initialized";
constexpr VkFormat kMotionFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kReactiveFormat = VK_FORMAT_R16_SFLOAT;
// Each slot has its own uniform buffer and descriptor set. Execute picks the slot with frameSlot &
// 1, so changing this count means changing that mask as well.
constexpr std::uint32_t kSlots = 2;

// The binding numbers are repeated in Initialize's layout and in the ranges that Initialize and
// Configure write, so they have to change together. MotionState is filled by a plain memcpy of the
// C++ struct of the same name, so the two must agree byte for byte under std140 rules.
constexpr const char* kBindings = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D source_depth;
layout(set = 0, binding = 1) uniform texture2D material_guide;
layout(set = 0, binding = 2, rgba16f) uniform writeonly image2D motion_output;
layout(set = 0, binding = 3, std140) uniform MotionState {
    mat4 inverse_current_world_to_clip;
    mat4 previous_world_to_clip;
    vec4 eye;
    vec4 forward;
    vec4 depth_state;
    vec4 jitter_state;
    uvec4 extent;
} state;
layout(set = 0, binding = 4) uniform texture2D rigid_motion_guide;
layout(set = 0, binding = 5, r16f) uniform writeonly image2D reactive_output;
layout(set = 0, binding = 6) uniform sampler source_sampler;
)";

// Bit 0 of the orientation code: the surface is stored a quarter turn from the view; bit 1: the rotated
// axis is mirrored. The two functions are each other's inverse.
constexpr const char* kOrientation = R"(
vec2 surface_uv_to_view_ndc(vec2 uv, uint orientation) {
    if ((orientation & 1u) == 0u) {
        return uv * 2.0 - 1.0;
    }
    float x = (orientation & 2u) != 0u ? 1.0 - uv.y : uv.y;
    return vec2(x, uv.x) * 2.0 - 1.0;
}

vec2 view_ndc_to_surface_uv(vec2 ndc, uint orientation) {
    vec2 uv = ndc * 0.5 + 0.5;
    if ((orientation & 1u) == 0u) {
        return uv;
    }
    return vec2(uv.y, (orientation & 2u) != 0u ? 1.0 - uv.x : uv.x);
}
)";

// A pixel is traced back to the world: the ray through the unjittered far point is scaled until
// its length along forward equals the linear depth (projected 50, depth 10 scales it by 0.2), then
// the point goes through the previous matrix. Motion is previous uv minus current uv. A pixel
// failing a test on the way keeps motion 0 and disocclusion 1. With n = 1, f = 3 and d = 0.5,
// conventions 0 and 1 give 1.5, while 2 and the last give 2. The text leaves main open for the
// pieces that follow.
constexpr const char* kDepthAndCamera = R"(
float linear_depth(float d, float n, float f, uint convention) {
    d = clamp(d, 0.0, 1.0);
    if (convention == 0u) {
        return n * f / max(f - d * (f - n), 1.17549435e-38);
    }
    if (convention == 1u) {
        return n * f / max(n + d * (f - n), 1.17549435e-38);
    }
    if (convention == 2u) {
        return n + d * (f - n);
    }
    return f - d * (f - n);
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= state.extent.x || pixel.y >= state.extent.y) {
        return;
    }
    ivec2 coord = ivec2(pixel);
    uint orientation = state.extent.z;
    vec2 uv = (vec2(pixel) + 0.5) / vec2(state.extent.xy);
    vec2 unjittered_uv = uv - state.jitter_state.xy;
    float raw = texelFetch(sampler2D(source_depth, source_sampler), coord, 0).r;
    bool valid = state.depth_state.w > 0.5 && raw < 0.999999;
    vec2 motion = vec2(0.0);
    float disocclusion = 1.0;
    if (valid) {
        vec4 far_point = state.inverse_current_world_to_clip * vec4(surface_uv_to_view_ndc(unjittered_uv, orientation), 1.0, 1.0);
        float w = abs(far_point.w) > 1e-7 ? far_point.w : 1e-7;
        vec3 ray = far_point.xyz / w - state.eye.xyz;
        float projected = dot(ray, state.forward.xyz);
        if (projected > 1e-7) {
            float depth = linear_depth(raw, state.depth_state.x, state.depth_state.y, uint(state.depth_state.z + 0.5));
            vec3 world = state.eye.xyz + ray * (depth / projected);
            vec4 previous = state.previous_world_to_clip * vec4(world, 1.0);
            if (previous.w > 1e-7) {
                vec2 previous_uv = view_ndc_to_surface_uv(previous.xy / previous.w, orientation) + state.jitter_state.zw;
                if (all(greaterThanEqual(previous_uv, vec2(0.0))) && all(lessThanEqual(previous_uv, vec2(1.0)))) {
                    motion = previous_uv - uv;
                    disocclusion = 0.0;
                }
            }
        }
    }
    float reactive = texelFetch(sampler2D(material_guide, source_sampler), coord, 0).a;
)";

// The guide holds exact small integers (RGBA16F), so the codes compare exactly; NaN is no code.
constexpr const char* kRigidOverride = R"(
    vec4 rigid = texelFetch(sampler2D(rigid_motion_guide, source_sampler), coord, 0);
    bool own_motion = rigid.b == 2.0 || rigid.b == 3.0;
    if (own_motion && !any(isnan(rigid.rg)) && !any(isinf(rigid.rg))) {
        motion = rigid.rg;
        disocclusion = 0.0;
    } else if (rigid.b != 1.0) {
        motion = vec2(0.0);
        disocclusion = 1.0;
        reactive = 1.0;
    }
)";

// The motion image packs motion in xy, disocclusion in z and reactive in w; the reactive value is
// also stored alone in the second image. The closing brace ends the main that kDepthAndCamera
// opened.
constexpr const char* kStores = R"(
    imageStore(motion_output, coord, vec4(motion, disocclusion, reactive));
    imageStore(reactive_output, coord, vec4(reactive, 0.0, 0.0, 1.0));
}
)";

}  // namespace

// A present value always gives an odd code, so bit 0 tells the shader to swap axes, and bit 1
// carries the low bit of the enum: value 0 gives 1, value 1 gives 3. An absent value gives 0, the
// plain uv mapping.
std::uint32_t MotionSurfaceOrientationCode(std::optional<PicaSurfaceCoordinates> coordinates) {
    return coordinates.has_value() ? 1u + 2u * static_cast<std::uint32_t>(*coordinates) : 0u;
}

// The order of the pieces is fixed. The orientation functions must precede the main that calls
// them, and the rigid override works on the motion, disocclusion and reactive locals of that main
// before the stores write them. In the override, guide code 1 keeps the camera motion, codes 2 and
// 3 replace it with the guide's finite vector, and anything else forces zero motion with
// disocclusion and reactive at 1.
std::string BuildMotionVectorComputeShader() {
    std::string source = kBindings;
    for (const char* piece : {kOrientation, kDepthAndCamera, kRigidOverride, kStores}) {
        source += piece;
    }
    return source;
}

// The NRI handles are raw pointers without a destructor of their own, so Shutdown has to release
// them before an Impl is overwritten or dropped.
struct MotionVectorPass::Impl {
    struct Uniform {
        nri::Buffer* buffer = nullptr;
        nri::Descriptor* view = nullptr;
        void* mapped = nullptr;
    };

    EffectPassDeviceObjects objects;
    std::array<Uniform, kSlots> uniforms{};
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kSlots> sets{};
    NriOwnedTexture2D motion;
    NriOwnedTexture2D reactive;
    // The trackers come from the graph's bindings and are only borrowed; they have to outlive the
    // Execute calls that record transitions through them.
    ResourceStateTracker* motionTracker = nullptr;
    ResourceStateTracker* reactiveTracker = nullptr;
    std::array<VkImage, 3> inputs{};
    // A width of 0 means that no images are bound: Execute refuses on it, and Configure then has
    // no earlier binding to wait for.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool available = false;
    // True only after an Execute that recorded both its write and its final transitions.
    bool barriersOwnedByNri = false;
    bool refuseExecutes = false;
    EffectPassBarrierExecution execution;
    std::string reason = kNotInitialized;

    // Drops the bound images only: the pool, its sets and the uniform buffers live until Shutdown.
    void InvalidateScreenResources() {
        motion = {};
        reactive = {};
        motionTracker = nullptr;
        reactiveTracker = nullptr;
        inputs = {};
        width = 0;
        height = 0;
        barriersOwnedByNri = false;
        execution = {};
    }

    // Throws on the first failure and leaves the buffers made so far in uniforms, where
    // DestroyUniforms finds them at the next Shutdown. A failed call's handle is set back to null
    // so that no leftover value is taken for an object.
    void CreateUniforms(nri::Device& device) {
        const nri::CoreInterface& core = *objects.core;
        for (Uniform& uniform : uniforms) {
            if (core.CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD,
                                           {sizeof(MotionState), 0, nri::BufferUsage::CONSTANT_BUFFER},
                                           uniform.buffer) != nri::Result::SUCCESS) {
                uniform.buffer = nullptr;
                throw std::runtime_error("NRI motion uniform creation failed");
            }
            if (core.CreateBufferView({uniform.buffer, nri::BufferViewType::CONSTANT, 0, sizeof(MotionState), 0},
                                      uniform.view) != nri::Result::SUCCESS) {
                uniform.view = nullptr;
                throw std::runtime_error("NRI motion uniform view creation failed");
            }
            // The buffer stays mapped until DestroyUniforms, so Execute can write a frame's values
            // with a memcpy and no map call.
            uniform.mapped = core.MapBuffer(*uniform.buffer, 0, sizeof(MotionState));
            if (uniform.mapped == nullptr) {
                throw std::runtime_error("NRI motion uniform mapping failed");
            }
        }
    }

    void DestroyUniforms() {
        // CreateUniforms works through this same table, so without it there is nothing to release.
        if (!objects.core.has_value()) {
            return;
        }
        for (Uniform& uniform : uniforms) {
            if (uniform.mapped != nullptr) {
                objects.core->UnmapBuffer(*uniform.buffer);
            }
            // The view refers to the buffer, so it goes first.
            objects.core->DestroyDescriptor(uniform.view);
            objects.core->DestroyBuffer(uniform.buffer);
            uniform = {};
        }
    }
};

MotionVectorPass::MotionVectorPass() : impl_(std::make_unique<Impl>()) {}

// Impl's raw handles are not released by its own destruction, so this has to go through Shutdown.
MotionVectorPass::~MotionVectorPass() {
    Shutdown();
}

// Starting with Shutdown makes a repeated call rebuild everything and frees what a failed earlier
// attempt left behind. On failure the reason is kept, available stays false, and partly built
// objects wait for the next Shutdown.
bool MotionVectorPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        // Both formats must be usable as storage images because the shader writes them with
        // imageStore; checking first gives a clear reason before any pipeline work.
        RequireEffectPassStorageFormat(physicalDevice, kMotionFormat, false, "RGBA16F motion storage is unavailable");
        RequireEffectPassStorageFormat(physicalDevice, kReactiveFormat, false, "R16F reactive storage is unavailable");
        nri::Device& nriDevice = impl.objects.RequireDevice("NRI motion compute device is unavailable");
        // Entry i describes binding i of the shader: sampled textures at 0, 1 and 4, storage
        // images at 2 and 5, the uniform at 3 and the sampler at 6.
        constexpr std::array<nri::DescriptorType, 7> kLayout = {
            nri::DescriptorType::TEXTURE,         nri::DescriptorType::TEXTURE, nri::DescriptorType::STORAGE_TEXTURE,
            nri::DescriptorType::CONSTANT_BUFFER, nri::DescriptorType::TEXTURE, nri::DescriptorType::STORAGE_TEXTURE,
            nri::DescriptorType::SAMPLER};
        impl.objects.CreateLayout(kLayout, 0, "NRI motion pipeline layout creation failed");
        impl.objects.CreatePipeline(BuildMotionVectorComputeShader(), kMotionVectorShaderName,
                                    "NRI motion pipeline creation failed");
        impl.objects.CreateSampler(false, "NRI motion sampler creation failed");
        impl.CreateUniforms(nriDevice);
        // The counts after kSlots mirror the layout for one set: 3 sampled textures, 2 storage
        // textures, 1 constant buffer and 1 sampler. A new binding has to be added here as well.
        impl.pool =
            impl.objects.CreatePool(kSlots, 3, 2, 1, 1, impl.sets.data(), "NRI motion descriptor pool creation failed",
                                    "NRI motion descriptor allocation failed");
        const nri::Descriptor* sampler = impl.objects.sampler;
        // Bindings 3 and 6 do not depend on the screen images, so they are written once here, and
        // Configure leaves them alone.
        for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
            const nri::Descriptor* uniform = impl.uniforms[slot].view;
            const nri::DescriptorRangeUpdateDesc uniformUpdate{&uniform, 1, 0};
            const nri::DescriptorRangeUpdateDesc samplerUpdate{&sampler, 1, 0};
            impl.objects.core->UpdateDescriptorRanges(*impl.sets[slot], 3, 1, &uniformUpdate);
            impl.objects.core->UpdateDescriptorRanges(*impl.sets[slot], 6, 1, &samplerUpdate);
        }
    } catch (const std::exception& error) {
        impl.reason = error.what();
        return false;
    }
    // Set last, so a pass that failed halfway never reports itself available.
    impl.available = true;
    impl.reason.clear();
    return true;
}

// Checks the images, returns early when nothing changed, and otherwise points both descriptor sets
// at the new ones. Arguments refused by the checks leave the earlier binding and the reason as
// they were; a failure while wrapping or viewing the images drops the binding altogether.
bool MotionVectorPass::Configure(const NriEffectGraphTransientImageBinding& motion,
                                 const NriEffectGraphTransientImageBinding& reactive, EffectPassInputImage depth,
                                 EffectPassInputImage materialGuide, EffectPassInputImage rigidMotionGuide) {
    Impl& impl = *impl_;
    const std::array<EffectPassInputImage, 3> inputs = {depth, materialGuide, rigidMotionGuide};
    // One dispatch writes both outputs at the same coordinates, so they must be equal in size, and
    // they must be two different images.
    if (!impl.available || !EffectPassOutputBindingHolds(motion, EffectResource::MotionVectors, kMotionFormat) ||
        !EffectPassOutputBindingHolds(reactive, EffectResource::ReactiveMask, kReactiveFormat) ||
        motion.width != reactive.width || motion.height != reactive.height ||
        motion.texture.image == reactive.texture.image) {
        return false;
    }
    for (const EffectPassInputImage& input : inputs) {
        if (input.image == VK_NULL_HANDLE) {
            return false;
        }
    }
    const std::array<VkImage, 3> images = {depth.image, materialGuide.image, rigidMotionGuide.image};
    // An unchanged binding returns here without a wait or descriptor writes, so calling Configure
    // every frame stays cheap.
    if (impl.width == motion.width && impl.height == motion.height && impl.motion.image == motion.texture.image &&
        impl.reactive.image == reactive.texture.image && impl.motionTracker == motion.stateTracker &&
        impl.reactiveTracker == reactive.stateTracker && impl.inputs == images) {
        return true;
    }
    // Both slots' sets are rewritten below, and recorded work may still read either.
    if (impl.width != 0 && !impl.objects.context->CompleteRecordedWork()) {
        // Nothing has been dropped yet, so the earlier binding remains in force.
        return false;
    }
    // Dropped before the sets are touched: if a later step throws, width is 0 and Execute cannot
    // dispatch with half-rewritten sets.
    impl.InvalidateScreenResources();
    NriInteropContext& context = *impl.objects.context;
    try {
        std::array<const nri::Descriptor*, 5> views{};
        // The inputs are wrapped at the size of the outputs because the shader fetches them with
        // the output's pixel coordinate and no scaling.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!context.WrapTexture(inputs[i].image, inputs[i].format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                     motion.width, motion.height, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
                throw std::runtime_error("NRI motion input wrapping failed");
            }
        }
        // Bindings 0, 1, 2, 4 and 5 in that order.
        views = {NriInteropAccess::TextureView(context, depth.image, false),
                 NriInteropAccess::TextureView(context, materialGuide.image, false),
                 NriInteropAccess::TextureView(context, motion.texture.image, true),
                 NriInteropAccess::TextureView(context, rigidMotionGuide.image, false),
                 NriInteropAccess::TextureView(context, reactive.texture.image, true)};
        // Checked together before the first descriptor write, so a missing view leaves both sets
        // unwritten.
        for (const nri::Descriptor* view : views) {
            if (view == nullptr) {
                throw std::runtime_error("NRI motion texture views are unavailable");
            }
        }
        // The gaps at 3 and 6 are the uniform and sampler that Initialize bound. The order must
        // match that of views.
        constexpr std::array<std::uint32_t, 5> kRanges = {0, 1, 2, 4, 5};
        // Both slots see the same images; their sets differ only in the uniform buffer.
        for (nri::DescriptorSet* set : impl.sets) {
            for (std::size_t i = 0; i < views.size(); ++i) {
                const nri::DescriptorRangeUpdateDesc update{&views[i], 1, 0};
                impl.objects.core->UpdateDescriptorRanges(*set, kRanges[i], 1, &update);
            }
        }
    } catch (const std::exception& error) {
        impl.InvalidateScreenResources();
        impl.reason = error.what();
        return false;
    }
    // Recorded only once every descriptor is written, so a nonzero width implies that both sets
    // match these images.
    impl.motion = motion.texture;
    impl.reactive = reactive.texture;
    impl.motionTracker = motion.stateTracker;
    impl.reactiveTracker = reactive.stateTracker;
    impl.inputs = images;
    impl.width = motion.width;
    impl.height = motion.height;
    impl.reason.clear();
    return true;
}

// Refuses before recording anything if the pass, the plan entries, the command buffer or the
// camera cannot be used. The command buffer comes from the context by frameSlot; the
// VkCommandBuffer argument is ignored.
bool MotionVectorPass::Execute(VkCommandBuffer, std::uint32_t frameSlot, const TemporalViewHistory& view,
                               const PicaPerspectiveCameraState& camera, DepthConvention convention,
                               const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates) {
    Impl& impl = *impl_;
    const std::uint32_t slot = frameSlot & 1;
    const EffectPassOutputBarrier* motionEntry = UsableEffectPassEntry(plan, EffectResource::MotionVectors);
    const EffectPassOutputBarrier* reactiveEntry = UsableEffectPassEntry(plan, EffectResource::ReactiveMask);
    if (impl.refuseExecutes || !impl.available || impl.width == 0 || motionEntry == nullptr ||
        reactiveEntry == nullptr || impl.motionTracker == nullptr || impl.reactiveTracker == nullptr ||
        impl.sets[slot] == nullptr || impl.uniforms[slot].mapped == nullptr) {
        return false;
    }
    NriInteropContext& context = *impl.objects.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    std::array<float, 3> forward = {camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                                    camera.target[2] - camera.eye[2]};
    const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    // Eye and target at the same point give no view direction to divide by. Written as a negation,
    // the test also refuses a NaN length.
    if (!(length > 1e-6f)) {
        return false;
    }
    MotionState state;
    // The copied byte count is that of the destination, so the view's matrix has to hold at least
    // as many bytes.
    std::memcpy(state.inverseCurrentWorldToClip, view.inverseCurrentClip.data(),
                sizeof(state.inverseCurrentWorldToClip));
    std::memcpy(state.previousWorldToClip, view.previousClip.data(), sizeof(state.previousWorldToClip));
    for (int i = 0; i < 3; ++i) {
        state.eye[i] = camera.eye[i];
        state.forward[i] = forward[i] / length;
    }
    state.eye[3] = 1.0f;
    state.depthState[0] = camera.nearPlane;
    state.depthState[1] = camera.farPlane;
    // The enum's number travels as a float and the shader adds 0.5 before truncating, so 2 goes
    // 2.0, 2.5, 2. The enumerators must keep the values that linear_depth compares against.
    state.depthState[2] = static_cast<float>(static_cast<std::uint32_t>(convention));
    // With 0 here the shader skips reprojection for the whole image, and only pixels with their
    // own rigid motion still get a vector.
    state.depthState[3] = view.historyValid != 0 ? 1.0f : 0.0f;
    // Jitter is in uv units. For a still view with current x jitter 0.001 and previous -0.001, a
    // pixel at 0.5 is traced from 0.499 and lands at 0.498, so its motion is -0.002.
    state.jitterState[0] = view.currentJitter[0];
    state.jitterState[1] = view.currentJitter[1];
    state.jitterState[2] = view.previousJitter[0];
    state.jitterState[3] = view.previousJitter[1];
    state.extent[0] = impl.width;
    state.extent[1] = impl.height;
    state.extent[2] = MotionSurfaceOrientationCode(coordinates);
    // The GPU reads this memory when the slot's commands run, so work recorded earlier for the
    // same slot must have finished before this write.
    std::memcpy(impl.uniforms[slot].mapped, &state, sizeof(state));

    // Cleared first, so a transition failure below leaves it false.
    impl.barriersOwnedByNri = false;
    impl.execution = plan.BeginExecution(1);
    // These transitions have to precede the dispatch, which writes both images as storage; the
    // second list then moves them to the access that the plan wants afterwards.
    const std::array<EffectPassGraphOutput, 2> writes = {{
        {impl.motion.image, impl.motionTracker, motionEntry->writeAccess},
        {impl.reactive.image, impl.reactiveTracker, reactiveEntry->writeAccess},
    }};
    if (!RecordEffectPassGraphTransitions(context, frameSlot, writes, impl.execution)) {
        return false;
    }
    // Groups are 8 by 8 pixels, so covering a width of 1366 takes 171 groups reaching 1368; the
    // shader's extent test drops the two extra columns.
    impl.objects.RecordDispatch(*commandBuffer, *impl.pool, *impl.sets[slot], nullptr, 0, impl.width, impl.height);
    const std::array<EffectPassGraphOutput, 2> finals = {{
        {impl.motion.image, impl.motionTracker, motionEntry->finalAccess},
        {impl.reactive.image, impl.reactiveTracker, reactiveEntry->finalAccess},
    }};
    // A false result here comes after the dispatch has already been recorded.
    impl.barriersOwnedByNri = RecordEffectPassGraphTransitions(context, frameSlot, finals, impl.execution);
    return impl.barriersOwnedByNri;
}

// While set, Execute returns false before recording anything. Shutdown replaces Impl and so clears
// it, and Initialize does the same because it begins with Shutdown.
void MotionVectorPass::RefuseExecutesForTesting(bool refuse) {
    impl_->refuseExecutes = refuse;
}

// Execute returns false from here until Configure succeeds again, while Available is unaffected.
void MotionVectorPass::InvalidateScreenResources() {
    impl_->InvalidateScreenResources();
}

// The pool and uniforms are released before objects.Destroy because DestroyUniforms still needs
// the function table in objects. Assigning a fresh Impl then clears the stale handles and restores
// the initial reason.
void MotionVectorPass::Shutdown() {
    Impl& impl = *impl_;
    impl.InvalidateScreenResources();
    impl.objects.DestroyPool(impl.pool);
    impl.DestroyUniforms();
    impl.objects.Destroy();
    impl = Impl{};
}

bool MotionVectorPass::Available() const {
    return impl_->available;
}
VkImage MotionVectorPass::OutputImage() const {
    return impl_->motion.image;
}
VkImageView MotionVectorPass::OutputView() const {
    return impl_->motion.shaderResourceView;
}
VkImage MotionVectorPass::ReactiveImage() const {
    return impl_->reactive.image;
}
VkImageView MotionVectorPass::ReactiveView() const {
    return impl_->reactive.shaderResourceView;
}
// Both outputs must be known to the context; the handle test keeps an unconfigured pass from
// asking about null images.
bool MotionVectorPass::OutputsOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.objects.context != nullptr && impl.motion.image != VK_NULL_HANDLE &&
           impl.objects.context->OwnsTexture(impl.motion.image) &&
           impl.objects.context->OwnsTexture(impl.reactive.image);
}
bool MotionVectorPass::ComputeOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.available && impl.objects.pipeline != nullptr && impl.pool != nullptr &&
           impl.uniforms[0].buffer != nullptr;
}
bool MotionVectorPass::BarriersOwnedByNri() const {
    return impl_->barriersOwnedByNri;
}
// Describes the last Execute that got as far as recording; one refused earlier leaves the previous
// record, and dropping the screen resources empties it.
const EffectPassBarrierExecution& MotionVectorPass::LastBarrierExecution() const {
    return impl_->execution;
}
// Empty after a successful Initialize or rebinding. A Configure that refuses its arguments and an
// Execute that returns false do not update it.
const std::string& MotionVectorPass::UnavailableReason() const {
    return impl_->reason;
}

}  // namespace Frelk::Wexor
