/*
 * Unpacks base64 text into the two lookup textures of the antialiasing filter. The text is decoded
 * to bytes, inflated as one zlib stream and split into area data followed by search data.
 * Malformed data, a wrong size or a failed allocation gives an empty result, so a caller does not
 * receive half-filled tables.
 */
#include "frelk/wexor/passes/SmaaLookupData.h"

#include <zlib.h>

#include <limits>
#include <new>

namespace Frelk::Wexor {
namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    // Four characters carry three bytes; the extra 3 cover an incomplete last group.
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int pending = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        const int value = Base64Value(c);
        // "=" and any character outside the alphabet end the text.
        if (value < 0) {
            break;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            // "TWFu" has the values 19, 22, 5 and 46. After two of them bits is 19 * 64 + 22 =
            // 1238 with 12 pending, so 1238 >> 4 = 77 is stored.
            bytes.push_back(static_cast<std::uint8_t>(bits >> pending));
            // Keeps only the unused low bits, here 6, so old bits cannot spill into the next byte.
            bits &= (1u << pending) - 1u;
        }
    }
    return bytes;
}

// Exactly `size` bytes out of a complete zlib stream, or nothing.
std::vector<std::uint8_t> InflateExactly(const std::vector<std::uint8_t>& compressed, std::size_t size) {
    // zlib counts input in uInt, which can be narrower than size_t.
    if (compressed.size() > std::numeric_limits<uInt>::max()) {
        return {};
    }
    // One byte of room beyond the expected size, so a stream that inflates to more is seen.
    std::vector<std::uint8_t> out(size + 1);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return {};
    }
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // Input and output are both complete, so a single call with Z_FINISH is enough.
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    // A truncated stream does not reach Z_STREAM_END, and a longer one fills the spare byte.
    if (result != Z_STREAM_END || produced != size) {
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace

SmaaLookupData DecodeSmaaLookupData() {
    return DecodeSmaaLookupData(kSmaaLookupRgbaZlibBase64);
}

SmaaLookupData DecodeSmaaLookupData(std::string_view payload) {
    try {
        const std::vector<std::uint8_t> compressed = DecodeBase64(payload);
        if (compressed.empty()) {
            return {};
        }
        const std::vector<std::uint8_t> bytes = InflateExactly(compressed, kSmaaLookupBytes);
        if (bytes.size() != kSmaaLookupBytes) {
            return {};
        }
        SmaaLookupData data;
        data.area.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kSmaaAreaBytes));
        // Search data is whatever follows the area bytes.
        data.search.assign(bytes.begin() + static_cast<std::ptrdiff_t>(kSmaaAreaBytes), bytes.end());
        return data;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace Frelk::Wexor
