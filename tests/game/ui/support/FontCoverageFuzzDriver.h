#pragma once
// The property the font coverage fuzz target checks, shared by the libFuzzer entry and the ordinary test
// that runs it over damaged valid font pairs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace font_coverage_fuzz {

// One input: a little-endian u16 length, that many bytes of native font file, the rest the HD file.
std::vector<std::uint8_t> JoinFontCoverageInput(const std::vector<std::uint8_t>& native,
                                                const std::vector<std::uint8_t>& hd);

// Loads the pair over an earlier coverage. Nothing may throw; a refusal must give one of the loader's
// messages and keep the earlier coverage; an accepted pair must hold HD glyphs of the scaled cell size, and
// no more expanded bytes than twice the HD file. Returns what broke, empty when all held.
std::string RunFontCoverageFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace font_coverage_fuzz
