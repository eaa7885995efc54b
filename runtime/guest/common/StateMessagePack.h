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
//
// Bounded decoding, for documents read from files: the reader also counts values and depth against the
// given bounds, and what it cannot take goes to the library's SAX parser with a builder that checks the
// same bounds, never to the unbounded from_msgpack. A document beyond a bound is refused before it is
// built (an array's declared count is checked against the values left before anything is reserved), so a
// small compressed file cannot expand into a billion nodes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

std::vector<std::uint8_t> EncodeStateMessagePack(const nlohmann::json& document);

nlohmann::json DecodeStateMessagePack(std::span<const std::uint8_t> bytes, bool strict = true,
                                      bool allow_exceptions = true);

// Depth counts the containers around a value; every value counts once, containers included, keys not.
struct StateMessagePackBounds {
    int max_depth = 0;
    std::size_t max_values = 0;
};

// Decodes the whole buffer as one value within the bounds. Throws the library's parse error for
// malformed input and std::runtime_error naming the bound ("MessagePack document nests deeper than N
// levels", "MessagePack document holds more than N values") for a document beyond one.
nlohmann::json DecodeStateMessagePack(std::span<const std::uint8_t> bytes, const StateMessagePackBounds& bounds);

// The decoder's own part: nothing where it hands the input to the library.
std::optional<nlohmann::json> DecodeStateMessagePackDirectly(std::span<const std::uint8_t> bytes, bool strict);

}  // namespace WexorNativeGame
