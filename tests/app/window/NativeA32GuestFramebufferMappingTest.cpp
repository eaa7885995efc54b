// Where a PICA buffer lies in guest memory: the first physical region that holds the whole buffer, never a
// guest range that wraps, and reads that skip a region whose guest memory is not there.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/NativeA32GuestFramebufferMapping.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorA32Window::MapPicaPhysicalToGuest;
using WexorA32Window::ReadPicaPhysicalBytes;
using WexorNativeGame::NativeA32DspPhysicalRegion;

TEST(NativeA32GuestFramebufferMapping, TheFirstRegionHoldingTheWholeBufferMapsIt) {
    const std::vector<NativeA32DspPhysicalRegion> regions = {
        {0x20000000, 0x14000000, 0x1000},
        {0x20000800, 0x30000000, 0x1000},  // overlaps the first one's top half
        {0x18000000, 0xFFFFF000, 0x2000},  // its guest side would pass 2^32
    };
    const struct {
        std::uint32_t physical;
        std::uint64_t length;
        std::optional<std::uint32_t> guest;
    } cases[] = {
        {0x20000000, 0x1000, 0x14000000},    // exactly the first region
        {0x20000F00, 0x100, 0x14000F00},     // ends at the first region's end
        {0x20000F00, 0x101, 0x30000700},     // one byte more: only the second holds it
        {0x20001800, 0x1, std::nullopt},     // past both
        {0x1FFFFFFF, 0x2, std::nullopt},     // starts below every region
        {0x20000000, 0, 0x14000000},         // an empty buffer at a region's start
        {0x18000000, 0x1000, 0xFFFFF000},    // ends exactly at 2^32
        {0x18000000, 0x1001, std::nullopt},  // would wrap
        {0x18000000, 0x2000, std::nullopt},
        {0x20000000, 0xFFFFFFFFFFFFFFFFull, std::nullopt},  // a length no region can hold
    };
    for (const auto& test : cases) {
        EXPECT_EQ(MapPicaPhysicalToGuest(regions, test.physical, test.length), test.guest)
            << std::hex << test.physical << " " << test.length;
    }
    EXPECT_EQ(MapPicaPhysicalToGuest({}, 0x20000000, 4), std::nullopt);
}

TEST(NativeA32GuestFramebufferMapping, AReadGoesThroughTheFirstRegionWhoseGuestMemoryIsThere) {
    WexorNativeGame::NativeA32Memory memory;
    const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(memory.MapRegion({"second", 0x30000000, 0x1000, true, false, image}));
    const std::vector<NativeA32DspPhysicalRegion> regions = {
        {0x20000000, 0x14000000, 0x1000},  // holds the range, but nothing is mapped behind it
        {0x20000000, 0x30000000, 0x1000},
    };
    EXPECT_EQ(ReadPicaPhysicalBytes(regions, memory, 0x20000002, 4), (std::vector<std::uint8_t>{3, 4, 5, 6}));
    EXPECT_EQ(ReadPicaPhysicalBytes(regions, memory, 0x20000FFE, 4), std::nullopt);  // past both
    EXPECT_EQ(ReadPicaPhysicalBytes(std::span(regions).first(1), memory, 0x20000000, 4), std::nullopt);
}

}  // namespace
