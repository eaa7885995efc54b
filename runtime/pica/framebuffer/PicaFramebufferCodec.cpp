/*
 * Moves pixels between 8×8 Morton-tiled guest buffers and row-by-row host images, for colour and
 * for depth with stencil. The public conversions validate extents, format and sizes first, then
 * allocate, then choose a template instance once per buffer, so the pixel loops carry no format
 * tests or bounds checks. Both directions take their addressing from ForEachTiledRun, so decoding
 * and encoding share one layout. No state is kept between calls, and the inner helpers rely
 * entirely on the checks made by the public functions.
 */
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace Frelk::RendererDuomar {

namespace {

// Decoding also uses its extent text when a byte count overflows; colour encoding has a separate
// text for that case.
constexpr const char* kDecodeExtentError = "invalid PICA framebuffer decode extent/format";
constexpr const char* kDepthDecodeError = "invalid PICA depth decode extent/format";
constexpr const char* kEncodeExtentError = "invalid PICA framebuffer encode extent/format";
constexpr const char* kDepthEncodeError = "invalid PICA depth encode extent/format";

// Indexed by format. The array size is also the format limit in the colour functions, so an added
// entry would pass their checks and then reach the format 4 code through the default case of
// DispatchColorFormat.
constexpr std::array<std::uint32_t, 5> kColorBytesPerPixel = {4, 3, 2, 2, 2};

// Morton bits of a position inside a tile: x bits go to the even positions, y bits to the odd ones.
constexpr std::array<std::uint8_t, 8> kMortonX = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15};
// The two tables share no bits, so adding them gives the index inside the tile: x = 3, y = 5 gives
// 0x05 + 0x22 = 39.
constexpr std::array<std::uint8_t, 8> kMortonY = {0x00, 0x02, 0x08, 0x0A, 0x20, 0x22, 0x28, 0x2A};

// Partial tiles must be refused because the traversal counts whole tiles: at width 12 columns 8 to
// 11 would never be visited, and an 8 × 9 buffer of 72 pixels would be indexed up to 64 + 21 = 85.
bool ValidExtent(std::uint32_t width, std::uint32_t height) {
    return width != 0 && height != 0 && width % 8 == 0 && height % 8 == 0;
}

// a × b × c, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> CheckedProduct(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // A zero factor yields 0 rather than a failure, so zero extents have to be caught separately.
    // Two 32-bit extents cannot overflow by themselves, but the byte count can: 2^31 × 2^31 × 4 is
    // 2^64.
    std::uint64_t ab = 0;
    std::uint64_t abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) {
        return std::nullopt;
    }
    return abc;
}

// Visits every run of 8 pixels that one tile holds of one row, image row by image row so that the linear
// side is written in order: visit(tiled index of the run's tile row, linear index of its first pixel,
// image row). Pixel k of the run sits at tiled index + kMortonX[k]. Tiled row y is image row height - 1 - y.
template <typename Visit>
void ForEachTiledRun(std::uint32_t width, std::uint32_t height, Visit&& visit) {
    // Worked example for a 16 × 16 buffer, y = 9, tile_x = 1: the image row is 6, the tile row
    // base is 2 × 1 × 64 + 2 = 130, so the run starts at tiled index 194 and linear index 6 × 16 +
    // 8 = 104.
    const std::uint64_t tiles_per_row = width / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint64_t image_row = height - 1 - y;
        const std::uint64_t linear_row = image_row * width;
        const std::uint64_t tile_row_base = tiles_per_row * (y / 8) * 64 + kMortonY[y % 8];
        for (std::uint64_t tile_x = 0; tile_x < tiles_per_row; ++tile_x) {
            visit(tile_row_base + tile_x * 64, linear_row + tile_x * 8, image_row);
        }
    }
}

