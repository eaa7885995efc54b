// The frame start's developer diagnostics: the AO and display sequences (their validation, their
// cursor and what one step does to the settings), the automatic grass rules and the slow-frame-start
// line.

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/FrameStartDiagnostics.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace {

using namespace Frelk::Wexor;

// Turns a parser's outcome into a string that a table row can compare: the exception's message, or
// an empty string when nothing was thrown. An empty result therefore means that the text was
// accepted.
std::string ErrorOf(void (*parse)(const char*), const char* text) {
    try {
        parse(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Drops the parsed steps. The two parsers return different vector types, so these wrappers give
// them the one signature that a table row's function pointer can hold.
void ParseAo(const char* text) {
    ParseAoDiagnosticSequence(text);
}

void ParseDisplay(const char* text) {
    ParseDisplayDiagnosticSequence(text);
}

// Both callables give fixed answers, null for any name and zero on every call, so what they feed
// the runtime is the same on each run. Every test that needs a runtime gets its own and cannot see
// another test's settings.
std::unique_ptr<GraphicsSettingsRuntime> MakeRuntime() {
    return std::make_unique<GraphicsSettingsRuntime>([](const char*) -> const char* { return nullptr; },
                                                     [] { return std::uint64_t{0}; }, nullptr);
}

// What a step printed.
class Output {
public:
    // The object owns this temporary file, which the C library deletes once the destructor closes
    // it. A step writes to it through File(), and Text() reads it back.
    Output() : file_(std::tmpfile()) {}
    ~Output() { std::fclose(file_); }
    std::FILE* File() { return file_; }
    // Returns everything written since construction, not just the newest line, so a test that
    // wants one step's line alone uses a new Output. The rewind also matters for the stream
    // itself: C requires a repositioning between writing to an update stream and reading from it.
    std::string Text() {
        std::rewind(file_);
        std::string text;
        // The character stays an int until it has been compared with EOF. In a char, a byte of 255
        // could look like the end of the file.
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

private:
    std::FILE* file_;
};

TEST(FrameStartDiagnosticsTest, MalformedSequencesThrowTheirMessages) {
    // Frames must be at least 1 and strictly increasing, so 5 after 5 fails as surely as 2 after
    // 3. Cut to 32 bits, the three huge qualities would become 0, 1 and -1, all of them valid, so
    // the range check has to come before any narrowing. The display limits are each passed by the
    // smallest step where possible: 4294967296 is one above the 32-bit maximum, 256 one above a
    // byte's, and 1e39 lies beyond the largest float, about 3.4e38.
    const struct {
        void (*parse)(const char*);
        const char* text;
        const char* message;
    } cases[] = {
        {ParseAo, R"({"frame": 1, "quality": 0})", "AO diagnostic sequence must be an array"},
        {ParseAo, R"([{"frame": 0, "quality": 0}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": 1, "quality": 2}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": 1, "quality": -2}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": 5, "quality": 0}, {"frame": 5, "quality": 1}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": 5}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": -1, "quality": 0}])", "Invalid AO diagnostic frame/quality"},
        // Qualities that an int would truncate into -1, 0 or 1.
        {ParseAo, R"([{"frame": 1, "quality": 4294967296}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": 1, "quality": -4294967295}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": 1, "quality": 18446744073709551615}])", "Invalid AO diagnostic frame/quality"},
        {ParseAo, R"([{"frame": 1, "quality": 1.0}])", "Invalid AO diagnostic frame/quality"},
        {ParseDisplay, R"("steps")", "Display diagnostic sequence must be an array"},
        {ParseDisplay, R"([{"frame": 3}, {"frame": 2}])", "Display diagnostic frames must increase"},
        {ParseDisplay, R"([{"frame": 0}])", "Display diagnostic frames must increase"},
        {ParseDisplay, R"([3])", "Display diagnostic frames must increase"},
        // Numbers the setting cannot hold, and keys of the wrong type.
        {ParseDisplay, R"([{"frame": 1, "width": 4294967296}])", "Invalid display diagnostic width"},
        {ParseDisplay, R"([{"frame": 1, "height": -1}])", "Invalid display diagnostic height"},
        {ParseDisplay, R"([{"frame": 1, "width": 800.5}])", "Invalid display diagnostic width"},
        {ParseDisplay, R"([{"frame": 1, "width": "800"}])", "Invalid display diagnostic width"},
        {ParseDisplay, R"([{"frame": 1, "mode": 256}])", "Invalid display diagnostic mode"},
        {ParseDisplay, R"([{"frame": 1, "mode": -1}])", "Invalid display diagnostic mode"},
        {ParseDisplay, R"([{"frame": 1, "scale": 1e39}])", "Invalid display diagnostic scale"},
        {ParseDisplay, R"([{"frame": 1, "scale": "1.5"}])", "Invalid display diagnostic scale"},
        {ParseDisplay, R"([{"frame": 1, "confirm": 1}])", "Invalid display diagnostic confirm"},
    };
    for (const auto& c : cases) {
        // The rejected JSON is added to the failure message, since many rows expect the same error
        // text and the message alone would not tell which row failed.
        EXPECT_EQ(ErrorOf(c.parse, c.text), c.message) << c.text;
    }
    // Just the presence of an error is checked here, because the wording of a syntax error is the
    // JSON parser's and not the sequence's.
    EXPECT_FALSE(ErrorOf(ParseAo, "[{").empty());  // the parser's own error
    // An array without steps is a valid sequence.
    EXPECT_EQ(ErrorOf(ParseAo, "[]"), "");
}

