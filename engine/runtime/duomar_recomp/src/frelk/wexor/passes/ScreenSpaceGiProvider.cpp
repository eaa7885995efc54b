#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"

#include <chrono>
#include <exception>
#include <future>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "frelk/wexor/passes/DiffuseGiAdapterShader.h"
#include "frelk/wexor/passes/ScreenSpaceGiOutputClear.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The plan's entry for the GI output when the graph manages it, else null.
const EffectPassOutputBarrier* OutputEntry(const EffectPassBarrierPlan& plan) {
    const EffectPassOutputBarrier* entry =
        plan.Valid() ? plan.Find(EffectResource::GlobalIlluminationDiffuse) : nullptr;
    if (entry == nullptr || entry->resource == EffectResource::None ||
        entry->writeAccess == ResourceAccess::Undefined) {
        return nullptr;
    }
    return entry;
}

// A complete single-mip binding with a storage view.
bool CompleteOutput(const NriEffectGraphTransientImageBinding& binding) {
    return binding.resource != EffectResource::None && binding.texture.image != VK_NULL_HANDLE &&
           binding.format != VK_FORMAT_UNDEFINED && binding.width != 0 && binding.height != 0 &&
           binding.mipCount != 0 && binding.layerCount != 0 && binding.usage != 0 && binding.stateTracker != nullptr &&
           binding.mipStateTrackers == nullptr && binding.slotIndex != kEffectTransientNoSlot &&
           binding.texture.storageView != VK_NULL_HANDLE;
}

// The clear kernel writes the output as an RGBA16F storage image in the general layout.
bool Clearable(const NriEffectGraphTransientImageBinding& binding, ResourceAccess writeAccess) {
    return binding.format == VK_FORMAT_R16G16B16A16_SFLOAT && (binding.usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 &&
           (writeAccess == ResourceAccess::ComputeStorage || writeAccess == ResourceAccess::ShaderStorage);
}

}  // namespace

struct ScreenSpaceGiProvider::State {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    std::uint32_t frameSlotCount = 2;
    std::shared_ptr<DiffuseGiAdapterKernel> adapterKernel;
    std::future<bool> preparation;
    bool preparationStarted = false;
    bool adapterReady = false;
    bool ready = false;
    bool failed = false;
    std::string kernelsReason;  // why GI cannot run once the adapter kernel exists
    std::string failureReason;  // why the preparation failed
    double preparationMs = 0.0;
    double workerMs = 0.0;
    ScreenSpaceGiOutputClear clear;
    ScreenSpaceGiStats stats;
    EffectPassBarrierExecution barrierExecution;
    std::string reason = kNotInitialized;
    PrepareHook prepareHook;
    RecordHook executeHook;
    RecordHook clearHook;

    bool Fail(std::string message) {
        reason = std::move(message);
        return false;
    }
    // A preparation failure: final until the next Initialize, and Prepare's reason from then on.
    bool FailPreparation(std::string message) {
        failed = true;
        failureReason = message;
        return Fail(std::move(message));
    }
    bool StartPreparation();
    bool CollectPreparation();
    bool EnsureClear();
    bool Transition(std::uint32_t frameSlot, const NriEffectGraphTransientImageBinding& binding, ResourceAccess access);
    void WaitForWorker();
};

std::uint32_t ScreenSpaceGiWorkFactor(GlobalIlluminationResolution workScale) {
    return workScale == GlobalIlluminationResolution::Quarter ? 4u : 2u;
}

ScreenSpaceGiProvider::ScreenSpaceGiProvider() : state_(std::make_unique<State>()) {}

ScreenSpaceGiProvider::~ScreenSpaceGiProvider() {
    Shutdown();
}

bool ScreenSpaceGiProvider::Supported(VkPhysicalDevice physicalDevice, std::string& reason) {
    return Renderer::DiffuseGi::DiffuseGiPassSupported(physicalDevice, reason);
}

bool ScreenSpaceGiProvider::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context,
                                       std::uint32_t frameSlots) {
    Shutdown();
    State& s = *state_;
    s.physicalDevice = physicalDevice;
    s.device = device;
    s.context = &context;
    s.frameSlotCount = frameSlots < 2 ? 1 : frameSlots;
    s.reason = kPipelinesNotCreated;
    return true;
}

bool ScreenSpaceGiProvider::Prepare() {
    State& s = *state_;
    if (s.prepareHook) {
        return s.prepareHook(s.reason);
    }
    if (s.ready) {
        return true;
    }
    if (s.context == nullptr) {
        return false;
    }
    if (s.failed) {
        // An Execute failure may have replaced the reason since; Prepare answers for the preparation.
        s.reason = s.failureReason;
        return false;
    }
    if (!s.preparationStarted) {
        s.preparationStarted = true;
        if (!s.StartPreparation()) {
            return false;
        }
    }
    return s.CollectPreparation();
}

