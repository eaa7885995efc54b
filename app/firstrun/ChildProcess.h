#pragma once
// Starting an outside program with an argument vector (never a shell line) and waiting for its end, as the
// first-run setup does for the preparation kit and the file chooser.

#include <spawn.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace WexorNativeGame {

// posix_spawnp of argv[0] (searched in PATH when it has no folder part) with the current environment:
// 0 and the child's id, or the spawn's error number (EINVAL for an empty vector).
int SpawnChildProcess(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions, pid_t& child);

// Waits for the child, retrying when a signal interrupts: its exit code, or −1 when it ended by a signal
// or the wait failed.
int32_t WaitForChildExit(pid_t child);

}  // namespace WexorNativeGame