// The accepting side of the limits in the malformed table: the outermost values that still fit
// must come through unchanged, with no clamping or rounding.
TEST(FrameStartDiagnosticsTest, NumbersAtTheEdgesOfTheirSettingsAreKeptExactly) {
    // The second frame is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold
    // exactly, so it proves that frames stay unsigned integers all the way.
    const std::vector<AoDiagnosticStep> ao =
        ParseAoDiagnosticSequence(R"([{"frame": 1, "quality": -1}, {"frame": 18446744073709551615, "quality": 1}])");
    ASSERT_EQ(ao.size(), 2u);
    EXPECT_EQ(ao[0].quality, -1);
    EXPECT_EQ(ao[1].frame, ~0ull);
    EXPECT_EQ(ao[1].quality, 1);

    // Parsing checks whether a number fits its type, not whether it makes sense as a setting: a
    // height of 0 and a negative scale both pass. The scale -0.5 is exact in binary, so it can be
    // compared without a tolerance.
    const std::vector<DisplayDiagnosticStep> display = ParseDisplayDiagnosticSequence(
        R"([{"frame": 1, "width": 4294967295, "height": 0, "mode": 255, "scale": -0.5, "confirm": false}])");
    ASSERT_EQ(display.size(), 1u);
    EXPECT_EQ(display[0].width, 4294967295u);
    EXPECT_EQ(display[0].height, 0u);
    EXPECT_EQ(display[0].mode, 255);
    EXPECT_EQ(display[0].scale, -0.5f);
    EXPECT_FALSE(display[0].confirm);
}

// Due takes the current frame and returns the next step once its frame has been reached, moving
// past it. A step that is not yet due leaves the cursor where it was, as the call for frame 1
// shows.
TEST(FrameStartDiagnosticsTest, ASequenceTakesAtMostOneDueStepPerFrame) {
    DiagnosticSequence<AoDiagnosticStep> sequence(
        ParseAoDiagnosticSequence(R"([{"frame": 2, "quality": 1}, {"frame": 3, "quality": -1}])"));
    EXPECT_EQ(sequence.Due(1), nullptr);
    // At frame 10 the steps for frames 2 and 3 are both overdue. The second waits for the next
    // call, so two steps never land on the same frame and each one's effect can be seen.
    const AoDiagnosticStep* first = sequence.Due(10);  // late: taken, but only one
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->quality, 1);
    const AoDiagnosticStep* second = sequence.Due(11);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->quality, -1);
    // A used-up sequence answers null from then on, the same answer as for a step that is not due.
    EXPECT_EQ(sequence.Due(12), nullptr);
}

TEST(FrameStartDiagnosticsTest, AnAoStepSwitchesToCustomAndPrintsIt) {
    const auto runtime = MakeRuntime();
    Output output;
    // The step was planned for frame 4 but is applied at frame 7, and the printed line carries the
    // 7: it reports when the change happened, not when it was asked for.
    ApplyAoDiagnosticStep(*runtime, {4, -1}, 7, output.File());
    EXPECT_EQ(output.Text(), "AO diagnostic: frame=7 quality=-1\n");
    const GraphicsSettings settings = runtime->Snapshot();
    EXPECT_EQ(settings.Preset, GraphicsPreset::Custom);
    // Quality -1 is the step's way to say off. It becomes the mode Off with a stored quality of 0,
    // so the -1 itself never reaches the settings.
    EXPECT_EQ(settings.Effects.AO.Mode, AmbientOcclusionMode::Off);
    EXPECT_EQ(settings.Effects.AO.Quality, 0);
}

