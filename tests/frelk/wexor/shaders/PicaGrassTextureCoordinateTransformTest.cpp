// The grass texture-coordinate transform: for the game-idiom program (layout path) and for the text idiom
// (text path), the decoded transform applied to the attribute equals, on lavapipe, the coordinate the
// generated vertex shader outputs as the fragment shader samples it (V flipped); the eligibility rows of
// both paths; the names; applying and versioning.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "frelk/wexor/shaders/PicaGrassTextureCoordinateTransform.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "runtime/pica/shaders/PicaAffineUv.h"
#include "runtime/pica/shaders/VertexProgramDecompiler.h"
#include "tests/frelk/wexor/shaders/support/VertexVariantCorpus.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Wexor;
using namespace wexor::test;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using E = PicaGrassTextureCoordinateEligibility;
using Vec4 = std::array<float, 4>;

// The text idiom: u and v of input `attribute` scaled by c91.x, the offset c93.y in z and w, the rows c10
// and c11, the result moved to texture coordinate 0.
VertexProgramAssembler IdiomProgram(std::uint32_t attribute) {
    VertexProgramAssembler p;
    p.Arith(VertexOp::MOV, Out(0), In(0));
    // The multiply writes x and y and the next move fills z and w, so with scale s and offset a
    // temporary 10 holds (s*u, s*v, a, a). A dot product with a row (r0, r1, r2, r3) then gives
    // r0*s*u + r1*s*v + (r2 + r3)*a, which is why the last two elements of a row end up added
    // together in the decoded translation.
    p.Arith(VertexOp::MUL, TmpDst(10).Mask("xy"), Uni(91).Swizzle("xxxx"), In(attribute));
    p.Arith(VertexOp::MOV, TmpDst(10).Mask("zw"), Uni(93).Swizzle("yyyy"));
    p.Arith(VertexOp::DP4, TmpDst(3).Mask("x"), Uni(10), Tmp(10));
    p.Arith(VertexOp::DP4, TmpDst(3).Mask("y"), Uni(11), Tmp(10));
    p.Arith(VertexOp::MOV, Out(2).Mask("xy"), Tmp(3).Swizzle("xyyy"));
    p.End();
    return p;
}

// A shader of the idiom program in the translator's plain arithmetic (products without the multiplication
// guard), whose lines the text idiom names: the generated text with its program translated again
// unguarded. Both compute the same for finite values.
struct IdiomShader {
    // The shader source exactly as the generator emits it; the decoder refuses this text.
    std::string guarded;
    // The same source with its program body swapped for the unguarded translation; the text path
    // accepts this one.
    std::string plain;
};

IdiomShader IdiomShaderOf(std::uint32_t attribute) {
    const VertexProgramAssembler program = IdiomProgram(attribute);
    VertexShaderDraw draw(program);
    // Register 2 maps x and y to semantics 12 and 13. Its z and w carry no semantic, matching the
    // program, which writes just the xy of that register.
    draw.Outputs({{0, {0, 1, 2, 3}}, {2, {12, 13, kNoSemantic, kNoSemantic}}});
    const VertexShaderBuild build = draw.Generate();
    EXPECT_TRUE(build.ok) << build.error;
    // Both translations share program words, descriptors, entry point 0 and register names, and
    // differ in the guard flag alone. The guarded result can therefore be found verbatim inside
    // the generated source and exchanged for the unguarded one.
    const auto translate = [&](bool guarded) {
        return Pica::Shader::Generator::GLSL::DecompileProgram(
            nihstro::ProgramWords(program.Program()), nihstro::ProgramWords(program.Descriptors()), 0,
            WexorNativeGame::InputRegisterName, WexorNativeGame::OutputRegisterName, guarded);
    };
    std::string plain = build.shader.source;
    const std::string guarded_program = translate(true);
    const std::size_t at = plain.find(guarded_program);
    EXPECT_NE(at, std::string::npos);
    // The check above records a failure without leaving the function, and replacing at npos would
    // throw std::out_of_range, so the replacement needs this condition. Without a match, plain
    // stays equal to the guarded text.
    if (at != std::string::npos) plain.replace(at, guarded_program.size(), translate(false));
    return {build.shader.source, plain};
}

