#pragma once
// Replaces a whole file so that readers see either the old or the new contents, never a mix or an
// empty file: the bytes go to a fresh temporary beside the target, created exclusively (so no other
// writer's temporary is ever reused or truncated), synced to the device, then renamed over the
// target. A target that is a symbolic link keeps the link; its final target is what gets replaced. The
// new file keeps the permission bits of the one it replaces. After the rename the folder is synced too,
// so the new name survives a power loss (a folder that cannot be synced is no failure: the file is
// already in place).
// A target that exists and is not a regular file (a folder, a FIFO, a device node, a socket; also as
// the end of a link) is never replaced: the write fails at the Replace stage, before any temporary is
// made, with an error whose message names the kind.
// Whenever the write fails the temporary is removed and the old target is left as it was.
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace Vuri {

// Sync: the temporary was written but could not be synced to the device. Replace: the target could not
// take the temporary's place (also when it is not a regular file).
enum class AtomicWriteStage { Done, Resolve, Open, Write, Sync, Replace };

struct AtomicWriteOutcome {
    AtomicWriteStage stage = AtomicWriteStage::Done;  // the step that failed; Done on success
    std::filesystem::path temporary;                  // the temporary tried last; empty before Open
    std::error_code error;

    bool Succeeded() const { return stage == AtomicWriteStage::Done; }
};

// Names a temporary for the resolved target; asked again for another name while a name is taken.
using TemporaryNamer = std::function<std::filesystem::path(const std::filesystem::path& target)>;

// How the temporary takes the final name: Replace renames over an existing file; KeepExisting publishes
// only a new name, in one step (a file that appears under the name meanwhile is never replaced), and a
// taken name fails at the Replace stage with std::errc::file_exists.
enum class AtomicPublish { Replace, KeepExisting };

AtomicWriteOutcome WriteFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                       const TemporaryNamer& nameTemporary,
                                       AtomicPublish publish = AtomicPublish::Replace);

// "<target>.tmp.<pid>.<n>", n counting up in the process: a name no other writer of this process or of
// another one takes, and whose pid tells a start-up sweep whether its writer still runs.
std::filesystem::path ProcessTemporaryName(const std::filesystem::path& target);

}  // namespace Vuri
