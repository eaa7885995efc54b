#pragma once

// Encoding and decoding of MessagePack-encoded state documents. The encoder writes exactly the bytes of
// nlohmann::json::to_msgpack, into a buffer sized for the whole document beforehand, so a document that
// carries guest memory is not copied again each time a growing buffer fills up.
//
// Decoding. The JSON library reads a byte string one byte at a
// time, which makes a document carrying guest memory slow to decode; this decoder copies each byte string
// into its binary value at once. It gives exactly the value, and for input it cannot take exactly the
// error, of nlohmann::json::from_msgpack with the same arguments: whatever it does not decode completely
// (malformed or truncated input, a length beyond the bytes that are left, trailing bytes in strict mode)
// goes to the library from the start. Nesting deeper than 256 levels is refused before the library sees
// it (a parse error, or a discarded value without exceptions), since the library's descent per level
// would overflow the stack on a file of nested arrays.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

std::vector<std::uint8_t> EncodeStateMessagePack(const nlohmann::json& document);

nlohmann::json DecodeStateMessagePack(std::span<const std::uint8_t> bytes, bool strict = true,
                                      bool allow_exceptions = true);

// The decoder's own part: nothing where it hands the input to the library.
std::optional<nlohmann::json> DecodeStateMessagePackDirectly(std::span<const std::uint8_t> bytes, bool strict);

}  // namespace WexorNativeGame
