// The top-screen transfer moved behind the front end's draws into its source colour buffer while the
// backdrop is suppressed, with the transfer list kept in a stable order.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/presentation/TopScreenFrontendComposition.h"

namespace {

using namespace WexorNativeGame;

constexpr std::uint32_t kTopColor = 0x18300000;
constexpr std::uint32_t kOtherColor = 0x18500000;
constexpr std::uint32_t kTopScreen = 0x18460000;

WexorPicaDisplayTransferSubmission Transfer(std::uint64_t completion, std::uint64_t afterDraw,
                                            std::uint32_t input = kTopColor, std::uint32_t output = kTopScreen) {
    WexorPicaDisplayTransferSubmission transfer;
    transfer.completion_id = completion;
    transfer.after_draw_submission_id = afterDraw;
    transfer.input_physical_address = input;
    transfer.output_physical_address = output;
    return transfer;
}

WexorPicaVulkanDrawPlan Draw(std::uint64_t id, std::uint32_t color) {
    WexorPicaVulkanDrawPlan plan;
    plan.submissionId = id;
    plan.drawState.color_physical_address = color;
    return plan;
}

// The guest draws 1..3 and transfers after 3 (completion 40); a texture copy follows draw 3 as well, and
// another transfer of the same completion to a different screen follows draw 2.
WexorPicaVisualFrame Frame(std::vector<std::pair<std::uint64_t, std::uint32_t>> extraDraws) {
    WexorPicaVisualFrame frame;
    frame.scanout = Transfer(40, 3);
    for (std::uint64_t id = 1; id <= 3; ++id) {
        frame.draws.push_back(Draw(id, kTopColor));
    }
    for (const auto& [id, color] : extraDraws) {
        frame.draws.push_back(Draw(id, color));
    }
    frame.displayTransfers = {Transfer(40, 2, kTopColor, 0x18500000), Transfer(40, 3), Transfer(41, 3),
                              Transfer(42, 5, kOtherColor, 0x18600000)};
    return frame;
}

struct Listed {
    std::uint64_t completion;
    std::uint64_t afterDraw;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> Transfers(const WexorPicaVisualFrame& frame) {
    std::vector<Listed> listed;
    for (const auto& transfer : frame.displayTransfers) {
        listed.push_back({transfer.completion_id, transfer.after_draw_submission_id});
    }
    return listed;
}

TEST(ComposeTopScreenFrontendFrame, MovesTheTopTransferBehindLaterDrawsIntoItsSourceKeepingTheOrderStable) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> extraDraws;
        bool suppress;
        bool changed;
        std::uint64_t scanoutAfterDraw;
        std::vector<Listed> transfers;
    };
    const std::vector<Listed> unchanged = {{40, 2}, {40, 3}, {41, 3}, {42, 5}};
    const std::vector<Case> cases = {
        {"backdrop shown", {{4, kTopColor}, {6, kTopColor}}, false, false, 3, unchanged},
        {"no later draw into the source", {{4, kOtherColor}, {6, kOtherColor}}, true, false, 3, unchanged},
        {"front-end draws after the transfer",
         {{4, kTopColor}, {5, kOtherColor}, {6, kTopColor}},
         true,
         true,
         6,
         // The copy to another screen stays; the top transfer moves past the unrelated transfer after draw 5.
         {{40, 2}, {41, 3}, {42, 5}, {40, 6}}},
        {"one front-end draw ties with a later transfer",
         {{4, kOtherColor}, {5, kTopColor}},
         true,
         true,
         5,
         // Equal keys keep their earlier order: the top transfer stays ahead of the transfer after draw 5.
         {{40, 2}, {41, 3}, {40, 5}, {42, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVisualFrame frame = Frame(c.extraDraws);
        EXPECT_EQ(ComposeTopScreenFrontendFrame(frame, c.suppress), c.changed);
        EXPECT_EQ(frame.scanout.after_draw_submission_id, c.scanoutAfterDraw);
        EXPECT_EQ(Transfers(frame), c.transfers);
    }
}

TEST(ComposeTopScreenFrontendFrame, AFrameWithoutDrawsIsLeftAlone) {
    WexorPicaVisualFrame frame;
    frame.scanout = Transfer(40, 3);
    frame.displayTransfers = {Transfer(40, 3)};
    EXPECT_FALSE(ComposeTopScreenFrontendFrame(frame, true));
    EXPECT_EQ(frame.scanout.after_draw_submission_id, 3u);
}

}  // namespace
