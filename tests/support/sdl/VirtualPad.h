#pragma once

// A virtual joystick that SDL offers as a game controller: attached with a name, vendor and product and
// SDL's standard buttons and axes (or fewer), its values set and pumped into SDL's joystick state, and the
// LED colours and rumble the code under test asks of it recorded. The input tests share it.

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

namespace wexor::test {

struct VirtualPadDesc {
    std::string name = "Test pad";
    std::uint16_t vendor = 0x1234;
    std::uint16_t product = 1;
    std::uint16_t buttons = SDL_CONTROLLER_BUTTON_MAX;
    std::uint16_t axes = SDL_CONTROLLER_AXIS_MAX;
    // Any other type leaves the joystick to the mapping database.
    SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Without the callback SDL reports the pad as having no rumble, respectively no LED.
    bool rumble = true;
    bool led = true;
};

struct VirtualPadRumble {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};

struct VirtualPadLed {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

class VirtualPad {
public:
    explicit VirtualPad(std::uint16_t product);
    explicit VirtualPad(const VirtualPadDesc& desc);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void Detach();
    void Press(SDL_GameControllerButton button, bool down);
    void Axis(SDL_GameControllerAxis axis, Sint16 value);
    // Sets the raw axis so that the game controller reads exactly `value` (SDL may rescale trigger axes).
    bool ControllerAxisTo(SDL_GameController* controller, SDL_GameControllerAxis axis, Sint16 value);

    SDL_JoystickID id() const { return id_; }
    const std::string& guid() const { return guid_; }
    const std::vector<VirtualPadRumble>& Rumbles() const { return rumbles_; }
    const std::vector<VirtualPadLed>& Leds() const { return leds_; }

private:
    static int SDLCALL RecordRumble(void* self, Uint16 low, Uint16 high);
    static int SDLCALL RecordLed(void* self, Uint8 red, Uint8 green, Uint8 blue);

    std::string name_;
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
    std::string guid_;
    std::vector<VirtualPadRumble> rumbles_;
    std::vector<VirtualPadLed> leds_;
};

}  // namespace wexor::test
