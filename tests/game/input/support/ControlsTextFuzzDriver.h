#pragma once
// The property the controls text fuzz target checks, shared by the libFuzzer entry and the ordinary
// test that runs it over mutated seeds.
#include <cstddef>
#include <cstdint>
#include <string>

namespace controls_fuzz {

// Parses the bytes as a controls text. Nothing may throw; a refusal must carry a message; an accepted
// text must serialise, parse back to an equal record and print the same text again. Returns what broke,
// empty when all held.
std::string RunControlsTextFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace controls_fuzz