TEST(FrameStartDiagnosticsTest, ADisplayStepAppliesItsKeysAndReportsThePreviousMetrics) {
    const std::vector<DisplayDiagnosticStep> steps = ParseDisplayDiagnosticSequence(
        R"([{"frame": 2}, {"frame": 4, "width": 1024, "height": 768, "scale": 1.5, "confirm": true}])");
    ASSERT_EQ(steps.size(), 2u);
    const auto runtime = MakeRuntime();
    // The order is output size, scene size, scale and window mode. These are the numbers that the
    // steps print as previous_output and previous_scene.
    runtime->PublishDisplayMetrics({800, 600, 400, 300, 1.0f, WindowMode::Windowed});

    Output keyless;
    // A step with nothing but a frame changes no size, yet it still prints its line and moves the
    // preset to Custom.
    ApplyDisplayDiagnosticStep(*runtime, steps[0], 2, keyless.File());
    EXPECT_EQ(keyless.Text(),
              "DISPLAY diagnostic frame=2 step={\"frame\":2} previous_output=800x600 "
              "previous_scene=400x300\n");
    EXPECT_EQ(runtime->Snapshot().Preset, GraphicsPreset::Custom);

    Output sized;
    // The step is printed as JSON with its keys in alphabetical order, not in the order they were
    // written. The previous sizes are still 800x600 and 400x300, because they come from the
    // published metrics and nothing has published new ones since.
    ApplyDisplayDiagnosticStep(*runtime, steps[1], 4, sized.File());
    EXPECT_EQ(sized.Text(),
              "DISPLAY diagnostic frame=4 step={\"confirm\":true,\"frame\":4,\"height\":768,\"scale\":1.5,"
              "\"width\":1024} previous_output=800x600 previous_scene=400x300\n");
    const GraphicsSettings settings = runtime->Snapshot();
    EXPECT_EQ(settings.Output.Width, 1024u);
    EXPECT_EQ(settings.Output.Height, 768u);
    EXPECT_FLOAT_EQ(settings.RenderScale, 1.5f);
}

// Walks one window mode change through its whole transaction: Applying after the request,
// AwaitingConfirmation after the acknowledgement, Idle after the confirmation. The order is fixed,
// since each step starts from the state that the one before it left.
TEST(FrameStartDiagnosticsTest, OnlyAConfirmingDisplayStepKeepsAWindowModeChange) {
    const std::vector<DisplayDiagnosticStep> steps =
        ParseDisplayDiagnosticSequence(R"([{"frame": 1, "mode": 1}, {"frame": 2}, {"frame": 3, "confirm": true}])");
    ASSERT_EQ(steps.size(), 3u);
    const auto runtime = MakeRuntime();
    // Asks the runtime anew on each call, so every check sees the state after the latest step.
    const auto state = [&] { return runtime->PresentationStatus().state; };

    Output output;
    ApplyDisplayDiagnosticStep(*runtime, steps[0], 1, output.File());
    ASSERT_EQ(state(), PresentationTransactionState::Applying);
    // The renderer shows the new mode; a mode switch then waits for the user.
    ASSERT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    ASSERT_EQ(state(), PresentationTransactionState::AwaitingConfirmation);

    // A step without a confirm key must leave the pending change alone, neither keeping it nor
    // rolling it back.
    ApplyDisplayDiagnosticStep(*runtime, steps[1], 2, output.File());
    EXPECT_EQ(state(), PresentationTransactionState::AwaitingConfirmation);
    ApplyDisplayDiagnosticStep(*runtime, steps[2], 3, output.File());
    const PresentationTransactionStatus confirmed = runtime->PresentationStatus();
    EXPECT_EQ(confirmed.state, PresentationTransactionState::Idle);
    // Confirming also makes Borderless, which is mode 1 in the JSON, the last known good mode.
    EXPECT_EQ(confirmed.lastKnownGood.mode, WindowMode::Borderless);
    EXPECT_EQ(runtime->Snapshot().Window.Mode, WindowMode::Borderless);
}

