// The procedural texture on lavapipe: the parametric library's table decoding bit for bit against exact
// integer arithmetic, its 16-bit floats, hand-made vectors through pica_proctex_evaluate, and the
// specialised sampler against the parametric library over a sweep of configurations.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/proctex/WexorPicaProcTex.h"
#include "tests/pica/proctex/ProcTexFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using vulkan::ComputeDispatch;
using vulkan::OffscreenDraw;
using vulkan::OffscreenImage;
using vulkan::OffscreenVulkanRunner;

constexpr const char* kEntry = "pica_proctex_lavapipe";

using Vec4 = std::array<float, 4>;

// A fatal assertion cannot be used in a function that returns a value, so this reports the failure
// and returns null; each test then stops on its own ASSERT_NE.
std::unique_ptr<OffscreenVulkanRunner> MakeRunner() {
    std::string error;
    auto runner = OffscreenVulkanRunner::Create(&error);
    EXPECT_NE(runner, nullptr) << error;
    return runner;
}

template <typename T>
void AppendBytes(std::vector<std::byte>& bytes, const T& value) {
    // Copies the object's bytes as they lie in memory, so T must be trivially copyable and have
    // the layout that the shader declares.
    const auto* begin = reinterpret_cast<const std::byte*>(&value);
    bytes.insert(bytes.end(), begin, begin + sizeof(T));
}

