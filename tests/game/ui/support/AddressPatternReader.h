#pragma once

// A guest memory stand-in for the UI state capture's tests: every byte's value is a function of its
// address alone, so a value read from the wrong offset or with the wrong width shows. Chosen ranges can be
// made to fail or hold given bytes, and every Read call is recorded.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "game/ui_model/state/GuestMemoryReader.h"

namespace wexor::ui::test {

// The byte every readable address holds unless overridden.
std::uint8_t PatternByte(std::uint32_t address);
// `width` pattern bytes from `address`, little-endian.
std::uint64_t PatternValue(std::uint32_t address, std::size_t width);

class AddressPatternReader : public GuestMemoryReader {
public:
    struct Call {
        std::uint32_t address = 0;
        std::size_t length = 0;
    };

    bool Read(std::uint32_t address, void* destination, std::size_t length) const override;

    void FailEverything() { fail_everything_ = true; }
    // A read fails when any of its bytes lies in [start, start + length).
    void FailRange(std::uint32_t start, std::uint32_t length) { failing_.push_back({start, length}); }
    void SetByte(std::uint32_t address, std::uint8_t value) { bytes_[address] = value; }
    void SetWord(std::uint32_t address, std::uint32_t value);

    const std::vector<Call>& Calls() const { return calls_; }

private:
    struct Range {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };

    bool Fails(std::uint32_t address, std::size_t length) const;

    bool fail_everything_ = false;
    std::vector<Range> failing_;
    std::map<std::uint32_t, std::uint8_t> bytes_;
    mutable std::vector<Call> calls_;
};

}  // namespace wexor::ui::test
