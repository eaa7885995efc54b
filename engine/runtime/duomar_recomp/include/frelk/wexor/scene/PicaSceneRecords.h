#pragma once
// The records of the scene frame (PicaSceneFrame.h): what the renderer keeps of every PICA draw it drew,
// for the effect passes that re-draw, shadow, relight or classify the game's geometry afterwards.
//
// Programs and vertex layouts are interned by the scene frame and referenced by pointer; the GPU handles
// (images, buffers) belong to the renderer and stay valid for the frame the record was made in. Handles
// are Vulkan's own pointer types, declared here without the Vulkan headers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/interfaces/WexorPicaCanonicalDrawIdentity.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaNativeVertexState.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

struct VkImage_T;
struct VkBuffer_T;

namespace Frelk::RendererDuomar {

using PicaSceneImageHandle = VkImage_T*;    // VkImage
using PicaSceneBufferHandle = VkBuffer_T*;  // VkBuffer

// The kind tag of a resolved state group the draw path filled.
inline constexpr std::uint32_t kPicaSceneStateResolved = 1;
// The Vulkan format value of R8G8B8A8_UNORM, the colour surface's format.
inline constexpr std::uint32_t kPicaSceneColorSurfaceFormat = 37;
// The only draw stream layout a reader accepts.
inline constexpr std::uint32_t kPicaResolvedDrawStreamVersion = 9;

enum class PicaSceneShaderStage : std::uint8_t { Vertex = 0, Fragment = 1 };

// 0 triangle list, 1 triangle strip; any other value is read as a list.
enum class PicaSceneTopology : std::uint8_t { TriangleList = 0, TriangleStrip = 1 };

// One interned program: its stage, shader key and text, and the hook layout of its stage once one valid
// for its text was given (both start unset: tag 0, offsets absent).
struct PicaSceneShaderProgram {
    PicaSceneShaderStage stage = PicaSceneShaderStage::Vertex;
    std::uint64_t identity = 0;
    std::string source;
    PicaVertexShaderHookLayout vertexHookLayout;
    PicaShaderHookLayout fragmentHookLayout;
    bool compileFailed = false;  // its text did not compile: nothing may be built from it

    // A vertex program that compiled and whose adopted hook layout is valid for its own text.
    bool VertexHooksAvailable() const;
};

struct PicaResolvedVertexLayout {
    std::uint64_t identity = 0;
    std::vector<PicaNriPackedVertexBinding> bindings;
    std::vector<PicaNriPackedVertexAttribute> attributes;
};

// One vertex binding of a draw, relative to the draw's vertex buffer and inside it.
struct PicaSceneVertexBufferBinding {
    std::uint32_t binding = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t stride = 0;
};
static_assert(sizeof(PicaSceneVertexBufferBinding) == 32);

// One texture unit of a draw: the native image and the guest texture's sampling state.
struct PicaSceneTextureBinding {
    PicaSceneImageHandle image = nullptr;
    std::uint64_t contentIdentity = 0;
    std::uint64_t baseLevelIdentity = 0;  // from the texture data when the view carried none
    std::uint64_t nativeHandle = 0;       // the native texture's own handle
    std::uint32_t physicalAddress = 0;
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::uint32_t mipLevels = 0;
    std::uint16_t width = 0;  // the guest texture's
    std::uint16_t height = 0;
    std::int16_t lodBiasRaw = 0;
    std::uint8_t unit = 0;  // 0..2
    std::uint8_t format = 0;
    std::uint8_t type = 0;
    std::uint8_t wrapS = 0;
    std::uint8_t wrapT = 0;
    std::uint8_t minMipLevel = 0;
    std::uint8_t maxMipLevel = 0;
    std::uint8_t r32Uint = 0;  // 1: the image is R32_UINT, else R8G8B8A8_UNORM
    std::uint8_t bound = 0;    // 1 for every unit the draw samples
    std::uint8_t contentIdentityValid = 0;
    std::uint8_t baseLevelIdentityValid = 0;
    std::uint8_t nativeFlag = 0;
    std::uint8_t minLinear = 0;
    std::uint8_t magLinear = 0;
    std::uint8_t mipLinear = 0;
};
static_assert(sizeof(PicaSceneTextureBinding) == 72);

// Copies the guest texture's sampling state (address, size, bias, format, type, wrap, mip range and
// filters) into `binding`; the image, unit, flags and identities are the caller's to set.
inline void CopyPicaTextureSampling(const PicaTextureView& texture, PicaSceneTextureBinding& binding) {
    binding.physicalAddress = texture.physicalAddress;
    binding.width = texture.width;
    binding.height = texture.height;
    binding.lodBiasRaw = texture.lodBiasRaw;
    binding.format = texture.format;
    binding.type = texture.type;
    binding.wrapS = texture.wrapS;
    binding.wrapT = texture.wrapT;
    binding.minMipLevel = texture.minMipLevel;
    binding.maxMipLevel = texture.maxMipLevel;
    binding.minLinear = texture.minLinear;
    binding.magLinear = texture.magLinear;
    binding.mipLinear = texture.mipLinear;
}

struct PicaResolvedRasterState {
    std::uint32_t kind = 0;
    std::array<float, 4> viewport{};            // corner x, corner y, width, height
    std::array<std::int32_t, 4> scissorRect{};  // as the draw path set it
    float depthRange = 0.0f;
    float nearPlane = 0.0f;
    std::uint8_t scissorMode = 0;
    std::uint16_t scissorX1 = 0;
    std::uint16_t scissorY1 = 0;
    std::uint16_t scissorX2 = 0;
    std::uint16_t scissorY2 = 0;
    std::array<std::uint32_t, 4> drawPathWords{};  // the draw path's own third group
    bool wBuffering = false;
    bool flipped = false;
};

// One surface of the native render target.
struct PicaResolvedSurface {
    PicaSceneImageHandle image = nullptr;
    std::uint64_t generation = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;  // Vulkan format value
    std::uint32_t sampleCount = 0;
};

struct PicaResolvedRenderTargetState {
    std::uint32_t kind = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t colorPhysicalAddress = 0;
    std::uint16_t framebufferWidth = 0;
    std::uint16_t framebufferHeight = 0;
    std::uint8_t colorFormat = 0;
    std::uint8_t depthFormat = 0;
    std::uint32_t msaaSampleCount = 1;
    PicaResolvedSurface color;
    PicaResolvedSurface depth;

