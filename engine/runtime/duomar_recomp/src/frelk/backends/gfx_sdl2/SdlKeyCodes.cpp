// The one table from SDL scancodes to the engine's key codes (scan code set 1, E0 keys offset); every
// other scancode maps to 0.

#include "frelk/backends/gfx_sdl2/SdlKeyCodes.h"

#include <SDL_scancode.h>

#include "frelk/interfaces/GfxWindowBackend.h"

namespace Frelk {

namespace {

// One pair of the table below. The order of the pairs does not matter, because
// BuildSdlKeyCodeTable stores each code at the index of its scancode.
struct KeyCodeEntry {
    SDL_Scancode scancode;
    int code;
};

// Keeps apart keys that share a set 1 number. Return and keypad Enter are both 0x1C, and keypad 7
// and Home are both 0x47; without the offset the engine would receive the same code for both keys
// of such a pair. It has to stay constexpr because the constexpr table calls it.
constexpr int E0(int scanCode) {
    return GfxExtendedKeyCode(scanCode);
}

// Every key set 1 numbers, by its number; the single source of the engine's key codes.
constexpr KeyCodeEntry kKeyCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PAUSE, 0x59},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68},
    {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6A},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_ENTER, E0(0x1C)},
    {SDL_SCANCODE_RCTRL, E0(0x1D)},
    {SDL_SCANCODE_KP_DIVIDE, E0(0x35)},
    {SDL_SCANCODE_PRINTSCREEN, E0(0x37)},
    {SDL_SCANCODE_RALT, E0(0x38)},
    {SDL_SCANCODE_HOME, E0(0x47)},
    {SDL_SCANCODE_UP, E0(0x48)},
    {SDL_SCANCODE_PAGEUP, E0(0x49)},
    {SDL_SCANCODE_LEFT, E0(0x4B)},
    {SDL_SCANCODE_RIGHT, E0(0x4D)},
    {SDL_SCANCODE_END, E0(0x4F)},
    {SDL_SCANCODE_DOWN, E0(0x50)},
    {SDL_SCANCODE_PAGEDOWN, E0(0x51)},
    {SDL_SCANCODE_INSERT, E0(0x52)},
    {SDL_SCANCODE_DELETE, E0(0x53)},
};

}  // namespace

// Turns the list of pairs into an array indexed by scancode, so that translating a key is one
// array read instead of a search through the list. SDL_SCANCODE_A, which is 4 in SDL, gives
// table[4] = 0x1E.
SdlKeyCodeTable BuildSdlKeyCodeTable() {
    // The braces zero the whole table. Without them, scancodes that the list leaves out would hold
    // indeterminate values instead of the 0 that stands for unmapped.
    SdlKeyCodeTable table{};
    for (const KeyCodeEntry& entry : kKeyCodes) {
        // The scancode is used as the index without a bounds check, so the table type must be
        // larger than the highest scancode listed. If a scancode were listed twice, the later
        // entry would silently replace the earlier one.
        table[entry.scancode] = entry.code;
    }
    // SDL reports a key it cannot name as SDL_SCANCODE_UNKNOWN, which is index 0. That key gets
    // its own code here rather than the one for unmapped scancodes. The assignment follows the
    // loop, so it would also win over an entry for that scancode in the list.
    table[SDL_SCANCODE_UNKNOWN] = kUnidentifiedKeyCode;
    return table;
}

}  // namespace Frelk
