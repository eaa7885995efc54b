#pragma once
// One input of the room shadow shell decoder fuzzer: the bytes are decoded for the room key and variant
// their own header names (so the fuzzer reaches past the key check). The decoder must not throw, and a
// shell it returns must be valid: it encodes back to exactly the input bytes, its digest is the stored
// checksum and its bounds enclose every position. Traps on a broken property; a crash or a sanitizer
// report is a finding.
#include <cstddef>
#include <cstdint>

namespace room_shadow_fuzz {

void RunRoomShadowShellInput(const std::uint8_t* data, std::size_t size);

}  // namespace room_shadow_fuzz