// visit(tiled pixel index, linear pixel index, column x, image row) for every pixel.
template <typename Visit>
void ForEachTiledPixel(std::uint32_t width, std::uint32_t height, Visit&& visit) {
    ForEachTiledRun(width, height, [&](std::uint64_t tiled, std::uint64_t linear, std::uint64_t image_row) {
        // The run visitor does not pass a column, so it is recovered from the linear index; only
        // the resampling encoder needs it.
        const auto x0 = static_cast<std::uint32_t>(linear - image_row * width);
        for (std::uint32_t k = 0; k < 8; ++k) {
            visit(tiled + kMortonX[k], linear + k, x0 + k, image_row);
        }
    });
}

// RGBA8 both ways is a byte reversal of every pixel. Morton order keeps pixels 2k and 2k + 1 of a run
// next to each other, so a run moves as four 8-byte pairs.
void SwapRgba8Runs(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, std::uint32_t height,
                   bool tiled_to_linear) {
    ForEachTiledRun(width, height, [=](std::uint64_t tiled, std::uint64_t linear, std::uint64_t) {
        for (std::uint32_t pair = 0; pair < 4; ++pair) {
            const std::uint64_t tiled_offset = (tiled + kMortonX[2 * pair]) * 4;
            const std::uint64_t linear_offset = (linear + 2 * pair) * 4;
            // The copy goes through memcpy because the byte pointers carry no alignment guarantee
            // for a 64-bit access.
            std::uint64_t v = 0;
            std::memcpy(&v, in + (tiled_to_linear ? tiled_offset : linear_offset), 8);
            // The byte swap reverses all eight bytes, which also exchanges the two pixels;
            // rotating by 32 bits puts them back in order. Bytes 0 1 2 3 4 5 6 7 become 7 6 5 4 3
            // 2 1 0 and then 3 2 1 0 7 6 5 4.
            v = std::rotr(__builtin_bswap64(v), 32);
            std::memcpy(out + (tiled_to_linear ? linear_offset : tiled_offset), &v, 8);
        }
    });
}

