/*
 * Turns a draw's state into GLSL fragment shader text plus a description of its inputs, outputs
 * and section offsets. The checks run first and leave their results in one FragmentBuild: the text
 * plan, the decoded lighting, and the procedural and lighting code. The interface fields are
 * filled next, then the text is appended strictly front to back, since the recorded offsets are
 * the lengths reached so far. Specialised mode writes this draw's combiner stages into the text;
 * parametric mode writes a general combiner and lets uniforms choose the lighting textures, but
 * still checks the stages.
 */
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"
#include "runtime/pica/fragment/WexorPicaFragmentShaderText.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/lighting/PicaFragmentLightingState.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "runtime/pica/lighting/WexorPicaFragmentLightingGlsl.h"
#include "runtime/pica/proctex/WexorPicaProcTex.h"
#include "runtime/pica/shaders/PicaTevProgram.h"
#include "runtime/pica/shaders/TevExpressions.h"
#include "runtime/pica/shaders/WexorPicaTevStages.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kTextureConfigRegister =
    WexorPicaRegister::kTextureUnitConfig;  // bits 0-2 unit enables, 10 procedural, 13 unit 2 routing
constexpr std::uint32_t kTexture0TypeRegister = WexorPicaRegister::kTextureParameters[0];
constexpr std::uint32_t kLightingEnableRegister = WexorPicaRegister::kLightingEnable;
constexpr std::uint32_t kFogRegister = WexorPicaRegister::kFogControl;  // bits 0-2 mode, bit 16 flipped depth
constexpr std::uint32_t kAlphaTestRegister = WexorPicaRegister::kAlphaTest;
constexpr std::uint32_t kProceduralTextureEnable = 1u << 10;

constexpr std::uint32_t kFogModeOff = 0;
constexpr std::uint32_t kFogModeFog = 5;
constexpr std::uint32_t kFogModeGas = 7;

// The run-time texture choices of parametric lighting: the program's control word holds the bump mode
// (bits 4-5), the shadow-factor switch (bit 7) and both units (bits 9-10, 11-12).
constexpr std::string_view kParametricBumpSample =
    "(((fragment_uniforms.lighting_program.control.w >> 4u) & 3u) != 0u ? "
    "pica_native_texture((fragment_uniforms.lighting_program.control.w >> 9u) & 3u, pica_texcoord0, "
    "pica_texcoord1, pica_texcoord2) : vec4(0.0))";
// The value 0x1080 has bit 7 set and gives (0x1080 >> 11) & 3 = 2, so unit 2 is sampled. With bit
// 7 clear the result is all ones, where the bump sample falls back to zeros.
constexpr std::string_view kParametricShadowSample =
    "((fragment_uniforms.lighting_program.control.w & 128u) != 0u ? "
    "pica_native_texture((fragment_uniforms.lighting_program.control.w >> 11u) & 3u, pica_texcoord0, "
    "pica_texcoord1, pica_texcoord2) : vec4(1.0))";

// What the steps before the text decide and the text then follows.
struct FragmentBuild {
    FragmentBuild(const WexorPicaDrawPacket& packet_, const WexorPicaDecodedDrawState& decoded_,
                  WexorPicaShaderBuildPurpose purpose_, WexorPicaTevMode mode_)
        : packet(packet_), decoded(decoded_), purpose(purpose_), mode(mode_) {}

    // Both are references, so the packet and the decoded state must outlive the build. They must
    // also describe the same draw, because some decisions read registers and others the decoded
    // fields.
    const WexorPicaDrawPacket& packet;
    const WexorPicaDecodedDrawState& decoded;
    WexorPicaShaderBuildPurpose purpose;
    WexorPicaTevMode mode;
    // Filled by CheckCombinersAndProceduralTexture; BuildLighting and FillInterface rely on it
    // having run.
    Frelk::Wexor::PicaFragmentLightingState lighting{};
    WexorPicaFragmentTextPlan plan{};
    bool procedural_enabled = false;
    // Stays empty in parametric mode, and when the procedural texture is off or not read.
    std::string procedural_text;
    std::string lighting_declarations;
    std::string lighting_body;

    std::uint32_t Register(std::uint32_t index) const { return packet.registers[index]; }
    bool Parametric() const { return mode == WexorPicaTevMode::Parametric; }
    bool TextureEnabled(unsigned unit) const { return decoded.textures[unit].enabled; }
    bool Texture0Absent() const { return decoded.textures[0].type == WexorPicaTextureType::Disabled; }
};

