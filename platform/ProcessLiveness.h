#pragma once
// Whether a process id still names a running process: how the writers of temporary files tell a
// temporary that some live process may still finish from one that a crashed or killed run left behind.
// A process that exists but belongs to another user counts as running.

namespace wexor::platform {

// False for ids that no process can have (zero, negative, beyond the system's range).
bool ProcessIsRunning(long long pid);

}  // namespace wexor::platform
