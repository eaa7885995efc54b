/*
 * Resamples depth, motion and reactive guides to a requested size with a compute shader, into
 * three textures the pass owns. Initialize builds the objects that do not depend on size and must
 * succeed before Execute records work. Execute keeps the textures and descriptor set while guides
 * and size stay the same, and otherwise has SetUp rebuild them. After a successful Execute the
 * outputs are left in the shader-read state for the consumer.
 */
#include "frelk/wexor/upscalers/UpscalerGuidePass.h"

#include <array>
#include <optional>
#include <utility>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/upscalers/UpscalerComputeKit.h"
#include "frelk/wexor/upscalers/UpscalerShaders.h"

namespace Frelk::Wexor {

namespace Kit = UpscalerComputeKit;

namespace {

constexpr const char* kNotInitialized = "upscaler guide resampling is not initialized";

}  // namespace

// Two lifetimes share this struct. The layout, pipeline and sampler last from Initialize to
// Shutdown, while the pool, set, textures, guides and size are replaced as a group by SetUp.
struct UpscalerGuidePass::Impl {
    VkDevice device = VK_NULL_HANDLE;
    // Borrowed, not owned: the context object must still exist when textures are destroyed through
    // it.
    NriInteropContext* context = nullptr;
    // A copy: the context clears its table when it shuts down, and the pass may be shut down after.
    std::optional<nri::CoreInterface> core;
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* pipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    nri::DescriptorPool* pool = nullptr;
    // Belongs to pool and goes away with it, so it is only set to null and never freed by itself.
    nri::DescriptorSet* set = nullptr;
    NriOwnedTexture2D depth;
    NriOwnedTexture2D motion;
    NriOwnedTexture2D reactive;
    // The inputs the current set was written for. Together with width and height they decide in
    // Execute whether the set can be reused.
    Guides guides;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool initialized = false;
    ResourceStateTracker tracker;
    EffectPassBarrierExecution execution;
    std::string reason = kNotInitialized;