// Uniforms under which the text idiom applies: booleans 1 and 6, candidate 0 selected by f[89].x = 0, mode
// f[92].x apart from f[95].x and .y, scale f[91].x, offset f[93].y, rows f[10] and f[11].
VertexUniformImage IdiomUniforms(float scale = 0.5f) {
    // The rows, the default scale 0.5 and the offset 0.375 are sums of a few powers of two, so the
    // products and sums of the transform come out exact in float. That is what lets the decoded
    // result be compared bit by bit. Mode 3 differs from both references, 1 and 2.
    VertexUniformImage image;
    image.Booleans((1u << 1) | (1u << 6))
        .F(10, {0.75f, 0.25f, 0.125f, 0.5f})
        .F(11, {-0.5f, 1.25f, 0.25f, -0.125f})
        .F(89, {0, 0, 0, 0})
        .F(91, {scale, 0, 0, 0})
        .F(92, {3, 0, 0, 0})
        .F(93, {0, 0.375f, 0, 0})
        .F(95, {1, 2, 0, 0});
    return image;
}

// Uniforms of the game-idiom program (its texture-coordinate layout) that select route 0 (input 4,
// scale c19.x, boolean 6) through coordinate code boolean 5; identity position matrices with the rigid
// chain (boolean 0).
VertexUniformImage GameUniforms(float scale = 0.5f) {
    // The rows in f[12] and f[13], the scale and the offset 0.375 in f[24].w repeat the numbers of
    // IdiomUniforms at other registers, so both paths must decode to one and the same transform.
    // Change a value here and its counterpart there together.
    VertexUniformImage image;
    image.Booleans((1u << 0) | (1u << 5) | (1u << 6))
        .Rows(0, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}})
        .Rows(4, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 3)
        .Rows(20, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 3)
        .F(12, {0.75f, 0.25f, 0.125f, 0.5f})
        .F(13, {-0.5f, 1.25f, 0.25f, -0.125f})
        .F(15, {0, 5, 0, 0})      // mode
        .F(16, {0, 0, 1, 2})      // procedural references
        .F(17, {0, 0, 0, 0})      // selector
        .F(18, {0, 1, 0, 0})      // candidate references
        .F(19, {scale, 0, 0, 0})  // route 0 scale
        .F(24, {0, 0, 0, 0.375f});
    return image;
}

// A generated fragment shader that samples texture 0 in the combiner, of texture-0 type `type` (0 2D,
// 3 projection), with its typed hook layout.
struct FragmentCase {
    // The layout describes exactly this text, so the two have to be passed to the decoder as a
    // pair.
    std::string text;
    PicaShaderHookLayout layout;
};

FragmentCase SampledFragment(unsigned type = 0) {
    FragmentShaderDraw draw;
    // Stage 0 has to read texture 0, otherwise the generated shader would have no texture-0
    // sampling for the decoder to classify.
    draw.OnlyStage0({TevSources(3, 0, 0, 3, 0, 0), 0, 0, 0}).Texture(0, true).Texture0Type(type);
    const FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
    EXPECT_TRUE(build.ok) << build.error;
    return {build.shader->source, WexorNativeGame::WexorPicaFragmentShaderHookLayout(*build.shader)};
}

// The fragment text idiom of planar sampling.
constexpr std::string_view kPlanarText =
    "vec4 t = texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y));\n";

