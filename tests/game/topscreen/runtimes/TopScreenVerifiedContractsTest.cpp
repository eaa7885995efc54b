// The guest sites the hook dispatcher consults: control-flow and float-load resolvers, the title-logo
// fade hold over the synthetic image, the camera scalar and the dungeon-map icon sites.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace {

using WexorNativeGame::TopScreenTitleLogoFadeHoldResult;
using WexorTestSupport::GuestImageBuilder;

TEST(TopScreenVerifiedContracts, ResolversAnswerOnlyAtTheirPcs) {
    struct Flow {
        std::uint32_t pc;
        bool found;
        std::uint32_t target;
    };
    // The two misses are the word after the first site and that site's own target; being next to a
    // known address or being a destination is not enough.
    for (const Flow& row :
         {Flow{0x0042BF6C, true, 0x0042BF84}, Flow{0x002E27C0, true, 0x002E2A04}, Flow{0x00324664, true, 0x00324668},
          Flow{0x0042BF70, false, 0xAAAA}, Flow{0x0042BF84, false, 0xAAAA}}) {
        // A marker value, so that a miss is seen to leave the output unwritten.
        std::uint32_t target = 0xAAAA;
        EXPECT_EQ(WexorNativeGame::ResolveTopScreenControlFlow(row.pc, &target), row.found) << std::hex << row.pc;
        EXPECT_EQ(target, row.target) << std::hex << row.pc;
    }
    // The address is a known one, so the refusal comes from the null output.
    EXPECT_FALSE(WexorNativeGame::ResolveTopScreenControlFlow(0x0042BF6C, nullptr));

    struct Load {
        std::uint32_t pc;
        bool found;
        std::uint8_t reg;
        std::uint32_t value;
    };
    // The values are single-precision bit patterns, 33.0 and 110.0, bound for registers 0 and 1.
    // The third address directly follows the second and must miss.
    for (const Load& row : {Load{0x00469AE8, true, 0, 0x42040000}, Load{0x00469AEC, true, 1, 0x42DC0000},
                            Load{0x00469AF0, false, 9, 0xBBBB}}) {
        // Neither marker equals a real answer, so on a miss both outputs are shown to be
        // untouched.
        std::uint8_t reg = 9;
        std::uint32_t value = 0xBBBB;
        EXPECT_EQ(WexorNativeGame::ResolveTopScreenFloatLoad(row.pc, &reg, &value), row.found) << std::hex << row.pc;
        EXPECT_EQ(reg, row.reg);
        EXPECT_EQ(value, row.value);
    }
    std::uint8_t reg = 0;
    EXPECT_FALSE(WexorNativeGame::ResolveTopScreenFloatLoad(0x00469AE8, &reg, nullptr));
}

// The image must stay the first member: the three addresses are allocated from it by their
// initialisers, which run in declaration order. The sizes just cover the last fields used, the
// word at logo + 476 and the halfword at fade + 198.
struct TitleScreen {
    GuestImageBuilder image;
    std::uint32_t state = image.Allocate(16);
    std::uint32_t logo = image.Allocate(480);
    std::uint32_t fade = image.Allocate(200);

    TitleScreen() {
        // The code word holds a pointer to the state object, and the first word of that object is
        // a marker the successful call returns in r0.
        image.WriteCodeWord(0x001DAD08, state);
        image.Write32(state, 0x00C0FFEE);
    }
    // Relies on new allocations reading as zero, so a nonzero field is a write. It looks at the
    // objects allocated here, whatever addresses the call under test was given.
    bool Untouched() {
        std::uint16_t phase = 0;
        std::uint16_t step = 0;
        EXPECT_TRUE(image.Memory().Read16(fade + 196, &phase));
        EXPECT_TRUE(image.Memory().Read16(fade + 198, &step));
        return image.Read32(logo + 464) == 0 && image.Read32(logo + 476) == 0 && phase == 0 && step == 0;
    }
};

TEST(TopScreenVerifiedContracts, TheFadeHoldWritesTheLogoAndTheFadeAndAnswersItsRegisters) {
    TitleScreen title;
    TopScreenTitleLogoFadeHoldResult result;
    std::string error;
    // 0x3F400000 is 0.75 as a float, and the same bits are expected in both logo words.
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenTitleLogoFadeHold(title.image.Memory(), title.logo, title.fade,
                                                                 0x3F400000, &result, &error))
        << error;
    EXPECT_EQ(title.image.Read32(title.logo + 464), 0x3F400000u);
    EXPECT_EQ(title.image.Read32(title.logo + 476), 0x3F400000u);
    std::uint16_t phase = 0;
    std::uint16_t step = 0;
    ASSERT_TRUE(title.image.Memory().Read16(title.fade + 196, &phase));
    ASSERT_TRUE(title.image.Memory().Read16(title.fade + 198, &step));
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(result.r0, 0x00C0FFEEu);
    EXPECT_EQ(result.r1, 1u);
    EXPECT_EQ(result.resume_pc, 0x001DAFF8u);
}

