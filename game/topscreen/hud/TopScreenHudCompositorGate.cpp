/*
 * Answers the gate questions by reading guest memory afresh on each call; nothing is cached
 * between calls. The return value tells whether the reads worked, while the output holds the
 * answer, so a closed gate with a true return is an ordinary result. The compositor gate collects
 * its scene, pause and player values first, judges them next, and asks the cutscene test last. The
 * page-owner scan is shared with the Quest draw test.
 */
#include "game/topscreen/hud/TopScreenHudCompositorGate.h"

#include "game/gameplay/PlayerPredicates.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSceneWord = 0x005043E0;
constexpr std::uint32_t kPageOwners[] = {0x00504484, 0x0050672C, 0x00506CE8, 0x0050A530};
constexpr std::uint32_t kAlternateHudMode = 0x004FC690;
constexpr std::uint32_t kHudRedrawGate = 0x0058799C;
constexpr std::uint32_t kPauseState = 0x00588E3C;
constexpr std::uint32_t kRuntimeSceneGate = 0x005C3F71;
constexpr std::uint32_t kCutsceneHalf = 0x00588ED8;
constexpr std::uint32_t kSceneState = 0x100;
constexpr std::uint32_t kSceneSubstate = 0x101;
constexpr std::uint32_t kScenePlayer = 0x20AC;
constexpr std::uint32_t kSceneCutscene = 0x22A0;
constexpr std::uint32_t kSceneHudReadiness = 0x2E30;
constexpr std::uint32_t kScenePhase = 0x318C;
constexpr std::uint32_t kSceneCutsceneByte = 0x5C2D;
constexpr std::uint32_t kSceneHudBlock = 0x7F40;
constexpr std::uint32_t kPlayerHudState = 0x224E;
constexpr std::uint32_t kPlayerStateFlags = 0x1710;
constexpr std::uint32_t kCutsceneFlagMask = 0x20000080;

// Whether any of the four pause pages is open; false when an owner cannot be read.
bool ReadAnyPageOwner(NativeA32Memory& memory, bool* open) {
    *open = false;
    // The scan goes on after an open page is found, so an unreadable later owner still fails the
    // call. On failure the flag may hold a partial result, and both callers return without using
    // it.
    for (const std::uint32_t address : kPageOwners) {
        std::uint32_t owner = 0;
        if (!memory.Read32(address, &owner)) {
            return false;
        }
        *open = *open || owner != 0;
    }
    return true;
}

}  // namespace

// The compositor gate calls this with a nonzero player only, since the player's fields are read at
// offsets from that address. The output is not written when a read fails.
bool ReadTopScreenGameplayInCutsceneMode(NativeA32Memory& memory, std::uint32_t scene, std::uint32_t player, bool* out,
                                         std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen cutscene-mode output is null");
    }
    constexpr const char* kReadFailed = "cannot read native TopScreen cutscene mode";
    std::uint8_t sceneCutscene = 0;
    if (!memory.Read8(scene + kSceneCutscene, &sceneCutscene)) {
        return Fail(error, kReadFailed);
    }
    // The scene's byte decides alone when set; the player's fields are then not read and cannot
    // cause a failure.
    if (sceneCutscene != 0) {
        *out = true;
        return true;
    }
    wexor::gameplay::PlayerCutsceneModeState state;
    std::uint8_t b5 = 0;
    if (!memory.Read32(player + kPlayerStateFlags, &state.state_flags) || !memory.Read8(player + 0x12BC, &state.b4) ||
        !memory.Read8(player + 0x172A, &b5) || !memory.Read8(player + 0x1AC, &state.b6) ||
        !memory.Read8(player + 0x1749, &state.b7) || !memory.Read8(scene + kSceneCutsceneByte, &state.b8) ||
        !memory.Read16(kCutsceneHalf, &state.h10)) {
        return Fail(error, kReadFailed);
    }
    // The predicate's state holds this byte as signed, so 0xFF is passed on as -1.
    state.b5 = static_cast<std::int8_t>(b5);
    *out = wexor::gameplay::PlayerInCutsceneMode(state, {kCutsceneFlagMask});
    return true;
}

