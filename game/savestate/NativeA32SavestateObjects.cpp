/*
 * Routes the capture or restore of one emulation object, chosen by enum value, to that object
 * through references bound at construction. The restoring adapter holds a capture adapter over the
 * same five objects and passes its quiescence checks and captures to it, so both classes give the
 * same answers. Only restores go through its own mutable references. Nothing here owns the
 * objects, so each one must outlive the adapters that refer to it.
 */
#include "game/savestate/NativeA32SavestateObjects.h"

#include <nlohmann/json.hpp>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame {

// The save uses these strings as member names of the document, so changing one changes the file
// format. They are literals, so the pointer stays valid for the whole run.
const char* NativeA32StateObjectKey(NativeA32StateObject object) {
    switch (object) {
        case NativeA32StateObject::Process:
            return "process";
        case NativeA32StateObject::DmrHost:
            return "dmr_host";
        case NativeA32StateObject::PicaFrontend:
            return "pica_frontend";
        case NativeA32StateObject::PicaSubmission:
            return "pica_submission";
        case NativeA32StateObject::Dsp:
            return "dsp_hle";
    }
    return "";
}

LiveNativeA32SavestateCapture::LiveNativeA32SavestateCapture(const NativeA32Process& process,
                                                             const NativeA32DmrHostServices& services,
                                                             const WexorNativePicaFrontend& frontend,
                                                             const WexorNativePicaSubmissionQueue& queue,
                                                             const NativeA32DspHle& dsp)
    : process_(process), services_(services), frontend_(frontend), queue_(queue), dsp_(dsp) {}

bool LiveNativeA32SavestateCapture::IsQuiescent() const {
    // Only the submission queue is asked; the state of the other four objects has no part in the
    // answer.
    return queue_.IsQuiescent();
}

nlohmann::json LiveNativeA32SavestateCapture::CaptureState(NativeA32StateObject object) const {
    switch (object) {
        case NativeA32StateObject::Process:
            return process_.CaptureState();
        case NativeA32StateObject::DmrHost:
            return services_.CaptureState();
        case NativeA32StateObject::PicaFrontend:
            return frontend_.CaptureState();
        case NativeA32StateObject::PicaSubmission:
            return queue_.CaptureState();
        case NativeA32StateObject::Dsp:
            return dsp_.CaptureState();
    }
    // Reached only by a value that is no enumerator; nullptr converts to a JSON null.
    return nullptr;
}

// capture_ is declared first and so is initialised first. It is built from the parameters, not
// from the reference members, which are not yet bound at that point.
LiveNativeA32SavestateObjects::LiveNativeA32SavestateObjects(NativeA32Process& process,
                                                             NativeA32DmrHostServices& services,
                                                             WexorNativePicaFrontend& frontend,
                                                             WexorNativePicaSubmissionQueue& queue,
                                                             NativeA32DspHle& dsp)
    : capture_(process, services, frontend, queue, dsp),
      process_(process),
      services_(services),
      frontend_(frontend),
      queue_(queue),
      dsp_(dsp) {}

bool LiveNativeA32SavestateObjects::IsQuiescent() const {
    return capture_.IsQuiescent();
}

nlohmann::json LiveNativeA32SavestateObjects::CaptureState(NativeA32StateObject object) const {
    return capture_.CaptureState(object);
}

bool LiveNativeA32SavestateObjects::RestoreState(NativeA32StateObject object, const nlohmann::json& state,
                                                 std::string* error) {
    switch (object) {
        case NativeA32StateObject::Process:
            return process_.RestoreState(state, error);
        case NativeA32StateObject::DmrHost:
            // Works against the process as it stands at this call, so Process has to be restored
            // earlier; kNativeA32StateObjects lists it first.
            return services_.RestoreState(state, process_, error);
        case NativeA32StateObject::PicaFrontend:
            return frontend_.RestoreState(state, error);
        case NativeA32StateObject::PicaSubmission:
            return queue_.RestoreState(state, error);
        case NativeA32StateObject::Dsp:
            return dsp_.RestoreState(state, error);
    }
    // As in CaptureState, only a value outside the enumerators gets here; nothing is restored and
    // `error` keeps what it held.
    return false;
}

}  // namespace WexorNativeGame
