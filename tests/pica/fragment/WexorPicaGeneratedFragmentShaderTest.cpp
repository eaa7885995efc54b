// The fragment-shader generator's record and text: the interface a primary-colour draw declares, texture
// 0's sampler kinds, the shadow-map output, fog, which combiner arguments count as sampled, every
// refusal with its message, the four parametric base shaders, byte-identical repeats, the splice offsets
// and labelled change detectors of the text.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/proctex/ProcTexFixture.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
using Frelk::RendererDuomar::PicaFragmentDepthOutput;

constexpr auto kSpecialized = WexorPicaTevMode::Specialized;
constexpr auto kParametric = WexorPicaTevMode::Parametric;
constexpr auto kDraw = WexorPicaShaderBuildPurpose::Draw;
// RegisterOnly differs from Draw in what a build may rely on: the refusal table has a specialised
// shader that selects the procedural texture failing under it, while the parametric one builds.
constexpr auto kRegisterOnly = WexorPicaShaderBuildPurpose::RegisterOnly;

// Exact, case-sensitive search over the whole text. A piece that carries its indentation and
// newline pins a full line, one that stops short matches as a prefix, and a function that is
// defined but not called still counts as present.
bool Contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// Replace colour and alpha with the primary colour in stage 0; the later stages pass it on.
constexpr TevStageWords kPrimaryReplace{TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0};

// The draw is returned by value, so a caller can add fog, shadow output or another stage to its
// own copy without touching other cases.
FragmentShaderDraw PrimaryReplaceDraw() {
    FragmentShaderDraw draw;
    draw.OnlyStage0(kPrimaryReplace);
    return draw;
}

// A procedural-texture configuration every path accepts, and one refused for its clamp mode.
ProcTexSettings ValidProcTex() {
    // Two things lean on the first sweep entry: both modes must accept it, and it feeds the
    // procedural draw whose identity the change detector pins. Reordering the sweep can therefore
    // break tests here.
    return ProcTexConfigurationSweep().front();
}
ProcTexSettings RefusedProcTex() {
    ProcTexSettings settings = ValidProcTex();
    // The clamp is the only setting that differs from the accepted configuration, so a refusal can
    // have no other cause.
    settings.u_clamp = 5;
    return settings;
}

