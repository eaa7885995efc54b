/*
 * Rotates a texture of encoded normals into another space with a compute shader and writes the
 * result to an RGBA16F image of the same size. Initialize builds the pipeline for a context,
 * Configure binds one input and allocates the output and descriptor set, and Execute records a
 * dispatch with the matrix of that call. The order is fixed: Configure needs the pipeline and
 * Execute needs the set, and each throws std::runtime_error otherwise. Invalidate returns the pass
 * to the state before Configure but keeps the pipeline.
 */
#include "frelk/wexor/passes/NormalSpacePass.h"

#include <stdexcept>
#include <string>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/passes/EffectPassKit.h"

namespace Frelk::Wexor {

namespace {

constexpr VkFormat kOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Sixteen floats of four bytes, the size of the shader's mat4 push constant.
constexpr std::uint32_t kTransformBytes = 64;

}  // namespace

// Decodes each normal from 0..1 to -1..1, rotates, normalizes and encodes it again, passing alpha
// through untouched. Under an identity matrix (0.5, 0.5, 1.0) decodes to (0, 0, 1) and comes back
// unchanged. Only the upper 3x3 part is used, so a translation has no effect. Pixels are fetched
// one to one, without filtering.
std::string BuildNormalSpaceComputeShader() {
    return R"glsl(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D input_normal;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D output_normal;
layout(push_constant) uniform Transform {
    mat4 normal_to_output;
} transform;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(output_normal)))) {
        return;
    }
    vec4 guide = texelFetch(input_normal, pixel, 0);
    vec3 n = normalize(mat3(transform.normal_to_output) * (guide.xyz * 2.0 - 1.0));
    imageStore(output_normal, pixel, vec4(n * 0.5 + 0.5, guide.a));
}
)glsl";
}

struct NormalSpacePass::Impl {
    EffectPassDeviceObjects objects;
    nri::DescriptorPool* pool = nullptr;
    // Null until Configure has succeeded; Execute uses this as its test for being configured.
    nri::DescriptorSet* set = nullptr;
    NriOwnedTexture2D output;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ResourceStateTracker tracker;

    void Invalidate() {
        // The set belongs to the pool, so its pointer is cleared along with it.
        objects.DestroyPool(pool);
        set = nullptr;
        if (output.image != VK_NULL_HANDLE && objects.context != nullptr) {
            objects.context->DestroyOwnedTexture(output.image);
        }
        output = {};
        width = 0;
        height = 0;
        tracker.Clear();
    }

    // Moves the output to `access` on the private tracker, counted into the caller's counters.
    void Transition(std::uint32_t frameSlot, ResourceAccess access, EffectPassBarrierExecution& execution) {
        const ResourceTransition transition =
            tracker.PlanTransition(reinterpret_cast<std::uint64_t>(output.image), {access, 0});
        // A failed barrier throws before the tracker is committed, so the tracked state stays at
        // the last barrier that was recorded.
        if (!NriInteropAccess::CmdTextureBarrier(*objects.context, frameSlot, output.image, transition, 0, 1)) {
            throw std::runtime_error("normal-space resource transition failed");
        }
        execution.RecordPrivateTransition(transition);
        tracker.Commit(transition);
    }
};

NormalSpacePass::NormalSpacePass() : impl_(std::make_unique<Impl>()) {}

NormalSpacePass::~NormalSpacePass() {
    // The output is released through the context held in objects, so this comes before Destroy.
    impl_->Invalidate();
    impl_->objects.Destroy();
}

