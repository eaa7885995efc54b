// The image fuzz driver over fixed-seed mutations and every truncation of its seeds, so builds without
// libFuzzer check the same properties: a decoded image is whole and within the budget, and a pack.json
// that fails gives the legacy options with a message naming the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/frelk/wexor/texture_packs/support/TexturePackImageFuzzDriver.h"

namespace {

std::vector<std::uint8_t> Seed(const char* name) {
    std::ifstream file(std::string(WEXOR_TEXTURE_PACK_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TexturePackImageMutation, MutatedImagesAndPackJsonKeepTheirProperties) {
    std::mt19937 random(20261228);
    for (const char* name : {"image-rgba.bin", "image-palette.bin", "pack-json.bin"}) {
        const std::vector<std::uint8_t> seed = Seed(name);
        ASSERT_GT(seed.size(), 1u) << name;
        for (std::size_t length = 1; length <= seed.size(); ++length) {
            texture_pack_fuzz::RunTexturePackImageInput(seed.data(), length);
        }
        for (int round = 0; round < 1000; ++round) {
            std::vector<std::uint8_t> bytes = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < edits; ++i) {
                const std::size_t at = 1 + random() % (bytes.size() - 1);
                bytes[at] = static_cast<std::uint8_t>(random());
            }
            texture_pack_fuzz::RunTexturePackImageInput(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
