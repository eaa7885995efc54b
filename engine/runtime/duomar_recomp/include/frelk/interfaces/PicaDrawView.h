#pragma once

// A read-only view of one captured PICA draw with its draw plan, as the render backend receives it, and
// the records it holds. Every span and string view points into the plan, the frame interpolation's
// replacement values or buffers of the submitting call: a view is valid only during the backend call it
// is passed to, and a backend that keeps anything copies it. The light binding is the one owned member
// (a copy whose shared snapshots the view releases).
//
// The composition members equal those of the draw's PicaCompositionDrawReference; the target members
// (namespace, addresses, framebuffer size and formats) are the reference's target. A default view, as
// producers other than the draw submitter build member by member, is zero, false, null or empty except
// for the pass-through defaults of the fixed-function state: logic operation 3 (copy), blend factors one
// for the sources, the always-pass compare functions, and no vertex semantic locations (0xFF).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frelk/interfaces/PicaFragmentLightingLayout.h"
#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/interfaces/PicaUniformBlockKey.h"
#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"
#include "frelk/interfaces/PicaTemporalVertexProgramView.h"
#include "frelk/interfaces/WexorPicaCanonicalDrawIdentity.h"

namespace Frelk::RendererDuomar {

struct PicaVertexArtifact;

// The most vertex bindings, attributes and texture units a draw view carries.
inline constexpr std::size_t kPicaDrawMaxVertexBindings = 16;
inline constexpr std::size_t kPicaDrawMaxVertexAttributes = 16;
inline constexpr std::size_t kPicaDrawMaxTextures = 3;

// Byte sizes of the uniform blocks "PicaVertexUniforms" and "PicaFragmentUniforms" of generated shaders.
inline constexpr std::size_t kPicaVertexUniformBlockBytes = 1616;
inline constexpr std::size_t kPicaFragmentUniformBlockBytes = 6112;

// The lighting tables: 24 tables of 256 entries.
inline constexpr std::uint32_t kPicaLightingLutEntryCount = 6144;

// One vertex buffer binding; `bytes` are the vertex data of the whole captured range.
struct PicaVertexBindingView {
    std::uint8_t binding = 0;
    std::uint16_t stride = 0;
    bool perInstance = false;  // the constant-attribute binding
    std::span<const std::uint8_t> bytes;
};

// One vertex shader input: where in which binding it is read and in what format.
struct PicaVertexAttributeView {
    std::uint8_t location = 0;  // vertex shader input register 0..15
    std::uint8_t binding = 0;
    std::uint8_t format = 0;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t componentCount = 0;
    std::uint16_t offset = 0;  // bytes inside the vertex
};

// One enabled texture unit with its texel payload. Content identities are FNV-1a of the whole payload and
// of its base level; non-empty copy references mean the content lives on the GPU (identities then invalid).
struct PicaTextureView {
    std::uint8_t unit = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::uint8_t type = 0;
    std::uint8_t wrapS = 0;
    std::uint8_t wrapT = 0;
    std::uint8_t minLinear = 0;
    std::uint8_t magLinear = 0;
    std::uint8_t mipLinear = 0;
    std::int16_t lodBiasRaw = 0;
    std::uint8_t minMipLevel = 0;
    std::uint8_t maxMipLevel = 0;
    std::uint32_t physicalAddress = 0;
    std::span<const std::uint8_t> bytes;
    std::uint64_t contentIdentity = 0;
    bool contentIdentityValid = false;
    std::uint64_t baseLevelIdentity = 0;
    bool baseLevelIdentityValid = false;
    std::span<const PicaTextureCopyReference> copyReferences;
};

// The draw's lighting tables; a backend refuses to upload a view that is not valid, not 6144 entries long
// or without entries.
struct PicaLightingLutView {
    const std::uint32_t* entries = nullptr;
    std::uint32_t entryCount = 0;
    std::uint64_t identity = 0;  // content hash of the tables
    bool valid = false;
};

// What the draw's fragment stage uses, for effects that decide per draw.
struct PicaFragmentFeatureView {
    std::uint32_t schema = 0;  // 2 when the lighting layout is present (version 1), else 1
    bool lightingEnabled = false;
    bool fogEnabled = false;       // fog mode 5
    bool fogDepthFlipped = false;  // fog mode 5 with the depth flip
    std::uint8_t fogMode = 0;      // raw mode 0..7
    PicaFragmentLightingLayout lightingLayout;
    std::uint32_t surfaceColorResponse = 0;      // the six combiner scales of the recognised program
    std::uint8_t surfaceColorResponseExtra = 0;  // 1 when the combiners are that program
};

struct PicaDrawView {
    std::uint64_t drawId = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t commandListAddress = 0;
    std::uint32_t commandListOffsetWords = 0;
    std::uint8_t domain = 0;
    std::uint8_t layer = 0;
    std::uint8_t provenance = 0;
    std::uint32_t sourcePc = 0;
    std::uint32_t nativeValue = 0;
    bool nativeProjectedShadow = false;
    bool nativeActorGeometry = false;
    std::uint64_t nativeActorIdentity = 0;
    bool isolatedLighting = false;
    PicaTemporalIdentity temporalIdentity;
    bool staticShadowActor = false;
    PicaNativeLightBinding lightBinding;
    // Its schema version is the descriptor schema the draw's programs are keyed by.
    WexorNativeGame::WexorPicaCanonicalDrawIdentity canonicalIdentity;
    std::uint64_t vertexShaderKey = 0;
    std::uint64_t fragmentShaderKey = 0;
    std::string_view vertexShaderSource;
    std::string_view fragmentShaderSource;
    PicaShaderSourceIdentity vertexSourceIdentity;
    PicaShaderSourceIdentity fragmentSourceIdentity;
    PicaTemporalVertexProgramView temporalVertexProgram;
    std::string_view temporalVertexTailSource;
    PicaShaderHookLayout fragmentHookLayout;
    // The parametric base fragment shader; key 0 and an empty source when the draw has none.
    std::uint64_t uberFragmentKey = 0;
    std::string_view uberFragmentSource;
    PicaShaderSourceIdentity uberFragmentSourceIdentity;
    PicaShaderHookLayout uberFragmentHookLayout;
    PicaFragmentFeatureView fragmentFeatures;
    std::span<const std::uint8_t> vertexUniformBytes;    // kPicaVertexUniformBlockBytes
    std::span<const std::uint8_t> fragmentUniformBytes;  // kPicaFragmentUniformBlockBytes
    PicaUniformBlockKey vertexUniformKey;                // of vertexUniformBytes
    PicaUniformBlockKey fragmentUniformKey;              // of fragmentUniformBytes
    std::span<const PicaVertexBindingView> vertexBindings;
    std::span<const PicaVertexAttributeView> vertexAttributes;
    std::uint64_t geometryIdentity = 0;
    std::uint64_t geometryContentVersion = 0;
    bool geometryIdentityAvailable = false;
    // Input registers of the game's model position and texture coordinate; 0xFF when not recognised.
    std::uint8_t qmdPositionLocation = 0xFF;
    std::uint8_t qmdTexcoordLocation = 0xFF;
    std::span<const std::uint8_t> indexBytes;
    bool indexed = false;
    bool indicesAre16Bit = false;
    std::int32_t baseVertex = 0;
    std::uint32_t vertexCount = 0;
    std::span<const PicaTextureView> textures;
    PicaLightingLutView lightingLut;
    std::uint8_t topology = 0;
    std::uint8_t cullMode = 0;
    float viewportCornerX = 0.0f;
    float viewportCornerY = 0.0f;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float depthRange = 0.0f;
    float nearPlane = 0.0f;
    bool wBuffering = false;
    bool flipped = false;
    std::uint16_t framebufferWidth = 0;
    std::uint16_t framebufferHeight = 0;
    std::uint32_t colorPhysicalAddress = 0;
    std::uint32_t depthPhysicalAddress = 0;
    std::uint8_t colorFormat = 0;
    std::uint8_t depthFormat = 0;
    std::uint8_t scissorMode = 0;
    std::uint16_t scissorX1 = 0;
    std::uint16_t scissorY1 = 0;
    std::uint16_t scissorX2 = 0;
    std::uint16_t scissorY2 = 0;
    std::uint8_t colorWriteMask = 0;
    std::uint8_t fragmentOperationMode = 0;
    std::uint8_t logicOperation = 3;
    bool blendEnabled = false;
    std::uint8_t blendColorEquation = 0;
    std::uint8_t blendAlphaEquation = 0;
    std::uint8_t blendSourceColor = 1;
    std::uint8_t blendDestinationColor = 0;
    std::uint8_t blendSourceAlpha = 1;
    std::uint8_t blendDestinationAlpha = 0;
    std::array<float, 4> blendConstantColor{};  // RGBA
    bool alphaTestEnabled = false;
    std::uint8_t alphaTestFunction = 1;
    std::uint8_t alphaTestReference = 0;
    bool depthTestEnabled = false;
    bool depthWriteEnabled = false;
    std::uint8_t depthCompare = 1;
    bool stencilEnabled = false;
    std::uint8_t stencilFunction = 1;
    std::uint8_t stencilReference = 0;
    std::uint8_t stencilInputMask = 0;
    std::uint8_t stencilWriteMask = 0;
    std::uint8_t stencilFailOperation = 0;
    std::uint8_t stencilDepthFailOperation = 0;
    std::uint8_t stencilPassOperation = 0;
    // The built-in vertex programs the renderer may reuse for this draw's vertex shader.
    std::span<const PicaVertexArtifact> vertexArtifacts;
    // 1 lets the renderer take its pipeline's temporal kind as the draw's correspondence kind.
    std::uint8_t temporalCorrespondenceMode = 0;
};

// The composition reference of the draw, copied member by member from the view: it equals the reference
// the draw was published with in its composition sequence, so a backend finds the draw on its schedule.
PicaCompositionDrawReference BuildPicaCompositionDrawReference(const PicaDrawView& draw);
// The target part of that reference alone, for the look-ups of a draw's anchors that need no more of it.
PicaCompositionTargetReference BuildPicaCompositionTargetReference(const PicaDrawView& draw);

}  // namespace Frelk::RendererDuomar
