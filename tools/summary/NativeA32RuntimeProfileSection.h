#pragma once

// The run summary's "a32_runtime_profile" section: where the guest's time went (process runs and
// dispatches, supervisor calls by immediate, IPC requests by service name, RomFS reads, the fallback
// handler, the sampled native-candidate tiers), the GSP and PICA submission paths, the backend's geometry
// statistics, and the single-screen runtimes' counters and last states. Most counters advance only with
// "--profile-a32-runtime"; the section always has every member.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/submission/WexorPicaSubmissionRuntimeProfile.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;
struct NativeCandidateDispatchState;
struct NativeWidescreenProjectionState;

// What the section is built from: the copies taken once at its start, and the records read directly. A
// null record is reported as a fresh one.
struct NativeA32RuntimeProfileSources {
    bool enabled = false;
    WexorNativeGame::NativeA32ProcessTimingStats timing;
    WexorNativeGame::NativeA32DmrHostServices::RuntimeProfileCounters host;
    const std::map<std::string, std::uint64_t>* ipcNameCounts = nullptr;
    std::uint64_t svcEventCount = 0;
    WexorNativeGame::WexorPicaSubmissionRuntimeProfile queue;
    Frelk::NativePicaBackendStats backend;
    const NativeCandidateDispatchState* dispatch = nullptr;
    const NativeWidescreenProjectionState* projection = nullptr;
    std::vector<std::pair<const char*, std::uint64_t>> gameplayCounters;  // the gameplay runtime's, by key
    const std::string* tavikExtError = nullptr;
};

// Takes the copies in their order (process timing, host profile, queue profile under the queue's lock,
// backend statistics) and points at the rest.
NativeA32RuntimeProfileSources ReadA32RuntimeProfileSources(const NativeA32WindowSummaryInputs& inputs);

// The 163 members in the order the sources are read.
nlohmann::ordered_json BuildA32RuntimeProfileMembers(const NativeA32RuntimeProfileSources& sources);

inline constexpr std::size_t kNativeA32RuntimeProfileMembers = 163;
// The dispatcher times one candidate call in this many.
inline constexpr std::uint64_t kNativeA32RuntimeProfileSampleRate = 64;

// Reads the process timing, the host profile, the submission queue's profile (under its lock) and the
// backend statistics once, first; everything else directly. Changes nothing. A missing source gives its
// members as zeros, false, "", empty arrays or (for the last pause inputs) null.
nlohmann::ordered_json BuildA32RuntimeProfileSection(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