// One result per call, or none when the dispatch failed (the failure is reported).
std::vector<Vec4> RunCalls(OffscreenVulkanRunner& runner, const std::vector<WexorPicaProcTexProgram>& programs,
                           const std::vector<ProcTexCall>& calls) {
    // Each failure path returns an empty vector, and the callers' ASSERT_EQ on the size then ends
    // the test.
    if (programs.size() > kProcTexComputePrograms) {
        ADD_FAILURE() << "the compute shader holds " << kProcTexComputePrograms << " programs";
        return {};
    }
    ComputeDispatch dispatch;
    if (!vulkan::CompilesToValidSpirv(ProcTexComputeShader(), vulkan::ShaderStage::Compute, "proctex_calls.comp",
                                      &dispatch.compute_spirv)) {
        ADD_FAILURE() << "the compute shader does not compile";
        return {};
    }
    // The shader's program array has a fixed length, so unused slots are filled with default
    // programs; without them the calls would start too early in the buffer and be read as
    // programs.
    for (std::size_t i = 0; i < kProcTexComputePrograms; ++i)
        AppendBytes(dispatch.input_data, i < programs.size() ? programs[i] : WexorPicaProcTexProgram{});
    for (const ProcTexCall& call : calls)
        AppendBytes(dispatch.input_data, call);
    dispatch.group_count = static_cast<std::uint32_t>(calls.size());
    dispatch.output_size = calls.size() * sizeof(Vec4);
    std::vector<std::byte> output;
    std::string error;
    if (!runner.Dispatch(dispatch, output, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<Vec4> results(calls.size());
    std::memcpy(results.data(), output.data(), output.size());
    return results;
}

// n / (2^bits - 1) rounded to the nearest float, from integers alone: the quotient is scaled into
// [2^23, 2^24) and its remainder decides the last bit (ties to even, though none occur).
float ExactUnorm(std::uint32_t n, std::uint32_t bits) {
    // Zero has to leave early: its quotient stays 0 however far it is shifted, and the loop below
    // would not end.
    if (n == 0) return 0.0f;
    const std::uint64_t divisor = (std::uint64_t{1} << bits) - 1;
    int scale = 0;
    // For 1 / 255 the loop stops at scale 31: 2^31 / 255 gives quotient 8421504 and remainder 128.
    // Twice the remainder is 256, above 255, so the quotient becomes 8421505, and times 2^-31 that
    // is the float nearest to 1 / 255.
    while ((std::uint64_t{n} << scale) / divisor < (std::uint64_t{1} << 23))
        ++scale;
    const std::uint64_t numerator = std::uint64_t{n} << scale;
    std::uint64_t quotient = numerator / divisor;
    const std::uint64_t twice_remainder = 2 * (numerator % divisor);
    // The divisor is odd and twice the remainder is even, so the two cannot be equal.
    if (twice_remainder > divisor || (twice_remainder == divisor && (quotient & 1) != 0)) ++quotient;
    // Both conversions are exact: the quotient needs at most 24 significant bits, even when
    // rounded up to 2^24, and ldexp changes only the exponent.
    return std::ldexp(static_cast<float>(quotient), -scale);
}

TEST(PicaProcTexLavapipe, UnormIsTheCorrectlyRoundedQuotientForEveryEightAndTwelveBitValue) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    std::vector<ProcTexCall> calls;
    for (const std::uint32_t bits : {8u, 12u}) {
        for (std::uint32_t n = 0; n < (1u << bits); ++n)
            calls.push_back({.function = 0, .argument = n, .bits = bits});
    }
    const std::vector<Vec4> results = RunCalls(*runner, {WexorPicaProcTexProgram{}}, calls);
    ASSERT_EQ(results.size(), calls.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const float expected = ExactUnorm(calls[i].argument, calls[i].bits);
        // The bits are compared because == would take -0 for 0. Every mismatch is counted, but
        // only the first ten are printed.
        if (std::bit_cast<std::uint32_t>(results[i][0]) != std::bit_cast<std::uint32_t>(expected) &&
            ++mismatches <= 10) {
            ADD_FAILURE() << calls[i].argument << " / (2^" << calls[i].bits << " - 1): GPU " << results[i][0]
                          << ", exact " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The specialised sampler's literals come from the same quotients.
    EXPECT_EQ(ExactUnorm(1, 12), 1.0f / 4095.0f);
    EXPECT_EQ(ExactUnorm(255, 8), 1.0f);
}

TEST(PicaProcTexLavapipe, Float16ReadsExponentZeroAsNormalAndClampsNonFiniteValues) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    constexpr float kMax = std::numeric_limits<float>::max();
    // Exponent 0 is read with the implied leading 1, so 0x0001 is (1 + 1/1024) x 2^-15 and not the
    // IEEE subnormal 2^-24; only exponent and mantissa both zero give zero, with the sign kept.
    // Exponent 31 becomes the largest float.
    const std::vector<std::pair<std::uint32_t, float>> rows = {
        {0x0001, std::ldexp(1.0f + 1.0f / 1024.0f, -15)},
        {0x0000, 0.0f},
        {0x8000, -0.0f},
        {0x0400, std::ldexp(1.0f, -14)},
        {0x3C00, 1.0f},
        {0x7BFF, 65504.0f},
        {0xC500, -5.0f},
        {0x7C00, kMax},
        {0xFC00, -kMax},
        {0x7E00, kMax},
        {0xFE00, kMax},      // NaN counts as positive
        {0xABCD3C00, 1.0f},  // only the low 16 bits are read
    };
    std::vector<ProcTexCall> calls;
    for (const auto& [raw, value] : rows)
        calls.push_back({.function = 1, .argument = raw});
    const std::vector<Vec4> results = RunCalls(*runner, {WexorPicaProcTexProgram{}}, calls);
    ASSERT_EQ(results.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(results[i][0]), std::bit_cast<std::uint32_t>(rows[i].second))
            << std::hex << rows[i].first << ": " << results[i][0];
    }
}

// A unit whose colour map sends coordinate u in entry i (u = (i + 0.5) / 128) to exactly k / 15 with
// k = (i / 8) % 16, so that with width 16 the nearest filter reads colour entry offset + k; the colour
// table holds distinct entries.
struct HandUnit {
    ProcTexSettings settings;
    WexorPicaProcTexLutState tables;

    HandUnit() {
        settings.width = 16;
        settings.lod_max = 7;
        settings.u_clamp = settings.v_clamp = 1;
        // The offset 250 is close enough to the end of the 256 entries for a level 8 entries wide
        // to wrap round.
        settings.offsets = {32, 250, 64, 96};
        settings.bias = 0x3C00;  // 1.0
        for (std::uint32_t i = 0; i < 128; ++i) {
            // 273 x 15 is 4095, so the value is exactly k / 15. The difference bits stay zero,
            // which keeps the value constant across an entry. Entry 44 has k = 5 and holds 1365;
            // the alpha map runs the other way and holds 2730 there.
            tables.color_map[i] = 273 * ((i / 8) % 16);
            tables.alpha_map[i] = 4095 - 273 * ((i / 8) % 16);
        }
        tables = WithColors(tables);
    }

    static WexorPicaProcTexLutState WithColors(WexorPicaProcTexLutState tables) {
        const WexorPicaProcTexLutState random = RandomProcTexTables(9);
        // Only the two colour tables are taken from the random set; its value tables would
        // overwrite the maps just built.
        tables.color = random.color;
        tables.color_difference = random.color_difference;
        return tables;
    }

    WexorPicaProcTexProgram Program() const { return BuildWexorPicaProcTexProgram(ProcTexPacket(settings, tables)); }
    // The lowest byte is the first channel. Cases without a tolerance of their own are compared
    // exactly, so this division has to round as the shader's decoding does.
    Vec4 Color(unsigned index) const {
        Vec4 color;
        for (int c = 0; c < 4; ++c)
            color[c] = static_cast<float>((tables.color[index] >> (8 * c)) & 0xFF) / 255.0f;
        return color;
    }
};

float EntryCoordinate(unsigned entry) {
    // The middle of an entry is half an entry away from both neighbours, so small rounding does
    // not change which entry is read. The division by 128 is exact.
    return (static_cast<float>(entry) + 0.5f) / 128.0f;
}

TEST(PicaProcTexLavapipe, HandVectorsThroughTheEvaluation) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    struct Case {
        const char* what;
        HandUnit unit;
        std::array<float, 4> arguments;  // coordinates, duv
        Vec4 expected;
        float tolerance = 0.0f;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* what, void (*change)(HandUnit&), std::array<float, 4> arguments,
                         unsigned expected_index) {
        Case c{what, HandUnit{}, arguments, {}};
        change(c.unit);
        c.expected = c.unit.Color(expected_index);
        cases.push_back(c);
    };
    const float k5 = EntryCoordinate(44);    // k = 5
    const float k15 = EntryCoordinate(124);  // k = 15
    add(
        "nearest, level 0", [](HandUnit&) {}, {k5, 0.0f, 0.0f, 0.0f}, 32 + 5);
    add(
        "u past 1 clamps to 1", [](HandUnit&) {}, {3.0f, 0.7f, 0.0f, 0.0f}, 32 + 15);
    add(
        "fract clamp", [](HandUnit& u) { u.settings.u_clamp = 2; }, {1.0f + k5, 0.0f, 0.0f, 0.0f}, 32 + 5);
    // The shift adds half the map, 64 of 128 entries; entry 66 has k = 66 / 8 = 8.
    add(
        "u shift by v: entry 2 + 64", [](HandUnit& u) { u.settings.u_shift = 1; },
        {EntryCoordinate(2), 2.5f, 0.0f, 0.0f}, 32 + 8);
    // With bias 1.0 and width 16, derivatives of 0.0625 on both axes give 16 x 0.125 = 2, whose
    // base-2 logarithm is level 1. That level is 16 / 2 = 8 entries wide, so k = 15 reads its last
    // entry, 7, and 250 + 7 = 257 wraps to 1.
    add(
        "nearest between levels, lod 1: offset 250 + 7 wraps to 1", [](HandUnit& u) { u.settings.filter = 2; },
        {k15, 0.0f, 0.0625f, 0.0625f}, 1);
    // 16 x 2 x 2^2.6 / 32 is 2^2.6. Level 3 is two entries wide and starts at offset 96, so its
    // last entry is 97.
    add(
        "nearest between levels, lod 2.6 rounds to 3", [](HandUnit& u) { u.settings.filter = 2; },
        {k15, 0.0f, std::exp2(2.6f) / 32.0f, std::exp2(2.6f) / 32.0f}, 96 + 1);
    add(
        "lod clamps at the maximum 7: width 0, offset 254", [](HandUnit& u) { u.settings.filter = 5; },
        {0.0f, 0.0f, 1000.0f, 1000.0f}, 254);
    add(
        "maximum level 12 still stops at 7",
        [](HandUnit& u) {
            u.settings.filter = 3;
            u.settings.lod_max = 12;
        },
        {0.0f, 0.0f, 1000.0f, 1000.0f}, 254);
    // Applying the minimum last would read level 5. Level 2 starts at offset 64 and is 4 entries
    // wide, so k = 15 reads entry 67.
    add(
        "minimum level above the maximum: the maximum holds",
        [](HandUnit& u) {
            u.settings.filter = 2;
            u.settings.lod_min = 5;
            u.settings.lod_max = 2;
        },
        {k15, 0.0f, 0.0f, 0.0f}, 64 + 3);
    // A zero bias cancels even derivatives of 1000. Level 0 starts at offset 32, so k = 15 reads
    // entry 47.
    add(
        "bias 0 keeps level 0",
        [](HandUnit& u) {
            u.settings.filter = 2;
            u.settings.bias = 0x8000;  // negative zero
        },
        {k15, 0.0f, 1000.0f, 1000.0f}, 32 + 15);

    // Between levels 6 and 7 (both of width 0: offsets 252 and 254), halfway.
    Case between{"linear between levels at lod 6.5", HandUnit{}, {0.0f, 0.0f, 2.828427f, 2.828427f}, {}, 1e-4f};
    // 16 x 2 x 2.828427 is about 90.5, or 2^6.5, so the two colours count equally. The derivative
    // is itself a rounded number, hence the tolerance.
    between.unit.settings.filter = 4;
    for (int c = 0; c < 4; ++c)
        between.expected[c] = 0.5f * (between.unit.Color(252)[c] + between.unit.Color(254)[c]);
    cases.push_back(between);

    // Separate alpha from the alpha map over v: entry 27 gives (4095 - 273 * 3) / 4095.
    Case alpha{"separate alpha", HandUnit{}, {k5, EntryCoordinate(27), 0.0f, 0.0f}, {}};
    alpha.unit.settings.separate_alpha = true;
    alpha.unit.settings.alpha_combiner = 2;
    // The colour still follows u to entry 37; only the alpha channel is replaced, by the map's
    // value itself and not by a colour entry.
    alpha.expected = alpha.unit.Color(32 + 5);
    alpha.expected[3] = 3276.0f / 4095.0f;
    cases.push_back(alpha);

    std::vector<WexorPicaProcTexProgram> programs;
    std::vector<ProcTexCall> calls;
    for (const Case& c : cases) {
        // The index is taken before the push, so it names the slot that the next statement fills.
        // The twelve cases fit the shader's 16 programs; RunCalls reports a failure beyond that.
        calls.push_back(
            {.function = 2, .program = static_cast<std::uint32_t>(programs.size()), .arguments = c.arguments});
        programs.push_back(c.unit.Program());
    }
    const std::vector<Vec4> results = RunCalls(*runner, programs, calls);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(results[i][c], cases[i].expected[c], cases[i].tolerance) << cases[i].what << " channel " << c;
    }
}

