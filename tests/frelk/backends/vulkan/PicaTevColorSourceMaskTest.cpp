// The colour-source mask of a combiner program, worked out by hand for small programs: the argument
// count of each operation, the previous stage, and the combiner buffer with its update bits set and clear.
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaTevColorSourceMask.h"

namespace {

using Frelk::RendererDuomar::PicaTevColorSourceMask;
using Frelk::RendererDuomar::PicaTevStageWords;

constexpr std::uint32_t kPrevious = 15;
constexpr std::uint32_t kBuffer = 13;
constexpr std::uint32_t kReplace = 0;
constexpr std::uint32_t kModulate = 1;
constexpr std::uint32_t kInterpolate = 4;
constexpr std::uint32_t kMultiplyAdd = 8;

PicaTevStageWords Stage(std::uint32_t operation, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    return {a | (b << 4) | (c << 8), 0, operation, 0};
}

// Stages 1 to 4 pass the previous stage on unchanged unless the case sets them.
std::array<PicaTevStageWords, 6> PassThrough() {
    std::array<PicaTevStageWords, 6> stages{};
    stages.fill(Stage(kReplace, kPrevious));
    return stages;
}

TEST(PicaTevColorSourceMask, FollowsArgumentsPreviousStagesAndTheBuffer) {
    struct Case {
        const char* name;
        std::array<PicaTevStageWords, 6> stages;
        std::uint32_t control;
        std::uint16_t expected;
    };
    std::vector<Case> cases;
    {
        auto s = PassThrough();
        s[0] = Stage(kReplace, 3, 4, 5);  // replace reads only its first argument
        cases.push_back({"replace", s, 0, 1u << 3});
    }
    {
        auto s = PassThrough();
        s[0] = Stage(kModulate, 3, 4, 5);  // two arguments
        cases.push_back({"modulate", s, 0, (1u << 3) | (1u << 4)});
    }
    {
        auto s = PassThrough();
        s[0] = Stage(kInterpolate, 3, 4, 14);
        cases.push_back({"interpolate", s, 0, (1u << 3) | (1u << 4) | (1u << 14)});
    }
    {
        auto s = PassThrough();
        s[2] = Stage(kMultiplyAdd, 0, kPrevious, 5);
        s[1] = Stage(kReplace, 4);
        cases.push_back({"multiply-then-add with previous", s, 0, (1u << 0) | (1u << 4) | (1u << 5)});
    }
    {
        auto s = PassThrough();
        s[0] = Stage(kModulate, kPrevious, 3);  // stage 0 has no previous stage
        cases.push_back({"previous of stage 0", s, 0, 1u << 3});
    }
    {
        // Stage 0 writes the buffer (bit 8); stage 5 reads it as B(3), which is still stage 0's mask.
        auto s = PassThrough();
        s[0] = Stage(kReplace, 3);
        s[1] = Stage(kReplace, 4);
        s[5] = Stage(kReplace, kBuffer);
        cases.push_back({"buffer from stage 0", s, 1u << 8, 1u << 3});
        cases.push_back({"buffer never written", s, 0, 0});
        // Stage 3 writing too (bit 11) replaces what the buffer holds.
        cases.push_back({"buffer from stage 3", s, (1u << 8) | (1u << 11), 1u << 4});
    }
    {
        // Stage 2 sees B(0): stage 1's write (bit 9) is not visible to it yet, stage 0's is.
        auto s = PassThrough();
        s[0] = Stage(kReplace, 3);
        s[1] = Stage(kReplace, 4);
        s[2] = Stage(kModulate, kBuffer, 5);
        cases.push_back({"stage 2 sees stage 0's buffer", s, (1u << 8) | (1u << 9), (1u << 3) | (1u << 5)});
        cases.push_back({"stage 2 does not see stage 1's", s, 1u << 9, 1u << 5});
    }
    {
        // Stages 0 and 1 see an empty buffer whatever the control word says.
        auto s = PassThrough();
        s[0] = Stage(kModulate, kBuffer, 3);
        s[1] = Stage(kModulate, kBuffer, kPrevious);
        cases.push_back({"early stages see nothing", s, 0xF00, 1u << 3});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(PicaTevColorSourceMask(c.stages, {c.control, 0, 0, 0}), c.expected) << c.name;
    }
}

}  // namespace
