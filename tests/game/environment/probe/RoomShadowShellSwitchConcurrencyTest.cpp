// The room shadow shell switch is set from the render worker while the main thread captures frames; the
// switch must be the one piece of probe state both touch, and every change must be reported exactly once.
// Run under ThreadSanitizer as well.
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

TEST(RoomShadowShellSwitch, FlipsFromAnotherThreadWhileFramesCapture) {
    WexorNativeGame::NativeA32Memory memory;
    ASSERT_TRUE(memory.MapRegion({.name = "play", .base_address = 0x08000000, .size = 0x10000, .writable = true}));
    WexorNativeGame::NativeA32LightingProbe probe;
    constexpr int kFlips = 400;

    testing::internal::CaptureStderr();
    std::thread worker([&] {
        for (int i = 0; i < kFlips; ++i) {
            probe.SetRoomShadowShellsEnabled(i % 2 == 0);
        }
    });
    // The main thread reads the switch as a frame's capture will.
    int seen = 0;
    for (int frame = 0; frame < 200; ++frame) {
        probe.CaptureSceneLights(0x08000000, memory);
        seen += probe.RoomShadowShellsEnabled() ? 1 : 0;
    }
    worker.join();
    EXPECT_LE(seen, 200);  // keeps the reads
    const std::string text = testing::internal::GetCapturedStderr();

    std::istringstream in(text);
    int on = 0;
    int off = 0;
    for (std::string line; std::getline(in, line);) {
        on += line == "KESTROWE_ROOM_SHADOW_SHELL event=enabled value=1" ? 1 : 0;
        off += line == "KESTROWE_ROOM_SHADOW_SHELL event=enabled value=0" ? 1 : 0;
    }
    EXPECT_EQ(on, kFlips / 2);
    EXPECT_EQ(off, kFlips / 2);
    EXPECT_FALSE(probe.RoomShadowShellsEnabled());
    // Setting the value it already has reports nothing.
    testing::internal::CaptureStderr();
    probe.SetRoomShadowShellsEnabled(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
