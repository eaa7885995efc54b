#pragma once

// The Quest status page's native HUD layer in the single-screen layout: its eight quads moved in guest
// memory before the game draws them (button-area quads into the HUD's button group, lower-left quads with
// the minimap offset or parked, the timer up, the rest with the HUD scale and margins), and the timer
// counter's quads moved up.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenPauseProjectionState;

// Four vertices of (x, y, z); z is never changed.
using TopScreenQuestQuad = std::array<float, 12>;

struct TopScreenQuestGeometryContext {
    // Read from guest memory.
    std::uint32_t touch_button = 0;
    bool any_page_open = false;
    bool special_mode = false;
    std::array<float, 2> projection_offset{};
    // Filled by the caller from the configuration and the button-group placement.
    float hud_scale = 1.0f;
    float hud_margin_x = 0.0f;
    float hud_margin_y = 0.0f;
    float group_size = 1.0f;
    float group_offset_x = 0.0f;
    float group_offset_y = 0.0f;
    // Read from guest memory.
    bool alternate_hud = false;
};

struct TopScreenQuestGeometryResult {
    std::uint32_t quads = 0;
    std::uint32_t moved = 0;
    std::uint32_t scaled = 0;
    std::uint32_t parked = 0;
};

struct TopScreenQuestRenderBufferStats {
    std::uint32_t entries = 0;
    std::uint32_t quads = 0;
    std::uint32_t moved = 0;
    std::uint32_t scaled = 0;
    std::uint32_t parked = 0;
};

// Fills the fields read from guest memory and leaves the caller's fields; `projection` may be null.
bool ReadTopScreenQuestGeometryContext(NativeA32Memory& memory, TopScreenQuestGeometryContext* out,
                                       const TopScreenPauseProjectionState* projection, std::string* error);

TopScreenQuestGeometryResult TransformTopScreenQuestGeometry(std::span<TopScreenQuestQuad> quads,
                                                             const TopScreenQuestGeometryContext& context);

// The buffer must hold exactly 8 quads; nothing is written otherwise.
bool TransformTopScreenQuestRenderBuffer(NativeA32Memory& memory, std::uint32_t buffer,
                                         const TopScreenQuestGeometryContext& context,
                                         TopScreenQuestRenderBufferStats* stats, std::string* error);

// Moves a timer quad whose mean y is below 205 on screen (above 205 in value) 9 left and up by an amount
// that grows with the HUD scale; true when it moved.
bool RelocateTopScreenTimerQuad(TopScreenQuestQuad& quad, float hudScale);

bool ApplyTopScreenTimerCounterLayout(NativeA32Memory& memory, float hudScale, std::string* error);

}  // namespace WexorNativeGame
