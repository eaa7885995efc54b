#pragma once
// The property check of the placement file loader over arbitrary file bytes: it never crashes, whatever
// it loads passes the structural check, and storing that placement again gives a file that loads to the
// same arrays. The test binary runs it over fixed inputs; the fuzz target over random ones.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

// Empty when the properties hold, else what broke.
std::string RunGrassPlacementFileFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace Frelk::Wexor
