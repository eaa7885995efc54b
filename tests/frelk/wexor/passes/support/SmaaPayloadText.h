/*
 * Deflates bytes with zlib and encodes the result as padded Base64 in one unbroken string.
 */
#pragma once
// Lookup payload texts built with zlib itself, for the tests that feed the decoder damaged payloads.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {

inline std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Missing bytes of the last group count as zero. `count` bytes give count + 1
            // characters and the rest is padding: the single byte 0x4D makes group 0x4D0000,
            // indices 19 and 16, so "TQ==".
            group = (group << 8) | (k < count ? bytes[i + k] : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            text += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 63u] : '=';
        }
    }
    return text;
}

inline std::string ZlibBase64(const std::vector<std::uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> compressed(size);
    EXPECT_EQ(compress2(compressed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9), Z_OK);
    // `size` went in as the worst-case capacity and came back as the length written, so the unused
    // tail is cut off before encoding.
    compressed.resize(size);
    return Base64(compressed);
}

}  // namespace wexor::test
