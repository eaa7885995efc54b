#pragma once
// The writer of the renderer's binary cache files: a header and a payload go to a temporary sibling
// with a random name ("<target>.<r1>.<r2>.tmp", drawn from /dev/urandom, so concurrent writers never
// share one), which is flushed, closed and then renamed over the target. A reader therefore sees the
// old file or the complete new one, never a half-written file. Missing parent folders are created for
// the user alone (0700).
// On failure the temporary is removed, the old target stays as it was, and the message ("empty cache
// path", "cache write failed", "cache close failed" or the file system's text) goes to `error`.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace Frelk::Renderer {

bool WriteCacheFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> header,
                              std::span<const std::uint8_t> payload, std::string* error);

}  // namespace Frelk::Renderer
