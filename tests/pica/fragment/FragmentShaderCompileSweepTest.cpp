// Every fragment shader the generator accepts compiles with shaderc and passes spirv-val, and every
// refusal is one of the generator's messages: over a combinatorial table of combiner, fog, alpha-test,
// output, texture-0, lighting and procedural settings in both modes and purposes, and over seeded random
// register files. Distinct texts are compiled once; the parametric family is compiled by its own test.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>

#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/fragment/FragmentShaderRefusals.h"
#include "tests/pica/fragment/ParametricShaderFamily.h"
#include "tests/pica/lighting/RandomLightingStates.h"
#include "tests/pica/proctex/ProcTexFixture.h"
#include "tests/pica/shaders/TevRandomPrograms.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

constexpr std::size_t kFamilySize = 12;

class FragmentSweep {
public:
    // Generates `packet` in both modes and purposes; false when the draw does not decode.
    bool Run(const WexorPicaDrawPacket& packet, const std::string& label) {
        WexorPicaDecodedDrawState decoded;
        if (!DecodeWexorPicaDrawState(packet, decoded)) return false;
        for (WexorPicaTevMode mode : {WexorPicaTevMode::Specialized, WexorPicaTevMode::Parametric}) {
            for (WexorPicaShaderBuildPurpose purpose :
                 {WexorPicaShaderBuildPurpose::Draw, WexorPicaShaderBuildPurpose::RegisterOnly}) {
                std::string error;
                if (!GenerateWexorPicaFragmentShader(packet, decoded, *shader_, &error, purpose, mode)) {
                    ++refused_;
                    EXPECT_TRUE(IsFragmentShaderRefusal(error)) << label << ": " << error;
                    continue;
                }
                if (!compiled_.insert(shader_->source_identity.source_id).second) continue;
                EXPECT_TRUE(CompilesToValidSpirv(shader_->source, ShaderStage::Fragment, label + ".frag"));
            }
        }
        return true;
    }
    std::size_t Compiled() const { return compiled_.size() - kFamilySize; }
    int Refused() const { return refused_; }

private:
    std::unique_ptr<WexorPicaGeneratedFragmentShader> shader_ = std::make_unique<WexorPicaGeneratedFragmentShader>();
    std::set<std::uint64_t> compiled_ = ParametricShaderFamilyIds();
    int refused_ = 0;
};

// One combinatorial case: every axis steps through its values at its own rate, so that each value of
// each axis appears and the axes meet in many pairings.
FragmentShaderDraw CombinatorialDraw(unsigned i) {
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

TEST(WexorPicaFragmentShaderSweep, ParametricFamilyCompiles) {
    for (const ParametricFamilyMember& member : ParametricShaderFamily())
        EXPECT_TRUE(CompilesToValidSpirv(member.shader->source, ShaderStage::Fragment, member.label + ".frag"));
}

TEST(WexorPicaFragmentShaderSweep, CombinatorialSettingsCompileOrCarryAKnownRefusal) {
    FragmentSweep sweep;
    for (unsigned i = 0; i < 48; ++i) {
        const auto packet = std::make_unique<WexorPicaDrawPacket>(CombinatorialDraw(i).Packet());
        EXPECT_TRUE(sweep.Run(*packet, "fragment_combinatorial_" + std::to_string(i))) << "case " << i;
    }
    EXPECT_GT(sweep.Compiled(), 40u);
    EXPECT_GT(sweep.Refused(), 0);
}

// Random fragment registers over a valid target: combiner words from the supported values, fog, alpha
// test, texture enables and types, output mode, lighting and the procedural unit, and in one file out of
// four a fragment register overwritten with any word.
TEST(WexorPicaFragmentShaderSweep, RandomRegisterFilesCompileOrCarryAKnownRefusal) {
    const std::vector<ProcTexSettings> proctex = ProcTexConfigurationSweep();
    FragmentSweep sweep;
    int decoded = 0;
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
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
        decoded += sweep.Run(*packet, "fragment_random_" + std::to_string(seed)) ? 1 : 0;
    }
    EXPECT_GT(decoded, 90);
    EXPECT_GT(sweep.Compiled(), 60u);
}

}  // namespace
