/*
 * Attaches a virtual joystick to SDL, opens it and feeds it values through SDL's joystick calls.
 * SDL sends rumble and LED requests to the static callbacks, which find the pad through the
 * userdata pointer and append to its lists. Setters pump SDL after each change. Detaching closes
 * the handle, so input goes in only between construction and Detach.
 */
#include "tests/support/sdl/VirtualPad.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace wexor::test {

VirtualPad::VirtualPad(std::uint16_t product) : VirtualPad(VirtualPadDesc{.product = product}) {}

VirtualPad::VirtualPad(const VirtualPadDesc& desc) : name_(desc.name) {
    SDL_VirtualJoystickDesc virtualDesc{};
    virtualDesc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    virtualDesc.type = desc.type;
    virtualDesc.naxes = desc.axes;
    virtualDesc.nbuttons = desc.buttons;
    virtualDesc.vendor_id = desc.vendor;
    virtualDesc.product_id = desc.product;
    virtualDesc.name = name_.c_str();
    virtualDesc.userdata = this;
    virtualDesc.Rumble = desc.rumble ? &VirtualPad::RecordRumble : nullptr;
    virtualDesc.SetLED = desc.led ? &VirtualPad::RecordLed : nullptr;
    const int index = SDL_JoystickAttachVirtualEx(&virtualDesc);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick_), guid, sizeof(guid));
    guid_ = guid;
}

VirtualPad::~VirtualPad() {
    Detach();
}

void VirtualPad::Detach() {
    // The destructor calls this as well, so a second call must do nothing.
    if (joystick_ == nullptr) {
        return;
    }
    // SDL detaches by device index, which can shift as devices come and go, so the current index
    // is looked up from the instance id.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id_) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    }
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickUpdate();
}

void VirtualPad::Press(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    SDL_JoystickUpdate();
}

void VirtualPad::Axis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
    SDL_JoystickUpdate();
}

bool VirtualPad::ControllerAxisTo(SDL_GameController* controller, SDL_GameControllerAxis axis, Sint16 value) {
    // The raw value is tried as it is, then as the inverse of a rescale from the full range to
    // 0..32767: for 16384 the second centre is 0.
    for (const int centre : {static_cast<int>(value), 2 * value - 32768}) {
        // Four steps to each side absorb rounding. The clamp keeps raw within Sint16, and a centre
        // far outside that range leaves nothing to try.
        for (int raw = std::max(centre - 4, -32768); raw <= std::min(centre + 4, 32767); ++raw) {
            Axis(axis, static_cast<Sint16>(raw));
            if (SDL_GameControllerGetAxis(controller, axis) == value) {
                return true;
            }
        }
    }
    return false;
}

int SDLCALL VirtualPad::RecordRumble(void* self, Uint16 low, Uint16 high) {
    static_cast<VirtualPad*>(self)->rumbles_.push_back({low, high});
    return 0;
}

int SDLCALL VirtualPad::RecordLed(void* self, Uint8 red, Uint8 green, Uint8 blue) {
    static_cast<VirtualPad*>(self)->leds_.push_back({red, green, blue});
    return 0;
}

}  // namespace wexor::test
