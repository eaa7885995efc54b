/*
 * Turns upscaler inputs from a sideways surface into upright textures, and turns the upright
 * result back onto the surface. BeginOutput prepares the upright output for writing, TurnInputs
 * fills the four upright inputs, and TurnOutput runs after the upscaler has written the output.
 * Both turns take descriptor sets from one cache that is emptied whenever an owned texture is
 * replaced. An upright size is the surface size with its sides exchanged, so a 240x400 surface
 * becomes 400x240.
 */
#include "frelk/wexor/upscalers/UpscalerOrientationPass.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/upscalers/UpscalerComputeKit.h"
#include "frelk/wexor/upscalers/UpscalerGuides.h"
#include "frelk/wexor/upscalers/UpscalerShaders.h"

namespace Frelk::Wexor {

namespace Kit = UpscalerComputeKit;

namespace {

constexpr const char* kNotInitialized = "upscaler orientation is not initialized";
// Capacity of the pool and upper bound of the set cache. Reaching it drops the whole cache instead
// of evicting single sets.
constexpr std::uint32_t kSetsPerPool = 8;

// Reading an sRGB format converts the values to linear, so the turn would change the colours
// instead of copying them. TurnInputs rejects these formats for that reason.
bool SrgbFormat(VkFormat format) {
    return format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_B8G8R8A8_SRGB ||
           format == VK_FORMAT_A8B8G8R8_SRGB_PACK32;
}

// Non-owning handles: Shutdown destroys both members explicitly, and copying a Program does not
// copy the objects.
struct Program {
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* pipeline = nullptr;
};

}  // namespace

struct UpscalerOrientationPass::Impl {
    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    std::optional<nri::CoreInterface> core;
    Program input;
    Program output;
    nri::Descriptor* sampler = nullptr;
    nri::DescriptorPool* pool = nullptr;
    // Keyed by BuildUpscalerDescriptorKey. The sets belong to pool, so the map and the pool must
    // always be emptied together, as DropSets does.
    std::map<std::vector<std::uint64_t>, nri::DescriptorSet*> sets;
    std::array<NriOwnedTexture2D, 4> upright{};  // colour, depth, motion, reactive
    NriOwnedTexture2D uprightOutput;
    // Size of the upright textures, with the surface's sides already exchanged. Zero means there
    // is no complete set of textures of that kind.
    std::uint32_t inputWidth = 0;
    std::uint32_t inputHeight = 0;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    bool initialized = false;
    ResourceStateTracker tracker;
    std::string reason = kNotInitialized;

