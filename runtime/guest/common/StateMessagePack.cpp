// MessagePack decoding that hands everything it cannot take to the JSON library: the values it builds
// are the ones the library's DOM builder makes (unsigned and signed integers as the encoding says,
// single-precision floats widened, byte strings as binary values, extension types with their subtype,
// a repeated object key keeping its last value), so a document decodes the same whichever of the two
// reads it.

#include "runtime/guest/common/StateMessagePack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/LargePageAdvice.h"
#include "platform/json/BoundedDocumentBuilder.h"

namespace WexorNativeGame {

namespace {

using json = nlohmann::json;

// Deeper nesting than any state document has. Beyond it a document is refused before the library sees
// it: the library descends once per level on the stack, so a file of nested arrays would overflow it.
constexpr int kMaxDepth = 256;

// Whether the library, reading the value at the start of the bytes, would descend more than `limit` levels:
// the same walk, element by element up to where the input ends or breaks, without recursion.
bool NestsDeeperThan(std::span<const std::uint8_t> bytes, std::size_t limit) {
    std::vector<std::uint64_t> open;  // the values still to come in each container entered
    std::size_t at = 0;
    const auto wide = [&](std::size_t width, std::uint64_t* value) {
        if (bytes.size() - at < width) {
            return false;
        }
        *value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            *value = *value << 8 | bytes[at + i];
        }
        at += width;
        return true;
    };
    const auto skip = [&](std::uint64_t count) {
        if (bytes.size() - at < count) {
            return false;
        }
        at += static_cast<std::size_t>(count);
        return true;
    };
    while (at < bytes.size()) {
        const std::uint8_t type = bytes[at++];
        std::uint64_t length = 0;
        std::uint64_t children = 0;
        bool container = false;
        bool complete = true;
        if (type <= 0x7F || type >= 0xE0 || type == 0xC0 || type == 0xC2 || type == 0xC3) {
        } else if (type <= 0x8F || (type >= 0xDE && type <= 0xDF)) {
            container = true;
            complete = type <= 0x8F ? (length = type & 0x0Fu, true) : wide(type == 0xDE ? 2 : 4, &length);
            children = 2 * length;
        } else if (type <= 0x9F || (type >= 0xDC && type <= 0xDD)) {
            container = true;
            complete = type <= 0x9F ? (length = type & 0x0Fu, true) : wide(type == 0xDC ? 2 : 4, &length);
            children = length;
        } else if (type <= 0xBF) {
            complete = skip(type & 0x1Fu);
        } else if (type >= 0xC4 && type <= 0xC6) {
            complete = wide(std::size_t{1} << (type - 0xC4), &length) && skip(length);
        } else if (type >= 0xC7 && type <= 0xC9) {
            complete = wide(std::size_t{1} << (type - 0xC7), &length) && skip(length + 1);
        } else if (type >= 0xCA && type <= 0xCB) {
            complete = skip(type == 0xCA ? 4 : 8);
        } else if (type >= 0xCC && type <= 0xD3) {
            complete = skip(std::uint64_t{1} << ((type - 0xCC) & 3u));
        } else if (type >= 0xD4 && type <= 0xD8) {
            complete = skip((std::uint64_t{1} << (type - 0xD4)) + 1);
        } else if (type >= 0xD9 && type <= 0xDB) {
            complete = wide(std::size_t{1} << (type - 0xD9), &length) && skip(length);
        } else {
            return false;  // 0xC1: the library stops here
        }
        if (!complete) {
            return false;
        }
        if (container && children > 0) {
            if (open.size() >= limit) {
                return true;
            }
            open.push_back(children);
            continue;
        }
        // A value ended: so does every container it completes.
        while (!open.empty() && --open.back() == 0) {
            open.pop_back();
        }
        if (open.empty()) {
            return false;
        }
    }
    return false;
}

// Which bound a bounded decode stopped at.
enum class BoundFault : std::uint8_t { None, TooDeep, TooMany, TooLarge };

std::string BoundText(BoundFault fault, const StateMessagePackBounds& bounds) {
    switch (fault) {
        case BoundFault::TooDeep:
            return "MessagePack document nests deeper than " + std::to_string(bounds.max_depth) + " levels";
        case BoundFault::TooMany:
            return "MessagePack document holds more than " + std::to_string(bounds.max_values) + " values";
        default:
            return "MessagePack document needs more than " + std::to_string(bounds.max_bytes) + " bytes of memory";
    }
}

// What the parts of a decoded document take in memory, as the byte bound counts them (the allocator's
// own overheads aside): every value's node, wherever it lies; a container's own object, and an array's
// element storage, reserved for its declared count; a member's tree node (three links and a colour) with
// its key; a string's or byte string's object with its bytes.
constexpr std::size_t kValueBytes = sizeof(json);
constexpr std::size_t kArrayBytes = sizeof(json::array_t);
constexpr std::size_t kObjectBytes = sizeof(json::object_t);
constexpr std::size_t kMemberBytes = 4 * sizeof(void*) + sizeof(json::string_t);
constexpr std::size_t kStringBytes = sizeof(json::string_t);
constexpr std::size_t kBinaryBytes = sizeof(json::binary_t);

// The running totals of a bounded decode or walk, in the order Reader checks them.
class BoundCounter {
public:
    explicit BoundCounter(const StateMessagePackBounds& bounds) : bounds_(bounds) {}

