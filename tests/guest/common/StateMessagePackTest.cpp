// The state-document MessagePack decoder against the JSON library's own decoder: every encoding by hand,
// a real guest memory document, and seeded truncations and byte changes of both. Whatever the input, the
// two must give the same value (same types, float bits and binary subtypes) or fail with the same
// message, in strict and lenient mode, with and without exceptions. The encoder must write the library's
// bytes, at every size class of every kind of value.

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/guest/memory/support/MemoryTestRegions.h"
#include "runtime/guest/common/StateMessagePack.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// operator== treats every NaN and every discarded value as unequal and an unsigned number as equal to the
// same signed one; this compares what the decoders actually built.
bool SameValue(const json& a, const json& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
        case json::value_t::object: {
            if (a.size() != b.size()) {
                return false;
            }
            for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
                if (left.key() != right.key() || !SameValue(left.value(), right.value())) {
                    return false;
                }
            }
            return true;
        }
        case json::value_t::array: {
            if (a.size() != b.size()) {
                return false;
            }
            for (std::size_t k = 0; k < a.size(); ++k) {
                if (!SameValue(a[k], b[k])) {
                    return false;
                }
            }
            return true;
        }
        case json::value_t::discarded:  // what a failed decode without exceptions gives; never equal to itself
            return true;
        case json::value_t::number_float:
            return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
        default:
            return a == b;
    }
}

struct Outcome {
    bool threw = false;
    std::string message;
    json value;
};

template <typename Decode>
Outcome Decoded(Decode&& decode) {
    Outcome outcome;
    try {
        outcome.value = decode();
    } catch (const json::exception& exception) {
        outcome.threw = true;
        outcome.message = exception.what();
    }
    return outcome;
}