// On the calling thread: the adapter shader through the pass-shader compiler (answered from its cache when
// it holds the words); then the kernel's pipeline is created on a thread of its own.
bool ScreenSpaceGiProvider::State::StartPreparation() {
    const Clock::time_point start = Clock::now();
    std::vector<std::uint32_t> spirv;
    std::string error;
    try {
        spirv = context->passShaderCompiler.Resolve(BuildDiffuseGiAdapterShader(), Renderer::SpirvStage::Compute,
                                                    kDiffuseGiAdapterShaderName, {});
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    if (error.empty() && spirv.empty()) {
        error = "the adapter shader produced no SPIR-V";
    }
    if (!error.empty()) {
        return FailPreparation("kernels unavailable: " + error);
    }
    adapterKernel = std::make_shared<DiffuseGiAdapterKernel>();
    preparation = std::async(std::launch::async, [target = device, kernel = adapterKernel, words = std::move(spirv)] {
        return kernel->Create(target, words);
    });
    reason = kCreatingPipelines;
    preparationMs = MillisecondsSince(start);
    return true;
}

// Polls the worker without waiting. Once the adapter kernel exists, the answer is the diffuse GI kernels'.
bool ScreenSpaceGiProvider::State::CollectPreparation() {
    if (!preparation.valid()) {
        return ready;
    }
    if (preparation.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return Fail(kCreatingPipelines);
    }
    if (!preparation.get()) {  // rethrows what the worker threw
        return FailPreparation("pipeline creation failed: adapter kernel");
    }
    adapterReady = true;
    workerMs = adapterKernel->CreationMilliseconds();
    // The provider does not drive the diffuse GI pass in this build: GI never becomes ready, and that is
    // final until the next Initialize, as any other creation failure. The text is the provider's own, so a
    // device the pass supports still leaves a reason.
    kernelsReason = kPassNotDriven;
    return FailPreparation(kernelsReason);
}

bool ScreenSpaceGiProvider::State::EnsureClear() {
    if (clear.Valid()) {
        return true;
    }
    std::vector<std::uint32_t> spirv;
    try {
        spirv = context->passShaderCompiler.Resolve(ScreenSpaceGiClearShader(), Renderer::SpirvStage::Compute,
                                                    kScreenSpaceGiClearShaderName, {});
    } catch (const std::exception&) {
        return false;
    }
    return clear.Create(device, spirv, frameSlotCount);
}

bool ScreenSpaceGiProvider::State::Transition(std::uint32_t frameSlot,
                                              const NriEffectGraphTransientImageBinding& binding,
                                              ResourceAccess access) {
    const auto key = reinterpret_cast<std::uint64_t>(binding.texture.image);
    const ResourceTransition transition = binding.stateTracker->PlanTransition(key, {access, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context, frameSlot, binding.texture.image, transition)) {
        return false;
    }
    barrierExecution.RecordGraphTransition(transition);
    binding.stateTracker->Commit(transition);
    return true;
}

void ScreenSpaceGiProvider::State::WaitForWorker() {
    if (preparation.valid()) {
        preparation.wait();
        try {
            preparation.get();
        } catch (const std::exception&) {
            // The provider is going away; what the worker threw no longer matters.
        }
    }
}

void ScreenSpaceGiProvider::ResetHistory() {
    // No pass instance keeps a history in this build; the reset is still counted.
    ++state_->stats.historyResets;
}

bool ScreenSpaceGiProvider::Execute(VkCommandBuffer, const ScreenSpaceGiFrame& frame, const GlobalIlluminationSettings&,
                                    const NriEffectGraphTransientImageBinding& output,
                                    const EffectPassBarrierPlan& plan) {
    State& s = *state_;
    s.barrierExecution = plan.BeginExecution(1);
    if (s.executeHook) {
        return s.executeHook(frame, output, s.reason);
    }
    Prepare();
    if (OutputEntry(plan) == nullptr || !CompleteOutput(output) || frame.camera == nullptr ||
        frame.temporalView == nullptr) {
        return s.Fail(kOutputUndeclared);
    }
    // A transform the reprojection cannot give as a rigid motion means no temporal reuse this frame.
    if (frame.historyValid && !frame.historyReset &&
        !DiffuseGiCurrentToPrevious(frame.camera->projection, *frame.temporalView).valid) {
        ++s.stats.historyUnavailable;
    }
    if (!s.adapterReady) {
        return false;  // the reason is Prepare's
    }
    // The adapter would fill the GI pass's input buffers here, for the pass to run on; the provider does not
    // drive the pass in this build, so nothing is recorded.
    return s.Fail(s.kernelsReason);
}

bool ScreenSpaceGiProvider::ClearOutput(VkCommandBuffer commandBuffer, const ScreenSpaceGiFrame& frame,
                                        const GlobalIlluminationSettings&,
                                        const NriEffectGraphTransientImageBinding& output,
                                        const EffectPassBarrierPlan& plan) {
    State& s = *state_;
    s.barrierExecution = plan.BeginExecution(1);
    if (s.clearHook) {
        return s.clearHook(frame, output, s.reason);
    }
    const EffectPassOutputBarrier* entry = OutputEntry(plan);
    if (s.context == nullptr || entry == nullptr || !CompleteOutput(output) || !Clearable(output, entry->writeAccess)) {
        return false;  // quietly: the graph's own declaration is at fault
    }
    if (!s.EnsureClear()) {
        return s.Fail("output clear kernel unavailable");
    }
    if (!s.Transition(frame.frameSlot, output, entry->writeAccess)) {
        return s.Fail("output transition failed");
    }
    const bool cleared = s.clear.Record(commandBuffer, frame.frameSlot, frame.frameSerial, output.texture.storageView,
                                        output.width, output.height);
    const bool moved = s.Transition(frame.frameSlot, output, entry->finalAccess);
    if (!cleared) {
        return s.Fail("output clear could not be recorded");
    }
    if (!moved) {
        return s.Fail("output transition failed");
    }
    ++s.stats.clears;
    return true;
}

VkImageView ScreenSpaceGiProvider::SampledDepthView(VkImage image, VkFormat format, std::uint32_t width,
                                                    std::uint32_t height) {
    State& s = *state_;
    if (image == VK_NULL_HANDLE || s.context == nullptr ||
        !s.context->WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                                VK_SAMPLE_COUNT_1_BIT)) {
        return VK_NULL_HANDLE;
    }
    const nri::Descriptor* view = NriInteropAccess::TextureView(*s.context, image, false);
    const nri::CoreInterface* core = NriInteropAccess::Core(*s.context);
    if (view == nullptr || core == nullptr || core->GetDescriptorNativeObject == nullptr) {
        return VK_NULL_HANDLE;
    }
    return reinterpret_cast<VkImageView>(core->GetDescriptorNativeObject(view));
}

