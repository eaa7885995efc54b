#pragma once

// A DSP memory contract over plain byte arrays: the two shared regions and one block of sample data
// at a DSP physical address. Switches make regions unreadable or unwritable to test the driver's errors.

#include <cstdint>
#include <vector>

#include "tests/services/dsp/support/DspRegionImage.h"
#include "runtime/services/dsp/NativeA32DspHle.h"

namespace DspTest {

inline constexpr std::uint32_t kSampleDataPhysical = 0x20000000;

class FakeDspMemory {
public:
    explicit FakeDspMemory(std::size_t sample_bytes = 0x10000) : samples(sample_bytes, 0) {}

    std::array<DspRegionImage, 2> regions;
    std::vector<std::uint8_t> samples;  // at kSampleDataPhysical
    bool region1_mapped = true;
    bool writable = true;
    std::size_t resolve_calls = 0;

    // Copies bytes into the sample block at an offset; returns the physical address.
    std::uint32_t PutSamples(std::size_t offset, const std::vector<std::uint8_t>& bytes);

    WexorNativeGame::NativeDspMemoryAccess Access();
};

}  // namespace DspTest
