/*
 * Checks a caller's description of its input buffers and supplies the per-channel colour
 * arithmetic for indirect light. The checks run in a fixed order and stop at the first failure;
 * the calibrated-radiance query rests on them, so a declaration that fails validation is not
 * calibrated either. The colour functions keep no state and do not consult the declaration, so
 * matching units is up to the caller.
 */
#include "frelk/wexor/gi/reference/InputDeclaration.h"

#include <numbers>

namespace Frelk::Renderer::DiffuseGi {

// An empty result means the declaration is accepted. Otherwise the view points at a string
// literal, so the caller may keep it without copying.
std::string_view ValidateInputDeclaration(const InputDeclaration& d) {
    if (d.depthEncoding == 0) {
        return "depth encoding is undeclared";
    }
    if (d.viewForwardAxis == 0) {
        return "view forward axis is undeclared";
    }
    if (d.geometricNormalSpace != kViewSpaceNormals) {
        return "the geometric normal must be declared in view space, the space of the reconstructed positions";
    }
    if (d.motionDirection == 0) {
        return "motion direction is undeclared";
    }
    if (d.motionUnits == 0) {
        return "motion units are undeclared";
    }
    if (d.jitterInMotion == 0) {
        return "jitter in motion is undeclared";
    }
    if (d.radianceProfile == 0) {
        return "radiance profile is undeclared";
    }
    if (d.sourceEncoding == 0) {
        return "source encoding is undeclared";
    }
    // Both fields are known to be declared here, so this tests only the combination; other
    // profiles may use any declared encoding.
    if (d.radianceProfile == kCalibratedHdr && d.sourceEncoding != kLinearSource) {
        return "a calibrated HDR source must be linear";
    }
    if (!d.sourceIsOutgoingRadiance) {
        return "the source must be outgoing radiance: convert irradiance first";
    }
    if (d.receiverAlbedoEncoding == 0) {
        return "receiver albedo encoding is undeclared";
    }
    if (d.exposurePolicy == 0) {
        return "exposure policy is undeclared";
    }
    if (!d.skyDistinguishable) {
        return "sky must be distinguishable from geometry";
    }
    if (!d.unavailableDistinguishable) {
        return "unavailable pixels must be distinguishable";
    }
    return {};
}

bool IsCalibratedRadiance(const InputDeclaration& declaration) {
    return ValidateInputDeclaration(declaration).empty() && declaration.radianceProfile == kCalibratedHdr;
}

// Lambertian reflection: albedo 0.5 under irradiance pi gives radiance 0.5.
Rgb SourceRadianceFromIrradiance(const Rgb& irradiance, const Rgb& albedo) {
    constexpr double kPi = std::numbers::pi;
    return {albedo.r * irradiance.r / kPi, albedo.g * irradiance.g / kPi, albedo.b * irradiance.b / kPi};
}

Rgb ComposeIndirect(const Rgb& a, const Rgb& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

// The scale applies to term4 alone, and term5 and term6 multiply each other channel by channel
// before joining the sum.
Rgb ComposeNative(const NativeCompositionTerms& t) {
    return {t.term1.r + t.term2.r + t.term3.r + t.scale * t.term4.r + t.term5.r * t.term6.r,
            t.term1.g + t.term2.g + t.term3.g + t.scale * t.term4.g + t.term5.g * t.term6.g,
            t.term1.b + t.term2.b + t.term3.b + t.scale * t.term4.b + t.term5.b * t.term6.b};
}

}  // namespace Frelk::Renderer::DiffuseGi