    bool Fail(const char* text) {
        reason = text;
        return false;
    }
    bool SetUp(const Guides& newGuides, std::uint32_t newWidth, std::uint32_t newHeight);
    bool SetUpFailed(const char* text);
    void InvalidateScreenResources();
};

// Discards whatever SetUp had built so far, which leaves set null and makes the next Execute try
// again from the start. The initialized flag is not touched, so a failed allocation does not turn
// the pass off.
bool UpscalerGuidePass::Impl::SetUpFailed(const char* text) {
    reason = text;
    InvalidateScreenResources();
    return false;
}

bool UpscalerGuidePass::Impl::SetUp(const Guides& newGuides, std::uint32_t newWidth, std::uint32_t newHeight) {
    const bool setUpBefore = set != nullptr || depth.image != VK_NULL_HANDLE;
    // Commands already recorded may still refer to the old set and textures, so that work has to
    // complete before they are destroyed. If it cannot, the old resources stay as they were.
    if (setUpBefore && !context->CompleteRecordedWork()) {
        return false;
    }
    InvalidateScreenResources();
    if (!context->CreateOwnedTexture2D(newWidth, newHeight, VK_FORMAT_R32_SFLOAT, depth, 1, true) ||
        !context->CreateOwnedTexture2D(newWidth, newHeight, VK_FORMAT_R16G16B16A16_SFLOAT, motion, 1, true) ||
        !context->CreateOwnedTexture2D(newWidth, newHeight, VK_FORMAT_R16_SFLOAT, reactive, 1, true)) {
        return SetUpFailed("upscaler guide allocation failed");
    }
    // The order depth, motion, reactive must match bindings 0 to 2 of the guide shader; the owned
    // textures below follow the same order for bindings 3 to 5.
    const std::array<std::pair<VkImage, VkFormat>, 3> sources = {{{newGuides.depthImage, newGuides.depthFormat},
                                                                  {newGuides.motionImage, newGuides.motionFormat},
                                                                  {newGuides.reactiveImage, newGuides.reactiveFormat}}};
    std::array<const nri::Descriptor*, 3> inputs{};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The sources are wrapped at the guides' own size, not the output size, because the two
        // may differ.
        if (!context->WrapTexture(sources[i].first, sources[i].second, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                  newGuides.width, newGuides.height, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
            return SetUpFailed("upscaler guide input wrapping failed");
        }
        inputs[i] = NriInteropAccess::TextureView(*context, sources[i].first, false);
        if (inputs[i] == nullptr) {
            return SetUpFailed("upscaler guide input view unavailable");
        }
    }
    std::array<const nri::Descriptor*, 3> outputs{};
    const std::array<VkImage, 3> owned = {depth.image, motion.image, reactive.image};
    for (std::size_t i = 0; i < owned.size(); ++i) {
        outputs[i] = NriInteropAccess::TextureView(*context, owned[i], true);
        if (outputs[i] == nullptr) {
            return SetUpFailed("upscaler guide output view unavailable");
        }
    }
    nri::DescriptorPoolDesc poolDesc;
    // One set is enough, since a change of guides or size replaces the whole pool. The counts
    // equal what the layout made in Initialize asks for: three sampled textures, three storage
    // textures and one sampler.
    poolDesc.descriptorSetMaxNum = 1;
    poolDesc.textureMaxNum = 3;
    poolDesc.storageTextureMaxNum = 3;
    poolDesc.samplerMaxNum = 1;
    nri::Device* nriDevice = NriInteropAccess::Device(*context);
    if (nriDevice == nullptr || core->CreateDescriptorPool(*nriDevice, poolDesc, pool) != nri::Result::SUCCESS ||
        core->AllocateDescriptorSets(*pool, *layout, 0, &set, 1) != nri::Result::SUCCESS ||
        !Kit::WriteSet(*core, *set, inputs, outputs, *sampler)) {
        return SetUpFailed("upscaler guide descriptor allocation failed");
    }
    // Stored only after each step has succeeded, so the reuse test in Execute cannot match a
    // half-built set.
    guides = newGuides;
    width = newWidth;
    height = newHeight;
    return true;
}

// Tolerates a pass that was never initialized, as the core and context checks skip the destroy
// calls. It does not wait for recorded work; SetUp completes that work before coming here.
void UpscalerGuidePass::Impl::InvalidateScreenResources() {
    // The pool goes first because its set refers to views of the textures destroyed below.
    if (core.has_value()) {
        core->DestroyDescriptorPool(pool);
    }
    pool = nullptr;
    set = nullptr;
    for (NriOwnedTexture2D* texture : {&depth, &motion, &reactive}) {
        if (context != nullptr && texture->image != VK_NULL_HANDLE) {
            context->DestroyOwnedTexture(texture->image);
        }
        *texture = {};
    }
    guides = {};
    width = 0;
    height = 0;
    // The tracked states described the destroyed images and must not carry over to new ones.
    tracker.Clear();
    execution = {};
}

UpscalerGuidePass::UpscalerGuidePass() : impl_(std::make_unique<Impl>()) {}

UpscalerGuidePass::~UpscalerGuidePass() {
    Shutdown();
}

bool UpscalerGuidePass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    // Makes a repeated Initialize start from an empty Impl instead of overwriting live handles.
    Shutdown();
    Impl& impl = *impl_;
    impl.device = device;
    impl.context = &context;
    // An empty string means the prerequisites are met. The core and device pointers fetched below
    // are dereferenced without a further check, so this test has to come first.
    if (std::string missing = Kit::MissingPrerequisite(context, physicalDevice,
                                                       "upscaler guides require sampled/storage R32F, RGBA16F and R16F",
                                                       "upscaler guide NRI device unavailable");
        !missing.empty()) {
        impl.reason = std::move(missing);
        return false;
    }
    const nri::CoreInterface* core = NriInteropAccess::Core(context);
    nri::Device* nriDevice = NriInteropAccess::Device(context);
    impl.core = *core;
    // Three sampled and three storage textures, matching the guide shader's bindings. If a later
    // step fails, the objects made so far stay in the Impl until the next Shutdown releases them.
    impl.layout = Kit::CreateLayout(*core, *nriDevice, 3, 3);
    if (impl.layout == nullptr) {
        return impl.Fail("upscaler guide pipeline layout failed");
    }
    impl.pipeline =
        Kit::CreatePipeline(context, *impl.layout, BuildUpscalerGuideResampleShader(), kUpscalerGuideShaderName);
    if (impl.pipeline == nullptr) {
        return impl.Fail("upscaler guide pipeline failed");
    }
    impl.sampler = Kit::CreatePointSampler(*core, *nriDevice);
    if (impl.sampler == nullptr) {
        return impl.Fail("upscaler guide sampler failed");
    }
    impl.initialized = true;
    impl.reason.clear();
    return true;
}