// Repeating the top bits in the low ones makes the full range reachable: 31 becomes 248 | 7 = 255,
// 16 becomes 128 | 4 = 132, and 0 stays 0. Shifting the result right by 3 returns the input.
std::uint8_t Expand5(std::uint32_t v) {
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
// The same widening for six bits: 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
std::uint8_t Expand6(std::uint32_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Writes four bytes in R, G, B, A order. Guest pixels are little-endian with red in the highest
// bits, so the byte formats are read backwards and the 16-bit ones are assembled low byte first.
// Formats without alpha come out opaque.
template <std::uint8_t Format>
void DecodePixel(const std::uint8_t* in, std::uint8_t* out) {
    if constexpr (Format == 0) {
        out[0] = in[3], out[1] = in[2], out[2] = in[1], out[3] = in[0];
    } else if constexpr (Format == 1) {
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
    } else {
        const std::uint32_t v = in[0] | (std::uint32_t{in[1]} << 8);
        if constexpr (Format == 2) {
            out[0] = Expand5(v >> 11), out[1] = Expand6((v >> 5) & 0x3F), out[2] = Expand5(v & 0x1F), out[3] = 255;
        } else if constexpr (Format == 3) {
            out[0] = Expand5(v >> 11), out[1] = Expand5((v >> 6) & 0x1F), out[2] = Expand5((v >> 1) & 0x1F);
            out[3] = (v & 1) ? 255 : 0;
        } else {
            // Multiplying a nibble by 17 repeats it in both halves of the byte, so 8 becomes 136
            // and 15 becomes 255.
            out[0] = static_cast<std::uint8_t>((v >> 12) * 17),
            out[1] = static_cast<std::uint8_t>(((v >> 8) & 15) * 17);
            out[2] = static_cast<std::uint8_t>(((v >> 4) & 15) * 17), out[3] = static_cast<std::uint8_t>((v & 15) * 17);
        }
    }
}

// Inverse of DecodePixel. Channels are truncated to their width, not rounded, which is what lets a
// decoded pixel encode back to the same bits.
template <std::uint8_t Format>
void EncodePixel(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t r = in[0], g = in[1], b = in[2], a = in[3];
    if constexpr (Format == 0) {
        out[0] = a, out[1] = b, out[2] = g, out[3] = r;
    } else if constexpr (Format == 1) {
        out[0] = b, out[1] = g, out[2] = r;
    } else if constexpr (Format == 2) {
        // Green straddles the two bytes: its low three bits land here, the cast drops the rest,
        // and the next line stores its top three. With g = 130 the six-bit value is 32, giving 0
        // here and 4 in the high byte.
        out[0] = static_cast<std::uint8_t>(((g >> 2) << 5) | (b >> 3));
        out[1] = static_cast<std::uint8_t>((r & 0xF8) | (g >> 5));
    } else if constexpr (Format == 3) {
        // Alpha keeps only its top bit, so 127 stores 0 and 128 stores 1. Green's low two bits sit
        // above blue, and the cast discards its upper three, which go to the next byte.
        out[0] = static_cast<std::uint8_t>((a >> 7) | ((b >> 3) << 1) | ((g >> 3) << 6));
        out[1] = static_cast<std::uint8_t>((r & 0xF8) | (g >> 5));
    } else {
        out[0] = static_cast<std::uint8_t>((b & 0xF0) | (a >> 4));
        out[1] = static_cast<std::uint8_t>((r & 0xF0) | (g >> 4));
    }
}

template <std::uint8_t Format>
void DecodeColor(const std::uint8_t* in, std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
    if constexpr (Format == 0) {
        return SwapRgba8Runs(in, out, width, height, true);
    }
    constexpr std::uint64_t bpp = kColorBytesPerPixel[Format];
    ForEachTiledPixel(width, height, [=](std::uint64_t index, std::uint64_t linear, std::uint32_t, std::uint64_t) {
        DecodePixel<Format>(in + index * bpp, out + linear * 4);
    });
}

// The source image and the target extent of one encode. The pixels are borrowed from the caller's
// span; the image sides need not be multiples of 8, only the target's.
struct Resampling {
    const std::uint8_t* image = nullptr;
    std::uint64_t image_width = 0;
    std::uint64_t image_height = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

template <std::uint8_t Format>
void EncodeColor(const Resampling& r, std::uint8_t* out) {
    constexpr std::uint64_t bpp = kColorBytesPerPixel[Format];
    // Nearest sampling at pixel centres reads the image pixel for pixel when the sizes agree.
    const bool same_size = r.image_width == r.width && r.image_height == r.height;
    if (same_size && Format == 0) {
        return SwapRgba8Runs(r.image, out, r.width, r.height, false);
    }
    if (same_size) {
        ForEachTiledPixel(r.width, r.height,
                          [&](std::uint64_t index, std::uint64_t linear, std::uint32_t, std::uint64_t) {
                              EncodePixel<Format>(r.image + linear * 4, out + index * bpp);
                          });
        return;
    }
    ForEachTiledPixel(
        r.width, r.height, [&](std::uint64_t index, std::uint64_t, std::uint32_t x, std::uint64_t image_y) {
            // Integer form of floor((y + 0.5) × image height / height), free of rounding error.
            // From 240 rows to 480, row 3 reads 240 × 7 / 960 = 1. The quotient stays below the
            // image height because 2y + 1 is less than twice the target height.
            const std::uint64_t row = (r.image_height * (2 * image_y + 1)) / (2 * std::uint64_t{r.height});
            const std::uint64_t column = (r.image_width * (2 * std::uint64_t{x} + 1)) / (2 * std::uint64_t{r.width});
            EncodePixel<Format>(r.image + (row * r.image_width + column) * 4, out + index * bpp);
        });
}

// Turns the runtime format into a template argument. The default case stands for format 4 alone,
// since callers have already refused anything higher.
template <typename Function>
void DispatchColorFormat(std::uint8_t format, Function&& function) {
    switch (format) {
        case 0:
            return function.template operator()<0>();
        case 1:
            return function.template operator()<1>();
        case 2:
            return function.template operator()<2>();
        case 3:
            return function.template operator()<3>();
        default:
            return function.template operator()<4>();
    }
}

// Depth is little-endian in the low two or three bytes; the four-byte format keeps stencil in the
// last one. The stencil pointer is touched only for that format, so it may be null for the others.
template <std::uint32_t Bpp>
void DecodeDepth(const std::uint8_t* in, std::uint32_t width, std::uint32_t height, float* depth,
                 std::uint8_t* stencil) {
    // Multiplying by the reciprocal rounds to the same float as dividing, for every 16- and 24-bit value.
    constexpr double kInverseScale = 1.0 / (Bpp == 2 ? 65535.0 : 16777215.0);
    ForEachTiledPixel(width, height, [=](std::uint64_t index, std::uint64_t target, std::uint32_t, std::uint64_t) {
        const std::uint8_t* pixel = in + index * Bpp;
        std::uint32_t value = pixel[0] | (std::uint32_t{pixel[1]} << 8);
        if constexpr (Bpp >= 3) {
            value |= std::uint32_t{pixel[2]} << 16;
        }
        depth[target] = static_cast<float>(static_cast<double>(value) * kInverseScale);
        if constexpr (Bpp == 4) {
            stencil[target] = pixel[3];
        }
    });
}

// `stencil` is null when the caller gave none.
template <std::uint32_t Bpp>
void EncodeDepth(const float* depth, const std::uint8_t* stencil, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* out) {
    constexpr double kScale = Bpp == 2 ? 65535.0 : 16777215.0;
    ForEachTiledPixel(width, height, [=](std::uint64_t index, std::uint64_t source, std::uint32_t, std::uint64_t) {
        const float d = depth[source];
        // Written so that NaN fails the first test and lands on 0.
        const double clamped = d > 0.0f ? std::min(static_cast<double>(d), 1.0) : 0.0;
        // Adding 0.5 before truncation rounds to nearest: 0.5 in D16 gives 32768. The largest sum,
        // 16777215.5, still truncates to a 24-bit value, so nothing spills into the stencil byte.
        const auto value = static_cast<std::uint32_t>(kScale * clamped + 0.5);
        std::uint8_t* pixel = out + index * Bpp;
        pixel[0] = static_cast<std::uint8_t>(value);
        pixel[1] = static_cast<std::uint8_t>(value >> 8);
        if constexpr (Bpp >= 3) {
            pixel[2] = static_cast<std::uint8_t>(value >> 16);
        }
        if constexpr (Bpp == 4) {
            pixel[3] = stencil ? stencil[source] : 0;
        }
    });
}

// Selects by bytes per pixel. The default case is format 3, because the callers refuse formats
// whose pixel size is 0.
template <typename Function>
void DispatchDepthFormat(std::uint8_t format, Function&& function) {
    switch (format) {
        case 0:
            return function.template operator()<2>();
        case 2:
            return function.template operator()<3>();
        default:
            return function.template operator()<4>();
    }
}

}  // namespace

// The format is checked before it indexes the size table.
std::vector<std::uint8_t> DecodePicaFramebuffer(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t format) {
    if (!ValidExtent(width, height) || format >= kColorBytesPerPixel.size()) {
        throw std::runtime_error(kDecodeExtentError);
    }
    const auto needed = CheckedProduct(width, height, kColorBytesPerPixel[format]);
    // Checked separately because the RGBA8 output can be larger than the guest data: a 16-bit
    // format doubles in size.
    const auto output = CheckedProduct(width, height, 4);
    if (!needed || !output) {
        throw std::runtime_error(kDecodeExtentError);
    }
    if (bytes.size() < *needed) {
        throw std::runtime_error("PICA framebuffer bytes are truncated");
    }
    std::vector<std::uint8_t> image(*output);
    DispatchColorFormat(format, [&]<std::uint8_t F>() { DecodeColor<F>(bytes.data(), width, height, image.data()); });
    return image;
}

void DecodePicaDepthStencil(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                            std::uint8_t format, std::vector<float>& depth, std::vector<std::uint8_t>& stencil) {
    const std::uint32_t bpp = PicaDepthBytesPerPixel(format);
    const auto needed = CheckedProduct(width, height, bpp);
    // A zero pixel size or extent gives a product of 0, which any input would satisfy, so both are
    // tested explicitly. The overflow test must precede the dereference. Throwing here leaves the
    // caller's vectors untouched.
    if (!ValidExtent(width, height) || bpp == 0 || !needed || bytes.size() < *needed) {
        throw std::runtime_error(kDepthDecodeError);
    }
    const std::uint64_t pixels = std::uint64_t{width} * height;
    depth.assign(pixels, 0.0f);
    if (format == 3) {
        stencil.assign(pixels, 0);
    } else {
        stencil.clear();
    }
    DispatchDepthFormat(format, [&]<std::uint32_t Bpp>() {
        DecodeDepth<Bpp>(bytes.data(), width, height, depth.data(), stencil.data());
    });
}

std::vector<std::uint8_t> EncodePicaFramebuffer(std::span<const std::uint8_t> image, std::uint32_t image_width,
                                                std::uint32_t image_height, std::uint32_t width, std::uint32_t height,
                                                std::uint8_t format) {
    // The remainder test matters because the division truncates: without it, 67 bytes would pass
    // as a 4 × 4 image of 16 pixels.
    if (!ValidExtent(width, height) || image_width == 0 || image_height == 0 || format >= kColorBytesPerPixel.size() ||
        image.size() % 4 != 0 || std::uint64_t{image_width} * image_height != image.size() / 4) {
        throw std::runtime_error(kEncodeExtentError);
    }
    // The target size is independent of the image size, so a small valid image does not bound this
    // product.
    const auto size = CheckedProduct(kColorBytesPerPixel[format], width, height);
    if (!size) {
        throw std::runtime_error("PICA framebuffer byte size overflows");
    }
    std::vector<std::uint8_t> out(*size);
    const Resampling resampling{image.data(), image_width, image_height, width, height};
    DispatchColorFormat(format, [&]<std::uint8_t F>() { EncodeColor<F>(resampling, out.data()); });
    return out;
}

std::vector<std::uint8_t> EncodePicaDepthStencil(std::span<const float> depth, std::span<const std::uint8_t> stencil,
                                                 std::uint32_t width, std::uint32_t height, std::uint8_t format) {
    const std::uint32_t bpp = PicaDepthBytesPerPixel(format);
    const auto size = CheckedProduct(width, height, bpp);
    // Unlike decoding, the depth count must match exactly, and a stencil that is given must have
    // one byte per depth value, whatever the format.
    if (!ValidExtent(width, height) || bpp == 0 || !size || std::uint64_t{width} * height != depth.size() ||
        (!stencil.empty() && stencil.size() != depth.size())) {
        throw std::runtime_error(kDepthEncodeError);
    }
    std::vector<std::uint8_t> out(*size);
    const std::uint8_t* stencil_data = stencil.empty() ? nullptr : stencil.data();
    DispatchDepthFormat(
        format, [&]<std::uint32_t Bpp>() { EncodeDepth<Bpp>(depth.data(), stencil_data, width, height, out.data()); });
    return out;
}

std::uint32_t PicaColorBytesPerPixel(std::uint8_t format) {
    return format < kColorBytesPerPixel.size() ? kColorBytesPerPixel[format] : 0;
}

// The 0 for other formats is what makes both depth conversions refuse them.
std::uint32_t PicaDepthBytesPerPixel(std::uint8_t format) {
    switch (format) {
        case 0:
            return 2;
        case 2:
            return 3;
        case 3:
            return 4;
        default:
            return 0;
    }
}

}  // namespace Frelk::RendererDuomar
