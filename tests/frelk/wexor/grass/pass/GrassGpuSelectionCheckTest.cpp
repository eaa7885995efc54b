// The GPU selection's check against the CPU selection: the comparison of two root lists, and the stored
// lists per frame slot parity and invocation, which make each read-back meet the CPU list of the frame
// that recorded it.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/pass/GrassGpuSelectionCheck.h"

namespace Frelk::Wexor {
namespace {

using Roots = std::vector<std::uint32_t>;

GrassGpuSelectionReadback Readback(Roots roots, bool valid = true) {
    GrassGpuSelectionReadback readback;
    readback.valid = valid;
    readback.admittedTotal = static_cast<std::uint32_t>(roots.size());
    readback.visibleRoots = std::move(roots);
    return readback;
}

TEST(GrassGpuSelectionCheckTest, ComparesAsSetsThenInProducedOrder) {
    struct Case {
        const char* what;
        Roots cpu;
        Roots gpu;
        GrassGpuSelectionComparison want;
    };
    const std::vector<Case> cases{
        {"equal", {4, 9, 2}, {4, 9, 2}, {0, 0, 0, 0, 0, 3}},
        {"both empty", {}, {}, {0, 0, 0, 0, 0, 0}},
        {"same set, other order", {4, 9, 2}, {4, 2, 9}, {0, 0, 0, 0, 1, 1}},
        {"missing and extra roots", {7, 3, 5, 8}, {8, 6, 3, 1}, {2, 2, 5, 1, 4, 0}},
        {"gpu empty", {2, 1}, {}, {2, 0, 1, 0, 2, 0}},
        {"a repeated root counts", {1, 1, 2}, {1, 2}, {1, 0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const GrassGpuSelectionComparison got = CompareGrassGpuSelection(c.cpu, c.gpu);
        EXPECT_EQ(got.onlyCpu, c.want.onlyCpu) << c.what;
        EXPECT_EQ(got.onlyGpu, c.want.onlyGpu) << c.what;
        EXPECT_EQ(got.cpuFirst, c.want.cpuFirst) << c.what;
        EXPECT_EQ(got.gpuFirst, c.want.gpuFirst) << c.what;
        EXPECT_EQ(got.differing, c.want.differing) << c.what;
        EXPECT_EQ(got.first, c.want.first) << c.what;
    }
}

TEST(GrassGpuSelectionCheckTest, EachSlotAndInvocationMeetsTheListItStored) {
    GrassGpuSelectionCheck check;
    // Frames 120 and 121 use slots 0 and 1: nothing stored yet, so nothing is compared or printed.
    EXPECT_EQ(check.Verify(120, 0, 0, Readback({}, false), Roots{1, 2, 3}), "");
    EXPECT_EQ(check.Verify(120, 0, 1, Readback({}, false), Roots{50}), "");
    EXPECT_EQ(check.Verify(121, 1, 0, Readback({9}), Roots{7, 8}), "") << "a valid read-back, but no list";
    EXPECT_EQ(check.Frames(), 0u);

    // Frame 122 reuses slot 0 (slot 2 has parity 0): its read-back is frame 120's, met by frame 120's list.
    EXPECT_EQ(check.Verify(122, 2, 0, Readback({1, 2, 3}), Roots{4}), "");
    EXPECT_EQ(check.Verify(122, 2, 1, Readback({50}), Roots{51}), "") << "the second target's own list";
    EXPECT_EQ(check.Frames(), 2u);
    EXPECT_EQ(check.MismatchFrames(), 0u);

    // Frame 123's slot 1 read-back differs from frame 121's list {7, 8}.
    EXPECT_EQ(check.Verify(123, 3, 0, Readback({8, 6}), Roots{}),
              "[grass-gpu-selection-roots] frame=123 only_cpu=1 only_gpu=1 cpu_first=7 gpu_first=6\n"
              "[grass-gpu-selection] frame=123 cpu=2 gpu=2 differing=2 first=0 frames=3 mismatch_frames=1 "
              "mismatch_roots=2\n");

    // Agreement prints only on frames whose id is a multiple of 60; an order change prints without roots.
    EXPECT_EQ(check.Verify(180, 0, 0, Readback({4}), Roots{5, 6}),
              "[grass-gpu-selection] frame=180 cpu=1 gpu=1 differing=0 first=1 frames=4 mismatch_frames=1 "
              "mismatch_roots=2\n");
    EXPECT_EQ(check.Verify(181, 0, 0, Readback({6, 5}), Roots{}),
              "[grass-gpu-selection] frame=181 cpu=2 gpu=2 differing=1 first=0 frames=5 mismatch_frames=2 "
              "mismatch_roots=3\n");

    // After Clear the lists are gone again; the counters run on.
    check.Clear();
    EXPECT_EQ(check.Verify(240, 0, 0, Readback({1}), Roots{1}), "");
    EXPECT_EQ(check.Frames(), 5u);
    EXPECT_EQ(check.MismatchRoots(), 3u);
}

}  // namespace
}  // namespace Frelk::Wexor
