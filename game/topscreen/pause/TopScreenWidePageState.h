#pragma once

// Which of the three wide pause pages (items, map, System) is open, from the game's page owner words.

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenWidePageState {
    bool items_page = false;   // owner word at 0x0050672C is not 0
    bool map_page = false;     // owner word at 0x00506CE8 is not 0 and the map mode at 0x004FDABC is 1
    bool system_page = false;  // owner word at 0x0050A530 is not 0

    bool operator==(const TopScreenWidePageState&) const = default;
};

// False for a null output or a failed read; the output is zeroed first and stays zeroed on failure.
bool ReadTopScreenWidePageState(NativeA32Memory& memory, TopScreenWidePageState* out);

}  // namespace WexorNativeGame