TEST(PicaGrassTextureCoordinateTransform, BothPathsDecodeTheIdioms) {
    const FragmentCase fragment = SampledFragment();
    // A fragment layout that does not fit its text makes the decoder turn to the text idiom, so
    // this check makes sure that the layout path is what gets tested below.
    ASSERT_TRUE(fragment.layout.ValidFor(fragment.text));
    const VertexShaderBuild game = GameVertexDraw().Generate();
    ASSERT_TRUE(game.ok) << game.error;
    // This is a reference into the build result, so game has to outlive it.
    const PicaVertexShaderHookLayout& layout = game.shader.temporal_program->hook_layout;
    const PicaGrassTextureCoordinateDecode by_layout = DecodePicaGrassTextureCoordinateTransform(
        game.shader.source, fragment.text, GameUniforms().bytes, 4, &layout, &fragment.layout);
    ASSERT_EQ(by_layout.eligibility, E::Applied);
    const float s = 0.5f;
    const float a = 0.375f;
    // The first row is the dot product with f[12]. The second is one minus the dot product with
    // f[13], because the sampled V is flipped: the signs of its linear part turn and its
    // translation becomes 1 - 0.125 * 0.375. With s = 0.5 and a = 0.375 the six values are 0.375,
    // 0.125, 0.234375, 0.25, -0.625 and 0.953125.
    const PicaGrassTextureCoordinateTransform expected = {0.75f * s, 0.25f * s,  (0.125f + 0.5f) * a,
                                                          0.5f * s,  -1.25f * s, 1.0f - (0.25f - 0.125f) * a};
    const auto same = [](const PicaGrassTextureCoordinateTransform& x, const PicaGrassTextureCoordinateTransform& y) {
        // A bitwise comparison tolerates no rounding difference and would tell -0 from +0; the
        // exactly representable inputs make it usable here.
        return std::memcmp(&x, &y, sizeof(x)) == 0;
    };
    EXPECT_TRUE(same(by_layout.transform, expected));
    // The text path: no vertex layout, and the fragment side by its text idiom.
    const IdiomShader idiom = IdiomShaderOf(4);
    // Null for both layouts selects the text idiom on the vertex side and on the fragment side.
    const PicaGrassTextureCoordinateDecode by_text =
        DecodePicaGrassTextureCoordinateTransform(idiom.plain, kPlanarText, IdiomUniforms().bytes, 4, nullptr, nullptr);
    ASSERT_EQ(by_text.eligibility, E::Applied);
    EXPECT_TRUE(same(by_text.transform, expected));
    // The generator guards its products, so its own text is not the idiom.
    EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(idiom.guarded, kPlanarText, IdiomUniforms().bytes, 4, nullptr,
                                                        nullptr)
                  .eligibility,
              E::UnsupportedVertexProgram);
}

