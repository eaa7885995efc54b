#pragma once
// Keeps a user's file that could not be parsed out of the way of the next write, so that writing
// defaults in its place never destroys it: the file is renamed within its folder to
// "<name>.corrupt-<UTC time>" (time as 20240131T235959Z; "-2", "-3", ... appended while that name is
// taken). A path that is a symbolic link has its final target moved; the link stays.
#include <filesystem>
#include <system_error>

namespace Vuri {

// The new path of the file, or an empty path with the reason in error (no_such_file_or_directory when
// there was no file to keep).
std::filesystem::path MoveCorruptFileAside(const std::filesystem::path& path, std::error_code& error);

}  // namespace Vuri
