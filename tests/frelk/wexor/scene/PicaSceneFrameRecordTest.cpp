// The scene frame refills the slots of earlier frames' records in place: a refilled record must hold, member
// by member, what a value-initialised record with the description copied into it holds, whatever the slot
// held before (a larger frame of draws with textures, previous uniforms, a shadow texture and snapshots the
// new draws lack), and the snapshots of a frame's records must be let go when the next frame begins.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"

namespace {

using namespace Frelk::RendererDuomar;
using Frelk::Wexor::HashPicaUniformBytes;
using Frelk::Wexor::PicaNativeFogState;
using Frelk::Wexor::PicaNativeLightingState;
using Frelk::Wexor::PicaNativeVertexState;
using Frelk::Wexor::PicaSceneDrawRecordDesc;
using Frelk::Wexor::PicaSceneFrame;
using Frelk::Wexor::PicaSceneRecordStatus;
using Frelk::Wexor::SceneTest::FakeImage;
using Frelk::Wexor::SceneTest::SceneDrawFixture;

// Names the differing member in the failure message and accepts a path such as
// vertexUniformRange.offset as the member. The checks are EXPECT, not ASSERT, so one run lists
// each member a refill got wrong. The ExpectSame functions below spell out their members through
// it: a member added to one of the structs has to be added there as well, or a stale value in it
// goes unseen.
#define EXPECT_MEMBER(a, b, member) EXPECT_EQ((a).member, (b).member) << #member

// ExpectSameRecord calls this for each texture unit, bound or not, so an image or a size left by
// an earlier draw shows even when its mask bit is clear. Going by members also keeps padding
// bytes, whose content is unspecified, out of the comparison.
void ExpectSameTexture(const PicaSceneTextureBinding& a, const PicaSceneTextureBinding& b) {
    EXPECT_MEMBER(a, b, image);
    EXPECT_MEMBER(a, b, contentIdentity);
    EXPECT_MEMBER(a, b, baseLevelIdentity);
    EXPECT_MEMBER(a, b, nativeHandle);
    EXPECT_MEMBER(a, b, physicalAddress);
    EXPECT_MEMBER(a, b, imageWidth);
    EXPECT_MEMBER(a, b, imageHeight);
    EXPECT_MEMBER(a, b, mipLevels);
    EXPECT_MEMBER(a, b, width);
    EXPECT_MEMBER(a, b, height);
    EXPECT_MEMBER(a, b, lodBiasRaw);
    EXPECT_MEMBER(a, b, unit);
    EXPECT_MEMBER(a, b, format);
    EXPECT_MEMBER(a, b, type);
    EXPECT_MEMBER(a, b, wrapS);
    EXPECT_MEMBER(a, b, wrapT);
    EXPECT_MEMBER(a, b, minMipLevel);
    EXPECT_MEMBER(a, b, maxMipLevel);
    EXPECT_MEMBER(a, b, r32Uint);
    EXPECT_MEMBER(a, b, bound);
    EXPECT_MEMBER(a, b, contentIdentityValid);
    EXPECT_MEMBER(a, b, baseLevelIdentityValid);
    EXPECT_MEMBER(a, b, nativeFlag);
    EXPECT_MEMBER(a, b, minLinear);
    EXPECT_MEMBER(a, b, magLinear);
    EXPECT_MEMBER(a, b, mipLinear);
}

// PlainRecord assigns the raster state in one piece, so a refill that copied just some of its
// members would leave a value of the earlier draw to be found here.
void ExpectSameRaster(const PicaResolvedRasterState& a, const PicaResolvedRasterState& b) {
    EXPECT_MEMBER(a, b, kind);
    EXPECT_MEMBER(a, b, viewport);
    EXPECT_MEMBER(a, b, scissorRect);
    EXPECT_MEMBER(a, b, depthRange);
    EXPECT_MEMBER(a, b, nearPlane);
    EXPECT_MEMBER(a, b, scissorMode);
    EXPECT_MEMBER(a, b, scissorX1);
    EXPECT_MEMBER(a, b, scissorY1);
    EXPECT_MEMBER(a, b, scissorX2);
    EXPECT_MEMBER(a, b, scissorY2);
    EXPECT_MEMBER(a, b, drawPathWords);
    EXPECT_MEMBER(a, b, wBuffering);
    EXPECT_MEMBER(a, b, flipped);
}

// Serves both the colour and the depth surface of a target. Images are compared as handles: two
// surfaces agree when they name the same image, not when their images look alike.
void ExpectSameSurface(const PicaResolvedSurface& a, const PicaResolvedSurface& b) {
    EXPECT_MEMBER(a, b, image);
    EXPECT_MEMBER(a, b, generation);
    EXPECT_MEMBER(a, b, width);
    EXPECT_MEMBER(a, b, height);
    EXPECT_MEMBER(a, b, format);
    EXPECT_MEMBER(a, b, sampleCount);
}

// Everything() moves the earlier draws to another colour address and image, so a target left
// behind in a refilled slot differs here in at least the address.
void ExpectSameTarget(const PicaResolvedRenderTargetState& a, const PicaResolvedRenderTargetState& b) {
    EXPECT_MEMBER(a, b, kind);
    EXPECT_MEMBER(a, b, namespaceId);
    EXPECT_MEMBER(a, b, colorPhysicalAddress);
    EXPECT_MEMBER(a, b, framebufferWidth);
    EXPECT_MEMBER(a, b, framebufferHeight);
    EXPECT_MEMBER(a, b, colorFormat);
    EXPECT_MEMBER(a, b, depthFormat);
    EXPECT_MEMBER(a, b, msaaSampleCount);
    ExpectSameSurface(a.color, b.color);
    ExpectSameSurface(a.depth, b.depth);
}

// Variants such as XFog and XLightingLayout differ from X in their fragment features alone, so
// these are compared in detail after the pipeline state.
void ExpectSameMaterial(const PicaResolvedMaterialState& a, const PicaResolvedMaterialState& b) {
    EXPECT_MEMBER(a, b, kind);
    EXPECT_MEMBER(a, b, topology);
    EXPECT_MEMBER(a, b, cullMode);
    EXPECT_MEMBER(a, b, frontFace);
    EXPECT_MEMBER(a, b, fragmentOperationMode);
    EXPECT_MEMBER(a, b, colorWriteMask);
    EXPECT_MEMBER(a, b, logicOperation);
    EXPECT_MEMBER(a, b, blendEnabled);
    EXPECT_MEMBER(a, b, blendColorEquation);
    EXPECT_MEMBER(a, b, blendAlphaEquation);
    EXPECT_MEMBER(a, b, blendSourceColor);
    EXPECT_MEMBER(a, b, blendDestinationColor);
    EXPECT_MEMBER(a, b, blendSourceAlpha);
    EXPECT_MEMBER(a, b, blendDestinationAlpha);
    EXPECT_MEMBER(a, b, blendConstantColor);
    EXPECT_MEMBER(a, b, alphaTestEnabled);
    EXPECT_MEMBER(a, b, alphaTestFunction);
    EXPECT_MEMBER(a, b, alphaTestReference);
    EXPECT_MEMBER(a, b, depthTestEnabled);
    EXPECT_MEMBER(a, b, depthWriteEnabled);
    EXPECT_MEMBER(a, b, depthCompare);
    EXPECT_MEMBER(a, b, stencilEnabled);
    EXPECT_MEMBER(a, b, stencilFunction);
    EXPECT_MEMBER(a, b, stencilReference);
    EXPECT_MEMBER(a, b, stencilInputMask);
    EXPECT_MEMBER(a, b, stencilWriteMask);
    EXPECT_MEMBER(a, b, stencilFailOperation);
    EXPECT_MEMBER(a, b, stencilDepthFailOperation);
    const PicaFragmentFeatureView& x = a.fragmentFeatures;
    const PicaFragmentFeatureView& y = b.fragmentFeatures;
    EXPECT_MEMBER(x, y, schema);
    EXPECT_MEMBER(x, y, lightingEnabled);
    EXPECT_MEMBER(x, y, fogEnabled);
    EXPECT_MEMBER(x, y, fogDepthFlipped);
    EXPECT_MEMBER(x, y, fogMode);
    EXPECT_TRUE(x.lightingLayout == y.lightingLayout);
    EXPECT_MEMBER(x, y, surfaceColorResponse);
    EXPECT_MEMBER(x, y, surfaceColorResponseExtra);
}

// Both loops run over the whole light arrays, not just up to vertexLightCount. A draw with one
// light in a slot that held more must therefore also have cleared the entries past its count.
void ExpectSameLighting(const PicaNativeLightingState& a, const PicaNativeLightingState& b) {
    for (std::size_t i = 0; i < a.vertexLights.size(); ++i) {
        EXPECT_MEMBER(a.vertexLights[i], b.vertexLights[i], direction);
        EXPECT_MEMBER(a.vertexLights[i], b.vertexLights[i], color);
        EXPECT_MEMBER(a.vertexLights[i], b.vertexLights[i], secondColor);
        EXPECT_MEMBER(a.vertexLights[i], b.vertexLights[i], present);
    }
    EXPECT_MEMBER(a, b, vertexLightCount);
    EXPECT_MEMBER(a, b, vertexLightingEnabled);
    EXPECT_MEMBER(a, b, vertexLightingPresent);
    EXPECT_TRUE(a.lightingLayout == b.lightingLayout);
    for (std::size_t i = 0; i < a.fragmentLights.size(); ++i) {
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], specular0);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], specular1);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], diffuse);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], ambient);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], position);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], spotDirection);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], distanceAttenuation);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], decoded);
        EXPECT_MEMBER(a.fragmentLights[i], b.fragmentLights[i], present);
    }
    EXPECT_MEMBER(a, b, globalAmbient);
    EXPECT_MEMBER(a, b, fragmentLightingEnabled);
    EXPECT_MEMBER(a, b, fragmentLightingPresent);
    EXPECT_MEMBER(a.depthState, b.depthState, depthScale);
    EXPECT_MEMBER(a.depthState, b.depthState, depthOffset);
    EXPECT_MEMBER(a.depthState, b.depthState, wBuffering);
    EXPECT_MEMBER(a.depthState, b.depthState, present);
}

// The fog table takes part through its hash and entry count only, so two tables with the same hash
// and count pass as the same.
void ExpectSameFog(const PicaNativeFogState& a, const PicaNativeFogState& b) {
    EXPECT_MEMBER(a, b, color);
    EXPECT_MEMBER(a, b, tableHash);
    EXPECT_MEMBER(a, b, entryCount);
    EXPECT_MEMBER(a, b, fogMode);
    EXPECT_MEMBER(a, b, fogEnabled);
    EXPECT_MEMBER(a, b, fogDepthFlipped);
    EXPECT_MEMBER(a, b, present);
}

// Matrices are compared whether or not their valid flags are set: a refill has to reset an inverse
// the new draw has none of, not just clear the flag. The comparison is exact, as both sides decode
// the same bytes and no rounding difference is expected.
void ExpectSameVertexState(const PicaNativeVertexState& a, const PicaNativeVertexState& b) {
    EXPECT_TRUE(a.transformLayout == b.transformLayout);
    EXPECT_MEMBER(a, b, viewInverse);
    EXPECT_MEMBER(a, b, previousViewInverse);
    EXPECT_MEMBER(a, b, clipToWorld);
    EXPECT_MEMBER(a, b, previousClipToWorld);
    EXPECT_MEMBER(a, b, transformLayoutValid);
    EXPECT_MEMBER(a, b, transformPresent);
    EXPECT_MEMBER(a, b, viewInverseValid);
    EXPECT_MEMBER(a, b, clipToWorldValid);
    EXPECT_MEMBER(a, b, skinned);
    EXPECT_MEMBER(a, b, previousTransformPresent);
    EXPECT_MEMBER(a, b, previousViewInverseValid);
    EXPECT_MEMBER(a, b, previousClipToWorldValid);
    EXPECT_MEMBER(a, b, previousSkinned);
    EXPECT_TRUE(a.skeletonLayout == b.skeletonLayout);
    EXPECT_MEMBER(a, b, influenceCount);
    EXPECT_MEMBER(a, b, previousInfluenceCount);
    EXPECT_MEMBER(a, b, skeletonLayoutValid);
    EXPECT_MEMBER(a, b, skeletonPresent);
    EXPECT_MEMBER(a, b, previousSkeletonPresent);
}

