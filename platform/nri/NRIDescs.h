#pragma once
// The render interface's vocabulary: object types, enums, bit sets and the description records every
// call takes. Plain data only, no Vulkan header. The numbering of access, stage, compare, logic and
// stencil values is fixed here because the renderer layers store and compare these numbers; the
// records are this project's own and are not a binary interface of any other library.
#include <cstddef>
#include <cstdint>

namespace nri {

struct Device;
struct CommandBuffer;
struct Buffer;
struct Texture;
struct Descriptor;
struct DescriptorPool;
struct DescriptorSet;
struct PipelineLayout;
struct Pipeline;
struct PipelineCache;

enum class Result : std::uint8_t { SUCCESS, FAILURE, INVALID_ARGUMENT, OUT_OF_MEMORY, UNSUPPORTED };

enum class Vendor : std::uint8_t { UNKNOWN, NVIDIA, AMD, INTEL };

enum class Message : std::uint8_t { INFO, WARNING, ERROR };

enum class QueueType : std::uint8_t { GRAPHICS, COMPUTE, COPY };

// The formats with a Vulkan equivalent; one table in Formats.cpp maps both ways.
enum class Format : std::uint8_t {
    UNKNOWN,
    R8_UNORM,
    R8_SNORM,
    R8_UINT,
    R8_SINT,
    RG8_UNORM,
    RG8_SNORM,
    RG8_UINT,
    RG8_SINT,
    BGRA8_UNORM,
    BGRA8_SRGB,
    RGBA8_UNORM,
    RGBA8_SRGB,
    RGBA8_SNORM,
    RGBA8_UINT,
    RGBA8_SINT,
    R16_UNORM,
    R16_SNORM,
    R16_UINT,
    R16_SINT,
    R16_SFLOAT,
    RG16_UNORM,
    RG16_SNORM,
    RG16_UINT,
    RG16_SINT,
    RG16_SFLOAT,
    RGBA16_UNORM,
    RGBA16_SNORM,
    RGBA16_UINT,
    RGBA16_SINT,
    RGBA16_SFLOAT,
    R32_UINT,
    R32_SINT,
    R32_SFLOAT,
    RG32_UINT,
    RG32_SINT,
    RG32_SFLOAT,
    RGB32_UINT,
    RGB32_SINT,
    RGB32_SFLOAT,
    RGBA32_UINT,
    RGBA32_SINT,
    RGBA32_SFLOAT,
    B5_G6_R5_UNORM,
    B5_G5_R5_A1_UNORM,
    B4_G4_R4_A4_UNORM,
    R10_G10_B10_A2_UNORM,
    R10_G10_B10_A2_UINT,
    R11_G11_B10_UFLOAT,
    R9_G9_B9_E5_UFLOAT,
    BC1_RGBA_UNORM,
    BC1_RGBA_SRGB,
    BC2_RGBA_UNORM,
    BC2_RGBA_SRGB,
    BC3_RGBA_UNORM,
    BC3_RGBA_SRGB,
    BC4_R_UNORM,
    BC4_R_SNORM,
    BC5_RG_UNORM,
    BC5_RG_SNORM,
    BC6H_RGB_UFLOAT,
    BC6H_RGB_SFLOAT,
    BC7_RGBA_UNORM,
    BC7_RGBA_SRGB,
    D16_UNORM,
    D24_UNORM_S8_UINT,
    D32_SFLOAT,
    D32_SFLOAT_S8_UINT_X24,
    MAX_NUM
};

// Access kinds of a barrier side. The values are the ones the renderer's stored masks use.
using AccessBits = std::uint32_t;
namespace Access {
inline constexpr AccessBits NONE = 0;
inline constexpr AccessBits INDEX_BUFFER = 1u << 0;
inline constexpr AccessBits VERTEX_BUFFER = 1u << 1;
inline constexpr AccessBits CONSTANT_BUFFER = 1u << 2;
inline constexpr AccessBits ARGUMENT_BUFFER = 1u << 3;
inline constexpr AccessBits COLOR_ATTACHMENT_READ = 1u << 5;
inline constexpr AccessBits COLOR_ATTACHMENT_WRITE = 1u << 6;
inline constexpr AccessBits DEPTH_STENCIL_ATTACHMENT_READ = 1u << 7;
inline constexpr AccessBits DEPTH_STENCIL_ATTACHMENT_WRITE = 1u << 8;
inline constexpr AccessBits INPUT_ATTACHMENT = 1u << 10;
inline constexpr AccessBits SHADER_RESOURCE = 1u << 15;
inline constexpr AccessBits SHADER_RESOURCE_STORAGE = 1u << 16;
inline constexpr AccessBits COPY_SOURCE = 1u << 18;
inline constexpr AccessBits COPY_DESTINATION = 1u << 19;
inline constexpr AccessBits RESOLVE_SOURCE = 1u << 20;
inline constexpr AccessBits RESOLVE_DESTINATION = 1u << 21;
inline constexpr AccessBits CLEAR_STORAGE = 1u << 22;
}  // namespace Access

// Pipeline stages of a barrier side or of a descriptor range. ALL (0) means every stage, NONE none.
using StageBits = std::uint32_t;
namespace Stage {
inline constexpr StageBits ALL = 0;
inline constexpr StageBits NONE = 0x7FFFFFFF;
inline constexpr StageBits INDEX_INPUT = 1u << 0;
inline constexpr StageBits VERTEX_SHADER = 1u << 1;
inline constexpr StageBits TESS_CONTROL_SHADER = 1u << 2;
inline constexpr StageBits TESS_EVALUATION_SHADER = 1u << 3;
inline constexpr StageBits GEOMETRY_SHADER = 1u << 4;
inline constexpr StageBits FRAGMENT_SHADER = 1u << 7;
inline constexpr StageBits DEPTH_STENCIL_ATTACHMENT = 1u << 8;
inline constexpr StageBits COLOR_ATTACHMENT = 1u << 9;
inline constexpr StageBits COMPUTE_SHADER = 1u << 10;
inline constexpr StageBits INDIRECT = 1u << 12;
inline constexpr StageBits COPY = 1u << 13;
inline constexpr StageBits CLEAR_STORAGE = 1u << 14;
inline constexpr StageBits RESOLVE = 1u << 15;
inline constexpr StageBits GRAPHICS_SHADERS =
    VERTEX_SHADER | TESS_CONTROL_SHADER | TESS_EVALUATION_SHADER | GEOMETRY_SHADER | FRAGMENT_SHADER;
}  // namespace Stage

enum class Layout : std::uint8_t {
    UNDEFINED,
    COLOR_ATTACHMENT,
    DEPTH_STENCIL_ATTACHMENT,
    DEPTH_STENCIL_READONLY,
    SHADER_RESOURCE,
    SHADER_RESOURCE_STORAGE,
    INPUT_ATTACHMENT,
    COPY_SOURCE,
    COPY_DESTINATION,
    RESOLVE_SOURCE,
    RESOLVE_DESTINATION,
    PRESENT,
    MAX_NUM
};

// Compare, logic and stencil numbers as the renderer's pipeline records hold them.
enum class CompareFunc : std::uint8_t {
    NONE,
    ALWAYS,
    NEVER,
    EQUAL,
    NOT_EQUAL,
    LESS,
    LESS_EQUAL,
    GREATER,
    GREATER_EQUAL,
    MAX_NUM
};
enum class LogicFunc : std::uint8_t {
    NONE,
    CLEAR,
    AND,
    AND_REVERSE,
    COPY,
    AND_INVERTED,
    XOR,
    OR,
    NOR,
    EQUIVALENT,
    INVERT,
    OR_REVERSE,
    COPY_INVERTED,
    OR_INVERTED,
    NAND,
    SET,
    MAX_NUM
};
enum class StencilFunc : std::uint8_t {
    KEEP,
    ZERO,
    REPLACE,
    INCREMENT_AND_CLAMP,
    DECREMENT_AND_CLAMP,
    INVERT,
    INCREMENT_AND_WRAP,
    DECREMENT_AND_WRAP,
    MAX_NUM
};

// --- Device -------------------------------------------------------------------------------------------

struct CallbackInterface {
    void (*MessageCallback)(Message messageType, const char* file, std::uint32_t line, const char* message,
                            void* userArg) = nullptr;
    void (*AbortExecution)(void* userArg) = nullptr;
    void* userArg = nullptr;
};

struct DeviceDesc {
    Vendor vendor = Vendor::UNKNOWN;
    std::uint32_t rootConstantMaxSize = 0;
    std::uint32_t uploadBufferTextureRowAlignment = 1;
    std::uint32_t uploadBufferTextureSliceAlignment = 1;
    std::uint32_t constantBufferOffsetAlignment = 1;
    std::uint32_t storageBufferOffsetAlignment = 1;
};

// --- Resources ------------------------------------------------------------------------------------------

enum class MemoryLocation : std::uint8_t { DEVICE, HOST_UPLOAD, HOST_READBACK };

using BufferUsageBits = std::uint8_t;
namespace BufferUsage {
inline constexpr BufferUsageBits NONE = 0;
inline constexpr BufferUsageBits SHADER_RESOURCE = 1u << 0;
inline constexpr BufferUsageBits SHADER_RESOURCE_STORAGE = 1u << 1;
inline constexpr BufferUsageBits VERTEX_BUFFER = 1u << 2;
inline constexpr BufferUsageBits INDEX_BUFFER = 1u << 3;
inline constexpr BufferUsageBits CONSTANT_BUFFER = 1u << 4;
inline constexpr BufferUsageBits ARGUMENT_BUFFER = 1u << 5;
}  // namespace BufferUsage

using TextureUsageBits = std::uint8_t;
namespace TextureUsage {
inline constexpr TextureUsageBits NONE = 0;
inline constexpr TextureUsageBits SHADER_RESOURCE = 1u << 0;
inline constexpr TextureUsageBits SHADER_RESOURCE_STORAGE = 1u << 1;
inline constexpr TextureUsageBits COLOR_ATTACHMENT = 1u << 2;
inline constexpr TextureUsageBits DEPTH_STENCIL_ATTACHMENT = 1u << 3;
inline constexpr TextureUsageBits INPUT_ATTACHMENT = 1u << 4;
}  // namespace TextureUsage

enum class TextureType : std::uint8_t { TEXTURE_1D, TEXTURE_2D, TEXTURE_3D };

struct BufferDesc {
    std::uint64_t size = 0;
    std::uint32_t structureStride = 0;
    BufferUsageBits usage = BufferUsage::NONE;
};

// A 2D texture of six or more layers with equal sides can also be viewed as a cube.
struct TextureDesc {
    TextureType type = TextureType::TEXTURE_2D;
    TextureUsageBits usage = TextureUsage::NONE;
    Format format = Format::UNKNOWN;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint16_t depth = 1;
    std::uint16_t mipNum = 1;
    std::uint16_t layerNum = 1;
    std::uint8_t sampleNum = 1;
};

// --- Descriptors ------------------------------------------------------------------------------------------

// Mip and layer counts of 0 mean "from the offset to the end".
inline constexpr std::uint16_t REMAINING = 0;

enum class Texture2DViewType : std::uint8_t {
    SHADER_RESOURCE_2D,
    SHADER_RESOURCE_2D_ARRAY,
    SHADER_RESOURCE_CUBE,
    SHADER_RESOURCE_STORAGE_2D,
    SHADER_RESOURCE_STORAGE_2D_ARRAY,
    COLOR_ATTACHMENT,
    DEPTH_STENCIL_ATTACHMENT,
    MAX_NUM
};

struct Texture2DViewDesc {
    const Texture* texture = nullptr;
    Texture2DViewType viewType = Texture2DViewType::SHADER_RESOURCE_2D;
    Format format = Format::UNKNOWN;  // UNKNOWN: the texture's own format
    std::uint16_t mipOffset = 0;
    std::uint16_t mipNum = REMAINING;
    std::uint16_t layerOffset = 0;
    std::uint16_t layerNum = REMAINING;
};

enum class BufferViewType : std::uint8_t { SHADER_RESOURCE, SHADER_RESOURCE_STORAGE, CONSTANT, MAX_NUM };

// A view with a structure stride is a structured buffer; without one a raw storage buffer. Size 0 means
// the rest of the buffer.
struct BufferViewDesc {
    const Buffer* buffer = nullptr;
    BufferViewType viewType = BufferViewType::SHADER_RESOURCE;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t structureStride = 0;
};

enum class Filter : std::uint8_t { NEAREST, LINEAR };
enum class AddressMode : std::uint8_t { REPEAT, MIRRORED_REPEAT, CLAMP_TO_EDGE, CLAMP_TO_BORDER };
enum class BorderColor : std::uint8_t { TRANSPARENT_BLACK, OPAQUE_BLACK, OPAQUE_WHITE };

struct SamplerDesc {
    Filter minification = Filter::NEAREST;
    Filter magnification = Filter::NEAREST;
    Filter mip = Filter::NEAREST;
    AddressMode u = AddressMode::REPEAT;
    AddressMode v = AddressMode::REPEAT;
    AddressMode w = AddressMode::REPEAT;
    float mipBias = 0.0f;
    float mipMin = 0.0f;
    float mipMax = 16.0f;
    CompareFunc compareFunc = CompareFunc::NONE;
    BorderColor borderColor = BorderColor::TRANSPARENT_BLACK;
    bool isInteger = false;  // the border colour is read by an integer texture
};

// --- Pipeline layout, pools, sets -----------------------------------------------------------------------------

enum class DescriptorType : std::uint8_t {
    SAMPLER,
    CONSTANT_BUFFER,
    TEXTURE,
    STORAGE_TEXTURE,
    BUFFER,
    STORAGE_BUFFER,
    STRUCTURED_BUFFER,
    STORAGE_STRUCTURED_BUFFER,
    MUTABLE,  // refused: the stand-in has no mutable descriptors
    MAX_NUM
};

struct DescriptorRangeDesc {
    std::uint32_t baseRegisterIndex = 0;  // the Vulkan binding of the range's first descriptor
    std::uint32_t descriptorNum = 1;
    DescriptorType descriptorType = DescriptorType::TEXTURE;
    StageBits shaderStages = Stage::ALL;
};

struct DescriptorSetDesc {
    std::uint32_t registerSpace = 0;  // the Vulkan set number
    const DescriptorRangeDesc* ranges = nullptr;
    std::uint32_t rangeNum = 0;
};

struct RootConstantDesc {
    std::uint32_t registerIndex = 0;
    std::uint32_t size = 0;
    StageBits shaderStages = Stage::ALL;
};

struct PipelineLayoutDesc {
    const RootConstantDesc* rootConstants = nullptr;
    std::uint32_t rootConstantNum = 0;  // at most one
    const DescriptorSetDesc* descriptorSets = nullptr;
    std::uint32_t descriptorSetNum = 0;
    StageBits shaderStages = Stage::ALL;
    bool ignoreGlobalSPIRVOffsets = false;  // accepted: registers are bindings already
};

struct DescriptorPoolDesc {
    std::uint32_t descriptorSetMaxNum = 0;
    std::uint32_t samplerMaxNum = 0;
    std::uint32_t constantBufferMaxNum = 0;
    std::uint32_t textureMaxNum = 0;
    std::uint32_t storageTextureMaxNum = 0;
    std::uint32_t bufferMaxNum = 0;  // every buffer kind but constant buffers
};

struct DescriptorRangeUpdateDesc {
    const Descriptor* const* descriptors = nullptr;
    std::uint32_t descriptorNum = 0;
    std::uint32_t baseDescriptor = 0;
};

// --- Pipelines ------------------------------------------------------------------------------------------------

enum class BindPoint : std::uint8_t { GRAPHICS, COMPUTE };

struct ShaderDesc {
    StageBits stage = Stage::COMPUTE_SHADER;
    const void* bytecode = nullptr;        // SPIR-V
    std::uint64_t size = 0;                // in bytes
    const char* entryPointName = nullptr;  // null: "main"
};

struct ComputePipelineDesc {
    const PipelineLayout* pipelineLayout = nullptr;
    ShaderDesc shader;
    PipelineCache* pipelineCache = nullptr;  // optional
};

// Bytes of an earlier GetPipelineCacheData; bytes made by another device or driver start an empty cache.
struct PipelineCacheDesc {
    const void* data = nullptr;
    std::size_t size = 0;
};

// --- Commands -----------------------------------------------------------------------------------------------

struct AccessStage {
    AccessBits access = Access::NONE;
    StageBits stages = Stage::ALL;
};

struct AccessLayoutStage {
    AccessBits access = Access::NONE;
    Layout layout = Layout::UNDEFINED;
    StageBits stages = Stage::ALL;
};

using PlaneBits = std::uint8_t;
namespace Plane {
inline constexpr PlaneBits ALL = 0;
inline constexpr PlaneBits COLOR = 1u << 0;
inline constexpr PlaneBits DEPTH = 1u << 1;
inline constexpr PlaneBits STENCIL = 1u << 2;
}  // namespace Plane

struct GlobalBarrierDesc {
    AccessStage before;
    AccessStage after;
};

struct TextureBarrierDesc {
    const Texture* texture = nullptr;
    AccessLayoutStage before;
    AccessLayoutStage after;
    std::uint16_t mipOffset = 0;
    std::uint16_t mipNum = REMAINING;
    std::uint16_t layerOffset = 0;
    std::uint16_t layerNum = REMAINING;
    PlaneBits planes = Plane::ALL;
};

struct BarrierGroupDesc {
    const GlobalBarrierDesc* globals = nullptr;
    std::uint32_t globalNum = 0;
    const TextureBarrierDesc* textures = nullptr;
    std::uint32_t textureNum = 0;
};

struct DispatchDesc {
    std::uint32_t x = 1;
    std::uint32_t y = 1;
    std::uint32_t z = 1;
};

union Color {
    float f[4];
    std::uint32_t ui[4];
    std::int32_t i[4];
};

// Clears the storage texture view (all its mips and layers) to the value, read as the view's format.
struct ClearStorageDesc {
    const Descriptor* storage = nullptr;
    Color value{};
};

// A null region means the whole texture (every mip and layer). Width, height or depth 0 means "to the
// end of the mip".
struct TextureRegionDesc {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t z = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t depth = 0;
    std::uint16_t mipOffset = 0;
    std::uint16_t layerOffset = 0;
    PlaneBits planes = Plane::ALL;
};

// Where the texels of an upload sit in the source buffer: offset and row pitch in bytes (the row pitch
// a multiple of the texel size), slice pitch in bytes.
struct TextureDataLayoutDesc {
    std::uint64_t offset = 0;
    std::uint32_t rowPitch = 0;
    std::uint32_t slicePitch = 0;
};

// --- Graphics pipelines and rendering -------------------------------------------------------------------------
// Dynamic rendering only (no render passes).

enum class Topology : std::uint8_t {
    POINT_LIST,
    LINE_LIST,
    LINE_STRIP,
    TRIANGLE_LIST,
    TRIANGLE_STRIP,
    TRIANGLE_FAN,
    PATCH_LIST,
    MAX_NUM
};
enum class VertexStreamStepRate : std::uint8_t { PER_VERTEX, PER_INSTANCE };

struct VertexStreamDesc {
    std::uint16_t stride = 0;
    std::uint16_t bindingSlot = 0;
    VertexStreamStepRate stepRate = VertexStreamStepRate::PER_VERTEX;
};

// Attributes are addressed by their Vulkan location.
struct VertexAttributeDesc {
    std::uint32_t vkLocation = 0;
    std::uint32_t offset = 0;
    Format format = Format::UNKNOWN;
    std::uint16_t streamIndex = 0;
};

struct VertexInputDesc {
    const VertexAttributeDesc* attributes = nullptr;
    std::uint8_t attributeNum = 0;
    const VertexStreamDesc* streams = nullptr;
    std::uint8_t streamNum = 0;
};

struct InputAssemblyDesc {
    Topology topology = Topology::TRIANGLE_LIST;
    std::uint8_t tessControlPointNum = 0;
    bool primitiveRestart = false;
};

enum class FillMode : std::uint8_t { SOLID, WIREFRAME };
enum class CullMode : std::uint8_t { NONE, FRONT, BACK };

struct DepthBiasDesc {
    float constant = 0.0f;
    float clamp = 0.0f;
    float slope = 0.0f;
};

struct RasterizationDesc {
    FillMode fillMode = FillMode::SOLID;
    CullMode cullMode = CullMode::NONE;
    DepthBiasDesc depthBias;
    bool frontCounterClockwise = false;
    bool depthClamp = false;
};

struct MultisampleDesc {
    std::uint32_t sampleMask = 0xFFFFFFFF;
    std::uint8_t sampleNum = 1;
    bool alphaToCoverage = false;
};

enum class BlendFactor : std::uint8_t {
    ZERO,
    ONE,
    SRC_COLOR,
    ONE_MINUS_SRC_COLOR,
    DST_COLOR,
    ONE_MINUS_DST_COLOR,
    SRC_ALPHA,
    ONE_MINUS_SRC_ALPHA,
    DST_ALPHA,
    ONE_MINUS_DST_ALPHA,
    CONSTANT_COLOR,
    ONE_MINUS_CONSTANT_COLOR,
    CONSTANT_ALPHA,
    ONE_MINUS_CONSTANT_ALPHA,
    SRC_ALPHA_SATURATE,
    MAX_NUM
};
enum class BlendFunc : std::uint8_t { ADD, SUBTRACT, REVERSE_SUBTRACT, MIN, MAX, MAX_NUM };

using ColorWriteBits = std::uint8_t;
namespace ColorWrite {
inline constexpr ColorWriteBits NONE = 0;
inline constexpr ColorWriteBits R = 1u << 0;
inline constexpr ColorWriteBits G = 1u << 1;
inline constexpr ColorWriteBits B = 1u << 2;
inline constexpr ColorWriteBits A = 1u << 3;
inline constexpr ColorWriteBits RGBA = R | G | B | A;
}  // namespace ColorWrite

struct BlendingDesc {
    BlendFactor srcFactor = BlendFactor::ONE;
    BlendFactor dstFactor = BlendFactor::ZERO;
    BlendFunc func = BlendFunc::ADD;
};

struct ColorAttachmentDesc {
    Format format = Format::UNKNOWN;
    BlendingDesc colorBlend;
    BlendingDesc alphaBlend;
    ColorWriteBits colorWriteMask = ColorWrite::RGBA;
    bool blendEnabled = false;
};

struct StencilDesc {
    CompareFunc compareFunc = CompareFunc::NONE;
    StencilFunc fail = StencilFunc::KEEP;
    StencilFunc pass = StencilFunc::KEEP;
    StencilFunc depthFail = StencilFunc::KEEP;
    std::uint8_t writeMask = 0;
    std::uint8_t compareMask = 0;
};

struct DepthAttachmentDesc {
    CompareFunc compareFunc = CompareFunc::NONE;  // NONE: no depth test
    bool write = false;
};

struct StencilAttachmentDesc {
    StencilDesc front;
    StencilDesc back;
};

inline constexpr std::uint32_t MAX_COLOR_ATTACHMENTS = 8;

struct OutputMergerDesc {
    const ColorAttachmentDesc* colors = nullptr;
    std::uint32_t colorNum = 0;  // at most MAX_COLOR_ATTACHMENTS
    DepthAttachmentDesc depth;
    StencilAttachmentDesc stencil;
    Format depthStencilFormat = Format::UNKNOWN;
    LogicFunc logicFunc = LogicFunc::NONE;
};

// How the pipeline is built: 0 as one monolithic pipeline, 2 from graphics pipeline libraries.
enum class PipelineLibraryMode : std::uint8_t { MONOLITHIC = 0, PIPELINE_LIBRARIES = 2 };

struct GraphicsPipelineDesc {
    const PipelineLayout* pipelineLayout = nullptr;
    const VertexInputDesc* vertexInput = nullptr;  // null: no vertex input
    InputAssemblyDesc inputAssembly;
    RasterizationDesc rasterization;
    const MultisampleDesc* multisample = nullptr;  // null: one sample
    OutputMergerDesc outputMerger;
    const ShaderDesc* shaders = nullptr;
    std::uint32_t shaderNum = 0;
    PipelineCache* pipelineCache = nullptr;
    PipelineLibraryMode libraryMode = PipelineLibraryMode::MONOLITHIC;
};

enum class LoadOp : std::uint8_t { LOAD, CLEAR, DONT_CARE };
enum class StoreOp : std::uint8_t { STORE, DONT_CARE };
// How a multisampled attachment is resolved. Colour resolves average (sample zero for integer formats,
// which cannot average); depth and stencil take the operation where the device offers it, else sample
// zero, the one mode every device resolves them with.
enum class ResolveOp : std::uint8_t { AVERAGE, MIN, MAX };

struct DepthStencil {
    float depth = 1.0f;
    std::uint8_t stencil = 0;
};

union ClearValue {
    Color color;
    DepthStencil depthStencil;
};

struct AttachmentDesc {
    const Descriptor* descriptor = nullptr;  // a colour- or depth-stencil-attachment view
    ClearValue clearValue{};
    LoadOp loadOp = LoadOp::LOAD;
    StoreOp storeOp = StoreOp::STORE;
    const Descriptor* resolveDst = nullptr;  // optional
    ResolveOp resolveOp = ResolveOp::AVERAGE;
};

struct RenderingDesc {
    const AttachmentDesc* colors = nullptr;
    std::uint32_t colorNum = 0;
    const AttachmentDesc* depthStencil = nullptr;
};

// A bottom-left origin is recorded as a negative Vulkan viewport height.
struct Viewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float depthMin = 0.0f;
    float depthMax = 1.0f;
    bool originBottomLeft = false;
};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct VertexBufferDesc {
    const Buffer* buffer = nullptr;
    std::uint64_t offset = 0;
};

enum class IndexType : std::uint8_t { UINT16, UINT32 };

struct DrawDesc {
    std::uint32_t vertexNum = 0;
    std::uint32_t instanceNum = 1;
    std::uint32_t baseVertex = 0;
    std::uint32_t baseInstance = 0;
};

struct DrawIndexedDesc {
    std::uint32_t indexNum = 0;
    std::uint32_t instanceNum = 1;
    std::uint32_t baseIndex = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t baseInstance = 0;
};

struct ClearAttachmentDesc {
    ClearValue value{};
    PlaneBits planes = Plane::COLOR;
    std::uint8_t colorAttachmentIndex = 0;
};

}  // namespace nri
