#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterPipelines.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowTargets.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI directional shadow pass is not initialized";
constexpr std::uint32_t kCasterRootConstantBytes = 64;
constexpr std::uint32_t kContactRootConstantBytes = 48;
constexpr std::uint32_t kFrameSlots = 2;

// Set 0 of the caster layout: the draw's PICA vertex uniforms (0), the shadow transform block (30), and for
// the alpha caster program the draw's textures, fragment uniforms and samplers.
constexpr std::array<nri::DescriptorRangeDesc, 11> kCasterRanges{{
    {0, 1, nri::DescriptorType::CONSTANT_BUFFER, nri::Stage::VERTEX_SHADER},
    {30, 1, nri::DescriptorType::CONSTANT_BUFFER, nri::Stage::VERTEX_SHADER},
    {1, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {2, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {3, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {4, 1, nri::DescriptorType::CONSTANT_BUFFER, nri::Stage::FRAGMENT_SHADER},
    {7, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
    {8, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
    {9, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
    {13, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {14, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
}};
// Per caster set: four textures, three constant buffers, four samplers.
constexpr std::uint32_t kCasterTextures = 4;
constexpr std::uint32_t kCasterConstantBuffers = 3;
constexpr std::uint32_t kCasterSamplers = 4;

bool DisabledByEnvironment() {
    const char* value = std::getenv("WEXOR_GRAPHICS_NRI_DIRECTIONAL_SHADOWS");
    return value != nullptr && std::strcmp(value, "0") == 0;
}

}  // namespace

std::uint32_t DirectionalShadowUniformStride(std::uint32_t constantBufferOffsetAlignment) {
    const std::uint32_t alignment = constantBufferOffsetAlignment < 2 ? 1 : constantBufferOffsetAlignment;
    return (kDirectionalShadowUniformBytes + alignment - 1) / alignment * alignment;
}

// The uniform arena and caster sets of one frame slot; one cursor hands out both.
struct DirectionalShadowFrameDescriptors {
    nri::DescriptorPool* casterPool = nullptr;
    std::vector<nri::DescriptorSet*> casterSets;
    nri::Buffer* uniformBuffer = nullptr;
    std::vector<nri::Descriptor*> uniformViews;
    void* mapped = nullptr;
    std::uint32_t stride = 0;
    std::vector<nri::Descriptor*> perFrameDescriptors;  // made for casters during the slot's current frame
    std::uint64_t frameId = 0;
    std::uint32_t cursor = 0;
    nri::DescriptorPool* contactPool = nullptr;
    nri::DescriptorSet* contactSet = nullptr;
};

struct NriDirectionalShadowPass::Impl {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    std::uint32_t maximumImageDimension = 0;
    EffectPassDeviceObjects objects;  // the NRI table and device, the caster layout and the contact sampler
    std::string reason = kNotInitialized;
    VkSampler receiverSampler = VK_NULL_HANDLE;
    nri::PipelineLayout* contactLayout = nullptr;
    std::array<DirectionalShadowFrameDescriptors, kFrameSlots> frames;
    NriDirectionalShadowTargets targets;
    NriDirectionalShadowCasterPipelines casterPipelines;

    bool usedNativeLight = false;
    std::uint32_t casterCount = 0;
    std::uint32_t alphaCasterCount = 0;
    RendererDuomar::DirectionalShadowLightTelemetry lightTelemetry;
    RendererDuomar::VirtualShadowKeyframeTelemetry keyframeTelemetry;
    std::uint8_t stage = 0;
    EffectPassBarrierExecution barrierExecution;
    NriShadowMapTelemetry pointTelemetry;

    const nri::CoreInterface& Core() const { return *objects.core; }

    nri::Pipeline* GetOrCreatePipeline(const RendererDuomar::PicaResolvedDrawRecord& record,
                                       const DirectionalShadowFramePlan& plan, bool contactDepth) {
        return casterPipelines.GetOrCreatePipeline(record, plan, contactDepth);
    }
    static std::uint64_t PipelineKey(const RendererDuomar::PicaResolvedDrawRecord& record,
                                     const DirectionalShadowFramePlan& plan, bool contactDepth) {
        return DirectionalShadowCasterPipelineKey(record, plan, contactDepth);
    }
    nri::Pipeline* ShellPipeline(const DirectionalShadowFramePlan& plan) { return casterPipelines.ShellPipeline(plan); }
    const NriDirectionalShadowCasterPipelines::ShellGpu* ShellBuffer(const RendererDuomar::RoomShadowShell& shell,
                                                                     std::uint64_t frameId) {
        return casterPipelines.ShellBuffer(shell, frameId);
    }

    void CreateCasterLayout(nri::Device& nriDevice) {
        const nri::DescriptorSetDesc set{0, kCasterRanges.data(), static_cast<std::uint32_t>(kCasterRanges.size())};
        const nri::RootConstantDesc constants{0, kCasterRootConstantBytes, nri::Stage::VERTEX_SHADER};
        nri::PipelineLayoutDesc desc;
        desc.rootConstants = &constants;
        desc.rootConstantNum = 1;
        desc.descriptorSets = &set;
        desc.descriptorSetNum = 1;
        desc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
        desc.ignoreGlobalSPIRVOffsets = true;
        if (Core().CreatePipelineLayout(nriDevice, desc, objects.layout) != nri::Result::SUCCESS) {
            objects.layout = nullptr;
            throw std::runtime_error("NRI directional shadow layout creation failed");
        }
    }

    void CreateReceiverSampler() {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = VK_FILTER_NEAREST;
        info.minFilter = VK_FILTER_NEAREST;
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.compareEnable = VK_FALSE;
        info.minLod = 0.0f;
        info.maxLod = 0.0f;
        if (vkCreateSampler(device, &info, nullptr, &receiverSampler) != VK_SUCCESS) {
            receiverSampler = VK_NULL_HANDLE;
            throw std::runtime_error("directional shadow receiver sampler creation failed");
        }
    }

    // Contact shadows are optional: any failure here leaves them out without failing the pass.
    void CreateContactObjects(nri::Device& nriDevice) {
        constexpr VkFormatFeatureFlags kContactFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                                          VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT |
                                                          VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
        if (!EffectPassFormatHas(physicalDevice, VK_FORMAT_R8_UNORM, kContactFeatures)) {
            return;
        }
        // Set 0: the contact depth (0), the contact output (1) and the sampler (2).
        contactLayout = CreateNriComputePipelineLayout(Core(), nriDevice, 1, 1, kContactRootConstantBytes);
        if (contactLayout == nullptr) {
            return;
        }
        nri::SamplerDesc sampler;
        sampler.minification = nri::Filter::NEAREST;
        sampler.magnification = nri::Filter::NEAREST;
        sampler.mip = nri::Filter::NEAREST;
        sampler.u = nri::AddressMode::CLAMP_TO_BORDER;
        sampler.v = nri::AddressMode::CLAMP_TO_BORDER;
        sampler.w = nri::AddressMode::CLAMP_TO_BORDER;
        sampler.borderColor = nri::BorderColor::TRANSPARENT_BLACK;
        sampler.compareFunc = nri::CompareFunc::NONE;
        if (Core().CreateSampler(nriDevice, sampler, objects.sampler) != nri::Result::SUCCESS) {
            objects.sampler = nullptr;
        }
    }

    void CreateFrameDescriptors(nri::Device& nriDevice, DirectionalShadowFrameDescriptors& frame) {
        const nri::CoreInterface& core = Core();
        frame.stride = DirectionalShadowUniformStride(core.GetDeviceDesc(nriDevice).constantBufferOffsetAlignment);
        const std::uint64_t bytes = std::uint64_t{kDirectionalShadowArenaSlots} * frame.stride;
        if (core.CreateCommittedBuffer(nriDevice, nri::MemoryLocation::HOST_UPLOAD,
                                       {bytes, 0, nri::BufferUsage::CONSTANT_BUFFER},
                                       frame.uniformBuffer) != nri::Result::SUCCESS) {
            frame.uniformBuffer = nullptr;
            throw std::runtime_error("NRI directional shadow uniform arena creation failed");
        }
        frame.mapped = core.MapBuffer(*frame.uniformBuffer, 0, bytes);
        if (frame.mapped == nullptr) {
            throw std::runtime_error("NRI directional shadow uniform arena mapping failed");
        }
        frame.uniformViews.reserve(kDirectionalShadowArenaSlots);
        for (std::uint32_t i = 0; i < kDirectionalShadowArenaSlots; ++i) {
            nri::Descriptor* view = nullptr;
            if (core.CreateBufferView({frame.uniformBuffer, nri::BufferViewType::CONSTANT,
                                       std::uint64_t{i} * frame.stride, kDirectionalShadowUniformBytes, 0},
                                      view) != nri::Result::SUCCESS ||
                view == nullptr) {
                throw std::runtime_error("NRI directional shadow uniform view creation failed");
            }
            frame.uniformViews.push_back(view);
        }
        frame.casterSets.assign(kDirectionalShadowArenaSlots, nullptr);
        frame.casterPool = objects.CreatePool(kDirectionalShadowArenaSlots, kCasterTextures, 0, kCasterSamplers,
                                              kCasterConstantBuffers, frame.casterSets.data(),
                                              "NRI directional shadow caster descriptors failed",
                                              "NRI directional shadow caster descriptors failed");
        if (contactLayout != nullptr && objects.sampler != nullptr) {
            nri::DescriptorPoolDesc desc;
            desc.descriptorSetMaxNum = 1;
            desc.samplerMaxNum = 1;
            desc.textureMaxNum = 1;
            desc.storageTextureMaxNum = 1;
            if (core.CreateDescriptorPool(nriDevice, desc, frame.contactPool) != nri::Result::SUCCESS) {
                frame.contactPool = nullptr;
            } else if (core.AllocateDescriptorSets(*frame.contactPool, *contactLayout, 0, &frame.contactSet, 1) !=
                           nri::Result::SUCCESS ||
                       frame.contactSet == nullptr) {
                core.DestroyDescriptorPool(frame.contactPool);
                frame.contactPool = nullptr;
                frame.contactSet = nullptr;
            }
        }
    }

    void DestroyFrameDescriptors(DirectionalShadowFrameDescriptors& frame) {
        const nri::CoreInterface& core = Core();
        for (nri::Descriptor* descriptor : frame.perFrameDescriptors) {
            core.DestroyDescriptor(descriptor);
        }
        for (nri::Descriptor* view : frame.uniformViews) {
            core.DestroyDescriptor(view);
        }
        if (frame.uniformBuffer != nullptr && frame.mapped != nullptr) {
            core.UnmapBuffer(*frame.uniformBuffer);
        }
        core.DestroyBuffer(frame.uniformBuffer);
        core.DestroyDescriptorPool(frame.casterPool);
        core.DestroyDescriptorPool(frame.contactPool);
        frame = {};
    }

    void BindTextureAllocator() {
        NriInteropContext* interop = context;
        targets.SetAllocator({[interop](const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& texture) {
                                  return interop->CreateOwnedTexture2D(desc, texture);
                              },
                              [interop](VkImage image) { interop->DestroyOwnedTexture(image); }});
    }
};

NriDirectionalShadowPass::NriDirectionalShadowPass() : impl_(std::make_unique<Impl>()) {}

NriDirectionalShadowPass::~NriDirectionalShadowPass() {
    Shutdown();
}

bool NriDirectionalShadowPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                          NriInteropContext& context) {
    Shutdown();
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    impl.device = device;
    impl.context = &context;
    if (DisabledByEnvironment()) {
        impl.reason = "NRI directional shadows disabled by environment";
        return false;
    }
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    if (!context.DynamicRenderingAvailable()) {
        impl.reason = "NRI directional shadows require dynamic rendering";
        return false;
    }
    try {
        constexpr VkFormatFeatureFlags kDepthFeatures =
            VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
        if (!EffectPassFormatHas(physicalDevice, kDirectionalShadowFormat, kDepthFeatures)) {
            throw std::runtime_error("D32 sampled depth attachments are unavailable");
        }
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        impl.maximumImageDimension = properties.limits.maxImageDimension2D;
        nri::Device& nriDevice = impl.objects.RequireDevice("NRI directional shadow device is unavailable");
        impl.CreateCasterLayout(nriDevice);
        impl.casterPipelines.Bind(context, impl.Core(), nriDevice, *impl.objects.layout);
        impl.CreateReceiverSampler();
        impl.CreateContactObjects(nriDevice);
        for (DirectionalShadowFrameDescriptors& frame : impl.frames) {
            impl.CreateFrameDescriptors(nriDevice, frame);
        }
    } catch (const std::exception& error) {
        const std::string message = error.what();
        Shutdown();
        impl_->reason = message;
        return false;
    }
    impl.targets.SetMaximumImageDimension(impl.maximumImageDimension);
    impl.BindTextureAllocator();
    impl.reason.clear();
    return true;
}

void NriDirectionalShadowPass::Shutdown() {
    Impl& impl = *impl_;
    if (impl.context != nullptr) {
        impl.BindTextureAllocator();
        impl.targets.DestroyAll();
    }
    impl.casterPipelines.Destroy();  // before the caster layout they were made with
    if (impl.objects.core.has_value()) {
        for (DirectionalShadowFrameDescriptors& frame : impl.frames) {
            impl.DestroyFrameDescriptors(frame);
        }
        impl.Core().DestroyPipelineLayout(impl.contactLayout);
        impl.objects.Destroy();  // the contact sampler and the caster layout
    }
    if (impl.receiverSampler != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(impl.device, impl.receiverSampler);
    }
    impl_ = std::make_unique<Impl>();
}

bool NriDirectionalShadowPass::Available() const {
    return impl_->reason.empty() && impl_->context != nullptr && impl_->objects.core.has_value() &&
           impl_->objects.layout != nullptr && impl_->receiverSampler != VK_NULL_HANDLE;
}

const std::string& NriDirectionalShadowPass::UnavailableReason() const {
    return impl_->reason;
}

void NriDirectionalShadowPass::InvalidateScreenResources() {
    if (impl_->device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(impl_->device);
    }
    impl_->targets.DestroyAll();
}

void NriDirectionalShadowPass::InvalidateHistory() {
    impl_->targets.InvalidateHistory();
}

bool NriDirectionalShadowPass::ExecuteMap(const NriDirectionalShadowExecuteDesc& desc, const void*, const void*) {
    return mapHook_ ? mapHook_(desc) : false;
}

bool NriDirectionalShadowPass::ExecutePointMaps(const NriPointShadowExecuteDesc& desc, const void*, const void*) {
    return pointHook_ ? pointHook_(desc) : false;
}

std::optional<NriDirectionalShadowHistorySnapshot> NriDirectionalShadowPass::FindLatestHistory(
    std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frameSerial) const {
    if (historyLookup_) {
        return historyLookup_(namespaceId, colorAddress, frameSerial);
    }
    if (!Available()) {
        return std::nullopt;
    }
    NriDirectionalShadowHistorySnapshot snapshot =
        impl_->targets.FindLatestHistory({namespaceId, colorAddress}, frameSerial, impl_->receiverSampler);
    if (snapshot.frameId == 0) {
        return std::nullopt;
    }
    return snapshot;
}

std::optional<NriPointShadowHistorySnapshot> NriDirectionalShadowPass::FindLatestPointHistory(
    std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frameSerial) const {
    return pointHistoryLookup_ ? pointHistoryLookup_(namespaceId, colorAddress, frameSerial) : std::nullopt;
}

NriDirectionalShadowCasterPipelines* NriDirectionalShadowPass::CasterPipelines() {
    return Available() ? &impl_->casterPipelines : nullptr;
}

bool NriDirectionalShadowPass::ContactShadowsSupported() const {
    return impl_->contactLayout != nullptr && impl_->objects.sampler != nullptr;
}

bool NriDirectionalShadowPass::LastExecutionUsedNativeLight() const {
    return impl_->usedNativeLight;
}
std::uint32_t NriDirectionalShadowPass::LastCasterCount() const {
    return impl_->casterCount;
}
std::uint32_t NriDirectionalShadowPass::LastAlphaCasterCount() const {
    return impl_->alphaCasterCount;
}
const RendererDuomar::DirectionalShadowLightTelemetry& NriDirectionalShadowPass::LastLightTelemetry() const {
    return impl_->lightTelemetry;
}
const RendererDuomar::VirtualShadowKeyframeTelemetry& NriDirectionalShadowPass::LastKeyframeTelemetry() const {
    return impl_->keyframeTelemetry;
}
std::uint8_t NriDirectionalShadowPass::LastExecutionStage() const {
    return impl_->stage;
}
const EffectPassBarrierExecution& NriDirectionalShadowPass::LastShadowMapBarrierExecution() const {
    return impl_->barrierExecution;
}
const NriShadowMapTelemetry& NriDirectionalShadowPass::LastPointTelemetry() const {
    return impl_->pointTelemetry;
}

}  // namespace Frelk::Wexor