    // Both images, generations and extents present, and both formats non-zero.
    bool GpuResourcesPresent() const;
};

struct PicaResolvedMaterialState {
    std::uint32_t kind = 0;
    PicaSceneTopology topology = PicaSceneTopology::TriangleList;
    std::uint8_t cullMode = 0;   // 0 none, else 2 - flipped
    std::uint8_t frontFace = 0;  // 1 unless the view's cull mode is 2
    std::uint8_t fragmentOperationMode = 0;
    std::uint8_t colorWriteMask = 0;
    std::uint8_t logicOperation = 3;
    bool blendEnabled = false;
    std::uint8_t blendColorEquation = 0;
    std::uint8_t blendAlphaEquation = 0;
    std::uint8_t blendSourceColor = 1;
    std::uint8_t blendDestinationColor = 0;
    std::uint8_t blendSourceAlpha = 1;
    std::uint8_t blendDestinationAlpha = 0;
    std::array<float, 4> blendConstantColor{};
    bool alphaTestEnabled = false;
    std::uint8_t alphaTestFunction = 0;
    std::uint8_t alphaTestReference = 0;
    bool depthTestEnabled = false;
    bool depthWriteEnabled = false;
    std::uint8_t depthCompare = 0;
    bool stencilEnabled = false;
    std::uint8_t stencilFunction = 0;
    std::uint8_t stencilReference = 0;
    std::uint8_t stencilInputMask = 0;
    std::uint8_t stencilWriteMask = 0;
    std::uint8_t stencilFailOperation = 0;
    std::uint8_t stencilDepthFailOperation = 0;
    PicaFragmentFeatureView fragmentFeatures;
};

// Three of the light binding's scene snapshots, shared with the draw view (never copied).
struct PicaSceneLightSnapshots {
    std::shared_ptr<const PicaScenePointLights> pointLights;
    std::shared_ptr<const PicaSceneDirectionalLights> directionalLights;
    std::shared_ptr<const RoomShadowShellScene> roomShadowShells;
};

struct PicaSceneUniformRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// One recorded draw. Value-initialised members are zero apart from the defaults of their types.
struct PicaResolvedDrawRecord {
    std::uint64_t drawId = 0;
    std::uint32_t commandListAddress = 0;
    std::uint32_t commandListOffsetWords = 0;
    std::uint8_t domain = 0;      // 0 unknown, 1 scene, 2 ui, 3 other
    std::uint8_t layer = 0;       // 0 unknown, 1 opaque world, 2 transparent world, 3 atmosphere, 4 ui
    std::uint8_t provenance = 0;  // 0 unknown, 1 model pass, 2 control flow, 3 UI lifecycle
    std::uint32_t sourcePc = 0;
    std::uint32_t nativeValue = 0;
    bool nativeProjectedShadow = false;
    bool nativeActorGeometry = false;
    std::uint64_t nativeActorIdentity = 0;
    bool isolatedLighting = false;
    PicaTemporalIdentity temporalIdentity;
    bool staticShadowActor = false;
    std::array<float, 16> worldToView{};
    bool worldToViewValid = false;
    PicaSceneLightSnapshots lightSnapshots;
    std::array<PicaNativeLightSource, 3> lightSelection{};
    VirtualShadowCaster shadowCaster;
    PicaResolvedRasterState resolvedRasterState;
    PicaResolvedRenderTargetState resolvedRenderTargetState;
    WexorNativeGame::WexorPicaCanonicalDrawIdentity canonicalIdentity;
    std::uint64_t geometryIdentity = 0;
    std::uint64_t geometryContentVersion = 0;
    bool shadowCasterPromoted = false;  // no producer sets it yet; read by the caster stability trace
    bool geometryIdentityAvailable = false;
    const PicaSceneShaderProgram* canonicalVertexProgram = nullptr;
    const PicaSceneShaderProgram* canonicalFragmentProgram = nullptr;
    const PicaSceneShaderProgram* effectiveVertexProgram = nullptr;
    const PicaSceneShaderProgram* effectiveFragmentProgram = nullptr;
    const PicaResolvedVertexLayout* vertexLayout = nullptr;
    PicaResolvedMaterialState resolvedMaterialState;
    PicaSceneBufferHandle uniformBuffer = nullptr;
    std::uint64_t uniformBufferSize = 0;
    PicaSceneUniformRange vertexUniformRange;
    std::uint64_t vertexUniformHash = 0;
    PicaSceneUniformRange previousVertexUniformRange;
    std::uint64_t previousVertexUniformHash = 0;
    bool hasPreviousVertexUniforms = false;
    PicaSceneUniformRange fragmentUniformRange;
    std::uint64_t fragmentUniformHash = 0;
    PicaSceneUniformRange auxiliaryUniformRange;
    PicaSceneBufferHandle vertexBuffer = nullptr;
    std::uint64_t vertexBufferSize = 0;
    std::uint32_t firstVertexBinding = 0;
    std::uint32_t vertexBindingCount = 0;
    bool indexed = false;  // 16-bit indices in the vertex buffer
    std::uint64_t indexOffset = 0;
    std::uint32_t elementCount = 0;
    std::int32_t baseVertex = 0;
    std::array<PicaSceneTextureBinding, 3> textureSlots{};  // slot = texture unit
    std::uint8_t boundTextureMask = 0;
    PicaSceneTextureBinding auxiliaryTexture;  // the shadow texture; empty unless present
    bool perspective = false;
    Frelk::Wexor::PicaNativeLightingState nativeLighting;
    Frelk::Wexor::PicaNativeFogState nativeFog;
    Frelk::Wexor::PicaNativeVertexState nativeVertexState;
    // The submission positions of the frame the record's draw covered (count 0: none).
    std::uint32_t sequenceFirst = 0;
    std::uint32_t sequenceCount = 0;
};

// A frame's records and their bindings, as the effect passes take them. Valid while the frame is not
// begun again or reset. `frame` is the scene frame the records belong to; `submittedCount` how many of its
// submission positions were fully submitted when the view was taken.
struct PicaResolvedDrawStreamView {
    std::uint32_t version = kPicaResolvedDrawStreamVersion;
    std::uint64_t frameId = 0;
    const PicaResolvedDrawRecord* draws = nullptr;
    std::size_t drawCount = 0;
    const PicaSceneVertexBufferBinding* vertexBindings = nullptr;
    std::size_t vertexBindingCount = 0;
    const void* frame = nullptr;
    std::uint64_t submittedCount = 0;
};

// What a reader checks before it reads a stream: version 9, and every record's binding range inside the
// stream's bindings.
bool PicaResolvedDrawStreamAcceptable(const PicaResolvedDrawStreamView& stream);

}  // namespace Frelk::RendererDuomar