// Programs and the vertex layout are compared as pointers here, so both records must refer to the
// catalogs of the same frame. Callers with records of two frames give PlainRecord the record under
// test and compare the programs' contents apart.
void ExpectSameRecord(const PicaResolvedDrawRecord& a, const PicaResolvedDrawRecord& b) {
    EXPECT_MEMBER(a, b, drawId);
    EXPECT_MEMBER(a, b, commandListAddress);
    EXPECT_MEMBER(a, b, commandListOffsetWords);
    EXPECT_MEMBER(a, b, domain);
    EXPECT_MEMBER(a, b, layer);
    EXPECT_MEMBER(a, b, provenance);
    EXPECT_MEMBER(a, b, sourcePc);
    EXPECT_MEMBER(a, b, nativeValue);
    EXPECT_MEMBER(a, b, nativeProjectedShadow);
    EXPECT_MEMBER(a, b, nativeActorGeometry);
    EXPECT_MEMBER(a, b, nativeActorIdentity);
    EXPECT_MEMBER(a, b, isolatedLighting);
    EXPECT_TRUE(a.temporalIdentity == b.temporalIdentity);
    EXPECT_MEMBER(a, b, staticShadowActor);
    EXPECT_MEMBER(a, b, worldToView);
    EXPECT_MEMBER(a, b, worldToViewValid);
    // Shared pointers are equal when they point at the same object, so these three lines ask for
    // the very same snapshots, not for snapshots with equal contents.
    EXPECT_MEMBER(a, b, lightSnapshots.pointLights);
    EXPECT_MEMBER(a, b, lightSnapshots.directionalLights);
    EXPECT_MEMBER(a, b, lightSnapshots.roomShadowShells);
    EXPECT_MEMBER(a, b, lightSelection);
    EXPECT_TRUE(a.shadowCaster == b.shadowCaster);
    ExpectSameRaster(a.resolvedRasterState, b.resolvedRasterState);
    ExpectSameTarget(a.resolvedRenderTargetState, b.resolvedRenderTargetState);
    EXPECT_TRUE(a.canonicalIdentity == b.canonicalIdentity);
    EXPECT_MEMBER(a, b, geometryIdentity);
    EXPECT_MEMBER(a, b, geometryContentVersion);
    EXPECT_MEMBER(a, b, shadowCasterPromoted);
    EXPECT_MEMBER(a, b, geometryIdentityAvailable);
    EXPECT_MEMBER(a, b, canonicalVertexProgram);
    EXPECT_MEMBER(a, b, canonicalFragmentProgram);
    EXPECT_MEMBER(a, b, effectiveVertexProgram);
    EXPECT_MEMBER(a, b, effectiveFragmentProgram);
    EXPECT_MEMBER(a, b, vertexLayout);
    ExpectSameMaterial(a.resolvedMaterialState, b.resolvedMaterialState);
    EXPECT_MEMBER(a, b, uniformBuffer);
    EXPECT_MEMBER(a, b, uniformBufferSize);
    EXPECT_MEMBER(a, b, vertexUniformRange.offset);
    EXPECT_MEMBER(a, b, vertexUniformRange.size);
    EXPECT_MEMBER(a, b, vertexUniformHash);
    EXPECT_MEMBER(a, b, previousVertexUniformRange.offset);
    EXPECT_MEMBER(a, b, previousVertexUniformRange.size);
    EXPECT_MEMBER(a, b, previousVertexUniformHash);
    EXPECT_MEMBER(a, b, hasPreviousVertexUniforms);
    EXPECT_MEMBER(a, b, fragmentUniformRange.offset);
    EXPECT_MEMBER(a, b, fragmentUniformRange.size);
    EXPECT_MEMBER(a, b, fragmentUniformHash);
    EXPECT_MEMBER(a, b, auxiliaryUniformRange.offset);
    EXPECT_MEMBER(a, b, auxiliaryUniformRange.size);
    EXPECT_MEMBER(a, b, vertexBuffer);
    EXPECT_MEMBER(a, b, vertexBufferSize);
    EXPECT_MEMBER(a, b, firstVertexBinding);
    EXPECT_MEMBER(a, b, vertexBindingCount);
    EXPECT_MEMBER(a, b, indexed);
    EXPECT_MEMBER(a, b, indexOffset);
    EXPECT_MEMBER(a, b, elementCount);
    EXPECT_MEMBER(a, b, baseVertex);
    for (std::size_t unit = 0; unit < a.textureSlots.size(); ++unit) {
        // The macro reports a member's name alone; the trace adds which of the texture units it
        // belongs to.
        SCOPED_TRACE(unit);
        ExpectSameTexture(a.textureSlots[unit], b.textureSlots[unit]);
    }
    EXPECT_MEMBER(a, b, boundTextureMask);
    ExpectSameTexture(a.auxiliaryTexture, b.auxiliaryTexture);
    EXPECT_MEMBER(a, b, perspective);
    ExpectSameLighting(a.nativeLighting, b.nativeLighting);
    ExpectSameFog(a.nativeFog, b.nativeFog);
    ExpectSameVertexState(a.nativeVertexState, b.nativeVertexState);
    EXPECT_MEMBER(a, b, sequenceFirst);
    EXPECT_MEMBER(a, b, sequenceCount);
}

// The record as a value-initialised record with the description's members copied in: the programs, layout
// and decoded states are the catalogs' and decoders' answers, taken from `decoded`.
PicaResolvedDrawRecord PlainRecord(const PicaSceneDrawRecordDesc& desc, const PicaResolvedDrawRecord& decoded,
                                   std::uint32_t firstBinding) {
    PicaResolvedDrawRecord record{};
    record.drawId = desc.drawId;
    record.commandListAddress = desc.commandListAddress;
    record.commandListOffsetWords = desc.commandListOffsetWords;
    // Domain, layer, provenance and the other tags that ExpectSameRecord compares but no line here
    // assigns by name come in through this call.
    CopyPicaCompositionTags(desc, record);
    record.staticShadowActor = desc.staticShadowActor;
    record.worldToView = desc.worldToView;
    record.worldToViewValid = desc.worldToViewValid;
    record.lightSnapshots = desc.lightSnapshots;
    record.lightSelection = desc.lightSelection;
    record.shadowCaster = desc.shadowCaster;
    record.resolvedRasterState = desc.resolvedRasterState;
    record.resolvedRenderTargetState = desc.resolvedRenderTargetState;
    record.canonicalIdentity = desc.canonicalIdentity;
    record.geometryIdentity = desc.geometryIdentity;
    record.geometryContentVersion = desc.geometryContentVersion;
    record.geometryIdentityAvailable = desc.geometryIdentityAvailable;
    // Taken from the record under test, so their comparison passes by construction. What the
    // programs hold is checked further down, against PlainCatalog.
    record.canonicalVertexProgram = decoded.canonicalVertexProgram;
    record.canonicalFragmentProgram = decoded.canonicalFragmentProgram;
    record.effectiveVertexProgram = decoded.effectiveVertexProgram;
    record.effectiveFragmentProgram = decoded.effectiveFragmentProgram;
    record.vertexLayout = decoded.vertexLayout;
    record.resolvedMaterialState = desc.resolvedMaterialState;
    record.uniformBuffer = desc.uniformBuffer;
    record.uniformBufferSize = desc.uniformBufferSize;
    record.vertexUniformRange = desc.vertexUniformRange;
    // Hashed anew from the description's bytes instead of taken from the record, so a hash left
    // from the slot's earlier draw does not pass.
    record.vertexUniformHash = HashPicaUniformBytes(desc.vertexUniformBytes);
    record.hasPreviousVertexUniforms = desc.hasPreviousVertexUniforms;
    // Without the flag, range and hash keep their zeros. A refill of a slot whose earlier draw had
    // previous uniforms must put those zeros back.
    if (desc.hasPreviousVertexUniforms) {
        record.previousVertexUniformRange = desc.previousVertexUniformRange;
        record.previousVertexUniformHash = HashPicaUniformBytes(desc.previousVertexUniformBytes);
    }
    record.fragmentUniformRange = desc.fragmentUniformRange;
    record.fragmentUniformHash = HashPicaUniformBytes(desc.fragmentUniformBytes);
    record.auxiliaryUniformRange = desc.auxiliaryUniformRange;
    record.vertexBuffer = desc.vertexBuffer;
    record.vertexBufferSize = desc.vertexBufferSize;
    // The position of the draw's first binding among the bindings of the whole frame. The caller
    // keeps the running sum: after draws with three and two bindings, the third draw starts at 5.
    record.firstVertexBinding = firstBinding;
    record.vertexBindingCount = static_cast<std::uint32_t>(desc.vertexBufferBindings.size());
    record.indexed = desc.indexed;
    record.indexOffset = desc.indexOffset;
    record.elementCount = desc.elementCount;
    record.baseVertex = desc.baseVertex;
    for (const PicaSceneTextureBinding& texture : desc.textureBindings) {
        // Placed by unit, not by position in the list: units 2 and 0, in that order, fill slots 2
        // and 0, leave slot 1 empty and give the mask 0b101, or 5. The unit must be below the
        // number of slots.
        record.textureSlots[texture.unit] = texture;
        record.boundTextureMask = static_cast<std::uint8_t>(record.boundTextureMask | (1u << texture.unit));
    }
    // An unbound shadow texture is left out altogether, so the record keeps a default one and not
    // the unbound binding's members.
    if (desc.auxiliaryTexture.bound != 0) {
        record.auxiliaryTexture = desc.auxiliaryTexture;
    }
    record.perspective = desc.perspective;
    record.nativeLighting = decoded.nativeLighting;
    record.nativeFog = decoded.nativeFog;
    record.nativeVertexState = decoded.nativeVertexState;
    record.sequenceFirst = desc.sequenceFirst;
    record.sequenceCount = desc.sequenceCount;
    return record;
}

// Nearly every value depends on the unit or the image, so a texture in the wrong slot or from the
// wrong draw differs in several members. Unit 2, for instance, gets 128 by 64 texels, 3 levels,
// address 0x18402000, bias -1 and format 4.
PicaSceneTextureBinding Texture(std::uint8_t unit, std::uintptr_t image) {
    PicaSceneTextureBinding texture;
    texture.image = FakeImage(image);
    texture.imageWidth = 32u << unit;
    texture.imageHeight = 16u << unit;
    texture.mipLevels = 1 + unit;
    texture.physicalAddress = 0x18400000u + unit * 0x1000u;
    texture.width = static_cast<std::uint16_t>(32u << unit);
    texture.height = static_cast<std::uint16_t>(16u << unit);
    texture.lodBiasRaw = static_cast<std::int16_t>(-3 + unit);
    texture.format = static_cast<std::uint8_t>(2 + unit);
    texture.wrapS = 1;
    texture.minLinear = 1;
    texture.unit = unit;
    texture.bound = 1;
    texture.contentIdentity = 0xc0de0000u + image;
    texture.contentIdentityValid = 1;
    return texture;
}

