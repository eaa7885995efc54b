#pragma once
// The property the room data fuzz target checks, shared by the libFuzzer entry and the ordinary test that
// runs it over corrupted fixture rooms and models.
#include <cstddef>
#include <cstdint>
#include <string>

namespace room_data_fuzz {

// One input: a setup byte, then bytes that are read both as one model and as a room mapped at guest
// address 16 through a byte-vector memory bus (the header walk and the model copy from both sources).
// Nothing may throw or crash; a mesh holds at most 500,000 triangles with finite coordinates within 10^8;
// a copy holds 1 to 64 models, each starting with "qmd ". Returns what broke, empty when all held.
std::string RunRoomDataFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace room_data_fuzz
