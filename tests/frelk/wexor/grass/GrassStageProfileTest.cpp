// The grass stage profile's per-thread ring and its report line.

#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"

namespace {

using namespace Frelk::Wexor;

// The ring is indexed by the frame modulo eight: 11 % 8 = 3, so frame 11 takes over the entry of
// frame 3. Without the clearing, the 9 counted for the old frame would be carried into the new
// one.
TEST(GrassStageProfileTest, StampingClearsTheRingEntryOfTheFrame) {
    BeginGrassStageFrame(3);
    GrassStageFrames[3].counts[0] = 9;
    BeginGrassStageFrame(11);  // the same entry, eight frames on
    EXPECT_EQ(GrassStageCurrentFrame, 11u);
    EXPECT_EQ(GrassStageFrames[3].frame, 11u);
    EXPECT_EQ(GrassStageFrames[3].counts[0], 0u);
}

// Stages 0 and 24 are filled because they print as source and select_refine; stages left alone
// still appear, with zeros.
TEST(GrassStageProfileTest, TheLineNamesEveryStageThenTheCountersAndGpuTimes) {
    GrassStageFrame record;
    record.frame = 42;
    record.milliseconds[0] = 1.5;
    record.counts[0] = 2;
    record.milliseconds[24] = 0.25;
    record.counts[24] = 7;
    record.counters.memoHit = 5;
    record.counters.workerMs = 3.0;
    record.counters.candidateViolation = 1;
    record.counters.selectHash = 0xab;
    const std::string line = FormatGrassStageFrame(record, 2.0, -1.0, -1.0, -1.0, 0.5);
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix check.
    EXPECT_EQ(line.rfind("KESTROWE_GRASS_PROFILE frame=42 source_ms=1.500000 source_n=2 overlay_ms=0.000000 "
                         "overlay_n=0 ",
                         0),
              0u);
    // The leading space in each part keeps a name from matching the tail of a longer one.
    for (const char* part :
         {" diagnostics_ms=0.000000 diagnostics_n=0 select_refine_ms=0.250000 select_refine_n=7 memo_hit=5 ",
          " compaction_reuse=0 gpu_total_ms=2.000000 gpu_compaction_ms=-1.000000 gpu_blades_ms=-1.000000 "
          "gpu_shadows_ms=-1.000000 gpu_lighting_ms=0.500000 worker_ms=3.000000 signature_repeat=0 ",
          " explicit_depth_instances=0 traverse_jobs=0 ", " candidate_violation=1 select_hash=00000000000000ab\n"}) {
        EXPECT_NE(line.find(part), std::string::npos) << part;
    }
    // The first newline is also the last character, so the record stays on one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

}  // namespace
