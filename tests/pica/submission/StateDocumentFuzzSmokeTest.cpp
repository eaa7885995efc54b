/*
 * Builds a corpus for each of three state document targets and runs every input through the shared
 * driver, which answers with a description of the broken invariant or an empty string when all
 * held.
 */
#include <gtest/gtest.h>

#include "tests/pica/support/StateDocumentFuzzDriver.h"

namespace {

using wexor::test::PicaStateDocumentFuzzTarget;

// The libFuzzer targets run the same driver; this short deterministic run keeps it covered in every build.
TEST(PicaStateDocumentFuzzSmoke, CorporaKeepInvariants) {
    struct Case {
        PicaStateDocumentFuzzTarget target;
        std::size_t mutations;
    };
    for (const Case c : {Case{PicaStateDocumentFuzzTarget::FrontendState, 150},
                         Case{PicaStateDocumentFuzzTarget::SubmissionState, 150},
                         Case{PicaStateDocumentFuzzTarget::RawDrawRecording, 400}}) {
        const auto corpus = wexor::test::BuildPicaStateDocumentFuzzCorpus(c.target, c.mutations);
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            const std::string violation =
                wexor::test::RunPicaStateDocumentFuzzInput(c.target, corpus[i].data(), corpus[i].size());
            // The first violation ends the whole test, so later inputs and targets are not run;
            // the target and input index locate it.
            ASSERT_TRUE(violation.empty()) << static_cast<int>(c.target) << " input " << i << ": " << violation;
        }
    }
}

}  // namespace