// The procedural texture written out on the CPU, for the value tables and the noise. The noise hash is one
// text in both GLSL forms, so comparing the two forms cannot find a fault in it; this can.
namespace reference {

// Value-table lookup: bits 0-11 value, bits 12-23 signed difference to the next entry, both over 4095.
float Value(const std::array<std::uint32_t, 128>& table, float coord) {
    const float k = coord * 128.0f;
    // At coordinate 1, k is 128 but i stays 127, so the fraction is 1 and the result is the last
    // entry plus its whole difference.
    const float i = std::clamp(std::floor(k), 0.0f, 127.0f);
    const std::uint32_t raw = table[static_cast<std::size_t>(i)];
    const int difference = static_cast<int>((raw >> 12) & 0xFFFu) - ((raw & 0x800000u) != 0 ? 4096 : 0);
    const float value = static_cast<float>(raw & 0xFFFu) / 4095.0f;
    return std::clamp(value + static_cast<float>(difference) / 4095.0f * (k - i), 0.0f, 1.0f);
}

int Rand1(int v) {
    constexpr int kTable[16] = {0, 4, 10, 8, 4, 9, 7, 12, 5, 15, 13, 14, 11, 15, 2, 11};
    // Expects v >= 0, which Noise ensures by taking absolute values. v = 10 gives (1 + 2) x 3 = 9,
    // xor table entry 1, which is 4: 13. The table index repeats from v = 144, and the result
    // stays within 0 to 15.
    return (((v % 9 + 2) * 3) & 15) ^ kTable[(v / 9) & 15];
}

float Rand2(float x, float y) {
    constexpr int kTable[16] = {10, 2, 15, 8, 0, 7, 4, 5, 5, 13, 2, 6, 13, 9, 3, 14};
    const int u = Rand1(static_cast<int>(x));
    int v = Rand1(static_cast<int>(y));
    if ((u & 3) == 1) v += 4;
    v ^= (u & 1) * 6;
    // The mask brings v back to 0 to 15, and the xor with a table value below 16 keeps it there,
    // so the result lies in -1 to 1. For x = y = 0, u and v start at 6; v becomes 22 & 15 = 6,
    // then 6 xor 4 = 2, giving -1 + 4 / 15.
    v = (v + 10 + u) & 15;
    v ^= kTable[u];
    return -1.0f + static_cast<float>(v) * (2.0f / 15.0f);
}

float Mix(float a, float b, float t) {
    return a * (1.0f - t) + b * t;
}

// The noise coefficient at (x, y) with per-axis frequency and phase.
float Noise(const std::array<std::uint32_t, 128>& table, float x, float y, std::array<float, 2> frequency,
            std::array<float, 2> phase) {
    // The position in a grid of 9 cells per unit at frequency 1. x = 0.3 with phase 0.5 gives 7.2:
    // cell 7, fraction 0.2.
    const float gx = 9.0f * frequency[0] * std::abs(x + phase[0]);
    const float gy = 9.0f * frequency[1] * std::abs(y + phase[1]);
    const float px = std::floor(gx);
    const float py = std::floor(gy);
    const float fx = gx - px;
    const float fy = gy - py;
    // Each corner's random factor is multiplied by the sum of the signed distances from that
    // corner along both axes, which is why the other corners subtract 1, 1 and 2.
    const float g0 = Rand2(px, py) * (fx + fy);
    const float g1 = Rand2(px + 1, py) * (fx + fy - 1);
    const float g2 = Rand2(px, py + 1) * (fx + fy - 1);
    const float g3 = Rand2(px + 1, py + 1) * (fx + fy - 2);
    // The fractions go through the noise table before they blend the corners, so the table shapes
    // the transition between cells.
    const float xn = Value(table, fx);
    const float yn = Value(table, fy);
    return Mix(Mix(g0, g1, xn), Mix(g2, g3, xn), yn);
}

}  // namespace reference

