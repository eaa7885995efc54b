/*
 * Exercises the start-up preparation of programs: how many workers to use, an ordered run that
 * throws at the first failure, a background run that carries on through failures, and the status
 * both report. A PicaPreparationProgress carries the state: Begin sets the total, the runs raise
 * the prepared count, and Status reads it back.
 */
#include "frelk/backends/vulkan/shaders/PicaStartupPreparation.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Frelk::RendererDuomar {
namespace {

TEST(PicaStartupPreparationTest, WorkersLeaveHalfTheHardwareThreadsAndNeverExceedEight) {
    // The table fits half the threads less one, held between 1 and 8: 10 threads give 4, 18 give
    // 8, 32 would give 15 and are capped, and an unknown count of 0 still gives one worker.
    const std::pair<unsigned, std::uint32_t> cases[] = {{0, 1}, {2, 1},  {3, 1},  {4, 1},  {5, 1},
                                                        {8, 3}, {10, 4}, {16, 7}, {18, 8}, {32, 8}};
    for (const auto& [threads, workers] : cases) {
        EXPECT_EQ(PicaPreparationWorkerCount(threads), workers) << threads << " hardware threads";
    }
}

TEST(PicaStartupPreparationTest, InOrderTheFirstFailureEndsStartUp) {
    const std::vector<PicaStartupProgramPart> parts(3);
    for (const bool throws : {false, true}) {
        PicaPreparationProgress progress;
        progress.Begin(parts.size());
        int calls = 0;
        const PreparePicaPart prepare = [&](const PicaStartupProgramPart&) {
            // The second of three parts fails, so one part is counted and the third is not tried.
            if (++calls == 2) {
                if (throws) {
                    throw std::runtime_error("bridge failure");
                }
                return false;
            }
            return true;
        };
        try {
            PreparePicaPartsInOrder(parts, prepare, progress, 1, PicaPreparationClock::now());
            ADD_FAILURE() << "a failed part did not end the preparation";
        } catch (const std::runtime_error& error) {
            // A throw and a false answer end in the same message; the text of the bridge's own
            // exception does not come through.
            EXPECT_STREQ(error.what(), "native program preparation failed");
        }
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(progress.Status(true).programs_ready);
        EXPECT_EQ(progress.Status(true).prepared_programs, 1u);
    }
}

TEST(PicaStartupPreparationTest, InTheBackgroundEveryFailingPartStillCompletesTheStatus) {
    const std::vector<PicaStartupProgramPart> parts(7);
    PicaPreparationProgress progress;
    progress.Begin(parts.size());
    std::vector<std::thread> threads;
    std::atomic<int> calls{0};
    testing::internal::CaptureStderr();
    StartPicaPreparationWorkers(
        parts,
        [&](const PicaStartupProgramPart&) {
            // Calls alternate between throwing and returning false, so all seven parts fail
            // whichever worker takes them.
            if (calls.fetch_add(1) % 2 == 0) {
                throw std::runtime_error("bridge failure");
            }
            return false;
        },
        progress, 4, PicaPreparationClock::now(), 3, threads);
    ASSERT_EQ(threads.size(), 3u);
    // The workers use locals of this test by reference, so they are joined before anything is
    // read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls.load(), 7);
    EXPECT_EQ(trace.rfind("KESTROWE_NATIVE_PROGRAM_PREPARATION_END parts=7 failures=7 samples=4 ns=", 0), 0u) << trace;
    // Searching from offset 1 steps over the line at the start, so a second end line from another
    // worker would be found.
    EXPECT_EQ(trace.find("KESTROWE_NATIVE_PROGRAM_PREPARATION_END", 1), std::string::npos) << trace;
    const PicaPreparationStatus status = progress.Status(true);
    EXPECT_EQ(status.total_programs, 7u);
    EXPECT_EQ(status.prepared_programs, 7u);
    EXPECT_TRUE(status.programs_ready);
}

TEST(PicaStartupPreparationTest, StatusNeverShowsMoreThanTheTotal) {
    PicaPreparationProgress progress;
    EXPECT_TRUE(progress.Status(true).programs_ready);  // nothing to prepare
    EXPECT_FALSE(progress.Status(false).upscaler_ready);
    progress.Begin(2);
    progress.prepared.store(5);
    const PicaPreparationStatus status = progress.Status(true);
    EXPECT_EQ(status.prepared_programs, 2u);
    EXPECT_TRUE(status.programs_ready);
}

}  // namespace
}  // namespace Frelk::RendererDuomar
