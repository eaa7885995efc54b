#include "runtime/services/hid/Y2rConversion.h"

#include <algorithm>
#include <optional>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace DmrServices {
namespace {

constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

constexpr std::int16_t S(std::uint16_t bits) {
    return static_cast<std::int16_t>(bits);
}

// The chunk layout of a buffer moved in transfer units separated by gaps; empty when the buffer cannot carry
// `size` bytes.
std::optional<std::uint64_t> ChunkCount(const Y2rBuffer& buffer, std::uint64_t size) {
    const std::uint64_t unit = buffer.transfer_unit;
    if (unit == 0 || buffer.total_size < size || size % unit != 0) {
        return std::nullopt;
    }
    return size / unit;
}

std::uint64_t ChunkAddress(const Y2rBuffer& buffer, std::uint64_t k) {
    return std::uint64_t{buffer.address} + k * (std::uint64_t{buffer.transfer_unit} + buffer.gap);
}

template <typename Memory>
bool ReadBuffer(const Memory& memory, const Y2rBuffer& buffer, std::uint64_t size, std::vector<std::uint8_t>& out) {
    const std::optional<std::uint64_t> chunks = ChunkCount(buffer, size);
    if (!chunks) {
        return false;
    }
    const std::uint32_t unit = buffer.transfer_unit;
    out.assign(size, 0);
    for (std::uint64_t k = 0; k < *chunks; ++k) {
        const std::uint64_t address = ChunkAddress(buffer, k);
        if (address + unit > kAddressSpaceEnd) {
            return false;
        }
        if (!memory.ReadBytes(static_cast<std::uint32_t>(address),
                              std::span<std::uint8_t>(out).subspan(k * unit, unit))) {
            return false;
        }
    }
    return true;
}

template <typename Memory>
bool WriteBuffer(Memory& memory, const Y2rBuffer& buffer, std::span<const std::uint8_t> bytes) {
    const std::optional<std::uint64_t> chunks = ChunkCount(buffer, bytes.size());
    if (!chunks) {
        return false;
    }
    const std::uint32_t unit = buffer.transfer_unit;
    // Every destination is checked before the first byte is written.
    for (std::uint64_t k = 0; k < *chunks; ++k) {
        const std::uint64_t address = ChunkAddress(buffer, k);
        if (address + unit > kAddressSpaceEnd || !memory.IsWritable(static_cast<std::uint32_t>(address), unit)) {
            return false;
        }
    }
    for (std::uint64_t k = 0; k < *chunks; ++k) {
        if (!memory.WriteBytes(static_cast<std::uint32_t>(ChunkAddress(buffer, k)), bytes.subspan(k * unit, unit))) {
            return false;
        }
    }
    return true;
}

std::uint8_t Channel(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp(value >> 5, 0, 255));
}

// Bits 0, 1, 2 of the column go to bits 0, 2, 4 and those of the row to bits 1, 3, 5.
std::uint32_t MortonIndex(std::uint32_t column, std::uint32_t row) {
    std::uint32_t index = 0;
    for (std::uint32_t bit = 0; bit < 3; ++bit) {
        index |= ((column >> bit) & 1u) << (2 * bit);
        index |= ((row >> bit) & 1u) << (2 * bit + 1);
    }
    return index;
}

bool ValidWidth(std::uint32_t width) {
    return width >= 8 && width <= 1024 && width % 8 == 0;
}

std::uint32_t PackPair(std::uint16_t low, std::uint16_t high) {
    return low | (std::uint32_t{high} << 16);
}

Y2rReply Ok(std::vector<std::uint32_t> extra = {}) {
    Y2rReply reply;
    reply.handled = true;
    reply.words.push_back(0);
    reply.words.insert(reply.words.end(), extra.begin(), extra.end());
    return reply;
}

Y2rReply Error() {
    Y2rReply reply;
    reply.handled = true;
    reply.words.push_back(kY2rResultError);
    return reply;
}

}  // namespace