// Everything an earlier frame's record may leave behind: three textures, a shadow texture, previous
// uniforms, a caster, snapshots, lights and every tag.
void Everything(SceneDrawFixture& fixture, std::uint64_t seed) {
    PicaSceneDrawRecordDesc& desc = fixture.desc;
    // Listed out of unit order, so that filling the slots by position would go wrong. The seed is
    // part of each image, which gives every draw of a frame its own textures. The callers run
    // Bind() after this function, once the fixture's lists have changed.
    fixture.textures = {Texture(2, 0x5100 + seed), Texture(0, 0x5200 + seed), Texture(1, 0x5300 + seed)};
    desc.auxiliaryTexture = Texture(0, 0x5400 + seed);
    desc.auxiliaryTexture.r32Uint = 1;
    // The previous block is the current one with a byte replaced, so the two differ in as little
    // as a single byte when the seed differs from what was there.
    fixture.previousVertexUniforms = fixture.vertexUniforms;
    fixture.previousVertexUniforms[100] = static_cast<std::uint8_t>(seed);
    desc.hasPreviousVertexUniforms = true;
    desc.previousVertexUniformRange = {16384, fixture.previousVertexUniforms.size()};
    desc.auxiliaryUniformRange = {32768, 256};
    desc.shadowCaster.contentIdentity = 0xca57 + seed;
    desc.shadowCaster.bounds = {{-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f}, true};
    desc.shadowCaster.dynamic = true;
    // Set in the second entry, so a record that took over just the first would differ.
    desc.lightSelection[1].positionWorld = {4.0f, 5.0f, 6.0f};
    desc.worldToView[3] = 7.0f;
    desc.worldToViewValid = true;
    desc.layer = 2;
    desc.provenance = 3;
    desc.sourcePc = 0x00123456;
    desc.nativeValue = 9;
    desc.nativeProjectedShadow = true;
    desc.nativeActorGeometry = true;
    desc.nativeActorIdentity = 0xac70 + seed;
    desc.isolatedLighting = true;
    desc.temporalIdentity = {1, 2 + seed, 3, 4, 5};
    desc.staticShadowActor = true;
    desc.geometryIdentity = 0x6e0 + seed;
    desc.geometryContentVersion = 3;
    desc.geometryIdentityAvailable = true;
    desc.resolvedRasterState.scissorMode = 3;
    // The refill test asks for this address after the next frame has begun and must no longer find
    // it.
    desc.resolvedRenderTargetState.colorPhysicalAddress = 0x18800000;
    desc.resolvedRenderTargetState.color.image = FakeImage(0x7000);
    desc.resolvedMaterialState.blendEnabled = true;
    desc.commandListAddress = 0x20000000;
    desc.commandListOffsetWords = 12;
    desc.sequenceFirst = static_cast<std::uint32_t>(seed);
    desc.sequenceCount = 1;
    // Three bindings per draw, whose count goes into the running sum that gives the next draw its
    // firstVertexBinding.
    fixture.vertexBindings = {{0, 0, 2048, 32}, {1, 2048, 1024, 16}, {2, 3072, 1024, 8}};
}

// The change is applied to a new fixture before its Bind(), so it may replace whole lists of the
// fixture as well as members of the description.
struct DrawCase {
    const char* name;
    std::function<void(SceneDrawFixture&)> change;
};

// The later frame's draws: each lacks some of what the earlier frame's record in its slot had.
const DrawCase kLaterDraws[] = {
    {"the fixture's draw", [](SceneDrawFixture&) {}},
    {"no textures", [](SceneDrawFixture& f) { f.textures.clear(); }},
    {"unit 1 only", [](SceneDrawFixture& f) { f.textures = {Texture(1, 0x6100)}; }},
    {"units 2 and 0, other images",
     [](SceneDrawFixture& f) {
         // Slot 1 must come out empty although the earlier draw filled it, and slots 0 and 2 must
         // hold the new images.
         f.textures = {Texture(2, 0x6200), Texture(0, 0x6300)};
     }},
    {"shadow texture only",
     [](SceneDrawFixture& f) {
         // The shadow texture says unit 0, yet it belongs in auxiliaryTexture: slot 0 stays empty
         // and the mask 0.
         f.textures.clear();
         f.desc.auxiliaryTexture = Texture(0, 0x6400);
         f.desc.auxiliaryTexture.r32Uint = 1;
     }},
    {"not indexed, ui domain",
     [](SceneDrawFixture& f) {
         // Members that return to zero or false are the ones a refill can forget, since leaving
         // them out goes unnoticed in a new record.
         f.desc.indexed = false;
         f.desc.indexOffset = 0;
         f.desc.domain = 2;
         f.desc.layer = 4;
         f.desc.perspective = false;
     }},
    {"previous uniforms of its own",
     [](SceneDrawFixture& f) {
         // The offset differs from the 16384 used by Everything(), so a range kept from the
         // earlier draw would not pass for this draw's own.
         f.previousVertexUniforms = f.vertexUniforms;
         f.previousVertexUniforms[200] = 7;
         f.desc.hasPreviousVertexUniforms = true;
         f.desc.previousVertexUniformRange = {12288, f.previousVertexUniforms.size()};
     }},
    {"other uniforms and base vertex",
     [](SceneDrawFixture& f) {
         // One byte in each block is enough to change both hashes. The negative base vertex shows
         // that the sign survives the copy.
         f.vertexUniforms[300] = 1;
         f.fragmentUniforms[400] = 2;
         f.desc.baseVertex = -4;
         f.desc.elementCount = 12;
     }},
};

TEST(PicaSceneFrameRecordTest, RefilledRecordsAgreeWithPlainRecordsMemberByMember) {
    // Eight later draws, so the earlier frame holds eleven records and three of its slots are not
    // refilled. They must not show up in the later frame's draws or counters.
    constexpr std::size_t kLater = std::size(kLaterDraws);
    constexpr std::size_t kEarlier = kLater + 3;  // the earlier frame is larger: slots stay past the later one
    // Holding the fixtures by pointer keeps each one at its address while the vector grows, so
    // anything that points into a fixture stays good.
    std::vector<std::unique_ptr<SceneDrawFixture>> earlier;
    for (std::size_t i = 0; i < kEarlier; ++i) {
        // The seeds start at 100 here and at 200 for the later draws, so no draw of one frame
        // shares its seed with a draw of the other.
        earlier.push_back(std::make_unique<SceneDrawFixture>(100 + i));
        Everything(*earlier.back(), i);
        earlier.back()->Bind();
    }
    std::vector<std::unique_ptr<SceneDrawFixture>> later;
    for (std::size_t i = 0; i < kLater; ++i) {
        later.push_back(std::make_unique<SceneDrawFixture>(200 + i));
        kLaterDraws[i].change(*later.back());
        later.back()->desc.sequenceFirst = static_cast<std::uint32_t>(i);
        later.back()->desc.sequenceCount = 1;
        later.back()->Bind();
    }

    PicaSceneFrame refilled;
    refilled.BeginFrame(0, 1);
    for (const auto& fixture : earlier) {
        ASSERT_EQ(refilled.Record(fixture->desc), PicaSceneRecordStatus::Recorded);
    }
    PicaSceneFrame fresh;  // records the later draws into slots no earlier record held
    fresh.BeginFrame(0, 2);
    refilled.BeginFrame(1, 2);
    // Advanced after each recorded draw by that draw's number of bindings, in step with the
    // frame's own list.
    std::uint32_t firstBinding = 0;
    for (std::size_t i = 0; i < kLater; ++i) {
        ASSERT_EQ(refilled.Record(later[i]->desc), PicaSceneRecordStatus::Recorded) << kLaterDraws[i].name;
        ASSERT_EQ(fresh.Record(later[i]->desc), PicaSceneRecordStatus::Recorded) << kLaterDraws[i].name;
        SCOPED_TRACE(kLaterDraws[i].name);
        const PicaResolvedDrawRecord& freshRecord = fresh.Draws()[i];
        const PicaResolvedDrawRecord& refilledRecord = refilled.Draws()[i];
        // Each record gets a plain record of its own, because the two frames keep separate
        // catalogs and a program pointer of one is never equal to one of the other.
        const PicaResolvedDrawRecord plainFresh = PlainRecord(later[i]->desc, freshRecord, firstBinding);
        // The record in an unused slot is checked first. If it fails too, the fault is in the
        // copying of the description; if only the refilled one fails, it is in what the slot kept.
        ExpectSameRecord(freshRecord, plainFresh);
        const PicaResolvedDrawRecord plainRefilled = PlainRecord(later[i]->desc, refilledRecord, firstBinding);
        ExpectSameRecord(refilledRecord, plainRefilled);
        // Both frames decode alike, whatever the slot held.
        ExpectSameLighting(refilledRecord.nativeLighting, freshRecord.nativeLighting);
        ExpectSameFog(refilledRecord.nativeFog, freshRecord.nativeFog);
        ExpectSameVertexState(refilledRecord.nativeVertexState, freshRecord.nativeVertexState);
        firstBinding += static_cast<std::uint32_t>(later[i]->desc.vertexBufferBindings.size());
    }
    // Eight, not the eleven slots that the earlier frame filled.
    ASSERT_EQ(refilled.Draws().size(), kLater);
    EXPECT_EQ(refilled.ResolvedDrawStream().drawCount, kLater);
    EXPECT_EQ(refilled.Stats().drawCount, kLater);
    // The fresh frame saw the later draws alone, so its count is right only for a frame that
    // dropped the earlier textures.
    EXPECT_EQ(refilled.Stats().boundTextures, fresh.Stats().boundTextures);
    // The earlier frame drew into another colour buffer; the later frame's records alone count.
    EXPECT_FALSE(refilled.HasSceneDrawOnColorTarget(0x18800000));
    EXPECT_TRUE(refilled.HasSceneDrawOnColorTarget(0x18000000));
}

// One frame after another refills the same slots with draws of everything and with the later draws, in
// every order of the two (empty slots and shadow textures over empty ones, over full ones and the other way
// round): each record agrees member by member with a plain record of its description.
TEST(PicaSceneFrameRecordTest, SlotsRefilledFrameAfterFrameAgreeWithPlainRecords) {
    // Both sets have the same size, so every slot is refilled in every frame and no slot skips a
    // step of the sequence below.
    constexpr std::size_t kDraws = std::size(kLaterDraws);
    std::vector<std::unique_ptr<SceneDrawFixture>> full;
    std::vector<std::unique_ptr<SceneDrawFixture>> later;
    for (std::size_t i = 0; i < kDraws; ++i) {
        full.push_back(std::make_unique<SceneDrawFixture>(100 + i));
        Everything(*full.back(), i);
        full.back()->Bind();
        later.push_back(std::make_unique<SceneDrawFixture>(200 + i));
        kLaterDraws[i].change(*later.back());
        later.back()->Bind();
    }
    // Seven frames contain all four successions: later after later, full after later, later after
    // full and full after full. The first one fills slots that never held a record.
    const bool kFullFrames[] = {false, false, true, false, true, true, false};
    PicaSceneFrame frame;
    for (std::size_t f = 0; f < std::size(kFullFrames); ++f) {
        SCOPED_TRACE(f);
        frame.BeginFrame(0, 1 + f);
        const std::vector<std::unique_ptr<SceneDrawFixture>>& draws = kFullFrames[f] ? full : later;
        std::uint32_t firstBinding = 0;
        for (std::size_t i = 0; i < kDraws; ++i) {
            // The name marks the slot. In a full frame the draw recorded there is the one made by
            // Everything(), not the named one.
            SCOPED_TRACE(kLaterDraws[i].name);
            ASSERT_EQ(frame.Record(draws[i]->desc), PicaSceneRecordStatus::Recorded);
            const PicaResolvedDrawRecord& record = frame.Draws()[i];
            // The record serves as the source of its own decoded parts here, so this test is about
            // the copied members; decoded states are checked against other frames in the tests
            // that follow.
            ExpectSameRecord(record, PlainRecord(draws[i]->desc, record, firstBinding));
            firstBinding += static_cast<std::uint32_t>(draws[i]->desc.vertexBufferBindings.size());
        }
    }
}

// A vertex-lit draw whose one light points along `direction`.
void LitBy(SceneDrawFixture& fixture, std::array<float, 3> direction, float red) {
    const std::uint32_t booleans = 1u << 9;  // vertex lighting on
    // Replaces the block's first word as a whole, which clears the other booleans in it. Copying
    // bytes avoids writing an integer through a pointer into a byte buffer.
    std::memcpy(fixture.vertexUniforms.data(), &booleans, sizeof(booleans));
    const float light[8] = {direction[0], direction[1], direction[2], 0.0f, red, 0.5f, 0.25f, 1.0f};
    // Register 80 starts at byte 80 + 16 * 80 = 1360. The eight floats fill two registers, the
    // direction with its fourth component first, then the colour.
    std::memcpy(fixture.vertexUniforms.data() + 80 + 16 * 80, light, sizeof(light));
    fixture.Bind();
}

