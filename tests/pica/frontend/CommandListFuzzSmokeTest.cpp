// A short fixed-seed run of the command-list fuzz driver.

#include <gtest/gtest.h>

#include "tests/pica/support/CommandListFuzzDriver.h"

namespace {

// The libFuzzer target runs the same driver; this short deterministic run keeps it covered in every build.
TEST(PicaCommandListFuzzSmoke, CorpusKeepsInvariants) {
    const auto corpus = wexor::test::BuildPicaCommandListFuzzCorpus(3000);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string violation = wexor::test::RunPicaCommandListFuzzInput(corpus[i].data(), corpus[i].size());
        ASSERT_TRUE(violation.empty()) << "input " << i << ": " << violation;
    }
}

}  // namespace