void NormalSpacePass::Initialize(NriInteropContext& context) {
    Impl& impl = *impl_;
    // A second Initialize replaces the first one's objects instead of leaking them.
    impl.Invalidate();
    impl.objects.Destroy();
    // Replaced only after Invalidate, which still needs the old context to free the old output.
    impl.objects.context = &context;
    impl.objects.RequireDevice("normal-space NRI device unavailable");
    constexpr std::array<nri::DescriptorType, 2> kBindings = {nri::DescriptorType::TEXTURE,
                                                              nri::DescriptorType::STORAGE_TEXTURE};
    impl.objects.CreateLayout(kBindings, kTransformBytes, "normal-space layout creation failed");
    impl.objects.CreatePipeline(BuildNormalSpaceComputeShader(), kNormalSpaceShaderName,
                                "normal-space pipeline creation failed");
}

void NormalSpacePass::Configure(std::uint32_t width, std::uint32_t height, VkImage input, VkFormat format) {
    Impl& impl = *impl_;
    // Earlier resources are dropped before the arguments are checked, so a failed Configure leaves
    // the pass unconfigured rather than on its previous input.
    impl.Invalidate();
    // A null pipeline means Initialize has not completed, and this test also guards the context
    // dereference below.
    if (input == VK_NULL_HANDLE || width == 0 || height == 0 || impl.objects.pipeline == nullptr) {
        throw std::runtime_error("normal-space input is unavailable");
    }
    NriInteropContext& context = *impl.objects.context;
    const std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    if (!context.WrapTexture(input, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                             VK_SAMPLE_COUNT_1_BIT) ||
        !context.CreateOwnedTexture2D({width, height, kOutputFormat, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false},
                                      impl.output)) {
        impl.output = {};
        throw std::runtime_error("normal-space image allocation failed");
    }
    const nri::Descriptor* inputView = NriInteropAccess::TextureView(context, input, false);
    const nri::Descriptor* outputView = NriInteropAccess::TextureView(context, impl.output.image, true);
    if (inputView == nullptr || outputView == nullptr) {
        impl.Invalidate();
        throw std::runtime_error("normal-space descriptors unavailable");
    }
    // The output already exists at this point, so a pool failure releases it before the exception
    // continues to the caller.
    try {
        impl.pool = impl.objects.CreatePool(1, 1, 1, 0, 0, &impl.set, "normal-space descriptor allocation failed",
                                            "normal-space descriptor allocation failed");
    } catch (...) {
        impl.Invalidate();
        throw;
    }
    const std::array<nri::DescriptorRangeUpdateDesc, 2> updates = {{{&inputView, 1, 0}, {&outputView, 1, 0}}};
    // Written once per Configure and not per frame, so Execute can record for different frame
    // slots without rewriting a set that is in use.
    impl.objects.core->UpdateDescriptorRanges(*impl.set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    impl.width = width;
    impl.height = height;
}

void NormalSpacePass::Execute(std::uint32_t frameSlot, const std::array<float, 16>& normalToOutput,
                              EffectPassBarrierExecution& execution) {
    Impl& impl = *impl_;
    // The context is null before Initialize; that case and a slot without a command buffer end in
    // the same exception.
    nri::CommandBuffer* commandBuffer =
        impl.objects.context != nullptr ? NriInteropAccess::CommandBuffer(*impl.objects.context, frameSlot) : nullptr;
    if (commandBuffer == nullptr || impl.set == nullptr) {
        throw std::runtime_error("normal-space dispatch not configured");
    }
    // Both transitions add to the caller's counters, which are not reset here, so one object can
    // collect several passes.
    impl.Transition(frameSlot, ResourceAccess::ComputeStorage, execution);
    // The matrix travels as push constants and may differ on each call. GLSL reads it column by
    // column, so the first four floats are the first column.
    impl.objects.RecordDispatch(*commandBuffer, *impl.pool, *impl.set, normalToOutput.data(), kTransformBytes,
                                impl.width, impl.height);
    // Makes the written normals readable for the shaders that follow.
    impl.Transition(frameSlot, ResourceAccess::ShaderRead, execution);
}

void NormalSpacePass::Invalidate() {
    impl_->Invalidate();
}

VkImage NormalSpacePass::OutputImage() const {
    return impl_->output.image;
}

}  // namespace Frelk::Wexor
