// The analysis against the generator's typed layout over the generator's own corpus (the compile
// sweep's combinatorial draws and random register files, both modes, and the parametric family): where
// the two place hooks alike they agree; where they place them differently the difference is exactly the
// known one; and both layouts are valid for their text. Consumers must not assume the two are equal, so
// this test pins each difference rather than hiding it.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/pica/fragment/FragmentShaderCorpus.h"
#include "tests/pica/fragment/ParametricShaderFamily.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
using Frelk::RendererDuomar::kPicaShaderHookAbsent;
using Frelk::RendererDuomar::PicaShaderHookFeature;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaShaderHookPoint;
using Frelk::RendererDuomar::PicaTextureSamplingKind;
using Frelk::Wexor::AnalyzePicaFragmentShaderHooks;
using F = PicaShaderHookFeature;

// The bits whose presence the text itself shows: identifiers and declarations.
constexpr std::uint32_t kTextBits = F::UsesNormalQuaternion | F::WritesColorAtLocation0 | F::UsesSecondaryColor |
                                    F::UsesPrimaryColor | F::UsesView | F::UsesCombinerOutput | F::UsesNormal |
                                    F::HasFog;

struct ContractSweep {
    int compared = 0;
    int parametric = 0;
    int with_written_depth = 0;
    int with_shadow_output = 0;
    int with_sampled_units = 0;
    std::set<std::uint64_t> seen;

    void Compare(const WexorPicaGeneratedFragmentShader& shader, bool lighting, bool parametric_text,
                 const std::string& label) {
        if (!seen.insert(shader.source_identity.source_id).second) return;
        ++compared;
        parametric += parametric_text ? 1 : 0;
        const std::string_view text = shader.source;
        const PicaShaderHookLayout typed = WexorPicaFragmentShaderHookLayout(shader);
        const PicaShaderHookLayout analysed = AnalyzePicaFragmentShaderHooks(text);
        SCOPED_TRACE(label);
        EXPECT_TRUE(typed.ValidFor(text));
        EXPECT_TRUE(analysed.ValidFor(text));
        EXPECT_EQ(typed.source_length, analysed.source_length);
        EXPECT_EQ(typed.outputs, analysed.outputs);

        // Equal hooks.
        for (PicaShaderHookPoint point : {PicaShaderHookPoint::MainDeclaration, PicaShaderHookPoint::DepthEpilogue,
                                          PicaShaderHookPoint::MainBodyEnd})
            EXPECT_EQ(typed.Hook(point), analysed.Hook(point)) << static_cast<int>(point);
        EXPECT_NE(analysed.Hook(PicaShaderHookPoint::DepthEpilogue), kPicaShaderHookAbsent);
        // The typed body and lighting extension begin after the line break that ends their line.
        for (PicaShaderHookPoint point : {PicaShaderHookPoint::MainBodyBegin, PicaShaderHookPoint::LightingExtension}) {
            ASSERT_NE(analysed.Hook(point), kPicaShaderHookAbsent);
            EXPECT_EQ(typed.Hook(point), analysed.Hook(point) + 1) << static_cast<int>(point);
            EXPECT_EQ(text[analysed.Hook(point)], '\n');
        }
        // The typed colour write lies before the depth write or the shadow-map write; the analysed one
        // is the "pica_color =" line, which the shadow-map write ends with.
        const std::uint64_t typed_write = typed.Hook(PicaShaderHookPoint::ColorWrite);
        const std::uint64_t analysed_write = analysed.Hook(PicaShaderHookPoint::ColorWrite);
        ASSERT_NE(analysed_write, kPicaShaderHookAbsent);
        ASSERT_LE(typed_write, analysed_write);
        const std::string_view between = text.substr(typed_write, analysed_write - typed_write);
        if (between.find("    uint pica_shadow_depth =") == 0) {
            ++with_shadow_output;
            EXPECT_EQ(text.substr(analysed_write), "    pica_color = vec4(0.0);\n}\n");
        } else if (!between.empty()) {
            ++with_written_depth;
            EXPECT_EQ(between, "    gl_FragDepth = pica_depth;\n");
        }
        EXPECT_EQ(analysed.Hook(PicaShaderHookPoint::CombinerEnd), kPicaShaderHookAbsent);
        EXPECT_NE(typed.Hook(PicaShaderHookPoint::CombinerEnd), kPicaShaderHookAbsent);

        // Features the text shows agree; the others follow the draw.
        EXPECT_EQ(typed.features & kTextBits, analysed.features & kTextBits);
        EXPECT_EQ(typed.Has(F::UsesNormal), lighting);
        EXPECT_EQ(typed.Has(F::MaterialToonPoint), lighting);
        EXPECT_EQ(typed.Has(F::LightingExtensionPoint), !lighting);
        EXPECT_FALSE(analysed.Has(F::MaterialToonPoint));  // the generator never writes the toon marker
        EXPECT_TRUE(analysed.Has(F::LightingExtensionPoint));
        // The typed bits follow the combiner's sources. A specialised text names the rounded primary colour
        // again exactly when the combiner reads it; the secondary colour also occurs where the lighting
        // writes it, so the analysis may see it read where the combiner does not. The parametric combiner
        // names every source.
        if (parametric_text) {
            EXPECT_TRUE(analysed.Has(F::ReadsRoundedPrimaryColor));
            EXPECT_TRUE(analysed.Has(F::SecondaryColorFeedsSpecular));
        } else {
            EXPECT_EQ(typed.Has(F::ReadsRoundedPrimaryColor), analysed.Has(F::ReadsRoundedPrimaryColor));
            if (typed.Has(F::SecondaryColorFeedsSpecular)) EXPECT_TRUE(analysed.Has(F::SecondaryColorFeedsSpecular));
        }

        // Sampling: the specialised text samples inline where the analysis sees it; the parametric one
        // samples through helper functions outside main.
        if (parametric_text) {
            EXPECT_EQ(analysed.sampled_units, 0u);
        } else {
            EXPECT_EQ(analysed.sampled_units & ~typed.sampled_units, 0u);
            for (int unit = 0; unit < 3; ++unit) {
                if ((analysed.sampled_units & (1u << unit)) == 0) continue;
                EXPECT_EQ(analysed.samplers[unit], typed.samplers[unit]) << "unit " << unit;
            }
            // A shadow texture is typed only.
            if (typed.samplers[0].kind == PicaTextureSamplingKind::Shadow2D) EXPECT_EQ(analysed.sampled_units & 1u, 0u);
        }
        with_sampled_units += analysed.sampled_units != 0 ? 1 : 0;
    }

