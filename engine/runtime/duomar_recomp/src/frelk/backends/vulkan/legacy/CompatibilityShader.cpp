// Combiner shader text for the legacy draw path. Each helper emits one construct; the locations are the
// ones LegacyVertexAttributes declares for the same features.
#include "frelk/backends/vulkan/legacy/CompatibilityShader.h"

#include <string_view>
#include <vector>

#include "frelk/backends/vulkan/legacy/LegacyProgram.h"

namespace Frelk::Renderer {
namespace {

constexpr int kItemCombined = SHADER_COMBINED;

std::string Vec(bool withAlpha) {
    return withAlpha ? "vec4" : "vec3";
}

std::string Line(std::string_view text) {
    return "    " + std::string(text) + "\n";
}

// Declarations of the fragment stage's inputs, in location order.
std::string FragmentInputs(const CCFeatures& f) {
    // Combiner inputs carry alpha only when opt_alpha is set, and BuildCompatibilityVertexShader
    // has to pick the same vector type and the same location for each varying. A feature that is
    // off leaves its location empty instead of shifting the later ones.
    const std::string inputType = Vec(f.opt_alpha);
    std::string s;
    if (f.used_textures[0]) {
        s += "layout(set = 0, binding = 0) uniform sampler2D uTex0;\n";
        s += "layout(location = 0) in vec2 vTexCoord0;\n";
    }
    if (f.used_textures[1]) {
        s += "layout(set = 0, binding = 1) uniform sampler2D uTex1;\n";
        s += "layout(location = 1) in vec2 vTexCoord1;\n";
    }
    if (f.shader_id == LegacyMode::kThirdTexture) {
        s += "layout(set = 0, binding = 2) uniform sampler2D uTex2;\n";
        s += "layout(location = 2) in vec2 vTexCoord2;\n";
    }
    if (f.shader_id == LegacyMode::kShadow2d) {
        // An unsigned integer sampler, because each texel packs depth and alpha into one word that
        // kShadowFunctions takes apart with shifts; filtering therefore has to be done by hand in
        // the shader.
        s += "layout(set = 0, binding = 3) uniform usampler2D uWexorShadow2d;\n";
    }
    if (f.opt_fog) {
        s += "layout(location = 3) in vec4 vFog;\n";
    }
    if (f.opt_grayscale) {
        s += "layout(location = 4) in vec4 vGrayscale;\n";
    }
    for (int i = 1; i <= f.num_inputs; ++i) {
        // Location 4 belongs to grayscale, so vInput1 sits at 5 and vInput7 at 11, below the
        // shadow coordinate at 13.
        s += "layout(location = " + std::to_string(4 + i) + ") in " + inputType + " vInput" + std::to_string(i) + ";\n";
    }
    if (f.shader_id == LegacyMode::kShadow2d) {
        s += "layout(location = 13) in vec3 vShadowCoordinate;\n";
    }
    return s;
}

// The draw uniform block; its layout is the backend's DrawUniformState, byte for byte.
constexpr std::string_view kDrawUniformBlock =
    R"(layout(std430, set = 0, binding = 4) readonly buffer DrawUniformState {
    ivec4 textureWidth;
    ivec4 textureHeight;
    ivec4 textureFiltering;
    uint frameCount;
    float noiseScale;
    float primDepth;
    int fogFlip;
    int alphaTestEnabled;
    int alphaTestFunction;
    int alphaTestReference;
    int shadowTextureBias;
    int shadowOrthographic;
    int shadowInvert;
    int reserved;
    uint fogLut[128];
} draw;
layout(location = 0) out vec4 outColor;
)";

