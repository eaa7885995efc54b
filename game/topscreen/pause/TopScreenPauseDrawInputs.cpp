/*
 * Collects one sample of the pause state in a local structure and hands it over in a single
 * assignment at the end, so the caller's structure is never half filled. The fixed words and bytes
 * come first, then the fields behind the scene pointer, then the page owners and touch words. The
 * first failing read ends the sample with the message of its group.
 */
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// This word holds a pointer: the scene offsets below are added to its value, not to this address.
constexpr std::uint32_t kSceneRecord = 0x005043E0;
constexpr std::uint32_t kPauseState = 0x00588E3C;
constexpr std::uint32_t kPauseMarker = 0x00587960;
constexpr std::uint32_t kChildScreen = 0x005C4344;
constexpr std::uint32_t kAlternateGate = 0x005C3F61;
constexpr std::uint32_t kAlternateOpen = 0x005C3F62;
constexpr std::uint32_t kPageRedrawMarker = 0x005C3F65;
constexpr std::uint32_t kSceneStateOffset = 0x100;
constexpr std::uint32_t kSceneSubstateOffset = 0x101;
constexpr std::uint32_t kScenePhaseOffset = 0x318C;
constexpr std::uint32_t kPauseOwnerA = 0x00504484;
constexpr std::uint32_t kPauseOwnerB = 0x0050672C;
constexpr std::uint32_t kPauseOwnerC = 0x00506CE8;
constexpr std::uint32_t kPauseOwnerD = 0x0050A530;
constexpr std::uint32_t kPauseChildMode = 0x005043F4;
constexpr std::uint32_t kTouchButtonState = 0x0050AF68;

// Sets the error text itself, so the caller only has to return false.
bool ReadRequired8(NativeA32Memory& memory, std::uint32_t address, std::uint8_t* value, std::string* error) {
    if (memory.Read8(address, value)) {
        return true;
    }
    return Fail(error, "cannot read TopScreen pause byte state");
}

}  // namespace

bool ReadTopScreenPauseDrawInputs(NativeA32Memory& memory, TopScreenPauseDrawInputs* out, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "missing TopScreen pause input output");
    }
    TopScreenPauseDrawInputs inputs;
    // Both words stay local, because the sample keeps only what is derived from them: whether the
    // scene pointer is set and the sign of the child word.
    std::uint32_t scene = 0;
    std::uint32_t child = 0;
    if (!memory.Read32(kSceneRecord, &scene) || !memory.Read32(kPauseState, &inputs.pause_state) ||
        !memory.Read32(kPauseMarker, &inputs.pause_marker) || !memory.Read32(kChildScreen, &child)) {
        return Fail(error, "cannot read TopScreen pause routing state");
    }
    std::uint8_t gate = 0;
    std::uint8_t open = 0;
    std::uint8_t redraw = 0;
    if (!ReadRequired8(memory, kAlternateGate, &gate, error) || !ReadRequired8(memory, kAlternateOpen, &open, error) ||
        !ReadRequired8(memory, kPageRedrawMarker, &redraw, error)) {
        return false;
    }
    inputs.scene_present = scene != 0;
    // The sign decides, not zero: a word of 0 counts as active, while 0xFFFFFFFF is -1 and does
    // not.
    inputs.child_screen_active = static_cast<std::int32_t>(child) >= 0;
    inputs.alternate_gate = gate != 0;
    inputs.alternate_open = open != 0;
    inputs.page_redraw_marker = redraw != 0;
    // The presence test comes first, so a scene pointer of 0 is never used as a base and the three
    // fields keep 0. With a scene at 0x08000000 the phase is read at 0x0800318C.
    if (inputs.scene_present && (!memory.Read8(scene + kSceneStateOffset, &inputs.scene_state) ||
                                 !memory.Read8(scene + kSceneSubstateOffset, &inputs.scene_substate) ||
                                 !memory.Read16(scene + kScenePhaseOffset, &inputs.scene_phase))) {
        return Fail(error, "cannot read TopScreen pause scene state");
    }
    // These are the six words the pause child suppression sets aside, so a sample taken during a
    // suppression sees the replaced values. During a page draw suppression, for instance, all four
    // owners read 0 and any_page_open comes out false.
    if (!memory.Read32(kPauseOwnerA, &inputs.pause_owner_a) || !memory.Read32(kPauseOwnerB, &inputs.pause_owner_b) ||
        !memory.Read32(kPauseOwnerC, &inputs.pause_owner_c) || !memory.Read32(kPauseOwnerD, &inputs.pause_owner_d) ||
        !memory.Read32(kPauseChildMode, &inputs.pause_child_mode) ||
        !memory.Read32(kTouchButtonState, &inputs.touch_button_state)) {
        return Fail(error, "cannot read TopScreen pause page gates");
    }
    // Derived from the owner values just read, so the flag and the four words in one sample agree.
    inputs.any_page_open = inputs.pause_owner_a != 0 || inputs.pause_owner_b != 0 || inputs.pause_owner_c != 0 ||
                           inputs.pause_owner_d != 0;
    *out = inputs;
    return true;
}

}  // namespace WexorNativeGame