// Slots whose earlier record was copied from the same decoded states keep them; any other slot takes the
// draw's states. Each frame is checked against a frame that never held a record.
TEST(PicaSceneFrameRecordTest, DecodedStatesAgreeWithAFreshFrameWhateverTheSlotHeld) {
    SceneDrawFixture x(1);
    // Lights that differ in direction and in red give x and y different decoded states, which the
    // last lines of the test confirm.
    LitBy(x, {1.0f, 0.0f, 0.0f}, 0.75f);
    SceneDrawFixture y(2);
    LitBy(y, {0.0f, 1.0f, 0.0f}, 0.125f);
    SceneDrawFixture unlit(3);
    // The second frame swaps x and y, so both slots must take new states. The third and fourth are
    // alike, so every slot of the fourth may keep what it has. Slot 2 is skipped by the second
    // frame and meets x after holding the unlit draw; the fifth frame grows past every earlier
    // one.
    const std::vector<std::vector<const SceneDrawFixture*>> frames = {
        {&x, &y, &unlit}, {&y, &x}, {&y, &x, &x}, {&y, &x, &x}, {&unlit, &unlit, &y, &x}, {&x}};
    PicaSceneFrame refilled;
    for (std::size_t f = 0; f < frames.size() + 1; ++f) {
        // The last frame repeats the first after a reset: the catalogs and decoded states start anew.
        const bool afterReset = f == frames.size();
        if (afterReset) {
            // Comes before BeginFrame(), so the frame that follows starts with empty catalogs
            // while its slots have been used before.
            refilled.Reset();
        }
        const std::vector<const SceneDrawFixture*>& draws = frames[afterReset ? 0 : f];
        SCOPED_TRACE(f);
        // Made inside the loop, so none of its slots held a record and it decodes with nothing
        // remembered.
        PicaSceneFrame fresh;
        fresh.BeginFrame(0, f + 1);
        refilled.BeginFrame(0, f + 1);
        for (std::size_t i = 0; i < draws.size(); ++i) {
            ASSERT_EQ(fresh.Record(draws[i]->desc), PicaSceneRecordStatus::Recorded);
            ASSERT_EQ(refilled.Record(draws[i]->desc), PicaSceneRecordStatus::Recorded);
            SCOPED_TRACE(i);
            const PicaResolvedDrawRecord& a = refilled.Draws()[i];
            const PicaResolvedDrawRecord& b = fresh.Draws()[i];
            ExpectSameLighting(a.nativeLighting, b.nativeLighting);
            ExpectSameFog(a.nativeFog, b.nativeFog);
            ExpectSameVertexState(a.nativeVertexState, b.nativeVertexState);
            EXPECT_EQ(a.vertexUniformHash, b.vertexUniformHash);
            // A slot that keeps its decoded states must still take everything else from the new
            // draw, beginning with its id.
            EXPECT_EQ(a.drawId, draws[i]->desc.drawId);
        }
    }
    // The draws decode to different lights, so a kept slot of the wrong draw would show above.
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    ASSERT_EQ(frame.Record(x.desc), PicaSceneRecordStatus::Recorded);
    ASSERT_EQ(frame.Record(y.desc), PicaSceneRecordStatus::Recorded);
    // Asserted before light 0 is compared, so the comparison below is between lights that were
    // really decoded.
    ASSERT_EQ(frame.Draws()[0].nativeLighting.vertexLightCount, 1u);
    EXPECT_NE(frame.Draws()[0].nativeLighting.vertexLights[0].direction,
              frame.Draws()[1].nativeLighting.vertexLights[0].direction);
}

// The draws the sequences below are made of: two lit draws, an unlit one, and the first lit draw with one
// input changed (some of them keep the state cache's key and change only what the key leaves out).
enum class Variant {
    X,
    Y,
    Unlit,
    XVertexByte,
    XFragmentByte,
    XLightingLayout,
    XFog,
    XPrevious,
    XProgram,
    XLightingOff
};

// Builds X and changes one thing, so a difference between two variants' records can be traced to a
// single input. The seed follows the enumerator: X gets 1, Y gets 2, XLightingOff gets 10. The
// lighting and fog features are switched on for all variants first, so the cases below start from
// the same material.
std::unique_ptr<SceneDrawFixture> MakeVariant(Variant variant) {
    auto fixture = std::make_unique<SceneDrawFixture>(1 + static_cast<std::uint64_t>(variant));
    SceneDrawFixture& f = *fixture;
    PicaFragmentFeatureView& features = f.desc.resolvedMaterialState.fragmentFeatures;
    features.lightingEnabled = true;
    features.fogEnabled = true;
    features.fogMode = 5;
    features.lightingLayout.light_count = 1;
    // A byte set in all variants; XFragmentByte changes a different one, byte 300, and so differs
    // from X in the hash of its fragment block.
    f.fragmentUniforms[200] = 3;
    // Leaves before LitBy(): the unlit draw shares the material features of the others and lacks
    // the vertex light.
    if (variant == Variant::Unlit) {
        return fixture;
    }
    // Y differs from the rest in both direction and red, so its decoded light can be told from
    // that of X and its variants.
    LitBy(f, variant == Variant::Y ? std::array<float, 3>{0.0f, 1.0f, 0.0f} : std::array<float, 3>{1.0f, 0.0f, 0.0f},
          variant == Variant::Y ? 0.125f : 0.75f);
    switch (variant) {
        case Variant::XVertexByte:
            // Byte 700 is neither in the boolean word nor in the light registers from 1360 on, so
            // the block's bytes change while the light written by LitBy() stays.
            f.vertexUniforms[700] = 9;
            break;
        case Variant::XFragmentByte:
            f.fragmentUniforms[300] = 4;
            break;
        case Variant::XLightingLayout:  // not part of the state cache's key
            features.lightingLayout.light_count = 2;
            break;
        case Variant::XFog:  // nor this
            features.fogDepthFlipped = true;
            break;
        case Variant::XLightingOff:  // fragment lighting known to be off: present, not enabled
            features.lightingEnabled = false;
            features.lightingLayout.light_count = 0;
            break;
        case Variant::XPrevious:
            // Copied after LitBy(), so the previous block carries the same light and booleans.
            // Byte 90 then sets it apart from the current block; it lies in register 0, which
            // spans bytes 80 to 95.
            f.previousVertexUniforms = f.vertexUniforms;
            f.previousVertexUniforms[90] = 1;
            f.desc.hasPreviousVertexUniforms = true;
            f.desc.previousVertexUniformRange = {16384, f.previousVertexUniforms.size()};
            break;
        case Variant::XProgram:  // another program over the same blocks, with a layout of its own
            f.desc.vertexShaderKey = 21;
            f.desc.effectiveVertexShaderKey = 23;
            f.desc.vertexHookLayout.flags = kPicaVertexHookTransform;
            break;
        default:
            break;
    }
    // Runs after the switch, as XPrevious has just filled a buffer of the fixture that was empty
    // when LitBy() bound it.
    f.Bind();
    return fixture;
}

// A frame of the sequence; `reset` empties the frame (catalogs and decoded states) before it.
struct SequenceFrame {
    std::vector<Variant> draws;
    bool reset = false;
};

struct RecordSequence {
    const char* name;
    std::vector<SequenceFrame> frames;
};

using enum Variant;

// Each sequence is run by one long-lived frame, so the order counts. With one input changed each
// frame, slot 0 meets a new variant every time while slot 1 repeats Y: a slot that may keep its
// states sits beside one that may not. The alternating sequences pair X with variants that share
// its cache key, where taking a state by the key alone would give the wrong one.
const RecordSequence kRecordSequences[] = {
    {"the same frame again", {{{X, Y, Unlit}}, {{X, Y, Unlit}}, {{X, Y, Unlit}}}},
    {"one input changed each frame",
     {{{X, Y}},
      {{XVertexByte, Y}},
      {{XFragmentByte, Y}},
      {{XLightingLayout, Y}},
      {{XFog, Y}},
      {{XPrevious, Y}},
      {{XProgram, Y}},
      {{X, Y}}}},
    {"alternating in a slot", {{{X, XLightingLayout}}, {{XLightingLayout, X}}, {{X, XLightingLayout}}, {{XFog, XFog}}}},
    {"alternating within a frame",
     {{{X, XFog, X, XFog, XLightingLayout, X}}, {{X, XFog, X, XFog, XLightingLayout, X}}}},
    {"frames growing and shrinking", {{{X}}, {{X, Y, Unlit, XPrevious}}, {{Y}}, {{X, Y, Unlit, XPrevious}}}},
    {"fragment lighting off and on", {{{X, XLightingOff, Unlit}}, {{XLightingOff, X, XLightingOff}}}},
    {"cleared between frames", {{{X, Y, XProgram}}, {{X, Y, XProgram}, true}, {{X, Y, XProgram}}, {{Unlit, X}, true}}},
};

// The frame's counters of the records' decoded parts and of its casters against the same counts taken plainly
// from its records, one record after another.
void ExpectCountersOfTheRecords(const PicaSceneFrame& frame) {
    // Starts from zero and is filled from the records alone, apart from the caster question, which
    // is put to the frame.
    PicaSceneFrameStats plain;
    const std::span<const PicaResolvedDrawRecord> records = frame.Draws();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PicaNativeLightingState& lighting = records[i].nativeLighting;
        const PicaNativeVertexState& vertex = records[i].nativeVertexState;
        // Turns a condition into 0 or 1 so that the counters can be added up without branches.
        const auto one = [](bool counted) { return counted ? 1u : 0u; };
        plain.nativeLightingStates += one(lighting.vertexLightingPresent);
        plain.nativeFragmentLightingStates += one(lighting.fragmentLightingPresent);
        // Counted apart from the line above because a state can be present and off: XLightingOff
        // is meant to add to the states but not to the enabled draws.
        plain.nativeFragmentLightingEnabledDraws +=
            one(lighting.fragmentLightingPresent && lighting.fragmentLightingEnabled);
        plain.nativeFogStates += one(records[i].nativeFog.present);
        plain.nativeTransformStates += one(vertex.transformPresent);
        plain.previousNativeTransformStates += one(vertex.previousTransformPresent);
        plain.nativeSkeletonStates += one(vertex.skeletonPresent);
        plain.previousNativeSkeletonStates += one(vertex.previousSkeletonPresent);
        const bool caster = frame.DirectionalShadowCaster(i);
        plain.shadowCasters += one(caster);
        // A caster counts here only when its own record is lit: the state present, lighting
        // enabled and at least one light. An unlit caster adds to shadowCasters alone.
        plain.shadowCastersWithLitReceivers += one(caster && lighting.vertexLightingPresent &&
                                                   lighting.vertexLightingEnabled && lighting.vertexLightCount != 0);
    }
    const PicaSceneFrameStats made = frame.Stats();
    EXPECT_EQ(made.nativeLightingStates, plain.nativeLightingStates);
    EXPECT_EQ(made.nativeFragmentLightingStates, plain.nativeFragmentLightingStates);
    EXPECT_EQ(made.nativeFragmentLightingEnabledDraws, plain.nativeFragmentLightingEnabledDraws);
    EXPECT_EQ(made.nativeFogStates, plain.nativeFogStates);
    EXPECT_EQ(made.nativeTransformStates, plain.nativeTransformStates);
    EXPECT_EQ(made.previousNativeTransformStates, plain.previousNativeTransformStates);
    EXPECT_EQ(made.nativeSkeletonStates, plain.nativeSkeletonStates);
    EXPECT_EQ(made.previousNativeSkeletonStates, plain.previousNativeSkeletonStates);
    EXPECT_EQ(made.shadowCasters, plain.shadowCasters);
    EXPECT_EQ(made.shadowCastersWithLitReceivers, plain.shadowCastersWithLitReceivers);
}

