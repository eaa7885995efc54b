// Memory fills, display transfers and texture copies on guest memory, with their range checks.

#include "runtime/pica/memory/WexorPicaMemoryOperations.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/WexorPicaColorFormat.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace WexorNativeGame {
namespace {

// Each operation first tests the guest ranges it will touch, then prepares its result in a host
// buffer, and only then writes to guest memory. A texture copy takes two steps: the command words
// become a plan of contiguous spans, and the plan is executed separately. A display transfer
// decodes pixels to 8-bit channels, averages them when scaling, and encodes them in the output
// format. The two output-range functions work out what a texture copy covers without reading or
// writing guest memory. No state is kept between calls; what passes from one step to the next is
// in the arguments.
constexpr std::uint64_t kAddressSpaceEnd = 0x100000000ull;
// A span is three 32-bit words, so the largest plan takes about 12 MiB.
constexpr std::size_t kMaxTextureCopySpans = std::size_t{1} << 20;

// Channels hold 0 to 255 but are 32 bits wide, so the scaling code can add them before shifting
// without overflow.
struct Rgba {
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
    std::uint32_t a = 0;
};

// Indexed by the format number taken from the transfer flags, which must be checked to be at most
// 4 first.
constexpr std::array<std::uint32_t, 5> kBytesPerPixel = {4, 3, 2, 2, 2};
// Entry n spreads the three bits of n to bits 0, 2 and 4, and the Y table to bits 1, 3 and 5, so
// adding one entry of each interleaves them. For x = 5 and y = 3 that is 17 + 10 = 27.
constexpr std::array<std::uint32_t, 8> kTileXPart = {0, 1, 4, 5, 16, 17, 20, 21};
constexpr std::array<std::uint32_t, 8> kTileYPart = {0, 2, 8, 10, 32, 34, 40, 42};

std::uint64_t PixelIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width, bool tiled) {
    return WexorPicaPixelIndex(x, y, width, tiled);
}

// The top bits are repeated in the low ones so that the range ends stay exact: 31 gives 248 + 7 =
// 255, 0 gives 0 and 16 gives 132. A plain shift would turn full intensity into 248.
std::uint32_t Expand5(std::uint32_t v) {
    return (v << 3) | (v >> 2);
}
std::uint32_t Expand6(std::uint32_t v) {
    return (v << 2) | (v >> 4);
}

// Reads as many bytes as the format has, so the caller must make sure that a whole pixel lies at
// `p`. Formats without alpha come out opaque.
Rgba DecodePixel(const std::uint8_t* p, WexorPicaTransferColorFormat format) {
    using enum WexorPicaTransferColorFormat;
    switch (format) {
        case Rgba8:  // bytes A, B, G, R
            return {p[3], p[2], p[1], p[0]};
        case Rgb8:  // bytes B, G, R
            return {p[2], p[1], p[0], 255};
        default:
            break;
    }
    // The remaining formats are 16-bit words stored low byte first. No bits lie above bit 15, so
    // the topmost field needs no mask.
    const std::uint32_t word = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
    switch (format) {
        case Rgb565:
            return {Expand5(word >> 11), Expand6((word >> 5) & 0x3F), Expand5(word & 0x1F), 255};
        case Rgb5A1:
            return {Expand5(word >> 11), Expand5((word >> 6) & 0x1F), Expand5((word >> 1) & 0x1F),
                    (word & 1) != 0 ? 255u : 0u};
        default:
            // Multiplying by 17 repeats the four bits in both halves of the byte: 0xF becomes 255
            // and 0x8 becomes 0x88.
            return {((word >> 12) & 0xF) * 17, ((word >> 8) & 0xF) * 17, ((word >> 4) & 0xF) * 17, (word & 0xF) * 17};
    }
}

