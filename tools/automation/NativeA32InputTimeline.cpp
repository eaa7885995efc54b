/*
 * Reads a scripted input file into a sorted list of frame segments and answers which input applies
 * at a given frame. LoadFile reads the text and Parse checks it segment by segment, using
 * ReadSegmentInput and the small readers below it for each kind of value. A broken rule ends in
 * Fail, which throws, so a half-built timeline never reaches the caller. Sample relies on the
 * order that Parse enforces and changes nothing, so frames can be asked for in any order.
 */
#include "tools/automation/NativeA32InputTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

using DuomarRecomp::Input::Button;

// "debug" and "gpio14" are raw bits of the pad word that Button has no names for.
struct ButtonName {
    std::string_view name;
    std::uint32_t bit;
};
// Names match exactly, so "ZR" is unknown. The array size must equal the number of entries: a
// spare one would have an empty name and bit 0, and an empty button name would then be accepted.
constexpr std::array<ButtonName, 16> kButtonNames{{
    {"a", 0x0001},
    {"b", 0x0002},
    {"select", 0x0004},
    {"start", 0x0008},
    {"right", 0x0010},
    {"left", 0x0020},
    {"up", 0x0040},
    {"down", 0x0080},
    {"r", 0x0100},
    {"l", 0x0200},
    {"x", 0x0400},
    {"y", 0x0800},
    {"debug", 0x1000},
    {"gpio14", 0x2000},
    {"zl", 0x4000},
    {"zr", 0x8000},
}};

// The circle pad and the c-stick reach 154 at full deflection.
constexpr double kStickRange = 154.0;
// Highest valid coordinates, so both limits are inclusive: x 319 passes and x 320 is refused.
constexpr std::uint64_t kTouchMaxX = 319;
constexpr std::uint64_t kTouchMaxY = 239;

// Being noreturn, it lets callers use an iterator right after the check that calls it.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Both frame bounds are required, unlike the input keys. Negative and fractional numbers fail the
// unsigned test.
std::uint32_t ReadFrame(const nlohmann::json& segment, const char* key) {
    const auto value = segment.find(key);
    if (value == segment.end() || !value->is_number_unsigned()) {
        Fail(std::string("native input timeline segment requires unsigned ") + key);
    }
    // Taken as 64 bits first, because a direct 32-bit read would turn 4294967296 into 0 and hide
    // the error.
    const std::uint64_t frame = value->get<std::uint64_t>();
    if (frame > UINT32_MAX) {
        Fail(std::string("native input timeline ") + key + " exceeds u32 range");
    }
    return static_cast<std::uint32_t>(frame);
}

std::int16_t ReadAxis(const nlohmann::json& segment, const char* key) {
    const auto value = segment.find(key);
    // A missing axis is a centred stick, not an error.
    if (value == segment.end()) {
        return 0;
    }
    if (!value->is_number()) {
        Fail(std::string("native input timeline ") + key + " must be numeric");
    }
    const double axis = value->get<double>();
    // The finite test is needed on its own, since a NaN compares false with 1.0 and would pass the
    // range test.
    if (!std::isfinite(axis) || std::fabs(axis) > 1.0) {
        Fail(std::string("native input timeline ") + key + " must be in [-1, 1]");
    }
    // Scales and rounds to the nearest step, halves away from zero: 0.5 gives 77, and -0.25 gives
    // -38.5 and so -39. The range check above keeps the result within -154 to 154, which fits 16
    // bits.
    return static_cast<std::int16_t>(std::lround(axis * kStickRange));
}

// A "topscreen_zr"/"topscreen_zl" flag; a "buttons" entry already holding the bit wins unread.
void ReadTriggerFlag(const nlohmann::json& segment, const char* key, Button button, NativeA32InputFrame& input) {
    // With "zr" among the buttons, even a "topscreen_zr" of the wrong type goes unreported. A
    // false flag never clears a bit.
    if (IsButtonHeld(input, button)) {
        return;
    }
    const auto value = segment.find(key);
    if (value == segment.end()) {
        return;
    }
    if (!value->is_boolean()) {
        Fail(std::string("native input timeline ") + key + " must be boolean");
    }
    if (value->get<bool>()) {
        input.buttons |= static_cast<std::uint32_t>(button);
    }
}

