#pragma once

// A compact account of the fragment features a draw uses (lighting, procedural texture, fog and gas,
// enabled and actually read texture units, the lighting layout, the surface colour response) and of
// those the shader translation cannot reproduce, as bits of `unsupported_feature_mask`:
//
//   0x01  lighting enabled with a configuration the lighting code refuses
//   0x02  procedural texture enabled, read, and in a refused configuration
//   0x04  texture 0 read and enabled as a cube map
//   0x10  texture 0 read and enabled as a shadow cube map
//   0x20  gas (fog mode 7)
//   0x40  a fog mode other than 0, 5 and 7
//   0x80  texture 0 read and enabled with a type above 5, or a combiner stage the shaders cannot express
//
// Bit 0x08 is never set. Analysis never fails; pure (the lighting decode it calls caches per thread).

#include <cstdint>
#include <optional>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "frelk/interfaces/PicaFragmentLightingLayout.h"

namespace WexorNativeGame {

struct WexorPicaFragmentFeatureSet {
    std::optional<std::uint32_t> surface_color_response;
    bool fragment_lighting = false;
    bool procedural_texture_enabled = false;     // register 0x080 bit 10
    bool procedural_texture_referenced = false;  // unit 3 is read
    bool fog = false;                            // fog mode 5
    bool fog_flip = false;                       // fog mode 5 with register 0x0E0 bit 16
    bool gas = false;                            // fog mode 7
    std::uint8_t fog_mode = 0;
    std::uint8_t texture0_type = 0;
    std::uint8_t enabled_texture_mask = 0;     // units 0-2
    std::uint8_t referenced_texture_mask = 0;  // units 0-3 read by combiners or lighting
    std::uint32_t unsupported_feature_mask = 0;
    Frelk::RendererDuomar::PicaFragmentLightingLayout fragment_lighting_layout{};

    bool FullySupported() const { return unsupported_feature_mask == 0; }
};

// `decoded` is the state decoded from `packet`.
WexorPicaFragmentFeatureSet AnalyzeWexorPicaFragmentFeatures(const WexorPicaDrawPacket& packet,
                                                             const WexorPicaDecodedDrawState& decoded);

}  // namespace WexorNativeGame
