#pragma once

// The two cursors of the visual replay codec, used only by its own files. `Reader` walks a caller's byte
// span in place and answers false at the first short read or failed check; `Writer` appends to one growing
// vector and throws `std::runtime_error` with the encoder's message when a value would make the decoder
// refuse the file. Both offer the same operations under the same names, so that one visitor per record
// fixes the field order and the checks of both directions; the Writer's checks are those of the Reader.
// Both live for one encode or decode call.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"

namespace WexorNativeGame::VisualReplay {

inline constexpr std::uint32_t kMaxRecords = 4096;  // plans, fills, transfers, snapshots, copy references, tables
inline constexpr std::uint32_t kMaxResiduals = 31;
inline constexpr std::uint32_t kMaxStringBytes = 4194304;
inline constexpr std::uint32_t kMaxDataBytes = 67108864;  // vertex, index and texel bytes of one block
inline constexpr char kNewestVersion = 'K';

// Versions in order: '1'..'9' are 1..9, 'A'..'K' are 10..20; anything else is 0 (not a version).
constexpr int VersionRank(char letter) {
    if (letter >= '1' && letter <= '9') return letter - '0';
    if (letter >= 'A' && letter <= 'K') return letter - 'A' + 10;
    return 0;
}

// "Finite": the magnitude's bit pattern is at most that of the largest float.
inline bool Finite(float value) {
    return (std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu) <= 0x7F7FFFFFu;
}
inline bool Unit(float value) {
    return Finite(value) && value >= 0.0f && value <= 1.0f;
}
inline bool NotNegative(float value) {
    return Finite(value) && !(value < 0.0f);
}  // -0.0 is accepted

using LightingLutDictionary = std::map<std::uint64_t, std::shared_ptr<const WexorPicaLightingLutState>>;
using LightingLutKeys = std::map<std::uint64_t, const WexorPicaLightingLutState*>;

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    static constexpr bool kReading = true;

    std::size_t Remaining() const { return bytes_.size() - position_; }
    bool AtLeast(char letter) const { return version_ >= VersionRank(letter); }
    void SetVersion(char letter) { version_ = VersionRank(letter); }

    template <class T>
    bool Byte(T& value) {
        std::uint8_t raw = 0;
        if (!Take(&raw, 1)) return false;
        value = static_cast<T>(raw);
        return true;
    }
    template <class T>
    bool Enum(T& value, std::uint8_t maximum) {
        std::uint8_t raw = 0;
        if (!Take(&raw, 1) || raw > maximum) return false;
        value = static_cast<T>(raw);
        return true;
    }
    template <class T>
    bool InRange(T& value, std::uint8_t minimum, std::uint8_t maximum) {
        std::uint8_t raw = 0;
        if (!Take(&raw, 1) || raw < minimum || raw > maximum) return false;
        value = static_cast<T>(raw);
        return true;
    }
    bool Bool(bool& value) {
        std::uint8_t raw = 0;
        if (!Take(&raw, 1) || raw > 1) return false;
        value = raw != 0;
        return true;
    }
    // A flag held in a wider code (0 or 1).
    bool Flag(std::uint8_t& value) {
        bool flag = false;
        if (!Bool(flag)) return false;
        value = flag ? 1 : 0;
        return true;
    }
    template <class T>
    bool U16(T& value) {
        return Little<std::uint16_t>(value);
    }
    template <class T>
    bool U32(T& value) {
        return Little<std::uint32_t>(value);
    }
    bool U64(std::uint64_t& value) { return Little<std::uint64_t>(value); }
    bool NonZero64(std::uint64_t& value) { return U64(value) && value != 0; }
    // A check of the record as read so far.
    static bool Check(bool holds) { return holds; }
    bool NonZero32(std::uint32_t& value) { return U32(value) && value != 0; }
    bool Float(float& value) {
        std::uint32_t raw = 0;
        if (!U32(raw)) return false;
        value = std::bit_cast<float>(raw);
        return true;
    }
    template <class Check>
    bool CheckedFloat(float& value, Check check) {
        return Float(value) && check(value);
    }
    bool String(std::string& value) {
        std::uint32_t length = 0;
        if (!U32(length) || length > kMaxStringBytes || length > Remaining()) return false;
        value.assign(reinterpret_cast<const char*>(bytes_.data() + position_), length);
        position_ += length;
        return true;
    }
    bool Bytes(std::vector<std::uint8_t>& value, std::uint32_t limit) {
        std::uint32_t length = 0;
        if (!U32(length) || length > limit || length > Remaining()) return false;
        value.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
        position_ += length;
        return true;
    }
    // `words` 32-bit raw words into the object's bytes from `offset` on.
    template <class T>
    bool RawWords(T& object, std::size_t offset, std::size_t words) {
        static_assert(std::is_trivially_copyable_v<T>);
        for (std::size_t i = 0; i < words; ++i) {
            std::uint32_t word = 0;
            if (!U32(word)) return false;
            std::memcpy(reinterpret_cast<std::uint8_t*>(&object) + offset + 4 * i, &word, 4);
        }
        return true;
    }
    // A count of at most `maximum`, then the elements appended one by one. Space is reserved only for as
    // many elements of at least `smallest` bytes as the bytes left can hold.
    template <class Values, class Element>
    bool Vector(Values& values, std::uint32_t maximum, std::size_t smallest, Element element) {
        std::uint32_t count = 0;
        if (!U32(count) || count > maximum) return false;
        values.clear();
        values.reserve(std::min<std::size_t>(count, Remaining() / smallest));
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!element(values.emplace_back())) return false;
        }
        return true;
    }

    // Scene-light snapshots defined so far, in order of definition.
    std::vector<std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights>> pointLights;
    std::vector<std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights>> directionalLights;

