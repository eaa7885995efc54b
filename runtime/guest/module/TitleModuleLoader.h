#pragma once

// Finds, loads and queries the title module. The module is looked for once per process, on the first
// query of any kind; the version-2 and version-1 descriptors are each checked once and the answers kept
// until the process ends. A module that is missing or offers nothing valid is simply absent: there is
// no message, and a start-up that needs version 2 reports that itself.

#include <cstdint>
#include <filesystem>
#include <span>

#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/module/TitleModuleAbi.h"

namespace WexorNativeGame {

// Selects the module file instead of the default one beside the executable. Throws std::runtime_error
// "Title plugin was already queried" once the module has been looked for, and "Selected title plugin is
// missing: " + path when the (absolute, normalised) path is not a regular file; the selection is kept
// even then.
void ConfigureTitlePlugin(const std::filesystem::path& path);

bool WexorWholeAotPluginV2Available();
// Whether the window session must observe guest writes for the module.
bool WexorWholeAotPluginObservesMemoryWrites();
bool WexorWholeAotPluginExecutionActive();
// Ends the module code that is running at `pc`; terminates the program when there is no version-2
// module or its observable_exit returns.
[[noreturn]] void WexorWholeAotPluginObservableExit(std::uint32_t pc, const wexor::recomp::a32::GuestState& state);
// The version-2 entry PCs, else the version-1 ones, else empty.
std::span<const std::uint32_t> WexorWholeAotEntryPoints();
bool WexorWholeAotAvailable();

// The accepted descriptors, or null; for the compiled-function tiers.
const WholeAotProgram* WexorWholeAotProgramDescriptor();
const DirectAotProgram* WexorDirectAotProgramDescriptor();

// The descriptor checks, as pure functions of the records (null is invalid).
bool IsValidWholeAotProgram(const WholeAotProgram* program);
bool IsValidDirectAotProgram(const DirectAotProgram* program);

// Ends a version-1 run that an observable exit interrupted: when the snapshot of this thread belongs to
// the exit (same pc, valid byte 1) its state replaces `state`; the snapshot is always marked invalid.
// Returns the flow the run ends with: continue at the exit's pc.
WexorWholeAotFlow FinishWholeAotObservableExit(const WexorWholeAotObservableExit& exit,
                                               wexor::recomp::a32::GuestState& state);

}  // namespace WexorNativeGame