TEST(PicaGrassTextureCoordinateTransform, EligibilityRows) {
    const FragmentCase planar = SampledFragment();
    const FragmentCase projective = SampledFragment(3);
    // This proves that texture type 3 really yields projective sampling; without it the projective
    // row could be refused for some other reason.
    ASSERT_EQ(projective.layout.samplers[0].kind, Frelk::RendererDuomar::PicaTextureSamplingKind::Projective);
    const VertexShaderBuild game = GameVertexDraw().Generate();
    ASSERT_TRUE(game.ok) << game.error;
    const PicaVertexShaderHookLayout& layout = game.shader.temporal_program->hook_layout;
    const std::string idiom = IdiomShaderOf(4).plain;
    // The planar line is still present here, so this text shows that finding the idiom is not
    // enough: an additional projective sample of the same texture makes the shader ineligible.
    const std::string projective_text = std::string(kPlanarText) + "vec4 p = textureProj(pica_texture0, q);\n";
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* name;
        // Chooses the decoder call and thereby the uniform registers that are read, so bytes must
        // come from GameUniforms when true and from IdiomUniforms when false.
        bool by_layout;
        std::vector<std::byte> bytes;
        // The idiom text reads input 4. Asking for 5 fails because no matching lines name it,
        // while 16 lies past the sixteen vertex inputs 0 to 15 and is reported as an unsupported
        // source instead.
        std::uint32_t attribute = 4;
        // Stays null in the text rows, so it may be dereferenced just when by_layout is set.
        const FragmentCase* fragment = nullptr;  // the layout path's fragment
        std::string fragment_text{};             // the text path's fragment
        E expected = E::Applied;
    };
    // Each edit starts from a fresh image that decodes as Applied, so the edited register or
    // boolean mask is the sole cause of the expected refusal.
    auto game_with = [](auto edit) {
        VertexUniformImage image = GameUniforms();
        edit(image);
        return image.bytes;
    };
    auto idiom_with = [](auto edit) {
        VertexUniformImage image = IdiomUniforms();
        edit(image);
        return image.bytes;
    };
    std::vector<std::byte> short_game = GameUniforms().bytes;
    // The remaining bytes are unchanged, so the size alone must lead to MissingUniforms. 1615 is
    // 100 * 16 + 15, which leaves the last 16-byte vector one byte short.
    short_game.resize(1615);
    std::vector<std::byte> short_idiom = IdiomUniforms().bytes;
    short_idiom.resize(1615);
    const std::string planar_text(kPlanarText);
    const Case cases[] = {
        {"layout: applied", true, GameUniforms().bytes, 4, &planar, {}, E::Applied},
        {"layout: projective sampling", true, GameUniforms().bytes, 4, &projective, {}, E::UnsupportedFragmentSampling},
        {"layout: 1615 bytes", true, short_game, 4, &planar, {}, E::MissingUniforms},
        {"layout: coordinate code off",
         true,
         game_with([](auto& u) { u.Booleans(1u | 1u << 6); }),
         4,
         &planar,
         {},
         E::TextureCoordinatesDisabled},
        {"layout: procedural mode",
         true,
         game_with([](auto& u) {
             // Mode 2 equals the reference in f[16].w, whereas the mode 5 of the base image
             // matches none of the references.
             u.F(15, {0, 2, 0, 0});
         }),
         4,
         &planar,
         {},
         E::ProceduralCoordinates},
        {"layout: another attribute", true, GameUniforms().bytes, 1, &planar, {}, E::UnsupportedCoordinateSource},
        {"layout: route 1 switched off",
         true,
         game_with([](auto& u) {
             // The z of the selector moves from 0 to 1 while the other components and the
             // candidate references keep their base values.
             u.F(17, {0, 0, 1, 0});
         }),
         4,
         &planar,
         {},
         E::UnsupportedCoordinateSource},
        {"layout: route 0 switched off",
         true,
         game_with([](auto& u) { u.Booleans(1u | 1u << 5); }),
         4,
         &planar,
         {},
         E::UnsupportedCoordinateSource},
        {"layout: both references selected",
         true,
         game_with([](auto& u) {
             // The selector is 0 and the base references are 0 and 1, so one of them matches. With
             // both references at 0 the selector matches both, and the source is no longer unique.
             u.F(18, {0, 0, 0, 0});
         }),
         4,
         &planar,
         {},
         E::UnsupportedCoordinateSource},
        {"layout: scale 0", true, GameUniforms(0.0f).bytes, 4, &planar, {}, E::InvalidTransform},
        {"layout: scale NaN", true, GameUniforms(nan).bytes, 4, &planar, {}, E::InvalidTransform},
        {"text: applied", false, IdiomUniforms().bytes, 4, nullptr, planar_text, E::Applied},
        {"text: projective sampling", false, IdiomUniforms().bytes, 4, nullptr, projective_text,
         E::UnsupportedFragmentSampling},
        {"text: no planar sampling", false, IdiomUniforms().bytes, 4, nullptr, "texture(pica_texture0, uv)",
         E::UnsupportedFragmentSampling},
        {"text: 1615 bytes", false, short_idiom, 4, nullptr, planar_text, E::MissingUniforms},
        {"text: boolean bit 1 clear", false, idiom_with([](auto& u) { u.Booleans(1u << 6); }), 4, nullptr, planar_text,
         E::TextureCoordinatesDisabled},
        {"text: procedural mode", false, idiom_with([](auto& u) {
             // Mode 2 equals the reference in f[95].y; the base mode 3 equals neither 1 nor 2.
             u.F(92, {2, 0, 0, 0});
         }),
         4, nullptr, planar_text, E::ProceduralCoordinates},
        {"text: candidate 1", false, idiom_with([](auto& u) {
             // Candidate 0 is chosen by f[89].x = 0, so the value 1 selects a different one.
             u.F(89, {1, 0, 0, 0});
         }),
         4, nullptr, planar_text, E::UnsupportedCoordinateSource},
        {"text: boolean bit 6 clear", false, idiom_with([](auto& u) { u.Booleans(1u << 1); }), 4, nullptr, planar_text,
         E::UnsupportedCoordinateSource},
        {"text: attribute 16", false, IdiomUniforms().bytes, 16, nullptr, planar_text, E::UnsupportedCoordinateSource},
        {"text: another attribute", false, IdiomUniforms().bytes, 5, nullptr, planar_text, E::UnsupportedVertexProgram},
        {"text: scale 0", false, IdiomUniforms(0.0f).bytes, 4, nullptr, planar_text, E::InvalidTransform},
        {"text: infinite offset", false, idiom_with([](auto& u) {
             // The offset is multiplied by 0.125 + 0.5 in the first row, so the translation
             // becomes infinite. The scale 0 rows fail differently: their translation is still
             // finite at 0.234375, but the linear part collapses to zero and the coordinate would
             // no longer depend on the attribute.
             u.F(93, {0, std::numeric_limits<float>::infinity(), 0, 0});
         }),
         4, nullptr, planar_text, E::InvalidTransform},
    };
    for (const Case& c : cases) {
        // The conditional evaluates one call, which keeps the null fragment of the text rows from
        // being dereferenced.
        const PicaGrassTextureCoordinateDecode decode =
            c.by_layout ? DecodePicaGrassTextureCoordinateTransform(game.shader.source, c.fragment->text, c.bytes,
                                                                    c.attribute, &layout, &c.fragment->layout)
                        : DecodePicaGrassTextureCoordinateTransform(idiom, c.fragment_text, c.bytes, c.attribute,
                                                                    nullptr, nullptr);
        EXPECT_EQ(decode.eligibility, c.expected)
            << c.name << ": " << PicaGrassTextureCoordinateEligibilityName(decode.eligibility);
        // A refused decode must leave the transform at its default, the identity, with no partly
        // computed values in it. The projective rows test this well, since their uniforms alone
        // would give a usable transform.
        if (decode.eligibility != E::Applied) {
            const PicaGrassTextureCoordinateTransform identity;
            EXPECT_EQ(std::memcmp(&decode.transform, &identity, sizeof(identity)), 0) << c.name;
        }
    }
    // The vertex side: a layout without its texture-coordinate flag, a layout for another text, no idiom.
    PicaVertexShaderHookLayout flagless = layout;
    // Clears one flag and keeps the rest, so the layout still fits its text but no longer claims
    // to describe the texture coordinates.
    flagless.flags &= ~Frelk::RendererDuomar::kPicaVertexHookTextureCoordinates;
    PicaVertexShaderHookLayout stale = layout;
    // One byte more than the real source length is enough for the layout to stop matching the
    // text.
    stale.source_size += 1;
    // Text, uniforms, attribute and fragment are those of the "layout: applied" row, so the
    // altered vertex layout alone accounts for the refusal.
    for (const PicaVertexShaderHookLayout* vertex : {&flagless, &stale}) {
        EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(game.shader.source, planar.text, GameUniforms().bytes, 4,
                                                            vertex, &planar.layout)
                      .eligibility,
                  E::UnsupportedVertexProgram);
    }
    // A fragment layout made for another text falls back to the text idiom.
    EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(idiom, planar_text, IdiomUniforms().bytes, 4, nullptr,
                                                        &projective.layout)
                  .eligibility,
              E::Applied);
    // The affine decoder without a layout.
    const Frelk::RendererDuomar::PicaAffineUv none = Frelk::RendererDuomar::DecodePicaAffineUv(nullptr, ~0u, {});
    // Here the transform is six zeros and not the identity that the grass decoder leaves behind,
    // so a caller has to look at the status before using it.
    EXPECT_EQ(none.status, 1u);
    EXPECT_EQ(none.attribute, 255);
    EXPECT_EQ(none.transform, (std::array<float, 6>{}));
}

