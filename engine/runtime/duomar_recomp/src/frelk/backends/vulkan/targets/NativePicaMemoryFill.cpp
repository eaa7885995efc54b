// The arithmetic of memory fills on native render targets.
#include "frelk/backends/vulkan/targets/NativePicaMemoryFill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frelk/backends/vulkan/NativePicaTextureCopy.h"

namespace Frelk {

namespace {

constexpr std::uint16_t kControlStarted = 0x1;
constexpr std::uint16_t kControl24Bit = 0x100;
constexpr std::uint16_t kControl32Bit = 0x200;

std::uint32_t Byte(std::uint32_t value, unsigned shift) {
    return (value >> shift) & 0xFFu;
}

}  // namespace

// The 32-bit flag wins when both are set, so 0x300 is Bits32; with neither flag the pattern is 16
// bits wide.
NativePicaFillPattern NativePicaFillPatternOf(std::uint16_t control) {
    if ((control & kControl32Bit) != 0) {
        return NativePicaFillPattern::Bits32;
    }
    return (control & kControl24Bit) != 0 ? NativePicaFillPattern::Bits24 : NativePicaFillPattern::Bits16;
}

// Checks that the fill is started and has a range to write. Start equal to end is an empty range
// and fails, as does a start of 0.
bool NativePicaMemoryFillComplete(const RendererDuomar::PicaMemoryFillView& fill) {
    return fill.startAddress != 0 && fill.startAddress < fill.endAddress && (fill.control & kControlStarted) != 0;
}

std::uint32_t NativePicaDepthBytesPerPixel(std::uint8_t depthFormat) {
    switch (depthFormat) {
        case 0:
            return 2;
        case 2:
            return 3;
        default:
            return 4;
    }
}

// The ends are exclusive and 64 bits wide, so a buffer near the top of the address space does not
// wrap. A 240 by 400 target in depth format 3 ends 96000 * 4 = 384000 bytes after its depth
// address.
NativePicaBufferEnds NativePicaTargetBufferEnds(const NativePicaRenderTargetKey& key) {
    const std::uint64_t pixels = std::uint64_t{key.width} * key.height;
    return {key.colorAddress + pixels * NativePicaColorBytesPerPixel(key.colorFormat),
            key.depthAddress + pixels * NativePicaDepthBytesPerPixel(key.depthFormat)};
}

// A buffer is hit only when the fill covers it whole; matching bounds count, partial overlap does
// not. Colour and depth are judged separately, so one fill can hit both.
NativePicaFillHit NativePicaMemoryFillHits(const RendererDuomar::PicaMemoryFillView& fill,
                                           const NativePicaRenderTargetKey& key) {
    const NativePicaBufferEnds ends = NativePicaTargetBufferEnds(key);
    return {fill.startAddress <= key.colorAddress && ends.color <= fill.endAddress,
            fill.startAddress <= key.depthAddress && ends.depth <= fill.endAddress};
}

// Turns the fill value into the clear values that the filled memory would decode to. For
// 0x12345678 with a 32-bit pattern in RGBA8, red is 0x12, green 0x34, blue 0x56 and alpha 0x78,
// each over 255.
NativePicaFillClearValues DecodeNativePicaFillClear(std::uint32_t value, std::uint16_t control,
                                                    std::uint8_t colorFormat, std::uint8_t depthFormat) {
    const NativePicaFillPattern pattern = NativePicaFillPatternOf(control);
    const std::uint32_t x = value & 0xFFFFu;
    const std::uint32_t b0 = Byte(value, 0);
    const std::uint32_t b8 = Byte(value, 8);
    // The third and fourth bytes the pattern writes: a 16-bit pattern repeats itself, a 24-bit one starts
    // again at its low byte.
    const std::uint32_t t = pattern == NativePicaFillPattern::Bits16 ? b0 : Byte(value, 16);
    // For 0x12345678 the fourth byte is 0x12 with 32 bits, 0x78 with 24 bits and 0x56 with 16
    // bits.
    const std::uint32_t q = pattern == NativePicaFillPattern::Bits32   ? Byte(value, 24)
                            : pattern == NativePicaFillPattern::Bits24 ? b0
                                                                       : b8;
    const auto unit = [](std::uint32_t part, float whole) { return static_cast<float>(part) / whole; };
    NativePicaFillClearValues values;
    switch (colorFormat) {
        case 0:  // RGBA8
            values.color = {unit(q, 255), unit(t, 255), unit(b8, 255), unit(b0, 255)};
            break;
        case 1:  // RGB8
            values.color = {unit(t, 255), unit(b8, 255), unit(b0, 255), 1.0f};
            break;
        case 2:  // RGB565
            // The 16-bit formats use only the low half of the value: 0xF800 gives red 31/31 and
            // zero for green and blue.
            values.color = {unit(x >> 11, 31), unit((x >> 5) & 63, 63), unit(x & 31, 31), 1.0f};
            break;
        case 3:  // RGB5A1
            values.color = {unit(x >> 11, 31), unit((x >> 6) & 31, 31), unit((x >> 1) & 31, 31),
                            static_cast<float>(x & 1)};
            break;
        default:  // RGBA4
            values.color = {unit(x >> 12, 15), unit((x >> 8) & 15, 15), unit((x >> 4) & 15, 15), unit(x & 15, 15)};
            break;
    }
    // Depth format 0 takes 16 bits, the others 24, with t as the top byte. A 16-bit pattern of
    // 0x1234 gives 0x341234 over 0xFFFFFF.
    values.depth =
        depthFormat == 0 ? unit(x, 65535) : static_cast<float>(static_cast<double>(x + t * 65536u) / 16777215.0);
    // Only depth format 3 has a stencil, held in the fourth byte above the 24 depth bits.
    values.stencil = depthFormat == 3 ? static_cast<std::uint8_t>(q) : 0;
    return values;
}

// The first four bytes the fill writes, as a little-endian word: 0x112233 gives 0x33112233 with 24
// bits, and 0x1234 gives 0x12341234 with 16 bits.
std::uint32_t NativePicaFillFirstWord(std::uint32_t value, std::uint16_t control) {
    switch (NativePicaFillPatternOf(control)) {
        case NativePicaFillPattern::Bits32:
            return value;
        case NativePicaFillPattern::Bits24:
            return (value & 0xFFFFFFu) | (Byte(value, 0) << 24);
        case NativePicaFillPattern::Bits16:
        default:
            return (value & 0xFFFFu) | ((value & 0xFFFFu) << 16);
    }
}

// Builds one started 32-bit fill from the lower buffer's start to the higher buffer's end, so
// NativePicaMemoryFillHits reports both buffers; memory between them lies in the range too.
std::optional<RendererDuomar::PicaMemoryFillView> BuildNativePicaMemoryFillSmoke(const NativePicaRenderTargetKey& key) {
    const NativePicaBufferEnds ends = NativePicaTargetBufferEnds(key);
    const std::uint32_t lower = std::min(key.colorAddress, key.depthAddress);
    const std::uint64_t higherEnd = std::max(ends.color, ends.depth);
    // NativePicaMemoryFillComplete rejects a start of 0, and an end above 32 bits would be cut by
    // the cast below.
    if (lower == 0 || higherEnd > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return RendererDuomar::PicaMemoryFillView{key.namespaceId, lower, static_cast<std::uint32_t>(higherEnd),
                                              0xFFFFFFFFu, kControl32Bit | kControlStarted};
}

// The variable is read once, at the first call, so later changes to it have no effect. Only the
// exact text 1 turns the fill on.
bool NativePicaMemoryFillSmokeRequested() {
    static const bool requested = [] {
        const char* value = std::getenv("WEXOR_GRAPHICS_TEST_PICA_MEMORY_FILL");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return requested;
}

}  // namespace Frelk
