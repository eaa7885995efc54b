// The title-module loader: finding the module, checking its descriptors and keeping the answers.

#include "runtime/guest/module/TitleModuleLoader.h"

#include <dlfcn.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/ExecutablePath.h"

namespace WexorNativeGame {

// The module binds to these by name; they live in the executable, which exports its symbols.
thread_local bool gWexorWholeAotExecutionActive = false;
thread_local WexorWholeAotObservableExitSnapshot gWexorWholeAotObservableExitSnapshot{};

namespace {

// Set when the module is first looked for and never cleared; from then on ConfigureTitlePlugin
// refuses a new path.
std::atomic<bool> gModuleLookedFor{false};
std::mutex gSelectionMutex;
// Guarded by gSelectionMutex; without a value, the module beside the executable is used.
std::optional<std::filesystem::path> gSelectedModule;

// Resolves symbolic links first, so the module is looked for beside the real executable. An
// unknown executable path gives an empty path, which OpenModule treats as no module.
std::filesystem::path DefaultModulePath() {
    const std::string executable = wexor::platform::ExecutablePath();
    if (executable.empty()) {
        return {};
    }
    return std::filesystem::weakly_canonical(executable).parent_path() / kTitleModuleFileName;
}

// Turns every failure, exceptions included, into null. An exception escaping from here would leave
// the static in Module uninitialised, and the next call would try again.
void* OpenModule() {
    gModuleLookedFor.store(true);
    try {
        std::filesystem::path path;
        {
            std::lock_guard lock(gSelectionMutex);
            if (gSelectedModule) {
                // Copied under the lock so that dlopen, which runs the library's initialisers, is
                // called without holding it.
                path = *gSelectedModule;
            }
        }
        if (path.empty()) {
            path = DefaultModulePath();
        }
        if (path.empty()) {
            return nullptr;
        }
        // RTLD_NOW makes an unresolved symbol fail the load here instead of in the middle of a
        // run.
        return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    } catch (...) {
        return nullptr;
    }
}

// The load is tried once per process, and a failure is kept as well. The handle is never closed,
// which keeps the descriptors and entry tables valid.
void* Module() {
    static void* const handle = OpenModule();
    return handle;
}

template <typename Query>
Query FindQuery(const char* symbol) {
    void* module = Module();
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Query>(dlsym(module, symbol));
}

// Equal neighbours fail too: 0x100, 0x104, 0x104 is rejected. Lists of zero or one entry pass, so
// callers check for an empty list themselves.
bool StrictlyIncreasing(const std::uint32_t* pcs, std::uint64_t count) {
    for (std::uint64_t i = 1; i < count; ++i) {
        if (pcs[i - 1] >= pcs[i]) {
            return false;
        }
    }
    return true;
}

// A descriptor that fails validation is treated just like a missing module.
const WholeAotProgram* QueryWholeAotProgram() {
    const auto query = FindQuery<WholeAotQueryFunction>(kWholeAotQuerySymbol);
    if (query == nullptr) {
        return nullptr;
    }
    const WholeAotProgram* program = query(kWholeAotAbiVersion);
    return IsValidWholeAotProgram(program) ? program : nullptr;
}

const DirectAotProgram* QueryDirectAotProgram() {
    const auto query = FindQuery<DirectAotQueryFunction>(kDirectAotQuerySymbol);
    if (query == nullptr) {
        return nullptr;
    }
    const DirectAotProgram* program = query(kDirectAotAbiVersion);
    return IsValidDirectAotProgram(program) ? program : nullptr;
}

}  // namespace

// A size above the minimum is accepted. The walk over the entry PCs comes last, once the pointer
// and count have been checked.
bool IsValidWholeAotProgram(const WholeAotProgram* program) {
    // The size is checked before any field beyond it is read.
    return program != nullptr && program->abi_version == kWholeAotAbiVersion && program->size >= kWholeAotMinimumSize &&
           program->entry_pcs != nullptr && program->entry_count != 0 && program->execute != nullptr &&
           program->execution_active != nullptr && program->observable_exit != nullptr &&
           program->write_observation == kWholeAotWriteObservation &&
           StrictlyIncreasing(program->entry_pcs, program->entry_count);
}

bool IsValidDirectAotProgram(const DirectAotProgram* program) {
    if (program == nullptr || program->abi_version != kDirectAotAbiVersion || program->size < kDirectAotMinimumSize ||
        program->entry_pcs == nullptr || program->block_indices == nullptr || program->entry_count == 0 ||
        program->blocks == nullptr || program->block_count == 0) {
        return false;
    }
    for (std::uint64_t i = 0; i < program->entry_count; ++i) {
        // Keeps blocks[block_indices[i]] inside the array: with 3 blocks, index 3 is rejected. The
        // block pointers themselves are not checked and may be null.
        if (program->block_indices[i] >= program->block_count) {
            return false;
        }
    }
    return StrictlyIncreasing(program->entry_pcs, program->entry_count);
}

// Must be called before anything asks for a descriptor, because the first query fixes the module
// for the whole process.
void ConfigureTitlePlugin(const std::filesystem::path& path) {
    if (gModuleLookedFor.load()) {
        throw std::runtime_error("Title plugin was already queried");
    }
    // Made absolute now, so a later change of working directory does not alter which file is
    // loaded.
    const std::filesystem::path selected = std::filesystem::absolute(path).lexically_normal();
    {
        std::lock_guard lock(gSelectionMutex);
        // Stored before the file is checked, so after the exception below the selection still
        // names this path, not the default.
        gSelectedModule = selected;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(selected, error)) {
        throw std::runtime_error("Selected title plugin is missing: " + selected.string());
    }
}

namespace {

// The one query of the module's whole-program descriptor, inlined into the execution query below, which
// the block-entry policy asks at every filtered block entry.
inline const WholeAotProgram* WholeAotProgramOnce() {
    static const WholeAotProgram* const program = QueryWholeAotProgram();
    return program;
}

}  // namespace

const WholeAotProgram* WexorWholeAotProgramDescriptor() {
    return WholeAotProgramOnce();
}

const DirectAotProgram* WexorDirectAotProgramDescriptor() {
    static const DirectAotProgram* const program = QueryDirectAotProgram();
    return program;
}

bool WexorWholeAotPluginV2Available() {
    return WexorWholeAotProgramDescriptor() != nullptr;
}

// A whole program decides the answer when there is one; otherwise the presence of a valid direct
// program is enough.
bool WexorWholeAotPluginObservesMemoryWrites() {
    if (const WholeAotProgram* program = WexorWholeAotProgramDescriptor()) {
        return program->size >= kWholeAotMinimumSize && program->write_observation == kWholeAotWriteObservation;
    }
    return WexorDirectAotProgramDescriptor() != nullptr;
}

bool WexorWholeAotPluginExecutionActive() {
    const WholeAotProgram* program = WholeAotProgramOnce();
    return program != nullptr && program->execution_active();
}

// Does not return to the caller: the module's hook leaves by throwing, and std::terminate covers
// both a missing program and a hook that comes back.
void WexorWholeAotPluginObservableExit(std::uint32_t pc, const wexor::recomp::a32::GuestState& state) {
    if (const WholeAotProgram* program = WexorWholeAotProgramDescriptor()) {
        program->observable_exit(pc, state);
    }
    std::terminate();
}

// Prefers the whole program's list to the direct one. The span points into the module's own table,
// without a copy, and is empty when neither descriptor is valid.
std::span<const std::uint32_t> WexorWholeAotEntryPoints() {
    if (const WholeAotProgram* program = WexorWholeAotProgramDescriptor()) {
        return {program->entry_pcs, static_cast<std::size_t>(program->entry_count)};
    }
    if (const DirectAotProgram* program = WexorDirectAotProgramDescriptor()) {
        return {program->entry_pcs, static_cast<std::size_t>(program->entry_count)};
    }
    return {};
}

bool WexorWholeAotAvailable() {
    return !WexorWholeAotEntryPoints().empty();
}

// Turns a caught exit into a flow that goes on at the exit PC, with detail left at zero.
WexorWholeAotFlow FinishWholeAotObservableExit(const WexorWholeAotObservableExit& exit,
                                               wexor::recomp::a32::GuestState& state) {
    WexorWholeAotObservableExitSnapshot& snapshot = gWexorWholeAotObservableExitSnapshot;
    // The snapshot is used only if it was marked valid for this same PC; otherwise the caller's
    // state stays as it is.
    if (snapshot.pc == exit.pc && snapshot.valid == 1) {
        state = snapshot.state;
    }
    // Cleared even when unused, so an old snapshot cannot be applied to a later exit at the same
    // PC.
    snapshot.valid = 0;
    WexorWholeAotFlow flow{};
    flow.kind = static_cast<std::uint8_t>(WexorWholeAotFlowKind::Continue);
    flow.pc = exit.pc;
    return flow;
}

}  // namespace WexorNativeGame