TEST(FrameStartDiagnosticsTest, GrassHashFiltersAreWhollyHexadecimalOrNone) {
    // The number 0 means no filter, and text that is not hexadecimal from its first character to
    // its last gives 0 too. So "1g" is not read as 1, and a 0x prefix or a leading space is
    // refused. Sixteen digits fill 64 bits; a seventeenth overflows and gives 0 rather than the
    // largest value.
    const struct {
        const char* text;
        std::uint64_t filter;
    } cases[] = {{nullptr, 0},
                 {"", 0},
                 {"1a2b", 0x1a2b},
                 {"DEADbeef", 0xdeadbeef},
                 {"1g", 0},
                 {"0x1a", 0},
                 {" 1a", 0},
                 {"ffffffffffffffff", ~0ull},
                 {"10000000000000000", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseGrassHashFilter(c.text), c.filter) << (c.text ? c.text : "(unset)");
    }
}

TEST(FrameStartDiagnosticsTest, AutomaticGrassRulesCoverTheSelectorsUpTo128) {
    std::vector<GrassTextureSelector> selectors;
    // Two hundred selectors exceed the limit of 128. Their hashes count up from 0x1000, so a
    // rule's hash tells which selector it came from.
    for (std::uint64_t i = 0; i < 200; ++i) {
        selectors.push_back({"tex" + std::to_string(i), 0x1000 + i, 64, 32, 5});
    }
    const std::optional<GraphicsSettings> all = AutomaticGrassSettings(GraphicsSettings{}, selectors, 0);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->Grass.Sources.size(), kMaxAutomaticGrassRules);
    const GrassPlacementRule& last = all->Grass.Sources.back();
    // Rule ids count from 1 and follow the selectors' order, so the last rule is number 128 and
    // comes from index 127, with hash 0x107f. The 72 selectors after it get no rule.
    EXPECT_EQ(last.RuleId, 128u);
    EXPECT_EQ(last.Target.Rgba8Hash, 0x1000u + 127);
    EXPECT_EQ(last.Target.MapperSlotMask, 5);
    EXPECT_EQ(last.Channel, GrassSampleChannel::Luminance);
    EXPECT_EQ(last.InputBlack, 0.0f);
    EXPECT_EQ(all->Preset, GraphicsPreset::Custom);
    EXPECT_EQ(all->Grass.Quality, GrassQuality::Medium);
    EXPECT_EQ(all->Grass.Budget.MaxInstancesPerRoom, 30000u);
    EXPECT_EQ(all->Grass.Wind.DirectionDegrees, 35.0f);

    // The filter 0x1005 matches index 5 alone. Its rule gets id 1 and not 6, because ids number
    // the rules that were made and not the selectors that were looked at.
    const std::optional<GraphicsSettings> one = AutomaticGrassSettings(GraphicsSettings{}, selectors, 0x1005);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->Grass.Sources.size(), 1u);
    EXPECT_EQ(one->Grass.Sources[0].RuleId, 1u);
    EXPECT_EQ(one->Grass.Sources[0].Target.AssetName, "tex5");
    // When no rule can be made, by a filter without a match or for want of selectors, the result
    // is empty instead of settings without sources.
    EXPECT_FALSE(AutomaticGrassSettings(GraphicsSettings{}, selectors, 0x9999).has_value());
    EXPECT_FALSE(AutomaticGrassSettings(GraphicsSettings{}, {}, 0).has_value());
}

TEST(FrameStartDiagnosticsTest, TheSlowFrameStartLineNeedsTenMillisecondsInAll) {
    Frelk::FrameStartTiming timing(true);
    timing.SetPhaseMilliseconds(Frelk::FrameStartTiming::Settings, 2.0);
    timing.SetPhaseMilliseconds(Frelk::FrameStartTiming::Fence, 7.75);
    // 2.0 + 7.75 = 9.75 ms stays below the limit. The 0.25 ms added next brings the sum to exactly
    // 10, which already prints, so the limit is inclusive. All of these values are exact in
    // binary, and no rounding blurs the edge.
    EXPECT_EQ(timing.SlowLine(9), "");
    timing.SetPhaseMilliseconds(Frelk::FrameStartTiming::Finish, 0.25);
    EXPECT_EQ(timing.SlowLine(9),
              "KESTROWE_SLOW_FRAME_START frame=9 settings_ms=2.000 present_wait_ms=0.000 transitions_ms=0.000 "
              "fence_ms=7.750 retire_ms=0.000 acquire_ms=0.000 finish_ms=0.250\n");
    // A timing constructed with false stays silent however long the phases were, here 50 ms.
    Frelk::FrameStartTiming off(false);
    off.SetPhaseMilliseconds(Frelk::FrameStartTiming::Settings, 50.0);
    EXPECT_EQ(off.SlowLine(1), "");
}

}  // namespace