// A fog word holds an 11-bit base value in bits 13 to 23 and a signed 13-bit slope in bits 0 to
// 12, both in 1/2048 steps. Slope raw 0 becomes 4096 / 2048 - 2 = 0, and raw 8191 becomes 4095 /
// 2048 - 2, just below zero. Depth 0.5 gives index 64 with no slope added; depth 1.0 gives index
// 128, whose base is held at entry 127, so the full slope is added without reading past the table.
constexpr std::string_view kCommonFunctions = R"(float randomValue(vec3 value) {
    float seed = dot(sin(value), vec3(12.9898, 78.233, 37.719));
    return fract(sin(seed) * 143758.5453);
}
vec3 picaByteRound(vec3 value) {
    return round(value * 255.0) * (1.0 / 255.0);
}
vec4 picaByteRound(vec4 value) {
    return round(value * 255.0) * (1.0 / 255.0);
}
vec4 fromLinear(vec4 linearRgb) {
    bvec3 cutoff = lessThan(linearRgb.rgb, vec3(0.0031308));
    vec3 higher = vec3(1.055) * pow(linearRgb.rgb, vec3(1.0 / 2.4)) - vec3(0.055);
    vec3 lower = linearRgb.rgb * vec3(12.92);
    return vec4(mix(higher, lower, cutoff), linearRgb.a);
}
float decodePicaFogValue(uint word) {
    return float((word >> 13) & 0x7FFu) / 2048.0;
}
float decodePicaFogDiff(uint word) {
    uint raw = word & 0x1FFFu;
    uint encoded = raw < 4096u ? raw + 4096u : raw - 4096u;
    return float(encoded) / 2048.0 - 2.0;
}
float samplePicaFogFactor() {
    float depth = clamp(gl_FragCoord.z, 0.0, 1.0);
    float index = (draw.fogFlip != 0 ? 1.0 - depth : depth) * 128.0;
    float base = clamp(floor(index), 0.0, 127.0);
    uint word = draw.fogLut[int(base)];
    return clamp(decodePicaFogValue(word) + decodePicaFogDiff(word) * (index - base), 0.0, 1.0);
}
)";

constexpr std::string_view kShadowFunctions = R"(float compareWexorShadow2d(uint pixel, uint z) {
    uint depth24 = pixel >> 8;
    uint alpha8 = pixel & 0xFFu;
    return depth24 <= z ? 0.0 : float(alpha8) / 255.0;
}
float sampleWexorShadow2dTap(ivec2 uv, uint z) {
    ivec2 size = textureSize(uWexorShadow2d, 0);
    if (uv.x < 0 || uv.y < 0 || uv.x >= size.x || uv.y >= size.y) {
        return 1.0;
    }
    return compareWexorShadow2d(texelFetch(uWexorShadow2d, uv, 0).r, z);
}
float mixWexorShadow2d(vec4 samples, vec2 factor) {
    vec2 vertical = mix(samples.xy, samples.zw, factor.y);
    return mix(vertical.x, vertical.y, factor.x);
}
vec3 sampleWexorShadow2d(vec2 uv, float w) {
    if (draw.shadowOrthographic == 0) {
        uv /= w;
    }
    uint z = uint(max(0, int(min(abs(w), 1.0) * 16777215.0) - draw.shadowTextureBias));
    vec2 coordinate = vec2(textureSize(uWexorShadow2d, 0)) * uv - 0.5;
    vec2 base = floor(coordinate);
    vec2 factor = coordinate - base;
    ivec2 origin = ivec2(base);
    vec4 samples = vec4(sampleWexorShadow2dTap(origin, z), sampleWexorShadow2dTap(origin + ivec2(1, 0), z),
                        sampleWexorShadow2dTap(origin + ivec2(0, 1), z), sampleWexorShadow2dTap(origin + ivec2(1, 1), z));
    float value = mixWexorShadow2d(samples, factor);
    if (draw.shadowInvert != 0) {
        value = 1.0 - value;
    }
    return vec3(value);
}
)";

// Flooring the scaled pixel position gives neighbouring pixels one shared noise value: with
// noiseScale 0.5, each 2 by 2 block matches. The frame counter changes the pattern over time.
constexpr std::string_view kRandomArgument = "vec3(floor(gl_FragCoord.xy * draw.noiseScale), float(draw.frameCount))";
// Clamping comes first so that rounding lands on one of the 256 byte levels. picaByteRound has
// vec3 and vec4 overloads, so this text works for either type of texel.
constexpr std::string_view kRoundingLine = "texel = picaByteRound(clamp(texel, 0.0, 1.0));";

std::string Number(int value) {
    return std::to_string(value);
}

