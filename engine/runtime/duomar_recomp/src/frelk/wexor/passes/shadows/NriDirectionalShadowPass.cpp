/*
 * Owns the lifetime of the directional and point shadow pass and forwards its per-frame work to
 * Impl, which holds all the GPU state. Initialize builds the device objects in dependency order
 * and clears the reason string last; an empty reason is part of what Available tests, so a
 * half-built pass never counts as ready. Shutdown tears everything down and installs a fresh Impl,
 * which also resets telemetry and the reason. Map executions and history lookups first consult an
 * optional hook, which replaces the real path entirely, and otherwise depend on Available.
 */
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "frelk/wexor/passes/shadows/NriDirectionalShadowPassImpl.h"

namespace Frelk::Wexor {

namespace {

// Opt-out switch: exactly "0" disables the pass, while an unset variable or a value such as "off"
// or "00" leaves it enabled.
bool DisabledByEnvironment() {
    const char* value = std::getenv("WEXOR_GRAPHICS_NRI_DIRECTIONAL_SHADOWS");
    return value != nullptr && std::strcmp(value, "0") == 0;
}

}  // namespace

std::uint32_t DirectionalShadowUniformStride(std::uint32_t constantBufferOffsetAlignment) {
    // Alignments 0 and 1 both become 1, which avoids a division by zero and leaves the size
    // unrounded. Otherwise the size is rounded up to the next multiple: a 100-byte block at
    // alignment 64 would give (100 + 63) / 64 * 64 = 128. Division rather than masking means the
    // alignment need not be a power of two.
    const std::uint32_t alignment = constantBufferOffsetAlignment < 2 ? 1 : constantBufferOffsetAlignment;
    return (kDirectionalShadowUniformBytes + alignment - 1) / alignment * alignment;
}

NriDirectionalShadowPass::NriDirectionalShadowPass() : impl_(std::make_unique<Impl>()) {}

NriDirectionalShadowPass::~NriDirectionalShadowPass() {
    // Must precede Shutdown, which replaces the Impl holding the pending trace.
    impl_->FlushCasterTrace();
    Shutdown();
}

bool NriDirectionalShadowPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                          NriInteropContext& context) {
    // Makes a repeated call start from a fresh Impl. The reference below is taken afterwards
    // because Shutdown frees the old one.
    Shutdown();
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    impl.device = device;
    // Only the address is kept, and Shutdown uses it again, so the context must outlive this pass
    // or its next Shutdown.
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
    // The creation helpers throw on failure, so every partial state is released by the single
    // handler below.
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
        // The layout comes first because both pipeline caches are bound to it.
        impl.CreateCasterLayout(nriDevice);
        impl.casterPipelines.Bind(context, impl.Core(), nriDevice, *impl.objects.layout);
        impl.pointPipelines.Bind(context, impl.Core(), nriDevice, *impl.objects.layout);
        impl.CreateReceiverSampler();
        impl.CreatePlaceholders(nriDevice);
        // Precedes the frame loop: a frame slot gets its contact pool and set only if the contact
        // layout and sampler already exist. Failure here does not throw, so the maps work without
        // contact shadows.
        impl.CreateContactObjects(nriDevice);
        for (DirectionalShadowFrameDescriptors& frame : impl.frames) {
            impl.CreateFrameDescriptors(nriDevice, frame);
        }
    } catch (const std::exception& error) {
        // Copied out first because Shutdown discards the Impl and its reason. After that call the
        // local impl reference dangles, hence impl_ for the assignment.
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
        // Initialize sets the allocator only on success, so a failed attempt arrives here without
        // one; binding it gives the targets their destroy callback in either case.
        impl.BindTextureAllocator();
        impl.pointTargets.RetireAll(impl.targets, 0);  // destroyed with the retired list below
        impl.targets.DestroyAll();
        if (impl.placeholderTexture.image != VK_NULL_HANDLE) {
            impl.context->DestroyOwnedTexture(impl.placeholderTexture.image);
        }
    }
    impl.casterPipelines.Destroy();  // before the caster layout they were made with
    impl.DestroyContactPipelines();
    impl.pointPipelines.Destroy();
    // Core() dereferences this optional, which is still empty if setup stopped before the NRI
    // table was obtained.
    if (impl.objects.core.has_value()) {
        for (DirectionalShadowFrameDescriptors& frame : impl.frames) {
            impl.DestroyFrameDescriptors(frame);
        }
        impl.Core().DestroyPipelineLayout(impl.contactLayout);
        impl.DestroySamplers();
        impl.objects.Destroy();  // the contact sampler and the caster layout
    }
    // Created directly through Vulkan, so its release needs no NRI table and stays outside the
    // guard above.
    if (impl.receiverSampler != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(impl.device, impl.receiverSampler);
    }
    // Invalidates every pointer and reference handed out from the old Impl, and restores the "not
    // initialized" reason.
    impl_ = std::make_unique<Impl>();
}

