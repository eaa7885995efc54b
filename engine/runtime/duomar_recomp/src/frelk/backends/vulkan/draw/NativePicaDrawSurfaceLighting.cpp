/*
 * Helpers that decide, for one draw, whether surface lighting, rim light and shadow reception
 * apply, and that pack the data those features take. The functions keep no state between calls:
 * each works from its arguments and returns a value, apart from the float4 writer, which edits the
 * caller's uniform block. The shadow light gatherer reads that block, so the block has to be
 * filled in first. History snapshots get a usability test and a conversion; the point shadow
 * conversion runs its own test, while the directional one leaves it to the caller.
 */
#include "frelk/backends/vulkan/draw/NativePicaDrawSurfaceLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Frelk {
namespace {

using RendererDuomar::PicaPointShadowAssignment;

// These are compared directly with the raw domain, layer, operation and blend fields of a draw
// view, so they must keep the same numbering as whatever fills that view.
constexpr std::uint8_t kSceneDomain = 1;
constexpr std::uint8_t kOpaqueWorldLayer = 1;
constexpr std::uint8_t kTranslucentWorldLayer = 2;
constexpr std::uint8_t kShadowFragmentOperation = 3;
constexpr std::uint8_t kBlendEquationAdd = 0;
constexpr std::uint8_t kBlendFactorOne = 1;
constexpr std::uint8_t kBlendFactorZero = 0;

// The double cast relies on VkImage being a pointer type, as it is in 64-bit Vulkan headers. The
// result is a plain number used to identify the image and carries no ownership.
std::uint64_t ImageHandle(VkImage image) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image));
}

bool ConsistentPointHistory(const Wexor::PointShadowHistorySnapshot& history) {
    return history.atlas != VK_NULL_HANDLE && history.format == VK_FORMAT_D32_SFLOAT && history.layout.Consistent();
}

std::array<float, 3> Normalised(const std::array<float, 3>& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length also lands here. Zero, NaN and infinite
    // lengths all give the zero vector instead of spreading bad values into the shadow data.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return {};
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Shadow light slots share one array: fragment lights are written from slot 0 up, the key and fill
// lights take 8 and 9, and up to two scene lights take 10 and 11. The array therefore needs at
// least 12 entries.
constexpr std::uint8_t kKeyLightSlot = 8;
constexpr std::uint8_t kFillLightSlot = 9;
constexpr std::uint8_t kFirstSceneLightSlot = 10;

std::array<float, 3> Xyz(const std::array<float, 4>& v) {
    return {v[0], v[1], v[2]};
}

}  // namespace

// True when the box is taller than half its wider horizontal side. With a 10 by 4 footprint, a
// height of 6 passes (6 > 5) and a height of 5 does not. A box with no height never passes.
bool NativePicaWaterfallBounds(const std::array<float, 3>& minimum, const std::array<float, 3>& maximum) {
    const float height = maximum[1] - minimum[1];
    return height > 0.5f * std::max(maximum[0] - minimum[0], maximum[2] - minimum[2]);
}

std::optional<std::array<float, 2>> ReadNativePicaWaterFlowOffset(
    std::span<const std::uint8_t> floatRegisters, const RendererDuomar::PicaVertexTextureCoordinateLayout& layout) {
    constexpr std::size_t kRegisterBytes = 16;
    constexpr std::size_t kWComponent = 12;
    std::array<float, 2> offset{};
    const std::array<std::uint8_t, 2> registers{layout.u_uniform, layout.v_uniform};
    for (std::size_t i = 0; i < registers.size(); ++i) {
        // The offset sits in the fourth float of a 16-byte register: register 2 is read from byte
        // 44, so the span must hold at least 48 bytes.
        const std::size_t at = std::size_t{registers[i]} * kRegisterBytes + kWComponent;
        // One register out of range or not finite rejects the whole result, so a caller never gets
        // an offset with only one good axis.
        if (at + sizeof(float) > floatRegisters.size()) {
            return std::nullopt;
        }
        std::memcpy(&offset[i], floatRegisters.data() + at, sizeof(float));
        if (!std::isfinite(offset[i])) {
            return std::nullopt;
        }
    }
    return offset;
}

bool NativePicaDirectionalHistoryUsable(const Wexor::NriDirectionalShadowHistorySnapshot& history) {
    return history.atlas != VK_NULL_HANDLE && history.atlasView != VK_NULL_HANDLE && history.layout.levelCount != 0;
}

