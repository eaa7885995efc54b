#pragma once

// Where two of the game's cursors sit on screen, read from the vertices of their selected models: the
// item page's hint cursor and the gear page's cursor, and the centre of a gear hold ring from the game's
// slot position tables. The single-screen presentation places native art (the items hint, the hold
// rings) at these places. Nothing here writes guest memory.

#include <cstdint>
#include <string>

#include "game/topscreen/hud/TopScreenItemsHint.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The extremes of a cursor model's vertices: the quads whose first vertex lies left of x 390 (the page's
// own half of the canvas) and the vertices among them with finite x and y.
struct TopScreenCursorQuadScan {
    bool found = false;
    float first_x = 0.0f;  // x of the model's first vertex
    float min_x = 0.0f;
    float max_x = 0.0f;
    float min_y = 0.0f;
    float max_y = 0.0f;
};

// Follows the owner's selected-model stream to its position lane and scans its four quads. True with
// nothing found for a missing or misaligned link or a degenerate box; false with a message only when a
// read fails.
bool ScanCursorQuads(NativeA32Memory& memory, std::uint32_t owner, TopScreenCursorQuadScan* scan, std::string* error);

// The item page's hint cursor; the canvas offset is 84 for a cursor in the page's left part, else 80.
bool ReadTopScreenItemsHintCursorBounds(NativeA32Memory& memory, TopScreenItemsHintCursorBounds* bounds,
                                        std::string* error);
// The gear page's cursor, with the canvas offset 40.
bool ReadTopScreenGearCursorBounds(NativeA32Memory& memory, TopScreenItemsHintCursorBounds* bounds, std::string* error);
// The centre of the hold ring of gear slot `index` (0..26); false for another index, a null output, a
// failed read or a value that is not finite.
bool ReadTopScreenGearHoldRingCenter(NativeA32Memory& memory, std::uint32_t index, float* x, float* y);

}  // namespace WexorNativeGame
