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
#include <vector>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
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

#define EXPECT_MEMBER(a, b, member) EXPECT_EQ((a).member, (b).member) << #member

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

void ExpectSameSurface(const PicaResolvedSurface& a, const PicaResolvedSurface& b) {
    EXPECT_MEMBER(a, b, image);
    EXPECT_MEMBER(a, b, generation);
    EXPECT_MEMBER(a, b, width);
    EXPECT_MEMBER(a, b, height);
    EXPECT_MEMBER(a, b, format);
    EXPECT_MEMBER(a, b, sampleCount);
}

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

void ExpectSameFog(const PicaNativeFogState& a, const PicaNativeFogState& b) {
    EXPECT_MEMBER(a, b, color);
    EXPECT_MEMBER(a, b, tableHash);
    EXPECT_MEMBER(a, b, entryCount);
    EXPECT_MEMBER(a, b, fogMode);
    EXPECT_MEMBER(a, b, fogEnabled);
    EXPECT_MEMBER(a, b, fogDepthFlipped);
    EXPECT_MEMBER(a, b, present);
}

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
    record.canonicalVertexProgram = decoded.canonicalVertexProgram;
    record.canonicalFragmentProgram = decoded.canonicalFragmentProgram;
    record.effectiveVertexProgram = decoded.effectiveVertexProgram;
    record.effectiveFragmentProgram = decoded.effectiveFragmentProgram;
    record.vertexLayout = decoded.vertexLayout;
    record.resolvedMaterialState = desc.resolvedMaterialState;
    record.uniformBuffer = desc.uniformBuffer;
    record.uniformBufferSize = desc.uniformBufferSize;
    record.vertexUniformRange = desc.vertexUniformRange;
    record.vertexUniformHash = HashPicaUniformBytes(desc.vertexUniformBytes);
    record.hasPreviousVertexUniforms = desc.hasPreviousVertexUniforms;
    if (desc.hasPreviousVertexUniforms) {
        record.previousVertexUniformRange = desc.previousVertexUniformRange;
        record.previousVertexUniformHash = HashPicaUniformBytes(desc.previousVertexUniformBytes);
    }
    record.fragmentUniformRange = desc.fragmentUniformRange;
    record.fragmentUniformHash = HashPicaUniformBytes(desc.fragmentUniformBytes);
    record.auxiliaryUniformRange = desc.auxiliaryUniformRange;
    record.vertexBuffer = desc.vertexBuffer;
    record.vertexBufferSize = desc.vertexBufferSize;
    record.firstVertexBinding = firstBinding;
    record.vertexBindingCount = static_cast<std::uint32_t>(desc.vertexBufferBindings.size());
    record.indexed = desc.indexed;
    record.indexOffset = desc.indexOffset;
    record.elementCount = desc.elementCount;
    record.baseVertex = desc.baseVertex;
    for (const PicaSceneTextureBinding& texture : desc.textureBindings) {
        record.textureSlots[texture.unit] = texture;
        record.boundTextureMask = static_cast<std::uint8_t>(record.boundTextureMask | (1u << texture.unit));
    }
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
    fixture.textures = {Texture(2, 0x5100 + seed), Texture(0, 0x5200 + seed), Texture(1, 0x5300 + seed)};
    desc.auxiliaryTexture = Texture(0, 0x5400 + seed);
    desc.auxiliaryTexture.r32Uint = 1;
    fixture.previousVertexUniforms = fixture.vertexUniforms;
    fixture.previousVertexUniforms[100] = static_cast<std::uint8_t>(seed);
    desc.hasPreviousVertexUniforms = true;
    desc.previousVertexUniformRange = {16384, fixture.previousVertexUniforms.size()};
    desc.auxiliaryUniformRange = {32768, 256};
    desc.shadowCaster.contentIdentity = 0xca57 + seed;
    desc.shadowCaster.bounds = {{-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f}, true};
    desc.shadowCaster.dynamic = true;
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
    desc.resolvedRenderTargetState.colorPhysicalAddress = 0x18800000;
    desc.resolvedRenderTargetState.color.image = FakeImage(0x7000);
    desc.resolvedMaterialState.blendEnabled = true;
    desc.commandListAddress = 0x20000000;
    desc.commandListOffsetWords = 12;
    desc.sequenceFirst = static_cast<std::uint32_t>(seed);
    desc.sequenceCount = 1;
    fixture.vertexBindings = {{0, 0, 2048, 32}, {1, 2048, 1024, 16}, {2, 3072, 1024, 8}};
}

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
         f.textures = {Texture(2, 0x6200), Texture(0, 0x6300)};
     }},
    {"shadow texture only",
     [](SceneDrawFixture& f) {
         f.textures.clear();
         f.desc.auxiliaryTexture = Texture(0, 0x6400);
         f.desc.auxiliaryTexture.r32Uint = 1;
     }},
    {"not indexed, ui domain",
     [](SceneDrawFixture& f) {
         f.desc.indexed = false;
         f.desc.indexOffset = 0;
         f.desc.domain = 2;
         f.desc.layer = 4;
         f.desc.perspective = false;
     }},
    {"previous uniforms of its own",
     [](SceneDrawFixture& f) {
         f.previousVertexUniforms = f.vertexUniforms;
         f.previousVertexUniforms[200] = 7;
         f.desc.hasPreviousVertexUniforms = true;
         f.desc.previousVertexUniformRange = {12288, f.previousVertexUniforms.size()};
     }},
    {"other uniforms and base vertex",
     [](SceneDrawFixture& f) {
         f.vertexUniforms[300] = 1;
         f.fragmentUniforms[400] = 2;
         f.desc.baseVertex = -4;
         f.desc.elementCount = 12;
     }},
};

