// Second readings of the timer blocks' register and flag images under qemu-arm: the guest's compares (and the
// arithmetic before them) are written again in A32 from the game's documented behaviour and run on the
// operands the block saw, at their edges; the block's flags and result register must equal qemu's. The
// weapon-tip block's float arithmetic is compared the same way under each rounding mode, flush-to-zero off.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeGameplayClock.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "tests/game/hooks/typed/support/TimerBlockFixture.h"
#include "tests/guest/support/QemuA32.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::test::QemuA32Case;
using wexor::test::QemuA32Options;
using wexor::test::QemuA32Outcome;
using namespace WexorNativeGame;
using namespace WexorTestSupport;

using F = TimerBlockFixture;

struct FlagCase {
    std::string name;
    std::uint32_t pc = 0;
    std::function<void(F&, GuestState&)> arm;
    std::string snippet;
    std::vector<std::pair<int, std::uint32_t>> qemuRegisters;
    int resultRegister = -1;  // compared as well when not -1
};

std::vector<QemuA32Outcome> RunQemu(const std::vector<QemuA32Case>& cases) {
    std::string missing;
    EXPECT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing))
        << "needs " << missing << " (scripts/install-deps installs them)";
    std::vector<QemuA32Outcome> outcomes;
    std::string error;
    EXPECT_TRUE(wexor::test::RunQemuA32(cases, QemuA32Options{}, &outcomes, &error)) << error;
    return outcomes;
}

class TypedTimerBlocksQemu : public ::testing::Test {
protected:
    TypedTimerBlocksQemu() : clock(ResolveNativeFrameRateContract(30u, 0u)) { clock.Advance(); }

    // Runs `pc` at a logical tick on a fresh fixture armed by `arm`; the registers it leaves.
    GuestState RunNative(std::uint32_t pc, const std::function<void(F&, GuestState&)>& arm,
                         const std::function<void(F&)>& literals = nullptr) {
        F f;
        if (literals) {
            literals(f);
        }
        GuestState guest = F::BaseRegisters();
        arm(f, guest);
        const WexorTypedGameplayContext context{2.0f, &clock.Context()};
        ExecutionResult result;
        EXPECT_TRUE(ExecuteWexorTypedGameplay(pc, guest, f.image.Memory(), &result, context, nullptr))
            << std::hex << pc;
        return guest;
    }

    NativeGameplayClock clock;
};