// Steps before any text: the combiner program, the procedural texture and its text.
bool CheckCombinersAndProceduralTexture(FragmentBuild& build, std::string* error) {
    // The decoded program is dropped; only its status counts, and any value but 0 is a refusal. In
    // specialised mode unsupported stages come to light later, while their text is written.
    if (build.Parametric()) {
        Frelk::RendererDuomar::PicaTevProgram program;
        if (Frelk::RendererDuomar::DecodePicaTevProgram(build.packet.registers, program) != 0) {
            return Fail(error, DescribeUnsupportedTev(build.packet, build.decoded));
        }
    }
    // Must come before the early returns below, since the lighting step needs it even in draws
    // without a procedural texture.
    build.lighting = Frelk::Wexor::DecodePicaFragmentLighting(build.packet.registers);
    const auto& light = build.lighting;
    build.procedural_enabled = (build.Register(kTextureConfigRegister) & kProceduralTextureEnable) != 0;
    const bool shadow_from_procedural = light.enabled && light.shadow_factor && light.shadow_texture_unit == 3;
    const bool procedural_needed = WexorPicaReferencesProceduralTexture(build.packet) || shadow_from_procedural;
    // A unit that is enabled but never read, or read but not enabled, needs neither a check nor a
    // sampler, so its settings cannot make the shader fail.
    if (!procedural_needed || !build.procedural_enabled) return true;
    // Parametric shaders get the shared procedural library in WriteDeclarations, so only the
    // configuration is checked here and no sampler text is made.
    if (build.Parametric()) {
        if (!WexorPicaProceduralTextureConfigurationSupported(build.packet)) {
            return Fail(error, "invalid native procedural texture configuration");
        }
        return true;
    }
    // The specialised sampler is generated from the packet's tables, which a register-only build
    // does not have.
    if (build.purpose == WexorPicaShaderBuildPurpose::RegisterOnly) {
        return Fail(error, "offline register-only shader input lacks procedural LUT payload");
    }
    return GenerateWexorPicaProceduralTextureSampler(build.packet, build.procedural_text, error);
}

// The bump and shadow samples the lighting reads, then the lighting code itself.
bool BuildLighting(FragmentBuild& build, std::string* error) {
    const auto& light = build.lighting;
    std::string bump_sample;
    std::string shadow_sample;
    if (build.Parametric()) {
        bump_sample = kParametricBumpSample;
        shadow_sample = kParametricShadowSample;
    } else {
        // With lighting or bump mapping off the sample stays an empty string and the texture's
        // type is not examined, so an unsupported type there does not refuse the draw.
        if (light.enabled && light.bump_mode != 0) {
            bool ok = true;
            bump_sample = TextureSampleExpression(light.bump_texture_unit, build.decoded, ok);
            if (!ok) return Fail(error, "PICA fragment-lighting bump texture type is not supported");
        }
        if (light.enabled && light.shadow_factor) {
            if (light.shadow_texture_unit > 2) {
                // The call is written only when the unit is enabled, which is also when the
                // earlier step has generated the sampler for this shadow source. A disabled unit
                // reads as zeros, so the text never names a function that was not emitted.
                shadow_sample = build.procedural_enabled ? "pica_sample_proctex()" : "vec4(0.0)";
            } else {
                bool ok = true;
                shadow_sample = TextureSampleExpression(light.shadow_texture_unit, build.decoded, ok);
                if (!ok) return Fail(error, "PICA fragment-lighting shadow texture type is not supported");
            }
        }
    }
    // Yields two pieces: the declarations go before main, the body goes inside it ahead of the
    // combiners.
    return GenerateWexorPicaFragmentLightingSource(build.packet, bump_sample, shadow_sample,
                                                   build.lighting_declarations, build.lighting_body, error,
                                                   build.purpose, build.Parametric());
}

// Applies to both modes, although a parametric plan never turns fog on. Only the low three bits
// count: 0x10005 is mode 5 with the flip bit and passes, while modes 1-4 and 6 are invalid.
bool CheckFogMode(const FragmentBuild& build, std::string* error) {
    const std::uint32_t fog_mode = build.Register(kFogRegister) & 7u;
    if (fog_mode == kFogModeOff || fog_mode == kFogModeFog) return true;
    if (fog_mode == kFogModeGas) return Fail(error, "PICA gas fragment shader path is not connected");
    return Fail(error, "PICA fog mode is invalid");
}

