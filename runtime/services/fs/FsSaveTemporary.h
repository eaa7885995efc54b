#pragma once

// The temporary files of the save archive: ".wexor-save-<process id>-XXXXXX" in the folder of the file
// they will replace, created exclusively so that no other writer's temporary is ever reused. The process
// id in the name tells a temporary that a live process (this one or another) still works on from one
// that a crashed or killed run left behind; only the latter are stale.

#include <filesystem>
#include <string_view>

namespace WexorNativeGame {

// A new temporary in `folder`, open for reading and writing; -1 when none could be made. `created`
// receives its path.
int CreateSaveTemporary(const std::filesystem::path& folder, std::filesystem::path* created);

// The name follows the temporary pattern (with a process id, or the older one without).
bool IsSaveTemporaryName(std::string_view name);

// A temporary whose process is gone: nothing will ever commit or remove it.
bool IsStaleSaveTemporaryName(std::string_view name);

// Removes the stale temporaries anywhere below `root` (links are not followed); returns how many went.
std::size_t RemoveStaleSaveTemporaries(const std::filesystem::path& root);

}  // namespace WexorNativeGame