// A unit that shows the colour-map value it reads: width 2 with linear filtering and offset 0 returns
// colour 0 (zero) plus the value times colour difference 0 (0x7F in every byte), so each colour channel is
// the colour-map value times 127 x 2/255. Clamp 1 on both axes, combiner u; with separate alpha over v
// the alpha is the alpha-map value itself. The colour-map value must stay below 1 (at 1 the filter reads
// colour 1, zero). Colour and alpha maps and the noise table are ramps whose value
// is coord x 4096 / 4095.
struct ProbeUnit {
    ProcTexSettings settings;
    WexorPicaProcTexLutState tables;

    ProbeUnit() {
        settings.width = 2;
        settings.filter = 1;
        settings.u_clamp = settings.v_clamp = 1;
        // Entry i holds 32i and the difference 32, which leads exactly to the next entry. The last
        // one would reach 4096 / 4095; the lookup clamps that to 1.
        for (std::uint32_t i = 0; i < 128; ++i)
            tables.noise[i] = tables.color_map[i] = tables.alpha_map[i] = 32 * i | 32u << 12;
        tables.color_difference[0] = 0x7F7F7F7F;
    }
    static float ColorChannel(float value) { return value * (127.0f * (2.0f / 255.0f)); }
};

TEST(PicaProcTexLavapipe, ValueTablesAndNoiseAgreeWithTheCpuReference) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    struct Case {
        std::string what;
        ProbeUnit unit;
        std::array<float, 2> at;
        Vec4 expected;
    };
    std::vector<Case> cases;

    // A difference field of 0x800 is -2048: from the value 4095 the lookup falls by 2048/4095 per entry.
    for (const float fraction : {0.25f, 0.5f, 0.875f}) {
        Case c{"difference 0x800 at fraction " + std::to_string(fraction), ProbeUnit{}, {(10 + fraction) / 128, 0}, {}};
        c.unit.tables.color_map.fill(0x800FFF);
        const float value = reference::Value(c.unit.tables.color_map, c.at[0]);
        // Checks the reference itself against the closed form before it serves as the expected
        // value: fraction 0.5 gives 1 - 0.25006, about 0.74994.
        EXPECT_NEAR(value, 1.0f - 2048.0f / 4095.0f * fraction, 1e-6f);
        // Without separate alpha the alpha channel follows the colour path too, so all four
        // channels are equal.
        c.expected.fill(ProbeUnit::ColorChannel(value));
        cases.push_back(c);
    }

    struct NoiseRow {
        std::array<float, 2> at;
        std::uint16_t frequency_u, frequency_v, phase_u, phase_v;  // 16-bit floats
        std::int16_t amplitude_u, amplitude_v;
    };
    const NoiseRow noise_rows[] = {
        {{0.3f, 0.45f}, 0x3C00, 0x3C00, 0x3800, 0x3800, 800, 700},      // frequency 1, phase 0.5
        {{0.6f, 0.2f}, 0x3D00, 0x3A00, 0x4000, 0x3000, 800, -700},      // 1.25, 0.75; phases 2 and 0.125
        {{0.55f, 0.41f}, 0x4200, 0x4200, 0x4580, 0x4A10, -800, 600},    // 3; phases 5.5 and 12.125
        {{0.47f, 0.53f}, 0x3555, 0x4B00, 0x5640, 0x0001, 750, -650},    // lattice past 144: the row index wraps
        {{1.37f, 2.61f}, 0x3C00, 0x3C00, 0x0000, 0x0000, 500, 500},     // coordinates above 1
        {{0.42f, 0.58f}, 0x3C00, 0x3C00, 0x3800, 0x3E00, 1000, -1000},  // fractions near 0.3 and 0.7
    };
    for (const NoiseRow& row : noise_rows) {
        Case c{"noise at " + std::to_string(row.at[0]) + "," + std::to_string(row.at[1]), ProbeUnit{}, row.at, {}};
        ProcTexSettings& s = c.unit.settings;
        s.noise = true;
        s.u_clamp = s.v_clamp = 2;  // fract: coordinates above 1 stay readable
        // Separate alpha lets one call show both axes: the colour carries the displaced u and the
        // alpha the displaced v.
        s.separate_alpha = true;
        s.alpha_combiner = 2;
        s.noise_frequency = row.frequency_u | std::uint32_t{row.frequency_v} << 16;
        // The cast to 16 bits comes first; a negative amplitude widened directly would set the
        // upper half and destroy the phase. -700 becomes 0xFD44.
        s.noise_u = static_cast<std::uint16_t>(row.amplitude_u) | std::uint32_t{row.phase_u} << 16;
        s.noise_v = static_cast<std::uint16_t>(row.amplitude_v) | std::uint32_t{row.phase_v} << 16;
        // Reads exponent 0 as normal, as the library is expected to: 0x0001 is (1 + 1/1024) x
        // 2^-15. The sign and exponent 31 get no special handling, and no row uses them for a
        // frequency or phase.
        const auto half = [](std::uint16_t raw) {
            const int exponent = (raw >> 10) & 31;
            const float mantissa = 1.0f + static_cast<float>(raw & 0x3FF) / 1024.0f;
            return (raw & 0x7FFF) == 0 ? 0.0f : std::ldexp(mantissa, exponent - 15);
        };
        const float noise =
            reference::Noise(c.unit.tables.noise, row.at[0], row.at[1], {half(row.frequency_u), half(row.frequency_v)},
                             {half(row.phase_u), half(row.phase_v)});
        const auto fract = [](float x) { return x - std::floor(x); };
        // The noise moves the coordinate first, and the absolute value and the fract clamp follow.
        // Amplitudes are parts of 4095, so 800 moves u by about 0.195 times the noise.
        const float u = fract(std::abs(row.at[0] + static_cast<float>(row.amplitude_u) / 4095.0f * noise));
        const float v = fract(std::abs(row.at[1] + static_cast<float>(row.amplitude_v) / 4095.0f * noise));
        const float color = ProbeUnit::ColorChannel(reference::Value(c.unit.tables.color_map, u));
        c.expected = {color, color, color, reference::Value(c.unit.tables.alpha_map, v)};
        cases.push_back(c);
    }

    std::vector<WexorPicaProcTexProgram> programs;
    std::vector<ProcTexCall> calls;
    for (const Case& c : cases) {
        calls.push_back({.function = 2,
                         .program = static_cast<std::uint32_t>(programs.size()),
                         .arguments = {c.at[0], c.at[1], 0.0f, 0.0f}});
        programs.push_back(BuildWexorPicaProcTexProgram(ProcTexPacket(c.unit.settings, c.unit.tables)));
    }
    const std::vector<Vec4> results = RunCalls(*runner, programs, calls);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(results[i][c], cases[i].expected[c], 1e-4f) << cases[i].what << " channel " << c;
    }
}