TEST(TopScreenVerifiedContracts, AFailedFadeHoldPreflightWritesNothing) {
    struct Case {
        const char* label;
        // A case either changes the image or redirects one of the two addresses. The lambdas
        // capture nothing, which is what lets them convert to this plain function pointer.
        void (*arrange)(TitleScreen&, std::uint32_t& logo, std::uint32_t& fade);
    };
    const Case cases[] = {
        {"no state pointer",
         [](TitleScreen& t, std::uint32_t&, std::uint32_t&) { t.image.WriteCodeWord(0x001DAD08, 0); }},
        {"an unmapped state",
         [](TitleScreen& t, std::uint32_t&, std::uint32_t&) { t.image.WriteCodeWord(0x001DAD08, 0x30000000); }},
        // The fade object in the read-only code image: the logo, checked first, must stay unwritten too.
        {"a read-only fade", [](TitleScreen&, std::uint32_t&, std::uint32_t& fade) { fade = 0x00200000; }},
        {"a logo at the top of memory", [](TitleScreen&, std::uint32_t& logo, std::uint32_t&) { logo = 0xFFFFFF00; }},
    };
    for (const Case& c : cases) {
        TitleScreen title;
        // Copies, so a case can redirect them while title keeps the real addresses for Untouched.
        // With the logo at 0xFFFFFF00, adding 464 wraps round to 0xD0, so the range check has to
        // notice the overflow.
        std::uint32_t logo = title.logo;
        std::uint32_t fade = title.fade;
        c.arrange(title, logo, fade);
        // Filled with 7 so that a write to the result on a failed call would show.
        TopScreenTitleLogoFadeHoldResult result{7, 7, 7};
        std::string error;
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenTitleLogoFadeHold(title.image.Memory(), logo, fade, 0x3F400000,
                                                                      &result, &error))
            << c.label;
        EXPECT_EQ(error, "cannot preflight title-logo fade-hold state") << c.label;
        EXPECT_TRUE(title.Untouched()) << c.label;
        EXPECT_EQ(result.resume_pc, 7u) << c.label;
    }
    TitleScreen title;
    std::string error;
    // Everything but the result pointer is valid here, and still no guest memory may change.
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenTitleLogoFadeHold(title.image.Memory(), title.logo, title.fade, 1,
                                                                  nullptr, &error));
    EXPECT_EQ(error, "missing title-logo fade-hold output");
    EXPECT_TRUE(title.Untouched());
}

TEST(TopScreenVerifiedContracts, TheCameraScalarScalesInSinglePrecisionExceptAtOneHundredPercent) {
    // Results are compared as bits because float comparison would hide what matters: a NaN differs
    // from itself and -0.0 equals 0.0.
    const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
    struct Case {
        std::uint32_t input;
        std::uint8_t percent;
        std::uint32_t scaled;
    };
    // At 100 percent the input must pass through bit for bit, including the two NaN patterns,
    // which arithmetic might alter. At 0 percent, -4.0 gives -0.0, so the sign survives.
    for (const Case& c :
         {Case{bits(2.0f), 150, bits(3.0f)}, Case{bits(2.0f), 100, bits(2.0f)}, Case{0x7FC00001, 100, 0x7FC00001},
          Case{0xFFFFFFFF, 100, 0xFFFFFFFF}, Case{bits(2.0f), 50, bits(1.0f)}, Case{bits(-4.0f), 0, bits(-0.0f)}}) {
        const auto [input, scaled] = WexorNativeGame::ResolveTopScreenCameraNormal1Scalar(c.input, c.percent);
        EXPECT_EQ(input, c.input);
        EXPECT_EQ(scaled, c.scaled) << std::hex << c.input << " at " << std::dec << int(c.percent);
    }
    // (percent * 0.01f) first, then the value: 110 % of 3 in that order.
    const volatile float scale = 110 * 0.01f;
    const volatile float value = 3.0f;
    // Each multiplication rounds, so another order can differ in the last bit. The volatile
    // operands make each factor a stored single-precision value before the product is formed.
    EXPECT_EQ(WexorNativeGame::ResolveTopScreenCameraNormal1Scalar(bits(3.0f), 110).second, bits(scale * value));
}

TEST(TopScreenVerifiedContracts, DungeonMapIconSitesSetTheIconXAndResumeAtTheNextInstruction) {
    using wexor::recomp::a32::ExecutionResult;
    using wexor::recomp::a32::ExecutionResultKind;
    for (const std::uint32_t site : {0x004426B4u, 0x004426D4u, 0x00442704u, 0x00442730u, 0x00442760u, 0x0044278Cu}) {
        wexor::recomp::a32::GuestState guest{};
        // A value other than the expected one, so that r2 is known to have been written.
        guest.r[2] = 5;
        guest.r[15] = site;
        ExecutionResult result;
        std::uint32_t handled = 0;
        ASSERT_TRUE(WexorNativeGame::ExecuteTopScreenDungeonMapIconCoordinate(site, guest, &result, &handled));
        // Registers are unsigned; -30 is held as 0xFFFFFFE2.
        EXPECT_EQ(static_cast<std::int32_t>(guest.r[2]), -30);
        EXPECT_EQ(guest.r[15], site + 4);
        // The result has to carry both the resume address, site + 4, and the site itself, in
        // agreement with r15.
        EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, site + 4, site)) << std::hex << site;
        EXPECT_EQ(handled, 1u);
    }
    wexor::recomp::a32::GuestState guest{};
    guest.r[2] = 5;
    // This is where the first site resumes. If it were taken for a site too, execution would be
    // caught again straight after the first one.
    guest.r[15] = 0x004426B8;
    const wexor::recomp::a32::GuestState before = guest;
    // Wait with 1 and 2 differs from the Branch a handled site reports, so a changed result would
    // be noticed.
    ExecutionResult result = ExecutionResult::Make(ExecutionResultKind::Wait, 1, 2);
    std::uint32_t handled = 9;
    EXPECT_FALSE(WexorNativeGame::ExecuteTopScreenDungeonMapIconCoordinate(0x004426B8, guest, &result, &handled));
    // Compares the whole state, not just r2 and r15, so a miss may not touch any other register
    // either.
    EXPECT_EQ(std::memcmp(&guest, &before, sizeof(guest)), 0);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Wait, 1, 2));
    EXPECT_EQ(handled, 9u);
}

}  // namespace
