#pragma once

// Writes interleaved 16-bit stereo PCM as a canonical WAVE file (RIFF, "fmt " chunk of 16 bytes with format 1,
// then "data"), little-endian whatever the host. The file appears whole or not at all: the bytes go to a
// temporary file beside it ("<path>.tmp.<pid>.<n>", created exclusively, so no link or file already there is
// written through), which replaces the target only once everything is written. A sample rate of 0, data too
// large for a RIFF size and an odd sample count (half a frame) are refused before anything is created; so is
// an unwritable path, and a path at which something other than a regular file exists (a folder, a FIFO, a
// device node, also through a link). Missing folders of the path are made.

#include <cstdint>
#include <filesystem>
#include <span>

namespace WexorNativeGame {

// Throws std::runtime_error on failure (naming the path when the file could not be made or written), and
// the file-system library's error when a folder cannot be made.
void WriteStereoPcm16Wave(const std::filesystem::path& path, std::uint32_t sampleRate,
                          std::span<const std::int16_t> samples);

}  // namespace WexorNativeGame