std::array<RendererDuomar::PicaSurfaceShadowLight, RendererDuomar::kPicaSurfaceShadowReceiverLightLimit>
GatherNativePicaShadowReceiverLights(const Wexor::PicaNativeDrawEnvironment& native, bool nativeLights,
                                     const RendererDuomar::PicaSurfaceLightingUniforms& block) {
    std::array<RendererDuomar::PicaSurfaceShadowLight, RendererDuomar::kPicaSurfaceShadowReceiverLightLimit> lights{};
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // Slots are numbered up front so that entries which stay unlit still carry their own
        // index.
        lights[i].slot = static_cast<std::uint8_t>(i);
    }
    if (nativeLights) {
        for (std::size_t i = 0; i < native.lighting.fragmentLights.size(); ++i) {
            const Wexor::PicaNativeFragmentLight& light = native.lighting.fragmentLights[i];
            // Native lights supply a position of any length, so it is normalised here; the block's
            // directions below are copied as they stand.
            lights[i].direction = Normalised(light.position);
            lights[i].lit = light.present ? 1 : 0;
            lights[i].local = native.lighting.lightingLayout.lights[i].directional ? 0 : 1;
        }
    } else {
        for (std::size_t i = 0; i < block.lights.size(); ++i) {
            const RendererDuomar::PicaSurfaceLight& light = block.lights[i];
            lights[i].direction = Xyz(light.direction_enabled);
            // A zero in control[0] switches off every fragment light in this branch, whatever its
            // own enable value in w says.
            lights[i].lit = block.control[0] != 0 && light.direction_enabled[3] != 0.0f ? 1 : 0;
            lights[i].local = light.position_radius[3] > 0.0f ? 1 : 0;
        }
    }
    // The environment's lights carry their gain in w; an unlit one is left zero by the block.
    for (std::size_t i = 0; i < 2; ++i) {
        RendererDuomar::PicaSurfaceShadowLight& light = lights[i == 0 ? kKeyLightSlot : kFillLightSlot];
        light.direction = Xyz(block.environment_directions[i]);
        light.lit = block.environment_directions[i][3] > 0.0f ? 1 : 0;
    }
    // The count is clamped because only two scene slots are filled: a count of 5 still writes just
    // slots 10 and 11. Lights within the count are marked lit without looking at w.
    const std::uint32_t sceneLights = std::min<std::uint32_t>(block.control[2], 2);
    for (std::uint32_t i = 0; i < sceneLights; ++i) {
        RendererDuomar::PicaSurfaceShadowLight& light = lights[kFirstSceneLightSlot + i];
        light.direction = Xyz(block.scene_directions[i]);
        light.lit = 1;
    }
    return lights;
}

// A field by field copy with no checks; NativePicaDirectionalHistoryUsable is the matching test
// for a missing atlas or an empty layout.
RendererDuomar::PicaDirectionalShadowHistoryState NativePicaDirectionalHistoryState(
    const Wexor::NriDirectionalShadowHistorySnapshot& history) {
    RendererDuomar::PicaDirectionalShadowHistoryState state;
    state.displayedLayout = history.layout;
    state.pageTable = history.pageTable;
    state.olderLayout = history.olderLayout;
    state.weight = history.weight;
    state.layoutsAcross = history.layoutsAcross;
    state.displayedColumn = history.displayedColumn;
    state.lightDirection = history.lightDirection;
    state.frameId = history.frameId;
    state.strength = history.strength;
    state.bias = history.bias;
    state.pcfRadius = history.pcfRadius;
    state.normalBias = history.normalBias;
    state.contactValid = history.contactValid;
    state.contactMatrix = history.contactMatrix;
    return state;
}

// The offset is in bytes, and offset plus 16 must stay within the block, since nothing here checks
// it. Going through memcpy avoids any alignment or aliasing demands on the address.
void WritePicaSurfaceLightingFloat4(RendererDuomar::PicaSurfaceLightingUniforms& block, std::size_t offset,
                                    const std::array<float, 4>& values) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + offset, values.data(), sizeof(values));
}

std::array<float, 4> ReadPicaSurfaceLightingFloat4(const RendererDuomar::PicaSurfaceLightingUniforms& block,
                                                   std::size_t offset) {
    std::array<float, 4> values{};
    std::memcpy(values.data(), reinterpret_cast<const std::uint8_t*>(&block) + offset, sizeof(values));
    return values;
}

