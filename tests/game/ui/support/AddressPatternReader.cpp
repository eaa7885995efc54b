/*
 * Fills guest reads with bytes computed from their addresses. Read logs the call, asks Fails
 * whether to refuse it, then takes each byte from the overrides or, where none is set, from
 * PatternByte. Tests compute the expected value with PatternValue, which knows nothing of
 * overrides.
 */
#include "tests/game/ui/support/AddressPatternReader.h"

namespace wexor::ui::test {

std::uint8_t PatternByte(std::uint32_t address) {
    // Multiplicative hashing: neighbouring addresses get unrelated bytes, and a zero byte is rare.
    const std::uint32_t mixed = (address ^ 0x5A5A5A5Au) * 2654435761u;
    // Setting the lowest bit makes every pattern byte odd, so a destination left at zero never
    // matches one.
    return static_cast<std::uint8_t>((mixed >> 24) | 1u);
}

std::uint64_t PatternValue(std::uint32_t address, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Width must be at most 8, as a 64-bit shift by 64 or more is undefined.
        value |= static_cast<std::uint64_t>(PatternByte(address + static_cast<std::uint32_t>(i))) << (8 * i);
    }
    return value;
}

bool AddressPatternReader::Read(std::uint32_t address, void* destination, std::size_t length) const {
    // Logged before the failure check, so refused reads appear in Calls() too.
    calls_.push_back({address, length});
    if (Fails(address, length)) return false;
    auto* out = static_cast<std::uint8_t*>(destination);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        const auto set = bytes_.find(at);
        out[i] = set != bytes_.end() ? set->second : PatternByte(at);
    }
    return true;
}

void AddressPatternReader::SetWord(std::uint32_t address, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
        SetByte(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

bool AddressPatternReader::Fails(std::uint32_t address, std::size_t length) const {
    if (fail_everything_) return true;
    // Ends are 64-bit so a range touching 0xFFFFFFFF does not wrap. With 0x100 to 0x103 failing,
    // two bytes from 0xFE end at 0x100 and pass; three bytes fail.
    const std::uint64_t end = static_cast<std::uint64_t>(address) + length;
    for (const Range& range : failing_) {
        const std::uint64_t range_end = static_cast<std::uint64_t>(range.start) + range.length;
        if (address < range_end && range.start < end) return true;
    }
    return false;
}

}  // namespace wexor::ui::test
