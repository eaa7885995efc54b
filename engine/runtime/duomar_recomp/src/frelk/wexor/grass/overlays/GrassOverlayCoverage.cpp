/*
 * Computes how much an overlay covers a surface point, from 0 to 1, by sampling its masks and
 * running the alpha half of the six combiner stages on the CPU. EvaluateGrassOverlayCoverage picks
 * the path by mask mode: zero, the native evaluation, or a custom rule image turned into a level.
 * In the native path the texture samples feed ArgumentValue, Combine merges the operands, and the
 * previous and buffer values pass from stage to stage. An unsupported operand or operation travels
 * as NaN, and a final NaN is read as alpha 0.
 */
#include "frelk/wexor/grass/overlays/GrassOverlayCoverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frelk/wexor/grass/overlays/GrassOverlayStage.h"
#include "frelk/wexor/grass/textures/GrassMaskLevel.h"
#include "frelk/wexor/grass/textures/GrassTextureWrap.h"

namespace Frelk::Wexor {

namespace {

// NaN spreads through the arithmetic of ArgumentValue, Combine and Quantise, so an unsupported
// step marks the later results that use it without a separate flag.
constexpr float kUnsupported = std::numeric_limits<float>::quiet_NaN();

// A zero side would make WrapTexel divide by zero, and a size mismatch could send the texel lookup
// past the end of the values.
bool WellFormed(const GrassScalarMask& mask) {
    return mask.width != 0 && mask.height != 0 &&
           mask.values.size() == std::size_t{mask.width} * std::size_t{mask.height};
}

// Limits to 0..1 and rounds to the nearest 1/255: 0.5 becomes floor(127.5 + 0.5) / 255 = 128/255.
float Quantise(float value) {
    if (value < 0.0f) {
        return 0.0f;
    }
    // The argument order matters: std::min returns its first argument when the comparison is
    // false, so NaN stays NaN. With the arguments swapped it would become 1.
    return std::floor(std::min(value, 1.0f) * 255.0f + 0.5f) / 255.0f;
}

// The coordinate brought into range before it becomes a texel coordinate; fmod keeps the sign.
float RangeCoordinate(float u, GrassTextureWrap wrap) {
    switch (wrap) {
        case GrassTextureWrap::Clamp:
            return std::clamp(u, 0.0f, 1.0f);
        case GrassTextureWrap::Repeat:
            return std::fmod(u, 1.0f);
        default:
            return std::fmod(u, 2.0f);
    }
}

long long WrapTexel(long long i, long long n, GrassTextureWrap wrap) {
    switch (wrap) {
        case GrassTextureWrap::Clamp:
            return std::clamp(i, 0LL, n - 1);
        case GrassTextureWrap::Repeat:
            // The remainder keeps the sign of i, so n is added and the sum reduced again: with n =
            // 8, -2 gives 6.
            return ((i % n) + n) % n;
        default: {
            // Mirrors with a period of 2n: with n = 4, texels 4 and 5 map to 3 and 2, and -1
            // becomes 7 and then 0.
            const long long k = ((i % (2 * n)) + 2 * n) % (2 * n);
            return k < n ? k : 2 * n - 1 - k;
        }
    }
}

GrassTextureWrap WrapOf(std::uint8_t wrap) {
    return wrap <= 2 ? static_cast<GrassTextureWrap>(wrap) : GrassTextureWrap::Clamp;
}

float SampleMask(const GrassScalarMask& mask, std::array<float, 2> uv, bool linear, GrassTextureWrap wrapU,
                 GrassTextureWrap wrapV) {
    // fmod of an infinity is NaN, and converting NaN to an integer below would be undefined, so
    // such coordinates stop here.
    if (!WellFormed(mask) || !std::isfinite(uv[0]) || !std::isfinite(uv[1])) {
        return 0.0f;
    }
    const long long width = mask.width;
    const long long height = mask.height;
    // Linear filtering measures from texel centres: with width 4, u = 0.5 gives x = 1.5, an even
    // blend of texels 1 and 2.
    const float half = linear ? 0.5f : 0.0f;
    // Reducing the coordinate before scaling keeps the conversion to long long in range even for a
    // huge uv.
    const float x = RangeCoordinate(uv[0], wrapU) * static_cast<float>(width) - half;
    const float y = RangeCoordinate(uv[1], wrapV) * static_cast<float>(height) - half;
    const auto texel = [&](long long i, long long j) {
        const long long column = WrapTexel(i, width, wrapU);
        const long long row = WrapTexel(j, height, wrapV);
        return static_cast<float>(mask.values[static_cast<std::size_t>(row * width + column)]) / 255.0f;
    };
    const float x0 = std::floor(x);
    const float y0 = std::floor(y);
    const auto i = static_cast<long long>(x0);
    const auto j = static_cast<long long>(y0);
    if (!linear) {
        return texel(i, j);
    }
    const float fx = x - x0;
    const float fy = y - y0;
    // i can be -1 and i + 1 can equal the width. The lookup wraps both, so a repeating mask blends
    // across its seam.
    const float top = std::lerp(texel(i, j), texel(i + 1, j), fx);
    const float bottom = std::lerp(texel(i, j + 1), texel(i + 1, j + 1), fx);
    return std::lerp(top, bottom, fy);
}

float ArgumentValue(const GrassOverlayStage::Argument& argument, const GrassOverlayAlpha& overlay, int stage,
                    const std::array<float, 4>& texture, float primary, float previous, float bufferSeen) {
    using namespace GrassOverlayStage;
    const bool alphaChannel = argument.channel == kChannelAlpha;
    // Colour channels are stored red, green, blue, alpha; operand channels count alpha, red, green, blue.
    const std::size_t rgbaIndex = alphaChannel ? 3u : argument.channel - 1u;
    float value = kUnsupported;
    switch (argument.source) {
        case kSourcePrimary:
            value = alphaChannel ? primary : kUnsupported;
            break;
        case kSourceTexture0:
            value = texture[rgbaIndex];
            break;
        case kSourceConstant:
            value = overlay.tevStageConstants[static_cast<std::size_t>(stage)][rgbaIndex];
            break;
        case kSourcePrevious:
            value = alphaChannel ? previous : kUnsupported;
            break;
        case kSourcePreviousBuffer:
            value = alphaChannel ? bufferSeen : kUnsupported;
            break;
        default:
            break;
    }
    return argument.oneMinus ? 1.0f - value : value;
}

// Results can leave 0..1, and the caller brings them back. Operation 9 limits the sum before
// multiplying: 0.8, 0.6 and 0.5 give 1 * 0.5 = 0.5, not 0.7.
float Combine(const GrassOverlayStage::Stage& stage, float k, float l, float m) {
    if (stage.colorOperation == 7) {
        return kUnsupported;
    }
    switch (stage.alphaOperation) {
        case 0:
            return k;
        case 1:
            return k * l;
        case 2:
            return k + l;
        case 3:
            return k + l - 0.5f;
        case 4:
            // m is the weight of k: k = 1, l = 0 and m = 0.25 give 0.25.
            return k * m + l * (1.0f - m);
        case 5:
            return k - l;
        case 8:
            return k * l + m;
        case 9:
            return std::min(k + l, 1.0f) * m;
        default:
            return kUnsupported;
    }
}

// Both values are on the 0..255 scale. A function code above 7 fails, as code 0 does.
bool AlphaTestPasses(std::uint8_t function, int value, int reference) {
    switch (function) {
        case 0:
            return false;
        case 1:
            return true;
        case 2:
            return value == reference;
        case 3:
            return value != reference;
        case 4:
            return value < reference;
        case 5:
            return value <= reference;
        case 6:
            return value > reference;
        case 7:
            return value >= reference;
        default:
            return false;
    }
}

}  // namespace

float SampleGrassOverlayTexture(const GrassScalarMask& mask, std::array<float, 2> uv,
                                const GrassOverlayAlpha& overlay) {
    return SampleMask(mask, uv, overlay.linearFilter, WrapOf(overlay.wrapS), WrapOf(overlay.wrapT));
}

float EvaluateGrassOverlayNativeCoverage(const GrassOverlayAlpha& overlay, std::array<float, 2> uv,
                                         float primaryAlpha) {
    // Checked before the opaque shortcut, so an unsupported overlay gives 0 even when it is
    // neither translucent nor alpha tested.
    if (!overlay.supported) {
        return 0.0f;
    }
    if (!overlay.translucent && !overlay.alphaTestEnabled) {
        return 1.0f;
    }
    std::array<float, 4> texture{};
    for (std::size_t channel = 0; channel < 4; ++channel) {
        const std::shared_ptr<const GrassScalarMask>& mask = overlay.maskImages[channel];
        // A channel without an image reads as 0.
        texture[channel] = mask != nullptr ? SampleGrassOverlayTexture(*mask, uv, overlay) : 0.0f;
    }
    const float primary = Quantise(primaryAlpha);
    float previous = 0.0f;
    float bufferSeen = 0.0f;
    // The buffer starts from the alpha of the seventh constant. Stage 0 sees 0 and stage 1 is the
    // first to see this value, because the hand-over below runs one stage late.
    float pending = overlay.tevStageConstants[6][3];
    for (int index = 0; index < 6; ++index) {
        const GrassOverlayStage::Stage stage = GrassOverlayStage::DecodeStage(overlay, index);
        const auto read = [&](int k) {
            return ArgumentValue(stage.arguments[static_cast<std::size_t>(k)], overlay, index, texture, primary,
                                 previous, bufferSeen);
        };
        const float k = read(0);
        const float l = stage.readsL ? read(1) : 0.0f;
        const float m = stage.readsM ? read(2) : 0.0f;
        constexpr std::array<float, 4> kScales{1.0f, 2.0f, 4.0f, 1.0f};
        // Quantising comes before scaling: 100/255 with scale 2 is 200/255, and with scale 4 it is
        // limited to 1 below. scaleField has to stay within 0..3, the bounds of kScales.
        float result = Quantise(Combine(stage, k, l, m)) * kScales[stage.scaleField];
        if (!std::isnan(result)) {
            result = std::clamp(result, 0.0f, 1.0f);
        }
        // The order has to match GrassOverlayRequiredAlphaInputs, or the inputs reported there
        // would not be the ones read here.
        bufferSeen = pending;
        if (GrassOverlayStage::BufferUpdatedBy(overlay, index)) {
            pending = result;
        }
        previous = result;
    }
    float alpha = previous;
    // Replaced before the alpha test, because converting NaN to int is undefined.
    if (!std::isfinite(alpha)) {
        alpha = 0.0f;
    }
    if (overlay.alphaTestEnabled &&
        !AlphaTestPasses(overlay.alphaTestFunction, static_cast<int>(alpha * 255.0f), overlay.alphaTestReference)) {
        return 0.0f;
    }
    // An overlay that is not translucent covers fully once it passes the test, whatever its alpha.
    return overlay.translucent ? alpha : 1.0f;
}

float EvaluateGrassOverlayCoverage(const GrassOverlayAlpha& overlay, std::array<float, 2> uv, float primaryAlpha) {
    switch (overlay.rule.Mode) {
        case GrassMaskMode::Off:
            return 0.0f;
        case GrassMaskMode::Automatic:
            return EvaluateGrassOverlayNativeCoverage(overlay, uv, primaryAlpha);
        default:
            break;
    }
    // The custom path from here on ignores primaryAlpha, the stages and the supported flag.
    if (overlay.ruleImage == nullptr) {
        return 0.0f;
    }
    const GrassPlacementRule& rule = overlay.rule.Rule;
    const GrassTextureWrap wrapU = ResolveGrassTextureWrap(rule.Wrap, WrapOf(overlay.wrapS));
    const GrassTextureWrap wrapV = ResolveGrassTextureWrap(rule.Wrap, WrapOf(overlay.wrapT));
    const float wu = WrapGrassTextureCoordinate(uv[0], wrapU);
    const float wv = WrapGrassTextureCoordinate(uv[1], wrapV);
    // SampleMask does its own wrapping and takes the raw uv, while the level evaluation takes the
    // wrapped pair.
    const float value = SampleMask(*overlay.ruleImage, uv, overlay.linearFilter, wrapU, wrapV);
    const float level = EvaluateGrassMaskLevel(value, rule, wu, wv);
    const float coverage = level * overlay.rule.Strength;
    // NaN is tested first because clamp would not turn it into a number.
    return std::isnan(coverage) ? 0.0f : std::clamp(coverage, 0.0f, 1.0f);
}

}  // namespace Frelk::Wexor
