#pragma once
// Writes a whole configuration-like file so that readers see either the old or the new contents
// (see vuri/utils/filesystemtools/AtomicFile.h). Temporaries are named "<target>.tmp.<n>.<pid>": n
// counts the calls of this process, pid names the process, so writers in two processes never share
// one; a target that is a symbolic link has its final target replaced.
#include <filesystem>
#include <string>
#include <string_view>

namespace Vuri {

struct ConfigWriteResult {
    bool success = false;
    std::string message;  // empty on success
};

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Removes the temporaries of the file at path that an interrupted writer left behind: those whose
// process no longer runs, and those of the older form "<target>.tmp.<n>" that named no process.
// Called when the file's owner starts; a temporary of a live process is left alone.
void RemoveStaleConfigTemporaries(const std::filesystem::path& path);

}  // namespace Vuri
