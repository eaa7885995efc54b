// A short fixed-seed run of the composition fuzz driver.

#include <gtest/gtest.h>

#include "tests/pica/composition/support/CompositionFuzzDriver.h"

namespace {

// The libFuzzer target runs the same driver; this short deterministic run keeps it covered in every build.
TEST(PicaCompositionFuzzSmoke, CorpusKeepsInvariants) {
    const auto corpus = wexor::test::BuildPicaCompositionFuzzCorpus(2000);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string violation = wexor::test::RunPicaCompositionFuzzInput(corpus[i].data(), corpus[i].size());
        ASSERT_TRUE(violation.empty()) << "input " << i << ": " << violation;
    }
}

}  // namespace
