#pragma once
// The property the lighting probe fuzz target checks, shared by the libFuzzer entry and the ordinary test
// that runs it over random inputs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lighting_probe_fuzz {

// One input: a count byte, that many 9-byte entries (an operation byte and four little-endian u16 window
// offsets that become registers), then the bytes of a 16 KiB guest window at 0x08000000, the play state
// at its start. The operations are the probe's nine entry points, a frame capture, a draw and a reset, run
// over a real guest memory. Nothing may throw or crash; every snapshot stays within its capacity; a draw's
// light slots have a known kind. Returns what broke, empty when all held.
std::string RunLightingProbeFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace lighting_probe_fuzz