TEST(PicaProcTexLavapipe, EntryPointReturnsZeroWhileDisabledAndReadsTheUnitOtherwise) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    const HandUnit enabled;
    WexorPicaProcTexProgram disabled_program = enabled.Program();
    // This is the bit of register 0x080 that WriteProcTexRegisters sets from `enabled`. Both
    // programs are called at the same coordinates, so the bit alone accounts for the different
    // results.
    disabled_program.registers[0] &= ~(1u << 10);  // the tables stay: the entry point must not read them
    const std::array<float, 4> at = {EntryCoordinate(44), 0.0f, 0.0f, 0.0f};
    const std::vector<Vec4> results =
        RunCalls(*runner, {enabled.Program(), disabled_program},
                 {{.function = 3, .program = 0, .arguments = at}, {.function = 3, .program = 1, .arguments = at}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], enabled.Color(32 + 5));
    EXPECT_EQ(results[1], (Vec4{0.0f, 0.0f, 0.0f, 0.0f}));
}

OffscreenDraw GradientDraw() {
    OffscreenDraw draw;
    draw.width = 64;
    draw.height = 64;
    return draw;
}

// Counts the channels of two 64 x 64 images that differ by more than one step; reports the first ones.
int CountMismatches(const OffscreenImage& specialised, const OffscreenImage& parametric) {
    int mismatches = 0;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int expected = parametric.Byte(x, y, c);
                const int actual = specialised.Byte(x, y, c);
                // One step is allowed because two nearly equal floats can round to neighbouring
                // 8-bit values. The count goes on after the five reported channels.
                if (std::abs(expected - actual) > 1 && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": specialised " << actual
                                  << ", parametric " << expected;
                }
            }
        }
    }
    return mismatches;
}

