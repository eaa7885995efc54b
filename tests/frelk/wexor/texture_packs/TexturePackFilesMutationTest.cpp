// The fuzz driver over fixed-seed mutations of its seeds, so builds without libFuzzer check the same
// properties: the sidecar test agrees with the name classification, the replacement-name scan agrees
// with the C library's where that is defined, and no descriptor crashes the validation.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/frelk/wexor/texture_packs/support/TexturePackFilesFuzzDriver.h"

namespace {

std::vector<std::uint8_t> Seed(const char* name) {
    std::ifstream file(std::string(WEXOR_TEXTURE_PACK_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TexturePackFilesMutation, MutatedNamesAndDescriptorsKeepTheirProperties) {
    std::mt19937 random(20261228);
    constexpr char kAlphabet[] = "0123456789abcdefABCDEFxX_.-+ \ttex1normORMjsonmaterialpng{}[]\":,";
    for (const char* name : {"name.bin", "sidecar.bin", "descriptor.bin"}) {
        const std::vector<std::uint8_t> seed = Seed(name);
        ASSERT_FALSE(seed.empty()) << name;
        for (int round = 0; round < 1500; ++round) {
            std::vector<std::uint8_t> bytes = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < edits && bytes.size() > 1; ++i) {
                const std::size_t at = 1 + random() % (bytes.size() - 1);
                switch (random() % 3) {
                    case 0:
                        bytes[at] = static_cast<std::uint8_t>(kAlphabet[random() % (sizeof(kAlphabet) - 1)]);
                        break;
                    case 1:
                        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                        break;
                    default:
                        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     static_cast<std::uint8_t>(kAlphabet[random() % (sizeof(kAlphabet) - 1)]));
                        break;
                }
            }
            texture_pack_fuzz::RunTexturePackFileInput(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
