// The probe's guest block entries over a real guest memory: the lights an owner accepts, their assignment
// to drawn objects, the copies and clearings of bindings, and the binding handed out per draw.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32LightingProbe;
using WexorTestSupport::GuestImageBuilder;

// The entry points, as the game's code places them.
constexpr std::uint32_t kAcceptPoint = 0x213DFC;
constexpr std::uint32_t kAcceptDirectional = 0x253A74;
constexpr std::uint32_t kClearList = 0x2CF63C;
constexpr std::uint32_t kCopyBinding = 0x310F7C;
constexpr std::uint32_t kAssign = 0x33D14C;
constexpr std::uint32_t kClearSlot = 0x33D174;
constexpr std::uint32_t kDropBinding = 0x340F44;
constexpr std::uint32_t kDropBindingOther = 0x35BBE0;
constexpr std::uint32_t kReleaseList = 0x35BFB4;
constexpr std::uint32_t kAssignReturn = 0x35BEE8;

GuestState Registers(std::initializer_list<std::pair<int, std::uint32_t>> values) {
    GuestState state{};
    for (const auto& [index, value] : values) {
        state.r[index] = value;
    }
    return state;
}

class LightingProbeEntries : public ::testing::Test {
protected:
    // A point light's parameter block: position +0, +4, +8, colour bytes +12..14, s16 radius +16; a
    // directional light's colour bytes at +3..5.
    std::uint32_t PointLight(std::array<float, 3> position, std::array<std::uint8_t, 3> colour, std::int16_t radius) {
        const std::uint32_t light = image.Allocate(32);
        for (std::uint32_t i = 0; i < 3; ++i) {
            image.WriteFloat(light + 4 * i, position[i]);
            image.Write8(light + 12 + i, colour[i]);
        }
        image.Write16(light + 16, static_cast<std::uint16_t>(radius));
        return light;
    }
    std::uint32_t DirectionalLight(std::array<std::uint8_t, 3> colour) {
        const std::uint32_t light = image.Allocate(32);
        for (std::uint32_t i = 0; i < 3; ++i) {
            image.Write8(light + 3 + i, colour[i]);
        }
        return light;
    }
    void Enter(std::uint32_t pc, const GuestState& state) { probe.ObserveBlockEntry(pc, state, image.Memory()); }
    // Assigns slot k of `owner` to hardware slot `hardware` of `object`, with the assigned colour bytes
    // written at the entry address owner + 16 + 16 k.
    void Assign(std::uint32_t object, std::uint32_t hardware, std::uint32_t owner, std::uint32_t k,
                std::array<std::uint8_t, 3> assigned, std::uint32_t returnAddress = kAssignReturn) {
        const std::uint32_t entry = owner + 16 + 16 * k;
        for (std::uint32_t i = 0; i < 3; ++i) {
            image.Write8(entry + i, assigned[i]);
        }
        Enter(kAssign, Registers({{0, object}, {1, hardware}, {5, entry}, {6, owner}, {14, returnAddress}}));
    }
    // The binding a draw of `object` receives: the render object's word at +16 names it.
    Frelk::RendererDuomar::PicaNativeLightBinding Draw(std::uint32_t object) {
        const std::uint32_t render = image.Allocate(32);
        image.Write32(render + 16, object);
        return probe.CaptureRenderer(render, image.Memory());
    }

    GuestImageBuilder image;
    NativeA32LightingProbe probe;
    std::uint32_t owner = image.Allocate(0x100);
};

