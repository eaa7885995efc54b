// The YUV-to-RGB unit (Y2rConversion.h): one function per command on its settings, and the conversion of
// a frame in parts (settings check, input, colour, placement, output).

#include "runtime/services/hid/Y2rConversion.h"

#include <algorithm>
#include <optional>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace DmrServices {
namespace {

// One past the last guest address. It needs 64 bits, as 2^32 does not fit in 32.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

// Lets the coefficient table be written as 16-bit patterns. 0xE991 is 59793 unsigned and becomes
// -5743; without the cast it would be a narrowing error in the braces.
constexpr std::int16_t S(std::uint16_t bits) {
    return static_cast<std::int16_t>(bits);
}

// The chunk layout of a buffer moved in transfer units separated by gaps; empty when the buffer cannot carry
// `size` bytes.
std::optional<std::uint64_t> ChunkCount(const Y2rBuffer& buffer, std::uint64_t size) {
    const std::uint64_t unit = buffer.transfer_unit;
    // The zero test comes first because it protects the modulo. For 1280 bytes, a unit of 320
    // gives 4 chunks, while a unit of 300 leaves a remainder of 80 and is refused. A total size
    // above `size` is accepted.
    if (unit == 0 || buffer.total_size < size || size % unit != 0) {
        return std::nullopt;
    }
    return size / unit;
}

std::uint64_t ChunkAddress(const Y2rBuffer& buffer, std::uint64_t k) {
    // Chunk k skips k units and k gaps. With address 0x1000, unit 320 and gap 64, chunk 2 starts
    // at 0x1000 + 768 = 0x1300. The result stays in 64 bits so callers can detect an end beyond
    // the address space.
    return std::uint64_t{buffer.address} + k * (std::uint64_t{buffer.transfer_unit} + buffer.gap);
}

// Gathers the chunks into one contiguous vector without the gaps, so the sampling code can index
// it as a plain plane. After a failure `out` may be partly filled and must not be used.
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
        // Tested before the cast below, which would otherwise wrap a high address to the bottom of
        // memory.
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

// Works in two passes over the same chunk addresses: the first only checks, the second writes. A
// chunk that is out of range or not writable therefore leaves the whole destination untouched.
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
        // The range test stands first, so the cast to 32 bits is only made for an address that
        // fits.
        if (address + unit > kAddressSpaceEnd || !memory.IsWritable(static_cast<std::uint32_t>(address), unit)) {
            return false;
        }
    }
    for (std::uint64_t k = 0; k < *chunks; ++k) {
        // Should a write fail despite the first pass, the chunks before it stay written and the
        // conversion is reported as failed.
        if (!memory.WriteBytes(static_cast<std::uint32_t>(ChunkAddress(buffer, k)), bytes.subspan(k * unit, unit))) {
            return false;
        }
    }
    return true;
}

std::uint8_t Channel(std::int32_t value) {
    // The value carries 5 fraction bits. 4105 gives 128, 8192 gives 256 and is clamped to 255, and
    // a negative value shifts to a negative number and becomes 0.
    return static_cast<std::uint8_t>(std::clamp(value >> 5, 0, 255));
}

// Bits 0, 1, 2 of the column go to bits 0, 2, 4 and those of the row to bits 1, 3, 5.
std::uint32_t MortonIndex(std::uint32_t column, std::uint32_t row) {
    // Column 3 sets bits 0 and 2 (5) and row 5 sets bits 1 and 5 (34), so the index is 39. Only
    // the low three bits of each input count, which keeps the result within 0-63.
    std::uint32_t index = 0;
    for (std::uint32_t bit = 0; bit < 3; ++bit) {
        index |= ((column >> bit) & 1u) << (2 * bit);
        index |= ((row >> bit) & 1u) << (2 * bit + 1);
    }
    return index;
}

bool ValidWidth(std::uint32_t width) {
    // A multiple of 8 means that each line splits into whole 8-pixel tiles and, for packed input,
    // into whole 4-byte groups.
    return width >= 8 && width <= 1024 && width % 8 == 0;
}

std::uint32_t PackPair(std::uint16_t low, std::uint16_t high) {
    // The first value lands in the low half: 0x100 and 0x166 pack to 0x01660100.
    return low | (std::uint32_t{high} << 16);
}