// Both decoders in all four modes. Wherever the library decodes a value, the decoder must have decoded
// it itself (unless told that it hands such input over), or the comparison would only test the library.
::testing::AssertionResult DecodesAlike(const Bytes& bytes, bool decoded_directly = true) {
    for (const bool strict : {true, false}) {
        for (const bool allow_exceptions : {true, false}) {
            const Outcome expected = Decoded([&] { return json::from_msgpack(bytes, strict, allow_exceptions); });
            const Outcome actual = Decoded([&] { return DecodeStateMessagePack(bytes, strict, allow_exceptions); });
            if (expected.threw != actual.threw || expected.message != actual.message ||
                !SameValue(expected.value, actual.value)) {
                std::string hex;
                for (std::size_t k = 0; k < bytes.size() && k < 48; ++k) {
                    static constexpr char kDigits[] = "0123456789abcdef";
                    hex += kDigits[bytes[k] >> 4];
                    hex += kDigits[bytes[k] & 15];
                }
                return ::testing::AssertionFailure()
                       << "strict " << strict << ", exceptions " << allow_exceptions << ", " << bytes.size()
                       << " bytes " << hex << ": library "
                       << (expected.threw ? expected.message : expected.value.dump()) << ", decoder "
                       << (actual.threw ? actual.message : actual.value.dump());
            }
            if (decoded_directly && !expected.threw && !expected.value.is_discarded() &&
                !DecodeStateMessagePackDirectly(bytes, strict)) {
                return ::testing::AssertionFailure() << "strict " << strict << ", " << bytes.size()
                                                     << " bytes: the library decodes them, the decoder hands them over";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

struct EncodingCase {
    const char* name;
    Bytes bytes;
    bool decoded_directly = true;
};

Bytes Nested(std::size_t depth) {
    Bytes bytes(depth, 0x91);  // one-element arrays
    bytes.push_back(0x2A);
    return bytes;
}

TEST(StateMessagePack, EveryEncodingDecodesAsTheLibraryDecodesIt) {
    const std::vector<EncodingCase> cases = {
        {"positive fixint", {0x00}},
        {"largest positive fixint", {0x7F}},
        {"negative fixint", {0xE0}},
        {"minus one", {0xFF}},
        {"nil, false, true", {0x93, 0xC0, 0xC2, 0xC3}},
        {"never-used byte", {0xC1}},
        {"uint 8/16/32/64", {0x94, 0xCC, 0xFF, 0xCD, 0x12, 0x34, 0xCE, 0xDE, 0xAD, 0xBE,
                             0xEF, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int 8/16/32/64, positive and negative", {0x95, 0xD0, 0x05, 0xD0, 0x80, 0xD1, 0x80, 0x00, 0xD2, 0x80, 0x00,
                                                   0x00, 0x00, 0xD3, 0x80, 0,    0,    0,    0,    0,    0,    0}},
        {"float 32 with a fraction", {0xCA, 0x3F, 0xA0, 0x00, 0x01}},
        {"float 32 NaN with payload", {0xCA, 0x7F, 0x80, 0x00, 0x01}},
        {"float 64 negative zero", {0xCB, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"float 64 NaN with payload", {0xCB, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0x01}},
        {"fixstr, str 8/16/32",
         {0x94, 0xA1, 'a', 0xD9, 0x02, 'b', 'c', 0xDA, 0x00, 0x01, 'd', 0xDB, 0, 0, 0, 0x01, 'e'}},
        {"string bytes that are no UTF-8", {0xA2, 0xFF, 0xFE}},
        {"bin 8/16/32, empty ones included",
         {0x94, 0xC4, 0x00, 0xC4, 0x02, 1, 2, 0xC5, 0x00, 0x01, 3, 0xC6, 0x00, 0x00, 0x00, 0x02, 4, 5}},
        {"ext 8/16/32 keep their subtype",
         {0x93, 0xC7, 0x01, 0x05, 0xAA, 0xC8, 0x00, 0x01, 0xFF, 0xBB, 0xC9, 0, 0, 0, 0, 0x7F}},
        {"fixext 1/2/4/8/16",
         {0x95, 0xD4, 0x01, 0xAA, 0xD5, 0x02, 1, 2, 0xD6, 0x03, 1, 2, 3, 4, 0xD7, 0x04, 1,  2,  3,  4,  5,
          6,    7,    8,    0xD8, 0x80, 1,    2, 3, 4,    5,    6, 7, 8, 9, 10,   11,   12, 13, 14, 15, 16}},
        {"array 16/32", {0x92, 0xDC, 0x00, 0x01, 0xC0, 0xDD, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02}},
        {"map 16/32 with str 8 keys",
         {0x92, 0xDE, 0x00, 0x01, 0xD9, 0x01, 'k', 0x01, 0xDF, 0, 0, 0, 0x01, 0xA1, 'k', 0x02}},
        {"a repeated key keeps its last value", {0x82, 0xA1, 'k', 0x91, 0x01, 0xA1, 'k', 0x81, 0xA1, 'j', 0xC3}},
        {"a key that is no string", {0x81, 0x01, 0x02}},
        {"a key cut off", {0x81, 0xA3, 'k'}},
        {"an empty input", {}},
        {"a trailing byte", {0x01, 0x02}},
        {"an array longer than the input", {0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"a map longer than the input", {0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA1, 'k', 0x01}},
        {"a byte string longer than the input", {0xC6, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}},
        {"a string longer than the input", {0xDB, 0x00, 0x00, 0x10, 0x00, 'a'}},
        {"a length cut off", {0xC5, 0x01}},
        {"an extension without its subtype", {0xD4}},
        {"a number cut off", {0xCF, 0x01, 0x02}},
        {"nesting as deep as the decoder follows", Nested(256)},
    };
    for (const EncodingCase& c : cases) {
        EXPECT_TRUE(DecodesAlike(c.bytes, c.decoded_directly)) << c.name;
    }
}

// Nesting past the decoder's depth is refused before the library, which would descend once per level and
// overflow the stack long before 200,000 levels; also where a container's length already runs past the
// input and only the library would walk on into the nesting behind it.
TEST(StateMessagePack, NestingPastTheBoundIsRefusedBeforeTheLibrarySeesIt) {
    Bytes past_a_long_array = {0xDD, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes deep = Nested(200000);
    past_a_long_array.insert(past_a_long_array.end(), deep.begin(), deep.end());
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"one level past", Nested(257)},
        {"200,000 levels", deep},
        {"behind an array longer than the input", past_a_long_array},
        {"maps of maps",
         [] {
             Bytes bytes;
             for (int level = 0; level < 100000; ++level) {
                 bytes.insert(bytes.end(), {0x81, 0xA1, 'k'});
             }
             bytes.push_back(0xC0);
             return bytes;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        try {
            (void)DecodeStateMessagePack(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const json::parse_error& error) {
            EXPECT_NE(std::string(error.what()).find("nesting deeper than 256 levels"), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(DecodeStateMessagePack(bytes, true, false).is_discarded());
    }
    // Up to the bound the value decodes as the library decodes it.
    EXPECT_EQ(DecodeStateMessagePack(Nested(256)), json::from_msgpack(Nested(256)));
}

Bytes MemoryDocument() {
    NativeA32Memory memory;
    test::MapRegions(memory, {{"code", 0x00100000, 0x200, false, true}, {"data", 0x00200000, 0x300, true, false}});
    EXPECT_TRUE(memory.Write32(0x00200010, 0xDEADBEEF));
    json document = memory.CaptureState();
    // A few values of the kinds a state document does not carry itself, so the mutations reach them too.
    document["extra"] = {{"negative", -5}, {"float", 1.5}, {"null", nullptr}, {"text", "abc"}};
    return json::to_msgpack(document);
}

TEST(StateMessagePack, AMemoryDocumentAndItsDamagedCopiesDecodeAsTheLibraryDecodesThem) {
    const Bytes good = MemoryDocument();
    ASSERT_TRUE(DecodesAlike(good));
    ASSERT_TRUE(SameValue(DecodeStateMessagePack(good), json::from_msgpack(good)));

    // Every truncation, and the document with one byte too many.
    for (std::size_t size = 0; size < good.size(); ++size) {
        ASSERT_TRUE(DecodesAlike(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))))
            << "cut to " << size;
    }
    Bytes longer = good;
    longer.push_back(0xC0);
    EXPECT_TRUE(DecodesAlike(longer));

    // Seeded byte changes: type bytes, lengths and contents alike.
    std::mt19937 rng(0x57A7E);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = good;
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = rng() % damaged.size();
            damaged[at] = rng() % 2 == 0 ? static_cast<std::uint8_t>(rng()) : damaged[at] ^ (1u << (rng() % 8));
        }
        ASSERT_TRUE(DecodesAlike(damaged)) << "round " << round;
    }
}

// Within its bounds the bounded decoder gives the library's strict value, or its parse error for malformed
// input (the fallback is the library's own SAX parser); it follows nesting to its own bound, past the
// unbounded decoder's 256 levels, and the memory document with its damaged copies decodes alike too.
TEST(StateMessagePack, BoundedDecodingGivesTheLibrarysValueWithinTheBounds) {
    const StateMessagePackBounds bounds{512, std::size_t{1} << 24};
    std::vector<Bytes> inputs = {
        {0x94, 0xCC, 0xFF, 0xCD, 0x12, 0x34, 0xCE, 0xDE, 0xAD, 0xBE, 0xEF, 0xCF, 1, 2, 3, 4, 5, 6, 7, 8},
        {0x93, 0xC4, 0x02, 1, 2, 0xC7, 0x01, 0x05, 0xAA, 0xCB, 0x80, 0, 0, 0, 0, 0, 0, 0},
        {0x82, 0xA1, 'k', 0x91, 0x01, 0xA1, 'k', 0x81, 0xA1, 'j', 0xC3},
        {0x81, 0x01, 0x02},
        {0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
        {0xDB, 0x00, 0x00, 0x10, 0x00, 'a'},
        {0x01, 0x02},
        {},
        {0xC1},
        Nested(256),
        Nested(512),
    };
    const Bytes good = MemoryDocument();
    inputs.push_back(good);
    std::mt19937 rng(0xB0B);
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = good;
        damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        inputs.push_back(std::move(damaged));
    }
    for (const Bytes& bytes : inputs) {
        const Outcome expected = Decoded([&] { return json::from_msgpack(bytes); });
        const Outcome actual = Decoded([&] { return DecodeStateMessagePack(bytes, bounds); });
        EXPECT_EQ(expected.threw, actual.threw) << bytes.size() << " bytes";
        EXPECT_EQ(expected.message, actual.message) << bytes.size() << " bytes";
        EXPECT_TRUE(SameValue(expected.value, actual.value)) << bytes.size() << " bytes";
    }
}

// Beyond a bound the decode ends with the bound's text before the document is built: a declared count
// beyond the values left fails before its elements are read or room is reserved for them. The last two
// are the file-borne faults: nesting that would overflow the stack, and a run of one-byte values that
// would build tens of millions of nodes (a billion, in a 1 GiB payload).
TEST(StateMessagePack, BoundedDecodingStopsAtTheBounds) {
    const StateMessagePackBounds small{3, 10};
    const StateMessagePackBounds engine{512, std::size_t{1} << 24};
    const auto run_of = [](std::uint32_t count) {
        Bytes bytes = {0xDD, static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                       static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
        bytes.resize(bytes.size() + count, 0x00);
        return bytes;
    };
    const auto map_of = [](std::uint8_t members) {
        Bytes bytes = {static_cast<std::uint8_t>(0x80 | members)};
        for (std::uint8_t k = 0; k < members; ++k) {
            bytes.insert(bytes.end(), {0xA1, static_cast<std::uint8_t>('a' + k), 0xC0});
        }
        return bytes;
    };
    const std::string too_deep_3 = "MessagePack document nests deeper than 3 levels";
    const std::string too_many_10 = "MessagePack document holds more than 10 values";
    const struct {
        const char* name;
        Bytes bytes;
        StateMessagePackBounds bounds;
        std::string message;  // empty: decodes
    } cases[] = {
        {"nesting at the depth bound", Nested(3), small, ""},
        {"one level deeper", Nested(4), small, too_deep_3},
        {"maps one level deeper", {0x81, 0xA1, 'k', 0x81, 0xA1, 'k', 0x81, 0xA1, 'k', 0x91, 0x00}, small, too_deep_3},
        {"ten values, the array among them", run_of(9), small, ""},
        {"eleven values", run_of(10), small, too_many_10},
        {"a map's members count, its keys do not", map_of(9), small, ""},
        {"one member more", map_of(10), small, too_many_10},
        {"values spread over small arrays", {0x93, 0x93, 0, 0, 0, 0x93, 0, 0, 0, 0x92, 0, 0}, small, too_many_10},
        {"a declared count beyond the values left", run_of(4096), small, too_many_10},
        {"2,000,000 nested one-element arrays", Nested(2000000), engine,
         "MessagePack document nests deeper than 512 levels"},
        {"a run of 2^25 one-byte values", run_of(std::uint32_t{1} << 25), engine,
         "MessagePack document holds more than 16777216 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const json value = DecodeStateMessagePack(c.bytes, c.bounds);
            EXPECT_TRUE(c.message.empty()) << "decoded";
            EXPECT_TRUE(SameValue(value, json::from_msgpack(c.bytes)));
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// The byte bound counts what the decoded document takes, as StateMessagePackMemoryBytes counts it: a
// document decodes with exactly that many bytes allowed and is refused with one fewer, by the decoder and
// by the walk alike. Small values take many times their encoding: a string's object, a member's node.
TEST(StateMessagePack, TheByteBoundCountsWhatTheDocumentTakes) {
    const json documents[] = {
        json::from_msgpack(MemoryDocument()),
        json::array({"", "", "", json::binary({1, 2}), json::array(), json::object()}),
        json{{"a", {{"b", {{"c", "a string longer than its object's own storage"}}}}}},
        json(std::string(1000, 'x')),
        json(7u),
    };
    for (const json& document : documents) {
        SCOPED_TRACE(document.dump().substr(0, 60));
        const Bytes bytes = json::to_msgpack(document);
        const std::size_t takes = StateMessagePackMemoryBytes(document);
        const StateMessagePackBounds exact{512, std::size_t{1} << 24, takes};
        const StateMessagePackBounds short_of{512, std::size_t{1} << 24, takes - 1};
        EXPECT_TRUE(SameValue(DecodeStateMessagePack(bytes, exact), document));
        EXPECT_TRUE(PeekStateMessagePackMembers(bytes, exact, {}).has_value());
        const std::string refused =
            "MessagePack document needs more than " + std::to_string(takes - 1) + " bytes of memory";
        for (const auto& decode : {std::function<void()>([&] { DecodeStateMessagePack(bytes, short_of); }),
                                   std::function<void()>([&] { PeekStateMessagePackMembers(bytes, short_of, {}); })}) {
            try {
                decode();
                ADD_FAILURE() << "decoded with a byte short";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), refused);
            }
        }
    }
    // Empty strings: one byte each in MessagePack, tens in memory.
    EXPECT_GT(StateMessagePackMemoryBytes(json::array({"", "", "", ""})), 4 * 40u);
}

// The walk of PeekStateMessagePackMembers stops where the bounded decoder stops: malformed input gives
// nothing (the decoder words it), a bound the decoder's text, and a whole document the members asked for
// as the decoder decodes them, or null for a document that is no map.
TEST(StateMessagePack, TheWalkAgreesWithTheBoundedDecoder) {
    const StateMessagePackBounds small{3, 10};
    const StateMessagePackBounds engine{512, std::size_t{1} << 24, std::size_t{1} << 20};
    std::vector<Bytes> inputs = {
        {0x82, 0xA1, 'k', 0x91, 0x01, 0xA1, 'k', 0x81, 0xA1, 'j', 0xC3},  // a repeated key keeps its last value
        {0x81, 0x01, 0x02},
        {0x83, 0xA6, 'f', 'o', 'r', 'm', 'a', 't', 0xA1, 'x', 0xA1, 'z', 0x90, 0xA1, 'a', 0xC4, 0x01, 0x05},
        {0x81, 0xA6, 'f', 'o', 'r', 'm', 'a', 't', 0xC7, 0x02, 0x09, 0xAA, 0xBB},
        {0x93, 0x01, 0x02, 0x03},
        {0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
        {0x01, 0x02},
        {},
        {0xC1},
        Nested(4),
        Nested(600),
    };
    const Bytes good = MemoryDocument();
    inputs.push_back(good);
    std::mt19937 rng(0x5EED);
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = good;
        damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        if (round % 3 == 0) {
            damaged.resize(rng() % damaged.size());
        }
        inputs.push_back(std::move(damaged));
    }
    for (const StateMessagePackBounds& bounds : {small, engine}) {
        for (const Bytes& bytes : inputs) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, depth " + std::to_string(bounds.max_depth));
            std::optional<json> decoded;
            std::string decode_bound;
            bool decode_malformed = false;
            try {
                decoded = DecodeStateMessagePack(bytes, bounds);
            } catch (const json::exception&) {
                decode_malformed = true;
            } catch (const std::runtime_error& error) {
                decode_bound = error.what();
            }
            std::optional<json> peeked;
            std::string peek_bound;
            try {
                peeked = PeekStateMessagePackMembers(bytes, bounds, {"format", "k", "regions"});
            } catch (const std::runtime_error& error) {
                peek_bound = error.what();
            }
            EXPECT_EQ(peek_bound, decode_bound);
            if (!decode_bound.empty()) {
                continue;
            }
            ASSERT_EQ(peeked.has_value(), !decode_malformed);
            if (decoded) {
                json expected = nullptr;
                if (decoded->is_object()) {
                    expected = json::object();
                    for (const char* name : {"format", "k", "regions"}) {
                        if (decoded->contains(name)) {
                            expected[name] = decoded->at(name);
                        }
                    }
                }
                EXPECT_TRUE(SameValue(*peeked, expected)) << peeked->dump() << " against " << expected.dump();
            }
        }
    }
}

TEST(StateMessagePack, TheEncoderWritesTheLibrarysBytes) {
    json document = json::from_msgpack(MemoryDocument());
    // Every length class: fix, 8, 16 and 32 bits (strings, byte strings, arrays, objects).
    for (const std::size_t size : {0u, 31u, 32u, 255u, 256u, 65535u, 65536u}) {
        const std::string key = "size " + std::to_string(size);
        document["strings"][key] = std::string(size, 'x');
        document["bytes"][key] = json::binary(std::vector<std::uint8_t>(size, 0xA5));
        document["bytes with subtype"][key] = json::binary(std::vector<std::uint8_t>(size, 0x5A), 7);
        document["arrays"][key] = json::array();
        for (std::size_t k = 0; k < size && k < 70000; ++k) {
            document["arrays"][key].push_back(k % 3 == 0 ? json(k) : json(-static_cast<std::int64_t>(k)));
        }
    }
    json wide = json::object();
    for (int k = 0; k < 70000; ++k) {
        wide[std::to_string(k)] = k % 2 == 0;
    }
    document["wide object"] = std::move(wide);
    document["numbers"] = {0,      127,           128,
                           65535,  65536,         4294967296ull,
                           -1,     -32,           -33,
                           -32769, -2147483649ll, 1.5,
                           -0.0,   1e300,         std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(EncodeStateMessagePack(document), json::to_msgpack(document));
    EXPECT_EQ(EncodeStateMessagePack(json(nullptr)), json::to_msgpack(json(nullptr)));
}

}  // namespace