// Each frame made by one long-lived scene frame (whose slots, memos and hints remember the frames before)
// against records made plainly: the description copied member by member, and states decoded by a frame
// that never recorded anything.
void ExpectSequenceAgrees(const RecordSequence& sequence) {
    // A variant is built once and reused in all later frames of the sequence, so a repeated draw
    // repeats the same description in the same memory and gives every shortcut the chance to
    // apply.
    std::map<Variant, std::unique_ptr<SceneDrawFixture>> fixtures;
    // Lives through the whole sequence, unlike the plain frame, which is made anew for each frame
    // and so has nothing to remember.
    PicaSceneFrame shortcut;
    std::uint64_t frameId = 1;
    for (std::size_t f = 0; f < sequence.frames.size(); ++f) {
        SCOPED_TRACE(f);
        const SequenceFrame& frame = sequence.frames[f];
        if (frame.reset) {
            shortcut.Reset();
        }
        PicaSceneFrame plain;
        plain.BeginFrame(0, frameId);
        // The first argument alternates between 1 and 0 here and stays 0 in the plain frame; the
        // records must not depend on it.
        shortcut.BeginFrame(static_cast<std::uint32_t>(frameId % 2), frameId);
        ++frameId;
        std::uint32_t firstBinding = 0;
        for (std::size_t i = 0; i < frame.draws.size(); ++i) {
            SCOPED_TRACE(i);
            std::unique_ptr<SceneDrawFixture>& fixture = fixtures[frame.draws[i]];
            if (!fixture) {
                fixture = MakeVariant(frame.draws[i]);
            }
            const PicaSceneDrawRecordDesc& desc = fixture->desc;
            ASSERT_EQ(shortcut.Record(desc), PicaSceneRecordStatus::Recorded);
            ASSERT_EQ(plain.Record(desc), PicaSceneRecordStatus::Recorded);
            const PicaResolvedDrawRecord& made = shortcut.Draws()[i];
            const PicaResolvedDrawRecord& fresh = plain.Draws()[i];
            // The catalogs are the frames' own: the programs and layout are compared by what they hold.
            PicaResolvedDrawRecord expected = PlainRecord(desc, made, firstBinding);
            // PlainRecord filled the decoded states from the record under test. These three lines
            // replace them with the plain frame's, without which a wrongly kept state would be
            // compared with itself.
            expected.nativeLighting = fresh.nativeLighting;
            expected.nativeFog = fresh.nativeFog;
            expected.nativeVertexState = fresh.nativeVertexState;
            ExpectSameRecord(made, expected);
            // Two frames have two catalogs, so the program pointers differ by nature. Identity and
            // hook layout tell whether both resolved to the same program.
            EXPECT_EQ(made.canonicalVertexProgram->identity, fresh.canonicalVertexProgram->identity);
            EXPECT_TRUE(made.canonicalVertexProgram->vertexHookLayout ==
                        fresh.canonicalVertexProgram->vertexHookLayout);
            EXPECT_EQ(made.effectiveVertexProgram->identity, fresh.effectiveVertexProgram->identity);
            EXPECT_EQ(made.vertexLayout->identity, fresh.vertexLayout->identity);
            EXPECT_EQ(shortcut.DirectionalShadowCaster(i), plain.DirectionalShadowCaster(i));
            firstBinding += static_cast<std::uint32_t>(desc.vertexBufferBindings.size());
        }
        // The long-lived frame has seen more draws than the plain one, so these counters agree
        // only if they start over with each frame. That goes for canonicalPipelineEntries too.
        const PicaSceneFrameStats a = shortcut.Stats();
        const PicaSceneFrameStats b = plain.Stats();
        EXPECT_EQ(a.drawCount, b.drawCount);
        EXPECT_EQ(a.nativeLightingStates, b.nativeLightingStates);
        EXPECT_EQ(a.nativeFragmentLightingStates, b.nativeFragmentLightingStates);
        EXPECT_EQ(a.nativeFogStates, b.nativeFogStates);
        EXPECT_EQ(a.nativeTransformStates, b.nativeTransformStates);
        EXPECT_EQ(a.previousNativeTransformStates, b.previousNativeTransformStates);
        EXPECT_EQ(a.shadowCasters, b.shadowCasters);
        EXPECT_EQ(a.boundTextures, b.boundTextures);
        EXPECT_EQ(a.canonicalPipelineEntries, b.canonicalPipelineEntries);
        // The comparison above would miss a mistake that both frames make alike, so each frame's
        // counters are also checked against its own records.
        ExpectCountersOfTheRecords(shortcut);
        ExpectCountersOfTheRecords(plain);
    }
}

TEST(PicaSceneFrameRecordTest, RecordsOfRepeatedAndChangedDrawsAgreeWithPlainRecords) {
    for (const RecordSequence& sequence : kRecordSequences) {
        SCOPED_TRACE(sequence.name);
        // A failed assertion leaves the helper but not this loop, so the remaining sequences still
        // run and report under their own names.
        ExpectSequenceAgrees(sequence);
    }
}

