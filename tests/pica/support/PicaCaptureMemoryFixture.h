#pragma once

// Real guest memory laid out the way the window session shows it to the GPU, for tests that read draws,
// textures and render targets by physical address. Regions, in the view's order:
//   "app_heap"   guest 0x14000000, 1 MiB, writable, at physical 0x20000000 (the application's main memory);
//   "dmr_vram"   guest 0x1F000000, 1 MiB, writable, at physical 0x18000000;
//   "heap_alias" guest 0x30040000, 64 KiB, writable, a second guest alias of physical 0x20040000;
//   "heap_rom"   guest 0x1E800000, 64 KiB, read-only, an alias of physical 0x20080000.
// The heap and its two aliases start with the same bytes, PatternByte of the offset from physical
// 0x20000000; "dmr_vram" starts zeroed. A write observer records every
// observed guest write and, while mirroring is on, hands it to SynchronizeGuestWrite as the session does;
// then it tells the write listener, where tests put the submission queue's NotifyGuestWrite.
// The fixture owns the memory its view refers to, so it is neither copied nor moved.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace wexor::test {

class PicaCaptureMemoryFixture {
public:
    static constexpr std::uint32_t kHeapGuest = 0x14000000;
    static constexpr std::uint32_t kHeapPhysical = 0x20000000;
    static constexpr std::uint32_t kHeapSize = 0x100000;
    static constexpr std::uint32_t kVramGuest = 0x1F000000;
    static constexpr std::uint32_t kVramPhysical = 0x18000000;
    static constexpr std::uint32_t kVramSize = 0x100000;
    static constexpr std::uint32_t kAliasGuest = 0x30040000;
    static constexpr std::uint32_t kAliasPhysical = 0x20040000;
    static constexpr std::uint32_t kAliasSize = 0x10000;
    static constexpr std::uint32_t kReadOnlyGuest = 0x1E800000;
    static constexpr std::uint32_t kReadOnlyPhysical = 0x20080000;
    static constexpr std::uint32_t kReadOnlySize = 0x10000;

    struct ObservedWrite {
        std::uint32_t guest = 0;
        std::uint64_t size = 0;
        bool operator==(const ObservedWrite&) const = default;
    };

    PicaCaptureMemoryFixture();
    PicaCaptureMemoryFixture(const PicaCaptureMemoryFixture&) = delete;
    PicaCaptureMemoryFixture& operator=(const PicaCaptureMemoryFixture&) = delete;

    static std::uint8_t PatternByte(std::uint32_t heap_offset) {  // never the same for offsets 1 apart
        return static_cast<std::uint8_t>(heap_offset * 7u + (heap_offset >> 8));
    }
    // The guest address of a heap physical address in "app_heap".
    static std::uint32_t HeapGuest(std::uint32_t physical) { return kHeapGuest + (physical - kHeapPhysical); }

    WexorNativeGame::NativeA32Memory& Memory() { return memory_; }
    const std::vector<WexorNativeGame::WexorPicaPhysicalMemoryRegion>& Regions() const { return regions_; }
    // The session's view: over Memory() and Regions(). Copies of it stay tied to this fixture's memory.
    WexorNativeGame::WexorPicaPhysicalMemoryView& View() { return view_; }

    // Writes of the guest in ranges passed to ObserveWrites, in order.
    bool ObserveWrites(std::uint32_t guest, std::uint64_t size) { return memory_.ObserveWrites(guest, size); }
    const std::vector<ObservedWrite>& ObservedWrites() const { return observed_; }
    void SetMirroring(bool on) { mirroring_ = on; }
    void SetWriteListener(std::function<void(std::uint32_t guest, std::uint64_t size)> listener) {
        listener_ = std::move(listener);
    }
    // Set when a mirrored write could not be made visible through its aliases.
    const std::string& MirrorFailure() const { return mirror_failure_; }

    // A guest store (checked, observed), and guest bytes read back.
    bool WriteGuest(std::uint32_t guest, std::span<const std::uint8_t> bytes) {
        return memory_.WriteBytes(guest, bytes);
    }
    std::vector<std::uint8_t> ReadGuest(std::uint32_t guest, std::size_t size) const;
    // Places bytes at a physical address in every guest alias, unobserved, as the console's single copy would
    // hold them. False when the range has no alias or a copy fails.
    bool WritePhysical(std::uint32_t physical, std::span<const std::uint8_t> bytes);

private:
    WexorNativeGame::NativeA32Memory memory_;
    std::vector<WexorNativeGame::WexorPicaPhysicalMemoryRegion> regions_;
    WexorNativeGame::WexorPicaPhysicalMemoryView view_;
    std::vector<ObservedWrite> observed_;
    bool mirroring_ = false;
    std::function<void(std::uint32_t, std::uint64_t)> listener_;
    std::string mirror_failure_;
};

}  // namespace wexor::test