WexorPicaFragmentTextPlan PlanText(const FragmentBuild& build) {
    const WexorPicaTextureState& texture0 = build.decoded.textures[0];
    WexorPicaFragmentTextPlan plan;
    plan.parametric = build.Parametric();
    // The modes differ for a disabled shadow 2D texture: a specialised plan still asks for the
    // unsigned sampler but leaves shadow_sampling off, a parametric plan sets neither.
    plan.usampler_texture0 = texture0.type == WexorPicaTextureType::Shadow2D && (!plan.parametric || texture0.enabled);
    plan.shadow_sampling = plan.usampler_texture0 && (texture0.enabled || plan.parametric);
    plan.shadow_output = build.decoded.fragment_operation_mode == WexorPicaFragmentOperationMode::Shadow;
    plan.raster_depth = WexorPicaFragmentDepthIsRasterDepth(build.decoded, build.mode);
    plan.fog = !plan.parametric && (build.Register(kFogRegister) & 7u) == kFogModeFog;
    plan.fog_flip = (build.Register(kFogRegister) & (1u << 16)) != 0;
    plan.alpha_test = (build.Register(kAlphaTestRegister) & 1u) != 0;
    // The function sits in bits 4-6 and the enable in bit 0, so 0x61 means an enabled test with
    // function 6.
    plan.alpha_function = (build.Register(kAlphaTestRegister) >> 4) & 7u;
    return plan;
}

// The interface fields that do not depend on the text, and the lighting's texture units.
void FillInterface(const FragmentBuild& build, WexorPicaGeneratedFragmentShader& shader) {
    using Frelk::RendererDuomar::PicaFragmentDepthOutput;
    shader.interface_version = kWexorPicaFragmentInterfaceVersion;
    shader.output_contract.valid = true;
    shader.output_contract.output_mask = 1;
    shader.output_contract.primary_location = 0;
    // Either reason is enough to leave depth to the rasterizer. This contract and the depth text
    // come from the same plan, so a change to one must be matched in the other.
    const bool fixed_depth = build.plan.shadow_output || build.plan.raster_depth;
    shader.output_contract.depth_output =
        fixed_depth ? PicaFragmentDepthOutput::FixedFunction : PicaFragmentDepthOutput::ShaderWritten;
    const bool lighting_enabled = WexorPicaFragmentLightingEnabled(build.packet);
    shader.feature_flags =
        kWexorPicaFragmentFeaturesAlways | (lighting_enabled ? kWexorPicaFragmentFeatureLighting : 0);
    // Without lighting the texture mask stays empty here and is filled by the combiners alone.
    if (!lighting_enabled) return;
    const auto& light = build.lighting;
    if (light.bump_mode != 0 && light.bump_texture_unit <= 2 && build.TextureEnabled(light.bump_texture_unit)) {
        shader.texture_mask |= static_cast<std::uint8_t>(1u << light.bump_texture_unit);
    }
    // Shadow unit 3 gets no bit: the mask covers units 0-2, and the procedural texture comes from
    // generated code.
    const unsigned shadow_unit = light.shadow_texture_unit;
    if (light.shadow_factor && shadow_unit <= 2 && build.TextureEnabled(shadow_unit) &&
        !(shadow_unit == 0 && build.Texture0Absent())) {
        shader.texture_mask |= static_cast<std::uint8_t>(1u << shadow_unit);
    }
}

// Everything before main, in the order the shader needs its declarations.
void WriteDeclarations(const FragmentBuild& build, std::string& text) {
    // GLSL needs a function declared before its first call, so the sampling code comes before the
    // lighting text, which may call it. The procedural text is empty in parametric mode, so it
    // never meets the library's definitions.
    AppendWexorPicaFragmentInterface(text, build.plan);
    AppendWexorPicaFragmentResources(text, build.plan);
    AppendWexorPicaFragmentHelpers(text, build.plan);
    text += build.procedural_text;
    if (build.Parametric()) {
        text += WexorPicaProcTexLibraryGlsl();
        AppendWexorPicaParametricTextureFunctions(text, build.plan);
    }
    text += build.lighting_declarations;
    text += '\n';
}

