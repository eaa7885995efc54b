#pragma once
// The property the interior-sun table fuzz target checks, shared by the libFuzzer entry and the ordinary
// test that runs it over corrupted fixture tables.
#include <cstddef>
#include <cstdint>
#include <string>

namespace mask_table_fuzz {

// One input: the bytes of a table. The decoder may refuse them with a std::runtime_error; nothing else may
// escape or crash, and a table it accepts must keep every entry rule, hold exactly its entries' words and
// encode back to the very same bytes. Returns what broke, empty when all held.
std::string RunMaskTableFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace mask_table_fuzz
