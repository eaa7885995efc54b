// The single-screen section: the projection's float words as bit patterns, its four refusals, the
// section's defaults for missing keys, and a refused section leaving the record as it was. Round trips go
// through MessagePack, the state file's encoding, so a float widened to a JSON double must come back exact.

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/sections/TopScreenTemporalSection.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;
using Projection = TopScreenPauseProjectionState;

// Checks that a record of pause and projection state survives encoding to JSON, and that malformed
// input is refused without a trace. One full record is built by hand, encoded, passed through
// MessagePack bytes where the numeric types could change, decoded into a second record and
// compared. The refusal tests start from the same good encoding and spoil one part at a time. The
// defaults test decodes an almost empty section into a full record, so a member the decoder
// skipped would still show its old value.
json ThroughMessagePack(const json& value) {
    return json::from_msgpack(json::to_msgpack(value));
}

bool SamePosition(const Projection::TrackedPosition& a, const Projection::TrackedPosition& b) {
    // Comparing the bits rather than the floats keeps 0.0f and -0.0f apart and would let a NaN
    // equal itself, neither of which operator== on floats does.
    return a.address == b.address &&
           std::bit_cast<std::uint32_t>(a.game_value) == std::bit_cast<std::uint32_t>(b.game_value) &&
           std::bit_cast<std::uint32_t>(a.written) == std::bit_cast<std::uint32_t>(b.written) &&
           a.captured == b.captured;
}

// The EXPECT checks go on after a mismatch, so one run reports each differing scalar.
void ExpectSameProjection(const Projection& a, const Projection& b) {
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.offset_x), std::bit_cast<std::uint32_t>(b.offset_x));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.offset_y), std::bit_cast<std::uint32_t>(b.offset_y));
    EXPECT_EQ(a.quest_gate, b.quest_gate);
    EXPECT_EQ(a.model_adjusted, b.model_adjusted);
    EXPECT_TRUE(SamePosition(a.map_x, b.map_x));
    EXPECT_TRUE(SamePosition(a.map_y, b.map_y));
    for (std::size_t r = 0; r < Projection::kIndicatorRenderers; ++r) {
        for (std::size_t i = 0; i < Projection::kIndicatorPositions; ++i) {
            // ASSERT stops at the first differing icon instead of printing up to 256 failures. It
            // returns from this helper alone; the calling test carries on after it.
            ASSERT_TRUE(SamePosition(a.icons[r][i], b.icons[r][i])) << "renderer " << r << " position " << i;
        }
    }
}

// A projection as the minimap leaves it mid-game: offsets applied, the map and some icons captured.
Projection MovedProjection() {
    Projection p;
    p.visible = false;
    p.offset_x = 80.25f;
    p.offset_y = 3000.0f;
    p.quest_gate = true;
    p.model_adjusted = true;
    // The last float of a captured position is the game's value plus the offset: 1.5 + 80.25 =
    // 81.75 here, 12.0 + 80.25 = 92.25 for the first icon, and about -0.1 + 3000 = 2999.9 for
    // map_y.
    p.map_x = {0x0059A1C0, 1.5f, 81.75f, true};
    p.map_y = {0x0059A1C4, -0.1f, 2999.9f, true};
    p.icons[0][0] = {0x005A0000, 12.0f, 92.25f, true};
    // The last slot of the last renderer breaks that sum on purpose of its values: the smallest
    // denormal and negative zero are lost by any path that flushes denormals or compares by value.
    // It also pins the end of the flattened list, index 255.
    p.icons[3][63] = {0x005A0FFC, std::numeric_limits<float>::denorm_min(), -0.0f, true};
    // Address 7 is not a multiple of four and would be refused if the position were captured.
    p.icons[2][5] = {7, 0.0f, 0.0f, false};  // not captured: its words are kept as they are
    return p;
}