// Contact shadow support is deliberately not required here; ContactShadowsSupported reports it
// separately.
bool NriDirectionalShadowPass::Available() const {
    return impl_->reason.empty() && impl_->context != nullptr && impl_->objects.core.has_value() &&
           impl_->objects.layout != nullptr && impl_->receiverSampler != VK_NULL_HANDLE;
}

const std::string& NriDirectionalShadowPass::UnavailableReason() const {
    return impl_->reason;
}

void NriDirectionalShadowPass::InvalidateScreenResources() {
    if (impl_->device != VK_NULL_HANDLE) {
        // Submitted frames may still use the textures destroyed below. Vulkan requires that no
        // other thread uses the device's queues during this wait.
        vkDeviceWaitIdle(impl_->device);
    }
    impl_->pointTargets.RetireAll(impl_->targets, 0);
    impl_->targets.DestroyAll();
}

// Unlike InvalidateScreenResources, this neither waits for the device nor asks for the targets to
// be destroyed.
void NriDirectionalShadowPass::InvalidateHistory() {
    impl_->targets.InvalidateHistory();
    impl_->pointTargets.InvalidateHistory();
}

bool NriDirectionalShadowPass::ExecuteMap(const NriDirectionalShadowExecuteDesc& desc, const NativeSceneView& view,
                                          const EffectPassBarrierPlan& plan) {
    // The hook answers even when the pass is unavailable, and receives neither the view nor the
    // barrier plan.
    if (mapHook_) {
        return mapHook_(desc);
    }
    return impl_->ExecuteMap(desc, view, plan, Available());
}

bool NriDirectionalShadowPass::ExecutePointMaps(const NriPointShadowExecuteDesc& desc, const NativeSceneView& view,
                                                const EffectPassBarrierPlan& plan) {
    if (pointHook_) {
        return pointHook_(desc);
    }
    return impl_->ExecutePointMaps(desc, view, plan, Available());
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
    // Frame id 0 marks an empty snapshot and is turned into nullopt, so callers never see a
    // history with that id.
    if (snapshot.frameId == 0) {
        return std::nullopt;
    }
    return snapshot;
}

// Absence is reported as a default-constructed snapshot, not as nullopt as in FindLatestHistory.
PointShadowHistorySnapshot NriDirectionalShadowPass::FindLatestPointHistory(std::uint64_t keyIdentity,
                                                                            std::uint32_t keyValue,
                                                                            std::uint64_t frameId) const {
    if (pointHistoryLookup_) {
        return pointHistoryLookup_(keyIdentity, keyValue, frameId);
    }
    // The receivers sample the atlas with the pass's sampler: without it nothing is offered.
    if (!Available()) {
        return {};
    }
    return impl_->pointTargets.FindLatest({keyIdentity, keyValue}, frameId, impl_->receiverSampler);
}

// The pointer refers into the current Impl, so fetch it again after Initialize or Shutdown.
NriDirectionalShadowCasterPipelines* NriDirectionalShadowPass::CasterPipelines() {
    return Available() ? &impl_->casterPipelines : nullptr;
}

bool NriDirectionalShadowPass::ContactShadowsSupported() const {
    // Both are tested because the layout can exist while its sampler failed to create.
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
// Returns a reference into the current Impl, as the other telemetry getters do: copy it to keep
// values past a Shutdown or a new Initialize.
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
const PointShadowTelemetry& NriDirectionalShadowPass::LastPointTelemetry() const {
    return impl_->pointTelemetry;
}

}  // namespace Frelk::Wexor
