// The capture-memory fixture: regions mapped with recognisable patterns and the physical view over them.

#include "tests/pica/support/PicaCaptureMemoryFixture.h"

#include <stdexcept>

namespace wexor::test {

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeA32MemoryRegionConfig;
using WexorNativeGame::WexorPicaPhysicalMemoryRegion;
using Fixture = PicaCaptureMemoryFixture;

// Bytes depend on the distance from the heap's physical base, not from the region's own start. An
// alias at 0x20040000 therefore begins with the byte the heap holds at offset 0x40000. `physical`
// must not lie below the heap base.
std::vector<std::uint8_t> HeapPattern(std::uint32_t physical, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        bytes[i] = Fixture::PatternByte(physical - Fixture::kHeapPhysical + i);
    }
    return bytes;
}

// Throws on failure, so a test never runs on a partly mapped layout. The patterns passed as
// `image` are temporaries that live until the calling statement ends.
void Map(NativeA32Memory& memory, const char* name, std::uint32_t guest, std::uint32_t size, bool writable,
         std::span<const std::uint8_t> image) {
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base_address = guest;
    config.size = size;
    config.writable = writable;
    config.initial_image = image;
    std::string error;
    if (!memory.MapRegion(config, &error)) {
        throw std::runtime_error("capture fixture cannot map " + std::string(name) + ": " + error);
    }
}

void MapRegions(NativeA32Memory& memory) {
    Map(memory, "app_heap", Fixture::kHeapGuest, Fixture::kHeapSize, true,
        HeapPattern(Fixture::kHeapPhysical, Fixture::kHeapSize));
    Map(memory, "dmr_vram", Fixture::kVramGuest, Fixture::kVramSize, true, {});
    Map(memory, "heap_alias", Fixture::kAliasGuest, Fixture::kAliasSize, true,
        HeapPattern(Fixture::kAliasPhysical, Fixture::kAliasSize));
    Map(memory, "heap_rom", Fixture::kReadOnlyGuest, Fixture::kReadOnlySize, false,
        HeapPattern(Fixture::kReadOnlyPhysical, Fixture::kReadOnlySize));
}

// The alias ranges lie inside the heap's physical range, so one physical address can have two
// guest addresses: 0x20040010 is both 0x14040010 and 0x30040010.
std::vector<WexorPicaPhysicalMemoryRegion> BuildRegions() {
    return {
        {Fixture::kHeapPhysical, Fixture::kHeapGuest, Fixture::kHeapSize},
        {Fixture::kVramPhysical, Fixture::kVramGuest, Fixture::kVramSize},
        {Fixture::kAliasPhysical, Fixture::kAliasGuest, Fixture::kAliasSize},
        {Fixture::kReadOnlyPhysical, Fixture::kReadOnlyGuest, Fixture::kReadOnlySize},
    };
}

}  // namespace

// Members are initialised in declaration order, memory, regions, then view, which the view's
// constructor arguments rely on. The observer is installed after mapping and captures `this`, so
// the fixture has to stay at one address.
PicaCaptureMemoryFixture::PicaCaptureMemoryFixture() : regions_(BuildRegions()), view_(memory_, regions_) {
    MapRegions(memory_);
    memory_.SetWriteObserver([this](std::uint32_t guest, std::size_t size) {
        observed_.push_back({guest, size});
        // Mirroring runs before the listener, so a listener that reads through another alias finds
        // the new bytes. A failure does not stop the listener, and its text stays set through
        // later successful writes.
        if (mirroring_ && !view_.SynchronizeGuestWrite(memory_, guest, size)) {
            mirror_failure_ = "cannot make a guest write visible through its physical aliases";
        }
        if (listener_) {
            listener_(guest, size);
        }
    });
}

std::vector<std::uint8_t> PicaCaptureMemoryFixture::ReadGuest(std::uint32_t guest, std::size_t size) const {
    std::vector<std::uint8_t> bytes(size);
    if (!memory_.ReadBytes(guest, bytes)) {
        throw std::out_of_range("capture fixture cannot read guest bytes");
    }
    return bytes;
}

// Copies the whole range to each alias with observation off, so these writes reach neither the
// record nor the listener.
bool PicaCaptureMemoryFixture::WritePhysical(std::uint32_t physical, std::span<const std::uint8_t> bytes) {
    const bool saved = memory_.observation_suppressed;
    memory_.observation_suppressed = true;
    const bool written = view_.ForEachGuestAlias(physical, bytes.size(), [&](std::uint32_t alias, std::uint64_t) {
        return memory_.WriteHostBytes(alias, bytes);
    });
    // Restores the earlier value instead of clearing it, so a caller that had already suppressed
    // observation keeps it suppressed.
    memory_.observation_suppressed = saved;
    return written;
}

}  // namespace wexor::test
