// Classifying a draw's blending for the reactive mask.

#include "frelk/wexor/shaders/PicaReactiveMask.h"

namespace Frelk::Wexor {

namespace {

enum Factor : std::uint8_t {
    kSourceColor = 2,
    kOneMinusSourceColor = 3,
    kDestinationColor = 4,
    kOneMinusDestinationColor = 5,
    kSourceAlpha = 6,
    kOneMinusSourceAlpha = 7,
    kDestinationAlpha = 8,
    kOneMinusDestinationAlpha = 9,
    kSourceAlphaSaturate = 14,
};
constexpr std::uint8_t kZero = 0;
constexpr std::uint8_t kEquationMin = 3;
constexpr std::uint8_t kEquationMax = 4;
constexpr std::uint64_t kMotionSalt = 0x6d6f74696f6e0000;  // "motion"

// Factor 14 counts here as well as in SourceAlphaFactor, because alpha saturate takes the smaller
// of source alpha and one minus destination alpha.
bool ReadsDestination(std::uint8_t factor) {
    return factor == kDestinationColor || factor == kOneMinusDestinationColor || factor == kDestinationAlpha ||
           factor == kOneMinusDestinationAlpha || factor == kSourceAlphaSaturate;
}
bool SourceAlphaFactor(std::uint8_t factor) {
    return factor == kSourceAlpha || factor == kOneMinusSourceAlpha || factor == kSourceAlphaSaturate;
}
bool SourceColorFactor(std::uint8_t factor) {
    return factor == kSourceColor || factor == kOneMinusSourceColor;
}

}  // namespace

PicaReactiveMaskPlan ResolvePicaReactiveMaskPlan(const PicaReactiveDrawInfo& info) {
    const PicaShaderBlendState& blend = info.blend;
    // The low three bits of the colour mask must not all be clear: a mask of 8 gives 8 & 7 = 0, so
    // that draw gets no coverage.
    if (info.domain != 1 || info.fragment_mode != 0 || (info.depth_test & 1) == 0 || (info.color_mask & 7) == 0 ||
        (blend.enabled & 1) == 0) {
        return {PicaReactiveCoverage::None};
    }
    // Min and max blending ignore the factors, so this test has to come before they are read.
    if (blend.equation[0] == kEquationMin || blend.equation[0] == kEquationMax) {
        return {PicaReactiveCoverage::DestinationDependent};
    }
    const std::uint8_t source = blend.factors[0];
    const std::uint8_t destination = blend.factors[1];
    // With a zero destination factor and a source factor that does not read the target, the old
    // pixel has no influence. Factors 6 and 0 end here, while 4 and 0 go on and end as
    // DestinationDependent.
    if (destination == kZero && !ReadsDestination(source)) {
        return {PicaReactiveCoverage::None};
    }
    // Alpha is tested before colour, so a mixed pair such as 6 and 3 resolves to SourceAlpha.
    if (SourceAlphaFactor(source) || SourceAlphaFactor(destination)) {
        return {PicaReactiveCoverage::SourceAlpha};
    }
    if (SourceColorFactor(source) || SourceColorFactor(destination)) {
        return {PicaReactiveCoverage::SourceColor};
    }
    // Pairs that use neither source alpha nor source colour as a factor, such as 1 and 1, end
    // here.
    return {PicaReactiveCoverage::DestinationDependent};
}

std::string BuildPicaReactiveMaskAssignment(const PicaReactiveMaskPlan& plan) {
    switch (plan.coverage) {
        case PicaReactiveCoverage::SourceAlpha:
            return "    pica_material_guide.a = clamp(pica_color.a, 0.0, 1.0); // WEXOR reactive world draw: source "
                   "alpha\n";
        case PicaReactiveCoverage::SourceColor:
            // The largest absolute channel is used, so a colour of (0.2, -0.7, 0.1) gives 0.7 and
            // values above 1 are clamped.
            return "    pica_material_guide.a = clamp(max(max(abs(pica_color.r), abs(pica_color.g)), "
                   "abs(pica_color.b)), "
                   "0.0, 1.0); // WEXOR reactive world draw: source color\n";
        case PicaReactiveCoverage::DestinationDependent:
            return "    pica_material_guide.a = 1.0; // WEXOR reactive world draw: destination dependent\n";
        case PicaReactiveCoverage::None:
            break;
    }
    return {};
}

std::uint64_t ResolvePicaReactiveFragmentKey(std::uint64_t key, PicaReactiveCoverage coverage) {
    // XOR keeps the step reversible: applying it again with the same coverage restores the key.
    // For one input key, different coverage values give different results.
    return key ^ kMotionSalt ^ static_cast<std::uint64_t>(coverage);
}

PicaReactiveShaderVariant BuildPicaReactiveShaderVariant(std::string_view source, std::uint64_t key,
                                                         const PicaReactiveDrawInfo& info) {
    PicaReactiveShaderVariant result;
    result.key = key;
    const PicaReactiveMaskPlan plan = ResolvePicaReactiveMaskPlan(info);
    // The inserted line names these variables, so the source must contain them.
    // DestinationDependent writes a constant and does not need pica_color. On this early return
    // the key is the one passed in and no source text is filled in.
    if (plan.coverage == PicaReactiveCoverage::None || source.find("pica_material_guide") == std::string_view::npos ||
        (plan.coverage != PicaReactiveCoverage::DestinationDependent &&
         source.find("pica_color") == std::string_view::npos)) {
        return result;
    }
    // The assignment goes just before the last closing brace, which relies on that brace ending
    // the function that writes the guide. It then runs after the statements before it and
    // overrides the alpha they set.
    const std::size_t last = source.rfind('}');
    if (last == std::string_view::npos) return result;
    // The longest assignment is about 155 characters, so 160 extra covers the appends without
    // growing the string again.
    result.source.reserve(source.size() + 160);
    result.source.append(source.substr(0, last)).append(BuildPicaReactiveMaskAssignment(plan));
    result.source.append(source.substr(last));
    // The key changes together with the text, so the variant does not share a key with the
    // unmodified shader.
    result.key = ResolvePicaReactiveFragmentKey(key, plan.coverage);
    result.applied = true;
    return result;
}

}  // namespace Frelk::Wexor
