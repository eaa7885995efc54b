// Decoding of a draw's vertex lights, depth state, fragment lighting and fog from its uniform blocks.
#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"

#include <cmath>

#include "frelk/wexor/grass/scene/PicaUniformBlockReader.h"
#include "frelk/wexor/texture_packs/VavareCityHash.h"

namespace Frelk::Wexor {

namespace {

using namespace SceneDecoding;

// Registers start at byte 80 and take 16 bytes, so register 88 ends at 80 + 16 * 89 = 1504.
constexpr std::size_t kVertexLightingBlockBytes = 1504;  // through register 88, the last light's
// Bit number within the block's first word.
constexpr std::uint32_t kVertexLightingBoolean = 9;

// Byte offsets of the fragment uniform block.
constexpr std::size_t kDepthScaleOffset = 116;
constexpr std::size_t kDepthOffsetOffset = 120;
constexpr std::size_t kWBufferingOffset = 124;
constexpr std::size_t kFogColorOffset = 128;
constexpr std::size_t kFogLutOffset = 144;
constexpr std::size_t kFogLutBytes = 1024;  // 64 vec4
constexpr std::size_t kFogBlockBytes = kFogLutOffset + kFogLutBytes;
// Seven arrays of 128 bytes follow one another from here and end at 1184 + 7 * 128 = 2080, where
// the global ambient begins.
constexpr std::size_t kLightSpecular0Offset = 1184;
constexpr std::size_t kLightArrayStride = 128;  // eight vec4 per per-light array
constexpr std::size_t kGlobalAmbientOffset = 2080;
constexpr std::size_t kFragmentLightingBlockBytes = 2096;
constexpr std::uint8_t kFogModeFog = 5;

// Present means that the flag word could be read, so it is also set when lighting is off. Reading
// the lights themselves needs the full block.
void DecodeVertexLights(std::span<const std::uint8_t> block, PicaNativeLightingState& state) {
    if (block.size() < 4) {
        return;
    }
    state.vertexLightingPresent = true;
    state.vertexLightingEnabled = ((ReadWord(block, 0) >> kVertexLightingBoolean) & 1u) != 0;
    // A block too short for the lights still reports lighting as present and enabled, with a count
    // of zero.
    if (!state.vertexLightingEnabled || block.size() < kVertexLightingBlockBytes) {
        return;
    }
    for (const std::uint8_t slot : kLightDirectionSlots) {
        const auto direction = ReadVertexRegister(block, slot);
        const auto color = ReadVertexRegister(block, slot + 1u);
        const auto second = ReadVertexRegister(block, slot + 2u);
        // One missing or non-finite register discards the lights already decoded as well, so no
        // partial set is handed on.
        if (!direction || !color || !second) {
            state.vertexLights = {};
            state.vertexLightCount = 0;
            state.vertexLightingPresent = false;
            return;
        }
        const float x = (*direction)[0];
        const float y = (*direction)[1];
        const float z = (*direction)[2];
        const float lengthSquared = x * x + y * y + z * z;
        // Finite components can still overflow when squared, so the squared length is tested too.
        if (!std::isfinite(lengthSquared) || lengthSquared <= 1e-12f) {
            continue;  // a zero direction is no light; the others still count
        }
        // The negative scale reverses the vector while normalising it: (0, 3, 4) has length 5 and
        // becomes (0, -0.6, -0.8).
        const float scale = -1.0f / std::sqrt(lengthSquared);
        // The count moves only for kept lights, so they are packed and their index need not match
        // their slot in the register list.
        PicaNativeVertexLight& light = state.vertexLights[state.vertexLightCount++];
        light.direction = {x * scale, y * scale, z * scale};
        light.color = Xyz(*color);
        light.secondColor = Xyz(*second);
        light.present = true;
    }
}

void DecodeDepthState(std::span<const std::uint8_t> block, PicaNativeDepthState& depth) {
    // The next field's offset doubles as this one's end: the float at 116 needs 120 bytes. The two
    // checks below work the same way.
    if (block.size() >= kDepthOffsetOffset) {
        depth.depthScale = ReadFloat(block, kDepthScaleOffset);
    }
    if (block.size() >= kWBufferingOffset) {
        depth.depthOffset = ReadFloat(block, kDepthOffsetOffset);
    }
    // Present needs all three fields and finite numbers. Scale or offset may already hold a value
    // when it stays unset, so readers must test present first.
    if (block.size() >= kFogColorOffset && std::isfinite(depth.depthScale) && std::isfinite(depth.depthOffset)) {
        depth.wBuffering = ReadWord(block, kWBufferingOffset) != 0;
        depth.present = true;
    }
}

// The feature view must agree with itself before its lighting layout and fog flags are trusted.
bool FeaturesConsistent(const RendererDuomar::PicaFragmentFeatureView& features) {
    if (features.schema != 1 && features.schema != 2) {
        return false;
    }
    // Fog must be enabled exactly when the mode is the fog mode; either one without the other
    // rejects the view.
    if (features.fogEnabled != (features.fogMode == kFogModeFog)) {
        return false;
    }
    const RendererDuomar::PicaFragmentLightingLayout& layout = features.lightingLayout;
    const bool present = layout.version == 1;
    // A version 1 layout must pass its own validity check and may list no lights while lighting is
    // off.
    if (present && (!layout.Valid() || (!features.lightingEnabled && layout.light_count != 0))) {
        return false;
    }
    // Schema 2 with lighting on cannot do without a layout. Schema 1 can, and
    // DecodeFragmentLighting then returns before reading any light.
    return !(features.schema == 2 && features.lightingEnabled && !(present && layout.Valid()));
}

// Gathers one light from parallel arrays, 16 bytes per light and 128 bytes from one array to the
// next. Light 2 has its first vector at 1184 + 32 = 1216 and its second at 1344. A failure can
// leave the light partly written, so the caller must clear it.
bool DecodeFragmentLight(std::span<const std::uint8_t> block, std::uint8_t number, PicaNativeFragmentLight& light) {
    const std::size_t base = kLightSpecular0Offset + 16u * number;
    std::array<std::array<float, 3>*, 6> vectors = {&light.specular0, &light.specular1, &light.diffuse,
                                                    &light.ambient,   &light.position,  &light.spotDirection};
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const auto values = ReadFiniteFloats<3>(block, base + kLightArrayStride * i);
        if (!values) {
            return false;
        }
        *vectors[i] = *values;
    }
    // Attenuation sits in the array after the six vectors, at 1184 + 6 * 128 = 1952 for light 0,
    // and uses two floats of its slot.
    const auto attenuation = ReadFiniteFloats<2>(block, base + kLightArrayStride * vectors.size());
    if (!attenuation) {
        return false;
    }
    light.distanceAttenuation = *attenuation;
    light.decoded = true;
    light.present = true;
    return true;
}

void DecodeFragmentLighting(std::span<const std::uint8_t> block,
                            const RendererDuomar::PicaFragmentFeatureView& features, PicaNativeLightingState& state) {
    const RendererDuomar::PicaFragmentLightingLayout& layout = features.lightingLayout;
    if (layout.version != 1 || !layout.Valid()) {
        return;
    }
    // Layout and enabled flag are recorded before any bytes are read, so they can be set while
    // fragmentLightingPresent is not.
    state.lightingLayout = layout;
    state.fragmentLightingEnabled = features.lightingEnabled;
    if (!features.lightingEnabled) {
        state.fragmentLightingPresent = true;  // lighting off: known, with no lights
        return;
    }
    if (block.size() < kFragmentLightingBlockBytes) {
        return;
    }
    const auto ambient = ReadFiniteFloats<4>(block, kGlobalAmbientOffset);
    bool decoded = ambient.has_value();
    if (decoded) {
        state.globalAmbient = Xyz(*ambient);
        // Lights are stored under their own number, not packed: ids 0 and 5 fill slots 0 and 5.
        // Readers must go through the layout's ids. The loop stops at the first failure.
        for (std::uint8_t i = 0; i < layout.light_count && decoded; ++i) {
            const std::uint8_t number = layout.light_ids[i];
            decoded = DecodeFragmentLight(block, number, state.fragmentLights[number]);
        }
    }
    if (!decoded) {
        // A failed light undoes those before it and the ambient colour, leaving no mixture of
        // decoded and default values.
        state.fragmentLights = {};
        state.globalAmbient = {};
        return;
    }
    state.fragmentLightingPresent = true;
}

// The fog table's floats, all of them finite, as one span of the block.
std::optional<std::span<const std::uint8_t>> FiniteFogTable(std::span<const std::uint8_t> block) {
    // The size test must come first, because AllFinite reads through a raw pointer without a
    // bound.
    if (block.size() < kFogBlockBytes || !AllFinite(block.data() + kFogLutOffset, kFogLutBytes / sizeof(float))) {
        return std::nullopt;
    }
    return block.subspan(kFogLutOffset, kFogLutBytes);
}

// Fog that is off counts as present, since its state is known. When it is on, an unusable colour
// or table takes present back, while mode and flags stay filled in.
void DecodeFog(std::span<const std::uint8_t> block, const RendererDuomar::PicaFragmentFeatureView& features,
               PicaNativeFogState& fog) {
    fog.present = true;
    fog.fogMode = features.fogMode;
    fog.fogEnabled = features.fogEnabled ? 1 : 0;
    fog.fogDepthFlipped = features.fogDepthFlipped ? 1 : 0;
    if (!features.fogEnabled) {
        return;
    }
    const auto color = ReadFiniteFloats<3>(block, kFogColorOffset);
    const auto table = FiniteFogTable(block);
    if (!color || !table) {
        fog.present = false;
        return;
    }
    fog.color = *color;
    fog.entryCount = kPicaNativeFogLutEntries;
    // The table is kept as a hash and a count, not copied; DecodePicaNativeFogLut reads the values
    // from the block when they are needed.
    fog.tableHash = HashPicaUniformBytes(*table);
}

}  // namespace

