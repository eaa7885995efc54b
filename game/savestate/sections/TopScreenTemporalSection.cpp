// The single-screen section: the pause routing members with their defaults and the projection with its
// four refusals.

#include "game/savestate/sections/TopScreenTemporalSection.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/sections/SectionFields.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;
using Projection = TopScreenPauseProjectionState;
using Position = Projection::TrackedPosition;
using namespace savestate_sections;

// Length of the flat icon list, which a load must match exactly.
constexpr std::size_t kIndicatorCount = Projection::kIndicatorRenderers * Projection::kIndicatorPositions;

// Writes a position as a list of four: address, two float bit patterns, captured flag. The bit
// patterns bring back every value exactly, including NaN and negative zero; 1.0 is written as
// 1065353216.
json EncodePosition(const Position& position) {
    return json::array({position.address, std::bit_cast<std::uint32_t>(position.game_value),
                        std::bit_cast<std::uint32_t>(position.written), position.captured});
}

// One word of a tracked position; any element of the wrong kind makes the whole position invalid.
std::uint32_t PositionWord(const json& value) {
    std::uint32_t word = 0;
    // The fault kind is dropped and replaced by one fixed message, since a list element has no key
    // to name.
    if (CheckDocumentInteger<std::uint32_t>(value, &word, 0, UINT32_MAX) != DocumentNumberFault::None) {
        throw std::runtime_error("invalid TopScreen position state");
    }
    return word;
}

// Inverse of EncodePosition. The shape is tested first because indexing a constant JSON list past
// its end is undefined.
Position DecodePosition(const json& value) {
    if (!value.is_array() || value.size() != 4 || !value[3].is_boolean()) {
        throw std::runtime_error("invalid TopScreen position state");
    }
    Position position;
    position.address = PositionWord(value[0]);
    // Any 32-bit pattern is accepted, so a NaN passes here, unlike in DecodeOffset.
    position.game_value = std::bit_cast<float>(PositionWord(value[1]));
    position.written = std::bit_cast<float>(PositionWord(value[2]));
    // The address rule below applies only to a captured position. Captured at 4098 is refused
    // because 4098 % 4 is 2, and 4100 passes; an uncaptured position may hold any address,
    // including 0.
    position.captured = value[3].get<bool>();
    // A captured position is written back through an aligned word access on the next projection.
    if (position.captured && (position.address == 0 || position.address % 4 != 0)) {
        throw std::runtime_error("invalid TopScreen position address");
    }
    return position;
}

// Offsets are stored as plain JSON numbers and not as bit patterns, so integers are accepted too.
float DecodeOffset(const json& object, const char* key) {
    const json& value = object.at(key);
    // Testing the type first gives an error that names the key.
    if (!value.is_number()) {
        throw std::invalid_argument(std::string(key) + " is not a number");
    }
    // A double beyond the single-precision range becomes infinite here (IEEE conversion) and is refused.
    const float offset = static_cast<float>(value.get<double>());
    // For example, 1e39 lies above the largest float of about 3.4e38, becomes infinite and is
    // refused. A NaN is refused as well.
    if (!std::isfinite(offset)) {
        throw std::runtime_error("invalid TopScreen projection offset");
    }
    return offset;
}

}  // namespace

// Flattens the icons renderer by renderer, so a position has the index renderer *
// kIndicatorPositions + position. DecodeProjection relies on this order.
json EncodeProjection(const Projection& projection) {
    json icons = json::array();
    for (const auto& renderer : projection.icons) {
        for (const Position& position : renderer) {
            icons.push_back(EncodePosition(position));
        }
    }
    // Widening a float to double is exact, so the narrowing on load gives the same offset back.
    return {
        {"visible", projection.visible},
        {"offset_x", static_cast<double>(projection.offset_x)},
        {"offset_y", static_cast<double>(projection.offset_y)},
        {"quest_gate", projection.quest_gate},
        {"model_adjusted", projection.model_adjusted},
        {"map_x", EncodePosition(projection.map_x)},
        {"map_y", EncodePosition(projection.map_y)},
        {"icons", std::move(icons)},
    };
}

// Builds a local projection and throws at the first bad member, so the caller gets either a
// complete projection or none.
Projection DecodeProjection(const json& object) {
    Projection projection;
    projection.visible = RequiredBool(object, "visible");
    projection.offset_x = DecodeOffset(object, "offset_x");
    projection.offset_y = DecodeOffset(object, "offset_y");
    projection.quest_gate = RequiredBool(object, "quest_gate");
    projection.model_adjusted = RequiredBool(object, "model_adjusted");
    projection.map_x = DecodePosition(object.at("map_x"));
    projection.map_y = DecodePosition(object.at("map_y"));
    const json& icons = object.at("icons");
    // The exact count is needed before the loop, which indexes the list without further bounds
    // checks.
    if (!icons.is_array() || icons.size() != kIndicatorCount) {
        throw std::runtime_error("invalid TopScreen indicator state");
    }
    for (std::size_t i = 0; i < kIndicatorCount; ++i) {
        // Undoes the flattening: the quotient is the renderer, the remainder its position. With 4
        // positions per renderer, index 6 would go to icons[1][2].
        projection.icons[i / Projection::kIndicatorPositions][i % Projection::kIndicatorPositions] =
            DecodePosition(icons[i]);
    }
    return projection;
}

