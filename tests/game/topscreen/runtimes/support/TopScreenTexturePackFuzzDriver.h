#pragma once
// The property the texture override pack fuzz target checks, shared by the libFuzzer entry and the ordinary
// test that runs it over damaged valid packs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace topscreen_texture_pack_fuzz {

// Parses the bytes as a pack over a pack that already holds records. Nothing may throw; a refusal must carry
// a message and leave the earlier records in place; an accepted pack must hold records whose stored hashes
// match their bytes. Returns what broke, empty when all held.
std::string RunTexturePackFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace topscreen_texture_pack_fuzz
