#pragma once
// Moves a file to a new name only when nothing exists under that name yet, in one step: a file that
// appears at the new name meanwhile is never replaced. Linux uses renameat2 with RENAME_NOREPLACE,
// macOS renameatx_np with RENAME_EXCL; a file system without such a rename gets a hard link to the
// new name followed by the removal of the old one, which refuses an existing name just the same.
#include <filesystem>
#include <system_error>

namespace wexor::platform {

// False with `error` set when the move did not happen; an existing target gives
// std::errc::file_exists and is left as it was.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

}  // namespace wexor::platform
