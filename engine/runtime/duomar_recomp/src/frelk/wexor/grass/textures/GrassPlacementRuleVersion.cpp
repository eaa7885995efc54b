// The placement rule version.

#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"

#include <bit>

#include "frelk/wexor/grass/textures/GrassTextureHashing.h"

namespace Frelk::Wexor {

namespace {

// Folds a placement rule and the generation settings into one 64-bit FNV value that changes when
// an input's bits change, barring a hash collision. Each field is widened by a Word overload and
// fed through GrassFnvWord, so the order of the add calls is part of the result. Floats enter by
// bit pattern, which means 0.0 and -0.0 give different versions.
std::uint64_t Word(float value) {
    return std::bit_cast<std::uint32_t>(value);
}
std::uint64_t Word(std::uint64_t value) {
    return value;
}

}  // namespace

std::uint64_t GrassPlacementRuleVersion(const GrassPlacementRule& rule, const GrassGenerationSettings& generation) {
    std::uint64_t hash = kGrassFnvOffsetBasis;
    // The argument has to be exactly a float or a std::uint64_t: a narrower integer or a bool
    // would be ambiguous between the two Word overloads, hence the braces and casts below.
    const auto add = [&hash](auto value) { hash = GrassFnvWord(hash, Word(value)); };
    add(std::uint64_t{rule.RuleId});
    add(rule.Target.Rgba8Hash);
    add(std::uint64_t{rule.Target.Width});
    add(std::uint64_t{rule.Target.Height});
    add(std::uint64_t{rule.Target.MapperSlotMask});
    add(static_cast<std::uint64_t>(rule.Channel));
    add(static_cast<std::uint64_t>(rule.Wrap));
    add(std::uint64_t{rule.Invert});
    for (const float value :
         {rule.InputBlack, rule.InputWhite, rule.ResponseExponent, rule.OutputBlack, rule.OutputWhite,
          rule.MaximumSlopeDegrees, rule.NormalOffset, rule.TwinSampleScale, rule.TwinSampleOffset}) {
        add(value);
    }
    // The count goes in first, so the words of a last rectangle cannot be taken for the generation
    // settings that follow.
    add(std::uint64_t{rule.ActiveRects.size()});
    for (const GrassMaskRect& rect : rule.ActiveRects) {
        for (const float value : {rect.uMin, rect.vMin, rect.uMax, rect.vMax}) {
            add(value);
        }
    }
    add(generation.InstancesPerSquareMeter);
    add(generation.MinimumSpacing);
    add(std::uint64_t{generation.Seed});
    for (const float value : {generation.IndividualRandomness, generation.ClusterStrength, generation.ClusterScale,
                              generation.ClusterCoverage, generation.BladeHeightMin, generation.BladeHeightMax,
                              generation.BladeWidthMin, generation.BladeWidthMax}) {
        add(value);
    }
    return hash;
}

}  // namespace Frelk::Wexor
