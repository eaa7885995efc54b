// The window session's members, built in the session's order with each component from its context.

#include "app/window/NativeSessionMembers.h"

#include <utility>

#include "app/window/refresh/NativeGuestRun.h"
#include "app/window/setup/NativeSessionSetup.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorA32Window {

namespace {

using WexorNativeGame::NativeA32Process;
using WexorNativeGame::NativeA32ProcessRunResult;

}  // namespace

// Members are initialized in the order the header declares them, whatever the order here, so the
// two lists should stay matched. Each context function runs while later members are still unbuilt
// and may pass on references to those but not use them. The launch is kept by reference and must
// outlive this object.
NativeSessionMembers::NativeSessionMembers(const WexorNativeGameLaunch& launch,
                                           std::chrono::milliseconds guestWaitLimit)
    : launch_(launch),
      guestWaitLimit_(guestWaitLimit),
      presentation_(PresentationContext()),
      appliers_(AppliersContext()),
      frame_(FrameContext()),
      refresh_(RefreshContext()),
      links_(LinksContext()),
      savestates_(SavestatesContext()) {
    // This points into the object itself, which holds because copying is deleted.
    projectionState_.temporalLedger = &temporalEventLedger_;
    // The host frame is built before these two, so it can receive them only here, once both exist.
    frame_.Attach(refresh_, savestates_);
}

// Defaulted here because the header only forward-declares several types held by unique_ptr, whose
// deletion needs the full definitions included above.
NativeSessionMembers::~NativeSessionMembers() = default;

NativeA32ProcessRunResult NativeSessionMembers::RunUntilGuestWait(NativeA32Process& process,
                                                                  std::uint32_t blockBudget) {
    return RunNativeA32GuestUntilWait(process, blockBudget, NativeA32GuestWaitLimit(guestWaitLimit_));
}

}  // namespace WexorA32Window