// Fills `axes` and returns true when the key is present.
bool ReadMotion(const nlohmann::json& segment, const char* key, std::array<float, 3>& axes) {
    const auto value = segment.find(key);
    if (value == segment.end()) {
        return false;
    }
    if (!value->is_array() || value->size() != 3) {
        Fail(std::string("native input timeline requires a 3-axis ") + key);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const nlohmann::json& element = (*value)[i];
        if (!element.is_number()) {
            Fail(std::string("native input timeline requires numeric ") + key);
        }
        // Checked after narrowing to float: 1e39 is finite as a double but becomes infinity as an
        // IEEE float, and is refused.
        const float axis = static_cast<float>(element.get<double>());
        if (!std::isfinite(axis)) {
            Fail(std::string("native input timeline requires finite ") + key);
        }
        axes[i] = axis;
    }
    return true;
}

// Starts from a default input and overwrites only what the segment sets. Keys it does not look for
// are ignored without an error.
NativeA32InputFrame ReadSegmentInput(const nlohmann::json& segment) {
    NativeA32InputFrame input;
    if (const auto buttons = segment.find("buttons"); buttons != segment.end()) {
        if (!buttons->is_array()) {
            Fail("native input timeline buttons must be an array");
        }
        for (const nlohmann::json& name : *buttons) {
            if (!name.is_string()) {
                Fail("native input timeline button names must be strings");
            }
            const std::string& text = name.get_ref<const std::string&>();
            const auto found = std::find_if(kButtonNames.begin(), kButtonNames.end(),
                                            [&](const ButtonName& entry) { return entry.name == text; });
            if (found == kButtonNames.end()) {
                Fail("native input timeline has unknown button: " + text);
            }
            // Bits are combined with OR, so a repeated name does no harm: "a" and "b" give 0x0003,
            // as does "a", "b", "a".
            input.buttons |= found->bit;
        }
    }
    input.circle_pad_x = ReadAxis(segment, "circle_x");
    input.circle_pad_y = ReadAxis(segment, "circle_y");
    // Has to come after the button list, because the flag is skipped when the list already set the
    // bit.
    ReadTriggerFlag(segment, "topscreen_zr", Button::ZR, input);
    ReadTriggerFlag(segment, "topscreen_zl", Button::ZL, input);
    input.c_stick_x = ReadAxis(segment, "right_x");
    input.c_stick_y = ReadAxis(segment, "right_y");
    if (const auto touch = segment.find("touch"); touch != segment.end()) {
        const auto pressed = touch->is_object() ? touch->find("pressed") : touch->end();
        if (!touch->is_object() || pressed == touch->end() || !pressed->is_boolean()) {
            Fail("native input timeline touch requires boolean pressed");
        }
        // With pressed false, x and y are not read or checked, and the touch fields keep their
        // defaults.
        if (pressed->get<bool>()) {
            const auto x = touch->find("x");
            const auto y = touch->find("y");
            if (x == touch->end() || y == touch->end() || !x->is_number_unsigned() || !y->is_number_unsigned()) {
                Fail("native input timeline pressed touch requires unsigned x/y");
            }
            const std::uint64_t touchX = x->get<std::uint64_t>();
            const std::uint64_t touchY = y->get<std::uint64_t>();
            if (touchX > kTouchMaxX || touchY > kTouchMaxY) {
                Fail("native input timeline touch is outside the 320x240 lower screen");
            }
            input.touch_x = static_cast<std::uint16_t>(touchX);
            input.touch_y = static_cast<std::uint16_t>(touchY);
            input.touch_pressed = true;
        }
    }
    // The valid flag tells a missing sensor from one that reads zero: [0, 0, 0] is valid, while an
    // absent key leaves the flag false.
    input.gyroscope_valid = ReadMotion(segment, "gyroscope_dps", input.gyroscope);
    input.accelerometer_valid = ReadMotion(segment, "accelerometer_g", input.accelerometer);
    return input;
}

std::string ReadTimelineText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail("failed to open native input timeline: " + path.string());
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        Fail("failed to open native input timeline: " + path.string());
    }
    return text;
}