// Channels are cut down to their top bits without rounding. This undoes the widening in
// DecodePixel exactly (16 becomes 132, and 132 >> 3 is 16 again), so an unscaled transfer between
// equal formats keeps its pixel bits. One-bit alpha is set from 128 upwards.
void EncodePixel(const Rgba& c, WexorPicaTransferColorFormat format, std::uint8_t* p) {
    using enum WexorPicaTransferColorFormat;
    std::uint32_t word = 0;
    switch (format) {
        case Rgba8:
            p[0] = static_cast<std::uint8_t>(c.a);
            p[1] = static_cast<std::uint8_t>(c.b);
            p[2] = static_cast<std::uint8_t>(c.g);
            p[3] = static_cast<std::uint8_t>(c.r);
            return;
        case Rgb8:
            p[0] = static_cast<std::uint8_t>(c.b);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.r);
            return;
        case Rgb565:
            word = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
            break;
        case Rgb5A1:
            word = ((c.r >> 3) << 11) | ((c.g >> 3) << 6) | ((c.b >> 3) << 1) | (c.a >> 7);
            break;
        default:
            word = ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4);
            break;
    }
    p[0] = static_cast<std::uint8_t>(word);
    p[1] = static_cast<std::uint8_t>(word >> 8);
}

// The chunks of a texture copy: each as long as the shorter of what is left of the current input line, of
// the current output line and of the whole copy; a finished line skips its gap.
struct CopyWalk {
    // The size and both widths must be nonzero: a zero width would yield empty chunks that never
    // bring the walk nearer to its end. The plan builder refuses such commands before making a
    // walk.
    std::uint32_t size;
    std::uint32_t in_width;
    std::uint32_t in_gap;
    std::uint32_t out_width;
    std::uint32_t out_gap;
    std::uint32_t source;
    std::uint32_t destination;

    // Calls `visit` with each span in copy order until it returns false.
    template <typename Visit>
    void Run(Visit&& visit) const {
        std::uint32_t remaining = size;
        std::uint32_t in_left = in_width;
        std::uint32_t out_left = out_width;
        std::uint32_t from = source;
        std::uint32_t to = destination;
        for (;;) {
            // For 64 bytes from 0x1000 in 32-byte lines with a 16-byte gap to an unbroken output
            // at 0x2000, the spans are (0x1000, 0x2000, 32) and (0x1030, 0x2020, 32).
            const std::uint32_t chunk = std::min({in_left, remaining, out_left});
            // The walk stops before moving on from the last chunk, so a gap after the final line
            // is never added. The wrap check in the plan builder leaves that gap out as well, and
            // adding it here could overflow the 32-bit addresses.
            if (!visit(WexorPicaTextureCopySpan{from, to, chunk}) || remaining == chunk) {
                return;
            }
            // True exactly when this chunk used up the output line. The input line is tested on
            // its own below, since both can end with the same chunk.
            if (std::min(in_left, remaining) >= out_left) {
                to += chunk + out_gap;
                out_left = out_width;
            } else {
                to += chunk;
                out_left -= chunk;
            }
            if (in_left == chunk) {
                from += chunk + in_gap;
                in_left = in_width;
            } else {
                from += chunk;
                in_left -= chunk;
            }
            remaining -= chunk;
        }
    }
};

}  // namespace

std::uint64_t WexorPicaPixelIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width, bool tiled) {
    if (!tiled) {
        return static_cast<std::uint64_t>(y) * width + x;
    }
    // A full row of tiles holds 8 * width pixels and a tile holds 64. Pixel (9, 10) of a 16-wide
    // surface is therefore at 128 + 64 + 1 + 8 = 201. Tiles keep apart only when the width is a
    // multiple of eight.
    return static_cast<std::uint64_t>(y - y % 8) * width + static_cast<std::uint64_t>(x - x % 8) * 8 +
           kTileXPart[x % 8] + kTileYPart[y % 8];
}