// Steps 1 to 4 of main: noise value, texture samples, the inputs, the combined value.
std::string MainPrologue(const CCFeatures& f) {
    const std::string k = Vec(f.opt_alpha);
    const bool rounding = LegacyMode::ByteRounding(f.shader_id);
    // randomValue lies in 0 to 1, so drawRandom covers the upper half, 0.5 to 1. SHADER_NOISE
    // items refer to this variable by name.
    std::string s = Line("float drawRandom = (randomValue(" + std::string(kRandomArgument) + ") + 1.0) / 2.0;");
    // The third texture is not sampled here; FinalStep reads it directly where it is needed.
    for (int t = 0; t < 2; ++t) {
        if (f.used_textures[t]) {
            s += Line("vec4 texVal" + Number(t) + " = texture(uTex" + Number(t) + ", vTexCoord" + Number(t) + ");");
        }
    }
    for (int i = 1; i <= f.num_inputs; ++i) {
        const std::string name = "input" + Number(i);
        std::string source = "vInput" + Number(i);
        // Shadow attenuates the colour of the first input and leaves its alpha alone. It is
        // applied before the byte rounding below, so the rounded value already includes it.
        if (i == 1 && f.shader_id == LegacyMode::kShadow2d) {
            const std::string shadow = "sampleWexorShadow2d(vShadowCoordinate.xy, vShadowCoordinate.z)";
            s += Line(k + " shadowedInput1 = " +
                      (f.opt_alpha ? "vec4(vInput1.rgb * " + shadow + ", vInput1.a);" : "vInput1 * " + shadow + ";"));
            source = "shadowedInput1";
        }
        // In rounding modes the interpolated input is snapped to a byte level: 0.25 is 63.75 / 255
        // and becomes 64 / 255.
        s += Line(k + " " + name + " = " + (rounding ? "picaByteRound(" + source + ")" : source) + ";");
    }
    // Declared without a value, so the first cycle must assign it before anything reads it; a
    // SHADER_COMBINED item in that cycle would read an undefined texel.
    s += Line(k + " texel;");
    return s;
}

// Brings the first cycle's result into the range the second cycle expects.
std::string ConditionForSecondCycle(const CCFeatures& f) {
    std::string s;
    if (LegacyMode::ByteRounding(f.shader_id)) {
        if (f.opt_alpha) {
            // picaByteRound has no float overload, so the scalar is spread into a vec4 and one
            // component is taken back.
            s += Line("texel.a = picaByteRound(vec4(clamp(texel.a, 0.0, 1.0))).a;");
        }
        s += Line("texel.rgb = picaByteRound(clamp(texel.rgb, 0.0, 1.0));");
        return s;
    }
    if (f.opt_alpha) {
        // Values are wrapped, not clamped, into a range 2.02 wide. Its lower end is -1.01 when the
        // second cycle multiplies by the combined value (item 2) and -0.51 otherwise. For example,
        // 1.2 stays 1.2 in the range from -0.51, but becomes -0.82 in the range from -1.01. Alpha
        // and colour choose separately because their formulas can differ.
        const std::string x = f.c[1][1][2] == kItemCombined ? "-1.01" : "-0.51";
        s += Line("texel.a = mod(texel.a - (" + x + "), 2.02) + (" + x + ");");
    }
    const std::string y = f.c[1][0][2] == kItemCombined ? "-1.01" : "-0.51";
    s += Line("texel.rgb = mod(texel.rgb - vec3(" + y + "), vec3(2.02)) + vec3(" + y + ");");
    return s;
}

std::string CombinerCycles(const CCFeatures& f) {
    std::string s;
    const int cycles = f.opt_2cyc ? 2 : 1;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == 1) {
            s += ConditionForSecondCycle(f);
        }
        // One formula can cover the whole texel when there is no alpha or when both channels use
        // the same items. Otherwise a vec3 colour formula and a scalar alpha formula are joined
        // into a vec4.
        if (!f.opt_alpha || f.color_alpha_same[cycle]) {
            s += Line("texel = " + BuildCombinerFormula(f, cycle, false, f.opt_alpha) + ";");
        } else {
            s += Line("texel = vec4(" + BuildCombinerFormula(f, cycle, false, false) + ", " +
                      BuildCombinerFormula(f, cycle, true, true) + ");");
        }
    }
    return s;
}