    BoundFault Fault() const { return fault_; }

    bool Depth(int depth) { return depth <= bounds_.max_depth || Stop(BoundFault::TooDeep); }
    bool Value() { return (++values_ <= bounds_.max_values || Stop(BoundFault::TooMany)) && Charge(kValueBytes); }
    // The values a container declares must fit in what is left, before any of them is read.
    bool ValuesLeftFor(std::size_t count) { return count <= bounds_.max_values - values_ || Stop(BoundFault::TooMany); }
    bool Charge(std::size_t bytes) {
        if (bytes > bounds_.max_bytes - bytes_) {
            return Stop(BoundFault::TooLarge);
        }
        bytes_ += bytes;
        return true;
    }
    // Room for `bytes` more, taken later by the values that fill it.
    bool Fits(std::size_t bytes) { return bytes <= bounds_.max_bytes - bytes_ || Stop(BoundFault::TooLarge); }

private:
    bool Stop(BoundFault fault) {
        fault_ = fault;
        return false;
    }

    StateMessagePackBounds bounds_;
    std::size_t values_ = 0;
    std::size_t bytes_ = 0;
    BoundFault fault_ = BoundFault::None;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size,
           const StateMessagePackBounds& bounds = {kMaxDepth, std::numeric_limits<std::size_t>::max()})
        : position_(data), end_(data + size), counter_(bounds) {}

    bool AtEnd() const { return position_ == end_; }
    // The bound the reader stopped at, if it stopped at one rather than at malformed input.
    BoundFault Fault() const { return counter_.Fault(); }

