// Loading a state file all or nothing: every check before the first object changes, then the five
// restores with rollback copies taken just before them.

#include <array>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/NativeA32SavestateDocument.h"
#include "game/savestate/NativeA32SavestateObjects.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

using Clock = std::chrono::steady_clock;
using Captures = std::array<nlohmann::json, kNativeA32StateObjects.size()>;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Steps 3 to 17: nothing live changes here; any exception of the decoding is the load's message.
bool ReadAndCheck(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                  nlohmann::json* document, NativeA32SavestateRuntimeState* loaded, NativeA32SavestateIoResult* read,
                  std::string* error) {
    // The compatibility block is checked from the document's first members as well, before the rest of
    // it is built: a state of another game or build costs no more than its walk.
    const auto compatible = [&compatibility](const nlohmann::json& head, std::string* message) {
        try {
            return CheckCompatibilityBlock(head, compatibility, message);
        } catch (const std::exception& exception) {
            return Fail(message, std::string("savestate load failed: ") + exception.what());
        }
    };
    if (!ReadNativeA32StateDocument(path, *document, read, error, compatible)) {
        return false;
    }
    try {
        if (!CheckCompatibilityBlock(*document, compatibility, error) ||
            !DecodeRuntimeBlock(*document, compatibility, loaded, error)) {
            return false;
        }
        for (const NativeA32StateObject object : kNativeA32StateObjects) {
            document->at(NativeA32StateObjectKey(object));  // a missing section throws here, before any change
        }
        return true;
    } catch (const std::exception& exception) {
        return Fail(error, std::string("savestate load failed: ") + exception.what());
    }
}

// Step 19: the five restores in order; false at the first failure, with its message (or the exception's,
// after "savestate load failed: ").
bool RestoreAll(NativeA32SavestateObjects& objects, const Captures& states, std::string* message) {
    for (std::size_t i = 0; i < kNativeA32StateObjects.size(); ++i) {
        try {
            std::string reason;
            if (!objects.RestoreState(kNativeA32StateObjects[i], states[i], &reason)) {
                *message = reason.empty() ? std::string("savestate ") +
                                                NativeA32StateObjectKey(kNativeA32StateObjects[i]) + " restore failed"
                                          : reason;
                return false;
            }
        } catch (const std::exception& exception) {
            *message = std::string("savestate load failed: ") + exception.what();
            return false;
        }
    }
    return true;
}

}  // namespace

bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& state, NativeA32SavestateObjects& objects,
                        NativeA32SavestateIoResult* io, std::string* error) {
    if (io != nullptr) {
        *io = NativeA32SavestateIoResult{};
    }
    if (!objects.IsQuiescent()) {
        return Fail(error, "savestate load requires a quiescent native PICA boundary");
    }
    nlohmann::json document;
    NativeA32SavestateRuntimeState loaded;
    NativeA32SavestateIoResult read;
    if (!ReadAndCheck(path, compatibility, &document, &loaded, &read, error)) {
        return false;
    }
    const Clock::time_point restore_start = Clock::now();
    Captures rollback;
    Captures saved;
    try {
        for (std::size_t i = 0; i < kNativeA32StateObjects.size(); ++i) {
            rollback[i] = objects.CaptureState(kNativeA32StateObjects[i]);
        }
        // The sections leave the document: it is not needed after the restore, and this spares a copy
        // of guest memory while the rollback copies are held.
        for (std::size_t i = 0; i < kNativeA32StateObjects.size(); ++i) {
            saved[i] = std::move(document.at(NativeA32StateObjectKey(kNativeA32StateObjects[i])));
        }
    } catch (const std::exception& exception) {
        return Fail(error, exception.what());
    }
    document = nullptr;
    std::string message;
    if (!RestoreAll(objects, saved, &message)) {
        std::string rollback_message;
        if (!RestoreAll(objects, rollback, &rollback_message)) {
            throw std::runtime_error("savestate rollback failed after " + message + ": " + rollback_message);
        }
        return Fail(error, std::move(message));
    }
    state = std::move(loaded);
    if (io != nullptr) {
        *io = read;
        io->restore_seconds = SecondsSince(restore_start);
    }
    return true;
}

bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle& dsp, NativeA32SavestateIoResult* io,
                        std::string* error) {
    LiveNativeA32SavestateObjects objects(process, services, frontend, queue, dsp);
    return LoadNativeA32State(path, compatibility, state, objects, io, error);
}

}  // namespace WexorNativeGame
