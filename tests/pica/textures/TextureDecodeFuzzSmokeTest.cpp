// A short fixed-seed run of the texture decoding fuzz driver.

#include <gtest/gtest.h>

#include "tests/pica/support/TextureDecodeFuzzDriver.h"

namespace {

// The libFuzzer target runs the same driver; this short deterministic run keeps it covered in every build.
TEST(PicaTextureDecodeFuzzSmoke, CorpusKeepsInvariants) {
    const auto corpus = wexor::test::BuildPicaTextureDecodeFuzzCorpus(3000);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string violation = wexor::test::RunPicaTextureDecodeFuzzInput(corpus[i].data(), corpus[i].size());
        ASSERT_TRUE(violation.empty()) << "input " << i << ": " << violation;
    }
}

}  // namespace
