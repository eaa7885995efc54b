#pragma once
// What the diffuse GI pass expects its inputs to mean, as fourteen one-byte declarations (0 is undeclared
// for the enumerations), and the radiance conversions around the pass.
#include <cstdint>
#include <string_view>

#include "frelk/wexor/gi/SectorModel.h"

namespace Frelk::Renderer::DiffuseGi {

struct InputDeclaration {
    std::uint8_t depthEncoding = 0;
    std::uint8_t viewForwardAxis = 0;
    std::uint8_t geometricNormalSpace = 0;  // 1: view space
    std::uint8_t reserved = 0;              // not examined
    std::uint8_t motionDirection = 0;
    std::uint8_t motionUnits = 0;
    std::uint8_t jitterInMotion = 0;
    std::uint8_t radianceProfile = 0;  // 1: calibrated HDR
    std::uint8_t sourceEncoding = 0;   // 1: linear
    bool sourceIsOutgoingRadiance = false;
    std::uint8_t receiverAlbedoEncoding = 0;
    std::uint8_t exposurePolicy = 0;
    bool skyDistinguishable = false;
    bool unavailableDistinguishable = false;
};

inline constexpr std::uint8_t kViewSpaceNormals = 1;
inline constexpr std::uint8_t kCalibratedHdr = 1;
inline constexpr std::uint8_t kLinearSource = 1;

// Empty when the declaration is acceptable, else the first failing test's message.
std::string_view ValidateInputDeclaration(const InputDeclaration& declaration);
bool IsCalibratedRadiance(const InputDeclaration& declaration);

// albedo x E / pi per channel: what a diffuse surface lit by irradiance E sends out.
Rgb SourceRadianceFromIrradiance(const Rgb& irradiance, const Rgb& albedo);
// The channel-wise product (albedo and the pass's J).
Rgb ComposeIndirect(const Rgb& a, const Rgb& b);

struct NativeCompositionTerms {
    Rgb term1;
    Rgb term2;
    Rgb term3;
    Rgb term4;
    Rgb term5;
    Rgb term6;
    double scale = 1.0;
};

// term1 + term2 + term3 + scale x term4 + term5 x term6, channel-wise.
Rgb ComposeNative(const NativeCompositionTerms& terms);

}  // namespace Frelk::Renderer::DiffuseGi