std::vector<FlagCase> FlagCases() {
    std::vector<FlagCase> cases;
    for (std::uint32_t r11 : {0x80000000u, 0xFFFFFFFFu, 7u, 8u, 9u, 39u, 40u, 41u, 0x7FFFFFFFu}) {
        cases.push_back({"flicker step " + std::to_string(r11),
                         0x4BF6D8,
                         [r11](F& f, GuestState& g) {
                             g.r[4] = f.object;
                             g.r[5] = f.object + 0x2000;
                             g.r[11] = r11;
                         },
                         "    cmp r11, #8\n    movlt r11, #8\n    blt 1f\n    cmp r11, #40\n    movgt r11, #40\n1:\n",
                         {{11, r11}},
                         11});
    }
    for (std::uint32_t counter : {0u, 1u, 252u, 253u, 254u, 255u}) {
        cases.push_back({"attention " + std::to_string(counter),
                         0x25101C,
                         [counter](F& f, GuestState& g) {
                             f.Put(0x174F, counter, 1);
                             g.r[4] = f.object;
                             g.r[5] = f.object + 0x1000;
                         },
                         "    add r0, r0, #1\n    and r0, r0, #255\n    cmp r0, #254\n",
                         {{0, counter}}});
    }
    for (std::uint32_t state : {0x8000u, 0xFFFFu, 0u, 1u, 0x7FFFu}) {
        cases.push_back({"fishing " + std::to_string(state),
                         0x251374,
                         [state](F& f, GuestState& g) {
                             f.Put(0x2248, state, 2);
                             g.r[0] = 2;
                             g.r[4] = f.object;
                             g.r[6] = f.object + 0x2000;
                             g.r[7] = f.object + 0x2200;
                         },
                         "    cmp r0, #0\n",
                         {{0, Sext16(state)}}});
    }
    for (std::uint32_t state : {0x80u, 0xFEu, 0xFFu}) {
        cases.push_back({"respawn " + std::to_string(state),
                         0x250B08,
                         [state](F& f, GuestState& g) {
                             f.Put(0x249E, state, 1);
                             g.r[4] = f.object;
                             g.r[6] = f.object + 0x2000;
                             g.r[0] = Sext8(state);
                         },
                         "    add r0, r0, #1\n    cmp r0, #0\n",
                         {{0, Sext8(state)}},
                         0});
    }
    for (std::uint32_t timer : {0x80u, 0xFFu, 0u, 1u, 0x7Fu}) {
        cases.push_back({"melee " + std::to_string(timer),
                         0x2518B4,
                         [timer](F& f, GuestState& g) {
                             f.Put(0x2228, timer, 1);
                             g.r[4] = f.object;
                             g.r[6] = f.object + 0x2000;
                             g.r[7] = f.object + 0x2200;
                         },
                         "    cmp r0, #0\n",
                         {{0, Sext8(timer)}}});
    }
    for (std::uint32_t second : {0x8000u, 0xFFFFu, 0u, 1u, 0x7FFFu}) {
        cases.push_back({"effect timer B " + std::to_string(second),
                         0x461784,
                         [second](F& f, GuestState& g) {
                             f.Put(0x19C, second, 2);
                             g.r[4] = f.object;
                             g.r[0] = f.object + 0x100;
                         },
                         "    cmp r0, #0\n",
                         {{0, Sext16(second)}}});
    }
    for (std::uint32_t timer : {1u, 2u, 0xFFFFu, 0x8000u, 0x7FFFu}) {
        cases.push_back({"random turn " + std::to_string(timer),
                         0x25344C,
                         [timer](F& f, GuestState& g) {
                             f.Put(0x2, timer, 2);
                             g.r[4] = f.object;
                             g.r[3] = Sext16(timer);
                         },
                         "    sub r3, r3, #1\n    sxth r3, r3\n    cmp r3, #0\n",
                         {{3, Sext16(timer)}},
                         3});
    }
    for (std::uint32_t countdown : {2u, 3u, 0x8000u, 0x7FFFu, 0xFFFFu}) {
        cases.push_back({"actor flag " + std::to_string(countdown),
                         0x22C32C,
                         [countdown](F& f, GuestState& g) {
                             f.Put(0x1F2, countdown, 2);
                             g.r[4] = f.object;
                             g.r[5] = f.object + 0x100;
                             g.r[0] = Sext16(countdown);
                             F::SetFlags(g, CmpFlags(g.r[0], 0));
                         },
                         "    sub r0, r0, #1\n    sxth r0, r0\n    cmp r0, #1\n",
                         {{0, Sext16(countdown)}},
                         0});
    }
    for (std::uint32_t routine : {0x80000000u, 0u, 0x00351301u, 0xFFFFFFFFu}) {
        cases.push_back({"invincibility action " + std::to_string(routine),
                         0x250BE4,
                         [routine](F& f, GuestState& g) {
                             f.Put(0x2488, 9, 1);
                             f.Put(0x1708, routine, 4);
                             f.PutAt(kTimerStack + 64, f.object + 0x2400, 4);
                             g.r[4] = f.object;
                             g.r[5] = f.object + 0x1000;
                             g.r[6] = f.object + 0x2000;
                         },
                         "    cmp r0, r2\n",
                         {{0, routine}, {2, 0x00351300u}}});
    }
    for (std::uint32_t value : {0u, 1u, 0x7FFFu, 0xFFFFu}) {
        cases.push_back({"draw gate rise " + std::to_string(value),
                         0x22C93C,
                         [value](F& f, GuestState& g) {
                             f.Put(0x1EE, 20, 2);
                             f.Put(0x1F0, value, 2);
                             g.r[4] = f.object;
                             g.r[5] = f.object + 0x100;
                             g.r[7] = 0;
                             g.r[0] = 20;
                             F::SetFlags(g, CmpFlags(20, 0));
                         },
                         "    add r1, r1, #255\n    sxth r1, r1\n    cmp r1, #255\n",
                         {{1, value}}});
    }
    return cases;
}