    bool Fail(const char* text) {
        reason = text;
        return false;
    }
    bool InitializePrograms(nri::Device& nriDevice);
    void DropSets();
    void DestroyOwned(NriOwnedTexture2D& texture);
    nri::DescriptorSet* FindOrBuildSet(bool inputLayout, std::span<const UpscalerDescriptorBinding> bindings);
    bool ResizeInputs(std::uint32_t width, std::uint32_t height);
    void InvalidateScreenResources();
};

// Invalidates every cached set at once. Recorded commands may still use them, which is why
// FindOrBuildSet completes recorded work before calling this on a full pool.
void UpscalerOrientationPass::Impl::DropSets() {
    if (core.has_value()) {
        core->DestroyDescriptorPool(pool);
    }
    pool = nullptr;
    sets.clear();
}

void UpscalerOrientationPass::Impl::DestroyOwned(NriOwnedTexture2D& texture) {
    if (texture.image != VK_NULL_HANDLE) {
        // The state is forgotten before the image goes away, so a later image that receives the
        // same handle does not inherit it.
        tracker.Forget(Kit::TrackerKey(texture.image));
        if (context != nullptr) {
            context->DestroyOwnedTexture(texture.image);
        }
    }
    texture = {};
}

void UpscalerOrientationPass::Impl::InvalidateScreenResources() {
    // Sets go first because they refer to views of the textures destroyed next. Recorded work is
    // not completed here.
    DropSets();
    for (NriOwnedTexture2D& texture : upright) {
        DestroyOwned(texture);
    }
    DestroyOwned(uprightOutput);
    inputWidth = inputHeight = outputWidth = outputHeight = 0;
    tracker.Clear();
}

// Returns a cached set or writes a new one; null means failure. The result stays valid only until
// the next DropSets, so record with it before anything can resize or empty the cache.
nri::DescriptorSet* UpscalerOrientationPass::Impl::FindOrBuildSet(bool inputLayout,
                                                                  std::span<const UpscalerDescriptorBinding> bindings) {
    const std::optional<std::vector<std::uint64_t>> key = BuildUpscalerDescriptorKey(inputLayout, bindings);
    if (!key.has_value()) {
        return nullptr;
    }
    if (const auto found = sets.find(*key); found != sets.end()) {
        return found->second;
    }
    // A ninth distinct combination empties the cache. Recorded work is completed first, because
    // earlier commands may still point at the eight old sets.
    if (pool != nullptr && sets.size() >= kSetsPerPool) {
        if (!context->CompleteRecordedWork()) {
            return nullptr;
        }
        DropSets();
    }
    nri::Device* nriDevice = NriInteropAccess::Device(*context);
    if (pool == nullptr) {
        nri::DescriptorPoolDesc desc;
        desc.descriptorSetMaxNum = kSetsPerPool;
        desc.samplerMaxNum = kSetsPerPool;
        // Sized for the larger input layout with four sampled and four storage textures, so eight
        // sets of either layout fit in any mix.
        desc.textureMaxNum = 4 * kSetsPerPool;
        desc.storageTextureMaxNum = 4 * kSetsPerPool;
        if (nriDevice == nullptr || core->CreateDescriptorPool(*nriDevice, desc, pool) != nri::Result::SUCCESS) {
            pool = nullptr;
            return nullptr;
        }
    }
    // The same flag is part of the key, which keeps a set made for one layout from being returned
    // for the other.
    const Program& program = inputLayout ? input : output;
    nri::DescriptorSet* set = nullptr;
    if (core->AllocateDescriptorSets(*pool, *program.layout, 0, &set, 1) != nri::Result::SUCCESS || set == nullptr) {
        return nullptr;
    }
    std::vector<const nri::Descriptor*> textures;
    std::vector<const nri::Descriptor*> storage;
    // Splits the bindings by kind but keeps their order within each kind. That order must
    // therefore match the binding order in the shader.
    for (const UpscalerDescriptorBinding& binding : bindings) {
        (binding.storage ? storage : textures)
            .push_back(NriInteropAccess::TextureView(*context, binding.image, binding.storage));
    }
    if (!Kit::WriteSet(*core, *set, textures, storage, *sampler)) {
        return nullptr;
    }
    // Cached only after the write has succeeded, so a later lookup cannot find an unwritten set.
    sets.emplace(*key, set);
    return set;
}

bool UpscalerOrientationPass::Impl::InitializePrograms(nri::Device& nriDevice) {
    // The counts must match the shaders: four textures, four storage images and a sampler for the
    // inputs, one of each for the output.
    input.layout = Kit::CreateLayout(*core, nriDevice, 4, 4);
    output.layout = Kit::CreateLayout(*core, nriDevice, 1, 1);
    if (input.layout == nullptr || output.layout == nullptr) {
        return Fail("upscaler orientation pipeline layout failed");
    }
    input.pipeline = Kit::CreatePipeline(*context, *input.layout, BuildUpscalerUprightInputShader(),
                                         kUpscalerUprightInputShaderName);
    output.pipeline = Kit::CreatePipeline(*context, *output.layout, BuildUpscalerUprightOutputShader(),
                                          kUpscalerUprightOutputShaderName);
    if (input.pipeline == nullptr || output.pipeline == nullptr) {
        return Fail("upscaler orientation pipeline failed");
    }
    sampler = Kit::CreatePointSampler(*core, nriDevice);
    return sampler != nullptr || Fail("upscaler orientation sampler failed");
}

// Takes the upright size, not the source size. Checking the first texture is enough, because the
// four are created together and a failure part way destroys them all.
bool UpscalerOrientationPass::Impl::ResizeInputs(std::uint32_t width, std::uint32_t height) {
    if (inputWidth == width && inputHeight == height && upright[0].image != VK_NULL_HANDLE) {
        return true;
    }
    // The old textures may still be used by recorded commands. If that work cannot be completed,
    // they are kept and the call fails.
    if (upright[0].image != VK_NULL_HANDLE && !context->CompleteRecordedWork()) {
        return false;
    }
    for (NriOwnedTexture2D& texture : upright) {
        DestroyOwned(texture);
    }
    // Sets for the output turn are lost too, as both kinds share the pool; FindOrBuildSet rebuilds
    // them on demand.
    DropSets();
    // Cleared before allocation so that a failure leaves no size behind that a later call could
    // take for valid.
    inputWidth = inputHeight = 0;
    // In the order colour, depth, motion, reactive, matching the formats declared for storage
    // bindings 4 to 7 in the input shader.
    constexpr std::array<VkFormat, 4> kFormats = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32_SFLOAT,
                                                  VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16_SFLOAT};
    for (std::size_t i = 0; i < upright.size(); ++i) {
        if (!context->CreateOwnedTexture2D(width, height, kFormats[i], upright[i], 1, true)) {
            for (NriOwnedTexture2D& texture : upright) {
                DestroyOwned(texture);
            }
            reason = "upscaler orientation allocation failed";
            return false;
        }
    }
    inputWidth = width;
    inputHeight = height;
    return true;
}

