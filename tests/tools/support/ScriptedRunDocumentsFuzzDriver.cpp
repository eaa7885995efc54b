// The fuzz driver of ScriptedRunDocumentsFuzzDriver.h.

#include "tests/tools/support/ScriptedRunDocumentsFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/automation/GraphicsSettingsSchedule.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "vuri/resource/BoundedJson.h"

namespace scripted_run_fuzz {
namespace {

using WexorNativeGame::GraphicsSettingsSchedule;
using WexorNativeGame::GraphicsSettingsScheduleStep;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::NativeA32InputTimeline;

// Feeds one parsed JSON document to two loaders in turn and checks that whatever they accept
// behaves consistently. A refusal by std::runtime_error counts as a pass, while a broken rule
// comes back as a short sentence that travels unchanged to the caller. The schedule is drained and
// its patches merged one after another; the timeline is sampled at growing frame numbers and each
// sample goes through the input range check. The timeline is looked at only when the schedule
// check found nothing. The outer function also turns exceptions that escape the loaders into a
// finding.
std::string CheckSchedule(const nlohmann::json& document) {
    GraphicsSettingsSchedule schedule;
    try {
        // Only std::runtime_error is a proper refusal. The JSON library's own exceptions derive
        // from std::exception instead, so one leaking out of a loader passes this handler and is
        // reported by the caller.
        schedule = GraphicsSettingsSchedule::Parse(document);
    } catch (const std::runtime_error&) {
        return "";  // refused with its message
    }
    // The count is read before draining, because TakeDue removes what it hands out.
    const std::size_t steps = schedule.StepCount();
    // The highest possible frame makes every step due in a single call.
    const std::vector<const GraphicsSettingsScheduleStep*> due = schedule.TakeDue(UINT32_MAX);
    if (due.size() != steps || !schedule.Empty() || !schedule.TakeDue(UINT32_MAX).empty()) {
        return "a step was not handed out exactly once";
    }
    // The merges need an object to start from; each result is the base of the next patch, so the
    // patches act cumulatively.
    nlohmann::json settings = {{"SchemaVersion", 1}, {"RenderScale", 1.0}};
    for (std::size_t i = 0; i < due.size(); ++i) {
        // Equal frames are a failure too: steps at 10 and 10 break the rule, 10 and 11 keep it.
        // The first step has no predecessor to compare with.
        if (i > 0 && due[i]->frame <= due[i - 1]->frame) {
            return "step frames do not increase";
        }
        if (!due[i]->graphics.is_object()) {
            return "a step's patch is not an object";
        }
        settings = WexorNativeGame::MergeScheduledGraphics(std::move(settings), due[i]->graphics);
        if (!settings.is_object()) {
            return "an object patch merged into something other than an object";
        }
    }
    return "";
}

// Tests a sampled frame's sticks, touch and buttons in that order and returns the first violation.
std::string CheckInput(const NativeA32InputFrame& frame) {
    const auto inRange = [](int value) { return value >= -154 && value <= 154; };
    if (!inRange(frame.circle_pad_x) || !inRange(frame.circle_pad_y) || !inRange(frame.c_stick_x) ||
        !inRange(frame.c_stick_y)) {
        return "a stick is beyond full deflection";
    }
    // A pressed touch may reach 319 by 239, the last pixel of a 320 by 240 screen. Without a press
    // both coordinates must be zero, so a stale position is caught as well.
    if (frame.touch_pressed ? (frame.touch_x > 319 || frame.touch_y > 239)
                            : (frame.touch_x != 0 || frame.touch_y != 0)) {
        return "a touch lies outside the lower screen";
    }
    // Buttons have to fit in the low 16 bits.
    if (frame.buttons > 0xFFFF) {
        return "a button beyond the pad word";
    }
    return "";
}

// Parses the document as a timeline and probes it at up to 64 frames, stopping at the first rule
// that fails.
std::string CheckTimeline(const nlohmann::json& document) {
    NativeA32InputTimeline timeline;
    try {
        timeline = NativeA32InputTimeline::Parse(document, "fuzz.json");
    } catch (const std::runtime_error&) {
        return "";
    }
    if (!timeline.Enabled() || timeline.SegmentCount() == 0) {
        return "an accepted timeline is disabled or empty";
    }
    // Walk the segments through Sample: each covers [start, end) and nothing between them is covered.
    std::uint32_t frame = 0;
    // Starting at -1 lets segment 0 be the first one met.
    std::int32_t previous = -1;
    for (int probes = 0; probes < 64; ++probes) {
        const NativeA32InputFrame sampled = timeline.Sample(frame, frame);
        // This must hold in the gaps between segments as well, so it is tested before the segment
        // number is looked at.
        if (!sampled.timeline_backed) {
            return "a loaded timeline's frame is not timeline-backed";
        }
        if (const std::string broken = CheckInput(sampled); !broken.empty()) {
            return broken;
        }
        // A negative number means that no segment covers the frame. Such samples leave the last
        // seen segment as it was.
        if (sampled.timeline_segment >= 0) {
            // The same number may repeat, since one segment can span several probes.
            if (sampled.timeline_segment < previous ||
                static_cast<std::size_t>(sampled.timeline_segment) >= timeline.SegmentCount()) {
                return "segments out of order";
            }
            previous = sampled.timeline_segment;
        }
        if (frame == UINT32_MAX) {
            break;
        }
        // Early frames are visited one by one, then the distance grows: 31 leads to 32, 32 to 65
        // and 65 to 131.
        frame = frame < 32 ? frame + 1 : frame * 2 + 1;
    }
    return "";
}

}  // namespace

std::string RunScriptedRunDocumentsFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        nlohmann::json document;
        // This inner handler accepts any parse failure as an ordinary outcome, while the outer one
        // treats an exception from the checks as a finding. Merging the two would either report
        // plain malformed text or hide a loader's stray exception.
        try {
            document = Vuri::ParseBoundedJson(text, false);
        } catch (const std::exception&) {
            return "";  // not JSON, or beyond the parser's bounds: the loaders' report
        }
        std::string broken = CheckSchedule(document);
        if (broken.empty()) {
            broken = CheckTimeline(document);
        }
        return broken;
    } catch (const std::exception& exception) {
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
}

}  // namespace scripted_run_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
// The fuzzer takes a crash as its sign of failure, so the finding is printed first and the process
// then aborts on the offending input. A return value of 0 is the normal result libFuzzer expects.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = scripted_run_fuzz::RunScriptedRunDocumentsFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "scripted run documents fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