bool IsUniform(const OffscreenImage& image) {
    // Compares bytes, not pixels: an image of all zeros is uniform, while one flat colour with
    // unequal channels is not. An empty image counts as uniform, and its first byte is then not
    // read.
    return std::all_of(image.pixels.begin(), image.pixels.end(), [&](std::byte b) { return b == image.pixels[0]; });
}

TEST(PicaProcTexLavapipe, SpecialisedSamplerAgreesWithTheParametricLibrary) {
    WEXOR_REQUIRE_LAVAPIPE("pica_proctex_lavapipe_specialised");
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    OffscreenDraw parametric = GradientDraw();
    // Compiled once, since the configurations reach this shader only through its uniform data; the
    // specialised text differs per configuration and is compiled in the loop.
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(ProcTexParametricFragmentShader(), vulkan::ShaderStage::Fragment,
                                             "proctex_parametric.frag", &parametric.fragment_spirv));
    const WexorPicaProcTexLutState tables = RandomProcTexTables(21);
    const std::vector<ProcTexSettings> sweep = ProcTexConfigurationSweep();
    int uniform_images = 0;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        SCOPED_TRACE("configuration " + std::to_string(i));
        const WexorPicaDrawPacket packet = ProcTexPacket(sweep[i], tables);
        std::string sampler;
        std::string error;
        ASSERT_TRUE(GenerateWexorPicaProceduralTextureSampler(packet, sampler, &error)) << error;
        ProcTexStorageSampler storage;
        ASSERT_TRUE(MoveProcTexTablesToStorage(sampler, storage, error)) << error;
        OffscreenDraw specialised = GradientDraw();
        specialised.storage_data = storage.tables;
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(ProcTexSpecialisedFragmentShader(storage.text),
                                                 vulkan::ShaderStage::Fragment, "proctex_specialised.frag",
                                                 &specialised.fragment_spirv));
        // AppendBytes only adds, so the previous configuration's program has to be removed first.
        parametric.uniform_data.clear();
        AppendBytes(parametric.uniform_data, BuildWexorPicaProcTexProgram(packet));

        OffscreenImage expected;
        OffscreenImage actual;
        ASSERT_TRUE(runner->Draw(parametric, expected, &error)) << error;
        ASSERT_TRUE(runner->Draw(specialised, actual, &error)) << error;
        // Not fatal, so later configurations are still compared; a failure to generate, compile or
        // draw ends the test.
        EXPECT_EQ(CountMismatches(actual, expected), 0);
        if (IsUniform(expected)) ++uniform_images;
    }
    // A comparison of blank images would prove nothing.
    EXPECT_LT(uniform_images, 3);
}

}  // namespace
}  // namespace wexor::test