void ScreenSpaceGiProvider::InvalidateScreenResources() {
    State& s = *state_;
    // The clear's sets may name views of the images going away: each view is written again at its next use.
    s.clear.ForgetViews();
    s.stats.instanceCount = 0;
    s.stats.bufferBytes = 0;
}

void ScreenSpaceGiProvider::Shutdown() {
    State& s = *state_;
    // The worker may still be creating the adapter kernel; the device work that used the kernels is the
    // caller's to wait for, as for every pass.
    s.WaitForWorker();
    s.clear.Destroy();
    s.adapterKernel.reset();
    s.context = nullptr;
    s.preparationStarted = false;
    s.adapterReady = false;
    s.ready = false;
    s.failed = false;
    s.kernelsReason.clear();
    s.failureReason.clear();
    s.reason = kNotInitialized;
}

bool ScreenSpaceGiProvider::Available() const {
    return state_->ready;
}

const std::string& ScreenSpaceGiProvider::UnavailableReason() const {
    return state_->reason;
}

const ScreenSpaceGiStats& ScreenSpaceGiProvider::Stats() const {
    return state_->stats;
}

const EffectPassBarrierExecution& ScreenSpaceGiProvider::LastBarrierExecution() const {
    return state_->barrierExecution;
}

const DiffuseGiAdapterKernel* ScreenSpaceGiProvider::AdapterKernel() const {
    return state_->adapterReady ? state_->adapterKernel.get() : nullptr;
}

void ScreenSpaceGiProvider::SetPrepareForTesting(PrepareHook hook) {
    state_->prepareHook = std::move(hook);
}

void ScreenSpaceGiProvider::SetExecuteForTesting(RecordHook hook) {
    state_->executeHook = std::move(hook);
}

void ScreenSpaceGiProvider::SetClearOutputForTesting(RecordHook hook) {
    state_->clearHook = std::move(hook);
}

void ScreenSpaceGiProvider::SetStatsForTesting(const ScreenSpaceGiStats& stats) {
    state_->stats = stats;
}

}  // namespace Frelk::Wexor