UpscalerOrientationPass::UpscalerOrientationPass() : impl_(std::make_unique<Impl>()) {}

UpscalerOrientationPass::~UpscalerOrientationPass() {
    Shutdown();
}

bool UpscalerOrientationPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    // Releases what an earlier Initialize created before new handles are stored.
    Shutdown();
    Impl& impl = *impl_;
    impl.device = device;
    impl.context = &context;
    if (std::string missing = Kit::MissingPrerequisite(
            context, physicalDevice, "upscaler orientation requires sampled/storage R32F, RGBA16F and R16F",
            "upscaler orientation NRI device unavailable");
        !missing.empty()) {
        impl.reason = std::move(missing);
        return false;
    }
    const nri::CoreInterface* core = NriInteropAccess::Core(context);
    nri::Device* nriDevice = NriInteropAccess::Device(context);
    // Copied before the programs are built, because InitializePrograms and Shutdown both call
    // through the copy.
    impl.core = *core;
    if (!impl.InitializePrograms(*nriDevice)) {
        return false;
    }
    impl.initialized = true;
    impl.reason.clear();
    return true;
}

void UpscalerOrientationPass::Shutdown() {
    Impl& impl = *impl_;
    // Must run while context and core are still set, since the textures and the pool are released
    // through them.
    impl.InvalidateScreenResources();
    if (impl.core.has_value()) {
        impl.core->DestroyDescriptor(impl.sampler);
        for (Program* program : {&impl.input, &impl.output}) {
            impl.core->DestroyPipeline(program->pipeline);
            impl.core->DestroyPipelineLayout(program->layout);
        }
    }
    *impl_ = Impl{};
}

