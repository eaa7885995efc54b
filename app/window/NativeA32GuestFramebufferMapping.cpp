/*
 * Translates physical ranges to guest addresses by trying the regions in the order given. Both
 * public functions rely on the same range check, which demands that one region hold the whole
 * range; a range spanning two adjacent regions is not joined.
 */
#include "app/window/NativeA32GuestFramebufferMapping.h"

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorA32Window {

namespace {

using WexorNativeGame::NativeA32DspPhysicalRegion;

// The guest address when the region holds the whole range.
std::optional<std::uint32_t> Through(const NativeA32DspPhysicalRegion& region, std::uint32_t physical,
                                     std::uint64_t length) {
    // Without this test the unsigned subtraction below would wrap to a huge offset.
    if (physical < region.physical_address) {
        return std::nullopt;
    }
    const std::uint64_t offset = physical - region.physical_address;
    // Testing the length first keeps the subtraction from wrapping. A region of 0x1000 bytes takes
    // 0x100 bytes up to offset 0xF00.
    if (region.size < length || region.size - length < offset) {
        return std::nullopt;
    }
    const std::uint64_t guest = region.virtual_address + offset;
    // Guest address 0xFFFFF000 with length 0x1000 ends exactly at the limit and passes; one byte
    // more fails.
    if (guest > (std::uint64_t{1} << 32) || length > (std::uint64_t{1} << 32) - guest) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(guest);
}

}  // namespace

std::optional<std::uint32_t> MapPicaPhysicalToGuest(std::span<const NativeA32DspPhysicalRegion> regions,
                                                    std::uint32_t physical, std::uint64_t length) {
    for (const NativeA32DspPhysicalRegion& region : regions) {
        if (const auto guest = Through(region, physical, length)) {
            return guest;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ReadPicaPhysicalBytes(std::span<const NativeA32DspPhysicalRegion> regions,
                                                               const WexorNativeGame::NativeA32Memory& memory,
                                                               std::uint32_t physical, std::uint64_t length) {
    std::vector<std::uint8_t> bytes;
    for (const NativeA32DspPhysicalRegion& region : regions) {
        const auto guest = Through(region, physical, length);
        if (!guest) {
            continue;
        }
        // Sized after the range check, so a length that fits no region allocates nothing.
        bytes.resize(static_cast<std::size_t>(length));
        // A failed read moves on to the next region, whereas MapPicaPhysicalToGuest settles on the
        // first that fits, so the two may use different regions.
        if (memory.ReadBytes(*guest, bytes)) {
            return bytes;
        }
    }
    return std::nullopt;
}

}  // namespace WexorA32Window