std::string FinalStep(const CCFeatures& f) {
    switch (f.shader_id) {
        case -7:
            // Multiplies the second and third textures and adds the combined colour, which is
            // clamped first so that an overshoot cannot carry into the sum. The text needs uTex2
            // and vTexCoord2 from FragmentInputs and texVal1 from MainPrologue, so
            // used_textures[1] must be set.
            return Line("texel.rgb = clamp(texel.rgb, 0.0, 1.0);") +
                   Line("texel.rgb = clamp(texture(uTex2, vTexCoord2).rgb * texVal1.rgb + texel.rgb, 0.0, 1.0);") +
                   Line(kRoundingLine);
        case -3:
        case -2:
            return Line(kRoundingLine);
        case -4:
            // Needs at least one combiner input, since input1 is declared by MainPrologue only
            // when num_inputs reaches 1.
            return Line("texel.rgb *= input1.rgb;") + Line(kRoundingLine);
        default: {
            const std::string k = Vec(f.opt_alpha);
            // Wraps into -0.51 to 1.51 before clamping, so a moderate overshoot saturates while a
            // larger one wraps round: 1.4 ends as 1.0, but 1.6 wraps to -0.42 and ends as 0.0.
            return Line("texel = clamp(mod(texel - " + k + "(-0.51), " + k + "(2.02)) + " + k + "(-0.51), 0.0, 1.0);");
        }
    }
}

std::string AlphaTest(const CCFeatures& f) {
    constexpr std::string_view kFixedTest = "if (texel.a < 8.0 / 256.0) discard;";
    if (!LegacyMode::UniformAlphaTest(f.shader_id)) {
        return Line(kFixedTest);
    }
    // The comparison works on truncated byte values, so alpha 0.5 compares as 127. Function 1
    // passes everything, while 0 and unlisted numbers discard. With the uniform test disabled, the
    // fixed 8/256 threshold still applies.
    return Line("if (draw.alphaTestEnabled != 0) {") +
           Line("    int alphaU8 = int(clamp(texel.a, 0.0, 1.0) * 255.0);") +
           Line("    int reference = draw.alphaTestReference;") + Line("    bool alphaPass = false;") +
           Line("    switch (draw.alphaTestFunction) {") + Line("        case 1: alphaPass = true; break;") +
           Line("        case 2: alphaPass = alphaU8 == reference; break;") +
           Line("        case 3: alphaPass = alphaU8 != reference; break;") +
           Line("        case 4: alphaPass = alphaU8 < reference; break;") +
           Line("        case 5: alphaPass = alphaU8 <= reference; break;") +
           Line("        case 6: alphaPass = alphaU8 > reference; break;") +
           Line("        case 7: alphaPass = alphaU8 >= reference; break;") +
           Line("        default: alphaPass = false; break;") + Line("    }") + Line("    if (!alphaPass) discard;") +
           Line("} else if (texel.a < 8.0 / 256.0) {") + Line("    discard;") + Line("}");
}

