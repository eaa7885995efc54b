/*
 * Decodes a replacement image into four-channel pixels while keeping to a memory budget. The file
 * route checks the size, loads the whole file and hands the bytes to the in-memory route, which
 * reads the dimensions from the header, asks for admission and only then decodes. The limits can
 * carry their own budget and interface test, and the program-wide ones are used otherwise.
 * Failures are reported by throwing.
 */
#include "frelk/wexor/texture_packs/VavareReplacementDecoder.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavareCityHash.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"

// A private copy of the decoder: static, so it cannot clash with the shared one other parts of the
// program link, and limited to the formats the material editor's file chooser offers, which keeps the
// attack surface of pack files small.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Wexor::Renderer {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kInterfaceReserve = 64 * kMiB;
constexpr std::uint64_t kFreeMemory = 128 * kMiB;
// The largest value of a 32-bit int, because the decoder takes the length of its input as an int.
constexpr std::uint64_t kMaximumFileSize = 2147483647;

const SolvaneFrontend::TextureBudgetState& BudgetOf(const VavareDecodeLimits& limits) {
    return limits.budget != nullptr ? *limits.budget : SolvaneFrontend::TextureBudgetConfiguration();
}

bool IsInterface(const VavareDecodeLimits& limits, std::uint64_t hash) {
    return limits.isInterface ? limits.isInterface(hash) : SolvaneFrontend::IsInterfaceTexture(hash);
}

// Decides from the dimensions alone whether an image may be decoded. A 4096 x 4096 image needs 64
// MiB; with a budget of 128 MiB a non-interface texture may use 128 - 64 = 64 MiB, so it just
// fits.
bool Admitted(const VavareDecodeLimits& limits, std::uint64_t width, std::uint64_t height, std::uint64_t hash) {
    const SolvaneFrontend::TextureBudgetState& budget = BudgetOf(limits);
    const std::uint64_t need = width * height * 4;
    std::uint64_t allowance = budget.decodedBudget.load(std::memory_order_acquire);
    if (!IsInterface(limits, hash)) {
        // The budget never falls below 128 MiB; an injected smaller one leaves nothing rather than wrapping.
        allowance = allowance >= kInterfaceReserve ? allowance - kInterfaceReserve : 0;
    }
    if (need > allowance) {
        return false;
    }
    const std::uint64_t available = budget.available.load(std::memory_order_acquire);
    // Eight bytes per pixel, because the decoder's buffer and the copy made from it exist at the
    // same time. The first test keeps the subtraction from wrapping. The 4096 x 4096 image needs
    // 128 MiB here, so at least 256 MiB must be available.
    return available >= kFreeMemory && width * height * 8 <= available - kFreeMemory;
}

// Owns the decoder's buffer, so it is released even if copying it throws. Freeing a null pointer
// does nothing.
struct StbImage {
    stbi_uc* pixels = nullptr;
    ~StbImage() { stbi_image_free(pixels); }
};

}  // namespace

std::shared_ptr<const VavareTextureReplacement> DecodeReplacementBytes(std::span<const std::uint8_t> file,
                                                                       const IndexedTexture& texture,
                                                                       std::uint64_t hash, std::uint64_t generation,
                                                                       const VavareDecodeLimits& limits) {
    if (file.empty() || file.size() > kMaximumFileSize) {
        throw std::runtime_error("custom texture has an invalid file size");
    }
    const int length = static_cast<int>(file.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Reads only the header, so an image that is too large is refused before memory for its pixels
    // is allocated.
    if (stbi_info_from_memory(file.data(), length, &width, &height, &channels) == 0 || width < 1 || height < 1) {
        throw std::runtime_error("Invalid custom texture dimensions");
    }
    if (!Admitted(limits, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), hash)) {
        throw std::runtime_error("Custom texture exceeds available memory; using original texture");
    }
    StbImage decoded;
    // The final 4 asks for four channels whatever the file holds, which the byte count below
    // relies on; channels receives the file's own number.
    decoded.pixels = stbi_load_from_memory(file.data(), length, &width, &height, &channels, 4);
    if (decoded.pixels == nullptr || width < 1 || height < 1) {
        const char* reason = stbi_failure_reason();
        throw std::runtime_error("unable to decode custom texture " + texture.path.string() + ": " +
                                 (reason != nullptr ? reason : "unknown PNG decode failure"));
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(decoded.pixels, decoded.pixels + bytes);
    // Released before the flip and the hash instead of at the end of the function, so both copies
    // coexist only briefly. The pointer is then cleared, or the destructor would free it again.
    stbi_image_free(decoded.pixels);
    decoded.pixels = nullptr;
    // The rows are flipped when the flag is not set. This has to come before the content hash,
    // which covers the rows in the order they are delivered.
    if (!texture.flipPngFiles) {
        FlipRows(*pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    }
    auto image = std::make_shared<VavareTextureReplacement>();
    image->width = static_cast<std::uint32_t>(width);
    image->height = static_cast<std::uint32_t>(height);
    image->hash = hash;
    image->contentHash = VavareCityHash64(*pixels);
    image->generation = generation;
    image->pixels = std::move(pixels);
    image->source = texture.path;
    return image;
}

std::shared_ptr<const VavareTextureReplacement> DecodeReplacement(const IndexedTexture& texture, std::uint64_t hash,
                                                                  std::uint64_t generation,
                                                                  const VavareDecodeLimits& limits) {
    std::vector<std::uint8_t> file;
    {
        // Opened at the end so that tellg gives the size. The enclosing block closes the file
        // before decoding starts.
        std::ifstream stream(texture.path, std::ios::binary | std::ios::ate);
        if (!stream) {
            throw std::runtime_error("unable to open custom texture " + texture.path.string());
        }
        const std::streamoff size = stream.tellg();
        // The decoded budget bounds the file as well: a larger file is refused before a byte of it is
        // read, so a hostile pack cannot make the worker read gigabytes for an image it would refuse.
        const std::uint64_t bound =
            std::min(kMaximumFileSize, BudgetOf(limits).decodedBudget.load(std::memory_order_acquire));
        // A failed tellg returns -1, which the first test catches before the cast could turn it
        // into a huge number.
        if (size < 1 || static_cast<std::uint64_t>(size) > bound) {
            throw std::runtime_error("custom texture has an invalid file size");
        }
        file.resize(static_cast<std::size_t>(size));
        stream.seekg(0);
        // Reading fewer bytes than were measured counts as a failure, so a file that shrank in
        // between is refused.
        if (!stream.read(reinterpret_cast<char*>(file.data()), size)) {
            throw std::runtime_error("unable to read custom texture " + texture.path.string());
        }
    }
    return DecodeReplacementBytes(file, texture, hash, generation, limits);
}

}  // namespace Wexor::Renderer