TEST(PicaSceneFrameRecordTest, RefilledRecordsAgreeWithPlainRecordsMemberByMember) {
    constexpr std::size_t kLater = std::size(kLaterDraws);
    constexpr std::size_t kEarlier = kLater + 3;  // the earlier frame is larger: slots stay past the later one
    std::vector<std::unique_ptr<SceneDrawFixture>> earlier;
    for (std::size_t i = 0; i < kEarlier; ++i) {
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
    std::uint32_t firstBinding = 0;
    for (std::size_t i = 0; i < kLater; ++i) {
        ASSERT_EQ(refilled.Record(later[i]->desc), PicaSceneRecordStatus::Recorded) << kLaterDraws[i].name;
        ASSERT_EQ(fresh.Record(later[i]->desc), PicaSceneRecordStatus::Recorded) << kLaterDraws[i].name;
        SCOPED_TRACE(kLaterDraws[i].name);
        const PicaResolvedDrawRecord& freshRecord = fresh.Draws()[i];
        const PicaResolvedDrawRecord& refilledRecord = refilled.Draws()[i];
        const PicaResolvedDrawRecord plainFresh = PlainRecord(later[i]->desc, freshRecord, firstBinding);
        ExpectSameRecord(freshRecord, plainFresh);
        const PicaResolvedDrawRecord plainRefilled = PlainRecord(later[i]->desc, refilledRecord, firstBinding);
        ExpectSameRecord(refilledRecord, plainRefilled);
        // Both frames decode alike, whatever the slot held.
        ExpectSameLighting(refilledRecord.nativeLighting, freshRecord.nativeLighting);
        ExpectSameFog(refilledRecord.nativeFog, freshRecord.nativeFog);
        ExpectSameVertexState(refilledRecord.nativeVertexState, freshRecord.nativeVertexState);
        firstBinding += static_cast<std::uint32_t>(later[i]->desc.vertexBufferBindings.size());
    }
    ASSERT_EQ(refilled.Draws().size(), kLater);
    EXPECT_EQ(refilled.ResolvedDrawStream().drawCount, kLater);
    EXPECT_EQ(refilled.Stats().drawCount, kLater);
    EXPECT_EQ(refilled.Stats().boundTextures, fresh.Stats().boundTextures);
    // The earlier frame drew into another colour buffer; the later frame's records alone count.
    EXPECT_FALSE(refilled.HasSceneDrawOnColorTarget(0x18800000));
    EXPECT_TRUE(refilled.HasSceneDrawOnColorTarget(0x18000000));
}

// A vertex-lit draw whose one light points along `direction`.
void LitBy(SceneDrawFixture& fixture, std::array<float, 3> direction, float red) {
    const std::uint32_t booleans = 1u << 9;  // vertex lighting on
    std::memcpy(fixture.vertexUniforms.data(), &booleans, sizeof(booleans));
    const float light[8] = {direction[0], direction[1], direction[2], 0.0f, red, 0.5f, 0.25f, 1.0f};
    std::memcpy(fixture.vertexUniforms.data() + 80 + 16 * 80, light, sizeof(light));
    fixture.Bind();
}

// Slots whose earlier record was copied from the same decoded states keep them; any other slot takes the
// draw's states. Each frame is checked against a frame that never held a record.
TEST(PicaSceneFrameRecordTest, DecodedStatesAgreeWithAFreshFrameWhateverTheSlotHeld) {
    SceneDrawFixture x(1);
    LitBy(x, {1.0f, 0.0f, 0.0f}, 0.75f);
    SceneDrawFixture y(2);
    LitBy(y, {0.0f, 1.0f, 0.0f}, 0.125f);
    SceneDrawFixture unlit(3);
    const std::vector<std::vector<const SceneDrawFixture*>> frames = {
        {&x, &y, &unlit}, {&y, &x}, {&y, &x, &x}, {&y, &x, &x}, {&unlit, &unlit, &y, &x}, {&x}};
    PicaSceneFrame refilled;
    for (std::size_t f = 0; f < frames.size() + 1; ++f) {
        // The last frame repeats the first after a reset: the catalogs and decoded states start anew.
        const bool afterReset = f == frames.size();
        if (afterReset) {
            refilled.Reset();
        }
        const std::vector<const SceneDrawFixture*>& draws = frames[afterReset ? 0 : f];
        SCOPED_TRACE(f);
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
            EXPECT_EQ(a.drawId, draws[i]->desc.drawId);
        }
    }
    // The draws decode to different lights, so a kept slot of the wrong draw would show above.
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    ASSERT_EQ(frame.Record(x.desc), PicaSceneRecordStatus::Recorded);
    ASSERT_EQ(frame.Record(y.desc), PicaSceneRecordStatus::Recorded);
    ASSERT_EQ(frame.Draws()[0].nativeLighting.vertexLightCount, 1u);
    EXPECT_NE(frame.Draws()[0].nativeLighting.vertexLights[0].direction,
              frame.Draws()[1].nativeLighting.vertexLights[0].direction);
}

