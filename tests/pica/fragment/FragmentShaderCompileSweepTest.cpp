// Every fragment shader the generator accepts compiles with shaderc and passes spirv-val, and every
// refusal is one of the generator's messages: over a combinatorial table of combiner, fog, alpha-test,
// output, texture-0, lighting and procedural settings in both modes and purposes, and over seeded random
// register files. Distinct texts are compiled once; the parametric family is compiled by its own test.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderCorpus.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/fragment/FragmentShaderRefusals.h"
#include "tests/pica/fragment/ParametricShaderFamily.h"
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

TEST(WexorPicaFragmentShaderSweep, ParametricFamilyCompiles) {
    for (const ParametricFamilyMember& member : ParametricShaderFamily())
        EXPECT_TRUE(CompilesToValidSpirv(member.shader->source, ShaderStage::Fragment, member.label + ".frag"));
}

TEST(WexorPicaFragmentShaderSweep, CombinatorialSettingsCompileOrCarryAKnownRefusal) {
    FragmentSweep sweep;
    for (unsigned i = 0; i < kCombinatorialFragmentDraws; ++i) {
        const auto packet = std::make_unique<WexorPicaDrawPacket>(CombinatorialDraw(i).Packet());
        EXPECT_TRUE(sweep.Run(*packet, "fragment_combinatorial_" + std::to_string(i))) << "case " << i;
    }
    EXPECT_GT(sweep.Compiled(), 40u);
    EXPECT_GT(sweep.Refused(), 0);
}

TEST(WexorPicaFragmentShaderSweep, RandomRegisterFilesCompileOrCarryAKnownRefusal) {
    FragmentSweep sweep;
    int decoded = 0;
    for (std::uint32_t seed = 1; seed <= kRandomFragmentRegisterFiles; ++seed) {
        decoded += sweep.Run(*RandomFragmentPacket(seed), "fragment_random_" + std::to_string(seed)) ? 1 : 0;
    }
    EXPECT_GT(decoded, 90);
    EXPECT_GT(sweep.Compiled(), 60u);
}

}  // namespace
