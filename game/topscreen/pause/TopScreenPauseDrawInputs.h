#pragma once

// One sample of the game's pause-menu state, read from fixed guest addresses whenever a single-screen
// decision is due: the scene record, the pause state words, the pause bytes and the pause page owners.
// The decisions themselves work on the sample and never touch guest memory.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenPauseDrawInputs {
    bool scene_present = false;            // the scene record pointer at 0x005043E0 is not 0
    std::uint8_t scene_state = 0;          // byte at scene + 0x100; 0 without a scene
    std::uint8_t scene_substate = 0;       // byte at scene + 0x101; 0 without a scene
    std::uint16_t scene_phase = 0;         // half at scene + 0x318C; 0 without a scene
    std::uint32_t pause_state = 0;         // word at 0x00588E3C
    std::uint32_t pause_marker = 0;        // word at 0x00587960
    bool child_screen_active = false;      // word at 0x005C4344 is not negative
    bool alternate_gate = false;           // byte at 0x005C3F61 is not 0
    bool alternate_open = false;           // byte at 0x005C3F62 is not 0
    bool page_redraw_marker = false;       // byte at 0x005C3F65 is not 0
    bool any_page_open = false;            // one of the four page owners is not 0
    std::uint32_t pause_owner_a = 0;       // word at 0x00504484
    std::uint32_t pause_owner_b = 0;       // word at 0x0050672C
    std::uint32_t pause_owner_c = 0;       // word at 0x00506CE8
    std::uint32_t pause_owner_d = 0;       // word at 0x0050A530
    std::uint32_t pause_child_mode = 0;    // word at 0x005043F4
    std::uint32_t touch_button_state = 0;  // word at 0x0050AF68

    bool operator==(const TopScreenPauseDrawInputs&) const = default;
};

// Reads the sample; `*out` is written only when every read succeeded. A failed read returns false and,
// when `error` is given, names the group that could not be read.
bool ReadTopScreenPauseDrawInputs(NativeA32Memory& memory, TopScreenPauseDrawInputs* out, std::string* error);

}  // namespace WexorNativeGame
