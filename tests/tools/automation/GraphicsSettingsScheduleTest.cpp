// The settings schedule: the file's rules with their messages in order, steps handed out once at or after
// their frame, and the merge patch that applies a step.
#include "tools/automation/GraphicsSettingsSchedule.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::GraphicsSettingsSchedule;
using WexorNativeGame::GraphicsSettingsScheduleStep;

// Takes the schedule from JSON text to merged settings: parsing and its messages, loading from a
// path, handing out due steps, and applying a step's patch. This helper turns a parse into a
// comparable string, the exception's message or an empty string when the schedule is accepted. It
// catches only std::runtime_error. The JSON library's own exceptions do not derive from that, so a
// malformed text in the table escapes and fails the test instead of passing for a broken rule.
std::string ParseError(const std::string& text) {
    try {
        (void)GraphicsSettingsSchedule::Parse(nlohmann::json::parse(text));
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(GraphicsSettingsScheduleTest, ParseNamesTheFirstBrokenRule) {
    const std::string schema = "graphics settings schedule schema must be wexor.graphics_settings_schedule.v1";
    const std::string steps = "graphics settings schedule requires a steps array";
    const std::string step = "graphics settings schedule steps need an unsigned frame and a graphics object";
    const std::string increase = "graphics settings schedule frames must increase";
    // Supplies the valid schema, so that these cases get past the first check and reach the rules
    // for steps.
    const auto with = [](const std::string& stepsText) {
        return R"({"schema": "wexor.graphics_settings_schedule.v1", "steps": )" + stepsText + "}";
    };
    // An empty error means the schedule is accepted. Frames are judged by their JSON type, so 5.0
    // and "5" fail although their value would fit. The largest frame is 4294967295; one more is
    // refused with the message about order, where a value cut to 32 bits would wrap to 0 and be
    // accepted as a first step.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"[]", schema},
        {R"({"steps": []})", schema},
        {R"({"schema": 1, "steps": []})", schema},
        {R"({"schema": "wexor.graphics_settings_schedule.v2", "steps": []})", schema},
        // The schema is checked before the steps.
        {R"({"schema": "other", "steps": 5})", schema},
        {R"({"schema": "wexor.graphics_settings_schedule.v1"})", steps},
        {with("{}"), steps},
        {with("[]"), ""},
        {with(R"([{"frame": 0, "graphics": {}, "note": "ignored"}])"), ""},
        {with(R"([5])"), step},
        {with(R"([{"frame": 5.0, "graphics": {}}])"), step},
        {with(R"([{"frame": -1, "graphics": {}}])"), step},
        {with(R"([{"frame": "5", "graphics": {}}])"), step},
        {with(R"([{"frame": 5, "graphics": []}])"), step},
        {with(R"([{"frame": 5}])"), step},
        {with(R"([{"graphics": {}}])"), step},
        {with(R"([{"frame": 4294967295, "graphics": {}}])"), ""},
        {with(R"([{"frame": 4294967296, "graphics": {}}])"), increase},
        {with(R"([{"frame": 3, "graphics": {}}, {"frame": 3, "graphics": {}}])"), increase},
        {with(R"([{"frame": 3, "graphics": {}}, {"frame": 2, "graphics": {}}])"), increase},
        // Steps are read in order: the shape fault of the second step comes before the third's order.
        {with(R"([{"frame": 3, "graphics": {}}, {"frame": 1.5, "graphics": {}}, {"frame": 1, "graphics": {}}])"), step},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ParseError(entry.text), entry.error) << entry.text;
    }
}

TEST(GraphicsSettingsScheduleTest, LoadFileReadsTheFileOrNamesIt) {
    // An empty path means that no schedule is wanted: it gives a schedule without steps, not the
    // error for a file that cannot be opened.
    GraphicsSettingsSchedule none = GraphicsSettingsSchedule::LoadFile("");
    EXPECT_TRUE(none.Empty());
    EXPECT_TRUE(none.TakeDue(UINT32_MAX).empty());

    vuri_test::TempDir folder;
    const std::filesystem::path missing = folder.Path() / "missing.json";
    // FAIL leaves the test if nothing is thrown; without it a load that wrongly succeeded would go
    // unnoticed.
    try {
        (void)GraphicsSettingsSchedule::LoadFile(missing);
        FAIL() << "a missing schedule loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot open graphics settings schedule " + missing.string());
    }
    const std::filesystem::path broken = folder.Path() / "broken.json";
    // The text is sound apart from the comment, which the JSON parser refuses by default.
    vuri_test::WriteFile(broken, R"({"schema": "wexor.graphics_settings_schedule.v1", // no comments
        "steps": []})");
    // Malformed JSON surfaces as the library's parse_error, not as the std::runtime_error of a
    // missing file, so a caller that reports both has to catch both.
    EXPECT_THROW((void)GraphicsSettingsSchedule::LoadFile(broken), nlohmann::json::parse_error);

    const std::filesystem::path file = folder.Path() / "schedule.json";
    vuri_test::WriteFile(file, R"({"schema": "wexor.graphics_settings_schedule.v1", "steps": [
        {"frame": 2, "graphics": {"RenderScale": 2}}, {"frame": 9, "graphics": {"Preset": null}}]})");
    GraphicsSettingsSchedule schedule = GraphicsSettingsSchedule::LoadFile(file);
    EXPECT_EQ(schedule.StepCount(), 2u);
    // The frame asked for is included: the step at 9 comes out together with the earlier one at 2.
    const auto due = schedule.TakeDue(9);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0]->graphics, nlohmann::json({{"RenderScale", 2}}));
    // The null has to survive loading, because in a merge patch it is the instruction to remove
    // the key. Dropping it would turn the step into one that does nothing.
    EXPECT_TRUE(due[1]->graphics.at("Preset").is_null());
}