    void Run(const WexorPicaDrawPacket& packet, const std::string& label) {
        WexorPicaDecodedDrawState decoded;
        if (!DecodeWexorPicaDrawState(packet, decoded)) return;
        for (WexorPicaTevMode mode : {WexorPicaTevMode::Specialized, WexorPicaTevMode::Parametric}) {
            auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
            if (!GenerateWexorPicaFragmentShader(packet, decoded, *shader, nullptr, WexorPicaShaderBuildPurpose::Draw,
                                                 mode))
                continue;
            Compare(*shader, WexorPicaFragmentLightingEnabled(packet), mode == WexorPicaTevMode::Parametric,
                    label + (mode == WexorPicaTevMode::Parametric ? " parametric" : " specialised"));
        }
    }
};

TEST(PicaFragmentHookContract, AnalysisAgreesWithTheTypedLayoutOverTheCorpus) {
    ContractSweep sweep;
    for (const ParametricFamilyMember& member : ParametricShaderFamily()) {
        const bool lighting = (member.shader->feature_flags & kWexorPicaFragmentFeatureLighting) != 0;
        sweep.Compare(*member.shader, lighting, true, member.label);
    }
    for (unsigned i = 0; i < kCombinatorialFragmentDraws; ++i)
        sweep.Run(CombinatorialDraw(i).Packet(), "combinatorial " + std::to_string(i));
    for (std::uint32_t seed = 1; seed <= kRandomFragmentRegisterFiles; ++seed)
        sweep.Run(*RandomFragmentPacket(seed), "random " + std::to_string(seed));
    // The corpus reaches every relation above.
    EXPECT_GT(sweep.compared, 100);
    EXPECT_GE(sweep.parametric, 12);  // parametric texts form a small family
    EXPECT_GT(sweep.with_written_depth, 0);
    EXPECT_GT(sweep.with_shadow_output, 0);
    EXPECT_GT(sweep.with_sampled_units, 10);
}

}  // namespace