// The draw reads nothing but the primary colour, yet all varyings, three samplers and the uniform
// block must be declared. The interface does not shrink with what a draw uses: texture_mask is 0
// while the samplers stay in the text.
TEST(WexorPicaGeneratedFragmentShader, PrimaryColourDrawDeclaresTheWholeInterface) {
    struct Case {
        WexorPicaTevMode mode;
        bool raster_depth;
        // 0x2F43 and 0xAF43 differ in 0x8000 alone, the bit the fog test reads. Both hold 0x800
        // for the primary colour and leave 0x4000 (secondary colour) and 0x1080 (lighting) clear.
        std::uint32_t flags;
        PicaFragmentDepthOutput depth;
    };
    // Parametric shaders always carry fog code and never take the raster-depth shortcut.
    const Case cases[] = {
        {kSpecialized, false, 0x2F43, PicaFragmentDepthOutput::ShaderWritten},
        {kSpecialized, true, 0x2F43, PicaFragmentDepthOutput::FixedFunction},
        {kParametric, true, 0xAF43, PicaFragmentDepthOutput::ShaderWritten},
    };
    static constexpr std::string_view kInterface[] = {
        "#version 450\n",
        "layout(location=0) in vec4 pica_primary_color;\n",
        "layout(location=1) in vec2 pica_texcoord0;\n",
        "layout(location=2) in vec2 pica_texcoord1;\n",
        "layout(location=3) in vec2 pica_texcoord2;\n",
        "layout(location=4) in float pica_texcoord0_w;\n",
        "layout(location=5) in vec4 pica_normquat;\n",
        "layout(location=6) in vec3 pica_view;\n",
        "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n",
        "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n",
        "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n",
        "layout(set=0,binding=4,std140) uniform PicaFragmentUniforms {\n",
        "} fragment_uniforms;\n",
        "layout(location=0) out vec4 pica_color;\n",
        "vec4 rounded_primary_color",
        "vec4 secondary_fragment_color",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " raster " << c.raster_depth);
        FragmentShaderDraw draw = PrimaryReplaceDraw();
        // The parametric row asks for raster depth as well, and its expected output is still
        // ShaderWritten, so the request must have no effect there.
        if (c.raster_depth) draw.RasterDepth();
        const FragmentShaderBuild build = draw.Generate(c.mode);
        // This has to be an ASSERT because build.shader is dereferenced next. A failure leaves the
        // whole test, so the remaining cases do not run.
        ASSERT_TRUE(build.ok) << build.error;
        const WexorPicaGeneratedFragmentShader& shader = *build.shader;
        // The position matters, not just the presence tested below: GLSL lets only comments and
        // white space come before #version.
        EXPECT_TRUE(shader.source.starts_with("#version 450\n"));
        for (std::string_view piece : kInterface)
            EXPECT_TRUE(Contains(shader.source, piece)) << piece;
        EXPECT_FALSE(Contains(shader.source, "pica_shadow_buffer"));
        EXPECT_EQ(shader.texture_mask, 0);
        EXPECT_EQ(shader.feature_flags, c.flags);
        EXPECT_EQ(shader.interface_version, 10u);
        // An input that is not sampled must equal a default-constructed record. The next test sees
        // the same state as kind Unused with coordinate 0xFF.
        for (const WexorPicaFragmentTextureInput& input : shader.texture_inputs)
            EXPECT_EQ(input, WexorPicaFragmentTextureInput{});
        EXPECT_EQ(Contains(shader.source, "gl_FragDepth"), c.depth == PicaFragmentDepthOutput::ShaderWritten);
        // The contract is compared as a whole, so a field that is not set here is pinned to its
        // default value too.
        Frelk::RendererDuomar::PicaFragmentOutputContract contract;
        contract.valid = true;
        contract.output_mask = 1;
        contract.primary_location = 0;
        contract.depth_output = c.depth;
        EXPECT_EQ(shader.output_contract, contract);
        EXPECT_EQ(shader.text_size, shader.source.size());
        // Recomputed from the finished text: an identity taken before the last piece was appended,
        // or text altered after hashing, would fail here.
        EXPECT_EQ(shader.source_identity, Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(shader.source));
        EXPECT_EQ(Contains(shader.source, "PicaTevProgram tev_program;"), c.mode == kParametric);
    }
}