    // False wherever the input is not a complete, well-formed value that this reader follows, or where
    // it goes beyond the depth, the value count or the bytes. Every value counts, containers included,
    // keys not.
    bool Value(json& out, int depth) {
        if (!counter_.Depth(depth) || AtEnd() || !counter_.Value()) {
            return false;
        }
        const std::uint8_t type = *position_++;
        if (type <= 0x7F) {
            out = static_cast<json::number_unsigned_t>(type);
            return true;
        }
        if (type >= 0xE0) {
            out = static_cast<json::number_integer_t>(static_cast<std::int8_t>(type));
            return true;
        }
        switch (type & 0xF0u) {
            case 0x80:
                return Object(type & 0x0Fu, out, depth);
            case 0x90:
                return Array(type & 0x0Fu, out, depth);
            case 0xA0:
            case 0xB0:
                return String(type & 0x1Fu, out);
            default:
                break;
        }
        switch (type) {
            case 0xC0:
                out = nullptr;
                return true;
            case 0xC2:
                out = false;
                return true;
            case 0xC3:
                out = true;
                return true;
            case 0xC4:
                return LengthThenBinary<std::uint8_t>(out, false);
            case 0xC5:
                return LengthThenBinary<std::uint16_t>(out, false);
            case 0xC6:
                return LengthThenBinary<std::uint32_t>(out, false);
            case 0xC7:
                return LengthThenBinary<std::uint8_t>(out, true);
            case 0xC8:
                return LengthThenBinary<std::uint16_t>(out, true);
            case 0xC9:
                return LengthThenBinary<std::uint32_t>(out, true);
            case 0xCA: {
                std::uint32_t bits = 0;
                if (!Number(bits)) {
                    return false;
                }
                out = static_cast<json::number_float_t>(std::bit_cast<float>(bits));
                return true;
            }
            case 0xCB: {
                std::uint64_t bits = 0;
                if (!Number(bits)) {
                    return false;
                }
                out = std::bit_cast<double>(bits);
                return true;
            }
            case 0xCC:
                return Unsigned<std::uint8_t>(out);
            case 0xCD:
                return Unsigned<std::uint16_t>(out);
            case 0xCE:
                return Unsigned<std::uint32_t>(out);
            case 0xCF:
                return Unsigned<std::uint64_t>(out);
            case 0xD0:
                return Signed<std::uint8_t, std::int8_t>(out);
            case 0xD1:
                return Signed<std::uint16_t, std::int16_t>(out);
            case 0xD2:
                return Signed<std::uint32_t, std::int32_t>(out);
            case 0xD3:
                return Signed<std::uint64_t, std::int64_t>(out);
            case 0xD4:
                return SubtypeThenBinary(1, out);
            case 0xD5:
                return SubtypeThenBinary(2, out);
            case 0xD6:
                return SubtypeThenBinary(4, out);
            case 0xD7:
                return SubtypeThenBinary(8, out);
            case 0xD8:
                return SubtypeThenBinary(16, out);
            case 0xD9:
                return LengthThenString<std::uint8_t>(out);
            case 0xDA:
                return LengthThenString<std::uint16_t>(out);
            case 0xDB:
                return LengthThenString<std::uint32_t>(out);
            case 0xDC:
                return LengthThenArray<std::uint16_t>(out, depth);
            case 0xDD:
                return LengthThenArray<std::uint32_t>(out, depth);
            case 0xDE:
                return LengthThenObject<std::uint16_t>(out, depth);
            case 0xDF:
                return LengthThenObject<std::uint32_t>(out, depth);
            default:
                return false;  // 0xC1, never used
        }
    }

private:
    std::size_t Left() const { return static_cast<std::size_t>(end_ - position_); }

    // Big-endian, as MessagePack stores every number and length.
    template <typename T>
    bool Number(T& value) {
        if (Left() < sizeof(T)) {
            return false;
        }
        T raw;
        std::memcpy(&raw, position_, sizeof(T));
        position_ += sizeof(T);
        if constexpr (sizeof(T) == 2) {
            raw = __builtin_bswap16(raw);
        } else if constexpr (sizeof(T) == 4) {
            raw = __builtin_bswap32(raw);
        } else if constexpr (sizeof(T) == 8) {
            raw = __builtin_bswap64(raw);
        }
        value = raw;
        return true;
    }

    template <typename T>
    bool Unsigned(json& out) {
        T value = 0;
        if (!Number(value)) {
            return false;
        }
        out = static_cast<json::number_unsigned_t>(value);
        return true;
    }

    template <typename Raw, typename T>
    bool Signed(json& out) {
        Raw value = 0;
        if (!Number(value)) {
            return false;
        }
        out = static_cast<json::number_integer_t>(static_cast<T>(value));
        return true;
    }

    bool StringBytes(std::size_t length, std::string& text) {
        if (Left() < length) {
            return false;
        }
        text.assign(reinterpret_cast<const char*>(position_), length);
        position_ += length;
        return true;
    }

    bool String(std::size_t length, json& out) {
        std::string text;
        if (Left() < length || !counter_.Charge(kStringBytes + length) || !StringBytes(length, text)) {
            return false;
        }
        out = std::move(text);
        return true;
    }

    template <typename T>
    bool LengthThenString(json& out) {
        T length = 0;
        return Number(length) && String(length, out);
    }

    // The byte string goes into its binary value in one copy, after its length has been checked against
    // the bytes that are left.
    bool Binary(std::size_t length, bool has_subtype, std::uint8_t subtype, json& out) {
        if (Left() < length || !counter_.Charge(kBinaryBytes + length)) {
            return false;
        }
        std::vector<std::uint8_t> bytes = wexor::platform::AdvisedCopyOf({position_, length});
        position_ += length;
        out = has_subtype ? json::binary(std::move(bytes), subtype) : json::binary(std::move(bytes));
        return true;
    }

    template <typename T>
    bool LengthThenBinary(json& out, bool has_subtype) {
        T length = 0;
        std::uint8_t subtype = 0;
        if (!Number(length) || (has_subtype && !Number(subtype))) {
            return false;
        }
        return Binary(length, has_subtype, subtype, out);
    }

