/*
 * Keeps the state of a global illumination pass that reports itself as not built: Initialize
 * stores its handles but returns false, and Execute and ClearOutput return false without recording
 * commands. Configure looks for an existing instance that matches the inputs and selects it,
 * without creating one. The instances, the selection, the statistics and the optional dump share
 * one State object, which Shutdown replaces by a fresh value. Initialize and the destructor both
 * go through Shutdown, so a restart begins from that fresh state.
 */
#include "frelk/wexor/passes/BrixelizerGiPass.h"

#include <stdexcept>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriStorageClearBinding.h"
#include "frelk/wexor/passes/BrixelizerScene.h"
#include "frelk/wexor/settings/lighting/GlobalIlluminationSources.h"

namespace Frelk::Wexor {

namespace {

// A zero extent or a single null image is enough to make the inputs unusable.
bool Complete(const BrixelizerGiInputs& inputs) {
    if (inputs.width == 0 || inputs.height == 0) {
        return false;
    }
    for (const EffectPassInputImage& image : inputs.images) {
        if (image.image == VK_NULL_HANDLE) {
            return false;
        }
    }
    return true;
}

}  // namespace

BrixelizerGiPass::BrixelizerGiPass()
    : state_(std::make_unique<State>()), storageClear_(std::make_unique<NriStorageClearBinding>()) {}

BrixelizerGiPass::~BrixelizerGiPass() {
    Shutdown();
}

bool BrixelizerGiPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context,
                                  BrixelizerScene& scene) {
    Shutdown();
    state_->physicalDevice = physicalDevice;
    state_->device = device;
    state_->context = &context;
    state_->scene = &scene;
    state_->dump = BrixelizerGiDumpFromEnvironment();
    state_->reason = kNotBuiltReason;
    return false;
}

bool BrixelizerGiPass::Configure(std::uint64_t frameSerial, const BrixelizerGiInputs& inputs,
                                 GlobalIlluminationResolution resolution, bool flag,
                                 const std::array<float, 4>& sourceWeights) {
    // Clearing the selection first means that each failing return below leaves nothing selected
    // from an earlier frame.
    state_->selected.reset();
    if (!state_->available || !Complete(inputs)) {
        state_->reason = kInputsReason;
        return false;
    }
    for (std::size_t i = 0; i < state_->instances.size(); ++i) {
        Instance& instance = state_->instances[i];
        if (instance.inputs.width == inputs.width && instance.inputs.height == inputs.height &&
            instance.inputs.images == inputs.images && instance.resolution == resolution && instance.flag == flag) {
            // Weights are not part of the match above. A change that restarts history makes the
            // call fail with the old weights kept, so a repeat of the call is compared against the
            // same values; other changes are taken over in place.
            if (RestartsGlobalIlluminationHistory(instance.sourceWeights, sourceWeights)) {
                return false;
            }
            instance.sourceWeights = sourceWeights;
            instance.frameSerial = frameSerial;
            state_->selected = i;
            return true;
        }
    }
    return false;
}

bool BrixelizerGiPass::Execute(VkCommandBuffer, std::uint32_t, std::uint64_t, const TemporalViewState&,
                               const PicaPerspectiveCameraState&, PicaSurfaceCoordinates,
                               const NriEffectGraphTransientImageBinding&, const NriEffectGraphTransientImageBinding*,
                               const std::array<float, 3>&, const EffectPassBarrierPlan&) {
    // Drops the barriers of an earlier call, so they cannot be read as belonging to this one.
    state_->lastBarriers = {};
    return false;
}

bool BrixelizerGiPass::ClearOutput(std::uint32_t, const NriEffectGraphTransientImageBinding&,
                                   const NriEffectGraphTransientImageBinding*, const EffectPassBarrierPlan&) {
    state_->lastBarriers = {};
    return false;
}

void BrixelizerGiPass::InvalidateScreenResources() {
    state_->instances.clear();
    state_->selected.reset();
    state_->stats.instances = 0;
    state_->lastBarriers = {};
}

// With no instances there is nothing to wait for, and the reset is not counted.
void BrixelizerGiPass::ResetHistory() {
    if (state_->instances.empty()) {
        return;
    }
    // Recorded work may still use the instances, so it has to complete before they are destroyed.
    // On failure the exception leaves them in place.
    if (state_->context == nullptr || !state_->context->CompleteRecordedWork()) {
        throw std::runtime_error("Brixelizer GI reset wait failed");
    }
    state_->instances.clear();
    state_->selected.reset();
    state_->stats.instances = 0;
    ++state_->stats.historyResets;
}

void BrixelizerGiPass::FinishDump(std::uint64_t frameSerial, bool force) {
    std::optional<BrixelizerGiDumpState>& dump = state_->dump;
    if (!dump || !dump->captured || dump->mapped == nullptr) {
        return;
    }
    // Without force, a capture from frame 10 is written once the serial reaches 14. The write
    // result is not used, so a failed dump is not tried again.
    if (!force && frameSerial < dump->capturedFrame + 4) {
        return;
    }
    WriteBrixelizerGiDump(*dump, static_cast<const std::uint8_t*>(dump->mapped));
    dump.reset();  // a dump happens at most once
}

void BrixelizerGiPass::Shutdown() {
    // Must come before the state is replaced, since the dump and its mapped pointer live there.
    // The serial 0 has no effect because force skips the frame test.
    FinishDump(0, true);
    // The staging buffer of a capture would be unmapped and released here; no capture is ever taken.
    storageClear_->Shutdown();
    // Reset in place: references the accessors handed out (the reason) stay valid across a restart.
    *state_ = State();
}

}  // namespace Frelk::Wexor
