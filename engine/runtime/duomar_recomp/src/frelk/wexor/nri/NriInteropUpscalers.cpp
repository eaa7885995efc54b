// The upscaler half of the interop context: provider availability, the NIS, FSR and DLSS dispatches and the
// caches of FSR upscalers and DLSS features.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "frelk/wexor/nri/NriInteropImpl.h"
#include "frelk/wexor/upscalers/NriTemporalUpscaleDispatchDesc.h"

namespace Frelk::Wexor {

namespace {

// The PCI vendor ID of NVIDIA, in the form Vulkan reports it in
// VkPhysicalDeviceProperties::vendorID.
constexpr std::uint32_t kNvidiaVendorId = 0x10DE;
// Fixed for each FSR instance: the depth image must be inverted, with near at 1 and far at 0, and
// the motion vectors must include the camera jitter. Input that follows another convention would
// be misread without any error.
constexpr nri::UpscalerBits kFsrFlags = nri::UpscalerFlag::DEPTH_INVERTED | nri::UpscalerFlag::MV_JITTERED;

bool AcceptedEncoding(SceneColorEncoding encoding) {
    // Only these two encodings have a matching upscaler flag. Refusing the rest up front lets the
    // code below treat not-sRGB as HDR.
    return encoding == SceneColorEncoding::HighDynamicRange || encoding == SceneColorEncoding::Srgb;
}

std::uint8_t SrgbFlag(SceneColorEncoding encoding) {
    return encoding == SceneColorEncoding::Srgb ? 1 : 0;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    // Uses steady_clock, so a change of the system time cannot distort the creation times that are
    // logged.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool TemporalSizesUsable(const NriTemporalUpscaleDispatchDesc& desc) {
    return desc.renderWidth != 0 && desc.renderHeight != 0 && desc.outputWidth != 0 && desc.outputHeight != 0 &&
           AcceptedEncoding(desc.encoding);
}

NriDlssFeatureKey TemporalKey(const NriTemporalUpscaleDispatchDesc& desc, std::uint8_t preset) {
    // The render size is left out on purpose of matching: going from 1280x720 to 1477x831 with a
    // 1920x1080 output gives the same key and keeps the instance with its history. A change of
    // output size, quality, encoding or preset asks for another instance.
    return {desc.outputWidth, desc.outputHeight, static_cast<std::uint8_t>(desc.quality), SrgbFlag(desc.encoding),
            preset};
}

// The five images of a temporal upscale and the views the upscaler reads and writes.
struct TemporalViews {
    std::array<nri::Texture*, 5> textures{};
    std::array<nri::Descriptor*, 5> views{};  // colour, depth, motion, reactive (shader resource), output (storage)
};

std::array<VkImage, 5> TemporalImages(const NriTemporalUpscaleDispatchDesc& desc) {
    // The order is a contract: formats, textures and views use the same indices, with the output
    // at 4, and both dispatches pick their resources by these numbers.
    return {desc.inputImage, desc.depthImage, desc.motionImage, desc.reactiveImage, desc.outputImage};
}

}  // namespace

void NriInteropContext::Impl::InitializeUpscalers(VkInstance instance, bool nisAllowed, bool fsrAllowed) {
    // Each provider starts as unavailable and is cleared only by its own successful check, so
    // reasons from an earlier Initialize do not linger.
    nisReason = kNisUnavailable;
    fsrReason = kFsrUnavailable;
    dlssReason = kDlssUnavailable;
    // A table supplied through OverrideUpscalerProviders takes precedence and is copied; NRI is
    // asked only when there is none.
    bool table = providers.upscaler != nullptr;
    if (table) {
        upscaler = *providers.upscaler;
    } else {
        table = nriGetInterface(*device, "UpscalerInterface", sizeof(upscaler), &upscaler) == nri::Result::SUCCESS;
    }
    if (!table) {
        // The reset leaves CreateUpscaler null, which the availability checks test in addition to
        // the reasons.
        upscaler = {};
        nisReason = "NRI was built without a Vulkan NIS provider";
        fsrReason = "NRI was built without a Vulkan FSR provider";
    } else if (upscaler.IsUpscalerSupported != nullptr) {
        if (nisAllowed && upscaler.IsUpscalerSupported(*device, nri::UpscalerType::NIS)) {
            nisReason.clear();
        }
        if (fsrAllowed && upscaler.IsUpscalerSupported(*device, nri::UpscalerType::FSR)) {
            fsrReason = "FSR's FidelityFX runtime is available on Windows only";
        }
    }
    // DLSS goes through its own module rather than the NRI upscaler table, so it is still tried
    // when that table is missing.
    dlssModule = providers.dlssModule != nullptr ? providers.dlssModule : DlssModule();
    if (dlssModule == nullptr) {
        dlssReason = DlssModuleUnavailableReason();
        return;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // A vendor ID of 0 in the providers means the real adapter decides; any other value replaces
    // what the device reports.
    const std::uint32_t vendor = providers.adapterVendorId != 0 ? providers.adapterVendorId : properties.vendorID;
    if (vendor != kNvidiaVendorId) {
        dlssReason = "DLSS needs an NVIDIA GPU";
        return;
    }
    const KestroweDlssContextDesc desc{instance, physicalDevice, vkDevice,
                                       reinterpret_cast<void*>(&vkGetInstanceProcAddr),
                                       reinterpret_cast<void*>(&vkGetDeviceProcAddr)};
    std::array<char, kDlssModuleErrorBytes> error{};
    dlssContext =
        dlssModule->createContext != nullptr ? dlssModule->createContext(&desc, error.data(), error.size()) : nullptr;
    // The module writes into a fixed buffer. Forcing the last byte to zero ends the string even if
    // the message filled the whole buffer.
    error.back() = '\0';
    dlssReason = dlssContext != nullptr ? std::string() : std::string(error.data());
}

void NriInteropContext::Impl::ShutdownUpscalers() {
    // Must run while the upscaler table and the NRI device are still there, which is why Shutdown
    // calls it first. The destroy functions are checked because a supplied table or module may
    // lack them.
    if (nis != nullptr && upscaler.DestroyUpscaler != nullptr) {
        upscaler.DestroyUpscaler(nis);
    }
    nis = nullptr;
    nisKey = {};
    fsr.Clear([this](nri::Upscaler* instance) {
        if (upscaler.DestroyUpscaler != nullptr) {
            upscaler.DestroyUpscaler(instance);
        }
    });
    if (dlssModule != nullptr) {
        // Features are released before the context they were created from. Without a module there
        // can be none, since EnsureDlssFeature needs a context and that is made only through a
        // module.
        dlss.Clear([this](KestroweDlssFeature* feature) {
            if (dlssModule->destroyFeature != nullptr) {
                dlssModule->destroyFeature(feature);
            }
        });
        if (dlssContext != nullptr && dlssModule->destroyContext != nullptr) {
            dlssModule->destroyContext(dlssContext);
        }
    }
    dlssContext = nullptr;
    dlssModule = nullptr;
    nisReason = kNisUnavailable;
    fsrReason = kFsrUnavailable;
    dlssReason = kDlssUnavailable;
}

void NriInteropContext::OverrideUpscalerProviders(UpscalerProviders providers) {
    // Read by InitializeUpscalers alone, so a change takes effect at the next Initialize. Shutdown
    // does not clear it, so the override lasts through re-initialization. The module pointer is
    // kept and used until ShutdownUpscalers, so the module has to live that long.
    impl_->providers = providers;
}

bool NriInteropContext::NisAvailable() const {
    // The reason doubles as a switch: when DispatchNis fails to create an upscaler it stores a
    // text here, and NIS then stays off until the next Initialize instead of failing again each
    // frame.
    return impl_->Ready() && impl_->upscaler.CreateUpscaler != nullptr && impl_->nisReason.empty();
}

bool NriInteropContext::FsrAvailable() const {
    return impl_->Ready() && impl_->upscaler.CreateUpscaler != nullptr && impl_->fsrReason.empty();
}

bool NriInteropContext::DlssAvailable() const {
    // The context is tested besides the reason because the feature calls need it. A feature
    // creation that fails with a message also fills the reason and so turns DLSS off until the
    // next Initialize.
    return impl_->Ready() && impl_->dlssContext != nullptr && impl_->dlssReason.empty();
}

const std::string& NriInteropContext::NisUnavailableReason() const {
    return impl_->nisReason;
}

const std::string& NriInteropContext::FsrUnavailableReason() const {
    return impl_->fsrReason;
}

const std::string& NriInteropContext::DlssUnavailableReason() const {
    return impl_->dlssReason;
}

bool NriInteropContext::DispatchNis(std::uint32_t frameSlot, VkImage inputImage, VkFormat inputFormat,
                                    std::uint32_t inputWidth, std::uint32_t inputHeight, VkImage outputImage,
                                    VkFormat outputFormat, std::uint32_t outputWidth, std::uint32_t outputHeight,
                                    UpscalerQuality quality, float sharpness, SceneColorEncoding encoding) {
    Impl& impl = *impl_;
    // Records one spatial upscale into the frame slot's command buffer, which
    // WrapFrameCommandBuffer must have registered for this frame. Returns false with no upscale
    // recorded when NIS is unavailable, a size is zero or a step below fails.
    if (!NisAvailable() || !AcceptedEncoding(encoding) || inputWidth == 0 || inputHeight == 0 || outputWidth == 0 ||
        outputHeight == 0) {
        return false;
    }
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*this, frameSlot);
    if (commandBuffer == nullptr ||
        !WrapTexture(inputImage, inputFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, inputWidth, inputHeight, 1,
                     1, VK_SAMPLE_COUNT_1_BIT) ||
        !WrapTexture(outputImage, outputFormat, VK_IMAGE_TYPE_2D,
                     VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, outputWidth, outputHeight, 1, 1,
                     VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    // The input size is not part of the key; it goes in with each dispatch as currentResolution. A
    // varying render size thus reuses the upscaler, while a new output size, quality or encoding
    // replaces it.
    const Impl::NisKey key{outputWidth, outputHeight, static_cast<std::uint8_t>(quality), SrgbFlag(encoding)};
    if (impl.nis == nullptr || impl.nisKey != key) {
        // Recorded work may still read the old upscaler's state.
        if (impl.nis != nullptr && !impl.CompleteRecordedWork()) {
            return false;
        }
        if (impl.nis != nullptr) {
            impl.upscaler.DestroyUpscaler(impl.nis);
        }
        // Nulled before creation, so a failed attempt cannot leave a pointer to the destroyed
        // upscaler. The key is updated only after success.
        impl.nis = nullptr;
        const nri::UpscalerDesc desc{
            {outputWidth, outputHeight},
            nri::UpscalerType::NIS,
            static_cast<nri::UpscalerMode>(UpscalerModeNumber(quality)),
            encoding == SceneColorEncoding::Srgb ? nri::UpscalerFlag::SRGB : nri::UpscalerFlag::HDR};
        if (impl.upscaler.CreateUpscaler(*impl.device, desc, impl.nis) != nri::Result::SUCCESS || impl.nis == nullptr) {
            impl.nis = nullptr;
            impl.nisReason = "NRI failed to create the NIS upscaler";
            return false;
        }
        impl.nisKey = key;
    }
    nri::Descriptor* input = NriInteropAccess::TextureView(*this, inputImage, false);
    nri::Descriptor* output = NriInteropAccess::TextureView(*this, outputImage, true);
    if (input == nullptr || output == nullptr) {
        return false;
    }
    nri::DispatchUpscaleDesc dispatch;
    dispatch.output = {NriInteropAccess::Texture(*this, outputImage), output};
    dispatch.input = {NriInteropAccess::Texture(*this, inputImage), input};
    // Brings sharpness into 0 to 1: 1.7 becomes 1 and -0.2 becomes 0.
    dispatch.nis.sharpness = std::clamp(sharpness, 0.0f, 1.0f);
    dispatch.currentResolution = {inputWidth, inputHeight};
    impl.upscaler.CmdDispatchUpscale(*commandBuffer, *impl.nis, dispatch);
    return true;
}

namespace {

// Registers the five images of a temporal upscale and takes their views; false when any is missing.
bool RegisterTemporalImages(NriInteropContext& context, const NriTemporalUpscaleDispatchDesc& desc,
                            TemporalViews& out) {
    const std::array<VkImage, 5> images = TemporalImages(desc);
    const std::array<VkFormat, 5> formats = {desc.inputFormat, desc.depthFormat, desc.motionFormat, desc.reactiveFormat,
                                             desc.outputFormat};
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The first four images have the render size and are only sampled, while the output has
        // the output size and is also written as storage. For 1280x720 to 2560x1440, images 0 to 3
        // are registered as 1280x720 and image 4 as 2560x1440.
        const bool output = i == 4;
        const std::uint32_t usage =
            VK_IMAGE_USAGE_SAMPLED_BIT | (output ? static_cast<std::uint32_t>(VK_IMAGE_USAGE_STORAGE_BIT) : 0u);
        if (!context.WrapTexture(images[i], formats[i], VK_IMAGE_TYPE_2D, usage,
                                 output ? desc.outputWidth : desc.renderWidth,
                                 output ? desc.outputHeight : desc.renderHeight, 1, 1, VK_SAMPLE_COUNT_1_BIT)) {
            return false;
        }
        out.textures[i] = NriInteropAccess::Texture(context, images[i]);
    }
    return true;
}

bool TakeTemporalViews(NriInteropContext& context, const NriTemporalUpscaleDispatchDesc& desc, TemporalViews& out) {
    const std::array<VkImage, 5> images = TemporalImages(desc);
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Index 4 asks for the storage view, the others for a sampled one. The images must have
        // gone through RegisterTemporalImages first, as the views are made from the table entries
        // it creates.
        out.views[i] = NriInteropAccess::TextureView(context, images[i], i == 4);
        if (out.views[i] == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool NriInteropContext::DispatchFsr(const NriTemporalUpscaleDispatchDesc& desc) {
    Impl& impl = *impl_;
    if (!FsrAvailable() || !TemporalSizesUsable(desc)) {
        return false;
    }
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*this, desc.frameSlot);
    TemporalViews resources;
    // Images are registered before an instance is looked up, so one that cannot be wrapped ends
    // the call before the costly creation below.
    if (commandBuffer == nullptr || !RegisterTemporalImages(*this, desc, resources)) {
        return false;
    }
    // The key type is shared with DLSS; FSR has no preset, so that field is always 0 here and
    // cannot split the cache.
    const NriDlssFeatureKey key = TemporalKey(desc, 0);
    nri::Upscaler* instance = impl.fsr.Find(key);
    if (instance == nullptr) {
        const auto destroy = [&impl](nri::Upscaler* old) { impl.upscaler.DestroyUpscaler(old); };
        // The cache gets both the step that completes recorded work and the one that destroys an
        // instance, because an instance it gives up may still be in use by recorded commands. If
        // no room can be made, the upscale is skipped for this call.
        if (!impl.fsr.MakeRoom(
                key, [&impl] { return impl.CompleteRecordedWork(); }, destroy)) {
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        const nri::UpscalerDesc create{
            {desc.outputWidth, desc.outputHeight},
            nri::UpscalerType::FSR,
            static_cast<nri::UpscalerMode>(UpscalerModeNumber(desc.quality)),
            kFsrFlags | (desc.encoding == SceneColorEncoding::Srgb ? nri::UpscalerFlag::SRGB : nri::UpscalerFlag::HDR)};
        if (impl.upscaler.CreateUpscaler(*impl.device, create, instance) != nri::Result::SUCCESS ||
            instance == nullptr) {
            // Filling the reason makes FsrAvailable false, so the failing creation is not repeated
            // on each frame.
            impl.fsrReason = "NRI failed to create FSR (amd_fidelityfx_vk.dll missing or incompatible)";
            return false;
        }
        // From here the cache holds the instance, and a failure further down leaves it there for
        // the next dispatch with the same key.
        impl.fsr.Add(key, instance);
        std::fprintf(stderr, "KESTROWE_FSR_INSTANCE_CREATED output=%ux%u quality=%u srgb=%d live=%zu ms=%.1f\n",
                     desc.outputWidth, desc.outputHeight, static_cast<unsigned>(key.quality), key.srgb,
                     impl.fsr.Count(), MillisecondsSince(start));
    }
    if (!TakeTemporalViews(*this, desc, resources)) {
        return false;
    }
    nri::DispatchUpscaleDesc dispatch;
    dispatch.output = {resources.textures[4], resources.views[4]};
    dispatch.input = {resources.textures[0], resources.views[0]};
    dispatch.guides.motion = {resources.textures[2], resources.views[2]};
    dispatch.guides.depth = {resources.textures[1], resources.views[1]};
    dispatch.guides.reactive = {resources.textures[3], resources.views[3]};
    // The fifth value turns world units into metres: 100 units per metre gives 0.01. The lower
    // bound keeps a zero from dividing by zero and caps the result at about 1,000,000.
    dispatch.fsr = {desc.nearPlane,
                    desc.farPlane,
                    desc.verticalFieldOfView,
                    desc.frameTimeMilliseconds,
                    1.0f / std::max(desc.worldUnitsPerMetre, 0.000001f),
                    std::clamp(desc.sharpness, 0.0f, 1.0f)};
    dispatch.currentResolution = {desc.renderWidth, desc.renderHeight};
    dispatch.cameraJitter[0] = desc.jitterX;
    dispatch.cameraJitter[1] = desc.jitterY;
    // Scales motion vectors given as fractions of the image to render pixels: at a render width of
    // 1280, a horizontal motion of 0.25 becomes 320 pixels.
    dispatch.mvScale[0] = static_cast<float>(desc.renderWidth);
    dispatch.mvScale[1] = static_cast<float>(desc.renderHeight);
    // Marked in a statement of its own, so the cache learns of the dispatch even when resetHistory
    // is already set. An instance that was not the last one used holds history from older frames,
    // so it starts afresh.
    const bool instanceChanged = impl.fsr.MarkDispatched(instance);
    dispatch.flags =
        instanceChanged || desc.resetHistory ? nri::DispatchUpscaleFlag::RESET_HISTORY : nri::DispatchUpscaleFlag::NONE;
    impl.upscaler.CmdDispatchUpscale(*commandBuffer, *instance, dispatch);
    return true;
}

bool NriInteropContext::EnsureDlssFeature(std::uint32_t frameSlot, const NriDlssFeatureKey& key) {
    Impl& impl = *impl_;
    // Returns at once for a known key, so calling this before each dispatch costs one lookup.
    // Otherwise it creates the feature, which takes the frame slot's command buffer as well as the
    // DLSS context.
    if (impl.dlss.Find(key) != nullptr) {
        return true;
    }
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*this, frameSlot);
    if (commandBuffer == nullptr || impl.dlssContext == nullptr || impl.dlssModule->createFeature == nullptr) {
        return false;
    }
    const auto destroy = [&impl](KestroweDlssFeature* old) {
        if (impl.dlssModule->destroyFeature != nullptr) {
            impl.dlssModule->destroyFeature(old);
        }
    };
    if (!impl.dlss.MakeRoom(
            key, [&impl] { return impl.CompleteRecordedWork(); }, destroy)) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    // The last field is the reverse of the key's flag: srgb 0 gives 1 for HDR colour, and srgb 1
    // gives 0.
    const KestroweDlssFeatureDesc desc{key.outputWidth, key.outputHeight,
                                       UpscalerModeNumber(static_cast<UpscalerQuality>(key.quality)), key.preset,
                                       key.srgb == 0 ? 1u : 0u};
    // The module knows nothing of NRI, so it gets the underlying VkCommandBuffer. That command
    // buffer has to be recording at this point, as the module may add its setup commands to it.
    auto* native = reinterpret_cast<void*>(impl.core.GetCommandBufferNativeObject(commandBuffer));
    std::array<char, kDlssModuleErrorBytes> error{};
    KestroweDlssFeature* feature =
        impl.dlssModule->createFeature(impl.dlssContext, native, &desc, error.data(), error.size());
    if (feature == nullptr) {
        error.back() = '\0';
        // The message becomes the reason DlssAvailable tests. The buffer starts zeroed, so a
        // module that writes no message leaves the reason empty and a later call may try again.
        impl.dlssReason = error.data();
        return false;
    }
    impl.dlss.Add(key, feature);
    std::fprintf(stderr, "KESTROWE_DLSS_FEATURE_CREATED output=%ux%u quality=%u srgb=%d preset=%u live=%zu ms=%.1f\n",
                 key.outputWidth, key.outputHeight, static_cast<unsigned>(key.quality), key.srgb,
                 static_cast<unsigned>(key.preset), impl.dlss.Count(), MillisecondsSince(start));
    return true;
}

bool NriInteropContext::PrepareDlss(std::uint32_t frameSlot, const NriDlssFeatureKey& key) {
    // Creates the feature ahead of its first use, so that DispatchDlss then finds it in the cache.
    // This works only if the key equals what TemporalKey builds for the dispatch, preset and
    // quality included; otherwise a second feature is made. The size checks mirror those of the
    // dispatch, which come from TemporalSizesUsable.
    return DlssAvailable() && key.outputWidth != 0 && key.outputHeight != 0 && EnsureDlssFeature(frameSlot, key);
}

namespace {

KestroweDlssImage DlssImage(VkImage image, const nri::Descriptor* view, const nri::CoreInterface& core, VkFormat format,
                            std::uint32_t width, std::uint32_t height) {
    // The module takes raw 64-bit handles and plain numbers, so the image and the native view
    // behind the NRI descriptor are passed as integers and the format by its Vulkan value.
    return {reinterpret_cast<std::uint64_t>(image),
            core.GetDescriptorNativeObject(view),
            static_cast<std::uint32_t>(format),
            width,
            height,
            0};
}

}  // namespace

bool NriInteropContext::DispatchDlss(const NriTemporalUpscaleDispatchDesc& desc) {
    Impl& impl = *impl_;
    if (!DlssAvailable() || !TemporalSizesUsable(desc)) {
        return false;
    }
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*this, desc.frameSlot);
    TemporalViews resources;
    if (commandBuffer == nullptr || !RegisterTemporalImages(*this, desc, resources)) {
        return false;
    }
    // Unlike FSR, the preset is part of the key, so changing it leads to another feature.
    const NriDlssFeatureKey key = TemporalKey(desc, desc.dlssPreset);
    if (!EnsureDlssFeature(desc.frameSlot, key)) {
        return false;
    }
    KestroweDlssFeature* feature = impl.dlss.Find(key);
    // Views are taken after the feature is ready and before the evaluation is filled in, because
    // each image description below reads its native view.
    if (feature == nullptr || !TakeTemporalViews(*this, desc, resources)) {
        return false;
    }
    KestroweDlssEvaluationDesc evaluation;
    // The four inputs share the render size, so this helper fills it in; the output is described
    // separately with its own size.
    const auto render = [&](std::size_t i, VkImage image, VkFormat format) {
        return DlssImage(image, resources.views[i], impl.core, format, desc.renderWidth, desc.renderHeight);
    };
    evaluation.color = render(0, desc.inputImage, desc.inputFormat);
    evaluation.output = DlssImage(desc.outputImage, resources.views[4], impl.core, desc.outputFormat, desc.outputWidth,
                                  desc.outputHeight);
    evaluation.depth = render(1, desc.depthImage, desc.depthFormat);
    evaluation.motion = render(2, desc.motionImage, desc.motionFormat);
    evaluation.reactive = render(3, desc.reactiveImage, desc.reactiveFormat);
    evaluation.renderWidth = desc.renderWidth;
    evaluation.renderHeight = desc.renderHeight;
    evaluation.jitterX = desc.jitterX;
    evaluation.jitterY = desc.jitterY;
    evaluation.motionScaleX = static_cast<float>(desc.renderWidth);
    evaluation.motionScaleY = static_cast<float>(desc.renderHeight);
    // MarkDispatched stands first so that short-circuiting cannot skip it; with the operands
    // swapped, a frame that resets history would go unmarked. The || binds tighter than the
    // conditional, so either condition gives 1.
    evaluation.resetHistory = impl.dlss.MarkDispatched(feature) || desc.resetHistory ? 1u : 0u;
    auto* native = reinterpret_cast<void*>(impl.core.GetCommandBufferNativeObject(commandBuffer));
    // A module without an evaluate function yields false, and so does one that returns 0, so the
    // caller can tell that no upscaled image was produced.
    return impl.dlssModule->evaluate != nullptr && impl.dlssModule->evaluate(feature, native, &evaluation) != 0;
}

std::vector<NriDlssFeatureKey> NriInteropContext::DlssFeatures() const {
    return impl_->dlss.Keys();
}

std::uint64_t NriInteropContext::DlssFeatureGeneration() const {
    return impl_->dlss.Generation();
}

}  // namespace Frelk::Wexor