bool NativePicaSurfaceLightingWanted(const RendererDuomar::PicaDrawView& draw,
                                     const NativePicaDrawClassification& classification,
                                     Wexor::SurfaceLightingMode mode) {
    return !classification.nativeFidelity && !classification.dependencyFlush &&
           mode != Wexor::SurfaceLightingMode::Native && draw.domain == kSceneDomain &&
           (draw.layer == kOpaqueWorldLayer || draw.layer == kTranslucentWorldLayer) && classification.perspective &&
           draw.fragmentOperationMode != kShadowFragmentOperation &&
           draw.vertexUniformBytes.size() >= kPicaSurfaceLightingFloatRegisterOffset && !classification.perPixelExempt;
}

bool NativePicaSurfaceRimWanted(const RendererDuomar::PicaDrawView& draw,
                                const NativePicaDrawClassification& classification,
                                const RendererDuomar::PicaEnvironmentLighting& environment) {
    const RendererDuomar::PicaRimLightSettings& rim = environment.rimLight;
    // Blending that computes source times one plus destination times zero just replaces the
    // colour, so it counts as opaque even though blending is enabled. Only the colour half of the
    // blend state is examined.
    const bool opaqueBlend = !draw.blendEnabled || (draw.blendColorEquation == kBlendEquationAdd &&
                                                    draw.blendSourceColor == kBlendFactorOne &&
                                                    draw.blendDestinationColor == kBlendFactorZero);
    // Actors scope needs the draw to be flagged as actor geometry, ActorsAndWorld accepts either
    // kind, and any other scope targets nothing.
    const bool targeted = rim.scope == RendererDuomar::RimLightScope::ActorsAndWorld ||
                          (rim.scope == RendererDuomar::RimLightScope::Actors && draw.nativeActorGeometry);
    return environment.enabled && draw.domain == kSceneDomain && rim.enabled && draw.layer == kOpaqueWorldLayer &&
           !draw.isolatedLighting && draw.fragmentOperationMode == 0 && draw.depthTestEnabled &&
           draw.depthWriteEnabled && classification.lit && !classification.additive && !draw.nativeProjectedShadow &&
           opaqueBlend && targeted;
}

std::optional<PicaPointShadowAssignment> BuildNativePicaPointShadowReceiver(
    const Wexor::PointShadowHistorySnapshot& history) {
    if (!ConsistentPointHistory(history)) {
        return std::nullopt;
    }
    const RendererDuomar::PointShadowLayout& layout = history.layout;
    PicaPointShadowAssignment receiver;
    // The count covers all slots, including those skipped below, so a light's index in the
    // receiver stays equal to its slot in the layout.
    receiver.lightCount = layout.slotCount;
    // A slot names its light only when it holds a usable depth range: the others are not sampled.
    for (std::uint32_t slot = 0; slot < layout.slotCount; ++slot) {
        const RendererDuomar::PointShadowSlot& light = history.slots[slot];
        // A slot with near 1 and far 1 is skipped because its range is empty; NaN distances fail
        // these comparisons too.
        if (light.id != 0 && light.far > light.near && light.near > 0.0f) {
            receiver.ids[slot] = light.id;
            receiver.lightImages[slot] = ImageHandle(history.atlas);
        }
    }
    receiver.innerTileSize = static_cast<float>(layout.faceSize);
    receiver.border = static_cast<float>(RendererDuomar::kPointShadowBorderTexels);
    // Reciprocals turn texel positions into 0 to 1 atlas coordinates: at a width of 2048, texel
    // 1024 maps to 0.5.
    receiver.inverseAtlasWidth = 1.0f / static_cast<float>(layout.atlasWidth);
    receiver.inverseAtlasHeight = 1.0f / static_cast<float>(layout.atlasHeight);
    receiver.constants = {RendererDuomar::kPointShadowNearFraction, 1.0f};
    receiver.atlas = ImageHandle(history.atlas);
    receiver.atlasWidth = layout.atlasWidth;
    receiver.atlasHeight = layout.atlasHeight;
    receiver.atlasView = reinterpret_cast<std::uint64_t>(history.atlasView);
    receiver.atlasSampler = reinterpret_cast<std::uint64_t>(history.receiverSampler);
    // The packed vectors repeat the scalar fields set above, so a change to tile size, border or
    // atlas size must reach both forms.
    receiver.point_shadow = {history.range, history.strength, receiver.innerTileSize, receiver.border};
    receiver.point_shadow_atlas = {receiver.inverseAtlasWidth, receiver.inverseAtlasHeight,
                                   RendererDuomar::kPointShadowNearFraction, 1.0f};
    return receiver;
}

}  // namespace Frelk
