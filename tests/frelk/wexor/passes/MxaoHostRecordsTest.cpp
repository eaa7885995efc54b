// The record the MXAO host hands the module for one execution, read back at the interface's byte offsets
// (as a separately built module reads it), and the bounded reading of the module's texts.
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/passes/MxaoHostRecords.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {
namespace {

// Reads a field by its literal byte offset and not by its name, so a field that moves in the
// struct fails the test even though C++ code using the name would still compile.
template <typename T>
T At(const MxaoExecuteDesc& desc, std::size_t offset) {
    T value{};
    // Copying the bytes avoids the alignment and aliasing rules that a dereferenced cast pointer
    // would have to meet.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&desc) + offset, sizeof(T));
    return value;
}

// Every setting distinct, so a swapped pair shows.
EffectsSettings DistinctSettings() {
    EffectsSettings settings;
    settings.AO.Mxao.Method = MxaoMethod::SolidAngle;  // 1
    settings.AO.Mxao.Quality = 4;
    settings.AO.Mxao.ShadingRate = 3;
    settings.AO.Mxao.Normals = MxaoNormalSource::Geometry;  // 2
    settings.AO.Mxao.Filter = 5;
    settings.MxaoDebugView = 12;
    // The two booleans take opposite values, so swapping them turns the expected pair 1, 0 into 0,
    // 1.
    settings.AO.Mxao.IncreaseRadiusWithDistance = true;
    settings.AO.Mxao.OriginalFade = false;
    settings.AO.TextureRelief = AoReliefLevel::Strong;
    settings.AO.Radius = 1.5f;
    settings.AO.Strength = 0.75f;
    settings.AO.FadeOutFrom = 40.0f;
    settings.AO.FadeOutTo = 250.0f;
    settings.AO.Mxao.ScreenRadius = 3.25f;
    settings.AO.Mxao.FadeDistance = 0.125f;
    // True here although the first case gives no history: the presence word at offset 176 is still
    // expected to be 0 there, since it follows the history pointer and not this setting.
    settings.AO.Mxao.Temporal = true;  // not passed
    return settings;
}

TEST(MxaoHostRecordsTest, TheExecuteRecordCarriesEachValueAtItsOffset) {
    PicaPerspectiveCameraState camera;
    for (std::size_t i = 0; i < 16; ++i) {
        // Halves and small whole numbers are exact in a float, which lets the checks below compare
        // with EXPECT_EQ and no tolerance.
        camera.projection[i] = static_cast<float>(i) + 0.5f;
    }
    camera.nearPlane = 0.25f;
    camera.farPlane = 900.0f;
    TemporalViewHistory temporal;
    for (std::size_t i = 0; i < 16; ++i) {
        // The two matrices use separate ranges, 100 to 115 and 200 to 215, so an element taken
        // from the wrong matrix cannot match.
        temporal.currentClip[i] = 100.0f + static_cast<float>(i);
        temporal.previousClip[i] = 200.0f + static_cast<float>(i);
    }
    // Wider than 32 bits, as is the frame serial passed below, so a narrowing on the way into the
    // record would change the value.
    temporal.epoch = 0x1122334455667788ull;
    temporal.historyValid = 1;
    temporal.reset = 0;

    struct Case {
        PicaSurfaceCoordinates coordinates;
        bool flag;
        const TemporalViewHistory* temporal;
        float s;
    };
    // The two cases differ in orientation, flag and history together; s is the sign that the
    // orientation is expected to produce, and it also names the case in a failure.
    for (const Case& c : {Case{PicaSurfaceCoordinates::QuarterTurn, false, nullptr, -1.0f},
                          Case{PicaSurfaceCoordinates::QuarterTurnMirrored, true, &temporal, 1.0f}}) {
        SCOPED_TRACE(c.s);
        const MxaoExecuteDesc d =
            MxaoExecuteDescFor(7, 0xABCDEF0123ull, camera, c.flag, DistinctSettings(), c.coordinates, c.temporal);
        EXPECT_EQ(At<std::uint32_t>(d, 0), 7u);
        // The 64-bit serial starts at 8 to keep its alignment, so bytes 4 to 7 after the first
        // word hold no checked value.
        EXPECT_EQ(At<std::uint64_t>(d, 8), 0xABCDEF0123ull);
        for (std::size_t i = 0; i < 16; ++i) {
            // The last element lies at 16 + 4 * 15 = 76, directly before the near plane at 80.
            EXPECT_EQ(At<float>(d, 16 + 4 * i), camera.projection[i]);
        }
        EXPECT_EQ(At<float>(d, 80), 0.25f);
        EXPECT_EQ(At<float>(d, 84), 900.0f);
        EXPECT_EQ(At<std::uint32_t>(d, 88), c.flag ? 1u : 0u);
        // Elements 0, 2 and 4 depend on the orientation and the others are fixed: QuarterTurn
        // gives -1, -1, -1, 1, 1, -1 and QuarterTurnMirrored gives 1, -1, 1, 1, -1, -1.
        const std::array<float, 6> signs{c.s, -1.0f, c.s, 1.0f, -c.s, -1.0f};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(At<float>(d, 92 + 4 * i), signs[i]) << i;
        }
        // Method, Quality, ShadingRate, Normals, Filter, debug view, IncreaseRadiusWithDistance,
        // OriginalFade, TextureRelief.
        const std::array<std::uint32_t, 9> widened{1, 4, 3, 2, 5, 12, 1, 0, 3};
        for (std::size_t i = 0; i < 9; ++i) {
            // Enums and booleans each take a full 32-bit word in the record, whatever their size
            // in the settings; the ninth lies at 116 + 4 * 8 = 148.
            EXPECT_EQ(At<std::uint32_t>(d, 116 + 4 * i), widened[i]) << i;
        }
        const std::array<float, 6> floats{1.5f, 0.75f, 40.0f, 250.0f, 3.25f, 0.125f};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(At<float>(d, 152 + 4 * i), floats[i]) << i;
        }
        const bool given = c.temporal != nullptr;
        EXPECT_EQ(At<std::uint32_t>(d, 176), given ? 1u : 0u);
        // Without a history the epoch and the fields after it must read as zero and not as
        // leftover memory.
        EXPECT_EQ(At<std::uint64_t>(d, 184), given ? temporal.epoch : 0u);
        EXPECT_EQ(At<std::uint32_t>(d, 192), given ? 1u : 0u);
        EXPECT_EQ(At<std::uint32_t>(d, 196), 0u);
        for (std::size_t i = 0; i < 16; ++i) {
            // Sixteen floats take 64 bytes, so the current matrix fills 200 to 263 and the
            // previous one follows at 264.
            EXPECT_EQ(At<float>(d, 200 + 4 * i), given ? temporal.currentClip[i] : 0.0f);
            EXPECT_EQ(At<float>(d, 264 + 4 * i), given ? temporal.previousClip[i] : 0.0f);
        }
    }
}

TEST(MxaoHostRecordsTest, AModuleTextEndsAtItsTerminatorOrTheBuffersLastByte) {
    char unterminated[256];
    // No zero byte exists in this buffer, so only the capacity can end the reading.
    std::memset(unterminated, 'x', sizeof(unterminated));
    char terminated[256] = "could not allocate";
    struct Case {
        const char* name;
        const char* text;
        std::size_t capacity;
        std::string expected;
    };
    // The longest answer is one less than the capacity: 256 gives 255 characters and 1 gives none.
    // Capacity 0 needs its own case, because an unsigned 0 - 1 would wrap to a huge length. A null
    // text gives an empty string whatever the capacity.
    for (const Case& c : {Case{"null", nullptr, 256, ""}, Case{"terminated", terminated, 256, "could not allocate"},
                          Case{"no terminator", unterminated, 256, std::string(255, 'x')},
                          Case{"empty buffer", terminated, 0, ""}, Case{"one byte", terminated, 1, ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MxaoModuleText(c.text, c.capacity), c.expected);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
