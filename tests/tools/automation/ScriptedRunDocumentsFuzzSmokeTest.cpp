// The scripted-run documents fuzz target's property over byte edits of the fixture schedule and timeline:
// overwritten bytes, cuts and inserted JSON punctuation, the damage that turns values into other types,
// ends documents early or pushes numbers out of their ranges.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/TextMutations.h"
#include "tests/tools/support/ScriptedRunDocumentsFuzzDriver.h"
#include "tests/vuri/support/TempDir.h"
#include "tools/automation/GraphicsSettingsSchedule.h"
#include "tools/automation/NativeA32InputTimeline.h"

namespace {

TEST(ScriptedRunDocumentsFuzzSmoke, MutatedFixturesKeepTheLoadersInvariants) {
    const std::filesystem::path fixtures(WEXOR_SCRIPTED_RUN_FIXTURE_DIR);
    std::vector<std::string> seeds;
    for (const char* name : {"schedule.json", "timeline.json"}) {
        seeds.push_back(vuri_test::ReadFile(fixtures / name));
    }
    // The fixtures themselves load, so the mutations start from accepted documents.
    EXPECT_EQ(WexorNativeGame::GraphicsSettingsSchedule::LoadFile(fixtures / "schedule.json").StepCount(), 3u);
    EXPECT_EQ(WexorNativeGame::NativeA32InputTimeline::LoadFile(fixtures / "timeline.json").SegmentCount(), 3u);

    const char inserts[] = {'"', ',', ':', '{', '}', '[', ']', '0', '9', '-', 'e', '.', '\xff', '\\', 't', 'n'};
    std::mt19937 random(252);
    for (int round = 0; round < 3000; ++round) {
        std::string input = seeds[round % seeds.size()];
        game_test::MutateText(input, random, std::string_view(inserts, sizeof(inserts)));
        ASSERT_EQ(scripted_run_fuzz::RunScriptedRunDocumentsFuzzInput(
                      reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                  "")
            << input;
    }
    for (const std::string& seed : seeds) {
        EXPECT_EQ(scripted_run_fuzz::RunScriptedRunDocumentsFuzzInput(
                      reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()),
                  "");
    }
}

}  // namespace