TEST_F(TypedTimerBlocksQemu, TheBlocksFlagsAreThoseOfTheGuestsCompares) {
    const std::vector<FlagCase> cases = FlagCases();
    std::vector<QemuA32Case> qemuCases;
    for (const FlagCase& c : cases) {
        QemuA32Case q;
        q.snippet = c.snippet;
        for (const auto& [reg, value] : c.qemuRegisters) {
            q.initial.r[reg] = value;
        }
        qemuCases.push_back(q);
    }
    const std::vector<QemuA32Outcome> outcomes = RunQemu(qemuCases);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FlagCase& c = cases[i];
        const GuestState native = RunNative(c.pc, c.arm);
        EXPECT_EQ(native.cpsr & 0xF0000000u, outcomes[i].final.cpsr & 0xF0000000u) << c.name;
        EXPECT_EQ(native.cpsr & 0x0FFFFFFFu, kGuestCpsrRest) << c.name;
        if (c.resultRegister >= 0) {
            EXPECT_EQ(native.r[c.resultRegister], outcomes[i].final.r[c.resultRegister]) << c.name;
        }
    }
}

TEST_F(TypedTimerBlocksQemu, TheWeaponTipArithmeticIsTheGuestsVfpUnderEachRoundingMode) {
    struct Values {
        std::uint8_t combo;
        float k1;
        float k2;
        float s0;
    };
    const std::vector<Values> values = {
        {3, 0.1f, 1.0f / 3.0f, 1.7f}, {5, -0.3f, 0.7f, -2.5e-3f}, {8, 1.0e30f, 1.0e30f, 1.0e10f},
        {200, 0.01f, -0.9f, 3.3e38f}, {9, 7.0f, 0.2f, 1.1f},      {255, 1.5e-5f, 1.0e-3f, -12345.678f},
        {4, 3.0e38f, 3.0e38f, -2.0f}, {6, -0.0f, -0.0f, 0.5f},
    };
    auto bits = [](float v) {
        std::uint32_t b = 0;
        std::memcpy(&b, &v, 4);
        return b;
    };
    std::vector<QemuA32Case> qemuCases;
    std::vector<GuestState> natives;
    for (std::uint32_t mode = 0; mode < 4; ++mode) {
        for (const Values& v : values) {
            const std::uint32_t fpscr = mode << 22;
            const GuestState native = RunNative(
                0x313C48,
                [&](F& f, GuestState& g) {
                    f.Put(0x229, v.combo, 1);
                    g.r[0] = f.object;
                    g.r[1] = v.combo;
                    g.r[2] = kWeaponTipTarget;
                    g.vfp[0] = bits(v.s0);
                    g.fpscr = fpscr;
                },
                [&](F& f) {
                    f.Literal32(0x313CC0, bits(v.k1));
                    f.Literal32(0x313CC4, bits(v.k2));
                });
            natives.push_back(native);
            // The combo has moved on (it is 3 or more and the step is a tick) before the arithmetic.
            const std::uint32_t next = (v.combo + 1u) & 0xFF;
            QemuA32Case q;
            q.snippet =
                "    vmov s2, r0\n    vcvt.f32.s32 s2, s2\n    vmov s3, r1\n    vmov s1, r2\n"
                "    vmla.f32 s1, s2, s3\n    vmul.f32 s0, s0, s1\n";
            q.initial.r[0] = 9 - next;
            q.initial.r[1] = bits(v.k1);
            q.initial.r[2] = bits(v.k2);
            q.initial.s[0] = bits(v.s0);
            q.initial.fpscr = fpscr;
            qemuCases.push_back(q);
        }
    }
    const std::vector<QemuA32Outcome> outcomes = RunQemu(qemuCases);
    ASSERT_EQ(outcomes.size(), natives.size());
    for (std::size_t i = 0; i < natives.size(); ++i) {
        const auto& expected = outcomes[i].final;
        for (std::uint32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(natives[i].vfp[s], expected.s[s]) << i << " s" << s;
        }
        EXPECT_EQ(natives[i].fpscr, expected.fpscr) << i;
        EXPECT_EQ(natives[i].r[0], expected.r[0]) << i;  // 9 - combo
    }
}

}  // namespace
