// The wheel handler's buffer step and direction values, and the wheel mappings' names. The polls
// through SDL's event queue are in the engine window's tests.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"

namespace {

using Vuri::WheelDirection;
using Vuri::WheelHandler;

// A nonzero input is added to the buffer and the sum is limited to the range -3 to 3, so -2.5 with
// input -1 would reach -3.5 and stops at -3. A zero input instead moves the buffer one unit
// towards zero without crossing it: -1.5 becomes -0.5, while 0.5 becomes 0 and not -0.5.
TEST(WheelHandlerTest, BufferStepAddsSaturatesAndDecaysOneUnitTowardsZero) {
    struct Case {
        float buffer;
        float input;
        float after;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f},  {2.0f, 1.0f, 3.0f},    {3.0f, 1.0f, 3.0f},   {0.0f, 5.0f, 3.0f},   {0.0f, -5.0f, -3.0f},
        {2.0f, -1.0f, 1.0f}, {-2.5f, -1.0f, -3.0f}, {3.0f, 0.0f, 2.0f},   {2.0f, 0.0f, 1.0f},   {1.0f, 0.0f, 0.0f},
        {0.5f, 0.0f, 0.0f},  {-0.5f, 0.0f, 0.0f},   {-3.0f, 0.0f, -2.0f}, {-1.5f, 0.0f, -0.5f}, {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The step writes its result through the pointer, so it works on a copy and the failure
        // message can still print the starting value.
        float buffer = c.buffer;
        WheelHandler::UpdateAxisBuffer(&buffer, c.input);
        // Exact float comparison holds here because every value in the table is a multiple of 0.5,
        // which binary floats represent without rounding.
        EXPECT_EQ(buffer, c.after) << c.buffer << " + " << c.input;
    }
}

TEST(WheelHandlerTest, DirectionValuesAreTheNonNegativeShareOfEachDirection) {
    // NaN coordinates must give 0. A NaN result would fail the comparison below, since NaN equals
    // nothing, itself included.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vuri::CoordsF coords;
        WheelDirection direction;
        float value;
    };
    // Negative x counts as left and positive y as up, so (-2, 1) gives Left 2 and Up 1, and the
    // opposite directions give 0 rather than a negative number. None, Unknown and the out-of-range
    // value 9 give 0 even when both coordinates are nonzero.
    const Case cases[] = {
        {{-2.0f, 1.0f}, WheelDirection::Left, 2.0f},
        {{-2.0f, 1.0f}, WheelDirection::Right, 0.0f},
        {{-2.0f, 1.0f}, WheelDirection::Up, 1.0f},
        {{-2.0f, 1.0f}, WheelDirection::Down, 0.0f},
        {{3.0f, -0.5f}, WheelDirection::Right, 3.0f},
        {{3.0f, -0.5f}, WheelDirection::Down, 0.5f},
        {{3.0f, -0.5f}, WheelDirection::None, 0.0f},
        {{3.0f, -0.5f}, WheelDirection::Unknown, 0.0f},
        {{3.0f, 3.0f}, static_cast<WheelDirection>(9), 0.0f},
        {{nan, nan}, WheelDirection::Left, 0.0f},
        {{nan, nan}, WheelDirection::Up, 0.0f},
    };
    for (Case c : cases) {
        EXPECT_EQ(WheelHandler::CalcDirectionValue(c.coords, c.direction), c.value)
            << c.coords.x << "," << c.coords.y << " direction " << static_cast<int>(c.direction);
    }
}

TEST(WheelHandlerTest, MappingsNameTheirDirectionAndTheMouse) {
    // Values 6 and -1 lie outside the named directions and must fall back to the same name as 5.
    const std::pair<int, const char*> names[] = {
        {0, "JOV_WHEEL_NONE"}, {1, "WheelLeft"},         {2, "WheelRight"},        {3, "WheelUp"},
        {4, "WheelDown"},      {5, "JOV_WHEEL_UNKNOWN"}, {6, "JOV_WHEEL_UNKNOWN"}, {-1, "JOV_WHEEL_UNKNOWN"},
    };
    for (const auto& [value, name] : names) {
        const auto direction = static_cast<WheelDirection>(value);
        // Both mapping kinds are built from the same direction, so a name that differs between
        // them fails for that value.
        Vuri::MouseWheelToButtonMapping button(0, 1, direction);
        Vuri::MouseWheelToAxisDirectionMapping stick(0, Vuri::StickIndex::LeftStick, Vuri::Direction::Up, direction);
        EXPECT_EQ(button.GetPhysicalInputName(), name) << value;
        EXPECT_EQ(stick.GetPhysicalInputName(), name) << value;
        EXPECT_EQ(button.GetPhysicalDeviceName(), "Mouse");
        EXPECT_EQ(stick.GetPhysicalDeviceName(), "Mouse");
        EXPECT_EQ(button.GetMappingType(), Vuri::MappingType::Mouse);
        EXPECT_EQ(stick.GetMappingType(), Vuri::MappingType::Mouse);
        EXPECT_EQ(stick.GetPhysicalDeviceType(), Vuri::PhysicalDeviceType::Mouse);
    }
    // Repeated calls must return the same handler, not a new one each time.
    EXPECT_EQ(WheelHandler::GetInstance(), WheelHandler::GetInstance());
}

}  // namespace