const std::array<std::array<std::int16_t, 8>, 4> kY2rStandardCoefficients = {{
    {S(0x100), S(0x166), S(0xB6), S(0x58), S(0x1C5), S(0xE991), S(0x10EE), S(0xE3A5)},
    {S(0x100), S(0x193), S(0x77), S(0x2F), S(0x1DB), S(0xE6CD), S(0xA7C), S(0xE2AF)},
    {S(0x12A), S(0x198), S(0xD0), S(0x64), S(0x204), S(0xE422), S(0x10F2), S(0xDD65)},
    {S(0x12A), S(0x1CA), S(0x88), S(0x36), S(0x21C), S(0xE0FC), S(0x99C), S(0xDBDF)},
}};

std::uint32_t Y2rBytesPerPixel(std::uint32_t output_format) {
    switch (output_format) {
        case 0:
            return 4;
        case 1:
            return 3;
        default:
            return 2;
    }
}

template <typename Memory>
bool ConvertY2r(const Y2rState& state, Memory& memory) {
    const std::uint32_t width = state.width;
    const std::uint32_t height = state.height;
    if (!ValidWidth(width) || height < 1 || height > 1024 || state.input >= 5 || state.output > 3 ||
        state.rotation > 3 || state.tiled >= 2) {
        return false;
    }
    if (height % 8 != 0 && (state.rotation != 0 || state.tiled != 0)) {
        return false;
    }
    const bool chroma_halved_vertically = state.input == 1 || state.input == 3;
    if (chroma_halved_vertically && height % 2 != 0) {
        return false;
    }

    const std::uint64_t pixels = std::uint64_t{width} * height;
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> chroma_u;
    std::vector<std::uint8_t> chroma_v;
    std::vector<std::uint8_t> packed;
    const std::uint32_t sample_bytes = state.input == 2 || state.input == 3 ? 2 : 1;
    if (state.input == 4) {
        if (!ReadBuffer(memory, state.buffers[kY2rBufferYuyv], 2 * pixels, packed)) {
            return false;
        }
    } else {
        const std::uint64_t luma_size = pixels * sample_bytes;
        const std::uint64_t chroma_size = chroma_halved_vertically ? luma_size / 4 : luma_size / 2;
        if (!ReadBuffer(memory, state.buffers[kY2rBufferY], luma_size, luma) ||
            !ReadBuffer(memory, state.buffers[kY2rBufferU], chroma_size, chroma_u) ||
            !ReadBuffer(memory, state.buffers[kY2rBufferV], chroma_size, chroma_v)) {
            return false;
        }
    }

    const std::array<std::int32_t, 8> c = {state.coefficients[0], state.coefficients[1], state.coefficients[2],
                                           state.coefficients[3], state.coefficients[4], state.coefficients[5],
                                           state.coefficients[6], state.coefficients[7]};
    const std::uint32_t bpp = Y2rBytesPerPixel(state.output);
    std::vector<std::uint8_t> out(pixels * bpp, 0);

    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::int32_t luma_value = 0;
            std::int32_t u_value = 0;
            std::int32_t v_value = 0;
            if (state.input == 4) {
                const std::uint64_t b = 2 * (x + std::uint64_t{y} * width);
                const std::uint64_t group = b & ~std::uint64_t{3};
                luma_value = packed[b];
                u_value = packed[group + 1];
                v_value = packed[group + 3];
            } else {
                const std::uint64_t chroma_row = chroma_halved_vertically ? y / 2 : y;
                const std::uint64_t chroma_sample = (x + std::uint64_t{width} * chroma_row) / 2;
                luma_value = luma[(x + std::uint64_t{y} * width) * sample_bytes];
                u_value = chroma_u[chroma_sample * sample_bytes];
                v_value = chroma_v[chroma_sample * sample_bytes];
            }

            const std::int32_t t = c[0] * luma_value;
            const std::uint8_t red = Channel(c[5] + ((t + c[1] * v_value) >> 3) + 24);
            const std::uint8_t green = Channel(c[6] + ((t - c[3] * u_value - c[2] * v_value) >> 3) + 24);
            const std::uint8_t blue = Channel(c[7] + ((t + c[4] * u_value) >> 3) + 24);

            const std::uint32_t strip = y / 8;
            const std::uint64_t strip_start = std::uint64_t{strip} * 8 * width;
            const std::uint32_t r = y % 8;
            const std::uint32_t lines = std::min<std::uint32_t>(height - 8 * strip, 8);
            const std::uint32_t xr = lines - 1 - r;
            const std::uint32_t xf = width - 1 - x;
            std::uint32_t column = 0;
            std::uint32_t row = 0;
            std::uint32_t pitch = width;
            switch (state.rotation) {
                case 0:
                    column = x;
                    row = r;
                    break;
                case 1:
                    column = xr;
                    row = x;
                    pitch = 8;
                    break;
                case 2:
                    column = xf;
                    row = xr;
                    break;
                default:
                    column = r;
                    row = xf;
                    pitch = 8;
                    break;
            }
            const std::uint64_t position =
                state.tiled != 0
                    ? MortonIndex(column % 8, row % 8) + 64 * (std::uint64_t{row / 8} * (pitch / 8) + column / 8)
                    : column + std::uint64_t{row} * pitch;
            const std::uint64_t offset = bpp * (position + strip_start);
            if (offset + bpp > out.size()) {
                return false;
            }
            std::uint8_t* pixel = out.data() + offset;
            switch (state.output) {
                case 0:
                    pixel[0] = static_cast<std::uint8_t>(state.alpha);
                    pixel[1] = blue;
                    pixel[2] = green;
                    pixel[3] = red;
                    break;
                case 1:
                    pixel[0] = blue;
                    pixel[1] = green;
                    pixel[2] = red;
                    break;
                case 2: {
                    const std::uint16_t value = static_cast<std::uint16_t>(
                        ((red >> 3) << 11) | ((green >> 3) << 6) | ((blue >> 3) << 1) | ((state.alpha >> 7) & 1u));
                    pixel[0] = static_cast<std::uint8_t>(value);
                    pixel[1] = static_cast<std::uint8_t>(value >> 8);
                    break;
                }
                default: {
                    const std::uint16_t value =
                        static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
                    pixel[0] = static_cast<std::uint8_t>(value);
                    pixel[1] = static_cast<std::uint8_t>(value >> 8);
                    break;
                }
            }
        }
    }

    return WriteBuffer(memory, state.buffers[kY2rBufferOutput], out);
}