private:
    bool Take(void* target, std::size_t size) {
        if (size > Remaining()) return false;
        std::memcpy(target, bytes_.data() + position_, size);
        position_ += size;
        return true;
    }
    template <class Stored, class T>
    bool Little(T& value) {
        std::uint8_t raw[sizeof(Stored)];
        if (!Take(raw, sizeof(Stored))) return false;
        Stored result = 0;
        for (std::size_t i = 0; i < sizeof(Stored); ++i) {
            result |= static_cast<Stored>(static_cast<Stored>(raw[i]) << (8 * i));
        }
        value = static_cast<T>(result);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    int version_ = 0;
};

class Writer {
public:
    static constexpr bool kReading = false;

    bool AtLeast(char) const { return true; }

    template <class T>
    bool Byte(const T& value) {
        return Put(static_cast<std::uint8_t>(value));
    }
    template <class T>
    bool Enum(const T& value, std::uint8_t maximum) {
        Require(static_cast<std::uint64_t>(value) <= maximum);
        return Put(static_cast<std::uint8_t>(value));
    }
    template <class T>
    bool InRange(const T& value, std::uint8_t minimum, std::uint8_t maximum) {
        Require(static_cast<std::uint64_t>(value) >= minimum && static_cast<std::uint64_t>(value) <= maximum);
        return Put(static_cast<std::uint8_t>(value));
    }
    bool Bool(bool value) { return Put(value ? 1 : 0); }
    bool Flag(std::uint8_t value) { return Put(value != 0 ? 1 : 0); }
    template <class T>
    bool U16(const T& value) {
        return Little(static_cast<std::uint16_t>(value));
    }
    template <class T>
    bool U32(const T& value) {
        return Little(static_cast<std::uint32_t>(value));
    }
    bool U64(std::uint64_t value) { return Little(value); }
    static bool Check(bool holds) {
        Require(holds);
        return true;
    }
    bool NonZero64(std::uint64_t value) {
        Require(value != 0);
        return U64(value);
    }
    bool NonZero32(std::uint32_t value) {
        Require(value != 0);
        return U32(value);
    }
    bool Float(float value) { return U32(std::bit_cast<std::uint32_t>(value)); }
    template <class Check>
    bool CheckedFloat(float value, Check check) {
        Require(check(value));
        return Float(value);
    }
    bool String(const std::string& value) {
        Require(value.size() <= kMaxStringBytes);
        U32(value.size());
        out.insert(out.end(), value.begin(), value.end());
        return true;
    }
    bool Bytes(const std::vector<std::uint8_t>& value, std::uint32_t limit) {
        Require(value.size() <= limit);
        U32(value.size());
        out.insert(out.end(), value.begin(), value.end());
        return true;
    }
    template <class T>
    bool RawWords(const T& object, std::size_t offset, std::size_t words) {
        static_assert(std::is_trivially_copyable_v<T>);
        for (std::size_t i = 0; i < words; ++i) {
            std::uint32_t word = 0;
            std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(&object) + offset + 4 * i, 4);
            U32(word);
        }
        return true;
    }
    template <class Values, class Element>
    bool Vector(const Values& values, std::uint32_t maximum, std::size_t, Element element) {
        Require(values.size() <= maximum);
        U32(values.size());
        for (const auto& value : values) {
            element(value);
        }
        return true;
    }

    // Refuses what the decoder would refuse.
    static void Require(bool holds) {
        if (!holds) throw std::runtime_error(kWexorPicaVisualReplayBeyondLimits);
    }

    std::vector<std::uint8_t> out;
    // Scene-light snapshots written so far, with their 1-based index in order of first appearance.
    std::map<const Frelk::RendererDuomar::PicaScenePointLights*, std::uint32_t> pointLights;
    std::map<const Frelk::RendererDuomar::PicaSceneDirectionalLights*, std::uint32_t> directionalLights;

private:
    bool Put(std::uint8_t value) {
        out.push_back(value);
        return true;
    }
    template <class T>
    bool Little(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return true;
    }
};

// One texture state, in its basic form (15 bytes: enabled, width, height, address, format, type, the wrap
// modes, the min and mag filters) or, when extended, with the mip filter, LOD bias and mip levels (20
// bytes). False at the first short read or flag other than 0 or 1. The address is cleared before it is
// read; without the extended form the fields it adds keep the caller's values.
bool ReadTextureState(Reader& reader, WexorPicaTextureState& state, bool extended);

// Pending draw plans, then every plan of the frames: the readers and writers of plan records.
bool ReadPlans(Reader& reader, std::vector<WexorPicaVulkanDrawPlan>& plans, const LightingLutDictionary& luts);
void WritePlans(Writer& writer, const std::vector<WexorPicaVulkanDrawPlan>& plans, const LightingLutKeys& luts);

}  // namespace WexorNativeGame::VisualReplay
