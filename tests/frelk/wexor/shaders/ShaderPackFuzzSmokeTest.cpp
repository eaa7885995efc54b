// The fuzz drivers over their seed files and deterministic edits of them (cut short, single bytes flipped,
// each mode), so every compiler's test run exercises both readers with broken input. Every seed is a file
// the reader accepts, so that a fuzzer starts from the far side of every check.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"

namespace {

using Driver = bool (*)(const std::uint8_t*, std::size_t);

std::vector<std::vector<std::uint8_t>> Seeds(const char* corpus) {
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(WEXOR_SHADER_FUZZ_CORPUS) / corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

// Bytes from `checksummedFrom` on are covered by a checksum, so flipping one is refused unless the mode
// repairs the checksums.
void RunCorpus(const char* corpus, Driver driver, std::size_t checksummedFrom) {
    const auto seeds = Seeds(corpus);
    ASSERT_GE(seeds.size(), 3u);
    for (std::vector<std::uint8_t> seed : seeds) {
        ASSERT_FALSE(seed.empty());
        EXPECT_TRUE(driver(seed.data(), seed.size())) << "a seed the reader refuses";
        for (std::size_t length = 0; length < seed.size(); ++length) {
            driver(seed.data(), length);
        }
        for (std::size_t i = 1; i < seed.size(); ++i) {
            for (const std::uint8_t flip : {0x01, 0x80}) {
                seed[i] ^= flip;
                const bool accepted = driver(seed.data(), seed.size());
                EXPECT_FALSE(accepted && (seed[0] & 1) == 0 && i >= checksummedFrom)
                    << "a flipped byte passed the checksum at " << i;
                seed[i] ^= flip;
            }
        }
        for (unsigned mode = 0; mode < 16; ++mode) {
            seed[0] = static_cast<std::uint8_t>(mode);
            driver(seed.data(), seed.size());
        }
    }
}

TEST(ShaderPackFuzzSmoke, TheAotPackDriverOverItsCorpus) {
    RunCorpus("aot_pack", Frelk::Testing::RunAotShaderPackFuzzInput, SIZE_MAX);  // reserved fields are not read
}

TEST(ShaderPackFuzzSmoke, TheSpirvCacheDriverOverItsCorpus) {
    RunCorpus("spirv_cache", Frelk::Testing::RunSpirvCacheEntryFuzzInput, 1 + 40);  // the payload
}

TEST(ShaderPackFuzzSmoke, TheSpirvPackDriverOverItsCorpus) {
    RunCorpus("spirv_pack", Frelk::Testing::RunSpirvPackFuzzInput, SIZE_MAX);  // no checksum
}

}  // namespace