// Marks what one selector of an argument in use reads: a texture unit that is enabled (texture 0 only
// when it is present), the primary colour or the secondary lighting colour.
void MarkSelector(const FragmentBuild& build, std::uint32_t selector, WexorPicaGeneratedFragmentShader& shader) {
    // Selector 4 is unit 1 and sets mask bit 0x02. Selectors outside 0 and 2-5, such as the
    // procedural texture's 6, leave no mark.
    if (selector >= 3 && selector <= 5) {
        const unsigned unit = selector - 3;
        if (build.TextureEnabled(unit) && !(unit == 0 && build.Texture0Absent())) {
            shader.texture_mask |= static_cast<std::uint8_t>(1u << unit);
        }
    } else if (selector == 0) {
        shader.feature_flags |= kWexorPicaFragmentFeatureReadsPrimaryColor;
    } else if (selector == 2) {
        shader.feature_flags |= kWexorPicaFragmentFeatureReadsSecondaryColor;
    }
}

// Only the arguments an operation reads count: a texture named in an unused input is not sampled.
void MarkCombinerUsage(const FragmentBuild& build, WexorPicaGeneratedFragmentShader& shader) {
    for (int stage = 0; stage < kWexorPicaTevStageCount; ++stage) {
        const WexorPicaTevStageFields fields = ReadWexorPicaTevStage(build.packet, stage);
        const int color_count =
            fields.color_operation > 9 ? 0 : TevExpressions::OperationArgumentCount(fields.color_operation);
        // Colour operation 7 also produces the alpha result, so the stage's alpha sources are not
        // read and must not count as used. Operations above 9 have no arguments to mark.
        const bool alpha_skipped = fields.color_operation == 7 || fields.alpha_operation > 9;
        const int alpha_count = alpha_skipped ? 0 : TevExpressions::OperationArgumentCount(fields.alpha_operation);
        for (int j = 0; j < color_count; ++j)
            MarkSelector(build, fields.color_sources[j], shader);
        for (int j = 0; j < alpha_count; ++j)
            MarkSelector(build, fields.alpha_sources[j], shader);
    }
}

void FillTextureInputs(const FragmentBuild& build, WexorPicaGeneratedFragmentShader& shader) {
    using Kind = WexorPicaFragmentTextureKind;
    // Needs the finished mask, with the bits from both lighting and combiners. Each entry pairs a
    // coordinate set with a kind, and units without a bit keep their default entry.
    if (shader.texture_mask & 1u) {
        const WexorPicaTextureType type = build.decoded.textures[0].type;
        const Kind kind = type == WexorPicaTextureType::Shadow2D       ? Kind::Shadow2D
                          : type == WexorPicaTextureType::Projective2D ? Kind::Projective
                                                                       : Kind::Plain2D;
        shader.texture_inputs[0] = {0, kind};
    }
    if (shader.texture_mask & 2u) shader.texture_inputs[1] = {1, Kind::Plain2D};
    if (shader.texture_mask & 4u) {
        // Unit 2 is the only one whose coordinate set varies: it can share set 1 with unit 1.
        shader.texture_inputs[2] = {static_cast<std::uint8_t>(build.decoded.texture2_uses_coordinate1 ? 1 : 2),
                                    Kind::Plain2D};
    }
}

std::uint64_t Offset(const std::string& text) {
    return static_cast<std::uint64_t>(StreamOffset(text));
}

