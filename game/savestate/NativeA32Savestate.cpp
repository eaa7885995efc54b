#include "game/savestate/NativeA32Savestate.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame {

namespace {

// The one state the writer keeps: what a file would hold, as the objects' own state documents.
struct HeldState {
    std::filesystem::path path;
    NativeA32SavestateCompatibility compatibility;
    NativeA32SavestateRuntimeState runtime;
    nlohmann::json process;
    nlohmann::json services;
    nlohmann::json frontend;
    nlohmann::json queue;
    std::optional<nlohmann::json> dsp;
    std::uint64_t bytes = 0;
};

std::mutex& HeldMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<HeldState>& Held() {
    static std::optional<HeldState> held;
    return held;
}

bool SameCompatibility(const NativeA32SavestateCompatibility& a, const NativeA32SavestateCompatibility& b) {
    return a.code_bin_sha256 == b.code_bin_sha256 && a.process_name == b.process_name &&
           a.a32_source_snapshot_id == b.a32_source_snapshot_id;
}

// Paths are compared as given after lexical normalisation, so "a/./b.state" finds "a/b.state".
std::filesystem::path Key(const std::filesystem::path& path) {
    return path.lexically_normal();
}

// What a document holds, counted without serialising it: guest memory alone can be hundreds of megabytes,
// and a second copy just to measure it would double the cost of every save.
std::uint64_t PayloadBytes(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::binary:
            return value.get_binary().size();
        case nlohmann::json::value_t::string:
            return value.get_ref<const std::string&>().size();
        case nlohmann::json::value_t::array: {
            std::uint64_t bytes = 0;
            for (const nlohmann::json& element : value) {
                bytes += PayloadBytes(element);
            }
            return bytes;
        }
        case nlohmann::json::value_t::object: {
            std::uint64_t bytes = 0;
            for (const auto& [key, element] : value.items()) {
                bytes += key.size() + PayloadBytes(element);
            }
            return bytes;
        }
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            return 0;
        default:
            return 8;  // numbers and booleans
    }
}

std::uint64_t DocumentBytes(const HeldState& held) {
    std::uint64_t bytes = 0;
    for (const nlohmann::json* document : {&held.process, &held.services, &held.frontend, &held.queue}) {
        bytes += PayloadBytes(*document);
    }
    if (held.dsp) {
        bytes += PayloadBytes(*held.dsp);
    }
    for (const NativeA32GuestMemoryOverlay& overlay : held.runtime.guest_framebuffer_overlays) {
        bytes += overlay.bytes.size();
    }
    return bytes;
}

}  // namespace

bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle* dsp, NativeA32SavestateIoResult* io,
                        std::string* error) {
    const auto fail = [&](const char* message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    if (io != nullptr) {
        *io = NativeA32SavestateIoResult{};
    }
    std::lock_guard<std::mutex> lock(HeldMutex());
    const std::optional<HeldState>& held = Held();
    if (!held || held->path != Key(path)) {
        return fail(kSavestateFilesUnavailable);
    }
    if (!SameCompatibility(held->compatibility, compatibility)) {
        return fail(kSavestateIncompatible);
    }
    if (held->dsp.has_value() != (dsp != nullptr)) {
        return fail("savestate DSP section does not match this session");
    }
    const auto started = std::chrono::steady_clock::now();
    // From here on the guest is being replaced: a refusal leaves it half restored, so it ends the run.
    std::string reason;
    const auto restore = [&](bool restored, const char* what) {
        if (!restored) {
            throw std::runtime_error(std::string("savestate ") + what + " restore failed: " + reason);
        }
    };
    restore(process.RestoreState(held->process, &reason), "process");
    restore(services.RestoreState(held->services, process, &reason), "console services");
    restore(frontend.RestoreState(held->frontend, &reason), "PICA front end");
    restore(queue.RestoreState(held->queue, &reason), "PICA submission queue");
    if (dsp != nullptr) {
        restore(dsp->RestoreState(*held->dsp, &reason), "DSP");
    }
    NativeA32Memory& memory = process.Memory();
    for (const NativeA32GuestMemoryOverlay& overlay : held->runtime.guest_framebuffer_overlays) {
        if (!memory.WriteHostBytes(overlay.guest_address, overlay.bytes)) {
            reason = "guest framebuffer overlay lies outside guest memory";
            restore(false, "guest framebuffer");
        }
    }
    state = held->runtime;
    if (io != nullptr) {
        io->file_bytes = held->bytes;
        io->payload_bytes = held->bytes;
        io->restore_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    return true;
}

bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle* dsp, NativeA32SavestateIoResult* io,
                        std::string* error) {
    if (io != nullptr) {
        *io = NativeA32SavestateIoResult{};
    }
    const auto started = std::chrono::steady_clock::now();
    HeldState held;
    try {
        held.process = process.CaptureState();
        held.services = services.CaptureState();
        held.frontend = frontend.CaptureState();
        held.queue = queue.CaptureState();
        if (dsp != nullptr) {
            held.dsp = dsp->CaptureState();
        }
    } catch (const std::exception& exception) {
        if (error != nullptr) {
            *error = exception.what();
        }
        return false;
    }
    held.path = Key(path);
    held.compatibility = compatibility;
    held.runtime = state;
    held.bytes = DocumentBytes(held);
    if (io != nullptr) {
        io->file_bytes = held.bytes;
        io->payload_bytes = held.bytes;
        io->capture_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    std::lock_guard<std::mutex> lock(HeldMutex());
    Held() = std::move(held);
    return true;
}

bool HoldsNativeA32State(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> lock(HeldMutex());
    return Held() && Held()->path == Key(path);
}

void ForgetHeldNativeA32State() {
    std::lock_guard<std::mutex> lock(HeldMutex());
    Held().reset();
}

std::string CaptureSavestateSettings(const SavestateSettingsOwners&) {
    return {};
}

SavestateSettingsApplyResult ApplySavestateSettings(const std::string&, const SavestateSettingsOwners&) {
    return {};
}

}  // namespace WexorNativeGame