// A frame of more distinct uniform sets than the state cache keeps empties it in the middle of the frame;
// the slots that found their states in it before must not take them from the emptied table.
TEST(PicaSceneFrameRecordTest, RecordsAgreeAfterTheStateCacheIsEmptiedMidFrame) {
    constexpr std::size_t kDraws = 4200;  // more than the cache's 4,096 entries
    // Two fixtures serve all 12,600 draws. x is altered in place before each of its draws, so the
    // frames must have taken what they need when Record() returns.
    std::unique_ptr<SceneDrawFixture> x = MakeVariant(X);
    std::unique_ptr<SceneDrawFixture> y = MakeVariant(Y);
    PicaSceneFrame shortcut;
    for (std::uint64_t frameId = 1; frameId <= 3; ++frameId) {
        SCOPED_TRACE(frameId);
        // Renewed for every frame id, while the other frame carries its slots and its state cache
        // along.
        PicaSceneFrame plain;
        plain.BeginFrame(0, frameId);
        shortcut.BeginFrame(0, frameId);
        for (std::size_t i = 0; i < kDraws; ++i) {
            // Draw i of every frame: x with a vertex block of its own, or y every seventh; frame 2 swaps
            // their positions so that slots meet other entries.
            const bool useY = ((i + (frameId == 2 ? 1 : 0)) % 7) == 0;
            SceneDrawFixture& fixture = useY ? *y : *x;
            if (!useY) {
                // Two bytes spell out i, so x has a different block for each draw: 4199 is 0x1067
                // and gives 0x67 and 0x10. The first frame leaves x out at 0, 7, 14 and so on; the
                // second leaves it out at 6, 13, 20 instead. Together they use all 4,200 values of
                // i, which with y's block makes 4,201 distinct blocks.
                fixture.vertexUniforms[600] = static_cast<std::uint8_t>(i);
                fixture.vertexUniforms[601] = static_cast<std::uint8_t>(i >> 8);
            }
            ASSERT_EQ(shortcut.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
            ASSERT_EQ(plain.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
            const PicaResolvedDrawRecord& a = shortcut.Draws()[i];
            const PicaResolvedDrawRecord& b = plain.Draws()[i];
            // These two cheap checks run for every draw and are assertions, so one mistake does
            // not repeat itself in thousands of messages.
            ASSERT_EQ(a.vertexUniformHash, b.vertexUniformHash) << i;
            ASSERT_EQ(a.nativeLighting.vertexLightCount, b.nativeLighting.vertexLightCount) << i;
            // The full comparison is kept for y, whose light differs from that of x, and for every
            // 97th draw. A slot that took the wrong entry's states shows best where x and y change
            // places.
            if (i % 97 == 0 || useY) {
                SCOPED_TRACE(i);
                ExpectSameLighting(a.nativeLighting, b.nativeLighting);
                ExpectSameFog(a.nativeFog, b.nativeFog);
                ExpectSameVertexState(a.nativeVertexState, b.nativeVertexState);
            }
        }
    }
}

TEST(PicaSceneFrameRecordTest, SnapshotsAreLetGoWhenTheNextFrameBegins) {
    // The weak pointer watches the scene without keeping it alive, so expired() tells exactly when
    // the last owner has gone.
    auto shells = std::make_shared<RoomShadowShellScene>();
    const std::weak_ptr<RoomShadowShellScene> watched = shells;
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    {
        // The fixtures end with this block and take their descriptions' references with them. What
        // is left afterwards is held by the records or by the test.
        std::vector<std::unique_ptr<SceneDrawFixture>> draws;
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            draws.push_back(std::make_unique<SceneDrawFixture>(seed));
            draws.back()->desc.lightSnapshots.roomShadowShells = shells;
            ASSERT_EQ(frame.Record(draws.back()->desc), PicaSceneRecordStatus::Recorded);
        }
    }
    // Drops the test's own reference. From here on, the records of the frame are the only owners.
    shells.reset();
    ASSERT_FALSE(watched.expired());  // the frame's records share it
    // lock() makes a temporary owner that is gone at the end of the statement, so it does not
    // disturb the check of expired() below.
    EXPECT_EQ(frame.Draws()[2].lightSnapshots.roomShadowShells.get(), watched.lock().get());
    frame.BeginFrame(1, 2);
    // The slots of the three records are kept for refilling, so beginning a frame has to release
    // their snapshots itself. Otherwise a scene would live until its slot happened to be used
    // again.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(frame.Draws().empty());
    // A smaller frame after it refills the first slot only; the second is past the frame.
    SceneDrawFixture one(9);
    ASSERT_EQ(frame.Record(one.desc), PicaSceneRecordStatus::Recorded);
    ASSERT_EQ(frame.Draws().size(), 1u);
    EXPECT_EQ(frame.Draws()[0].drawId, 9u);
    // The new draw has no shells, and the slot that held them in the first frame must say so too.
    EXPECT_EQ(frame.Draws()[0].lightSnapshots.roomShadowShells, nullptr);
    // Called in the middle of a frame with one record, which must disappear from both views of the
    // draws.
    frame.Reset();
    EXPECT_TRUE(frame.Draws().empty());
    EXPECT_EQ(frame.ResolvedDrawStream().drawCount, 0u);
}

// A description handed over to be moved from gives the record its snapshots instead of sharing them: the
// record is the one the kept description gives, each snapshot has as many holders as after a copy and the
// description's release, and a refused description keeps its snapshots.
TEST(PicaSceneFrameRecordTest, SnapshotsMovedIntoTheRecordAgreeWithSharedOnes) {
    // A case is a change to the fixture and the status it must lead to. The refused cases fail for
    // different reasons, and none of them may cost the description its snapshots.
    struct Case {
        const char* name;
        std::function<void(SceneDrawFixture&)> change;
        PicaSceneRecordStatus status;
    };
    const Case cases[] = {
        {"recorded", [](SceneDrawFixture&) {}, PicaSceneRecordStatus::Recorded},
        {"recorded with every part", [](SceneDrawFixture& f) { Everything(f, 5); }, PicaSceneRecordStatus::Recorded},
        {"invalid geometry", [](SceneDrawFixture& f) { f.desc.elementCount = 0; },
         PicaSceneRecordStatus::InvalidGeometry},
        {"invalid texture", [](SceneDrawFixture& f) { f.textures[0].image = nullptr; },
         PicaSceneRecordStatus::InvalidTextureBinding},
        {"conflicting shader",
         [](SceneDrawFixture& f) {
             // The effective vertex shader takes the canonical one's key but a text one line break
             // longer, so one key would have to stand for two texts.
             f.desc.effectiveVertexShaderKey = f.desc.vertexShaderKey;
             f.effectiveVertexSource = f.vertexSource + "\n";
         },
         PicaSceneRecordStatus::ShaderConflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = std::make_shared<const PicaScenePointLights>();
        const auto directional = std::make_shared<const PicaSceneDirectionalLights>();
        const auto shells = std::make_shared<const RoomShadowShellScene>();
        // The same seed and the same change make two equal descriptions: one is passed as it
        // stands, the other to be moved from.
        SceneDrawFixture shared(7);
        SceneDrawFixture moved(7);
        for (SceneDrawFixture* fixture : {&shared, &moved}) {
            c.change(*fixture);
            fixture->Bind();
            // Set after Bind(), on the descriptions themselves. Each snapshot now has three
            // holders: the test and both descriptions.
            fixture->desc.lightSnapshots = {points, directional, shells};
        }
        PicaSceneFrame sharing;
        PicaSceneFrame moving;
        sharing.BeginFrame(0, 1);
        moving.BeginFrame(0, 1);
        ASSERT_EQ(sharing.Record(shared.desc), c.status);
        // std::move alone changes nothing. Whether the snapshots leave the description depends on
        // whether Record() accepts the draw.
        ASSERT_EQ(moving.Record(std::move(moved.desc)), c.status);
        const bool recorded = c.status == PicaSceneRecordStatus::Recorded;
        ASSERT_EQ(moving.Draws().size(), sharing.Draws().size());
        if (recorded) {
            // Has to come before the shared description gives up its snapshots below, as the plain
            // record copies them from it.
            ExpectSameRecord(moving.Draws()[0], PlainRecord(shared.desc, moving.Draws()[0], 0));
        }
        // For a recorded draw the holders were the test, this description and both records; this
        // leaves three. For a refused one they were the test and both descriptions, which leaves
        // two.
        shared.desc.lightSnapshots = {};  // the kept description's release after the call
        // This test's, and both records' (recorded) or the refused moved description's.
        const long holders = recorded ? 3 : 2;
        EXPECT_EQ(points.use_count(), holders);
        EXPECT_EQ(directional.use_count(), holders);
        EXPECT_EQ(shells.use_count(), holders);
        // Reading the description after the move is well defined: a shared pointer that was moved
        // from is null, and one that was not still points at its snapshot.
        const PicaSceneLightSnapshots& kept = moved.desc.lightSnapshots;
        EXPECT_EQ(kept.pointLights, recorded ? nullptr : points);
        EXPECT_EQ(kept.directionalLights, recorded ? nullptr : directional);
        EXPECT_EQ(kept.roomShadowShells, recorded ? nullptr : shells);
        moving.BeginFrame(1, 2);
        sharing.BeginFrame(1, 2);
        // Both frames have let go of their records, so a recorded snapshot is back to the test's
        // own reference. A refused one is still held by the description that was to be moved as
        // well.
        EXPECT_EQ(points.use_count(), recorded ? 1 : 2);
    }
}

// The program catalog written out plainly: what a program holds, by stage and key, and the rules a draw's
// program is resolved by (an interned program with the same text takes a layout it is given when the layout
// is valid for the text and the program has none valid, and refuses another valid one).
struct PlainProgram {
    std::string source;
    PicaShaderSourceIdentity identity;
    PicaVertexShaderHookLayout vertexLayout;
    PicaShaderHookLayout fragmentLayout;
};

// An identity counts only when all three parts are non-zero. With a part missing it is ignored and
// the texts themselves are compared, so a half-filled identity neither proves nor refutes
// anything.
bool CompleteIdentity(const PicaShaderSourceIdentity& identity) {
    return identity.source_id != 0 && identity.secondary_hash != 0 && identity.source_size != 0;
}

// Returns false in one case only: both layouts are valid for the text and they differ. A missing
// or invalid layout is passed over and counts as agreement, so a draw without a layout can still
// use a program that has one.
template <typename Layout>
bool MergePlainly(Layout& stored, const Layout* given, std::string_view text) {
    if (given == nullptr || !given->ValidFor(text)) {
        return true;
    }
    // The first valid layout is adopted and stays. From then on every other valid layout must
    // equal it.
    if (!stored.ValidFor(text)) {
        stored = *given;
        return true;
    }
    return stored == *given;
}

struct PlainCatalog {
    // Keyed by stage and key together, so a vertex and a fragment program may share a key. A map
    // never moves its entries, so the pointers handed out by Resolve() stay good as more programs
    // are added, and equal pointers mean the same program.
    std::map<std::pair<PicaSceneShaderStage, std::uint64_t>, PlainProgram> programs;

    // Finds or adds one program and returns null for a refusal. A known key must come with the
    // same text and with layouts that do not contradict the stored ones; an unknown key needs an
    // identity that is either incomplete or right for its text. A refusal here adds nothing, but
    // programs added earlier for the same draw stay.
    const PlainProgram* Resolve(PicaSceneShaderStage stage, std::uint64_t key, std::string_view text,
                                const PicaShaderSourceIdentity& identity, const PicaVertexShaderHookLayout* vertex,
                                const PicaShaderHookLayout* fragment) {
        const auto found = programs.find({stage, key});
        if (found != programs.end()) {
            PlainProgram& program = found->second;
            // A complete identity stands in for the text, which is then checked by its size alone.
            // A different text of the same length under the right identity therefore passes, and a
            // longer one does not.
            const bool sameText = CompleteIdentity(identity)
                                      ? identity == program.identity && identity.source_size == text.size()
                                      : text == program.source;
            // The text is judged first: when it differs, the evaluation stops there and the stored
            // layouts are left as they were.
            if (!sameText || !MergePlainly(program.vertexLayout, vertex, program.source) ||
                !MergePlainly(program.fragmentLayout, fragment, program.source)) {
                return nullptr;
            }
            return &program;
        }
        // The stored identity is computed from the text, never taken from the draw. A complete
        // identity that disagrees with it refuses the draw before anything is stored.
        const PicaShaderSourceIdentity computed = ComputePicaShaderSourceIdentity(text);
        if (CompleteIdentity(identity) && !(identity == computed)) {
            return nullptr;
        }
        PlainProgram program{std::string(text), computed, {}, {}};
        // A program that never got a valid fragment layout is expected to have tag 0, and
        // ExpectSameProgram compares the whole layout, the tag included.
        program.fragmentLayout.tag = 0;
        if (vertex != nullptr && vertex->ValidFor(text)) {
            program.vertexLayout = *vertex;
        }
        if (fragment != nullptr && fragment->ValidFor(text)) {
            program.fragmentLayout = *fragment;
        }
        // The look-up above found no such key, so the insertion takes place and the returned entry
        // is the new one.
        return &programs.emplace(std::make_pair(stage, key), std::move(program)).first->second;
    }

    // The four programs of a draw in the record's order (canonical vertex with the draw's vertex layout,
    // canonical fragment with its fragment layout, both effective programs without layouts), stopping at
    // the first refusal: empty then.
    std::optional<std::array<const PlainProgram*, 4>> ResolveDraw(const PicaSceneDrawRecordDesc& desc) {
        std::array<const PlainProgram*, 4> resolved{};
        resolved[0] = Resolve(PicaSceneShaderStage::Vertex, desc.vertexShaderKey, desc.vertexShaderSource,
                              desc.vertexSourceIdentity, &desc.vertexHookLayout, nullptr);
        // Each step runs only if the one before it succeeded; after a refusal the nulls carry on
        // to the end. The order shows in the catalog: when the effective vertex program is
        // refused, both canonical programs are already in it.
        resolved[1] = resolved[0] == nullptr
                          ? nullptr
                          : Resolve(PicaSceneShaderStage::Fragment, desc.fragmentShaderKey, desc.fragmentShaderSource,
                                    desc.fragmentSourceIdentity, nullptr, &desc.fragmentHookLayout);
        resolved[2] = resolved[1] == nullptr ? nullptr
                                             : Resolve(PicaSceneShaderStage::Vertex, desc.effectiveVertexShaderKey,
                                                       desc.effectiveVertexShaderSource,
                                                       desc.effectiveVertexSourceIdentity, nullptr, nullptr);
        resolved[3] = resolved[2] == nullptr ? nullptr
                                             : Resolve(PicaSceneShaderStage::Fragment, desc.effectiveFragmentShaderKey,
                                                       desc.effectiveFragmentShaderSource,
                                                       desc.effectiveFragmentSourceIdentity, nullptr, nullptr);
        // Looking at the last one is enough, since a null anywhere before it leads to a null here.
        if (resolved[3] == nullptr) {
            return std::nullopt;
        }
        return resolved;
    }
};

// Stage, text and both hook layouts are compared, so a layout that one catalog adopted and the
// other ignored shows up.
void ExpectSameProgram(const PicaSceneShaderProgram& made, const PlainProgram& plain, PicaSceneShaderStage stage) {
    EXPECT_EQ(made.stage, stage);
    EXPECT_EQ(made.source, plain.source);
    EXPECT_TRUE(made.vertexHookLayout == plain.vertexLayout);
    EXPECT_TRUE(made.fragmentHookLayout == plain.fragmentLayout);
}

// A fragment hook layout valid for a text of that length, told apart from others by `marker`.
PicaShaderHookLayout UsableFragmentLayout(std::size_t length, std::uint64_t marker) {
    PicaShaderHookLayout layout;
    layout.tag = kPicaShaderHookLayoutTag;
    layout.source_length = length;
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainDeclaration)] = 10;
    // The marker moves this hook towards the front: for a text of 100 characters, marker 0 gives
    // 99 and marker 1 gives 98. The subtraction is unsigned, so the length must be greater than
    // the marker.
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainBodyEnd)] = length - 1 - marker;
    layout.outputs.valid = true;
    layout.outputs.output_mask = 1;
    layout.outputs.primary_location = 0;
    layout.outputs.depth_output = PicaFragmentDepthOutput::FixedFunction;
    return layout;
}

// How a draw's effective shaders relate to its canonical ones, or what else it changes.
enum class ProgramCase {
    Distinct,                   // the fixture's own effective texts and keys
    SameViews,                  // effective = canonical, the very same texts
    SameViewsCompleteIdentity,  // ... and the identities the texts' own
    EqualTextsOtherStrings,     // same keys and equal texts held by other strings
    EqualTextsWithIdentities,   // ... with the texts' own identities
    OtherTextSameIdentity,      // same keys and identities (the texts' own), other texts of the same size
    OtherSizeSameIdentity,      // same keys and identities (the texts' own), longer texts
    SameKeyOtherTextSameSize,   // same keys, texts of the same length that differ
    EffectiveIdentityWrong,     // same views, the effective identities complete but not the texts'
    EffectiveIdentityAbsent,    // same views, only the canonical identities complete
    PartialIdentityOtherText,   // same keys and equal identities of the texts' sizes lacking a part, other texts
    CanonicalIdentityWrong,     // same views, both identities complete but wrong
    VertexOnly,                 // only the vertex stage shares its program
    OtherKeySameText,           // effective keys of their own over the canonical texts
    OtherKeyWithIdentities,     // ... with the texts' own identities
    LayoutsInvalid,             // same views, layouts not valid for the texts
    LayoutsValid,               // same views, valid layouts
    LayoutsOtherValid,          // same views, other valid layouts
};

// Holds the copied texts beside the fixture whose description refers to them. It is handed around
// by pointer because moving a short string would move its characters and leave the description
// pointing at the old place.
struct ProgramDraw {
    std::string vertexCopy;
    std::string fragmentCopy;
    std::unique_ptr<SceneDrawFixture> fixture;
};