// Must succeed before the upscaler writes OutputImage and before TurnOutput, which refuses to run
// without a matching output. The size passed is that of the surface: 240x400 allocates an upright
// image of 400x240.
bool UpscalerOrientationPass::BeginOutput(std::uint32_t frameSlot, std::uint32_t outputWidth,
                                          std::uint32_t outputHeight, EffectPassBarrierExecution& execution) {
    Impl& impl = *impl_;
    if (!impl.initialized || outputWidth == 0 || outputHeight == 0) {
        return false;
    }
    // Upright, the output's sides are exchanged.
    const bool sameSize = impl.uprightOutput.image != VK_NULL_HANDLE && impl.outputWidth == outputHeight &&
                          impl.outputHeight == outputWidth;
    if (!sameSize) {
        if (impl.uprightOutput.image != VK_NULL_HANDLE && !impl.context->CompleteRecordedWork()) {
            return false;
        }
        impl.DestroyOwned(impl.uprightOutput);
        // Cached output sets refer to the image just destroyed.
        impl.DropSets();
        // Stays zero if the allocation fails, so the next call allocates again.
        impl.outputWidth = impl.outputHeight = 0;
        if (!impl.context->CreateOwnedTexture2D(outputHeight, outputWidth, VK_FORMAT_R16G16B16A16_SFLOAT,
                                                impl.uprightOutput, 1, true)) {
            impl.reason = "upscaler orientation output allocation failed";
            return false;
        }
        impl.outputWidth = outputHeight;
        impl.outputHeight = outputWidth;
    }
    // Runs on each call even when the image is reused, because TurnOutput leaves it in the
    // shader-read state.
    return Kit::TransitionOwn(*impl.context, frameSlot, impl.tracker, impl.uprightOutput.image,
                              ResourceAccess::ComputeStorage, execution);
}

// Copies the four sources into the upright textures, creating or resizing them first. The sources
// must share one size and already be readable by shaders, as only the upright textures are
// transitioned here.
bool UpscalerOrientationPass::TurnInputs(std::uint32_t frameSlot, const Inputs& inputs,
                                         PicaSurfaceCoordinates coordinates, EffectPassBarrierExecution& execution) {
    Impl& impl = *impl_;
    const std::array<VkImage, 4> sources = {inputs.colorImage, inputs.depthImage, inputs.motionImage,
                                            inputs.reactiveImage};
    const std::array<VkFormat, 4> formats = {inputs.colorFormat, inputs.depthFormat, inputs.motionFormat,
                                             inputs.reactiveFormat};
    // Any null source fails the whole call, since the shader reads all four.
    if (!impl.initialized || inputs.sourceWidth == 0 || inputs.sourceHeight == 0 || SrgbFormat(inputs.colorFormat) ||
        std::find(sources.begin(), sources.end(), VK_NULL_HANDLE) != sources.end()) {
        return false;
    }
    // The command buffer is only tested here, so nothing is resized without one. The sides are
    // passed in exchanged order: source height becomes upright width.
    if (NriInteropAccess::CommandBuffer(*impl.context, frameSlot) == nullptr ||
        !impl.ResizeInputs(inputs.sourceHeight, inputs.sourceWidth)) {
        return false;
    }
    std::array<UpscalerDescriptorBinding, 8> bindings{};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!impl.context->WrapTexture(sources[i], formats[i], VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                       inputs.sourceWidth, inputs.sourceHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
            return false;
        }
        bindings[i] = {sources[i], impl.context->TextureGeneration(sources[i]), false};
        // Sources fill slots 0 to 3 and upright textures slots 4 to 7, the same numbers the input
        // shader uses for its bindings.
        bindings[4 + i] = {impl.upright[i].image, impl.context->TextureGeneration(impl.upright[i].image), true};
    }
    // Fetched after the set: making room for it may complete recorded work and start a new command buffer.
    nri::DescriptorSet* set = impl.FindOrBuildSet(true, bindings);
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*impl.context, frameSlot);
    if (set == nullptr || commandBuffer == nullptr) {
        return false;
    }
    for (const NriOwnedTexture2D& image : impl.upright) {
        if (!Kit::TransitionOwn(*impl.context, frameSlot, impl.tracker, image.image, ResourceAccess::ComputeStorage,
                                execution)) {
            return false;
        }
    }
    UpscalerOrientationState state;
    // The upright size bounds the dispatch, while the source size is needed to count back from the
    // far edge of the surface.
    state.extent[0] = impl.inputWidth;
    state.extent[1] = impl.inputHeight;
    state.sourceExtent[0] = inputs.sourceWidth;
    state.sourceExtent[1] = inputs.sourceHeight;
    // The shader mirrors by reading the source's y from the other end and negating the matching
    // motion component.
    state.flipY = PicaSurfaceMirrored(coordinates) ? 1 : 0;
    Kit::Record(*impl.core, *commandBuffer,
                {impl.pool, impl.input.layout, impl.input.pipeline, set, &state, impl.inputWidth, impl.inputHeight});
    // Lets the upscaler sample the upright textures once the writes above are done.
    for (const NriOwnedTexture2D& image : impl.upright) {
        if (!Kit::TransitionOwn(*impl.context, frameSlot, impl.tracker, image.image, ResourceAccess::ShaderRead,
                                execution)) {
            return false;
        }
    }
    return true;
}