// main: locals, lighting, the extension marker, the combiners, alpha test, depth, fog and the output.
bool WriteMain(const FragmentBuild& build, std::string& text, WexorPicaGeneratedFragmentShader& shader,
               std::string* error) {
    // Each offset is the text length at that moment, so it points at the first byte appended
    // afterwards. Text inserted or moved later without updating them would break the section
    // boundaries.
    shader.main_declaration_offset = Offset(text);
    text += "void main() {\n";
    shader.main_body_offset = Offset(text);
    AppendWexorPicaFragmentPreamble(text);
    text += build.lighting_body;
    text += "    // WEXOR_PICA_LIGHTING_EXTENSION_POINT\n";
    // Taken after the marker's line break, so code inserted at this offset starts on a line of its
    // own. Exactly one of the two extension flags goes with it.
    shader.lighting_extension_offset = Offset(text);
    shader.feature_flags |= (shader.feature_flags & kWexorPicaFragmentFeatureLighting)
                                ? kWexorPicaFragmentFeatureLightingExtension
                                : kWexorPicaFragmentFeaturePlainExtension;
    text += '\n';

    // The stage expressions are built in both modes so that both refuse the same settings.
    bool ok = true;
    // Receives the stage text in parametric mode and is then thrown away; only the ok flag matters
    // there.
    std::string parametric_stages;
    AppendWexorPicaTevStages(build.Parametric() ? parametric_stages : text, build.packet, build.decoded,
                             build.procedural_enabled, ok);
    MarkCombinerUsage(build, shader);
    if (!ok) return Fail(error, DescribeUnsupportedTev(build.packet, build.decoded));
    if (build.Parametric()) AppendWexorPicaParametricCombiner(text);
    shader.combiner_end_offset = Offset(text);
    // Placed after MarkCombinerUsage because the lighting step alone gives an incomplete texture
    // mask.
    FillTextureInputs(build, shader);

    AppendWexorPicaFragmentAlphaTest(text, build.plan);
    shader.alpha_test_end_offset = Offset(text);
    AppendWexorPicaFragmentDepth(text, build.plan);
    // The flag follows what was really written, as the append reports it.
    if (AppendWexorPicaFragmentFog(text, build.plan)) shader.feature_flags |= kWexorPicaFragmentFeatureFog;
    shader.fog_end_offset = Offset(text);
    AppendWexorPicaFragmentOutput(text, build.plan);
    // Lies before the closing brace, so code inserted here is still inside main.
    shader.output_end_offset = Offset(text);
    text += "}\n";
    return true;
}

}  // namespace

std::int64_t StreamOffset(const std::string& text) {
    return static_cast<std::int64_t>(text.size());
}

bool GenerateWexorPicaFragmentShader(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                                     WexorPicaGeneratedFragmentShader& shader, std::string* error,
                                     WexorPicaShaderBuildPurpose purpose, WexorPicaTevMode mode) {
    // Clears whatever an earlier use left behind. A failure in the checks leaves the result blank;
    // one in WriteMain leaves some interface fields set but no source, so the result is usable
    // only after true.
    shader = WexorPicaGeneratedFragmentShader{};
    FragmentBuild build(packet, decoded, purpose, mode);
    // Depends only on the packet, the decoded state and the mode, so it can run before the checks.
    build.plan = PlanText(build);
    // The order is fixed: the first step decodes the lighting state that the second one reads. The
    // first refusal ends the build and supplies the error text.
    if (!CheckCombinersAndProceduralTexture(build, error) || !BuildLighting(build, error) ||
        !CheckFogMode(build, error)) {
        return false;
    }
    FillInterface(build, shader);

    std::string text;
    WriteDeclarations(build, text);
    if (!WriteMain(build, text, shader, error)) return false;

    // A register-only build leaves the uniforms at their defaults.
    if (purpose == WexorPicaShaderBuildPurpose::Draw) shader.uniforms = BuildWexorPicaFragmentUniformState(packet);
    shader.state_key = ComputeWexorPicaFragmentShaderStateKey(packet, decoded, mode);
    shader.source = std::move(text);
    // Hashes the stored source, not the local text, which has been moved from by now.
    shader.source_identity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(shader.source);
    shader.text_size = shader.source.size();
    return true;
}

bool GenerateWexorPicaParametricBaseFragmentShader(bool lighting_enabled, bool shadow_texture0,
                                                   WexorPicaGeneratedFragmentShader& shader, std::string* error) {
    // The state is made up by hand, so registers and decoded fields must be kept in step: unit 0
    // is enabled in both, and its type is set in both.
    auto packet = std::make_unique<WexorPicaDrawPacket>();
    packet->registers[kLightingEnableRegister] = lighting_enabled ? 1u : 0u;
    packet->registers[kTextureConfigRegister] = 1u;
    // Shadow 2D is type 2, and 2 << 28 is 0x20000000.
    packet->registers[kTexture0TypeRegister] = shadow_texture0 ? 0x20000000u : 0u;
    WexorPicaDecodedDrawState decoded;
    decoded.textures[0].enabled = true;
    decoded.textures[0].type = shadow_texture0 ? WexorPicaTextureType::Shadow2D : WexorPicaTextureType::Plain2D;
    // Bit 10 of the texture configuration is clear in this packet, so the procedural checks end
    // early.
    return GenerateWexorPicaFragmentShader(*packet, decoded, shader, error, WexorPicaShaderBuildPurpose::RegisterOnly,
                                           WexorPicaTevMode::Parametric);
}

}  // namespace WexorNativeGame
