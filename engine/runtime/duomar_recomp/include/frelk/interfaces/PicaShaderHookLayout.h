#pragma once

// Where a generated PICA fragment shader's hook points lie and what it writes: the record every effect
// that edits the text by offsets reads. The generator fills one from what it writes (a typed layout) and
// the textual analysis fills one from a finished text; the two may place hooks differently, so a consumer
// reads offsets only from a layout made for its text and never assumes the two agree. `ValidFor` ties a
// layout to the one text it was made for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "frelk/interfaces/PicaFragmentOutputContract.h"

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kPicaShaderHookLayoutTag = 10;

// Index into PicaShaderHookLayout::hooks.
enum class PicaShaderHookPoint : std::uint8_t {
    MainDeclaration = 0,    // first byte of "void main()"
    MainBodyBegin = 1,      // first byte after the opening brace of main
    LightingExtension = 2,  // where lighting results are final
    DepthEpilogue = 3,      // the line that begins the fog and depth tail
    ColorWrite = 4,         // the final write of "pica_color"
    MainBodyEnd = 5,        // the closing brace of main
    CombinerEnd = 6,        // after the texture-combiner stages; typed layouts only
};

inline constexpr std::uint64_t kPicaShaderHookAbsent = std::numeric_limits<std::uint64_t>::max();

// Bits of PicaShaderHookLayout::features: what the text is known to hold.
enum class PicaShaderHookFeature : std::uint32_t {
    UsesNormalQuaternion = 0x0001,    // "pica_normquat"
    WritesColorAtLocation0 = 0x0002,  // "pica_color" declared at location 0
    WritesNormalGuide = 0x0004,       // "pica_normal_guide" at location 1
    WritesMaterialGuide = 0x0008,     // "pica_material_guide" at location 2
    WritesAmbientGuide = 0x0010,      // "pica_ambient_guide" at location 4
    AmbientOcclusionGuideReady = 0x0020,
    UsesSecondaryColor = 0x0040,           // "secondary_fragment_color"
    MaterialToonPoint = 0x0080,            // the lighting extension hook follows fragment (material) lighting
    UsesPrimaryColor = 0x0100,             // "pica_primary_color"
    UsesView = 0x0200,                     // "pica_view"
    UsesCombinerOutput = 0x0400,           // "combiner_output"
    ReadsRoundedPrimaryColor = 0x0800,     // the combiner reads the primary (vertex lighting) colour
    UsesNormal = 0x1000,                   // "normal"
    LightingExtensionPoint = 0x2000,       // a lighting extension hook without fragment lighting
    SecondaryColorFeedsSpecular = 0x4000,  // the combiner reads the secondary (specular) colour
    HasFog = 0x8000,                       // "fog_factor" and "fragment_uniforms"
};

constexpr std::uint32_t operator|(PicaShaderHookFeature a, PicaShaderHookFeature b) {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b);
}
constexpr std::uint32_t operator|(std::uint32_t a, PicaShaderHookFeature b) {
    return a | static_cast<std::uint32_t>(b);
}

// How a texture unit is sampled.
enum class PicaTextureSamplingKind : std::uint8_t {
    None = 0,
    FlippedPlanar = 1,  // at the coordinate set's x and one minus its y
    Projective = 2,     // unit 0 with textureProj of coordinate set 0 and its w
    Shadow2D = 3,       // unit 0 as a shadow map; typed layouts only
};

struct PicaTextureSamplingHook {
    std::uint8_t coordinate_set = 255;  // 255: none
    PicaTextureSamplingKind kind = PicaTextureSamplingKind::None;

    bool operator==(const PicaTextureSamplingHook&) const = default;
};

// What a material-capable (PBR) program records about itself, for the draw path that decides whether a
// texture pack's material may replace one of its texture units. Generators that write no material path
// leave it empty, which answers "not material-capable".
enum class PicaShaderMaterialFlag : std::uint8_t {
    MaterialCapable = 0x01,         // the text holds the material path
    MaterialBooleanEnabled = 0x02,  // the material boolean below switches that path on
};

// One texture unit's material slot: the unit it reads (255 none) and what it is: 1 the base colour,
// 2 another material input, 0 none.
struct PicaShaderMaterialSlot {
    std::uint8_t unit = 255;
    std::uint8_t kind = 0;

    bool operator==(const PicaShaderMaterialSlot&) const = default;
};

struct PicaShaderMaterialHooks {
    std::uint8_t flags = 0;               // PicaShaderMaterialFlag bits
    std::uint8_t material_boolean = 255;  // the boolean that switches the material path; 255 none
    // First and last byte of the material path in the text; kPicaShaderHookAbsent when not written.
    std::array<std::uint64_t, 2> source_markers{kPicaShaderHookAbsent, kPicaShaderHookAbsent};
    std::array<PicaShaderMaterialSlot, 3> slots{};

    bool Has(PicaShaderMaterialFlag flag) const { return (flags & static_cast<std::uint8_t>(flag)) != 0; }
    bool operator==(const PicaShaderMaterialHooks&) const = default;
};

struct PicaShaderHookLayout {
    std::uint32_t tag = kPicaShaderHookLayoutTag;
    std::uint64_t source_length = 0;  // bytes of the text the layout was made for
    std::array<std::uint64_t, 7> hooks{kPicaShaderHookAbsent, kPicaShaderHookAbsent, kPicaShaderHookAbsent,
                                       kPicaShaderHookAbsent, kPicaShaderHookAbsent, kPicaShaderHookAbsent,
                                       kPicaShaderHookAbsent};
    std::uint32_t features = 0;
    std::uint8_t sampled_units = 0;  // bit t: the sampling of texture unit t was recognised
    std::array<PicaTextureSamplingHook, 3> samplers{};
    PicaFragmentOutputContract outputs{};
    PicaShaderMaterialHooks material{};

    std::uint64_t Hook(PicaShaderHookPoint point) const { return hooks[static_cast<std::size_t>(point)]; }
    bool HasHook(PicaShaderHookPoint point) const { return Hook(point) != kPicaShaderHookAbsent; }
    bool Has(PicaShaderHookFeature feature) const { return (features & static_cast<std::uint32_t>(feature)) != 0; }

    // The layout can be used to edit a text: tag 10; a valid output contract with a non-zero mask that
    // holds the primary location (below 32), an analysed depth output and neither an out-of-range nor a
    // duplicate location; main's declaration and end present, ordered and inside the recorded length.
    // Consumers that are given no text apply this alone.
    bool Usable() const;
    // Usable, and made for a text of exactly this length.
    bool ValidFor(std::string_view text) const;
    // The program can take a texture pack's material: tag 10, material-capable, an enabled material
    // boolean, and material markers that are set, ascending and recorded for a text of exactly this
    // length. Without it no material slot is read.
    bool MaterialCapableFor(std::string_view text) const;
    bool operator==(const PicaShaderHookLayout&) const = default;
};

}  // namespace Frelk::RendererDuomar