    bool SubtypeThenBinary(std::size_t length, json& out) {
        std::uint8_t subtype = 0;
        return Number(subtype) && Binary(length, true, subtype, out);
    }

    // Every element takes at least one byte, so a count beyond the bytes left is malformed, and every
    // element is a value, so a count beyond the values left is over the bound; both checks come before
    // anything is reserved for it.
    bool Array(std::size_t count, json& out, int depth) {
        if (count > Left()) {
            return false;
        }
        if (!counter_.ValuesLeftFor(count) || !counter_.Charge(kArrayBytes) || !counter_.Fits(count * kValueBytes)) {
            return false;
        }
        out = json::array();
        auto& elements = out.get_ref<json::array_t&>();
        elements.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            elements.emplace_back();
            if (!Value(elements.back(), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    template <typename T>
    bool LengthThenArray(json& out, int depth) {
        T count = 0;
        return Number(count) && Array(count, out, depth);
    }

    // A member's key, with its node.
    bool KeyBytes(std::size_t length, std::string& key) {
        return Left() >= length && counter_.Charge(kMemberBytes + length) && StringBytes(length, key);
    }

    bool Key(std::string& key) {
        if (AtEnd()) {
            return false;
        }
        const std::uint8_t type = *position_++;
        if ((type & 0xE0u) == 0xA0u) {
            return KeyBytes(type & 0x1Fu, key);
        }
        switch (type) {
            case 0xD9: {
                std::uint8_t length = 0;
                return Number(length) && KeyBytes(length, key);
            }
            case 0xDA: {
                std::uint16_t length = 0;
                return Number(length) && KeyBytes(length, key);
            }
            case 0xDB: {
                std::uint32_t length = 0;
                return Number(length) && KeyBytes(length, key);
            }
            default:
                return false;
        }
    }

    // Every member takes at least two bytes (key and value).
    bool Object(std::size_t count, json& out, int depth) {
        if (count > Left() / 2 || !counter_.ValuesLeftFor(count) || !counter_.Charge(kObjectBytes)) {
            return false;
        }
        out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        std::string key;
        for (std::size_t k = 0; k < count; ++k) {
            if (!Key(key) || !Value(members[key], depth + 1)) {
                return false;
            }
        }
        return true;
    }

    template <typename T>
    bool LengthThenObject(json& out, int depth) {
        T count = 0;
        return Number(count) && Object(count, out, depth);
    }

    const std::uint8_t* position_;
    const std::uint8_t* end_;
    BoundCounter counter_;
};

// Reader's walk without building anything: the same grammar, bounds and accounting in the same order, so
// it stops where Reader would, but costs no memory beyond one entry per open container. Remembers where
// the members of a top-level map lie.
class Walker {
public:
    struct Member {
        std::string_view key;
        std::span<const std::uint8_t> value;
    };

    Walker(std::span<const std::uint8_t> bytes, const StateMessagePackBounds& bounds)
        : bytes_(bytes), counter_(bounds) {}

    BoundFault Fault() const { return counter_.Fault(); }
    bool TopIsMap() const { return top_is_map_; }
    const std::vector<Member>& Members() const { return members_; }

    // True when the bytes are exactly one well-formed value within the bounds.
    bool Walk() {
        struct Open {
            std::uint64_t left;  // members or elements still to come
            bool map;
        };
        std::vector<Open> open;
        for (;;) {
            std::string_view key;
            if (!open.empty() && open.back().map && !Key(&key)) {
                return false;
            }
            const std::size_t start = at_;
            if (open.size() == 1 && top_is_map_) {
                member_ = Member{key, {}};
                member_start_ = start;
                member_open_ = true;
            }
            if (!counter_.Depth(static_cast<int>(open.size())) || at_ == bytes_.size() || !counter_.Value()) {
                return false;
            }
            const std::uint8_t type = bytes_[at_++];
            std::uint64_t children = 0;
            bool map = false;
            if (!Scalar(type, &children, &map)) {
                return false;
            }
            if (open.empty()) {
                top_is_map_ = map;
            }
            if (children > 0) {
                open.push_back({children, map});
                continue;
            }
            // A value ended: so does every container it completes, and a top-level member with it.
            for (;;) {
                if (open.size() == 1 && member_open_) {
                    member_.value = bytes_.subspan(member_start_, at_ - member_start_);
                    members_.push_back(member_);
                    member_open_ = false;
                }
                if (open.empty()) {
                    return at_ == bytes_.size();
                }
                if (--open.back().left != 0) {
                    break;
                }
                open.pop_back();
            }
        }
    }

private:
    std::size_t Left() const { return bytes_.size() - at_; }

    bool Wide(std::size_t width, std::uint64_t* value) {
        if (Left() < width) {
            return false;
        }
        *value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            *value = *value << 8 | bytes_[at_ + i];
        }
        at_ += width;
        return true;
    }

    bool Skip(std::uint64_t count) {
        if (Left() < count) {
            return false;
        }
        at_ += static_cast<std::size_t>(count);
        return true;
    }

    bool Key(std::string_view* key) {
        if (at_ == bytes_.size()) {
            return false;
        }
        const std::uint8_t type = bytes_[at_++];
        std::uint64_t length = 0;
        if ((type & 0xE0u) == 0xA0u) {
            length = type & 0x1Fu;
        } else if (type < 0xD9 || type > 0xDB || !Wide(std::size_t{1} << (type - 0xD9), &length)) {
            return false;
        }
        if (Left() < length || !counter_.Charge(kMemberBytes + static_cast<std::size_t>(length))) {
            return false;
        }
        *key = std::string_view(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<std::size_t>(length));
        at_ += static_cast<std::size_t>(length);
        return true;
    }

    // Bytes that follow with their object: a string's or a byte string's.
    bool Contents(std::uint64_t length, std::size_t object) {
        return Left() >= length && counter_.Charge(object + static_cast<std::size_t>(length)) && Skip(length);
    }

    // One value's type byte and what follows it, but a container's children: their count in `children`.
    bool Scalar(std::uint8_t type, std::uint64_t* children, bool* map) {
        std::uint64_t length = 0;
        if (type <= 0x7F || type >= 0xE0 || type == 0xC0 || type == 0xC2 || type == 0xC3) {
            return true;
        }
        if (type <= 0x8F || type == 0xDE || type == 0xDF) {
            if (type > 0x8F ? !Wide(type == 0xDE ? 2 : 4, &length) : (length = type & 0x0Fu, false)) {
                return false;
            }
            *map = true;
            *children = length;
            return length <= Left() / 2 && counter_.ValuesLeftFor(static_cast<std::size_t>(length)) &&
                   counter_.Charge(kObjectBytes);
        }
        if (type <= 0x9F || type == 0xDC || type == 0xDD) {
            if (type > 0x9F ? !Wide(type == 0xDC ? 2 : 4, &length) : (length = type & 0x0Fu, false)) {
                return false;
            }
            *children = length;
            return length <= Left() && counter_.ValuesLeftFor(static_cast<std::size_t>(length)) &&
                   counter_.Charge(kArrayBytes) && counter_.Fits(static_cast<std::size_t>(length) * kValueBytes);
        }
        if (type <= 0xBF) {
            return Contents(type & 0x1Fu, kStringBytes);
        }
        if (type >= 0xD9 && type <= 0xDB) {
            return Wide(std::size_t{1} << (type - 0xD9), &length) && Contents(length, kStringBytes);
        }
        if (type >= 0xC4 && type <= 0xC6) {
            return Wide(std::size_t{1} << (type - 0xC4), &length) && Contents(length, kBinaryBytes);
        }
        if (type >= 0xC7 && type <= 0xC9) {
            return Wide(std::size_t{1} << (type - 0xC7), &length) && Skip(1) && Contents(length, kBinaryBytes);
        }
        if (type >= 0xD4 && type <= 0xD8) {
            return Skip(1) && Contents(std::uint64_t{1} << (type - 0xD4), kBinaryBytes);
        }
        if (type == 0xCA || type == 0xCB) {
            return Skip(type == 0xCA ? 4 : 8);
        }
        if (type >= 0xCC && type <= 0xD3) {
            return Skip(std::uint64_t{1} << ((type - 0xCC) & 3u));
        }
        return false;  // 0xC1, never used
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    BoundCounter counter_;
    bool top_is_map_ = false;
    std::vector<Member> members_;
    Member member_;  // the top-level member being walked
    std::size_t member_start_ = 0;
    bool member_open_ = false;
};

// No MessagePack value takes more than nine bytes besides its contents (a 64-bit number or float with
// its type byte; string, byte-string and extension headers take at most six), and no key more than five.
std::size_t EncodedSizeBound(const json& value) {
    constexpr std::size_t kHeader = 9;
    switch (value.type()) {
        case json::value_t::object: {
            std::size_t size = kHeader;
            for (const auto& [key, member] : value.items()) {
                size += kHeader + key.size() + EncodedSizeBound(member);
            }
            return size;
        }
        case json::value_t::array: {
            std::size_t size = kHeader;
            for (const json& element : value) {
                size += EncodedSizeBound(element);
            }
            return size;
        }
        case json::value_t::string:
            return kHeader + value.get_ref<const json::string_t&>().size();
        case json::value_t::binary:
            return kHeader + value.get_binary().size();
        default:
            return kHeader;
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeStateMessagePack(const nlohmann::json& document) {
    std::vector<std::uint8_t> encoded = wexor::platform::ReserveAdvisedBytes(EncodedSizeBound(document));
    json::to_msgpack(document, encoded);
    return encoded;
}

std::optional<nlohmann::json> DecodeStateMessagePackDirectly(std::span<const std::uint8_t> bytes, bool strict) {
    Reader reader(bytes.data(), bytes.size());
    json result;
    if (reader.Value(result, 0) && (!strict || reader.AtEnd())) {
        return result;
    }
    return std::nullopt;
}

nlohmann::json DecodeStateMessagePack(std::span<const std::uint8_t> bytes, bool strict, bool allow_exceptions) {
    if (std::optional<json> result = DecodeStateMessagePackDirectly(bytes, strict)) {
        return std::move(*result);
    }
    if (NestsDeeperThan(bytes, kMaxDepth)) {
        if (!allow_exceptions) {
            return json(json::value_t::discarded);
        }
        throw json::parse_error::create(112, 0,
                                        "syntax error while parsing MessagePack value: nesting deeper than " +
                                            std::to_string(kMaxDepth) + " levels",
                                        nullptr);
    }
    return json::from_msgpack(bytes, strict, allow_exceptions);
}

nlohmann::json DecodeStateMessagePack(std::span<const std::uint8_t> bytes, const StateMessagePackBounds& bounds) {
    {
        Reader reader(bytes.data(), bytes.size(), bounds);
        json result;
        if (reader.Value(result, 0) && reader.AtEnd()) {
            return result;
        }
        if (reader.Fault() != BoundFault::None) {
            throw std::runtime_error(BoundText(reader.Fault(), bounds));
        }
    }
    // Malformed input: the library's parser words the error, under the same depth and value bounds. It
    // builds no more than the part before the fault, which the reader above built within the byte bound.
    json result;
    wexor::platform::BoundedDocumentBuilder builder(result, bounds.max_depth, bounds.max_values, "MessagePack");
    json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::msgpack, true, true);
    return result;
}

std::optional<nlohmann::json> PeekStateMessagePackMembers(std::span<const std::uint8_t> bytes,
                                                          const StateMessagePackBounds& bounds,
                                                          std::initializer_list<std::string_view> names) {
    Walker walker(bytes, bounds);
    if (!walker.Walk()) {
        if (walker.Fault() != BoundFault::None) {
            throw std::runtime_error(BoundText(walker.Fault(), bounds));
        }
        return std::nullopt;
    }
    if (!walker.TopIsMap()) {
        return json(nullptr);
    }
    json members = json::object();
    for (const Walker::Member& member : walker.Members()) {
        if (std::find(names.begin(), names.end(), member.key) != names.end()) {
            members[std::string(member.key)] = DecodeStateMessagePack(member.value, bounds);
        }
    }
    return members;
}

std::size_t StateMessagePackMemoryBytes(const nlohmann::json& document) {
    std::size_t bytes = kValueBytes;
    switch (document.type()) {
        case json::value_t::object:
            bytes += kObjectBytes;
            for (const auto& [key, member] : document.items()) {
                bytes += kMemberBytes + key.size() + StateMessagePackMemoryBytes(member);
            }
            break;
        case json::value_t::array:
            bytes += kArrayBytes;
            for (const json& element : document) {
                bytes += StateMessagePackMemoryBytes(element);
            }
            break;
        case json::value_t::string:
            bytes += kStringBytes + document.get_ref<const json::string_t&>().size();
            break;
        case json::value_t::binary:
            bytes += kBinaryBytes + document.get_binary().size();
            break;
        default:
            break;
    }
    return bytes;
}

}  // namespace WexorNativeGame