std::uint64_t HashPicaUniformBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const std::uint64_t hash = ::Wexor::Renderer::VavareCityHash64(bytes);
    // Zero is reserved for empty input, so a real hash of 0 is moved to 1.
    return hash <= 1 ? 1 : hash;
}

// Vertex lights and depth do not depend on the feature view and are decoded in any case. A view
// that contradicts itself leaves fragment lighting and fog at their defaults.
PicaNativeDrawEnvironment DecodePicaNativeDrawEnvironment(std::span<const std::uint8_t> vertexUniformBytes,
                                                          std::span<const std::uint8_t> fragmentUniformBytes,
                                                          const RendererDuomar::PicaFragmentFeatureView& features) {
    PicaNativeDrawEnvironment environment;
    environment.lightingEnabled = features.lightingEnabled;
    DecodeVertexLights(vertexUniformBytes, environment.lighting);
    DecodeDepthState(fragmentUniformBytes, environment.lighting.depthState);
    if (FeaturesConsistent(features)) {
        DecodeFragmentLighting(fragmentUniformBytes, features, environment.lighting);
        DecodeFog(fragmentUniformBytes, features, environment.fog);
    }
    return environment;
}

// Needs the same block that `fog` was decoded from. All checks come before the first write, so
// `pairs` is untouched when this returns false.
bool DecodePicaNativeFogLut(std::span<const std::uint8_t> fragmentUniformBytes, const PicaNativeFogState& fog,
                            std::span<std::array<float, 2>> pairs) {
    if (!fog.present || fog.fogEnabled == 0 || fog.entryCount != kPicaNativeFogLutEntries ||
        pairs.size() < kPicaNativeFogLutEntries) {
        return false;
    }
    // The block is passed separately from the fog state, so its size and values are checked again
    // before the unchecked reads below.
    if (!FiniteFogTable(fragmentUniformBytes)) {
        return false;
    }
    for (std::size_t i = 0; i < kPicaNativeFogLutEntries; ++i) {
        // Each 16-byte vec4 holds two pairs: entry 3 lies in the second half of vec4 1, at 144 +
        // 16 + 8 = 168.
        const std::size_t offset = kFogLutOffset + 16 * (i / 2) + 8 * (i % 2);
        pairs[i] = {ReadFloat(fragmentUniformBytes, offset), ReadFloat(fragmentUniformBytes, offset + 4)};
    }
    return true;
}

}  // namespace Frelk::Wexor