bool ReadTopScreenHudCompositorGate(NativeA32Memory& memory, TopScreenHudCompositorGate* out, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen HUD compositor gate output is null");
    }
    *out = {};
    constexpr const char* kGateFailed = "cannot read native TopScreen HUD compositor gate";
    std::uint32_t scene = 0;
    std::uint8_t state = 0;
    std::uint8_t substate = 0;
    std::uint16_t redraw = 0;
    std::uint16_t phase = 0;
    std::uint8_t hudBlock = 0;
    std::uint32_t pause = 0;
    std::uint32_t alternateHud = 0;
    // A zero scene word is reported as a failure, not as a closed gate. It has to be tested before
    // the scene offsets are added, because the later reads in this chain depend on it.
    if (!memory.Read32(kSceneWord, &scene) || scene == 0 || !memory.Read8(scene + kSceneState, &state) ||
        !memory.Read8(scene + kSceneSubstate, &substate) || !memory.Read16(kHudRedrawGate, &redraw) ||
        !memory.Read16(scene + kScenePhase, &phase) || !memory.Read8(scene + kSceneHudBlock, &hudBlock) ||
        !memory.Read32(kPauseState, &pause) || !memory.Read32(kAlternateHudMode, &alternateHud)) {
        return Fail(error, kGateFailed);
    }
    std::uint16_t readiness = 0;
    if (!memory.Read16(scene + kSceneHudReadiness, &readiness)) {
        return Fail(error, "cannot read native TopScreen player HUD readiness");
    }
    std::uint32_t player = 0;
    std::uint16_t playerHud = 0;
    // Without a player the HUD state is not read and stays 0; a zero player pointer is a valid
    // answer here.
    if (!memory.Read32(scene + kScenePlayer, &player) ||
        (player != 0 && !memory.Read16(player + kPlayerHudState, &playerHud))) {
        return Fail(error, "cannot read native TopScreen player HUD state");
    }
    bool pageOpen = false;
    if (!ReadAnyPageOwner(memory, &pageOpen)) {
        return Fail(error, "cannot read native TopScreen competing UI owner");
    }
    if (pageOpen) {
        return true;
    }
    // Any one of these closes the gate. A nonzero alternate HUD mode waives the readiness test:
    // mode 1 with readiness 0 passes, mode 0 with readiness 0 does not.
    if (state != 3 || substate != 2 || redraw == 0 || phase != 0 || pause != 0 ||
        (alternateHud == 0 && readiness == 0) || hudBlock != 0) {
        return true;
    }
    // The two remaining tests both read from the player, so without one the gate opens here.
    if (player == 0) {
        out->open = true;
        return true;
    }
    // A nonzero player HUD state closes the gate before the cutscene test, whose reads are then
    // skipped.
    if (playerHud != 0) {
        return true;
    }
    bool cutscene = false;
    // The callee has already filled in the error text, so it is passed up unchanged; the gate is
    // still closed from the reset at the top.
    if (!ReadTopScreenGameplayInCutsceneMode(memory, scene, player, &cutscene, error)) {
        return false;
    }
    out->open = !cutscene;
    return true;
}

bool ReadTopScreenQuestPageDrawSuppressed(NativeA32Memory& memory, bool useSceneGate, bool* out, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen Quest draw gate output is null");
    }
    bool pageOpen = false;
    if (!ReadAnyPageOwner(memory, &pageOpen)) {
        return Fail(error, "cannot read native TopScreen pause owner");
    }
    // One assignment serves both cases: an open page gives true without consulting the scene gate,
    // and no page with the scene gate unused gives false.
    if (pageOpen || !useSceneGate) {
        *out = pageOpen;
        return true;
    }
    std::uint8_t sceneGate = 0;
    if (!memory.Read8(kRuntimeSceneGate, &sceneGate)) {
        return Fail(error, "cannot read native TopScreen runtime scene gate");
    }
    *out = sceneGate != 0;
    return true;
}

}  // namespace WexorNativeGame