TEST(PicaGrassTextureCoordinateTransform, NamesApplyAndVersion) {
    const char* names[] = {"applied",
                           "unsupported vertex program",
                           "unsupported fragment sampling",
                           "missing uniforms",
                           "texture coordinates disabled",
                           "procedural coordinates",
                           "unsupported coordinate source",
                           "invalid transform",
                           "unknown",
                           "unknown"};
    // Values 0 to 7 have names of their own. Value 8 is the first one past them and the last round
    // is mapped to 255, the largest byte, so both ends of the unnamed range must give "unknown".
    for (unsigned value = 0; value < 10; ++value) {
        const unsigned byte = value == 9 ? 255 : value;
        EXPECT_STREQ(PicaGrassTextureCoordinateEligibilityName(static_cast<E>(byte)), names[value]) << byte;
    }
    const PicaGrassTextureCoordinateTransform identity;
    // The elements are two rows of (u factor, v factor, translation). With all factors zero the
    // result is the translation (0.5, 0.25) for each input, even for u = 1e20.
    const PicaGrassTextureCoordinateTransform constant = {0, 0, 0.5f, 0, 0, 0.25f};
    for (const std::array<float, 2> uv : {std::array<float, 2>{0.3f, -7.25f}, {1e20f, 3.0f}, {-0.0f, 0.0f}}) {
        const std::array<float, 2> same = ApplyPicaGrassTextureCoordinateTransform(identity, uv);
        // Float equality treats -0 and +0 as equal, so the third input may come back with either
        // sign of zero.
        EXPECT_EQ(same[0], uv[0]);
        EXPECT_EQ(same[1], uv[1]);
        EXPECT_EQ(ApplyPicaGrassTextureCoordinateTransform(constant, uv), (std::array<float, 2>{0.5f, 0.25f}));
    }
    // FNV-1a-64 of the 24 little-endian bytes of (1, 0, 0, 0, 1, 0), by hand.
    std::uint64_t reference = 0xcbf29ce484222325;
    for (const float value : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
        unsigned char bytes[4];
        // On a little-endian host 1.0f is copied as 00 00 80 3f, the byte order the hash expects.
        // The products below wrap modulo 2^64, as unsigned arithmetic does.
        std::memcpy(bytes, &value, 4);
        for (const unsigned char byte : bytes)
            reference = (reference ^ byte) * 0x100000001b3;
    }
    EXPECT_EQ(PicaGrassTextureCoordinateTransformVersion(identity), reference);
    // A negative zero has the sign bit set and would hash differently byte for byte, so it has to
    // count as +0. Transforms that compare equal thus share a version.
    EXPECT_EQ(PicaGrassTextureCoordinateTransformVersion({1, -0.0f, 0, 0, 1, 0}), reference);
    EXPECT_EQ(PicaGrassTextureCoordinateTransformVersion({1, 0, 0, -0.0f, 1, -0.0f}), reference);
    EXPECT_NE(PicaGrassTextureCoordinateTransformVersion({1, 0, 0, 0, 1, 0.5f}), reference);
    // Both transforms hold two ones and four zeros, so the version must depend on the position of
    // the elements and not just on their values.
    EXPECT_NE(PicaGrassTextureCoordinateTransformVersion({0, 1, 0, 1, 0, 0}),
              PicaGrassTextureCoordinateTransformVersion({1, 0, 0, 0, 1, 0}));
}