// The draws the sequences below are made of: two lit draws, an unlit one, and the first lit draw with one
// input changed (some of them keep the state cache's key and change only what the key leaves out).
enum class Variant { X, Y, Unlit, XVertexByte, XFragmentByte, XLightingLayout, XFog, XPrevious, XProgram };

std::unique_ptr<SceneDrawFixture> MakeVariant(Variant variant) {
    auto fixture = std::make_unique<SceneDrawFixture>(1 + static_cast<std::uint64_t>(variant));
    SceneDrawFixture& f = *fixture;
    PicaFragmentFeatureView& features = f.desc.resolvedMaterialState.fragmentFeatures;
    features.lightingEnabled = true;
    features.fogEnabled = true;
    features.fogMode = 5;
    features.lightingLayout.light_count = 1;
    f.fragmentUniforms[200] = 3;
    if (variant == Variant::Unlit) {
        return fixture;
    }
    LitBy(f, variant == Variant::Y ? std::array<float, 3>{0.0f, 1.0f, 0.0f} : std::array<float, 3>{1.0f, 0.0f, 0.0f},
          variant == Variant::Y ? 0.125f : 0.75f);
    switch (variant) {
        case Variant::XVertexByte:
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
        case Variant::XPrevious:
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
    {"cleared between frames", {{{X, Y, XProgram}}, {{X, Y, XProgram}, true}, {{X, Y, XProgram}}, {{Unlit, X}, true}}},
};

// Each frame made by one long-lived scene frame (whose slots, memos and hints remember the frames before)
// against records made plainly: the description copied member by member, and states decoded by a frame
// that never recorded anything.
void ExpectSequenceAgrees(const RecordSequence& sequence) {
    std::map<Variant, std::unique_ptr<SceneDrawFixture>> fixtures;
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
            expected.nativeLighting = fresh.nativeLighting;
            expected.nativeFog = fresh.nativeFog;
            expected.nativeVertexState = fresh.nativeVertexState;
            ExpectSameRecord(made, expected);
            EXPECT_EQ(made.canonicalVertexProgram->identity, fresh.canonicalVertexProgram->identity);
            EXPECT_TRUE(made.canonicalVertexProgram->vertexHookLayout ==
                        fresh.canonicalVertexProgram->vertexHookLayout);
            EXPECT_EQ(made.effectiveVertexProgram->identity, fresh.effectiveVertexProgram->identity);
            EXPECT_EQ(made.vertexLayout->identity, fresh.vertexLayout->identity);
            EXPECT_EQ(shortcut.DirectionalShadowCaster(i), plain.DirectionalShadowCaster(i));
            firstBinding += static_cast<std::uint32_t>(desc.vertexBufferBindings.size());
        }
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
    }
}

