/*
 * Answers two questions from guest memory: whether the game's own song UI is up, and whether the
 * instrument page is active and on which slot. The page reader asks the song UI reader first,
 * because a running song UI makes the page inactive whatever its own words say. A failed read is
 * reported as false, while a game without a context is a successful, inactive answer.
 */
#include "game/topscreen/song/TopScreenVelloruState.h"

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kGameContext = 0x005043E0;  // also the scene record
constexpr std::uint32_t kPage = 0x005093F8;
constexpr std::uint32_t kColumn = 0x005093FC;
constexpr std::uint32_t kRow = 0x00509400;
constexpr std::uint32_t kPageBusy = 0x0050941C;
constexpr std::uint32_t kContextStateOffset = 0x100;
constexpr std::uint32_t kPlayerOffset = 0x20AC;
constexpr std::uint32_t kSongActionOffset = 0x2B80;
constexpr std::uint32_t kSongUiOffset = 0x2B82;
constexpr std::uint32_t kPlayerSongFlagsOffset = 0x1714;
constexpr std::uint32_t kPlayerSongFlag = 1u << 24;

}  // namespace

bool ReadTopScreenVelloruUiActive(NativeA32Memory& memory, bool* active, std::string* error) {
    const auto fail = [error](const char* message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    if (active == nullptr) {
        return fail("missing TopScreen Velloru UI output");
    }
    *active = false;
    // The output is already false here, so an early return or a failed read below leaves it
    // inactive.
    std::uint32_t scene = 0;
    if (!memory.Read32(kGameContext, &scene)) {
        return fail("cannot read TopScreen Velloru scene owner");
    }
    if (scene == 0) {
        return true;
    }
    std::uint16_t songUi = 0;
    std::uint32_t player = 0;
    if (!memory.Read16(scene + kSongUiOffset, &songUi) || !memory.Read32(scene + kPlayerOffset, &player)) {
        return fail("cannot read TopScreen Velloru UI state");
    }
    // 255 is the one value that means no song UI; any other, 0 included, counts as active.
    if (songUi != 255) {
        *active = true;
        return true;
    }
    // Without a player the flag test is skipped and the action word below decides.
    if (player != 0) {
        std::uint32_t flags = 0;
        if (!memory.Read32(player + kPlayerSongFlagsOffset, &flags)) {
            return fail("cannot read TopScreen Velloru state flags");
        }
        if ((flags & kPlayerSongFlag) != 0) {
            *active = true;
            return true;
        }
    }
    // Last test, reached only when the two above found nothing: actions 0 and 1 are inactive, 2
    // and up active.
    std::uint16_t songAction = 0;
    if (!memory.Read16(scene + kSongActionOffset, &songAction)) {
        return fail("cannot read TopScreen Velloru action");
    }
    *active = songAction > 1;
    return true;
}

bool ReadTopScreenVelloruState(NativeA32Memory& memory, TopScreenVelloruState* out) {
    if (out == nullptr) {
        return false;
    }
    *out = {};
    std::uint32_t context = 0;
    std::uint32_t busy = 0;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    if (!memory.Read32(kGameContext, &context) || !memory.Read32(kPage, &out->page) ||
        !memory.Read32(kPageBusy, &busy) || !memory.Read32(kColumn, &column) || !memory.Read32(kRow, &row)) {
        return false;
    }
    // The page word has already been stored at this point, so it may be nonzero although the state
    // is inactive and the slot 0.
    if (context == 0) {
        return true;
    }
    std::uint8_t state = 0;
    bool songUi = false;
    if (!memory.Read8(context + kContextStateOffset, &state) || !ReadTopScreenVelloruUiActive(memory, &songUi)) {
        return false;
    }
    // Four slots to a row: row 2, column 1 gives 9. A cursor outside the 3 by 4 grid falls back to
    // 11, the last slot. The words are unsigned, so a negative cursor reads as a huge number and
    // takes the fallback too.
    out->slot = row < 3 && column < 4 ? row * 4 + column : 11;
    out->active = !songUi && out->page != 0 && busy == 0 && state == 3;
    return true;
}

}  // namespace WexorNativeGame