// Builds one draw for a case. Bind() comes first and the description is edited afterwards; the
// tests record that description as it is, without binding again.
std::unique_ptr<ProgramDraw> MakeProgramDraw(ProgramCase which, std::uint64_t seed) {
    auto draw = std::make_unique<ProgramDraw>();
    draw->fixture = std::make_unique<SceneDrawFixture>(seed);
    SceneDrawFixture& f = *draw->fixture;
    PicaSceneDrawRecordDesc& desc = f.Bind();
    // Copies whatever the canonical side holds at the time of the call. An identity that both
    // sides should share has to be set before it, one that should differ after it.
    const auto sameViews = [&] {
        desc.effectiveVertexShaderKey = desc.vertexShaderKey;
        desc.effectiveVertexShaderSource = desc.vertexShaderSource;
        desc.effectiveVertexSourceIdentity = desc.vertexSourceIdentity;
        desc.effectiveFragmentShaderKey = desc.fragmentShaderKey;
        desc.effectiveFragmentShaderSource = desc.fragmentShaderSource;
        desc.effectiveFragmentSourceIdentity = desc.fragmentSourceIdentity;
    };
    // Computes the identities from the texts, which makes them complete and right, so the catalog
    // goes by them instead of comparing the texts.
    const auto ownIdentities = [&] {
        desc.vertexSourceIdentity = ComputePicaShaderSourceIdentity(desc.vertexShaderSource);
        desc.fragmentSourceIdentity = ComputePicaShaderSourceIdentity(desc.fragmentShaderSource);
    };
    switch (which) {
        case ProgramCase::Distinct:
            break;
        case ProgramCase::SameViews:
            sameViews();
            break;
        case ProgramCase::SameViewsCompleteIdentity:
            // In this order, so that the effective side receives the computed identities as well.
            ownIdentities();
            sameViews();
            break;
        case ProgramCase::EqualTextsOtherStrings:
            sameViews();
            // An equal text at another address: a shortcut that compares addresses must fall back
            // to comparing contents here.
            draw->vertexCopy = f.vertexSource;
            draw->fragmentCopy = f.fragmentSource;
            desc.effectiveVertexShaderSource = draw->vertexCopy;
            desc.effectiveFragmentShaderSource = draw->fragmentCopy;
            break;
        case ProgramCase::EqualTextsWithIdentities:
        case ProgramCase::OtherTextSameIdentity:
        case ProgramCase::OtherSizeSameIdentity:
            ownIdentities();
            sameViews();
            draw->vertexCopy = f.vertexSource;
            draw->fragmentCopy = f.fragmentSource;
            if (which == ProgramCase::OtherTextSameIdentity) {
                // One character changes and the length stays. Since both sides carry the canonical
                // text's complete identity, the plain catalog takes the two texts for the same
                // program.
                draw->vertexCopy[20] = '#';
                draw->fragmentCopy[20] = '#';
            } else if (which == ProgramCase::OtherSizeSameIdentity) {
                // The copy is lengthened before the description refers to it, as growing a string
                // may move its characters. The size in the identity no longer fits, and the draw
                // is refused.
                draw->vertexCopy += "\n";
                draw->fragmentCopy += "\n";
            }
            desc.effectiveVertexShaderSource = draw->vertexCopy;
            desc.effectiveFragmentShaderSource = draw->fragmentCopy;
            break;
        // Unlike the same-identity case above, the identities are not computed here, so the
        // changed character at position 20 is left to be found by comparing texts.
        case ProgramCase::SameKeyOtherTextSameSize:
            sameViews();
            draw->vertexCopy = f.vertexSource;
            draw->vertexCopy[20] = '#';
            draw->fragmentCopy = f.fragmentSource;
            draw->fragmentCopy[20] = '#';
            desc.effectiveVertexShaderSource = draw->vertexCopy;
            desc.effectiveFragmentShaderSource = draw->fragmentCopy;
            break;
        case ProgramCase::EffectiveIdentityWrong:
            sameViews();
            // All three parts are non-zero and the size is right, so the identity counts and is
            // held against the program's own. Both canonical programs are stored by then, and the
            // refusal leaves them in the catalog.
            desc.effectiveVertexSourceIdentity = {0x1234, 0x5678, desc.vertexShaderSource.size()};
            desc.effectiveFragmentSourceIdentity = {0x4321, 0x8765, desc.fragmentShaderSource.size()};
            break;
        case ProgramCase::EffectiveIdentityAbsent:
            ownIdentities();
            sameViews();
            // Emptied after sameViews(), so the canonical side alone has an identity. The
            // effective side is matched by its text and still finds the same program.
            desc.effectiveVertexSourceIdentity = {};
            desc.effectiveFragmentSourceIdentity = {};
            break;
        case ProgramCase::PartialIdentityOtherText:
            // A zero in one part makes each identity incomplete. Both sides carry the same one,
            // and yet it must not be taken as proof that the texts agree, because the character at
            // position 20 differs.
            desc.vertexSourceIdentity = {0, 0x5678, desc.vertexShaderSource.size()};
            desc.fragmentSourceIdentity = {0x4321, 0, desc.fragmentShaderSource.size()};
            sameViews();
            draw->vertexCopy = f.vertexSource;
            draw->vertexCopy[20] = '#';
            draw->fragmentCopy = f.fragmentSource;
            draw->fragmentCopy[20] = '#';
            desc.effectiveVertexShaderSource = draw->vertexCopy;
            desc.effectiveFragmentShaderSource = draw->fragmentCopy;
            break;
        case ProgramCase::CanonicalIdentityWrong:
            // The canonical vertex program is the first to be resolved, so the draw is refused
            // there. In an empty catalog nothing is added, and the fragment identity below is not
            // reached.
            desc.vertexSourceIdentity = {0x1234, 0x5678, desc.vertexShaderSource.size()};
            desc.fragmentSourceIdentity = {0x4321, 0x8765, desc.fragmentShaderSource.size() + 1};
            sameViews();
            break;
        case ProgramCase::VertexOnly:
            // The fragment stage keeps the fixture's own effective key and text, so sharing has to
            // be decided for each stage by itself.
            desc.effectiveVertexShaderKey = desc.vertexShaderKey;
            desc.effectiveVertexShaderSource = desc.vertexShaderSource;
            break;
        case ProgramCase::OtherKeySameText:
        case ProgramCase::OtherKeyWithIdentities:
            if (which == ProgramCase::OtherKeyWithIdentities) {
                ownIdentities();
            }
            sameViews();
            // Programs are told apart by key, not by text: the same text under 31 is another entry
            // than the canonical one.
            desc.effectiveVertexShaderKey = 31;
            desc.effectiveFragmentShaderKey = 32;
            break;
        case ProgramCase::LayoutsInvalid:
            sameViews();
            // Layouts made for a text one character longer are not valid for this one. They are
            // passed over and do not cause a refusal, and the programs stay without them.
            desc.vertexHookLayout.source_size += 1;
            desc.fragmentHookLayout = UsableFragmentLayout(desc.fragmentShaderSource.size() + 1, 0);
            break;
        case ProgramCase::LayoutsValid:
            sameViews();
            desc.fragmentHookLayout = UsableFragmentLayout(desc.fragmentShaderSource.size(), 0);
            break;
        case ProgramCase::LayoutsOtherValid:
            sameViews();
            // Shifted by one from the layouts of the valid case. On its own such a draw is
            // recorded; after a valid one it contradicts the stored layouts and is refused.
            desc.vertexHookLayout.main_begin += 1;
            desc.fragmentHookLayout = UsableFragmentLayout(desc.fragmentShaderSource.size(), 1);
            break;
    }
    return draw;
}

struct ProgramSequence {
    const char* name;
    std::vector<ProgramCase> draws;
};

using PC = ProgramCase;

// One catalog lasts through a sequence, so each draw meets what the draws before it left, refused
// ones included. When another text comes first, that draw is refused at its effective vertex
// shader but has already stored both canonical programs, and the shared draw after it finds them.
// With the layouts, the invalid ones are ignored, the valid ones adopted and repeated, the others
// refused, and the valid ones accepted again.
const ProgramSequence kProgramSequences[] = {
    {"shared programs, interned then found", {PC::SameViews, PC::SameViews}},
    {"shared programs with their identities", {PC::SameViewsCompleteIdentity, PC::SameViewsCompleteIdentity}},
    {"shared after distinct", {PC::Distinct, PC::SameViews, PC::Distinct, PC::SameViews}},
    {"equal texts in other strings", {PC::EqualTextsOtherStrings, PC::SameViews, PC::EqualTextsOtherStrings}},
    {"equal texts with their identities in other strings",
     {PC::EqualTextsWithIdentities, PC::SameViewsCompleteIdentity, PC::EqualTextsWithIdentities}},
    {"other texts under the same identity", {PC::OtherTextSameIdentity, PC::SameViewsCompleteIdentity}},
    {"longer texts under the same identity", {PC::SameViewsCompleteIdentity, PC::OtherSizeSameIdentity}},
    {"longer texts under the same identity first", {PC::OtherSizeSameIdentity, PC::EqualTextsWithIdentities}},
    {"a same-size other text under the key", {PC::SameViews, PC::SameKeyOtherTextSameSize}},
    {"an other text first", {PC::SameKeyOtherTextSameSize, PC::SameViews}},
    {"wrong effective identities", {PC::EffectiveIdentityWrong, PC::SameViews, PC::EffectiveIdentityWrong}},
    {"wrong effective identities after the texts' own", {PC::SameViewsCompleteIdentity, PC::EffectiveIdentityWrong}},
    {"absent effective identities", {PC::EffectiveIdentityAbsent, PC::EffectiveIdentityAbsent, PC::SameViews}},
    {"other texts under identities lacking a part", {PC::PartialIdentityOtherText, PC::SameViews}},
    {"wrong canonical identities", {PC::CanonicalIdentityWrong, PC::SameViews, PC::CanonicalIdentityWrong}},
    {"one stage shared", {PC::VertexOnly, PC::SameViews, PC::Distinct, PC::VertexOnly}},
    {"other keys over the same texts", {PC::SameViews, PC::OtherKeySameText, PC::SameViews}},
    {"other keys over the same texts with their identities",
     {PC::OtherKeyWithIdentities, PC::SameViewsCompleteIdentity, PC::OtherKeyWithIdentities}},
    {"layouts adopted, repeated, then contradicted",
     {PC::LayoutsInvalid, PC::LayoutsValid, PC::LayoutsValid, PC::LayoutsInvalid, PC::LayoutsOtherValid,
      PC::LayoutsValid}},
    {"a valid layout first", {PC::LayoutsOtherValid, PC::LayoutsInvalid, PC::LayoutsValid, PC::SameViews}},
};

// The draw path mostly gives a draw's canonical shaders as its effective ones too (the same keys, texts
// and identities, the texts in other strings), and the fixture's draws never do. Each sequence of draws
// recorded by one frame, with effective shaders that share or contradict the canonical ones' keys, texts,
// identities and layouts, must come out as the plain catalog resolves all four programs of every draw: the
// same refusals, the same programs holding the same layouts (one program where the plain catalog has one,
// and at the addresses the recording frame's own look-up gives), the same number of catalog entries.
TEST(PicaSceneFrameRecordTest, ProgramsOfSharedAndDistinctShadersAgreeWithAPlainCatalog) {
    // These two keep the test from passing on nothing: over all the sequences, at least one draw
    // must share both programs and at least one must be refused.
    bool sawShared = false;
    bool sawConflict = false;
    for (const ProgramSequence& sequence : kProgramSequences) {
        SCOPED_TRACE(sequence.name);
        PicaSceneFrame recorded;
        PlainCatalog plain;
        recorded.BeginFrame(0, 1);
        std::size_t records = 0;
        std::uint32_t refusals = 0;
        for (std::size_t i = 0; i < sequence.draws.size(); ++i) {
            SCOPED_TRACE(i);
            // The draw ends with this round of the loop, so both catalogs need texts of their own;
            // PlainProgram holds a string for that reason.
            const std::unique_ptr<ProgramDraw> draw = MakeProgramDraw(sequence.draws[i], 40 + i);
            const PicaSceneDrawRecordDesc& desc = draw->fixture->desc;
            const std::optional<std::array<const PlainProgram*, 4>> expected = plain.ResolveDraw(desc);
            const PicaSceneRecordStatus status = recorded.Record(desc);
            // Checked before the refusal is handled, as a refused draw may have added some of its
            // programs and both catalogs must have added the same number.
            EXPECT_EQ(recorded.Stats().shaderCatalogEntries, plain.programs.size());
            if (!expected) {
                sawConflict = true;
                ++refusals;
                EXPECT_EQ(status, PicaSceneRecordStatus::ShaderConflict);
                // A refused draw leaves no record behind, whatever it added to the catalog.
                EXPECT_EQ(recorded.Draws().size(), records);
                continue;
            }
            ASSERT_EQ(status, PicaSceneRecordStatus::Recorded);
            // The count is raised within the assertion, which evaluates it once, so it goes up for
            // recorded draws only.
            ASSERT_EQ(recorded.Draws().size(), ++records);
            const PicaResolvedDrawRecord& record = recorded.Draws().back();
            const std::array<const PicaSceneShaderProgram*, 4> made = {
                record.canonicalVertexProgram, record.canonicalFragmentProgram, record.effectiveVertexProgram,
                record.effectiveFragmentProgram};
            for (std::size_t p = 0; p < made.size(); ++p) {
                SCOPED_TRACE(p);
                ASSERT_NE(made[p], nullptr);
                // The four programs alternate between the stages: 0 and 2 are vertex programs, 1
                // and 3 fragment programs.
                ExpectSameProgram(*made[p], *(*expected)[p],
                                  p % 2 == 0 ? PicaSceneShaderStage::Vertex : PicaSceneShaderStage::Fragment);
                // Programs the plain catalog holds once are one program in the frame too.
                for (std::size_t q = 0; q < p; ++q) {
                    // Pointers of two catalogs cannot be compared with each other, but their
                    // pattern can: two programs are one in the frame exactly when they are one in
                    // the plain catalog.
                    EXPECT_EQ(made[p] == made[q], (*expected)[p] == (*expected)[q]) << q;
                }
            }
            sawShared = sawShared || (made[2] == made[0] && made[3] == made[1]);
            PicaSceneRecordStatus again = PicaSceneRecordStatus::Recorded;
            // Resolving the effective shaders once more, without layouts, must lead to the entries
            // the record points at. A shortcut that shared the canonical program may not end
            // anywhere else than the ordinary look-up.
            EXPECT_EQ(recorded.ResolveShader(PicaSceneShaderStage::Vertex, desc.effectiveVertexShaderKey,
                                             desc.effectiveVertexShaderSource, desc.effectiveVertexSourceIdentity,
                                             nullptr, nullptr, again),
                      record.effectiveVertexProgram);
            EXPECT_EQ(recorded.ResolveShader(PicaSceneShaderStage::Fragment, desc.effectiveFragmentShaderKey,
                                             desc.effectiveFragmentShaderSource, desc.effectiveFragmentSourceIdentity,
                                             nullptr, nullptr, again),
                      record.effectiveFragmentProgram);
            // Set to Recorded before the two look-ups, so it tells that neither of them reported a
            // refusal.
            EXPECT_EQ(again, PicaSceneRecordStatus::Recorded);
        }
        EXPECT_EQ(recorded.Stats().rejectedDraws, refusals);
    }
    EXPECT_TRUE(sawShared);
    EXPECT_TRUE(sawConflict);
}