// A start address of zero means there is nothing to fill and counts as success. The range is
// tested before the buffer is allocated, so a refused fill costs no memory and changes nothing.
bool ExecuteWexorPicaMemoryFill(const WexorPicaMemoryFill& fill, NativeA32Memory& memory, std::string* error) {
    if (fill.start_address == 0) {
        return true;
    }
    if (fill.end_address <= fill.start_address) {
        return Fail(error, "PICA memory fill range is invalid");
    }
    const std::size_t size = fill.end_address - fill.start_address;
    if (!memory.IsWritable(fill.start_address, size)) {
        return Fail(error, "PICA memory fill range is not writable");
    }
    // Bit 9 takes precedence when both width bits are set.
    const std::size_t width = (fill.control & 0x200) != 0 ? 4 : (fill.control & 0x100) != 0 ? 3 : 2;
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The pattern is laid down low byte first from the start address and is cut off where the
        // range ends. A 16-bit fill of 0x1234 over five bytes gives 34 12 34 12 34. A 24-bit fill
        // ignores the top byte of the value.
        bytes[i] = static_cast<std::uint8_t>(fill.value >> (8 * (i % width)));
    }
    return memory.WriteBytes(fill.start_address, bytes);
}

// Agrees with BuildWexorPicaTextureCopyPlan: the byte count is rounded down to 16, and a zero gap
// makes the whole copy one line, whatever the width field says.
std::optional<std::uint64_t> TextureCopyOutputEnd(const WexorPicaDisplayTransfer& transfer,
                                                  std::uint32_t output_physical_address) {
    const std::uint64_t total = transfer.texture_copy_bytes & ~15u;
    const std::uint64_t gap = static_cast<std::uint64_t>(transfer.output_size >> 16) * 16;
    const std::uint64_t line = static_cast<std::uint64_t>(transfer.output_size & 0xFFFF) * 16;
    const std::uint64_t width = gap == 0 ? total : line;
    if (total == 0 || width == 0) {
        return std::nullopt;
    }
    // Dividing total - 1 counts only the gaps between lines, not one after the last. With 64 bytes
    // in 32-byte lines and a gap of 16, 63 / 32 = 1 gap, so the end is 80 bytes past the start.
    const std::uint64_t end = output_physical_address + total + gap * ((total - 1) / width);
    return std::min<std::uint64_t>(end, kAddressSpaceEnd);
}

// The whole extent, gaps included, is translated as one range, so the view has to cover the gaps
// too.
std::optional<std::pair<std::uint32_t, std::uint32_t>> TextureCopyOutputGuestRange(
    const WexorPicaDisplayTransfer& transfer, std::uint32_t output_physical_address,
    const WexorPicaPhysicalMemoryView& view) {
    const auto end = TextureCopyOutputEnd(transfer, output_physical_address);
    if (!end) {
        return std::nullopt;
    }
    const std::uint64_t size = *end - output_physical_address;
    const auto guest = view.Translate(output_physical_address, size);
    if (!guest) {
        return std::nullopt;
    }
    // An exclusive end of 2^32 does not fit the 32-bit result. The sum is therefore formed in 64
    // bits and limited before it is narrowed.
    const std::uint64_t guestEnd = std::min<std::uint64_t>(*guest + size, std::numeric_limits<std::uint32_t>::max());
    return std::pair<std::uint32_t, std::uint32_t>{*guest, static_cast<std::uint32_t>(guestEnd)};
}

