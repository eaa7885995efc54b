#pragma once
// The "pack.json" of a texture pack in Vavare's layout: reading its options and file-name table, and the
// default document written into a dump folder. A pack without a readable "pack.json" is a legacy pack
// (legacy hash, mipmaps skipped); one with a "pack.json" object uses the new hash unless it says
// otherwise. The file is outside input: it is read only up to 64 MiB and parsed with bounds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"

namespace Wexor::Renderer {

inline constexpr std::uint64_t kVavarePackJsonMaxBytes = std::uint64_t{64} << 20;

// The options of a pack without a readable "pack.json".
PackState LegacyPackState();

// Reads `path`. A missing file gives the legacy options without an error; a file that cannot be read or
// parsed sets `*error` to "unable to parse <path>: <reason>" and gives the legacy options. On success
// `*error` is left as it was.
PackState ReadPackState(const std::filesystem::path& path, std::string* error);

// The same over text already read (the fuzzer's entry); `path` only names the file in messages.
PackState ParsePackState(std::string_view text, const std::filesystem::path& path, std::string* error);

// The default dump-folder document: author, version, description and options in that order, indented
// by four spaces, no final newline.
std::string DefaultVavarePackJson(bool useNewHash);

// Writes the default document at `path` unless something exists there already (never replaced); throws
// std::runtime_error with "unable to inspect Vavare pack.json: ...", "unable to create Vavare pack.json"
// or "unable to write Vavare pack.json".
void WriteDefaultVavarePackJson(const std::filesystem::path& path, bool useNewHash);

}  // namespace Wexor::Renderer