void UpscalerGuidePass::Shutdown() {
    Impl& impl = *impl_;
    // Textures are released while context and core are still set; the assignment at the end then
    // returns each field to its default, including the initial reason text.
    impl.InvalidateScreenResources();
    if (impl.core.has_value()) {
        impl.core->DestroyDescriptor(impl.sampler);
        impl.core->DestroyPipeline(impl.pipeline);
        impl.core->DestroyPipelineLayout(impl.layout);
    }
    *impl_ = Impl{};
}

bool UpscalerGuidePass::Execute(std::uint32_t frameSlot, const Guides& guides, std::uint32_t width,
                                std::uint32_t height, const std::array<float, 2>& motionCorrection) {
    Impl& impl = *impl_;
    // Cleared before the early returns, so LastBarrierExecution never reports barriers from a
    // previous call.
    impl.execution = {};
    if (!impl.initialized || guides.depthImage == VK_NULL_HANDLE || guides.motionImage == VK_NULL_HANDLE ||
        guides.reactiveImage == VK_NULL_HANDLE || width == 0 || height == 0 || guides.width == 0 ||
        guides.height == 0) {
        return false;
    }
    // The set test matters on the first call and after an invalidation or failed SetUp, when there
    // is nothing to reuse.
    const bool reuse = impl.set != nullptr && impl.width == width && impl.height == height && impl.guides == guides;
    if (!reuse && !impl.SetUp(guides, width, height)) {
        return false;
    }
    // Fetched after SetUp, since completing recorded work there may start a new command buffer.
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*impl.context, frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    const std::array<VkImage, 3> outputs = {impl.depth.image, impl.motion.image, impl.reactive.image};
    // Only the owned outputs are transitioned in this method. The caller must supply source guides
    // that the shader can already sample.
    for (const VkImage image : outputs) {
        if (!Kit::TransitionOwn(*impl.context, frameSlot, impl.tracker, image, ResourceAccess::ComputeStorage,
                                impl.execution)) {
            return false;
        }
    }
    // These fields feed the push constant block GuideState. The shader maps each output pixel from
    // extent to sourceExtent and adds motionCorrection only where the motion texel's z is below
    // 0.5.
    UpscalerGuideState state;
    state.extent[0] = width;
    state.extent[1] = height;
    state.sourceExtent[0] = guides.width;
    state.sourceExtent[1] = guides.height;
    state.motionCorrection[0] = motionCorrection[0];
    state.motionCorrection[1] = motionCorrection[1];
    Kit::Record(*impl.core, *commandBuffer, {impl.pool, impl.layout, impl.pipeline, impl.set, &state, width, height});
    // Besides changing the state for sampling, this orders later reads after the shader's writes.
    for (const VkImage image : outputs) {
        if (!Kit::TransitionOwn(*impl.context, frameSlot, impl.tracker, image, ResourceAccess::ShaderRead,
                                impl.execution)) {
            return false;
        }
    }
    return true;
}

void UpscalerGuidePass::InvalidateScreenResources() {
    impl_->InvalidateScreenResources();
}

bool UpscalerGuidePass::Available() const {
    // Reports the result of Initialize only; Execute can still fail while this is true.
    return impl_->initialized;
}

VkImage UpscalerGuidePass::DepthImage() const {
    // Null until a SetUp succeeds. A change of guides or size replaces the image, so fetch the
    // handles again after Execute instead of keeping them.
    return impl_->depth.image;
}
VkImageView UpscalerGuidePass::DepthView() const {
    return impl_->depth.shaderResourceView;
}
VkImage UpscalerGuidePass::MotionImage() const {
    return impl_->motion.image;
}
VkImageView UpscalerGuidePass::MotionView() const {
    return impl_->motion.shaderResourceView;
}
VkImage UpscalerGuidePass::ReactiveImage() const {
    return impl_->reactive.image;
}
VkImageView UpscalerGuidePass::ReactiveView() const {
    return impl_->reactive.shaderResourceView;
}
const EffectPassBarrierExecution& UpscalerGuidePass::LastBarrierExecution() const {
    return impl_->execution;
}
const std::string& UpscalerGuidePass::UnavailableReason() const {
    return impl_->reason;
}

}  // namespace Frelk::Wexor