template <typename Memory>
Y2rReply DispatchY2r(Y2rState& state, Memory& memory, std::uint32_t command_id, std::span<const std::uint32_t> words) {
    const auto word = [&](std::size_t n) -> std::optional<std::uint32_t> {
        return words.size() >= n ? std::optional<std::uint32_t>(words[n - 1]) : std::nullopt;
    };
    // A setter that takes w1 when it is below `limit`.
    const auto set_below = [&](std::uint32_t& field, std::uint32_t limit) {
        const std::optional<std::uint32_t> w1 = word(1);
        if (!w1 || *w1 >= limit) {
            return Error();
        }
        field = *w1;
        return Ok();
    };

    switch (command_id) {
        case 1:
            return set_below(state.input, 5);
        case 2:
            return Ok({state.input});
        case 3:
            return set_below(state.output, 4);
        case 4:
            return Ok({state.output});
        case 5:
            return set_below(state.rotation, 4);
        case 6:
            return Ok({state.rotation});
        case 7:
            return set_below(state.tiled, 2);
        case 8:
            return Ok({state.tiled});
        case 9:
            return set_below(state.spatial_dither, 2);
        case 10:
            return Ok({state.spatial_dither});
        case 11:
            return set_below(state.temporal_dither, 2);
        case 12:
            return Ok({state.temporal_dither});
        case 13:
            return set_below(state.interrupt, 2);
        case 14:
            return Ok({state.interrupt});
        case 15: {
            Y2rReply reply = Ok();
            reply.return_event_handle = true;
            return reply;
        }
        case 16:
        case 17:
        case 18:
        case 19:
        case 24: {
            if (words.size() < 4) {
                return Error();
            }
            const std::uint32_t index = command_id == 24 ? kY2rBufferOutput : command_id - 16;
            state.buffers[index] = {words[0], words[1], words[2] & 0xFFFF, words[3] & 0xFFFF};
            return Ok();
        }
        case 20:
        case 21:
        case 22:
        case 23:
        case 25:
            return Ok({1});
        case 26: {
            const std::optional<std::uint32_t> w1 = word(1);
            if (!w1 || !ValidWidth(*w1)) {
                return Error();
            }
            state.width = *w1;
            return Ok();
        }
        case 27:
            return Ok({state.width});
        case 28: {
            const std::optional<std::uint32_t> w1 = word(1);
            if (!w1 || *w1 < 1 || *w1 > 1024) {
                return Error();
            }
            if (*w1 != 1024) {
                state.height = *w1;
            }
            return Ok();
        }
        case 29:
            return Ok({state.height});
        case 30: {
            if (words.size() < 4) {
                return Error();
            }
            for (std::size_t i = 0; i < 4; ++i) {
                state.coefficients[2 * i] = static_cast<std::int16_t>(words[i] & 0xFFFF);
                state.coefficients[2 * i + 1] = static_cast<std::int16_t>(words[i] >> 16);
            }
            return Ok();
        }
        case 31:
        case 33: {
            const std::array<std::int16_t, 8>* source = &state.coefficients;
            if (command_id == 33) {
                const std::optional<std::uint32_t> w1 = word(1);
                if (!w1 || *w1 > 3) {
                    return Error();
                }
                source = &kY2rStandardCoefficients[*w1];
            }
            std::vector<std::uint32_t> packed;
            for (std::size_t i = 0; i < 4; ++i) {
                packed.push_back(PackPair(static_cast<std::uint16_t>((*source)[2 * i]),
                                          static_cast<std::uint16_t>((*source)[2 * i + 1])));
            }
            return Ok(std::move(packed));
        }
        case 32: {
            const std::optional<std::uint32_t> w1 = word(1);
            if (!w1 || *w1 > 3) {
                return Error();
            }
            state.coefficients = kY2rStandardCoefficients[*w1];
            return Ok();
        }
        case 34:
            return set_below(state.alpha, 0x10000);
        case 35:
            return Ok({state.alpha});
        case 36: {
            if (words.size() < 8) {
                return Error();
            }
            for (std::size_t i = 0; i < 8; ++i) {
                state.weights[2 * i] = static_cast<std::uint16_t>(words[i] & 0xFFFF);
                state.weights[2 * i + 1] = static_cast<std::uint16_t>(words[i] >> 16);
            }
            return Ok();
        }
        case 37: {
            std::vector<std::uint32_t> packed;
            for (std::size_t i = 0; i < 8; ++i) {
                packed.push_back(PackPair(state.weights[2 * i], state.weights[2 * i + 1]));
            }
            return Ok(std::move(packed));
        }
        case 38: {
            if (!ConvertY2r(state, memory)) {
                return Error();
            }
            Y2rReply reply = Ok();
            reply.signal_completion = true;
            return reply;
        }
        case 39:
        case 44:
            return Ok();
        case 40:
        case 42:
            return Ok({0});
        case 41: {
            if (words.size() < 3) {
                return Error();
            }
            const std::uint32_t input = words[0] & 0xFF;
            const std::uint32_t output = (words[0] >> 8) & 0xFF;
            const std::uint32_t rotation = (words[0] >> 16) & 0xFF;
            const std::uint32_t tiled = words[0] >> 24;
            const std::uint32_t width = words[1] & 0xFFFF;
            const std::uint32_t height = words[1] >> 16;
            const std::uint32_t coefficients = words[2] & 0xFF;
            const std::uint32_t alpha = words[2] >> 16;
            if (input > 4 || output > 3 || rotation > 3 || tiled > 1 || !ValidWidth(width) || height < 1 ||
                height > 1024 || coefficients > 3) {
                return Error();
            }
            state.input = input;
            state.output = output;
            state.rotation = rotation;
            state.tiled = tiled;
            state.width = width;
            if (height != 1024) {
                state.height = height;
            }
            state.coefficients = kY2rStandardCoefficients[coefficients];
            state.alpha = alpha;
            return Ok();
        }
        case 43: {
            state.input = 0;
            state.output = 0;
            state.rotation = 0;
            state.tiled = 0;
            state.alpha = 0;
            state.coefficients = {};
            state.buffers = {};
            state.width = 1024;
            Y2rReply reply = Ok();
            reply.clear_completion = true;
            return reply;
        }
        default:
            return Y2rReply{};  // not handled
    }
}

template bool ConvertY2r<WexorNativeGame::NativeA32Memory>(const Y2rState&, WexorNativeGame::NativeA32Memory&);
template Y2rReply DispatchY2r<WexorNativeGame::NativeA32Memory>(Y2rState&, WexorNativeGame::NativeA32Memory&,
                                                                std::uint32_t, std::span<const std::uint32_t>);

}  // namespace DmrServices
