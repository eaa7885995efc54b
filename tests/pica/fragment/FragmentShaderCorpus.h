#pragma once

// The fragment shaders the generator tests sweep: a combinatorial table of combiner, fog, alpha-test,
// output, texture-0, lighting and procedural settings, and seeded random register files over a valid
// target. Shared by the compile sweep and by the hook analysis's contract test, which compares the
// analysis with the generator's own layout over the same texts.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/lighting/RandomLightingStates.h"
#include "tests/pica/proctex/ProcTexFixture.h"
#include "tests/pica/shaders/TevRandomPrograms.h"

namespace wexor::test {

inline constexpr unsigned kCombinatorialFragmentDraws = 48;
inline constexpr std::uint32_t kRandomFragmentRegisterFiles = 120;  // seeds 1 to 120

// One combinatorial case: every axis steps through its values at its own rate, so that each value of
// each axis appears and the axes meet in many pairings.
inline FragmentShaderDraw CombinatorialDraw(unsigned i) {
    static constexpr std::uint32_t kSources[] = {0, 1, 2, 3, 4, 5, 6, 13, 14, 15};
    static constexpr std::uint32_t kColorModifiers[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
    static constexpr std::uint32_t kAlphaOperations[] = {0, 1, 2, 3, 4, 5, 8, 9};
    static constexpr unsigned kTexture0Types[] = {0, 2, 3, 5};
    const std::vector<ProcTexSettings> proctex = ProcTexConfigurationSweep();
    FragmentShaderDraw draw(i % 3 == 0 ? PicaRegisterStateBuilder{} : LightingRandom(i).Registers());
    for (int stage = 0; stage < 6; ++stage) {
        const unsigned slot = i * 6 + stage;
        auto source = [&](unsigned j) { return kSources[(slot * 3 + j * 7) % 10]; };
        auto modifier = [&](unsigned j) { return kColorModifiers[(slot + j * 3) % 10]; };
        draw.Stage(stage,
                   {TevSources(source(0), source(1), source(2), source(3), source(4), source(5)),
                    TevModifiers(modifier(0), modifier(1), modifier(2), slot % 8, (slot + 3) % 8, (slot + 5) % 8),
                    TevPair(slot % 10, kAlphaOperations[slot % 8]), TevPair(slot % 4, (slot / 4) % 4)});
    }
    draw.Registers().SetBits(0x0E0, 8, 8, i * 37);  // buffer updates
    draw.Fog(i % 3 == 0 ? 0 : 5, i % 3 == 2).AlphaTest(i % 2 == 1, (i / 2) % 8, i * 29 % 256);
    draw.Texture(0, (i / 4) % 2 == 0).Texture0Type(kTexture0Types[i % 4]);
    draw.Texture(1, i % 3 != 1).Texture(2, i % 5 != 2);
    draw.Registers().SetTexture2UsesCoordinate1(i % 2 == 0);
    if (i % 7 == 3) draw.ShadowOutput();
    if (i % 9 == 4) draw.RasterDepth();
    if (i % 5 == 0) WriteProcTexRegisters(draw.Registers(), proctex[i % proctex.size()]);
    // A few refused settings among them.
    if (i % 17 == 5) draw.Stage(i % 6, {TevSources(9, 0, 0, 0, 0, 0), 0, 0, 0});
    if (i % 19 == 7) draw.Fog(7, false);
    return draw;
}

// Random fragment registers over a valid target: combiner words from the supported values, fog, alpha
// test, texture enables and types, output mode, lighting and the procedural unit, and in one file out of
// four a fragment register overwritten with any word.
inline std::unique_ptr<WexorNativeGame::WexorPicaDrawPacket> RandomFragmentPacket(std::uint32_t seed) {
    using namespace WexorNativeGame;
    const std::vector<ProcTexSettings> proctex = ProcTexConfigurationSweep();
    TevRandom random(seed);
    FragmentShaderDraw draw(random.Pick(2) == 0 ? PicaRegisterStateBuilder{} : LightingRandom(seed).Registers());
    if (random.Pick(4) == 0) WriteProcTexRegisters(draw.Registers(), proctex[random.Pick(proctex.size())]);
    auto packet = std::make_unique<WexorPicaDrawPacket>(draw.Packet());
    auto& r = packet->registers;
    random.WriteSupportedStages(r);
    r[0x0E0] = (r[0x0E0] & ~7u) | (random.Pick(4) == 0 ? random.Pick(8) : 5 * random.Pick(2));
    r[0x080] = (r[0x080] & ~0x2007u) | (random.Word() & 0x2007u);
    r[0x083] = random.Word() & 0x70000000u;
    r[0x104] = random.Word();
    r[0x100] = (r[0x100] & ~3u) | (random.Pick(3) == 0 ? 3u : 0u);
    if (random.Pick(4) == 0) r[0x080 + random.Pick(0x180)] = random.Word();
    return packet;
}

}  // namespace wexor::test
