/*
 * Runs the image builder on arbitrary bytes and reports the first broken promise as text. The
 * output image is marked beforehand, so a refusal can be checked for leaving it alone, while an
 * accepted image goes to CheckImage, which reads its header and slot tables back. An empty result
 * means that everything held, whether the archive was accepted or refused. With
 * WEXOR_LIBFUZZER_ENTRY defined, the same function also serves libFuzzer.
 */
#include "tests/game/topscreen/gameplay/support/TavikArchiveFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>

#include "game/topscreen/gameplay/TopScreenTavikExtImage.h"

namespace topscreen_tavik_archive_fuzz {

namespace {

constexpr std::uint32_t kBase = 0x06000000;

std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The page check comes first because it guarantees at least 4096 bytes, which keeps the header and
// table reads below inside the image.
std::string CheckImage(const WexorNativeGame::TopScreenTavikExtImage& image, std::span<const std::uint8_t> archive) {
    const std::vector<std::uint8_t>& bytes = image.bytes;
    if (bytes.empty() || bytes.size() % 4096 != 0) {
        return "the image is not a whole number of pages";
    }
    if (Word(bytes, 0) != WexorNativeGame::kTopScreenTavikImageMagic) {
        return "the image has no magic";
    }
    if (Word(bytes, 4) != image.hash || image.hash != WexorNativeGame::TopScreenTavikArchiveHash(archive)) {
        return "the image's hash is not the archive's";
    }
    bool any = false;
    for (std::size_t slot = 0; slot < WexorNativeGame::kTopScreenTavikSlotCount; ++slot) {
        for (const std::uint32_t table : {128u, 192u}) {
            const std::uint32_t word = Word(bytes, table + 4 * slot);
            // The table at 128 belongs to the adult flags and the one at 192 to the child flags.
            const bool present = (table == 128 ? image.adult_present : image.child_present)[slot] != 0;
            if ((word != 0) != present) {
                return "a slot word disagrees with its presence flag";
            }
            if (word == 0) {
                continue;
            }
            any = true;
            // A word of 0x06000120 gives offset 288, a multiple of 16 behind the 256-byte header.
            // The order of the tests matters: the bounds have to hold before memcmp reads the four
            // bytes.
            const std::uint64_t offset = static_cast<std::uint64_t>(word) - kBase;
            if (word < kBase + 256 || offset % 16 != 0 || offset + 4 > bytes.size() ||
                std::memcmp(bytes.data() + offset, "qanm", 4) != 0) {
                return "a slot word does not point at a copy of an animation";
            }
        }
    }
    return any ? std::string() : "an accepted image holds no animation";
}

}  // namespace

std::string RunTavikArchiveFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> archive(data, size);
    WexorNativeGame::TopScreenTavikExtImage image;
    // Three bytes and the hash 77 act as the earlier image, and a refusal must leave that size and
    // hash as they are.
    image.bytes.assign(3, 0xAB);
    image.hash = 77;
    std::string error;
    try {
        if (!WexorNativeGame::BuildTopScreenTavikExtImage(archive, kBase, &image, &error)) {
            if (error.empty()) {
                return "a refusal without a message";
            }
            if (image.bytes.size() != 3 || image.hash != 77) {
                return "a refusal changed the earlier image";
            }
            return {};
        }
    } catch (const std::exception& exception) {
        return std::string("the build threw: ") + exception.what();
    }
    return CheckImage(image, archive);
}

}  // namespace topscreen_tavik_archive_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = topscreen_tavik_archive_fuzz::RunTavikArchiveFuzzInput(data, size);
    // libFuzzer takes an abort for a crash and keeps the input that caused it, so a broken
    // property has to end the process.
    if (!broken.empty()) {
        std::fprintf(stderr, "tavik archive fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
