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
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

std::vector<std::uint8_t> EncodeStateMessagePack(const nlohmann::json& document);

nlohmann::json DecodeStateMessagePack(std::span<const std::uint8_t> bytes, bool strict = true,
                                      bool allow_exceptions = true);

// Depth counts the containers around a value; every value counts once, containers included, keys not.
// Bytes are what the decoded document takes in memory, as StateMessagePackMemoryBytes counts them: a
// value's node, a container's, a member's key and node, a string's or byte string's object and contents.
// A document of small values takes tens of times its encoded size, so the value count alone would let
// a few megabytes of MessagePack cost gigabytes.
struct StateMessagePackBounds {
    int max_depth = 0;
    std::size_t max_values = 0;
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
};

// Decodes the whole buffer as one value within the bounds. Throws the library's parse error for
// malformed input and std::runtime_error naming the bound ("MessagePack document nests deeper than N
// levels", "MessagePack document holds more than N values", "MessagePack document needs more than N bytes
// of memory") for a document beyond one.
nlohmann::json DecodeStateMessagePack(std::span<const std::uint8_t> bytes, const StateMessagePackBounds& bounds);

// Checks the whole buffer against the bounds without building any of it (throwing as the decoder above
// does for a document beyond a bound), then decodes only the members named in `names` of its top-level
// map: an object of those present (a repeated key keeps its last value), or null when the top-level value
// is no map. Nothing when the bytes are not exactly one well-formed value: the decoder words that. So a
// document can be refused by its first members before the rest of it costs any memory.
std::optional<nlohmann::json> PeekStateMessagePackMembers(std::span<const std::uint8_t> bytes,
                                                          const StateMessagePackBounds& bounds,
                                                          std::initializer_list<std::string_view> names);

// What the document takes in memory as the bounds count it.
std::size_t StateMessagePackMemoryBytes(const nlohmann::json& document);

// The decoder's own part: nothing where it hands the input to the library.
std::optional<nlohmann::json> DecodeStateMessagePackDirectly(std::span<const std::uint8_t> bytes, bool strict);

}  // namespace WexorNativeGame