// The first reply word is the result code 0 and any values follow, so a getter answers with two
// words.
Y2rReply Ok(std::vector<std::uint32_t> extra = {}) {
    Y2rReply reply;
    reply.handled = true;
    reply.words.push_back(0);
    reply.words.insert(reply.words.end(), extra.begin(), extra.end());
    return reply;
}

// A refused request still counts as handled. Only an unknown command id leaves DispatchY2r by
// another way.
Y2rReply Error() {
    Y2rReply reply;
    reply.handled = true;
    reply.words.push_back(kY2rResultError);
    return reply;
}

// The input of one conversion: the planes (formats 0-3) or the packed samples (format 4).
struct Y2rInput {
    // ReadInput fills either the three planes or `packed`, never both, and SampleAt chooses by the
    // same input format.
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> chroma_u;
    std::vector<std::uint8_t> chroma_v;
    std::vector<std::uint8_t> packed;
    // Distance between neighbouring samples of a plane. With 2, only the first byte of each pair
    // is used.
    std::uint32_t sample_bytes = 1;
    bool chroma_halved_vertically = false;
};

// Signed 32-bit fields, so that products with negative coefficients keep their sign.
struct Yuv {
    std::int32_t y = 0;
    std::int32_t u = 0;
    std::int32_t v = 0;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The settings a conversion accepts.
bool ConversionSettingsValid(const Y2rState& state) {
    // SampleAt and OutputPosition index by these settings without checking them, so everything
    // they rely on is established here, whatever way the state was filled.
    if (!ValidWidth(state.width) || state.height < 1 || state.height > 1024 || state.input >= 5 || state.output > 3 ||
        state.rotation > 3 || state.tiled >= 2) {
        return false;
    }
    // A height that is not a multiple of 8 leaves a short last strip, which only the unrotated
    // linear layout accepts. At width 320 and height 12 with rotation 1, the last strip has 4
    // lines or 1280 pixels, but its rows would still be 8 apart and reach position 2552.
    if (state.height % 8 != 0 && (state.rotation != 0 || state.tiled != 0)) {
        return false;
    }
    // Formats 1 and 3 share one chroma row between two lines, so the height must be even.
    const bool chroma_halved_vertically = state.input == 1 || state.input == 3;
    return !chroma_halved_vertically || state.height % 2 == 0;
}

template <typename Memory>
bool ReadInput(const Y2rState& state, const Memory& memory, Y2rInput& input) {
    const std::uint64_t pixels = std::uint64_t{state.width} * state.height;
    input.chroma_halved_vertically = state.input == 1 || state.input == 3;
    input.sample_bytes = state.input == 2 || state.input == 3 ? 2 : 1;
    // Packed input spends two bytes on each pixel, and the three plane buffers are not read at
    // all.
    if (state.input == 4) {
        return ReadBuffer(memory, state.buffers[kY2rBufferYuyv], 2 * pixels, input.packed);
    }
    const std::uint64_t luma_size = pixels * input.sample_bytes;
    // Chroma is always halved across, and in formats 1 and 3 also down. For 320x240 with one-byte
    // samples, luma is 76800 bytes and each chroma plane is 38400 in format 0 or 19200 in format
    // 1.
    const std::uint64_t chroma_size = input.chroma_halved_vertically ? luma_size / 4 : luma_size / 2;
    return ReadBuffer(memory, state.buffers[kY2rBufferY], luma_size, input.luma) &&
           ReadBuffer(memory, state.buffers[kY2rBufferU], chroma_size, input.chroma_u) &&
           ReadBuffer(memory, state.buffers[kY2rBufferV], chroma_size, input.chroma_v);
}

Yuv SampleAt(const Y2rState& state, const Y2rInput& input, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t width = state.width;
    if (state.input == 4) {
        const std::uint64_t b = 2 * (x + std::uint64_t{y} * width);
        const std::uint64_t group = b & ~std::uint64_t{3};
        return {input.packed[b], input.packed[group + 1], input.packed[group + 3]};
    }
    const std::uint64_t chroma_row = input.chroma_halved_vertically ? y / 2 : y;
    // Halving after adding the row start works because the width is even. With width 320, x = 5, y
    // = 3 and halved rows, the chroma row is 1 and the sample is (5 + 320) / 2 = 162.
    const std::uint64_t chroma_sample = (x + std::uint64_t{width} * chroma_row) / 2;
    return {input.luma[(x + std::uint64_t{y} * width) * input.sample_bytes],
            input.chroma_u[chroma_sample * input.sample_bytes], input.chroma_v[chroma_sample * input.sample_bytes]};
}

// c[0] weighs luma, c[1] and c[2] weigh V for red and green, c[3] and c[4] weigh U for green and
// blue, and c[5] to c[7] are offsets. With standard set 0 and Y, U and V all 128, red is -5743 +
// (78592 >> 3) + 24 = 4105, and Channel turns that into 128.
Rgb ToRgb(const std::array<std::int32_t, 8>& c, const Yuv& yuv) {
    const std::int32_t t = c[0] * yuv.y;
    return {Channel(c[5] + ((t + c[1] * yuv.v) >> 3) + 24),
            Channel(c[6] + ((t - c[3] * yuv.u - c[2] * yuv.v) >> 3) + 24),
            Channel(c[7] + ((t + c[4] * yuv.u) >> 3) + 24)};
}

// The pixel index of (x, y) in the output: strips of 8 lines, rotated within the strip, linear or tiled.
std::uint64_t OutputPosition(const Y2rState& state, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t width = state.width;
    const std::uint32_t strip = y / 8;
    const std::uint64_t strip_start = std::uint64_t{strip} * 8 * width;
    const std::uint32_t r = y % 8;
    // The last strip may be shorter: with height 12, strip 1 has 4 lines. Mirroring uses this
    // count, so a short strip is mirrored within its own lines.
    const std::uint32_t lines = std::min<std::uint32_t>(state.height - 8 * strip, 8);
    const std::uint32_t xr = lines - 1 - r;
    const std::uint32_t xf = width - 1 - x;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint32_t pitch = width;
    // The turn is applied to each strip alone and the strips keep their order in memory. Rotations
    // 1 and 3 turn a strip a quarter clockwise and anticlockwise, which makes it 8 pixels wide and
    // `width` rows high, hence the pitch of 8. Rotation 2 mirrors both axes.
    switch (state.rotation) {
        case 0:
            column = x;
            row = r;
            break;
        case 1:
            // With width 320 and 8 lines, pixel (10, 2) goes to column 5, row 10, which is linear
            // position 85 in its strip.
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
    // A tile holds 64 pixels in Morton order, and pitch / 8 tiles lie side by side. Column 5, row
    // 9 at pitch 8 is in tile 1 with index 19 inside it, so the position is 83.
    const std::uint64_t position =
        state.tiled != 0 ? MortonIndex(column % 8, row % 8) + 64 * (std::uint64_t{row / 8} * (pitch / 8) + column / 8)
                         : column + std::uint64_t{row} * pitch;
    return position + strip_start;
}

// Bytes are written lowest first. The number of bytes written in each case must agree with
// Y2rBytesPerPixel, as ConvertY2r uses that to space the pixels.
void StorePixel(const Y2rState& state, const Rgb& rgb, std::uint8_t* pixel) {
    const auto [red, green, blue] = rgb;
    switch (state.output) {
        case 0:
            // Alpha may be up to 16 bits wide in the state; only its low byte goes out here.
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
            // Five bits per colour with red on top, and bit 7 of alpha in bit 0. Full red with
            // alpha 0x80 is 0xF801 and is stored as 01 F8.
            const std::uint16_t value = static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 3) << 6) |
                                                                   ((blue >> 3) << 1) | ((state.alpha >> 7) & 1u));
            pixel[0] = static_cast<std::uint8_t>(value);
            pixel[1] = static_cast<std::uint8_t>(value >> 8);
            break;
        }
        default: {
            // Green keeps six bits and there is no alpha. Full red is 0xF800 and is stored as 00
            // F8. Validation limits the format to 0-3, so only 3 arrives here.
            const std::uint16_t value =
                static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
            pixel[0] = static_cast<std::uint8_t>(value);
            pixel[1] = static_cast<std::uint8_t>(value >> 8);
            break;
        }
    }
}

}  // namespace

