#pragma once

// Where the PICA's colour and depth buffers lie in guest memory, for savestates: the renderer knows them by
// physical address, the state stores them as guest-memory overlays. The DSP emulation's physical regions are
// the one table of that mapping.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runtime/services/dsp/NativeA32DspHle.h"

namespace WexorNativeGame {
class NativeA32Memory;
}

namespace WexorA32Window {

// The guest address of `length` bytes at `physical` through the first region holding all of them; none when
// no region does (or the guest address would pass the end of the 32-bit space).
std::optional<std::uint32_t> MapPicaPhysicalToGuest(
    std::span<const WexorNativeGame::NativeA32DspPhysicalRegion> regions, std::uint32_t physical, std::uint64_t length);

// Reads `length` bytes at `physical` through the first region holding them whose guest read succeeds.
std::optional<std::vector<std::uint8_t>> ReadPicaPhysicalBytes(
    std::span<const WexorNativeGame::NativeA32DspPhysicalRegion> regions,
    const WexorNativeGame::NativeA32Memory& memory, std::uint32_t physical, std::uint64_t length);

}  // namespace WexorA32Window
