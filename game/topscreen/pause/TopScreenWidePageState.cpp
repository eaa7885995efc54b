/*
 * Derives the open wide pages from words read straight out of guest memory.
 */
#include "game/topscreen/pause/TopScreenWidePageState.h"

#include <cstdint>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

bool ReadTopScreenWidePageState(NativeA32Memory& memory, TopScreenWidePageState* out) {
    if (out == nullptr) {
        return false;
    }
    *out = {};
    std::uint32_t items = 0;
    std::uint32_t map = 0;
    std::uint32_t system = 0;
    std::uint32_t mapMode = 0;
    // The map mode is read just when a map owner exists; otherwise it stays 0 and an unreadable
    // mode word cannot fail the call.
    if (!memory.Read32(0x0050672C, &items) || !memory.Read32(0x00506CE8, &map) || !memory.Read32(0x0050A530, &system) ||
        (map != 0 && !memory.Read32(0x004FDABC, &mapMode))) {
        return false;
    }
    out->items_page = items != 0;
    out->map_page = map != 0 && mapMode == 1;
    out->system_page = system != 0;
    return true;
}

}  // namespace WexorNativeGame
