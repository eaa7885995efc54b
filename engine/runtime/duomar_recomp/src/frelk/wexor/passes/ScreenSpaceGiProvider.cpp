#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"

#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk::Wexor {

struct ScreenSpaceGiProvider::State {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    std::uint32_t frameSlotCount = 2;
    bool ready = false;
    ScreenSpaceGiStats stats;
    EffectPassBarrierExecution barrierExecution;
    std::string reason = kNotInitialized;
    PrepareHook prepareHook;
    RecordHook executeHook;
    RecordHook clearHook;
};

std::uint32_t ScreenSpaceGiWorkFactor(GlobalIlluminationResolution workScale) {
    return workScale == GlobalIlluminationResolution::Quarter ? 4u : 2u;
}

ScreenSpaceGiProvider::ScreenSpaceGiProvider() : state_(std::make_unique<State>()) {}

ScreenSpaceGiProvider::~ScreenSpaceGiProvider() {
    Shutdown();
}

bool ScreenSpaceGiProvider::Supported(VkPhysicalDevice, std::string& reason) {
    reason = "diffuse GI kernels are not part of this build";
    return false;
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
    return s.ready;
}

void ScreenSpaceGiProvider::ResetHistory() {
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
    return false;
}

bool ScreenSpaceGiProvider::ClearOutput(VkCommandBuffer, const ScreenSpaceGiFrame& frame,
                                        const GlobalIlluminationSettings&,
                                        const NriEffectGraphTransientImageBinding& output,
                                        const EffectPassBarrierPlan& plan) {
    State& s = *state_;
    s.barrierExecution = plan.BeginExecution(1);
    if (s.clearHook) {
        return s.clearHook(frame, output, s.reason);
    }
    return false;
}

VkImageView ScreenSpaceGiProvider::SampledDepthView(VkImage, VkFormat, std::uint32_t, std::uint32_t) {
    return VK_NULL_HANDLE;
}

void ScreenSpaceGiProvider::InvalidateScreenResources() {
    state_->stats.instanceCount = 0;
    state_->stats.bufferBytes = 0;
}

void ScreenSpaceGiProvider::Shutdown() {
    State& s = *state_;
    s.context = nullptr;
    s.ready = false;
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
    return nullptr;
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
