/*
 * Samples the window's mouse wheel and offers it as directions, raw amounts and buffered amounts
 * that fade over several updates. The getters only read what the last Update stored, so Update has
 * to run before them in each polling round.
 */
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"

#include <cmath>

#include "vuri/window/WindowLink.h"

namespace Vuri {
namespace {

// Caps the buffer, so long scrolling needs at most three idle updates to fade.
constexpr float kMaxBuffer = 3.0f;

}  // namespace

std::shared_ptr<WheelHandler> WheelHandler::mInstance;

std::shared_ptr<WheelHandler> WheelHandler::GetInstance() {
    if (mInstance == nullptr) {
        mInstance = std::make_shared<WheelHandler>();
    }
    return mInstance;
}

// Input adds up, and each idle update moves the buffer 1 towards zero: 2.5 plus 2 is cut to 3,
// then falls to 2, 1 and 0. Amounts of 1 or less go straight to 0, so the sign never flips.
void WheelHandler::UpdateAxisBuffer(float* buffer, float input) {
    if (input != 0.0f) {
        *buffer += input;
        if (std::fabs(*buffer) > kMaxBuffer) {
            *buffer = std::copysign(kMaxBuffer, *buffer);
        }
    } else if (*buffer != 0.0f) {
        *buffer = std::fabs(*buffer) <= 1.0f ? 0.0f : *buffer - std::copysign(1.0f, *buffer);
    }
}

void WheelHandler::Update() {
    const auto window = ContextWindow();
    mCoords = window != nullptr ? window->GetMouseWheel() : CoordsF{};
    UpdateAxisBuffer(&mBufferedCoords.x, mCoords.x);
    UpdateAxisBuffer(&mBufferedCoords.y, mCoords.y);

    // Cleared first, so an axis without movement keeps no direction from the previous update.
    mDirections = {};
    if (mCoords.x < 0.0f) {
        mDirections.x = WheelDirection::Left;
    } else if (mCoords.x > 0.0f) {
        mDirections.x = WheelDirection::Right;
    }
    if (mCoords.y < 0.0f) {
        mDirections.y = WheelDirection::Down;
    } else if (mCoords.y > 0.0f) {
        mDirections.y = WheelDirection::Up;
    }
}

float WheelHandler::GetDirectionValue(WheelDirection direction) {
    return CalcDirectionValue(mCoords, direction);
}

float WheelHandler::GetBufferedDirectionValue(WheelDirection direction) {
    return CalcDirectionValue(mBufferedCoords, direction);
}

// Gives the amount as a non-negative number: x = -2 yields 2 for Left and 0 for Right.
float WheelHandler::CalcDirectionValue(CoordsF& coords, WheelDirection direction) {
    switch (direction) {
        case WheelDirection::Left:
            return coords.x < 0.0f ? -coords.x : 0.0f;
        case WheelDirection::Right:
            return coords.x > 0.0f ? coords.x : 0.0f;
        case WheelDirection::Up:
            return coords.y > 0.0f ? coords.y : 0.0f;
        case WheelDirection::Down:
            return coords.y < 0.0f ? -coords.y : 0.0f;
        default:
            return 0.0f;
    }
}

}  // namespace Vuri