// Turns the outcome into a string so that accepted and refused cases fit one table. The JSON
// library's own exceptions do not derive from std::runtime_error, so they pass through here and
// fail the test; a table case must therefore fail with the decoder's own message.
std::string DecodeFailure(const json& object) {
    try {
        (void)DecodeProjection(object);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "decoded";
}

TEST(TopScreenTemporalSection, ProjectionsRoundTripWordForWord) {
    for (const Projection& original : {Projection{}, MovedProjection()}) {
        const json encoded = ThroughMessagePack(EncodeProjection(original));
        // ASSERT guards the later reads: with a wrong member or icon count the comparison below
        // would say little about the cause.
        ASSERT_EQ(encoded.size(), 8u);
        ASSERT_EQ(encoded.at("icons").size(), 256u);
        ExpectSameProjection(DecodeProjection(encoded), original);
    }
    // The float words travel as their bit patterns, never as JSON floats.
    const json encoded = EncodeProjection(MovedProjection());
    // 1069547520 is 0x3FC00000, the bit pattern of 1.5f. Each position is a list of address, two
    // float words and the captured flag.
    EXPECT_EQ(encoded.at("map_x"), json::array({0x0059A1C0u, 1069547520u, std::bit_cast<std::uint32_t>(81.75f), true}));
    // JSON equality treats an integer and a float of the same value as equal, so the stored type
    // needs its own check. This word belongs to the denormal at index 255 and has the value 1.
    EXPECT_TRUE(encoded.at("icons")[255][1].is_number_unsigned());
    EXPECT_EQ(DecodeProjection(encoded).map_x.game_value, 1.5f);
    // The 256 icons are the four renderers' 64 positions in order.
    EXPECT_EQ(encoded.at("icons")[3 * 64 + 63][0], 0x005A0FFCu);
    // Renderer 2, position 5 lands at 2 * 64 + 5 = 133.
    EXPECT_EQ(encoded.at("icons")[2 * 64 + 5][0], 7u);
}

// Most table rows overwrite one place in a good projection, so the message that comes back can be
// traced to that one change. Rows expecting "decoded" mark the accepted side of a limit: the
// largest float passes where 1e39 does not, and address 8 passes where 6 does not. The address
// rule binds captured positions alone, as the pairs with false and true at 0 and at 6 show.
TEST(TopScreenTemporalSection, BadProjectionsAreRefusedWithTheirMessage) {
    const json good = EncodeProjection(MovedProjection());
    struct Case {
        const char* name;
        // A JSON pointer into the projection; "/icons/17" is renderer 0, position 17. The "255
        // icons" row does not use its pointer or value.
        std::string pointer;
        json value;
        const char* message;
    };
    const Case cases[] = {
        {"offset beyond single precision", "/offset_x", 1e39, "invalid TopScreen projection offset"},
        {"offset at the largest float", "/offset_y", static_cast<double>(std::numeric_limits<float>::max()), "decoded"},
        {"255 icons", "/icons", json::array(), "invalid TopScreen indicator state"},
        {"icons not a list", "/icons", json::object(), "invalid TopScreen indicator state"},
        {"position of three", "/map_x", json::array({8, 0, 0}), "invalid TopScreen position state"},
        {"position of five", "/map_y", json::array({8, 0, 0, true, 1}), "invalid TopScreen position state"},
        {"position with a float word", "/map_x", json::array({8, 1.5, 0, true}), "invalid TopScreen position state"},
        {"position word past 32 bits", "/map_x", json::array({8, 0, 4294967296ull, true}),
         "invalid TopScreen position state"},
        {"negative address", "/map_x", json::array({-4, 0, 0, true}), "invalid TopScreen position state"},
        {"captured as a number", "/map_x", json::array({8, 0, 0, 1}), "invalid TopScreen position state"},
        {"uncaptured zero position", "/map_x", json::array({0, 0, 0, false}), "decoded"},
        {"captured at zero", "/map_x", json::array({0, 0, 0, true}), "invalid TopScreen position address"},
        {"captured unaligned", "/icons/17", json::array({6, 0, 0, true}), "invalid TopScreen position address"},
        {"captured aligned", "/icons/17", json::array({8, 0, 0, true}), "decoded"},
        {"uncaptured unaligned", "/icons/17", json::array({6, 0, 0, false}), "decoded"},
    };
    for (const Case& c : cases) {
        // A fresh copy per row keeps one row's damage out of the next.
        json object = good;
        // Removing an element cannot be written as a pointer and a value, so this row is picked
        // out by name. The std::string makes the comparison one of text rather than of pointers.
        if (std::string(c.name) == "255 icons") {
            object["icons"].erase(object["icons"].begin());
        } else {
            object[json::json_pointer(c.pointer)] = c.value;
        }
        EXPECT_EQ(DecodeFailure(object), c.message) << c.name;
    }
    // The offset is taken to single precision before it is kept.
    json object = good;
    object["offset_x"] = 0.1;
    // The double 0.1 and 0.1f differ, so this equality holds only if the value was narrowed to
    // float on the way in.
    EXPECT_EQ(DecodeProjection(object).offset_x, 0.1f);
    // A missing required member or one of the wrong type is refused, naming nothing in the projection.
    for (const char* key : {"visible", "offset_x", "quest_gate", "model_adjusted", "map_y", "icons"}) {
        json missing = good;
        missing.erase(key);
        // Any exception type will do here, since a missing member may be reported by the JSON
        // library rather than by the decoder.
        EXPECT_ANY_THROW((void)DecodeProjection(missing)) << key;
    }
    json wrongType = good;
    // The number 1 must not pass for true.
    wrongType["visible"] = 1;
    EXPECT_ANY_THROW((void)DecodeProjection(wrongType));
    wrongType = good;
    wrongType["offset_y"] = "3000";
    EXPECT_ANY_THROW((void)DecodeProjection(wrongType));
}

// The values are chosen to expose mix-ups: 65535 and 0xFFFFFFFF fill their 16 and 32 bits, and the
// two groups of route counters hold different numbers (2 and 9 against 1 and 4), so swapped keys
// would show.
NativeA32SavestateRuntimeState PausedRecord() {
    NativeA32SavestateRuntimeState s;
    s.topscreen_temporal_available = true;
    s.profile_active = true;
    s.pause_page_redraw_active = true;
    s.pause_page_redraw_delay_calls = 65535;
    s.pause_draw_native_transition_latched = true;
    s.pause_draw_suppression_delay_armed = true;
    s.pause_draw_suppression_delay_commands = 3;
    s.pause_route_previous_runtime_mode = 0xFFFFFFFFu;
    s.pause_route_transition_phase = 2;
    s.pause_route_remaining_calls = 9;
    s.aot_pause_route_previous_runtime_mode = 5;
    s.aot_pause_route_transition_phase = 1;
    s.aot_pause_route_remaining_calls = 4;
    s.touch_coordinate_runtime_scene_latch = true;
    s.projection_present = true;
    s.projection = MovedProjection();
    return s;
}

TEST(TopScreenTemporalSection, TheSectionRoundTripsItsFifteenKeys) {
    const NativeA32SavestateRuntimeState saved = PausedRecord();
    const json section = ThroughMessagePack(EncodeTopScreenTemporalSection(saved));
    // Fourteen scalar members and the projection make fifteen. projection_present has no key of
    // its own; whether the projection is null carries it.
    EXPECT_EQ(section.size(), 15u);
    NativeA32SavestateRuntimeState loaded;
    DecodeTopScreenTemporalSection(section, loaded);
    EXPECT_TRUE(loaded.topscreen_temporal_available);
    EXPECT_TRUE(loaded.profile_active);
    EXPECT_TRUE(loaded.pause_page_redraw_active);
    EXPECT_EQ(loaded.pause_page_redraw_delay_calls, 65535);
    EXPECT_TRUE(loaded.pause_draw_native_transition_latched);
    EXPECT_TRUE(loaded.pause_draw_suppression_delay_armed);
    EXPECT_EQ(loaded.pause_draw_suppression_delay_commands, 3);
    EXPECT_EQ(loaded.pause_route_previous_runtime_mode, 0xFFFFFFFFu);
    EXPECT_EQ(loaded.pause_route_transition_phase, 2);
    EXPECT_EQ(loaded.pause_route_remaining_calls, 9);
    EXPECT_EQ(loaded.aot_pause_route_previous_runtime_mode, 5u);
    EXPECT_EQ(loaded.aot_pause_route_transition_phase, 1);
    EXPECT_EQ(loaded.aot_pause_route_remaining_calls, 4);
    EXPECT_TRUE(loaded.touch_coordinate_runtime_scene_latch);
    // Without a projection the comparison below would only report differences that follow from its
    // absence, so the test stops here.
    ASSERT_TRUE(loaded.projection_present);
    ExpectSameProjection(loaded.projection, saved.projection);

    // Without a projection the key is null, and a null projection loads as absent with the default kept.
    NativeA32SavestateRuntimeState bare;
    bare.topscreen_temporal_available = true;
    const json nullProjection = EncodeTopScreenTemporalSection(bare);
    EXPECT_TRUE(nullProjection.at("projection").is_null());
    // Starting from a record that has a projection proves that the null clears the flag, rather
    // than the flag having been false from the start.
    NativeA32SavestateRuntimeState reloaded = PausedRecord();
    DecodeTopScreenTemporalSection(nullProjection, reloaded);
    EXPECT_FALSE(reloaded.projection_present);
}

TEST(TopScreenTemporalSection, MissingKeysTakeFalseAndZero) {
    // The record starts with nonzero counters and set flags, so the zeros expected below must have
    // been written by the decoder. The projection is reset first because a missing key is expected
    // to leave it at its default.
    NativeA32SavestateRuntimeState loaded = PausedRecord();
    loaded.projection_present = false;
    loaded.projection = Projection{};
    DecodeTopScreenTemporalSection(json{{"available", true}}, loaded);
    EXPECT_TRUE(loaded.topscreen_temporal_available);
    EXPECT_FALSE(loaded.profile_active);
    EXPECT_FALSE(loaded.pause_page_redraw_active);
    EXPECT_EQ(loaded.pause_page_redraw_delay_calls, 0);
    EXPECT_FALSE(loaded.pause_draw_native_transition_latched);
    EXPECT_FALSE(loaded.pause_draw_suppression_delay_armed);
    EXPECT_EQ(loaded.pause_draw_suppression_delay_commands, 0);
    EXPECT_EQ(loaded.pause_route_previous_runtime_mode, 0u);
    EXPECT_EQ(loaded.pause_route_transition_phase, 0);
    EXPECT_EQ(loaded.pause_route_remaining_calls, 0);
    EXPECT_EQ(loaded.aot_pause_route_previous_runtime_mode, 0u);
    EXPECT_EQ(loaded.aot_pause_route_transition_phase, 0);
    EXPECT_EQ(loaded.aot_pause_route_remaining_calls, 0);
    EXPECT_FALSE(loaded.touch_coordinate_runtime_scene_latch);
    EXPECT_FALSE(loaded.projection_present);
    ExpectSameProjection(loaded.projection, Projection{});

    // With no keys at all even "available" falls back to false, overwriting the true left by the
    // previous decode.
    DecodeTopScreenTemporalSection(json::object(), loaded);
    EXPECT_FALSE(loaded.topscreen_temporal_available);
}

TEST(TopScreenTemporalSection, ARefusedSectionLeavesTheRecordAsItWas) {
    json section = EncodeTopScreenTemporalSection(PausedRecord());
    // Index 100 is renderer 1, position 36. A hundred valid icons precede it, so the refusal comes
    // with much of the section already read, when a decoder that wrote as it went would have
    // changed the record.
    section["projection"]["icons"][100] = json::array({6, 0, 0, true});
    section["pause_route_remaining_calls"] = 1;
    NativeA32SavestateRuntimeState record;
    try {
        DecodeTopScreenTemporalSection(section, record);
        // ADD_FAILURE does not end the test, so the checks on the record still run.
        ADD_FAILURE() << "the section was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid TopScreen position address");
    }
    EXPECT_FALSE(record.topscreen_temporal_available);
    // The section carries 1 and a new record holds 0, so a counter written before the refusal
    // would be seen.
    EXPECT_EQ(record.pause_route_remaining_calls, 0);
    EXPECT_FALSE(record.projection_present);

    // The counters are read at their widths: a value past 16 bits or a boolean where a number belongs is
    // refused rather than wrapped.
    for (const auto& [key, value] : {std::pair<const char*, json>{"pause_page_redraw_delay_calls", 65536},
                                     {"pause_route_transition_phase", 256},
                                     {"pause_route_previous_runtime_mode", true},
                                     {"available", 1}}) {
        json bad = EncodeTopScreenTemporalSection(PausedRecord());
        bad[key] = value;
        NativeA32SavestateRuntimeState untouched;
        EXPECT_ANY_THROW(DecodeTopScreenTemporalSection(bad, untouched)) << key;
        EXPECT_FALSE(untouched.topscreen_temporal_available) << key;
    }
}

}  // namespace
