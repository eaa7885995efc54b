#pragma once

// The savestate section "topscreen_temporal_state": the single-screen pause routing counters and the
// minimap projection of the UI bridge, so that a state loaded in the middle of a pause-menu transition
// continues it. The projection's guest floats travel as their 32-bit patterns, never as JSON floats, so
// that a load gives back exactly the words the projection wrote and compares against.

#include <nlohmann/json_fwd.hpp>

#include "game/topscreen/pause/TopScreenPauseProjection.h"

namespace WexorNativeGame {

struct NativeA32SavestateRuntimeState;

// The runtime block's member that holds the section.
inline constexpr const char* kTopScreenTemporalSectionKey = "topscreen_temporal_state";

// The projection object: eight keys, each tracked position as [address, game value bits, written bits,
// captured].
nlohmann::json EncodeProjection(const TopScreenPauseProjectionState& projection);

// Reads a projection object into a fresh projection (every member zero first). Throws std::runtime_error
// with "invalid TopScreen projection offset", "invalid TopScreen indicator state", "invalid TopScreen
// position state" or "invalid TopScreen position address"; a missing required member or one of the wrong
// type throws with the message naming it.
TopScreenPauseProjectionState DecodeProjection(const nlohmann::json& object);

// The section's fifteen keys from the record; "projection" is null unless `projection_present`.
nlohmann::json EncodeTopScreenTemporalSection(const NativeA32SavestateRuntimeState& state);

// Reads the section into the record's fifteen members, missing keys taking false or 0; throws as
// DecodeProjection does (the record is then left as it was). The two transition phases are checked by
// the load with the runtime clock, not here.
void DecodeTopScreenTemporalSection(const nlohmann::json& section, NativeA32SavestateRuntimeState& state);

}  // namespace WexorNativeGame
