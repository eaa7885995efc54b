#pragma once

// Writes interleaved 16-bit stereo PCM as a canonical WAVE file (RIFF, "fmt " chunk of 16 bytes with format 1,
// then "data"), little-endian whatever the host. The file appears whole or not at all: the bytes go to a
// temporary file beside it ("<path>.tmp.<pid>.<n>", created exclusively, so no link or file already there is
// written through), which replaces the target only once everything is written. An odd sample count (half a
// frame) and data too large for a RIFF size are refused; so is an unwritable path, and a path at which
// something other than a regular file exists (a folder, a FIFO, a device node, also through a link).

#include <cstdint>
#include <filesystem>
#include <span>

namespace WexorNativeGame {

// Throws std::runtime_error naming the path on failure.
void WriteStereoPcm16Wave(const std::filesystem::path& path, std::uint32_t sampleRate,
                          std::span<const std::int16_t> samples);

}  // namespace WexorNativeGame
