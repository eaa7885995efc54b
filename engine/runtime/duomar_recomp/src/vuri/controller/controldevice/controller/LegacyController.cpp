/*
 * Samples buttons, both sticks and gyro into a pad record, keeps recent samples with the newest in
 * front, and merges one of them into the caller's pad. Which one is set by a console variable that
 * delays input by a number of samples.
 */
#include "vuri/controller/controldevice/controller/LegacyController.h"

#include <algorithm>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"

namespace DuomarRecomp::Legacy {

Controller::Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks)
    : Vuri::Controller(portIndex, std::move(bitmasks)) {}

// The pointer must be null or refer to an OSContPad, since the cast is unchecked.
void Controller::ReadToPad(void* pad) {
    ReadToOSContPad(static_cast<OSContPad*>(pad));
}

// A null pad still records a sample, so the history has no gap.
void Controller::ReadToOSContPad(OSContPad* pad) {
    OSContPad sample{};
    for (const auto& [bitmask, button] : GetAllButtons()) {
        button->UpdatePad(sample.button);
    }
    GetLeftStick()->UpdatePad(sample.stick_x, sample.stick_y);
    GetRightStick()->UpdatePad(sample.right_stick_x, sample.right_stick_y);
    GetGyro()->UpdatePad(sample.gyro_x, sample.gyro_y);

    // Size before the push, which is the index of the oldest sample after it: with 3 stored, valid
    // indices become 0 to 3. Lag 0 picks the sample just taken.
    const size_t history = mPadBuffer.size();
    mPadBuffer.push_front(sample);
    if (pad != nullptr) {
        const auto variables = Vuri::ContextConsoleVariables();
        const int lag = variables != nullptr ? variables->GetInteger(".SimulatedInputLag", 0) : 0;
        // Compared unsigned: a negative lag selects the oldest sample.
        const size_t delayed = std::min(history, static_cast<size_t>(static_cast<unsigned int>(lag)));
        const OSContPad& chosen = mPadBuffer[delayed];
        // Merged, not overwritten: buttons add up, and sticks and gyro fill only fields still at
        // 0, so values already in the pad win.
        pad->button |= chosen.button;
        for (auto [field, value] : {std::pair{&pad->stick_x, chosen.stick_x}, std::pair{&pad->stick_y, chosen.stick_y},
                                    std::pair{&pad->right_stick_x, chosen.right_stick_x},
                                    std::pair{&pad->right_stick_y, chosen.right_stick_y}}) {
            if (*field == 0) {
                *field = value;
            }
        }
        if (pad->gyro_x == 0.0f) {
            pad->gyro_x = chosen.gyro_x;
        }
        if (pad->gyro_y == 0.0f) {
            pad->gyro_y = chosen.gyro_y;
        }
    }
    while (mPadBuffer.size() > kMaxPadHistory) {
        mPadBuffer.pop_back();
    }
}

}  // namespace DuomarRecomp::Legacy
