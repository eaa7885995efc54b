// The player placement read from the actor: finite positions with the yaw in degrees, and no placement
// for a NaN or infinite coordinate, an unreadable actor or one whose fields would wrap.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/presentation/NativePlayerPlacement.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::ReadNativePlayerPlacement;

// The actor starts 0x100 into the 0x1000-byte region that both tests map at 0x08000000, so its
// last field, the angle at offset 190, still fits.
constexpr std::uint32_t kActor = 0x08000100;

struct Actor {
    float x = 10.0f;
    float y = -2.5f;
    float z = 300.0f;
    std::int16_t angle = 16384;
};

// Floats are stored by bit pattern at offsets 40, 44 and 48, and the angle as 16 raw bits at 190,
// so -16384 is written as 0xC000. A failed ASSERT leaves this helper but not the test that called
// it.
void WriteActor(NativeA32Memory& memory, std::uint32_t actor, const Actor& values) {
    ASSERT_TRUE(memory.Write32(actor + 40, std::bit_cast<std::uint32_t>(values.x)));
    ASSERT_TRUE(memory.Write32(actor + 44, std::bit_cast<std::uint32_t>(values.y)));
    ASSERT_TRUE(memory.Write32(actor + 48, std::bit_cast<std::uint32_t>(values.z)));
    ASSERT_TRUE(memory.Write16(actor + 190, static_cast<std::uint16_t>(values.angle)));
}

TEST(ReadNativePlayerPlacement, GivesThePositionAndTheYawInDegrees) {
    struct Case {
        std::int16_t angle;
        float degrees;
    };
    // Degrees are angle * 180 / 32768: 16384 gives 90 and a single unit gives 0.0054931640625. The
    // negative cases need the halfword read as signed, since 0xC000 taken as unsigned would give
    // 270.
    for (const Case& c :
         std::vector<Case>{{16384, 90.0f}, {-16384, -90.0f}, {-32768, -180.0f}, {1, 0.0054931640625f}}) {
        NativeA32Memory memory;
        ASSERT_TRUE(memory.MapRegion({"actors", 0x08000000, 0x1000, true, false, {}}));
        Actor actor;
        actor.angle = c.angle;
        WriteActor(memory, kActor, actor);
        const auto placement = ReadNativePlayerPlacement(memory, kActor);
        ASSERT_TRUE(placement) << c.angle;
        EXPECT_EQ(placement->position, (std::array<float, 3>{10.0f, -2.5f, 300.0f}));
        EXPECT_FLOAT_EQ(placement->yawDegrees, c.degrees) << c.angle;
    }
}

TEST(ReadNativePlayerPlacement, GivesNothingForANonFiniteCoordinateOrAnUnreadableActor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Actor actor;
        std::uint32_t address;
    };
    const std::vector<Case> cases = {
        {"NaN x", {nan, 0.0f, 0.0f, 0}, kActor},
        {"NaN y", {0.0f, nan, 0.0f, 0}, kActor},
        {"infinite z", {0.0f, 0.0f, -inf, 0}, kActor},
        {"angle past the mapped memory", {}, 0x08000F60},  // position readable, the angle is not
        {"unmapped actor", {}, 0x09000000},
        {"fields wrapping the address space", {}, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        NativeA32Memory memory;
        ASSERT_TRUE(memory.MapRegion({"actors", 0x08000000, 0x1000, true, false, {}}));
        // Offset 40 from 0xFFFFFFF0 wraps to 0x18 and offset 190 to 0xAE, both inside this region.
        // Refusing that case therefore cannot rest on a failed read; the wrap itself has to be
        // noticed.
        ASSERT_TRUE(memory.MapRegion({"bottom", 0x00000000, 0x1000, true, false, {}}));
        if (c.address == kActor) {
            WriteActor(memory, c.address, c.actor);
        } else if (c.address == 0x08000F60) {
            // The zeros end at 0x08000F93, so the position is readable and finite. The angle would
            // start at 0x0800101E, beyond the region's end at 0x08001000, and is the one reason
            // left to refuse.
            for (std::uint32_t offset = 40; offset < 52; offset += 4) {
                ASSERT_TRUE(memory.Write32(c.address + offset, 0));
            }
        }
        EXPECT_FALSE(ReadNativePlayerPlacement(memory, c.address)) << c.name;
    }
}

}  // namespace