// Writes the upright result onto the surface with the inverse of the mapping in TurnInputs, so
// coordinates must be the same in both calls. The surface image needs a 16-bit float RGBA format
// and must already allow storage writes, as only the upright output is transitioned here.
bool UpscalerOrientationPass::TurnOutput(std::uint32_t frameSlot, VkImage surfaceImage, std::uint32_t outputWidth,
                                         std::uint32_t outputHeight, PicaSurfaceCoordinates coordinates,
                                         EffectPassBarrierExecution& execution) {
    Impl& impl = *impl_;
    // The exchanged comparison confirms that BeginOutput ran for this very surface size.
    if (!impl.initialized || surfaceImage == VK_NULL_HANDLE || impl.uprightOutput.image == VK_NULL_HANDLE ||
        impl.outputWidth != outputHeight || impl.outputHeight != outputWidth) {
        return false;
    }
    if (NriInteropAccess::CommandBuffer(*impl.context, frameSlot) == nullptr ||
        !impl.context->WrapTexture(surfaceImage, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, outputWidth, outputHeight,
                                   1, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    const std::array<UpscalerDescriptorBinding, 2> bindings = {{
        {impl.uprightOutput.image, impl.context->TextureGeneration(impl.uprightOutput.image), false},
        {surfaceImage, impl.context->TextureGeneration(surfaceImage), true},
    }};
    // A full cache may complete recorded work and drop the input set here. That is why the command
    // buffer is fetched afterwards, not carried over from the check above.
    nri::DescriptorSet* set = impl.FindOrBuildSet(false, bindings);
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*impl.context, frameSlot);
    if (set == nullptr || commandBuffer == nullptr) {
        return false;
    }
    // Makes the upscaler's writes visible to the read below and ends the storage state begun in
    // BeginOutput.
    const bool transitioned = Kit::TransitionOwn(*impl.context, frameSlot, impl.tracker, impl.uprightOutput.image,
                                                 ResourceAccess::ShaderRead, execution);
    if (!transitioned) {
        return false;
    }
    UpscalerOrientationState state;
    // Here the roles are reversed: extent is the surface being written and sourceExtent the
    // upright image.
    state.extent[0] = outputWidth;
    state.extent[1] = outputHeight;
    state.sourceExtent[0] = outputHeight;
    state.sourceExtent[1] = outputWidth;
    state.flipY = PicaSurfaceMirrored(coordinates) ? 1 : 0;
    Kit::Record(*impl.core, *commandBuffer,
                {impl.pool, impl.output.layout, impl.output.pipeline, set, &state, outputWidth, outputHeight});
    return true;
}

void UpscalerOrientationPass::InvalidateScreenResources() {
    impl_->InvalidateScreenResources();
}

bool UpscalerOrientationPass::Available() const {
    return impl_->initialized;
}

VkImage UpscalerOrientationPass::ColorImage() const {
    // The getters are null until the textures exist, and their handles change when a resize
    // replaces them. The indices follow the order colour, depth, motion, reactive.
    return impl_->upright[0].image;
}
VkImage UpscalerOrientationPass::DepthImage() const {
    return impl_->upright[1].image;
}
VkImage UpscalerOrientationPass::MotionImage() const {
    return impl_->upright[2].image;
}
VkImage UpscalerOrientationPass::ReactiveImage() const {
    return impl_->upright[3].image;
}
VkImage UpscalerOrientationPass::OutputImage() const {
    return impl_->uprightOutput.image;
}
const std::string& UpscalerOrientationPass::UnavailableReason() const {
    return impl_->reason;
}

}  // namespace Frelk::Wexor
