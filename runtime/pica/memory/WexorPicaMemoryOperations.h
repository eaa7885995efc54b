#pragma once

// The GPU's memory-side operations carried out directly on guest memory: memory fills, display
// transfers and texture copies. The GSP service runs them when the GPU path leaves the work to it.
// Each reports failure by false and, when `error` is non-null, a fixed message.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/frontend/WexorPicaPacketSink.h"

namespace WexorNativeGame {

class NativeA32Memory;
class WexorPicaPhysicalMemoryView;

// One of the two fills of a MemoryFill command. Control bit 9 selects a 32-bit pattern, bit 8 a
// 24-bit one, neither a 16-bit one; bit 0 (the start bit) is tested by the caller.
struct WexorPicaMemoryFill {
    std::uint32_t start_address = 0;
    std::uint32_t end_address = 0;  // exclusive
    std::uint32_t value = 0;
    std::uint16_t control = 0;
};

struct WexorPicaTextureCopySpan {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint32_t size = 0;

    bool operator==(const WexorPicaTextureCopySpan&) const = default;
};

struct WexorPicaTextureCopyPlan {
    std::uint32_t total_bytes = 0;
    std::vector<WexorPicaTextureCopySpan> spans;  // in copy order
};

// Index of pixel (x, y) of a surface `width` pixels wide: row-major when linear, otherwise in 8×8 tiles stored
// row after row with their pixels in Morton order (x in the even bits, y in the odd ones).
std::uint64_t WexorPicaPixelIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width, bool tiled);

bool ExecuteWexorPicaMemoryFill(const WexorPicaMemoryFill& fill, NativeA32Memory& memory, std::string* error);
bool ExecuteWexorPicaDisplayTransfer(const WexorPicaDisplayTransfer& transfer, NativeA32Memory& memory,
                                     std::string* error);
// One span per contiguous run of the copy; a copy of more than 2^20 spans is refused before any is made.
bool BuildWexorPicaTextureCopyPlan(const WexorGspCommandPacket& command, WexorPicaTextureCopyPlan& plan,
                                   std::string* error);
// The physical end of the bytes a texture copy starting at `output_physical_address` writes: its lines of
// the output width, each followed by the output gap, up to the copy's size, clamped to the end of the
// address space. Empty when it writes nothing.
std::optional<std::uint64_t> TextureCopyOutputEnd(const WexorPicaDisplayTransfer& transfer,
                                                  std::uint32_t output_physical_address);
// The same bytes as a guest range [first, second), the end clamped to the last 32-bit address; empty when the
// copy writes nothing or the view maps no guest memory there.
std::optional<std::pair<std::uint32_t, std::uint32_t>> TextureCopyOutputGuestRange(
    const WexorPicaDisplayTransfer& transfer, std::uint32_t output_physical_address,
    const WexorPicaPhysicalMemoryView& view);
bool ExecuteWexorPicaTextureCopy(const WexorPicaTextureCopyPlan& plan, NativeA32Memory& memory, std::string* error);

}  // namespace WexorNativeGame