// Writes the routing members regardless of `topscreen_temporal_available`. An absent projection
// becomes null, which the load treats like a missing member.
json EncodeTopScreenTemporalSection(const NativeA32SavestateRuntimeState& s) {
    return {
        {"available", s.topscreen_temporal_available},
        {"profile_active", s.profile_active},
        {"pause_page_redraw_active", s.pause_page_redraw_active},
        {"pause_page_redraw_delay_calls", s.pause_page_redraw_delay_calls},
        {"pause_draw_native_transition_latched", s.pause_draw_native_transition_latched},
        {"pause_draw_suppression_delay_armed", s.pause_draw_suppression_delay_armed},
        {"pause_draw_suppression_delay_commands", s.pause_draw_suppression_delay_commands},
        {"pause_route_previous_runtime_mode", s.pause_route_previous_runtime_mode},
        {"pause_route_transition_phase", s.pause_route_transition_phase},
        {"pause_route_remaining_calls", s.pause_route_remaining_calls},
        {"aot_pause_route_previous_runtime_mode", s.aot_pause_route_previous_runtime_mode},
        {"aot_pause_route_transition_phase", s.aot_pause_route_transition_phase},
        {"aot_pause_route_remaining_calls", s.aot_pause_route_remaining_calls},
        {"touch_coordinate_runtime_scene_latch", s.touch_coordinate_runtime_scene_latch},
        {"projection", s.projection_present ? EncodeProjection(s.projection) : json(nullptr)},
    };
}

// Throws on a bad member and has no other error result. A section that is not a JSON object has no
// members to find, so it loads as all defaults.
void DecodeTopScreenTemporalSection(const json& section, NativeA32SavestateRuntimeState& state) {
    // Everything is read into a copy first, so that a refused section leaves the record as it was.
    NativeA32SavestateRuntimeState s = state;
    // The projection is read first, so its errors are reported ahead of those of the routing
    // members.
    const auto projection = section.find("projection");
    // Cleared before the test so that a null or missing projection turns the flag off. The
    // projection already in the record then keeps its old values, and only this flag says that
    // they do not count.
    s.projection_present = false;
    if (projection != section.end() && !projection->is_null()) {
        s.projection = DecodeProjection(*projection);
        // Set only after DecodeProjection returned, since it throws on failure.
        s.projection_present = true;
    }
    // From here on, a missing member resets its field to false or 0; it does not keep the value
    // that the record had before.
    s.topscreen_temporal_available = OptionalBool(section, "available", false);
    s.profile_active = OptionalBool(section, "profile_active", false);
    s.pause_page_redraw_active = OptionalBool(section, "pause_page_redraw_active", false);
    // Read at the width of the field: 65535 passes and 65536 throws instead of wrapping to 0.
    s.pause_page_redraw_delay_calls = OptionalUnsigned<std::uint16_t>(section, "pause_page_redraw_delay_calls", 0);
    s.pause_draw_native_transition_latched = OptionalBool(section, "pause_draw_native_transition_latched", false);
    s.pause_draw_suppression_delay_armed = OptionalBool(section, "pause_draw_suppression_delay_armed", false);
    s.pause_draw_suppression_delay_commands =
        OptionalUnsigned<std::uint16_t>(section, "pause_draw_suppression_delay_commands", 0);
    s.pause_route_previous_runtime_mode =
        OptionalUnsigned<std::uint32_t>(section, "pause_route_previous_runtime_mode", 0);
    s.pause_route_transition_phase = OptionalUnsigned<std::uint8_t>(section, "pause_route_transition_phase", 0);
    s.pause_route_remaining_calls = OptionalUnsigned<std::uint16_t>(section, "pause_route_remaining_calls", 0);
    // The aot members are read on their own. When they are missing they become 0 and do not take
    // over the values of the three members above.
    s.aot_pause_route_previous_runtime_mode =
        OptionalUnsigned<std::uint32_t>(section, "aot_pause_route_previous_runtime_mode", 0);
    s.aot_pause_route_transition_phase = OptionalUnsigned<std::uint8_t>(section, "aot_pause_route_transition_phase", 0);
    s.aot_pause_route_remaining_calls = OptionalUnsigned<std::uint16_t>(section, "aot_pause_route_remaining_calls", 0);
    s.touch_coordinate_runtime_scene_latch = OptionalBool(section, "touch_coordinate_runtime_scene_latch", false);
    // Replaces the whole record once nothing can be refused any more. Members outside this section
    // come back unchanged, because the copy started from the caller's record.
    state = std::move(s);
}

}  // namespace WexorNativeGame