TEST(PicaSceneFrameRecordTest, RecordsOfRepeatedAndChangedDrawsAgreeWithPlainRecords) {
    for (const RecordSequence& sequence : kRecordSequences) {
        SCOPED_TRACE(sequence.name);
        ExpectSequenceAgrees(sequence);
    }
}

// A frame of more distinct uniform sets than the state cache keeps empties it in the middle of the frame;
// the slots that found their states in it before must not take them from the emptied table.
TEST(PicaSceneFrameRecordTest, RecordsAgreeAfterTheStateCacheIsEmptiedMidFrame) {
    constexpr std::size_t kDraws = 4200;  // more than the cache's 4,096 entries
    std::unique_ptr<SceneDrawFixture> x = MakeVariant(X);
    std::unique_ptr<SceneDrawFixture> y = MakeVariant(Y);
    PicaSceneFrame shortcut;
    for (std::uint64_t frameId = 1; frameId <= 3; ++frameId) {
        SCOPED_TRACE(frameId);
        PicaSceneFrame plain;
        plain.BeginFrame(0, frameId);
        shortcut.BeginFrame(0, frameId);
        for (std::size_t i = 0; i < kDraws; ++i) {
            // Draw i of every frame: x with a vertex block of its own, or y every seventh; frame 2 swaps
            // their positions so that slots meet other entries.
            const bool useY = ((i + (frameId == 2 ? 1 : 0)) % 7) == 0;
            SceneDrawFixture& fixture = useY ? *y : *x;
            if (!useY) {
                fixture.vertexUniforms[600] = static_cast<std::uint8_t>(i);
                fixture.vertexUniforms[601] = static_cast<std::uint8_t>(i >> 8);
            }
            ASSERT_EQ(shortcut.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
            ASSERT_EQ(plain.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
            const PicaResolvedDrawRecord& a = shortcut.Draws()[i];
            const PicaResolvedDrawRecord& b = plain.Draws()[i];
            ASSERT_EQ(a.vertexUniformHash, b.vertexUniformHash) << i;
            ASSERT_EQ(a.nativeLighting.vertexLightCount, b.nativeLighting.vertexLightCount) << i;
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
    auto shells = std::make_shared<RoomShadowShellScene>();
    const std::weak_ptr<RoomShadowShellScene> watched = shells;
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    {
        std::vector<std::unique_ptr<SceneDrawFixture>> draws;
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            draws.push_back(std::make_unique<SceneDrawFixture>(seed));
            draws.back()->desc.lightSnapshots.roomShadowShells = shells;
            ASSERT_EQ(frame.Record(draws.back()->desc), PicaSceneRecordStatus::Recorded);
        }
    }
    shells.reset();
    ASSERT_FALSE(watched.expired());  // the frame's records share it
    EXPECT_EQ(frame.Draws()[2].lightSnapshots.roomShadowShells.get(), watched.lock().get());
    frame.BeginFrame(1, 2);
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(frame.Draws().empty());
    // A smaller frame after it refills the first slot only; the second is past the frame.
    SceneDrawFixture one(9);
    ASSERT_EQ(frame.Record(one.desc), PicaSceneRecordStatus::Recorded);
    ASSERT_EQ(frame.Draws().size(), 1u);
    EXPECT_EQ(frame.Draws()[0].drawId, 9u);
    EXPECT_EQ(frame.Draws()[0].lightSnapshots.roomShadowShells, nullptr);
    frame.Reset();
    EXPECT_TRUE(frame.Draws().empty());
    EXPECT_EQ(frame.ResolvedDrawStream().drawCount, 0u);
}

}  // namespace
