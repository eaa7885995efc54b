#pragma once
// The mouse wheel as the wheel mappings see it, advanced once per input poll: the motion the window
// reported since the previous poll, the direction each axis turned in, and a per-axis hold buffer
// (-3 to 3) that keeps a turned wheel deflecting a stick for a few polls after it stops. One instance
// for the process, used from the input thread only.
#include <memory>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"
#include "vuri/window/Window.h"

namespace Vuri {

class WheelHandler {
public:
    static std::shared_ptr<WheelHandler> GetInstance();

    // Reads the window's wheel motion (none without a window) and advances the buffers and directions.
    void Update();
    WheelDirectionPair GetDirections() const { return mDirections; }
    CoordsF GetCoords() const { return mCoords; }
    // How far the last poll's motion, respectively the buffer, lies in the direction; 0 for none,
    // unknown or any value outside the enumeration.
    float GetDirectionValue(WheelDirection direction);
    float GetBufferedDirectionValue(WheelDirection direction);
    static float CalcDirectionValue(CoordsF& coords, WheelDirection direction);
    // One buffer step: motion adds and saturates at 3; without motion the buffer moves one unit
    // towards 0, a remainder of at most one unit clearing at once.
    static void UpdateAxisBuffer(float* buffer, float input);

private:
    static std::shared_ptr<WheelHandler> mInstance;

    WheelDirectionPair mDirections;
    CoordsF mCoords;
    CoordsF mBufferedCoords;
};

}  // namespace Vuri