// Steps 7 to 14 of main: fog, edge, noise, grayscale, alpha test, invisible, output, depth.
std::string MainEpilogue(const CCFeatures& f, bool srgb) {
    // The order matters: the alpha test sees alpha after the edge and noise steps have changed it,
    // and the sRGB conversion comes after all colour blending.
    std::string s;
    if (f.opt_fog) {
        // The two fog factors run in opposite directions. A table factor of 1.0 keeps the texel
        // untouched, whereas vFog.a of 1.0 replaces it with the fog colour. Table mode ignores
        // vFog.a.
        if (LegacyMode::PicaFogTable(f.shader_id)) {
            s += Line("float fogFactor = samplePicaFogFactor();");
            s += Line("texel.rgb = mix(vFog.rgb, texel.rgb, fogFactor);");
        } else {
            s += Line("texel.rgb = mix(texel.rgb, vFog.rgb, vFog.a);");
        }
    }
    if (f.opt_texture_edge && f.opt_alpha) {
        s += Line("if (texel.a > 0.19) texel.a = 1.0; else discard;");
    }
    if (f.opt_noise && f.opt_alpha) {
        // The floor yields 1 when noise plus alpha reaches 1 and 0 otherwise, so alpha acts as the
        // chance of survival: at alpha 0.75, noise 0.3 keeps the pixel and noise 0.2 zeroes its
        // alpha.
        s += Line("texel.a *= floor(clamp(randomValue(" + std::string(kRandomArgument) + ") + texel.a, 0.0, 1.0));");
    }
    if (f.opt_grayscale) {
        s += Line("float intensity = (texel.r + texel.g + texel.b) / 3.0;");
        s += Line("texel.rgb = mix(texel.rgb, vGrayscale.rgb * intensity, vGrayscale.a);");
    }
    if (f.opt_alpha_threshold && f.opt_alpha) {
        s += AlphaTest(f);
    }
    if (f.opt_invisible && f.opt_alpha) {
        // Cleared after the alpha test, which would otherwise discard the fragment and with it any
        // depth write.
        s += Line("texel.a = 0.0;");
    }
    s += Line(f.opt_alpha ? "outColor = texel;" : "outColor = vec4(texel, 1.0);");
    if (srgb) {
        s += Line("outColor = fromLinear(outColor);");
    }
    if (f.opt_prim_depth) {
        // Replaces the rasterised depth for the depth test. Table fog is unaffected, as it reads
        // gl_FragCoord.z.
        s += Line("gl_FragDepth = draw.primDepth;");
    }
    return s;
}

std::string InputItem(int item, bool withAlpha, bool onlyAlpha, bool inputsHaveAlpha) {
    // The item number is used directly as the name suffix, so SHADER_INPUT_1 to SHADER_INPUT_7
    // must keep the values 1 to 7 to match the variables from MainPrologue.
    const std::string name = "input" + Number(item);
    if (onlyAlpha) {
        return name + ".a";
    }
    return inputsHaveAlpha && !withAlpha ? name + ".rgb" : name;
}

std::string TextureItem(const std::string& texture, bool alphaItem, bool withAlpha, bool onlyAlpha,
                        bool singleElement) {
    if (onlyAlpha) {
        return texture + ".a";
    }
    // An alpha item used as a colour is spread over a vector, except as a multiplier, where GLSL
    // accepts a plain scalar.
    if (alphaItem) {
        return singleElement ? texture + ".a" : Vec(withAlpha) + "(" + texture + ".a)";
    }
    return withAlpha ? texture : texture + ".rgb";
}

}  // namespace

std::string ShaderItemExpression(int item, bool withAlpha, bool onlyAlpha, bool inputsHaveAlpha, bool firstCycle,
                                 bool singleElement) {
    // The textures swap roles in the second cycle: SHADER_TEXEL0 then reads texVal1 and
    // SHADER_TEXEL1 reads texVal0. Both samples must exist if a cycle names them.
    const std::string first = firstCycle ? "texVal0" : "texVal1";
    const std::string second = firstCycle ? "texVal1" : "texVal0";
    const std::string n = Vec(withAlpha);
    switch (item) {
        case SHADER_INPUT_1:
        case SHADER_INPUT_2:
        case SHADER_INPUT_3:
        case SHADER_INPUT_4:
        case SHADER_INPUT_5:
        case SHADER_INPUT_6:
        case SHADER_INPUT_7:
            return InputItem(item, withAlpha, onlyAlpha, inputsHaveAlpha);
        case SHADER_TEXEL0:
        case SHADER_TEXEL0A:
            return TextureItem(first, item == SHADER_TEXEL0A, withAlpha, onlyAlpha, singleElement);
        case SHADER_TEXEL1:
        case SHADER_TEXEL1A:
            return TextureItem(second, item == SHADER_TEXEL1A, withAlpha, onlyAlpha, singleElement);
        case SHADER_1:
            return onlyAlpha ? "1.0" : n + "(1.0)";
        case SHADER_COMBINED:
            return onlyAlpha ? "texel.a" : (withAlpha ? "texel" : "texel.rgb");
        case SHADER_NOISE:
            return onlyAlpha ? "drawRandom" : n + "(drawRandom)";
        default:
            return onlyAlpha ? "0.0" : n + "(0.0)";
    }
}

