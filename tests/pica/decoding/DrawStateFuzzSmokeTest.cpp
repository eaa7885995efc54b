// A short fixed-seed run of the draw-state fuzz driver.

#include <gtest/gtest.h>

#include "tests/pica/support/DrawStateFuzzDriver.h"

namespace {

// The libFuzzer target runs the same driver; this short deterministic run keeps it covered in every build.
TEST(PicaDrawStateFuzzSmoke, CorpusKeepsInvariants) {
    const auto corpus = wexor::test::BuildPicaDrawStateFuzzCorpus(3000);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string violation = wexor::test::RunPicaDrawStateFuzzInput(corpus[i].data(), corpus[i].size());
        ASSERT_TRUE(violation.empty()) << "input " << i << ": " << violation;
    }
}

}  // namespace