// A description may name its hook layouts and light selection where they are held instead of holding
// copies. Every sequence above, recorded twice over (the second frame finds the decoded states through its
// slots), must come out alike both ways: the same refusals, programs holding the same layouts, the same
// selection and decoded states. The naming descriptions' own copies are emptied, so a read of them in place
// of the named ones shows.
TEST(PicaSceneFrameRecordTest, NamedHookLayoutsAndLightsAgreeWithCopiedOnes) {
    // Raised when a recorded program has usable vertex hooks, so the test cannot pass with layouts
    // that were ignored on both sides.
    bool sawAdoptedLayout = false;
    for (const ProgramSequence& sequence : kProgramSequences) {
        SCOPED_TRACE(sequence.name);
        std::vector<std::unique_ptr<ProgramDraw>> copied;
        std::vector<std::unique_ptr<ProgramDraw>> named;
        // Sized once before the loop, because the descriptions are given addresses of single
        // elements. A vector that grew afterwards would leave those addresses dangling.
        std::vector<PicaVertexShaderHookLayout> vertexLayouts(sequence.draws.size());
        std::vector<PicaShaderHookLayout> fragmentLayouts(sequence.draws.size());
        std::vector<std::array<PicaNativeLightSource, 3>> selections(sequence.draws.size());
        for (std::size_t i = 0; i < sequence.draws.size(); ++i) {
            copied.push_back(MakeProgramDraw(sequence.draws[i], 40 + i));
            named.push_back(MakeProgramDraw(sequence.draws[i], 40 + i));
            // The light goes into the copied description alone, at a place that moves with i. The
            // naming one keeps a selection without it and has to read the named array to agree.
            PicaNativeLightSource& light = copied.back()->fixture->desc.lightSelection[i % 3];
            light.kind = 1;
            light.sourceIdentity = 0x11e0 + i;
            light.positionWorld = {1.0f, 2.0f, static_cast<float>(i)};
            selections[i] = copied.back()->fixture->desc.lightSelection;
            PicaSceneDrawRecordDesc& desc = named.back()->fixture->desc;
            desc.lightSelectionAt = &selections[i];
            // Taken before the description's own layouts are emptied below, so the named copies
            // hold what the copied description holds.
            vertexLayouts[i] = desc.vertexHookLayout;
            fragmentLayouts[i] = desc.fragmentHookLayout;
            desc.vertexHookLayoutAt = &vertexLayouts[i];
            desc.fragmentHookLayoutAt = &fragmentLayouts[i];
            desc.vertexHookLayout = {};
            desc.fragmentHookLayout = {};
        }
        PicaSceneFrame copying;
        PicaSceneFrame naming;
        // The same descriptions are recorded in both frames, so in the second one programs,
        // layouts and decoded states are already there to be found.
        for (std::uint64_t frameId = 1; frameId <= 2; ++frameId) {
            SCOPED_TRACE(frameId);
            copying.BeginFrame(0, frameId);
            naming.BeginFrame(0, frameId);
            for (std::size_t i = 0; i < sequence.draws.size(); ++i) {
                SCOPED_TRACE(i);
                const PicaSceneRecordStatus status = copying.Record(copied[i]->fixture->desc);
                // The copying frame sets the expected status, refusals included. What that status
                // should be is the matter of the plain catalog's test above.
                ASSERT_EQ(naming.Record(named[i]->fixture->desc), status);
                ASSERT_EQ(naming.Draws().size(), copying.Draws().size());
                if (status != PicaSceneRecordStatus::Recorded) {
                    continue;
                }
                const PicaResolvedDrawRecord& a = copying.Draws().back();
                const PicaResolvedDrawRecord& b = naming.Draws().back();
                EXPECT_TRUE(a.canonicalVertexProgram->vertexHookLayout == b.canonicalVertexProgram->vertexHookLayout);
                EXPECT_TRUE(a.canonicalFragmentProgram->fragmentHookLayout ==
                            b.canonicalFragmentProgram->fragmentHookLayout);
                EXPECT_EQ(b.lightSelection, a.lightSelection);
                // Compared with the original too: the line before would be satisfied if both
                // frames had lost the selection in the same way.
                EXPECT_EQ(b.lightSelection, selections[i]);
                ExpectSameLighting(a.nativeLighting, b.nativeLighting);
                ExpectSameFog(a.nativeFog, b.nativeFog);
                ExpectSameVertexState(a.nativeVertexState, b.nativeVertexState);
                sawAdoptedLayout = sawAdoptedLayout || a.canonicalVertexProgram->VertexHooksAvailable();
            }
            // After each frame both must have the same catalog size and number of refusals, so a
            // named layout that was refused or missed shows here even for draws that left no
            // record.
            EXPECT_EQ(naming.Stats().shaderCatalogEntries, copying.Stats().shaderCatalogEntries);
            EXPECT_EQ(naming.Stats().rejectedDraws, copying.Stats().rejectedDraws);
        }
    }
    EXPECT_TRUE(sawAdoptedLayout);
}

// A description may carry the token of a layout the frame gave out for lists holding what its own hold; a
// token of another frame, or of a catalog the frame has since destroyed, is not taken. Steps over two frames
// and two vertex inputs, each record checked against the layout the frame resolves for its lists and the
// frame's count of layouts made.
struct LayoutTokenStep {
    const char* name;
    bool second = false;        // the step's frame: the first or the second
    bool otherInput = false;    // the draw's lists: the fixture's own or others
    int tokenOf = -1;           // the step whose record's token the draw carries; -1: none
    bool resetFirst = false;    // the step's frame is reset before the draw
    std::uint64_t layouts = 0;  // the frame's layouts made since its last reset, after the draw
};

TEST(PicaSceneFrameRecordTest, LayoutTokensAreTakenOnlyFromTheirOwnCatalog) {
    // A step may refer only to the token of an earlier step. The fourth step carries a token for
    // the right lists but from the other frame: it is not taken, and the first frame makes its
    // second layout. After the reset the count starts again at 1, as the old token does not bring
    // back the destroyed layout. The second frame is never reset, so its token from the second
    // step still holds at the end.
    const LayoutTokenStep steps[] = {
        {.name = "first input, no token", .layouts = 1},                                          // 0
        {.name = "second frame, other input", .second = true, .otherInput = true, .layouts = 1},  // 1
        {.name = "first input with its token", .tokenOf = 0, .layouts = 1},                       // 2
        {.name = "other input with the second frame's token", .otherInput = true, .tokenOf = 1, .layouts = 2},
        {.name = "other input with its own token", .otherInput = true, .tokenOf = 3, .layouts = 2},  // 4
        {.name = "first input with its token again", .tokenOf = 2, .layouts = 2},                    // 5
        {.name = "after a reset, an old token", .tokenOf = 5, .resetFirst = true, .layouts = 1},     // 6
        {.name = "the token the reset catalog gave", .tokenOf = 6, .layouts = 1},                    // 7
        {.name = "second frame, its own token", .second = true, .otherInput = true, .tokenOf = 1, .layouts = 1},
    };
    SceneDrawFixture own(1);
    SceneDrawFixture other(2);
    // Both lists are replaced, so the two fixtures need two different layouts in any frame that
    // records them both.
    other.packedBindings = {{0, 24, 0}, {1, 8, 1}};
    other.packedAttributes = {{0, 0, 0, 3, 3, 0}, {1, 1, 12, 1, 4, 4}};
    other.Bind();
    std::array<PicaSceneFrame, 2> frames;
    frames[0].BeginFrame(0, 1);
    frames[1].BeginFrame(0, 1);
    std::vector<Frelk::Wexor::PicaSceneVertexLayoutToken> tokens;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const LayoutTokenStep& step = steps[i];
        SCOPED_TRACE(step.name);
        PicaSceneFrame& frame = frames[step.second ? 1 : 0];
        if (step.resetFirst) {
            frame.Reset();
            // The frame is begun anew after the reset, before the step's draw is recorded.
            frame.BeginFrame(0, 2);
        }
        SceneDrawFixture& fixture = step.otherInput ? other : own;
        // Assigned in every step, an empty token included, since the fixtures are reused and would
        // otherwise carry the token of an earlier step.
        fixture.desc.vertexLayoutToken = step.tokenOf < 0 ? Frelk::Wexor::PicaSceneVertexLayoutToken{}
                                                          : tokens[static_cast<std::size_t>(step.tokenOf)];
        ASSERT_EQ(frame.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
        // Stored even if the step brought a token along, so that tokens[i] belongs to step i and
        // tokenOf can be used as an index.
        tokens.push_back(frame.LastRecordedVertexLayout());
        // The count first: a layout of a destroyed catalog is not read.
        ASSERT_EQ(frame.Stats().vertexLayoutCatalogEntries, step.layouts);
        const PicaResolvedVertexLayout* layout = frame.Draws().back().vertexLayout;
        // Resolving the lists afresh must give the same object, whether the record came by its
        // layout through a token or through its lists.
        EXPECT_EQ(layout, frame.ResolveVertexLayout(fixture.desc.packedBindings, fixture.desc.packedAttributes));
        EXPECT_EQ(layout, tokens.back().layout);
        EXPECT_EQ(layout->bindings, fixture.packedBindings);
        EXPECT_EQ(layout->attributes, fixture.packedAttributes);
        // The look-up above must have found the layout. Had it made another, the count would be
        // one higher now.
        EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, step.layouts);
    }
    // No record, no token.
    frames[0].BeginFrame(0, 3);
    // Beginning a frame drops the token of the last record, although the layouts made so far have
    // not been reset.
    EXPECT_EQ(frames[0].LastRecordedVertexLayout().layout, nullptr);
    EXPECT_EQ(frames[0].LastRecordedVertexLayout().catalog, 0u);
}

}  // namespace
