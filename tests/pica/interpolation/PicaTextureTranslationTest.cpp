// The scroll interpolation on hand-made descriptions: the paired value's step joins the uniform's own,
// both signs, the largest period among the referring entries, and every disagreement that leaves the
// component at its linear value.

#include "runtime/pica/interpolation/PicaTextureTranslation.h"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::InterpolatePicaTextureTranslations;
using Frelk::RendererDuomar::PicaTextureTranslation;
using Frelk::RendererDuomar::PicaTextureTranslations;

// The scrolled component: vector 10's w goes from 0.1 to 0.6; the output holds its linear middle.
constexpr float kFrom = 0.1f;
constexpr float kTo = 0.6f;
constexpr float kLinear = 0.35f;

PicaTextureTranslation Entry(double value, float sign = 1.0f, std::uint8_t wrap = 1) {
    PicaTextureTranslation entry;
    entry.uniform = 10;
    entry.component = 3;
    entry.coordinate = 0;
    entry.mode = 3;
    entry.wrap = wrap;
    entry.sign = sign;
    entry.value = value;
    return entry;
}

TEST(PicaTextureTranslation, ScrollsTheShortWayOnlyWhenEveryReferringEntryAgrees) {
    struct Row {
        const char* name;
        PicaTextureTranslations previous;
        PicaTextureTranslations current;
        float t;
        float expected;
    };
    // A paired step of 0.3 and the uniform's own 0.5 total 0.8, which around a period of 1 is -0.2: the
    // middle moves by half of 0.5 - 1.0 from 0.1.
    constexpr float kShort = kFrom + 0.5f * (0.5f - 1.0f);
    const PicaTextureTranslation none;
    const std::vector<Row> rows = {
        {"a step of +0.3", {Entry(0.0)}, {Entry(0.3)}, 0.5f, kShort},
        {"the same step under the negative sign", {Entry(0.0, -1.0f)}, {Entry(-0.3, -1.0f)}, 0.5f, kShort},
        {"only the current description refers", {none}, {Entry(0.3)}, 0.5f, kLinear},
        {"two positions with different steps",
         {Entry(0.0), none, Entry(0.0)},
         {Entry(0.3), none, Entry(0.1)},
         0.5f,
         kLinear},
        {"two positions, the larger period 2 holds 0.8",
         {Entry(0.0), none, Entry(0.0, 1.0f, 2)},
         {Entry(0.3), none, Entry(0.3, 1.0f, 2)},
         0.5f,
         kLinear},
        {"no wrap", {Entry(0.0, 1.0f, 0)}, {Entry(0.3, 1.0f, 0)}, 0.5f, kLinear},
        {"signs that disagree", {Entry(0.0)}, {Entry(0.3, -1.0f)}, 0.5f, kLinear},
        {"a non-finite value", {Entry(NAN)}, {Entry(0.3)}, 0.5f, kLinear},
        {"at the previous frame", {Entry(0.0)}, {Entry(0.3)}, 0.0f, kLinear},
        {"at the current frame", {Entry(0.0)}, {Entry(0.3)}, 1.0f, kLinear},
    };
    for (const Row& row : rows) {
        std::vector<std::array<float, 4>> previous(96, {0.0f, 0.0f, 0.0f, 0.0f});
        std::vector<std::array<float, 4>> current = previous;
        previous[10][3] = kFrom;
        current[10][3] = kTo;
        std::vector<std::array<float, 4>> output = current;
        output[10][3] = kLinear;
        InterpolatePicaTextureTranslations(previous, current, row.previous, row.current, output, row.t);
        EXPECT_FLOAT_EQ(output[10][3], row.expected) << row.name;
        for (std::size_t v = 0; v < output.size(); ++v) {
            for (std::size_t k = 0; k < 4; ++k) {
                if (v != 10 || k != 3) {
                    EXPECT_EQ(output[v][k], current[v][k]) << row.name << " touched " << v << "." << k;
                }
            }
        }
    }
}

// Uniform spans of different sizes, or an output shorter than them, leave everything alone.
TEST(PicaTextureTranslation, SpansThatDisagreeChangeNothing) {
    const std::vector<std::array<float, 4>> previous(96, {0.0f, 0.0f, 0.0f, kFrom});
    const std::vector<std::array<float, 4>> current(95, {0.0f, 0.0f, 0.0f, kTo});
    std::vector<std::array<float, 4>> output(96, {0.0f, 0.0f, 0.0f, kLinear});
    InterpolatePicaTextureTranslations(previous, current, {Entry(0.0)}, {Entry(0.3)}, output, 0.5f);
    EXPECT_EQ(output[10][3], kLinear);
    const std::vector<std::array<float, 4>> same(96, {0.0f, 0.0f, 0.0f, kTo});
    std::vector<std::array<float, 4>> shortOutput(95, {0.0f, 0.0f, 0.0f, kLinear});
    InterpolatePicaTextureTranslations(previous, same, {Entry(0.0)}, {Entry(0.3)}, shortOutput, 0.5f);
    EXPECT_EQ(shortOutput[10][3], kLinear);
}

}  // namespace
}  // namespace wexor::test