// A member that is absent or of another JSON type reads as the fallback, so the file's own message
// (which names the file) reports it.
std::string StringMember(const nlohmann::json& document, const char* key, const char* fallback) {
    // Only an absent key gives the fallback. A value of another type gives an empty string, so a
    // frame_origin of 5 is refused and not taken as "guest".
    const auto value = document.find(key);
    if (value == document.end()) {
        return fallback;
    }
    return value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

NativeA32InputTimeline NativeA32InputTimeline::LoadFile(const std::filesystem::path& path) {
    // The result has no source path, which is what makes Enabled() false.
    if (path.empty()) {
        return {};
    }
    return Parse(Vuri::ParseBoundedJson(ReadTimelineText(path), false), path);
}

NativeA32InputTimeline NativeA32InputTimeline::Parse(const nlohmann::json& document,
                                                     const std::filesystem::path& path) {
    const std::string name = path.string();
    if (!document.is_object() || StringMember(document, "schema", "") != kNativeA32InputTimelineSchema) {
        Fail("unsupported native input timeline schema: " + name);
    }
    const auto segments = document.find("segments");
    if (segments == document.end() || !segments->is_array() || segments->empty()) {
        // An empty list is an error here, so a parsed timeline has at least one segment.
        Fail("native input timeline requires at least one segment: " + name);
    }
    NativeA32InputTimeline timeline;
    const std::string origin = StringMember(document, "frame_origin", "guest");
    if (origin == "guest") {
        timeline.frame_origin_ = NativeA32InputTimelineFrameOrigin::Guest;
    } else if (origin == "run") {
        timeline.frame_origin_ = NativeA32InputTimelineFrameOrigin::Run;
    } else {
        Fail("native input timeline frame_origin must be guest or run: " + name);
    }
    timeline.segments_.reserve(segments->size());
    for (const nlohmann::json& segment : *segments) {
        if (!segment.is_object()) {
            Fail("native input timeline segment must be an object");
        }
        Segment read;
        read.start_frame = ReadFrame(segment, "start_frame");
        read.end_frame_exclusive = ReadFrame(segment, "end_frame_exclusive");
        // The end is exclusive, so 5 to 6 covers just frame 5, and 5 to 5 is refused because it
        // covers nothing.
        if (read.end_frame_exclusive <= read.start_frame) {
            Fail("native input timeline segment has an empty or reversed frame range");
        }
        // Comparing with the last segment is enough, since the earlier ones end before it starts.
        // After 0 to 10, a start at 10 is accepted and a start at 9 throws; gaps are allowed.
        if (!timeline.segments_.empty() && read.start_frame < timeline.segments_.back().end_frame_exclusive) {
            Fail("native input timeline segments must be sorted and non-overlapping");
        }
        read.input = ReadSegmentInput(segment);
        timeline.segments_.push_back(std::move(read));
    }
    // Made absolute now, so a later change of working directory does not alter which file it
    // names. A path that is not empty is also what Enabled() tests.
    timeline.source_path_ = std::filesystem::absolute(path).lexically_normal();
    return timeline;
}

NativeA32InputFrame NativeA32InputTimeline::Sample(std::uint32_t guestFrame, std::uint32_t runFrame) const {
    NativeA32InputFrame frame;
    frame.timeline_backed = Enabled();
    // Only the counter chosen by the file's frame_origin is used; the other argument has no
    // effect.
    const std::uint32_t at = frame_origin_ == NativeA32InputTimelineFrameOrigin::Run ? runFrame : guestFrame;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Segment& segment = segments_[i];
        // Segments are sorted, so nothing further on can hold this frame. With segments 0 to 10
        // and 20 to 30, frame 15 passes the first, stops at the second and stays neutral, while
        // frame 25 gets the input of index 1.
        if (segment.start_frame > at) {
            break;
        }
        if (at < segment.end_frame_exclusive) {
            // This replaces the whole frame, including the timeline_backed value set at the top,
            // so that flag and the segment index must be set after it.
            frame = segment.input;
            frame.timeline_backed = true;
            frame.timeline_segment = static_cast<std::int32_t>(i);
            break;
        }
    }
    return frame;
}

}  // namespace WexorNativeGame