TEST(WexorPicaGeneratedFragmentShader, Texture0TypeChoosesItsSamplerAndFunctions) {
    struct Case {
        const char* name;
        WexorPicaTevMode mode;
        unsigned type;  // register 0x083 bits 28-30
        bool enabled;
        bool usampler;
        bool shadow_functions;
        bool plain_function;
        // Bit n stands for texture unit n, so a sampled texture 0 gives 1. Type 5 is enabled and
        // selected but still gives 0, although the plain sampling function is emitted all the
        // same.
        std::uint8_t mask;
        WexorPicaFragmentTextureKind kind;
    };
    using Kind = WexorPicaFragmentTextureKind;
    // In a specialised shader type 2 alone picks the integer sampler, and enabling the unit adds
    // the shadow functions. A parametric shader needs both before it leaves the plain form: with
    // the unit disabled, the first row expects usampler2D and no function, the third expects the
    // plain function and no usampler2D.
    const Case cases[] = {
        {"disabled shadow, specialised", kSpecialized, 2, false, true, false, false, 0, Kind::Unused},
        {"enabled shadow, specialised", kSpecialized, 2, true, true, true, false, 1, Kind::Shadow2D},
        {"disabled shadow, parametric", kParametric, 2, false, false, false, true, 0, Kind::Unused},
        {"enabled shadow, parametric", kParametric, 2, true, true, true, false, 1, Kind::Shadow2D},
        {"projective", kSpecialized, 3, true, false, false, true, 1, Kind::Projective},
        {"plain", kParametric, 0, true, false, false, true, 1, Kind::Plain2D},
        {"type 5 is no texture", kSpecialized, 5, true, false, false, true, 0, Kind::Unused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FragmentShaderDraw draw;
        // Selector 3 is texture 0. It sits in input 0 of both the colour and the alpha replace, so
        // the texture is always asked for and only the type and the enable bit decide the outcome.
        draw.OnlyStage0({TevSources(3, 0, 0, 3, 0, 0), 0, 0, 0}).Texture(0, c.enabled).Texture0Type(c.type);
        const FragmentShaderBuild build = draw.Generate(c.mode);
        ASSERT_TRUE(build.ok) << build.error;
        const std::string& text = build.shader->source;
        EXPECT_EQ(Contains(text, "uniform usampler2D pica_texture0;"), c.usampler);
        // The full signature is searched, so this tests for the definition and a mere call would
        // not satisfy it.
        EXPECT_EQ(Contains(text, "vec4 pica_sample_shadow2d(vec2 uv, float w)"), c.shadow_functions);
        EXPECT_EQ(Contains(text, "vec4 pica_sample_texture0(vec2 coord)"), c.plain_function);
        EXPECT_EQ(build.shader->texture_mask, c.mask);
        EXPECT_EQ(build.shader->texture_inputs[0].kind, c.kind);
        EXPECT_EQ(build.shader->texture_inputs[0].coordinate, c.mask ? 0 : 0xFF);
    }
}

TEST(WexorPicaGeneratedFragmentShader, ShadowOutputUpdatesTheShadowImageInsteadOfDepth) {
    for (WexorPicaTevMode mode : {kSpecialized, kParametric}) {
        FragmentShaderDraw draw = PrimaryReplaceDraw();
        draw.ShadowOutput();
        const FragmentShaderBuild build = draw.Generate(mode);
        ASSERT_TRUE(build.ok) << build.error;
        const std::string& text = build.shader->source;
        // Depth and penumbra share one 32-bit texel, so the new value depends on the one already
        // stored. The compare-and-swap keeps overlapping fragments from losing each other's
        // updates, and GLSL allows it only on single-channel 32-bit integer images such as r32ui.
        EXPECT_TRUE(Contains(text, "layout(set=0,binding=5,r32ui) uniform uimage2D pica_shadow_buffer;\n"));
        EXPECT_TRUE(Contains(text, "uint pica_update_shadow2d(uint pixel, uint depth24, uint penumbra8)"));
        EXPECT_TRUE(Contains(text, "imageAtomicCompSwap(pica_shadow_buffer"));
        // The colour output stays declared and is still assigned, so it never holds an undefined
        // value even though the result of the draw goes to the image.
        EXPECT_TRUE(Contains(text, "    pica_color = vec4(0.0);\n"));
        EXPECT_FALSE(Contains(text, "gl_FragDepth"));
        // This holds for the parametric mode too, which reports ShaderWritten for an ordinary
        // draw. The contract has to follow the text: without a write to gl_FragDepth the depth
        // comes from the rasteriser.
        EXPECT_EQ(build.shader->output_contract.depth_output, PicaFragmentDepthOutput::FixedFunction);
    }
}

TEST(WexorPicaGeneratedFragmentShader, FogIsWrittenForMode5AndReadsFlippedDepth) {
    struct Case {
        WexorPicaTevMode mode;
        unsigned fog_mode;
        bool flip;
        const char* index_line;  // nullptr: no fog code
    };
    // The index spreads depth over 128 steps: depth 0.25 gives 32, and with the flip (1.0 - 0.25)
    // * 128.0 gives 96. A specialised shader has the flip fixed in its text, whereas a parametric
    // one contains fog code even for mode 0 and reads the flip from bit 0x10000 of
    // fragment_control.x.
    const Case cases[] = {
        {kSpecialized, 0, false, nullptr},
        {kSpecialized, 5, false, "        float fog_index = pica_depth * 128.0;\n"},
        {kSpecialized, 5, true, "        float fog_index = (1.0 - pica_depth) * 128.0;\n"},
        // Parametric shaders test the mode and the flip at run time.
        {kParametric, 0, false, "(fragment_uniforms.fragment_control.x & 0x10000u) != 0u ? 1.0 - pica_depth"},
    };
    for (const Case& c : cases) {
        FragmentShaderDraw draw = PrimaryReplaceDraw();
        draw.Fog(c.fog_mode, c.flip);
        const FragmentShaderBuild build = draw.Generate(c.mode);
        ASSERT_TRUE(build.ok) << build.error;
        const bool fog = c.index_line != nullptr;
        // Flag and text are tested separately so that they cannot drift apart: bit 0x8000 must be
        // set exactly when fog code is present.
        EXPECT_EQ((build.shader->feature_flags & 0x8000u) != 0, fog);
        EXPECT_EQ(Contains(build.shader->source, "fog_factor"), fog);
        // The guard is required, because building a string_view from a null pointer is undefined
        // behaviour.
        if (fog) {
            EXPECT_TRUE(Contains(build.shader->source, c.index_line)) << build.shader->source;
        }
    }
}

TEST(WexorPicaGeneratedFragmentShader, OnlyArgumentsAnOperationReadsCountAsSampled) {
    struct Case {
        const char* name;
        TevStageWords stage0;
        // Selectors 3, 4 and 5 name texture units 0, 1 and 2, and a sampled unit n sets bit n.
        std::uint8_t mask;
        std::uint32_t colour_flags;  // 0x800 primary colour, 0x4000 secondary lighting colour
    };
    // Operation 1 reads two inputs, so selectors 4 and 5 in input 2 add nothing. Operation 4 reads
    // all three: unit 1 from the colour half and unit 2 from the alpha half give 2 | 4 = 6. Colour
    // operation 7 supplies alpha as well, so the alpha selectors 5 and 4 are ignored and only unit
    // 0 remains, mask 1.
    const Case cases[] = {
        {"modulate leaves input 2 unread", {TevSources(0, 14, 4, 0, 14, 5), 0, TevPair(1, 1), 0}, 0, 0x800},
        {"interpolate reads input 2", {TevSources(14, 14, 4, 14, 14, 5), 0, TevPair(4, 4), 0}, 6, 0},
        {"alpha of dot3 RGBA is never read", {TevSources(3, 14, 0, 5, 4, 0), 0, TevPair(7, 0), 0}, 1, 0},
        {"secondary colour", {TevSources(2, 0, 0, 1, 0, 0), 0, 0, 0}, 0, 0x4000},
        {"procedural texture sets no unit", {TevSources(6, 0, 0, 6, 0, 0), 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FragmentShaderDraw draw;
        // All three units are switched on, so a clear mask bit can only come from an argument that
        // is not read.
        draw.OnlyStage0(c.stage0).Texture(0, true).Texture(1, true).Texture(2, true);
        // Routes unit 2 to coordinate set 1, which is the first field expected in its input record
        // below.
        draw.Registers().SetTexture2UsesCoordinate1(true);
        // Both modes must record the same mask and colour flags. The parametric text does not
        // depend on the stage words in the same way, but the record still describes this one draw.
        for (WexorPicaTevMode mode : {kSpecialized, kParametric}) {
            const FragmentShaderBuild build = draw.Generate(mode);
            ASSERT_TRUE(build.ok) << build.error;
            EXPECT_EQ(build.shader->texture_mask, c.mask);
            EXPECT_EQ(build.shader->feature_flags & 0x4800u, c.colour_flags);
            if (c.mask & 4) {
                EXPECT_EQ(build.shader->texture_inputs[2],
                          (WexorPicaFragmentTextureInput{1, WexorPicaFragmentTextureKind::Plain2D}));
            }
        }
    }
    // A disabled unit is not sampled even where its argument is read.
    FragmentShaderDraw disabled;
    // Selector 4 puts unit 1 in both halves of a replace, where it is certainly read, so only the
    // enable bit can clear the mask.
    disabled.OnlyStage0({TevSources(4, 0, 0, 4, 0, 0), 0, 0, 0}).Texture(1, false);
    EXPECT_EQ(disabled.Generate(kSpecialized).shader->texture_mask, 0);
}

// A setup is applied on top of the primary-colour draw, so what it changes is the only possible
// cause of a refusal. Refused rows are generated twice: once through the helper, which returns the
// message, and once directly with no place to store it.
TEST(WexorPicaGeneratedFragmentShader, RefusalsCarryTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(FragmentShaderDraw&)> setup;
        WexorPicaTevMode mode;
        WexorPicaShaderBuildPurpose purpose;
        std::string message;  // empty: the build succeeds; a trailing '*' matches a prefix
    };
    // The inner lambda captures the mode by value because it runs after the outer call has
    // returned; a reference would dangle.
    const auto fog = [](unsigned mode) { return [mode](FragmentShaderDraw& d) { d.Fog(mode, false); }; };
    // The registers are written either way, and the flag only decides whether a stage selects
    // source 6. This separates a bad configuration that a stage asks for from one that merely sits
    // in the registers, which builds.
    const auto procedural = [](const ProcTexSettings& settings, bool referenced) {
        return [settings, referenced](FragmentShaderDraw& d) {
            WriteProcTexRegisters(d.Registers(), settings);
            // Selected only in input 2 of a replace: unread, but still needed.
            if (referenced) d.OnlyStage0({TevSources(0, 0, 6, 0, 0, 0), 0, 0, 0});
        };
    };
    // A bump unit above 3 means that bump mapping is left unset; the rows pass 9 for that.
    const auto lighting = [](unsigned texture0_type, unsigned bump_unit, bool shadow, unsigned configuration) {
        return [=](FragmentShaderDraw& d) {
            d.Texture(0, true).Texture0Type(texture0_type);
            LightingRegisters light = d.Lighting();
            // With the tables off, one light and a valid default elsewhere, the bump source, the
            // shadow source and the configuration number are what the rows vary.
            light.Enable(true).LightCount(1).AllTablesOff().Configuration(configuration);
            if (bump_unit <= 3) light.BumpMode(1, bump_unit);
            if (shadow) light.ShadowFactor(true, 0);
        };
    };
    const std::string kBump = "PICA fragment-lighting bump texture type is not supported";
    const std::string kShadow = "PICA fragment-lighting shadow texture type is not supported";
    const ProcTexSettings refused = RefusedProcTex();
    // The same bad clamp with the unit switched off. It builds even where a stage selects it, so
    // the configuration is judged only when it is both selected and enabled.
    ProcTexSettings refused_disabled = refused;
    refused_disabled.enabled = false;
    // Fog modes 0 and 5 are absent because they build, as the fog test shows; 7 has a message of
    // its own and the others share one. The modes also differ from each other: a cube map as bump
    // source is refused when specialised but builds when parametric, and a bad procedural
    // configuration gives each mode its own text.
    const Case cases[] = {
        {"fog 7", fog(7), kSpecialized, kDraw, "PICA gas fragment shader path is not connected"},
        {"fog 7 parametric", fog(7), kParametric, kDraw, "PICA gas fragment shader path is not connected"},
        {"fog 1", fog(1), kSpecialized, kDraw, "PICA fog mode is invalid"},
        {"fog 2", fog(2), kParametric, kDraw, "PICA fog mode is invalid"},
        {"fog 3", fog(3), kSpecialized, kDraw, "PICA fog mode is invalid"},
        {"fog 4", fog(4), kSpecialized, kDraw, "PICA fog mode is invalid"},
        {"fog 6", fog(6), kSpecialized, kDraw, "PICA fog mode is invalid"},
        {"unread selector 7",
         [](FragmentShaderDraw& d) {
             // Colour operation 1 reads inputs 0 and 1, so selector 7 sits in a slot that is not
             // read. It is refused all the same: validation covers every argument slot it meets
             // here, unlike the sampled mask, which skips unread ones.
             d.OnlyStage0({TevSources(0, 14, 7, 0, 0, 0), 0, TevPair(1, 0), 0});
         },
         kSpecialized, kDraw, "PICA TEV stage 0 color input 2 source 0x7"},
        {"unread selector 7 parametric",
         [](FragmentShaderDraw& d) {
             // A parametric shader takes its stages as data, so the bad selector would not show in
             // the text. It has to be refused while generating.
             d.OnlyStage0({TevSources(0, 14, 7, 0, 0, 0), 0, TevPair(1, 0), 0});
         },
         kParametric, kDraw, "PICA TEV stage 0 color input 2 source 0x7"},
        {"alpha dot3",
         [](FragmentShaderDraw& d) {
             // Operation 6 is refused in the alpha half. It is placed in stage 3, so the stage
             // number in the message is tested and cannot be a constant 0.
             d.Stage(3, {TevSources(15, 0, 0, 15, 0, 0), 0, TevPair(0, 6), 0});
         },
         kParametric, kDraw, "PICA TEV stage 3*"},
        {"register-only specialised procedural", procedural(ValidProcTex(), true), kSpecialized, kRegisterOnly,
         "offline register-only shader input lacks procedural LUT payload"},
        {"specialised procedural for a draw", procedural(ValidProcTex(), true), kSpecialized, kDraw, ""},
        {"register-only parametric procedural", procedural(ValidProcTex(), true), kParametric, kRegisterOnly, ""},
        {"refused procedural, parametric", procedural(refused, true), kParametric, kDraw,
         "invalid native procedural texture configuration"},
        {"refused procedural, not referenced", procedural(refused, false), kParametric, kDraw, ""},
        {"refused procedural, disabled", procedural(refused_disabled, true), kParametric, kDraw, ""},
        {"refused procedural, specialised", procedural(refused, true), kSpecialized, kDraw,
         "PICA procedural texture configuration is invalid: clamp=*"},
        {"bump from a cube map", lighting(1, 0, false, 0), kSpecialized, kDraw, kBump},
        {"bump from unit 3", lighting(0, 3, false, 0), kSpecialized, kDraw, kBump},
        {"bump from a cube map, parametric", lighting(1, 0, false, 0), kParametric, kDraw, ""},
        {"shadow from a cube map", lighting(1, 9, true, 0), kSpecialized, kDraw, kShadow},
        {"shadow from a plain texture", lighting(0, 9, true, 0), kSpecialized, kDraw, ""},
        {"lighting configuration 7", lighting(0, 9, false, 7), kSpecialized, kDraw,
         "PICA fragment-lighting environment configuration is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FragmentShaderDraw draw = PrimaryReplaceDraw();
        c.setup(draw);
        const FragmentShaderBuild build = draw.Generate(c.mode, c.purpose);
        // Rows that build stop here; the silent repeat further down applies to refusals only.
        if (c.message.empty()) {
            EXPECT_TRUE(build.ok) << build.error;
            continue;
        }
        EXPECT_FALSE(build.ok);
        // Drops the star before comparing: "PICA TEV stage 3*" has 17 characters, so the first 16
        // must match and the rest of the message is free.
        if (c.message.ends_with('*')) {
            EXPECT_TRUE(build.error.starts_with(c.message.substr(0, c.message.size() - 1))) << build.error;
        } else {
            EXPECT_EQ(build.error, c.message);
        }
        // Without an error text the refusal is the same, only silent.
        WexorPicaDrawPacket packet = draw.Packet();
        WexorPicaDecodedDrawState decoded;
        // Decoding has to succeed, which places the refusal in the generator and not in the
        // decoder.
        ASSERT_TRUE(DecodeWexorPicaDrawState(packet, decoded));
        auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
        EXPECT_FALSE(GenerateWexorPicaFragmentShader(packet, decoded, *shader, nullptr, c.purpose, c.mode));
    }
}

TEST(WexorPicaGeneratedFragmentShader, ParametricBaseShadersDifferOnlyInLightingAndTexture0) {
    // Indexed as [lighting][shadow]. The ASSERT in the filling loop ends the test on a failure, so
    // the comparisons after it do not meet an empty pointer.
    std::unique_ptr<WexorPicaGeneratedFragmentShader> base[2][2];
    for (int lighting = 0; lighting < 2; ++lighting) {
        for (int shadow = 0; shadow < 2; ++shadow) {
            base[lighting][shadow] = std::make_unique<WexorPicaGeneratedFragmentShader>();
            std::string error;
            ASSERT_TRUE(
                GenerateWexorPicaParametricBaseFragmentShader(lighting, shadow, *base[lighting][shadow], &error))
                << error;
            const WexorPicaGeneratedFragmentShader& shader = *base[lighting][shadow];
            EXPECT_EQ(Contains(shader.source, "uniform usampler2D pica_texture0;"), shadow == 1);
            EXPECT_EQ(Contains(shader.source, "vec4 pica_sample_shadow2d("), shadow == 1);
            EXPECT_EQ(Contains(shader.source, "vec4 pica_sample_texture0("), shadow == 0);
            // Either of the two bits counts as lighting; an unlit base shader must have both
            // clear.
            EXPECT_EQ((shader.feature_flags & 0x1080u) != 0, lighting == 1);
            // Register-only builds carry no uniform record.
            EXPECT_EQ(shader.uniforms->fragment_control, (std::array<std::uint32_t, 4>{}));
        }
    }
    for (int lighting = 0; lighting < 2; ++lighting) {
        // main is the same for both texture-0 kinds: only the declarations before it differ.
        const auto body = [&](int shadow) {
            const WexorPicaGeneratedFragmentShader& s = *base[lighting][shadow];
            return s.source.substr(s.main_declaration_offset);
        };
        EXPECT_EQ(body(0), body(1));
    }
    for (int shadow = 0; shadow < 2; ++shadow) {
        // Text and key must both change with lighting. If the key stayed the same, a lookup by key
        // could hand an unlit shader to a lit draw.
        EXPECT_NE(base[0][shadow]->source, base[1][shadow]->source);
        EXPECT_NE(base[0][shadow]->state_key, base[1][shadow]->state_key);
    }
}

// Draws that reach every part of the text: lighting with bump and shadow, the procedural texture, fog,
// the alpha test and the shadow-map output.
std::vector<FragmentShaderDraw> RichDraws() {
    // The order is part of the contract: the offsets test takes the first entry as the one with an
    // alpha test, and the change detectors use entry 0 as the lit draw and entry 1 as the
    // procedural one. Add new draws at the end.
    std::vector<FragmentShaderDraw> draws;
    FragmentShaderDraw lit;
    // Colour combines selector 1 with texture 0 and alpha combines selector 2 with texture 1, so
    // one stage reads lighting results and two texture units together.
    lit.Stage(0, {TevSources(1, 3, 0, 2, 4, 0), 0, TevPair(2, 1), 0}).Texture(0, true).Texture(1, true);
    lit.Lighting().Enable(true).LightCount(2).BumpMode(1, 1).ShadowFactor(true, 0);
    lit.Fog(5, true).AlphaTest(true, 4, 0x40);
    draws.push_back(lit);
    FragmentShaderDraw procedural;
    WriteProcTexRegisters(procedural.Registers(), ValidProcTex());
    // Source 6 is the procedural texture, selected for colour and alpha alike so that its code is
    // really needed. Shadow output then replaces the colour and depth writes at the end of main.
    procedural.OnlyStage0({TevSources(6, 0, 0, 6, 0, 0), 0, 0, 0}).ShadowOutput();
    draws.push_back(procedural);
    draws.push_back(PrimaryReplaceDraw());
    return draws;
}

TEST(WexorPicaGeneratedFragmentShader, EqualInputsGiveByteIdenticalResults) {
    for (const FragmentShaderDraw& draw : RichDraws()) {
        for (WexorPicaTevMode mode : {kSpecialized, kParametric}) {
            // Two complete runs from the same draw. State left over from the first run, or a
            // result that depends on addresses or uninitialised memory, would show up as a
            // difference.
            const FragmentShaderBuild first = draw.Generate(mode);
            const FragmentShaderBuild second = draw.Generate(mode);
            ASSERT_TRUE(first.ok && second.ok) << first.error;
            EXPECT_EQ(first.shader->source, second.shader->source);
            EXPECT_EQ(first.shader->state_key, second.shader->state_key);
            EXPECT_EQ(first.shader->source_identity, second.shader->source_identity);
            EXPECT_EQ(first.shader->uniforms->fragment_control, second.shader->uniforms->fragment_control);
            // The uniform state built straight from the packet must equal the one stored with the
            // shader, so the two ways of obtaining it are interchangeable for this field.
            const auto packet = std::make_unique<WexorPicaDrawPacket>(draw.Packet());
            EXPECT_EQ(first.shader->uniforms->fragment_control,
                      BuildWexorPicaFragmentUniformState(*packet).fragment_control);
        }
    }
}

TEST(WexorPicaGeneratedFragmentShader, OffsetsPointAtTheTextTheyName) {
    // The vector is named and iterated by reference because the alpha-test check compares element
    // addresses; a copy in the loop would never equal the front element.
    const std::vector<FragmentShaderDraw> draws = RichDraws();
    for (const FragmentShaderDraw& draw : draws) {
        for (WexorPicaTevMode mode : {kSpecialized, kParametric}) {
            const FragmentShaderBuild build = draw.Generate(mode);
            ASSERT_TRUE(build.ok) << build.error;
            const WexorPicaGeneratedFragmentShader& s = *build.shader;
            const std::string_view text = s.source;
            // Half-open range, from included and to excluded. The offsets are unsigned, so a
            // reversed pair would wrap to a huge length; the ordering asserts below rule that out
            // before the first use.
            const auto between = [&](std::uint64_t from, std::uint64_t to) { return text.substr(from, to - from); };
            // The offsets cut main into consecutive sections. Equal neighbours are allowed, since
            // a section may be empty, but the last comparison is strict because the closing brace
            // must still follow.
            ASSERT_LE(s.main_declaration_offset, s.main_body_offset);
            ASSERT_LE(s.main_body_offset, s.lighting_extension_offset);
            ASSERT_LE(s.lighting_extension_offset, s.combiner_end_offset);
            ASSERT_LE(s.combiner_end_offset, s.alpha_test_end_offset);
            ASSERT_LE(s.alpha_test_end_offset, s.fog_end_offset);
            ASSERT_LE(s.fog_end_offset, s.output_end_offset);
            ASSERT_LT(s.output_end_offset, text.size());
            EXPECT_EQ(between(s.main_declaration_offset, s.main_body_offset), "void main() {\n");
            // The offset lies just behind the marker line, so text spliced in there lands after
            // the marker and before the combiner code.
            EXPECT_TRUE(between(s.main_body_offset, s.lighting_extension_offset)
                            .ends_with("    // WEXOR_PICA_LIGHTING_EXTENSION_POINT\n"));
            EXPECT_TRUE(Contains(between(s.lighting_extension_offset, s.combiner_end_offset), "combiner_output ="));
            // Only the lit draw has an alpha test; parametric shaders always carry one.
            const std::string_view alpha = between(s.combiner_end_offset, s.alpha_test_end_offset);
            EXPECT_EQ(Contains(alpha, "discard;"), mode == kParametric || &draw == &draws.front()) << alpha;
            EXPECT_TRUE(between(s.alpha_test_end_offset, s.fog_end_offset)
                            .starts_with("    float pica_z_over_w = -gl_FragCoord.z;\n"));
            // The first form belongs to the shadow-map draw, which writes a constant colour; the
            // second is the byte-rounded combiner result of the other draws.
            EXPECT_TRUE(between(s.fog_end_offset, s.output_end_offset).ends_with("    pica_color = vec4(0.0);\n") ||
                        Contains(between(s.fog_end_offset, s.output_end_offset), "    pica_color = vec4(byteround3("));
            EXPECT_EQ(text.substr(s.output_end_offset), "}\n");
            // Nothing of main before its declaration.
            EXPECT_FALSE(Contains(text.substr(0, s.main_declaration_offset), "void main()"));
        }
    }
}

// Change detectors: the identities of four fixed states. A deliberate change of the generated text
// changes them and must update them here, since shader packs and caches are keyed by these values.
TEST(WexorPicaGeneratedFragmentShaderChangeDetector, IdentitiesOfFixedStates) {
    struct Case {
        const char* name;
        std::function<void(FragmentShaderDraw&)> setup;
        WexorPicaTevMode mode;
        std::uint64_t source_id;
    };
    // The setups capture this vector by reference and assign a whole draw over the primary-colour
    // one, so it must outlive the table.
    std::vector<FragmentShaderDraw> rich = RichDraws();
    const Case cases[] = {
        {"primary colour, specialised", [](FragmentShaderDraw&) {}, kSpecialized, 0xcc372e8046f1258f},
        {"lit with fog and alpha test, specialised", [&](FragmentShaderDraw& d) { d = rich[0]; }, kSpecialized,
         0x89313ee5e7047253},
        {"lit with fog and alpha test, parametric", [&](FragmentShaderDraw& d) { d = rich[0]; }, kParametric,
         0x145c72592c35fa3d},
        {"procedural shadow map, specialised", [&](FragmentShaderDraw& d) { d = rich[1]; }, kSpecialized,
         0xb2faf382f2daac47},
    };
    for (const Case& c : cases) {
        FragmentShaderDraw draw = PrimaryReplaceDraw();
        c.setup(draw);
        const FragmentShaderBuild build = draw.Generate(c.mode);
        ASSERT_TRUE(build.ok) << build.error;
        // Compared in formatted form, so a failure prints the identities in their canonical
        // spelling instead of as plain integers.
        EXPECT_EQ(FormatWexorPicaCanonicalId(build.shader->source_identity.source_id),
                  FormatWexorPicaCanonicalId(c.source_id))
            << c.name;
    }
}

}  // namespace
