#pragma once

// The names of the temporaries archive writes go through ("<name>.tmp-<pid>-<n>"), so that a write
// killed half-way leaves a file that can be told from the user's own: the next open of the archive
// sweeps those whose writer is gone, and never serves them as game files.

#include <optional>
#include <string>
#include <string_view>

namespace Vuri {

// A fresh temporary name for `name`, unique within this process.
std::string NextArchiveTemporaryName(std::string_view name);

// The writer's process id when `fileName` is one of our temporaries, else nothing.
std::optional<long long> ArchiveTemporaryWriter(std::string_view fileName);

// True when the writer of a temporary is gone (neither this process nor a running one).
bool ArchiveTemporaryWriterGone(long long writer);

}  // namespace Vuri