// The plan is emptied first, so a failed call leaves no spans from an earlier one. Only the
// command words are examined here; whether guest memory is mapped is tested when the plan is
// executed.
bool BuildWexorPicaTextureCopyPlan(const WexorGspCommandPacket& command, WexorPicaTextureCopyPlan& plan,
                                   std::string* error) {
    plan = {};
    if ((command.words[0] & 0xFF) != 4) {
        return Fail(error, "PICA texture copy requires a TextureCopy command");
    }
    const std::uint32_t size = command.words[3] & ~0xFu;
    // Widths and gaps are counted in units of 16 bytes. With the size also rounded down to 16,
    // every span length is a multiple of 16.
    const auto line = [size](std::uint32_t word, std::uint32_t& width, std::uint32_t& gap) {
        gap = (word >> 16) * 16;
        width = gap != 0 ? (word & 0xFFFF) * 16 : size;
    };
    std::uint32_t in_width = 0;
    std::uint32_t in_gap = 0;
    std::uint32_t out_width = 0;
    std::uint32_t out_gap = 0;
    line(command.words[4], in_width, in_gap);
    line(command.words[5], out_width, out_gap);
    if (size == 0 || in_width == 0 || out_width == 0) {
        return Fail(error, "PICA texture copy has zero size or a zero strided width");
    }
    const auto end = [size](std::uint32_t start, std::uint32_t width, std::uint32_t gap) {
        // The 64-bit sum lets an overrun show up instead of wrapping. An end of exactly 2^32 is
        // accepted, because it is exclusive.
        return static_cast<std::uint64_t>(start) + size + static_cast<std::uint64_t>((size - 1) / width) * gap;
    };
    if (end(command.words[1], in_width, in_gap) > kAddressSpaceEnd ||
        end(command.words[2], out_width, out_gap) > kAddressSpaceEnd) {
        return Fail(error, "PICA texture copy wraps its address space");
    }

    // One span per line is made only once the lines are counted: a guest copy of 2 GiB in 16-byte lines
    // would otherwise allocate gigabytes before any range is checked.
    const CopyWalk walk{size, in_width, in_gap, out_width, out_gap, command.words[1], command.words[2]};
    std::size_t spans = 0;
    // Counting stops one span past the limit, which is enough to tell that the copy is too long
    // and bounds the work for any command.
    walk.Run([&spans](const WexorPicaTextureCopySpan&) { return ++spans <= kMaxTextureCopySpans; });
    if (spans > kMaxTextureCopySpans) {
        return Fail(error, "PICA texture copy has too many lines");
    }
    plan.spans.reserve(spans);
    walk.Run([&plan](const WexorPicaTextureCopySpan& span) {
        plan.spans.push_back(span);
        return true;
    });
    plan.total_bytes = size;
    return true;
}

// Every span is tested before the first read, so a plan with a bad range changes nothing. If a
// write fails later, the spans already written stay written.
bool ExecuteWexorPicaTextureCopy(const WexorPicaTextureCopyPlan& plan, NativeA32Memory& memory, std::string* error) {
    std::uint64_t sum = 0;
    for (const WexorPicaTextureCopySpan& span : plan.spans) {
        if (span.size == 0 || !memory.IsMapped(span.source, span.size) ||
            !memory.IsWritable(span.destination, span.size)) {
            return Fail(error, "PICA texture copy range is not mapped or writable");
        }
        sum += span.size;
    }
    // The buffer is sized from total_bytes but filled by span sizes. Their equality is what keeps
    // each offset below inside the buffer.
    if (plan.spans.empty() || plan.total_bytes == 0 || sum != plan.total_bytes) {
        return Fail(error, "PICA texture copy plan has an inconsistent size");
    }
    // Everything is read before anything is written, so overlapping ranges copy as through a buffer.
    std::vector<std::uint8_t> buffer(plan.total_bytes);
    std::size_t offset = 0;
    for (const WexorPicaTextureCopySpan& span : plan.spans) {
        if (!memory.ReadBytes(span.source, std::span<std::uint8_t>(buffer.data() + offset, span.size))) {
            return Fail(error, "PICA texture copy source read failed");
        }
        offset += span.size;
    }
    offset = 0;
    for (const WexorPicaTextureCopySpan& span : plan.spans) {
        if (!memory.WriteBytes(span.destination, std::span<const std::uint8_t>(buffer.data() + offset, span.size))) {
            return Fail(error, "PICA texture copy destination write failed");
        }
        offset += span.size;
    }
    return true;
}