// Each row has the order that ToRgb reads: five weights, then three offsets. The two shifts there
// divide a weight by 256 in total, so 0x100 stands for 1.0, while offsets count in 32nds of an
// output step. Indices 0-3 are checked by the callers.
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

namespace {

// The command ids (header bits 16-31).
enum class Y2rCommand : std::uint32_t {
    SetInputFormat = 1,
    GetInputFormat = 2,
    SetOutputFormat = 3,
    GetOutputFormat = 4,
    SetRotation = 5,
    GetRotation = 6,
    SetTiledOutput = 7,
    GetTiledOutput = 8,
    SetSpatialDither = 9,
    GetSpatialDither = 10,
    SetTemporalDither = 11,
    GetTemporalDither = 12,
    SetInterrupt = 13,
    GetInterrupt = 14,
    GetCompletionEvent = 15,
    // Ids 16 to 19 have to stay consecutive, because SetBuffer derives the buffer index by
    // subtracting the first of them.
    SetBufferY = 16,
    SetBufferU = 17,
    SetBufferV = 18,
    SetBufferYuyv = 19,
    IsFinishedSendingYuv = 20,
    IsFinishedSendingY = 21,
    IsFinishedSendingU = 22,
    IsFinishedSendingV = 23,
    SetBufferOutput = 24,
    IsFinishedReceiving = 25,
    SetWidth = 26,
    GetWidth = 27,
    SetHeight = 28,
    GetHeight = 29,
    SetCoefficients = 30,
    GetCoefficients = 31,
    SetStandardCoefficients = 32,
    GetStandardCoefficients = 33,
    SetAlpha = 34,
    GetAlpha = 35,
    SetWeights = 36,
    GetWeights = 37,
    StartConversion = 38,
    StopConversion = 39,
    IsBusy = 40,
    SetPackage = 41,
    Ping = 42,
    Reset = 43,
    Finalize = 44,
};

// The request's normal parameter words w1, w2, ...; a word the request does not carry is empty.
class Y2rWords {
public:
    // Only a view is kept, so the request's words must outlive this object.
    explicit Y2rWords(std::span<const std::uint32_t> words) : words_(words) {}
    std::optional<std::uint32_t> operator()(std::size_t n) const {
        // Counting starts at 1: w(1) is words_[0]. An n of 0 is outside what this accepts.
        return words_.size() >= n ? std::optional<std::uint32_t>(words_[n - 1]) : std::nullopt;
    }
    bool Has(std::size_t count) const { return words_.size() >= count; }
    // Direct access without a length check; callers test Has with the count they need first.
    std::span<const std::uint32_t> All() const { return words_; }

private:
    std::span<const std::uint32_t> words_;
};

// A setter that takes w1 when it is below `limit`.
Y2rReply SetBelow(std::uint32_t& field, std::uint32_t limit, const Y2rWords& w) {
    const std::optional<std::uint32_t> w1 = w(1);
    // A missing word and a value at or above the limit are refused alike, and the field keeps its
    // old value. A limit of 5 admits 0-4.
    if (!w1 || *w1 >= limit) {
        return Error();
    }
    field = *w1;
    return Ok();
}

Y2rReply GetCompletionEvent() {
    Y2rReply reply = Ok();
    // No handle is made here; the flag asks the caller to add it to the reply.
    reply.return_event_handle = true;
    return reply;
}

Y2rReply SetBuffer(Y2rState& state, Y2rCommand command, const Y2rWords& w) {
    if (!w.Has(4)) {
        return Error();
    }
    // Ids 16-19 become indices 0-3. The output command has id 24, where the subtraction would give
    // 8, so it uses its own constant.
    const std::uint32_t index =
        command == Y2rCommand::SetBufferOutput
            ? kY2rBufferOutput
            : static_cast<std::uint32_t>(command) - static_cast<std::uint32_t>(Y2rCommand::SetBufferY);
    const std::span<const std::uint32_t> words = w.All();
    state.buffers[index] = {words[0], words[1], words[2] & 0xFFFF, words[3] & 0xFFFF};
    return Ok();
}

Y2rReply SetWidth(Y2rState& state, const Y2rWords& w) {
    const std::optional<std::uint32_t> w1 = w(1);
    if (!w1 || !ValidWidth(*w1)) {
        return Error();
    }
    state.width = *w1;
    return Ok();
}

// 1024 lines are accepted and not stored.
Y2rReply SetHeight(Y2rState& state, const Y2rWords& w) {
    const std::optional<std::uint32_t> w1 = w(1);
    if (!w1 || *w1 < 1 || *w1 > 1024) {
        return Error();
    }
    // At a height of 240, a request for 1024 is answered with success and GetHeight still reports
    // 240.
    if (*w1 != 1024) {
        state.height = *w1;
    }
    return Ok();
}

Y2rReply SetCoefficients(Y2rState& state, const Y2rWords& w) {
    if (!w.Has(4)) {
        return Error();
    }
    const std::span<const std::uint32_t> words = w.All();
    for (std::size_t i = 0; i < 4; ++i) {
        // Each word carries two coefficients, the even index in its low half. 0x01660100 sets
        // 0x100 and 0x166, and a half of 0xE991 is stored as -5743.
        state.coefficients[2 * i] = static_cast<std::int16_t>(words[i] & 0xFFFF);
        state.coefficients[2 * i + 1] = static_cast<std::int16_t>(words[i] >> 16);
    }
    return Ok();
}

Y2rReply PackedCoefficients(const std::array<std::int16_t, 8>& coefficients) {
    std::vector<std::uint32_t> packed;
    for (std::size_t i = 0; i < 4; ++i) {
        // Reverse of SetCoefficients. The casts to unsigned keep a negative coefficient within its
        // own 16 bits, so its sign cannot spill into the neighbouring half.
        packed.push_back(PackPair(static_cast<std::uint16_t>(coefficients[2 * i]),
                                  static_cast<std::uint16_t>(coefficients[2 * i + 1])));
    }
    return Ok(std::move(packed));
}

Y2rReply SetStandardCoefficients(Y2rState& state, const Y2rWords& w) {
    const std::optional<std::uint32_t> w1 = w(1);
    if (!w1 || *w1 > 3) {
        return Error();
    }
    // The row is copied into the state, so GetCoefficients returns it and a later SetCoefficients
    // replaces it.
    state.coefficients = kY2rStandardCoefficients[*w1];
    return Ok();
}

Y2rReply GetStandardCoefficients(const Y2rWords& w) {
    const std::optional<std::uint32_t> w1 = w(1);
    if (!w1 || *w1 > 3) {
        return Error();
    }
    // Answers from the table alone; the coefficients in use are neither read nor changed.
    return PackedCoefficients(kY2rStandardCoefficients[*w1]);
}

Y2rReply SetWeights(Y2rState& state, const Y2rWords& w) {
    if (!w.Has(8)) {
        return Error();
    }
    const std::span<const std::uint32_t> words = w.All();
    // Eight words hold sixteen weights, packed in pairs like the coefficients but kept unsigned.
    for (std::size_t i = 0; i < 8; ++i) {
        state.weights[2 * i] = static_cast<std::uint16_t>(words[i] & 0xFFFF);
        state.weights[2 * i + 1] = static_cast<std::uint16_t>(words[i] >> 16);
    }
    return Ok();
}

Y2rReply GetWeights(const Y2rState& state) {
    std::vector<std::uint32_t> packed;
    for (std::size_t i = 0; i < 8; ++i) {
        packed.push_back(PackPair(state.weights[2 * i], state.weights[2 * i + 1]));
    }
    return Ok(std::move(packed));
}

template <typename Memory>
Y2rReply StartConversion(const Y2rState& state, Memory& memory) {
    // The whole frame is converted before the reply is built, so completion is requested only once
    // the output is in guest memory. A failed conversion returns an error without that request.
    if (!ConvertY2r(state, memory)) {
        return Error();
    }
    Y2rReply reply = Ok();
    reply.signal_completion = true;
    return reply;
}

// w1: input, output, rotation and tiling in bytes 0-3; w2: width and height; w3: the standard coefficients in
// byte 0 and alpha in the high half.
Y2rReply SetPackage(Y2rState& state, const Y2rWords& w) {
    if (!w.Has(3)) {
        return Error();
    }
    const std::span<const std::uint32_t> words = w.All();
    // A first word of 0x01000201 means input 1, output 2, rotation 0 and tiled 1.
    const std::uint32_t input = words[0] & 0xFF;
    const std::uint32_t output = (words[0] >> 8) & 0xFF;
    const std::uint32_t rotation = (words[0] >> 16) & 0xFF;
    const std::uint32_t tiled = words[0] >> 24;
    const std::uint32_t width = words[1] & 0xFFFF;
    const std::uint32_t height = words[1] >> 16;
    const std::uint32_t coefficients = words[2] & 0xFF;
    const std::uint32_t alpha = words[2] >> 16;
    // All fields are checked before the first assignment, so a package with one bad value changes
    // nothing.
    if (input > 4 || output > 3 || rotation > 3 || tiled > 1 || !ValidWidth(width) || height < 1 || height > 1024 ||
        coefficients > 3) {
        return Error();
    }
    state.input = input;
    state.output = output;
    state.rotation = rotation;
    state.tiled = tiled;
    state.width = width;
    // Follows the same rule as SetHeight: 1024 passes the check, but the stored height stays as it
    // was.
    if (height != 1024) {
        state.height = height;
    }
    state.coefficients = kY2rStandardCoefficients[coefficients];
    state.alpha = alpha;
    return Ok();
}

// Height, the dither and interrupt flags and the weights keep their values.
Y2rReply Reset(Y2rState& state) {
    state.input = 0;
    state.output = 0;
    state.rotation = 0;
    state.tiled = 0;
    state.alpha = 0;
    // With all coefficients at zero, ToRgb yields 24 >> 5 = 0 for each channel, so frames come out
    // black until coefficients are set again.
    state.coefficients = {};
    state.buffers = {};
    state.width = 1024;
    Y2rReply reply = Ok();
    // Asks the caller to clear the completion event, the counterpart of signal_completion in
    // StartConversion.
    reply.clear_completion = true;
    return reply;
}

}  // namespace