constexpr std::uint32_t kSize = 4;

// The vertex of the lavapipe draws: input 0 the position, input `attribute` the coordinates.
struct Vertex {
    // Two vectors of four floats give a stride of 32 bytes with uv at offset 16; the attribute
    // offsets in the draw rely on this order.
    Vec4 position;
    Vec4 uv;
};

// Texture coordinate 0 as the fragment shader samples it: (x, 1 - y).
constexpr const char* kSampledCoordinate =
    "#version 450\nlayout(location=1) in vec2 pica_texcoord0;\nlayout(location=0) out vec4 color;\n"
    "void main() {\n    color = vec4(pica_texcoord0.x, 1.0 - pica_texcoord0.y, 0.0, 1.0);\n}\n";

// The attribute at a vertex, an affine function of its position so that it interpolates to a known value
// at every pixel.
std::array<float, 2> AttributeAt(float x, float y) {
    // Different factors and offsets for u and v make a swapped or mirrored axis visible in the
    // comparison.
    return {0.5f * x + 0.25f, -0.75f * y + 0.5f};
}

TEST(PicaGrassTextureCoordinateTransformLavapipe, TheDecodedTransformIsWhatTheVertexShaderOutputs) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_grass_lavapipe");
    std::string error;
    auto runner = vulkan::OffscreenVulkanRunner::Create(&error, true, true);
    ASSERT_NE(runner, nullptr) << error;
    std::vector<std::uint32_t> fragment;
    ASSERT_TRUE(
        vulkan::CompilesToValidSpirv(kSampledCoordinate, vulkan::ShaderStage::Fragment, "sampled.frag", &fragment));
    // Serves the layout path of the decoder only. The draws use the small shader above, which
    // writes the coordinate itself as the colour instead of sampling a texture with it.
    const FragmentCase sampled = SampledFragment();
    const VertexShaderBuild game = GameVertexDraw().Generate();
    ASSERT_TRUE(game.ok) << game.error;
    const IdiomShader idiom = IdiomShaderOf(4);
    // The decode and the draw of a row must use the same source and the same uniforms, here with
    // scale 0.625, or the rendered coordinate and the computed one would belong to different
    // transforms.
    struct Row {
        const char* name;
        std::string vertex;
        VertexUniformImage uniforms;
        PicaGrassTextureCoordinateDecode decode;
    };
    const Row rows[] = {
        {"layout path, game program", game.shader.source, GameUniforms(0.625f),
         DecodePicaGrassTextureCoordinateTransform(game.shader.source, sampled.text, GameUniforms(0.625f).bytes, 4,
                                                   &game.shader.temporal_program->hook_layout, &sampled.layout)},
        {"text path, idiom program", idiom.plain, IdiomUniforms(0.625f),
         DecodePicaGrassTextureCoordinateTransform(idiom.plain, kPlanarText, IdiomUniforms(0.625f).bytes, 4, nullptr,
                                                   nullptr)},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.decode.eligibility, E::Applied) << row.name;
        vulkan::OffscreenDraw draw;
        draw.width = draw.height = kSize;
        // Coordinates leave the range 0 to 1, which a normalized format would clamp: at pixel (3,
        // 3) the attribute is (0.625, -0.0625) and the expected v is 0.1953125 + 0.048828125 +
        // 0.953125 = 1.197265625.
        draw.format = vulkan::ColorFormat::Rgba32F;
        ASSERT_TRUE(
            vulkan::CompilesToValidSpirv(row.vertex, vulkan::ShaderStage::Vertex, "grass.vert", &draw.vertex_spirv))
            << row.name;
        draw.fragment_spirv = fragment;
        draw.uniform_data = row.uniforms.bytes;
        draw.storage_binding = 6;
        std::vector<Vertex> vertices;
        // The long edge of this triangle runs along x + y = 4, while the far corner of the
        // viewport, (1, 1), has the sum 2. The triangle therefore covers all pixels, and no
        // cleared pixel is compared.
        for (const auto& [x, y] : {std::pair{-4.0f, -4.0f}, {8.0f, -4.0f}, {-4.0f, 8.0f}}) {
            const std::array<float, 2> uv = AttributeAt(x, y);
            // With w at 1 for the three vertices the interpolation is linear across the screen, so
            // a pixel receives exactly the affine value AttributeAt gives for its centre, apart
            // from rounding.
            vertices.push_back({{x, y, -0.5f, 1.0f}, {uv[0], uv[1], 0.0f, 1.0f}});
        }
        draw.vertex_data.resize(vertices.size() * sizeof(Vertex));
        std::memcpy(draw.vertex_data.data(), vertices.data(), draw.vertex_data.size());
        draw.vertex_stride = sizeof(Vertex);
        draw.vertex_count = 3;
        // The inputs are taken from the compiled shader because the two programs need not read the
        // same ones. Location 4, the attribute given to the decoder, reads uv at byte 16; any
        // other location is fed the position at offset 0.
        for (const std::uint32_t location : vulkan::SpirvInputLocations(draw.vertex_spirv)) {
            draw.vertex_attributes.push_back({location, 4, location == 4 ? 16u : 0u});
        }
        vulkan::OffscreenImage image;
        ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                // Maps the pixel centre to the range -1 to 1: with four pixels, x = 0 gives 0.125
                // * 2 - 1 = -0.75 and x = 3 gives 0.75.
                const float ndc_x = (x + 0.5f) / kSize * 2.0f - 1.0f;
                const float ndc_y = (y + 0.5f) / kSize * 2.0f - 1.0f;
                // The flip of V is already part of the decoded transform and of the fragment
                // shader's output, so neither side is flipped again here.
                const std::array<float, 2> expected =
                    ApplyPicaGrassTextureCoordinateTransform(row.decode.transform, AttributeAt(ndc_x, ndc_y));
                // The tolerance absorbs rounding in the rasterizer's interpolation and in the
                // shader arithmetic, which need not match the CPU bit for bit.
                EXPECT_NEAR(image.Float(x, y, 0), expected[0], 1e-4f) << row.name << " u at " << x << "," << y;
                EXPECT_NEAR(image.Float(x, y, 1), expected[1], 1e-4f) << row.name << " v at " << x << "," << y;
            }
        }
    }
}

}  // namespace