TEST_F(LightingProbeEntries, AcceptedLightsFillTheOwnersSlots) {
    struct Case {
        const char* name;
        std::int64_t slotOffset;  // from the owner
        bool point = true;
        std::int16_t radius = 50;
        bool unreadableLight = false;
        bool hugeLightAddress = false;
        int count;  // -1: no entry recorded
        std::uint8_t kind = 0;
        float radiusOut = 0.0f;
    };
    const Case cases[] = {
        {"first slot", 16, true, 50, false, false, 1, 2, 50.0f},
        {"last slot", 16 + 96, true, 50, false, false, 7, 2, 50.0f},
        {"one past the last slot", 16 + 112, true, 50, false, false, -1},
        {"misaligned", 16 + 8, true, 50, false, false, -1},
        {"before the list", 8, true, 50, false, false, -1},
        {"light block past the address space", 16, true, 50, false, true, -1},
        {"zero radius keeps kind 0", 16, true, 0, false, false, 1, 0, 0.0f},
        {"most negative radius", 16, true, -32768, false, false, 1, 2, 32768.0f},
        {"directional", 32, false, 0, false, false, 2, 1, 0.0f},
        {"unreadable light", 16, true, 50, true, false, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        NativeA32LightingProbe fresh;
        std::uint32_t light =
            c.point ? PointLight({1.0f, 2.0f, 3.0f}, {255, 51, 0}, c.radius) : DirectionalLight({255, 51, 0});
        if (c.unreadableLight) {
            light = 0x00001000;  // below every mapped region
        }
        if (c.hugeLightAddress) {
            light = 0xFFFFFFF0u;  // light + 20 passes 2^32 - 1
        }
        const auto slot = static_cast<std::uint32_t>(owner + c.slotOffset);
        fresh.ObserveAcceptedLight(owner, light, slot, c.point, image.Memory());
        const NativeA32LightingProbe::BoundLights* bound = fresh.FindBoundLights(owner);
        if (c.count < 0) {
            EXPECT_EQ(bound, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(bound, nullptr) << c.name;
        EXPECT_EQ(bound->count, c.count) << c.name;
        const auto& s = bound->slots[c.count - 1];
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.sourceIdentity, c.kind != 0 ? light : 0u) << c.name;
        EXPECT_EQ(s.radius, c.radiusOut) << c.name;
        if (c.unreadableLight) {
            EXPECT_EQ(s.values, (std::array<float, 6>{})) << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(s.values[0], 1.0f) << c.name;
        EXPECT_FLOAT_EQ(s.values[1], 0.2f) << c.name;
        EXPECT_EQ(s.values[2], 0.0f) << c.name;
        // A point light stores its position even when its zero radius leaves it at kind 0.
        const std::array<float, 3> position = c.point ? std::array<float, 3>{1.0f, 2.0f, 3.0f} : std::array<float, 3>{};
        EXPECT_EQ(s.positionWorld, position) << c.name;
    }
}

TEST_F(LightingProbeEntries, AssignmentsCopyAcceptedLightsIntoTheObjectsBinding) {
    const std::uint32_t light = PointLight({10.0f, 20.0f, 30.0f}, {255, 0, 0}, 300);
    const std::uint32_t object = image.Allocate(64);
    Enter(kAcceptPoint, Registers({{0, owner}, {1, light}, {2, owner + 16}}));

    Assign(object, 1, owner, 0, {0, 255, 51});
    auto binding = Draw(object);
    EXPECT_EQ(binding.selectedLights[1].kind, 2);
    EXPECT_EQ(binding.selectedLights[1].sourceIdentity, light);
    EXPECT_EQ(binding.selectedLights[1].radius, 300.0f);
    EXPECT_FLOAT_EQ(binding.selectedLights[1].values[0], 1.0f);
    EXPECT_FLOAT_EQ(binding.selectedLights[1].values[4], 1.0f);
    EXPECT_FLOAT_EQ(binding.selectedLights[1].values[5], 0.2f);
    EXPECT_EQ(binding.selectedLights[0].kind, 0);

    // Another return address only clears the object's slot; so does a slot past the owner's count.
    Assign(object, 1, owner, 0, {0, 255, 51}, 0x35BEEC);
    EXPECT_EQ(Draw(object).selectedLights[1].kind, 0);
    Assign(object, 2, owner, 0, {0, 0, 0});
    EXPECT_EQ(Draw(object).selectedLights[2].kind, 2);
    Assign(object, 2, owner, 1, {0, 0, 0});
    EXPECT_EQ(Draw(object).selectedLights[2].kind, 0);
    // Hardware slot 3 does not exist: nothing happens, not even a clear.
    Assign(object, 2, owner, 0, {0, 0, 0});
    Assign(object, 3, owner, 0, {0, 0, 0});
    EXPECT_EQ(Draw(object).selectedLights[2].kind, 2);
    Enter(kClearSlot, Registers({{0, object}, {1, 2}}));
    EXPECT_EQ(Draw(object).selectedLights[2].kind, 0);

    // A cleared list no longer lends its lights.
    Enter(kClearList, Registers({{1, owner}}));
    Assign(object, 0, owner, 0, {0, 0, 0});
    EXPECT_EQ(Draw(object).selectedLights[0].kind, 0);
}

TEST_F(LightingProbeEntries, BindingsAreCopiedResetAndReleased) {
    const std::uint32_t light = DirectionalLight({10, 20, 30});
    const std::uint32_t source = image.Allocate(64);
    const std::uint32_t target = image.Allocate(64);
    Enter(kAcceptDirectional, Registers({{0, owner}, {1, light}, {2, owner + 16}}));
    Assign(source, 0, owner, 0, {1, 2, 3});
    ASSERT_EQ(Draw(source).selectedLights[0].kind, 1);

    Enter(kCopyBinding, Registers({{0, target}, {1, source}}));
    EXPECT_EQ(Draw(target).selectedLights, Draw(source).selectedLights);
    // Copying from an object without a binding resets the target.
    Enter(kCopyBinding, Registers({{0, target}, {1, image.Allocate(64)}}));
    EXPECT_EQ(Draw(target).selectedLights[0].kind, 0);

    for (std::uint32_t pc : {kDropBinding, kDropBindingOther}) {
        Enter(kCopyBinding, Registers({{0, target}, {1, source}}));
        ASSERT_EQ(Draw(target).selectedLights[0].kind, 1);
        Enter(pc, Registers({{1, target}}));
        EXPECT_EQ(Draw(target).selectedLights[0].kind, 0) << std::hex << pc;
    }

    // The release entry names the owner through the word at r1 + 12, offset by 128.
    const std::uint32_t releaser = image.Allocate(32);
    image.Write32(releaser + 12, owner + 127);
    Enter(kReleaseList, Registers({{1, releaser}}));
    ASSERT_EQ(probe.FindBoundLights(owner)->count, 1);
    image.Write32(releaser + 12, owner + 128);
    Enter(kReleaseList, Registers({{1, releaser}}));
    EXPECT_EQ(probe.FindBoundLights(owner)->count, 0);
    // A word below 128, or r1 + 12 past the address space, is ignored.
    image.Write32(releaser + 12, 127);
    Enter(kReleaseList, Registers({{1, releaser}}));
    Enter(kReleaseList, Registers({{1, 0xFFFFFFF8u}}));
}

TEST_F(LightingProbeEntries, ADrawCarriesTheCameraTransformAndResetDropsBindings) {
    const std::uint32_t light = DirectionalLight({10, 20, 30});
    const std::uint32_t object = image.Allocate(64);
    Enter(kAcceptDirectional, Registers({{0, owner}, {1, light}, {2, owner + 16}}));
    Assign(object, 0, owner, 0, {1, 2, 3});

    // The matrices are all zero: a finite transform.
    auto binding = Draw(object);
    EXPECT_TRUE(binding.hasWorldToView);
    EXPECT_EQ(binding.worldToView[15], 1.0f);
    image.WriteFloat(0x005B5058 + 4 * 5, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(Draw(object).hasWorldToView);

    // A render object at the top of the address space has no readable word at +16.
    EXPECT_EQ(probe.CaptureRenderer(0xFFFFFFF0u, image.Memory()).selectedLights[0].kind, 0);

    const std::uint64_t epoch = probe.Epoch();
    probe.Reset();
    EXPECT_EQ(Draw(object).selectedLights[0].kind, 0);
    EXPECT_EQ(probe.FindBoundLights(owner), nullptr);
    EXPECT_EQ(probe.Epoch(), epoch + 1);
}

}  // namespace
