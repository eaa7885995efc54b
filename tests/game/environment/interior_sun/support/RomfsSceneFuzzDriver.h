#pragma once
// The property the RomFS scene index fuzz target checks, shared by the libFuzzer entry and the ordinary test
// that runs it over corrupted fixture images.
#include <cstddef>
#include <cstdint>
#include <string>

namespace romfs_scene_fuzz {

// One input: the bytes of an image, written to a temporary file and indexed; every indexed file is read
// into a file-backed memory bus and its sun header walked for every setup. The reader may refuse with a
// std::runtime_error; nothing else may escape or crash, an index holds 1 to 4,096 files lying inside the
// image, and every file read holds 144 bytes to 64 MiB that begin with "QRM" and the byte 1. Returns what
// broke, empty when all held.
std::string RunRomfsSceneFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace romfs_scene_fuzz
