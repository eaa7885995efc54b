#pragma once
// The property the extra-animation archive fuzz target checks, shared by the libFuzzer entry and the
// ordinary test that runs it over damaged valid archives.
#include <cstddef>
#include <cstdint>
#include <string>

namespace topscreen_tavik_archive_fuzz {

// Builds an image from the bytes. Nothing may throw; a refusal must carry a message and leave the earlier
// image in place; an accepted image must be whole: page-sized, with its magic and the file's hash, and
// every slot word either 0 or the address of a "qanm" copy inside the image. Returns what broke, empty
// when all held.
std::string RunTavikArchiveFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace topscreen_tavik_archive_fuzz