TEST(GraphicsSettingsScheduleTest, StepsComeDueOnceInScheduleOrder) {
    GraphicsSettingsSchedule schedule = GraphicsSettingsSchedule::Parse(nlohmann::json::parse(
        R"({"schema": "wexor.graphics_settings_schedule.v1", "steps": [{"frame": 3, "graphics": {"a": 3}},
            {"frame": 7, "graphics": {"a": 7}}, {"frame": 10, "graphics": {"a": 10}},
            {"frame": 12, "graphics": {"a": 12}}]})"));
    EXPECT_TRUE(schedule.TakeDue(2).empty());
    // Going straight from frame 2 to 10 must not lose the steps at 3 and 7. The result holds
    // pointers, not copies, and is read again after the last step is taken, so a schedule that
    // erased taken steps would leave them dangling.
    const std::vector<const GraphicsSettingsScheduleStep*> first = schedule.TakeDue(10);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]->frame, 3u);
    EXPECT_EQ(first[1]->frame, 7u);
    EXPECT_EQ(first[2]->frame, 10u);
    // The step at 10 has been handed out and the one at 12 is still ahead.
    EXPECT_TRUE(schedule.TakeDue(11).empty());
    const std::vector<const GraphicsSettingsScheduleStep*> last = schedule.TakeDue(12);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]->graphics, nlohmann::json({{"a", 12}}));
    // Empty turns true once every step has been taken, although the schedule was built with four.
    EXPECT_TRUE(schedule.Empty());
    EXPECT_TRUE(schedule.TakeDue(UINT32_MAX).empty());
    // Steps taken earlier stay where they were.
    EXPECT_EQ(first[2]->graphics, nlohmann::json({{"a", 10}}));

    // Steps built in any order come out in frame order, equal frames as given.
    GraphicsSettingsSchedule built({{5, {{"a", 1}}}, {2, {{"b", 1}}}, {5, {{"c", 1}}}});
    // The constructor takes two steps for frame 5, which Parse would refuse. Sorting must keep
    // equal frames in their given order, so the result is b, a, c.
    const auto due = built.TakeDue(6);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0]->frame, 2u);
    // Both remaining steps have frame 5, so only their keys can tell which came first.
    EXPECT_TRUE(due[1]->graphics.contains("a"));
    EXPECT_TRUE(due[2]->graphics.contains("c"));
}

// The examples of RFC 7396's appendix A.
TEST(GraphicsSettingsScheduleTest, AStepMergesAsAJsonMergePatch) {
    // Objects merge key by key, a null in the patch removes a key, and anything else, arrays
    // included, replaces the old value whole. A null already in the target stays. A target that is
    // not an object counts as an empty one, so [1,2] patched with {"a":"b","c":null} gives
    // {"a":"b"}: the null for the absent c adds nothing.
    const struct {
        const char* target;
        const char* patch;
        const char* result;
    } cases[] = {
        {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
        {R"({"a":"b"})", R"({"a":null})", R"({})"},
        {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
        {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
        {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
        {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
        {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
        {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
        {R"({"a":"foo"})", R"(null)", R"(null)"},
        {R"({"a":"foo"})", R"("bar")", R"("bar")"},
        {R"({"e":null})", R"({"a":1})", R"({"e":null,"a":1})"},
        {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
        {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
    };
    for (const auto& entry : cases) {
        const nlohmann::json target = nlohmann::json::parse(entry.target);
        // Both sides are compared as parsed values, so spacing and the order of keys in the table
        // do not matter.
        EXPECT_EQ(WexorNativeGame::MergeScheduledGraphics(target, nlohmann::json::parse(entry.patch)),
                  nlohmann::json::parse(entry.result))
            << entry.target << " + " << entry.patch;
        EXPECT_EQ(target, nlohmann::json::parse(entry.target)) << "the caller's document is not changed";
    }
}

}  // namespace
