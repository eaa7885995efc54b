// The texture decoding fuzz driver: random format, extent and texel bytes through the decoder.

#include "tests/pica/support/TextureDecodeFuzzDriver.h"

#include <array>
#include <span>
#include <string_view>

#include "runtime/pica/textures/PicaTextureDecode.h"
#include "tests/pica/support/FuzzCorpusMutator.h"

namespace wexor::test {

std::string RunPicaTextureDecodeFuzzInput(const std::uint8_t* data, std::size_t size) {
    // Five header bytes are needed. With exactly five, the decoder gets an empty span, which is a
    // valid case to test.
    if (size < 5) {
        return {};
    }
    const std::uint8_t format = data[0];
    // Gives 0 to 256: the bytes 0, 1 stay 256, while 1, 1 make 257 and wrap to 0.
    const auto width = static_cast<std::uint16_t>((data[1] | (data[2] << 8)) % 257);
    const auto height = static_cast<std::uint16_t>((data[3] | (data[4] << 8)) % 257);
    // Starts with one stray byte, so a refusal that leaves the output untouched is caught as well
    // as one that leaves partial pixels.
    std::vector<std::uint8_t> out = {0xCD};
    std::string error;
    const bool ok =
        Wexor::Renderer::DecodePicaTextureRgba8(format, width, height, std::span(data + 5, size - 5), out, &error);
    if (ok) {
        // At most 256 * 256 * 4 = 262144 bytes; an extent with a zero side must give an empty
        // output.
        if (out.size() != std::size_t{width} * height * 4) {
            return "decoded " + std::to_string(out.size()) + " bytes for " + std::to_string(width) + "x" +
                   std::to_string(height);
        }
        return {};
    }
    constexpr std::array<std::string_view, 5> kMessages = {
        "tiled texture data is truncated", "tiled 4bpp texture data is truncated", "ETC1 texture data is truncated",
        "unsupported native PICA texture format", "native PICA texture did not decode to RGBA8"};
    if (!out.empty()) {
        return "a refusal left pixels behind";
    }
    // The whole text has to match, so rewording a message in the decoder means changing this list
    // too.
    for (const std::string_view message : kMessages) {
        if (error == message) {
            return {};
        }
    }
    return "unexpected refusal: " + error;
}

std::vector<std::vector<std::uint8_t>> BuildPicaTextureDecodeFuzzCorpus(std::size_t mutations) {
    std::vector<std::vector<std::uint8_t>> corpus;
    for (std::uint8_t format = 0; format <= 15; ++format) {
        // A 16 × 8 texture of two tiles at the largest size per pixel, so every format decodes.
        std::vector<std::uint8_t> input = {format, 16, 0, 8, 0};
        // 2 tiles * 64 pixels * 4 bytes = 512 texel bytes, 517 with the header. Formats with
        // smaller pixels leave the tail unread.
        for (std::size_t i = 0; i < 2 * 64 * 4; ++i) {
            // Adding the format makes the texels differ between seeds; the cast keeps the low
            // byte, so i = 7 with format 1 gives 260, stored as 4.
            input.push_back(static_cast<std::uint8_t>(i * 37 + format));
        }
        corpus.push_back(std::move(input));
    }
    AppendFuzzMutations(corpus, mutations);
    return corpus;
}

}  // namespace wexor::test

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = wexor::test::RunPicaTextureDecodeFuzzInput(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        // Ends the process so that libFuzzer records the input that broke the promise.
        std::abort();
    }
    return 0;
}
#endif