// The input is read completely and the output built in host memory before anything is written. An
// output buffer overlapping the input therefore does no harm, and a failure in an earlier step
// leaves guest memory unchanged.
template <typename Memory>
bool ConvertY2r(const Y2rState& state, Memory& memory) {
    if (!ConversionSettingsValid(state)) {
        return false;
    }
    Y2rInput input;
    if (!ReadInput(state, memory, input)) {
        return false;
    }
    // Widened once here so that the products in ToRgb are plain 32-bit arithmetic.
    const std::array<std::int32_t, 8> c = {state.coefficients[0], state.coefficients[1], state.coefficients[2],
                                           state.coefficients[3], state.coefficients[4], state.coefficients[5],
                                           state.coefficients[6], state.coefficients[7]};
    const std::uint32_t bpp = Y2rBytesPerPixel(state.output);
    // Sized without gaps; WriteBuffer inserts those. At 1024x1024 with 4 bytes per pixel this
    // reaches 4 MiB.
    std::vector<std::uint8_t> out(std::uint64_t{state.width} * state.height * bpp, 0);
    for (std::uint32_t y = 0; y < state.height; ++y) {
        for (std::uint32_t x = 0; x < state.width; ++x) {
            const Rgb rgb = ToRgb(c, SampleAt(state, input, x, y));
            const std::uint64_t offset = bpp * OutputPosition(state, x, y);
            // Bounds the raw pointer handed to StorePixel, which cannot check the buffer's end
            // itself.
            if (offset + bpp > out.size()) {
                return false;
            }
            StorePixel(state, rgb, out.data() + offset);
        }
    }
    return WriteBuffer(memory, state.buffers[kY2rBufferOutput], out);
}

