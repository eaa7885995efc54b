// The fake DSP memory contract: guest addresses resolved into the two shared regions and the sample block,
// with switches that refuse reads or writes.

#include "tests/services/dsp/support/FakeDspMemory.h"

#include <cstring>
#include <stdexcept>

#include "runtime/services/dsp/DspSharedMemory.h"

namespace DspTest {

namespace {

// The shared region a guest address range lies in, or -1.
int RegionIndex(std::uint32_t address, std::size_t size) {
    for (int index = 0; index < 2; ++index) {
        const std::uint32_t base = index == 0 ? AudioCore::HLE::kDspRegion0Address : AudioCore::HLE::kDspRegion1Address;
        if (address >= base && std::uint64_t{address - base} + size <= kRegionSize) {
            return index;
        }
    }
    return -1;
}

}  // namespace

std::uint32_t FakeDspMemory::PutSamples(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    if (offset + bytes.size() > samples.size()) {
        throw std::out_of_range("sample block offset");
    }
    if (!bytes.empty()) {
        std::memcpy(samples.data() + offset, bytes.data(), bytes.size());
    }
    return kSampleDataPhysical + static_cast<std::uint32_t>(offset);
}

WexorNativeGame::NativeDspMemoryAccess FakeDspMemory::Access() {
    WexorNativeGame::NativeDspMemoryAccess access;
    access.read = [this](std::uint32_t address, std::span<std::uint8_t> out) {
        const int index = RegionIndex(address, out.size());
        if (index < 0 || (index == 1 && !region1_mapped)) {
            return false;
        }
        const std::uint32_t base = index == 0 ? AudioCore::HLE::kDspRegion0Address : AudioCore::HLE::kDspRegion1Address;
        std::memcpy(out.data(), regions[index].Bytes().data() + (address - base), out.size());
        return true;
    };
    access.write = [this](std::uint32_t address, std::span<const std::uint8_t> in) {
        const int index = RegionIndex(address, in.size());
        if (index < 0 || (index == 1 && !region1_mapped) || !writable) {
            return false;
        }
        const std::uint32_t base = index == 0 ? AudioCore::HLE::kDspRegion0Address : AudioCore::HLE::kDspRegion1Address;
        std::memcpy(regions[index].Bytes().data() + (address - base), in.data(), in.size());
        return true;
    };
    access.resolve = [this](std::uint32_t physical, std::size_t size) -> const std::uint8_t* {
        ++resolve_calls;
        if (physical < kSampleDataPhysical) {
            return nullptr;
        }
        const std::uint64_t offset = physical - kSampleDataPhysical;
        if (offset > samples.size() || size > samples.size() - offset) {
            return nullptr;
        }
        return samples.data() + offset;
    };
    return access;
}

}  // namespace DspTest
