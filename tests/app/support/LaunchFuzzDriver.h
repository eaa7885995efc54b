#pragma once
// The launch profile loader and the game-language detection under arbitrary file contents, for the
// libFuzzer targets and for a short deterministic run inside the ordinary tests. Each run writes the input
// to a file of its own and reads it back through the unit under test.
#include <cstddef>
#include <cstdint>
#include <string>

namespace launch_fuzz {

// The profile loader either returns at least one argument, none of them "--launch-profile", or throws an
// exception of the standard hierarchy. Returns an empty text when that holds, else what broke.
std::string RunLaunchProfileFuzzInput(const uint8_t* data, size_t size);

// The detection either returns languages of distinct codes from the table or throws std::runtime_error.
std::string RunGameLanguageFuzzInput(const uint8_t* data, size_t size);

}  // namespace launch_fuzz