std::string BuildCombinerFormula(const CCFeatures& features, int cycle, bool alphaChannel, bool withAlpha) {
    // Four items a, b, c, d stand for (a - b) * c + d; the checks below pick shorter equivalent
    // forms. Only c is requested as a single element, because the other positions must keep the
    // full vector type for the assignment or for mix.
    const auto& items = features.c[cycle][alphaChannel ? 1 : 0];
    const auto item = [&](int position, bool singleElement) {
        return ShaderItemExpression(items[position], withAlpha, alphaChannel, features.opt_alpha, cycle == 0,
                                    singleElement);
    };
    if (items[2] == SHADER_0) {
        return item(3, false);
    }
    if (items[1] == SHADER_0 && items[3] == SHADER_0) {
        return item(0, false) + " * " + item(2, true);
    }
    // With b equal to d the formula is a linear blend: a = 0.8, b = d = 0.2 and c = 0.5 give 0.5
    // either way.
    if (items[1] == items[3]) {
        return "mix(" + item(1, false) + ", " + item(0, false) + ", " + item(2, true) + ")";
    }
    return "(" + item(0, false) + " - " + item(1, false) + ") * " + item(2, true) + " + " + item(3, false);
}

std::string BuildCompatibilityVertexShader(const CCFeatures& f) {
    struct PassThrough {
        bool present;
        int input;
        int output;
        std::string type;
        std::string name;
    };
    // Each row gives the vertex input location, then the output location. Inputs are one higher
    // because aPosition takes location 0; outputs must equal the numbers in FragmentInputs.
    std::vector<PassThrough> attributes = {
        {f.used_textures[0], 1, 0, "vec2", "TexCoord0"},
        {f.used_textures[1], 2, 1, "vec2", "TexCoord1"},
        {f.shader_id == LegacyMode::kThirdTexture, 3, 2, "vec2", "TexCoord2"},
        {f.opt_fog, 4, 3, "vec4", "Fog"},
        {f.opt_grayscale, 5, 4, "vec4", "Grayscale"},
    };
    for (int i = 1; i <= f.num_inputs; ++i) {
        attributes.push_back({true, 5 + i, 4 + i, Vec(f.opt_alpha), "Input" + Number(i)});
    }
    // The fixed slots 14 and 13 leave room for eight combiner inputs; a ninth would collide with
    // them.
    attributes.push_back({f.shader_id == LegacyMode::kShadow2d, 14, 13, "vec3", "ShadowCoordinate"});

    std::string s = "#version 450\nlayout(location = 0) in vec4 aPosition;\n";
    // The backend pushes the transform as sixteen floats in row-major order.
    s += "layout(push_constant, row_major) uniform TransformState {\n    mat4 modelViewProjection;\n} "
         "transformState;\n";
    // Assignments are collected separately so that one pass can write every declaration ahead of
    // main.
    std::string copies;
    for (const PassThrough& a : attributes) {
        if (!a.present) {
            continue;
        }
        s += "layout(location = " + Number(a.input) + ") in " + a.type + " a" + a.name + ";\n";
        s += "layout(location = " + Number(a.output) + ") out " + a.type + " v" + a.name + ";\n";
        copies += Line("v" + a.name + " = a" + a.name + ";");
    }
    s += "void main() {\n" + Line("gl_Position = transformState.modelViewProjection * aPosition;") + copies + "}\n";
    return s;
}

std::string BuildCompatibilityFragmentShader(const CCFeatures& f, bool srgb) {
    std::string s = "#version 450\n";
    s += FragmentInputs(f);
    // Must precede the function blocks, which read draw. Under std430 the fogLut entries are
    // packed 4 bytes apart, starting at byte 92 after three ivec4 and eleven scalars.
    s += kDrawUniformBlock;
    s += kCommonFunctions;
    if (f.shader_id == LegacyMode::kShadow2d) {
        // Emitted for this mode alone because the functions name uWexorShadow2d, which
        // FragmentInputs declares under the same condition.
        s += kShadowFunctions;
    }
    s += "void main() {\n";
    s += MainPrologue(f);
    s += CombinerCycles(f);
    s += FinalStep(f);
    s += MainEpilogue(f, srgb);
    s += "}\n";
    return s;
}

}  // namespace Frelk::Renderer