// The output is assembled in a host buffer and written with a single call at the end. A pixel that
// fails part-way therefore leaves guest memory as it was, and an input that overlaps the output is
// still read in its old state.
bool ExecuteWexorPicaDisplayTransfer(const WexorPicaDisplayTransfer& transfer, NativeA32Memory& memory,
                                     std::string* error) {
    const std::uint32_t flags = transfer.flags;
    const std::uint32_t in_format = (flags >> 8) & 7;
    const std::uint32_t out_format = (flags >> 12) & 7;
    const std::uint32_t scaling = (flags >> 24) & 3;
    const std::uint32_t in_width = transfer.input_size & 0xFFFF;
    const std::uint32_t in_height = transfer.input_size >> 16;
    const std::uint32_t out_dim_width = transfer.output_size & 0xFFFF;
    const std::uint32_t out_dim_height = transfer.output_size >> 16;
    // Besides the refused flag bits, this keeps both format numbers inside kBytesPerPixel and
    // makes both extents nonzero, which the size arithmetic below relies on.
    if ((flags & 0x8) != 0 || (flags & 0x10000) != 0 || scaling == 3 || in_format > 4 || out_format > 4 ||
        in_width == 0 || in_height == 0 || out_dim_width == 0 || out_dim_height == 0) {
        return Fail(error, "unsupported or invalid PICA display transfer");
    }
    const bool input_linear = (flags & 0x2) != 0;
    // Scaling takes the pixels to average from consecutive indices, and these form a 2×2 block
    // only in Morton order.
    if (scaling != 0 && input_linear) {
        return Fail(error, "PICA scaling requires tiled input");
    }
    // The output size is given before scaling: 480 × 800 with mode 2 writes 240 × 400, and mode 1
    // halves only the width. An extent of 1 halves to 0 and is refused next.
    const std::uint32_t width = scaling != 0 ? out_dim_width >> 1 : out_dim_width;
    const std::uint32_t height = scaling == 2 ? out_dim_height >> 1 : out_dim_height;
    if (width == 0 || height == 0) {
        return Fail(error, "scaled PICA display transfer has zero extent");
    }
    const std::uint32_t in_bpp = kBytesPerPixel[in_format];
    const std::uint32_t out_bpp = kBytesPerPixel[out_format];
    const std::uint64_t in_bytes = static_cast<std::uint64_t>(in_bpp) * in_width * in_height;
    if (!memory.IsMapped(transfer.input_address, in_bytes)) {
        return Fail(error, "PICA display transfer input is not mapped");
    }
    const std::uint64_t out_bytes = static_cast<std::uint64_t>(out_bpp) * width * height;
    std::uint64_t output_address = transfer.output_address;
    if ((flags & 0x1) != 0 && (flags & 0x4) != 0) {
        // Signed arithmetic exposes an output wider than the input as a negative offset. For a
        // 256-wide input and a 240 × 400 output of 4 bytes per pixel, the start moves by 16 * 399
        // * 4 = 25536 bytes.
        const std::int64_t offset = (static_cast<std::int64_t>(in_width) - width) *
                                    (static_cast<std::int64_t>(height) - 1) * static_cast<std::int64_t>(out_bpp);
        if (offset < 0 || output_address + static_cast<std::uint64_t>(offset) + out_bytes > kAddressSpaceEnd) {
            return Fail(error, "PICA cropped output address is invalid");
        }
        output_address += static_cast<std::uint64_t>(offset);
    }
    // The address is still 64 bits wide here, so it must be compared with the end of the address
    // space before the cast can drop its high bits.
    if (output_address >= kAddressSpaceEnd ||
        !memory.IsWritable(static_cast<std::uint32_t>(output_address), out_bytes)) {
        return Fail(error, "PICA display transfer output is not writable");
    }
    const std::uint32_t out_start = static_cast<std::uint32_t>(output_address);
    std::vector<std::uint8_t> input(in_bytes);
    std::vector<std::uint8_t> output(out_bytes);
    if (!memory.ReadBytes(transfer.input_address, input) || !memory.ReadBytes(out_start, output)) {
        return Fail(error, "PICA display transfer memory read failed");
    }

    const bool keep_layout = (flags & 0x20) != 0;
    // Without flag 0x20 the transfer converts between linear and tiled; with it the output has the
    // input's layout.
    const bool output_tiled = input_linear != keep_layout;
    const bool flip = (flags & 0x1) != 0;
    // The offset of the last whole pixel. It cannot underflow, since the input has at least one
    // pixel.
    const auto in_limit = in_bytes - in_bpp;
    const auto sample = [&](std::uint64_t index, const char* message, Rgba& out) {
        const std::uint64_t offset = index * in_bpp;
        if (offset > in_limit) {
            return Fail(error, message);
        }
        out = DecodePixel(input.data() + offset, static_cast<WexorPicaTransferColorFormat>(in_format));
        return true;
    };
    for (std::uint32_t i = 0; i < height; ++i) {
        const std::uint32_t destination_row = flip ? height - 1 - i : i;
        const std::uint32_t source_row = scaling == 2 ? 2 * i : i;
        for (std::uint32_t j = 0; j < width; ++j) {
            const std::uint32_t source_column = scaling != 0 ? 2 * j : j;
            const std::uint64_t source_index = PixelIndex(source_column, source_row, in_width, !input_linear);
            const std::uint64_t destination_offset = PixelIndex(j, destination_row, width, output_tiled) * out_bpp;
            // Tiled indices can pass the end when an extent is not a multiple of eight. In a tiled
            // output 16 wide and 12 high, pixel (8, 8) has index 128 + 64 = 192, just beyond its
            // 192 pixels, and the transfer fails.
            if (source_index * in_bpp > in_limit || destination_offset > out_bytes - out_bpp) {
                return Fail(error, "PICA display transfer pixel exceeds buffer");
            }
            Rgba color;
            // The result can be ignored because the source offset was checked just above.
            sample(source_index, "PICA display transfer pixel exceeds buffer", color);
            if (scaling == 1) {
                Rgba next;
                // The source column is even, so the next Morton index is the pixel to its right in
                // the same tile.
                if (!sample(source_index + 1, "PICA X scale sample exceeds input", next)) {
                    return false;
                }
                color = {(color.r + next.r) >> 1, (color.g + next.g) >> 1, (color.b + next.b) >> 1,
                         (color.a + next.a) >> 1};
            } else if (scaling == 2) {
                std::array<Rgba, 4> s{color};
                // Column and row are both even, so indices +1, +2 and +3 are the pixels to the
                // right, below, and diagonally below right.
                for (std::uint64_t k = 1; k < 4; ++k) {
                    if (!sample(source_index + k, "PICA XY scale sample exceeds input", s[k])) {
                        return false;
                    }
                }
                const auto mix = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
                    // Each pair is halved and truncated before the two are combined, so the order
                    // of operations affects the result: 1, 2, 0, 1 gives (0 + 1) >> 1 = 0, whereas
                    // dividing the sum of 4 by four would give 1.
                    return (((c + d) >> 1) + ((a + b) >> 1)) >> 1;
                };
                color = {mix(s[0].r, s[1].r, s[2].r, s[3].r), mix(s[0].g, s[1].g, s[2].g, s[3].g),
                         mix(s[0].b, s[1].b, s[2].b, s[3].b), mix(s[0].a, s[1].a, s[2].a, s[3].a)};
            }
            EncodePixel(color, static_cast<WexorPicaTransferColorFormat>(out_format),
                        output.data() + destination_offset);
        }
    }
    if (!memory.WriteBytes(out_start, output)) {
        return Fail(error, "PICA display transfer memory write failed");
    }
    return true;
}

}  // namespace WexorNativeGame