template <typename Memory>
Y2rReply DispatchY2r(Y2rState& state, Memory& memory, std::uint32_t command_id, std::span<const std::uint32_t> words) {
    const Y2rWords w(words);
    // The enum has a fixed underlying type, so casting an unknown id is well defined and it simply
    // reaches the default case.
    switch (static_cast<Y2rCommand>(command_id)) {
        case Y2rCommand::SetInputFormat:
            return SetBelow(state.input, 5, w);
        case Y2rCommand::GetInputFormat:
            return Ok({state.input});
        case Y2rCommand::SetOutputFormat:
            return SetBelow(state.output, 4, w);
        case Y2rCommand::GetOutputFormat:
            return Ok({state.output});
        case Y2rCommand::SetRotation:
            return SetBelow(state.rotation, 4, w);
        case Y2rCommand::GetRotation:
            return Ok({state.rotation});
        case Y2rCommand::SetTiledOutput:
            return SetBelow(state.tiled, 2, w);
        case Y2rCommand::GetTiledOutput:
            return Ok({state.tiled});
        case Y2rCommand::SetSpatialDither:
            return SetBelow(state.spatial_dither, 2, w);
        case Y2rCommand::GetSpatialDither:
            return Ok({state.spatial_dither});
        case Y2rCommand::SetTemporalDither:
            return SetBelow(state.temporal_dither, 2, w);
        case Y2rCommand::GetTemporalDither:
            return Ok({state.temporal_dither});
        case Y2rCommand::SetInterrupt:
            return SetBelow(state.interrupt, 2, w);
        case Y2rCommand::GetInterrupt:
            return Ok({state.interrupt});
        case Y2rCommand::GetCompletionEvent:
            return GetCompletionEvent();
        case Y2rCommand::SetBufferY:
        case Y2rCommand::SetBufferU:
        case Y2rCommand::SetBufferV:
        case Y2rCommand::SetBufferYuyv:
        case Y2rCommand::SetBufferOutput:
            return SetBuffer(state, static_cast<Y2rCommand>(command_id), w);
        case Y2rCommand::IsFinishedSendingYuv:
        case Y2rCommand::IsFinishedSendingY:
        case Y2rCommand::IsFinishedSendingU:
        case Y2rCommand::IsFinishedSendingV:
        case Y2rCommand::IsFinishedReceiving:
            return Ok({1});  // conversions are synchronous
        case Y2rCommand::SetWidth:
            return SetWidth(state, w);
        case Y2rCommand::GetWidth:
            return Ok({state.width});
        case Y2rCommand::SetHeight:
            return SetHeight(state, w);
        case Y2rCommand::GetHeight:
            return Ok({state.height});
        case Y2rCommand::SetCoefficients:
            return SetCoefficients(state, w);
        case Y2rCommand::GetCoefficients:
            return PackedCoefficients(state.coefficients);
        case Y2rCommand::SetStandardCoefficients:
            return SetStandardCoefficients(state, w);
        case Y2rCommand::GetStandardCoefficients:
            return GetStandardCoefficients(w);
        case Y2rCommand::SetAlpha:
            // The exclusive limit of 0x10000 lets through every 16-bit alpha, the same range
            // SetPackage can deliver.
            return SetBelow(state.alpha, 0x10000, w);
        case Y2rCommand::GetAlpha:
            return Ok({state.alpha});
        case Y2rCommand::SetWeights:
            return SetWeights(state, w);
        case Y2rCommand::GetWeights:
            return GetWeights(state);
        case Y2rCommand::StartConversion:
            return StartConversion(state, memory);
        // There is never a conversion left to stop, since StartConversion finishes its frame
        // before it replies. IsBusy can answer 0 for the same reason.
        case Y2rCommand::StopConversion:
        case Y2rCommand::Finalize:
            return Ok();
        case Y2rCommand::IsBusy:
        case Y2rCommand::Ping:
            return Ok({0});
        case Y2rCommand::SetPackage:
            return SetPackage(state, w);
        case Y2rCommand::Reset:
            return Reset(state);
        default:
            return Y2rReply{};  // not handled
    }
}

// The template bodies live in this source file, so each memory type used elsewhere needs its own
// instantiation here, or linking fails.
template bool ConvertY2r<WexorNativeGame::NativeA32Memory>(const Y2rState&, WexorNativeGame::NativeA32Memory&);
template Y2rReply DispatchY2r<WexorNativeGame::NativeA32Memory>(Y2rState&, WexorNativeGame::NativeA32Memory&,
                                                                std::uint32_t, std::span<const std::uint32_t>);

}  // namespace DmrServices
