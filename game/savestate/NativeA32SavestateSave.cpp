// Writing a state file: the record's checks, the document, the overlays, the state hash, the container.

#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/NativeA32SavestateDocument.h"
#include "game/savestate/NativeA32SavestateObjects.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not follow changes of the system time, so a clock adjustment during a save
// cannot distort the measured seconds.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Steps 5 to 13: the document as it is hashed and written. Captures run in the objects' order; their
// exceptions reach the caller.
bool BuildDocument(const NativeA32SavestateCompatibility& compatibility, const NativeA32SavestateRuntimeState& state,
                   const NativeA32SavestateCapture& objects, nlohmann::json* document, std::string* error) {
    nlohmann::json runtime;
    // Encoded before any object is captured, so a runtime state that is refused ends the save
    // without the cost of the five captures.
    if (!EncodeRuntimeBlock(state, &runtime, error)) {
        return false;
    }
    nlohmann::json built = nlohmann::json::object();
    built["format"] = kStateDocumentFormat;
    built["compatibility"] = EncodeCompatibilityBlock(compatibility);
    built["runtime"] = std::move(runtime);
    for (const NativeA32StateObject object : kNativeA32StateObjects) {
        // An exception from a capture discards `built` and leaves the caller's document untouched.
        built[NativeA32StateObjectKey(object)] = objects.CaptureState(object);
    }
    if (!AddHostSettings(state, built, error)) {
        return false;
    }
    AddGuestFramebuffers(state, built);
    // The last step that can fail. The result moves to *document only after it, so a false return
    // never hands out a half-built document.
    if (!MergeGuestMemoryOverlays(state, built, error)) {
        return false;
    }
    *document = std::move(built);
    return true;
}

}  // namespace

bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, const NativeA32SavestateCapture& objects,
                        NativeA32SavestateIoResult* io, std::string* error, SavestatePublish publish) {
    // Reset before the first check, so a failed save leaves a default result and not the figures
    // of an earlier one. The real figures are collected in `written` and copied out only once the
    // file has been written.
    if (io != nullptr) {
        *io = NativeA32SavestateIoResult{};
    }
    if (path.empty()) {
        return Fail(error, "savestate output path is empty");
    }
    // Has to precede the first capture: the objects are captured one after another, and work still
    // queued would not be settled in the sections.
    if (!objects.IsQuiescent()) {
        return Fail(error, "savestate requires a quiescent native PICA boundary");
    }
    const Clock::time_point capture_start = Clock::now();
    nlohmann::json document;
    if (!BuildDocument(compatibility, state, objects, &document, error)) {
        return false;
    }
    NativeA32SavestateIoResult written;
    written.capture_seconds = SecondsSince(capture_start);
    const Clock::time_point hash_start = Clock::now();
    // Hashes the finished document, with host settings, framebuffers and memory overlays in it.
    // The hash is stored before the write, which receives `written` as well.
    written.state_hash = NativeA32StateHash(document);
    const double hash_seconds = SecondsSince(hash_start);
    if (!WriteNativeA32StateFile(document, path, &written, error, publish)) {
        return false;
    }
    // Added after the write so that it joins the encoding time found there. With 0.20 s in
    // encode_seconds and 0.05 s spent hashing, the caller sees 0.25 s.
    written.encode_seconds += hash_seconds;
    if (io != nullptr) {
        *io = written;
    }
    return true;
}

bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, const NativeA32Process& process,
                        const NativeA32DmrHostServices& services, const WexorNativePicaFrontend& frontend,
                        const WexorNativePicaSubmissionQueue& queue, const NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* io, std::string* error) {
    // The adapter lives only for this call and holds references, so no object is copied. `publish`
    // is not passed on, which leaves the other overload's default in force.
    const LiveNativeA32SavestateCapture objects(process, services, frontend, queue, dsp);
    return SaveNativeA32State(path, compatibility, state, objects, io, error);
}

}  // namespace WexorNativeGame
