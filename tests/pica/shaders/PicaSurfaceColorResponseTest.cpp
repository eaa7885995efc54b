/*
 * Starts each case from one combiner program that DecodePicaSurfaceColorResponse accepts, alters a
 * few register words, and expects either packed scale codes or nothing. Cases that keep a value
 * show which changes the decoder tolerates, and the others show that a single departing stage
 * rejects the whole program. The last test fixes how many registers must be present.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/pica/shaders/PicaSurfaceColorResponse.h"
#include "tests/pica/shaders/TevStageWords.h"

namespace {

using namespace wexor::test;
using Frelk::RendererDuomar::DecodePicaSurfaceColorResponse;

using Registers = std::array<std::uint32_t, 0x300>;

// Stage 0 modulates texture 0 by the primary colour with scale code 1 (2x); the rest pass through.
Registers ModulatedTexture() {
    Registers r{};
    WriteTevStage(r, 0, {TevSources(3, 0, 0, 3, 0, 0), 0, TevPair(1, 1), TevPair(1, 0)});
    for (int stage = 1; stage < 6; ++stage) {
        WriteTevStage(r, stage, kTevPassThrough);
    }
    return r;
}

TEST(PicaSurfaceColorResponse, RecognisesTheModulatedTextureProgramOnly) {
    struct Case {
        const char* name;
        std::function<void(Registers&)> change;
        std::optional<std::uint32_t> expected;
    };
    // Each stage's colour scale code takes two bits, stage 0 lowest: codes 2, 1 and 2 in stages 0,
    // 1 and 5 give 2 + 4 + 2048 = 2054. Stages 0 to 3 start at 0xC0, 0xC8, 0xD0 and 0xD8, but
    // stages 4 and 5 at 0xF0 and 0xF8. Within a stage, sources are at offset 0, modifiers at 1,
    // combiners at 2 and scales at 4.
    const Case cases[] = {
        {"texture times primary, scale 1", [](Registers&) {}, 1},
        {"primary times texture", [](Registers& r) { r[0xC0] = TevSources(0, 3, 0, 0, 3, 0); }, 1},
        {"scales of every stage", [](Registers& r) { r[0xC4] = 2, r[0xCC] = 1, r[0xFC] = 2; }, 2 | 1 << 2 | 2 << 10},
        {"alpha fields are not examined",
         [](Registers& r) { r[0xC0] |= 0x0FFF0000, r[0xC1] |= 0xFFF000, r[0xC2] |= 0x000F0000, r[0xC4] |= 3 << 16; },
         1},
        {"stage 0 scale 3", [](Registers& r) { r[0xC4] = 3; }, std::nullopt},
        {"stage 5 scale 3", [](Registers& r) { r[0xFC] = 3; }, std::nullopt},
        {"stage 0 adds", [](Registers& r) { r[0xC2] = TevPair(2, 1); }, std::nullopt},
        {"stage 0 inverts the texture", [](Registers& r) { r[0xC1] = 1; }, std::nullopt},
        {"stage 0 reads texture 1", [](Registers& r) { r[0xC0] = TevSources(4, 0, 0, 4, 0, 0); }, std::nullopt},
        {"stage 3 reads a constant", [](Registers& r) { r[0xD8] = TevSources(14, 0, 0, 15, 0, 0); }, std::nullopt},
        {"stage 2 modulates", [](Registers& r) { r[0xD2] = TevPair(1, 0); }, std::nullopt},
        {"stage 4 takes the previous alpha as colour", [](Registers& r) { r[0xF1] = 2; }, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one case's change out of the next.
        Registers r = ModulatedTexture();
        c.change(r);
        EXPECT_EQ(DecodePicaSurfaceColorResponse(r), c.expected) << c.name;
    }
}

TEST(PicaSurfaceColorResponse, ShortRegisterFileGivesNothing) {
    const Registers r = ModulatedTexture();
    // 253 words reach index 0xFC, the scale word of stage 5; one word fewer cuts it off.
    EXPECT_EQ(DecodePicaSurfaceColorResponse(std::span(r).first(253)), 1u);
    EXPECT_EQ(DecodePicaSurfaceColorResponse(std::span(r).first(252)), std::nullopt);
}

}  // namespace
