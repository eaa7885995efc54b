/*
 * An abstract set of Metal operations: callers pass typed 64-bit ids and plain descriptor records,
 * and an implementation turns them into real Metal objects. Setup runs from an SDL renderer's
 * layer through UseLayerDevice to buffers, textures, samplers, libraries and pipelines. A frame
 * then takes a command buffer from the queue, records render, blit or compute encoders into it and
 * commits it. Metal allows one open encoder per command buffer, so EndEncoding has to come before
 * the next encoder and before Commit. Creation calls report failure in their return value, as a
 * zero id or as a MetalResult with text.
 */
#pragma once

// Everything the Metal backend asks of Metal, QuartzCore's layer, Foundation's autorelease pools, SDL's Metal
// renderer and Dear ImGui's Metal renderer, one operation each, in plain records and opaque handles. The
// Apple build implements it over Apple's wrapper classes; this build has no implementation (see
// MakeMetalDevice), and the tests drive the backend over a recording CPU device.
//
// Handles are owned by the caller once created: Release gives one up, Retain keeps one past the autorelease
// pool it was made in. A null handle (id 0) is what a failed creation answers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frelk/backends/gfx_metal_shader/MetalShaderGeneration.h"

// Declared without a definition because both types pass through here by pointer alone, so
// includers need neither library's headers.
struct SDL_Renderer;
struct ImDrawData;

namespace Frelk {

// The base of the typed handles. They add no data to it, so converting one to MetalObject loses
// nothing, which lets Retain, Release and EndEncoding accept different kinds.
struct MetalObject {
    std::uint64_t id = 0;
    // Explicit, so a handle works in a condition but cannot slip into integer arithmetic as 0 or
    // 1.
    explicit operator bool() const { return id != 0; }
    // Compares ids and not kinds: a buffer and a texture that both have id 7 compare equal, since
    // both convert to the base.
    friend bool operator==(const MetalObject&, const MetalObject&) = default;
};
// Separate types so that passing a buffer where a texture is expected fails to compile. A plain
// MetalObject does not convert back to a typed handle implicitly either.
struct MetalLayer : MetalObject {};
struct MetalBuffer : MetalObject {};
struct MetalTexture : MetalObject {};
struct MetalSampler : MetalObject {};
struct MetalCommandQueue : MetalObject {};
struct MetalCommandBuffer : MetalObject {};
struct MetalRenderEncoder : MetalObject {};
struct MetalBlitEncoder : MetalObject {};
struct MetalComputeEncoder : MetalObject {};
struct MetalLibrary : MetalObject {};
struct MetalFunction : MetalObject {};
struct MetalRenderPipeline : MetalObject {};
struct MetalComputePipeline : MetalObject {};
struct MetalDepthStencilState : MetalObject {};
struct MetalDrawable : MetalObject {};
struct MetalAutoreleasePool : MetalObject {};

// Metal's own numbers, so the Apple build passes them through.
enum class MetalPixelFormat : std::uint32_t {
    // As a pipeline's depth format this means there is no depth attachment.
    Invalid = 0,
    RGBA8Unorm = 70,
    BGRA8Unorm = 80,
    BGRA8Unorm_sRGB = 81,
    Depth32Float = 252,
};
enum class MetalGpuFamily : std::int32_t { Apple3 = 1003, Mac2 = 2002 };
enum class MetalTextureType : std::uint8_t { Type2D = 2, Type2DMultisample = 4 };
// The CPU cannot reach Private memory, so such a texture is filled or read through GPU passes and
// blits.
enum class MetalStorageMode : std::uint8_t { Shared = 0, Private = 2 };
// Unscoped so that flags combine with | into the plain integer that MetalTextureDescriptor::usage
// holds: ShaderRead | RenderTarget is 1 | 4 = 5.
enum MetalTextureUsage : std::uint32_t {
    kMetalTextureUsageNone = 0,
    kMetalTextureUsageShaderRead = 1,
    kMetalTextureUsageRenderTarget = 4,
};
enum class MetalLoadAction : std::uint8_t { DontCare = 0, Load = 1, Clear = 2 };
// MultisampleResolve writes the averaged result and drops the samples. A pass that a later pass
// continues with Load needs StoreAndMultisampleResolve, or its samples are undefined by then.
enum class MetalStoreAction : std::uint8_t {
    DontCare = 0,
    Store = 1,
    MultisampleResolve = 2,
    StoreAndMultisampleResolve = 3
};
enum class MetalSamplerFilter : std::uint8_t { Nearest = 0, Linear = 1 };
// MirrorClampToEdge mirrors once around zero and then clamps: coordinate -0.25 reads 0.25, while
// -1.5 reads the edge texel.
enum class MetalAddressMode : std::uint8_t {
    ClampToEdge = 0,
    MirrorClampToEdge = 1,
    Repeat = 2,
    MirrorRepeat = 3,
};
// Codes 4 to 6 have no name here, so Always needs its explicit 7; automatic numbering would give
// it 4.
enum class MetalCompareFunction : std::uint8_t { Never = 0, Less = 1, Equal = 2, LessEqual = 3, Always = 7 };
enum class MetalBlendFactor : std::uint8_t { Zero = 0, One = 1, SourceAlpha = 4, OneMinusSourceAlpha = 5 };
enum class MetalBlendOperation : std::uint8_t { Add = 0 };
enum class MetalTriangleFillMode : std::uint8_t { Fill = 0 };
enum class MetalCullMode : std::uint8_t { None = 0 };
enum class MetalWinding : std::uint8_t { Clockwise = 0, CounterClockwise = 1 };
// Clip drops geometry beyond the near and far planes; Clamp keeps it and limits its depth to the
// range.
enum class MetalDepthClipMode : std::uint8_t { Clip = 0, Clamp = 1 };
enum class MetalPrimitiveType : std::uint8_t { Triangle = 3 };
inline constexpr std::uint8_t kMetalColorWriteMaskAll = 0xF;

struct MetalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const MetalSize&, const MetalSize&) = default;
};
struct MetalOrigin {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};
// The defaults of 1 let a two-dimensional dispatch leave depth alone: 64 by 32 by 1 is 2048
// threads. A zero in one dimension makes the whole product zero.
struct MetalGrid {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth = 1;
};

// The type and sample count have to agree: Type2DMultisample goes with a count above 1 and a
// single mip level. A full mip chain for 64 by 16 has 7 levels, from 64 by 16 down to 1 by 1.
struct MetalTextureDescriptor {
    MetalTextureType type = MetalTextureType::Type2D;
    MetalPixelFormat format = MetalPixelFormat::RGBA8Unorm;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipmap_levels = 1;
    std::uint32_t sample_count = 1;
    MetalStorageMode storage = MetalStorageMode::Shared;
    // The default allows sampling but not rendering; a texture used as an attachment needs the
    // RenderTarget flag as well.
    std::uint32_t usage = kMetalTextureUsageShaderRead;
};

struct MetalSamplerDescriptor {
    MetalSamplerFilter min_filter = MetalSamplerFilter::Nearest;
    MetalSamplerFilter mag_filter = MetalSamplerFilter::Nearest;
    MetalAddressMode s = MetalAddressMode::ClampToEdge;
    MetalAddressMode t = MetalAddressMode::ClampToEdge;
    MetalAddressMode r = MetalAddressMode::ClampToEdge;
};

// A render pass as the backend keeps it; the Apple build makes its pass descriptor from it at each use.
struct MetalColorAttachment {
    MetalTexture texture;
    // Needed when the store action resolves: a single-sampled texture of the same format and size
    // as the multisampled one.
    MetalTexture resolve_texture;
    MetalLoadAction load = MetalLoadAction::DontCare;
    // With this default the rendered result is undefined after the pass, so a target that is read
    // later must ask for a store or a resolve.
    MetalStoreAction store = MetalStoreAction::DontCare;
};
struct MetalDepthAttachment {
    MetalTexture texture;
    MetalTexture resolve_texture;
    MetalLoadAction load = MetalLoadAction::DontCare;
    MetalStoreAction store = MetalStoreAction::DontCare;
    // 1.0 is the far end of Metal's depth range, so with a Less or LessEqual test the first nearer
    // fragment passes.
    double clear_depth = 1.0;
};
struct MetalRenderPass {
    MetalColorAttachment color;
    // Without a value the pass has no depth attachment, and pipelines used in it need
    // MetalPixelFormat::Invalid as their depth format.
    std::optional<MetalDepthAttachment> depth;
};

// The defaults make depth inert: every fragment passes and the stored depth stays as it was.
struct MetalDepthStencilDescriptor {
    MetalCompareFunction compare = MetalCompareFunction::Always;
    bool depth_write = false;
    friend bool operator==(const MetalDepthStencilDescriptor&, const MetalDepthStencilDescriptor&) = default;
};

// Metal fixes formats, sample count and blending when the pipeline is built. The formats and
// sample count must match the pass it draws in, and a change of blend factors needs another
// pipeline.
struct MetalRenderPipelineDescriptor {
    MetalFunction vertex_function;
    MetalFunction fragment_function;
    MetalVertexLayout vertex_layout;
    MetalPixelFormat color_format = MetalPixelFormat::BGRA8Unorm;
    MetalPixelFormat depth_format = MetalPixelFormat::Depth32Float;
    // With SourceAlpha and OneMinusSourceAlpha, a source of 1.0 at alpha 0.25 over 0.2 gives 0.25
    // + 0.15 = 0.4. The default factors One and Zero give the source unchanged.
    bool blending = false;
    MetalBlendFactor rgb_source = MetalBlendFactor::One;
    MetalBlendFactor rgb_destination = MetalBlendFactor::Zero;
    MetalBlendOperation rgb_operation = MetalBlendOperation::Add;
    MetalBlendFactor alpha_source = MetalBlendFactor::One;
    MetalBlendFactor alpha_destination = MetalBlendFactor::Zero;
    MetalBlendOperation alpha_operation = MetalBlendOperation::Add;
    std::uint8_t write_mask = kMetalColorWriteMaskAll;
    std::uint32_t sample_count = 1;
};

// A default viewport is empty and has znear equal to zfar, which would flatten all depth to 0;
// callers fill in the full range, usually 0 to 1.
struct MetalViewport {
    double x = 0, y = 0, width = 0, height = 0, znear = 0, zfar = 0;
    friend bool operator==(const MetalViewport&, const MetalViewport&) = default;
};
// Metal requires the rectangle to lie inside the attachments: at x 600 in a 640-wide target the
// width may be at most 40. The fields are unsigned, so a negative origin must be clamped before
// conversion or it becomes a huge number.
struct MetalScissorRect {
    std::uint64_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const MetalScissorRect&, const MetalScissorRect&) = default;
};

// An object or, when it failed, Metal's description of why.
template <class Handle>
struct MetalResult {
    // Success is judged by this handle, which is null after a failure.
    Handle object;
    std::string error;
};

class MetalDevice {
public:
    // Virtual because MakeMetalDevice hands out a unique_ptr to this base, which deletes the
    // implementation through it.
    virtual ~MetalDevice() = default;

    // The SDL renderer's side: its Metal layer, its output size; the layer's format, size and drawables.
    virtual MetalLayer RendererLayer(SDL_Renderer* renderer) = 0;
    virtual MetalSize RendererOutputSize(SDL_Renderer* renderer) = 0;
    // Pipelines that draw into this layer's drawables need the same format as their color_format.
    virtual void SetLayerPixelFormat(MetalLayer layer, MetalPixelFormat format) = 0;
    virtual void SetLayerDrawableSize(MetalLayer layer, MetalSize size) = 0;
    // A layer has a small pool of drawables, so this can block until one is free and can come back
    // null. Take it late in the frame and let go of it soon.
    virtual MetalDrawable NextDrawable(MetalLayer layer) = 0;
    // The texture changes with the drawable, so a render pass kept between frames needs it set
    // again for each new drawable.
    virtual MetalTexture DrawableTexture(MetalDrawable drawable) = 0;
    // Binds the layer's Metal device; every later operation uses it. False when the layer has none.
    virtual bool UseLayerDevice(MetalLayer layer) = 0;

    // Capability queries; nothing when the device cannot answer.
    virtual std::optional<bool> SupportsFamily(MetalGpuFamily family) = 0;
    // Two layers of truth: testing the optional itself in a condition asks whether there was an
    // answer. A device that answers false still makes that condition true, so check the contained
    // value.
    virtual std::optional<bool> SupportsTextureSampleCount(std::uint32_t count) = 0;

    virtual void Retain(MetalObject object) = 0;
    virtual void Release(MetalObject object) = 0;
    // Pools nest and are popped in reverse order. Objects autoreleased since the push can die at
    // the pop, so a handle needed later must be retained before it.
    virtual MetalAutoreleasePool PushAutoreleasePool() = 0;
    virtual void PopAutoreleasePool(MetalAutoreleasePool pool) = 0;

    // Buffers of shared storage; Contents is their CPU address.
    virtual MetalBuffer NewBuffer(std::size_t bytes, std::string_view label) = 0;
    // CPU and GPU see the same memory, so bytes that a committed command buffer still reads must
    // not be overwritten until it completes.
    virtual void* Contents(MetalBuffer buffer) = 0;
    virtual std::size_t Length(MetalBuffer buffer) = 0;

    virtual MetalTexture NewTexture(const MetalTextureDescriptor& descriptor) = 0;
    virtual MetalSize TextureSize(MetalTexture texture) = 0;
    // bytes_per_row is the stride of the source data: a tightly packed RGBA8 region 64 texels wide
    // has 256. The write does not wait for GPU work that uses the texture.
    virtual void ReplaceRegion(MetalTexture texture, MetalOrigin origin, MetalSize size, std::uint32_t level,
                               const void* bytes, std::size_t bytes_per_row) = 0;
    virtual MetalSampler NewSampler(const MetalSamplerDescriptor& descriptor) = 0;
    virtual MetalDepthStencilState NewDepthStencilState(const MetalDepthStencilDescriptor& descriptor) = 0;

    virtual MetalResult<MetalLibrary> NewLibrary(const std::string& source) = 0;
    virtual MetalFunction NewFunction(MetalLibrary library, std::string_view name) = 0;
    virtual MetalResult<MetalRenderPipeline> NewRenderPipeline(const MetalRenderPipelineDescriptor& descriptor) = 0;
    virtual MetalResult<MetalComputePipeline> NewComputePipeline(MetalFunction function) = 0;

    virtual MetalCommandQueue NewCommandQueue() = 0;
    virtual MetalCommandBuffer NewCommandBuffer(MetalCommandQueue queue) = 0;
    virtual void SetLabel(MetalCommandBuffer buffer, std::string_view label) = 0;
    // Reserves the buffer's place in the queue ahead of Commit: if A is enqueued before B, A runs
    // first even when B is committed first.
    virtual void Enqueue(MetalCommandBuffer buffer) = 0;
    virtual void Commit(MetalCommandBuffer buffer) = 0;
    // Blocks the calling thread, and makes sense after Commit; a buffer that was not committed
    // never completes.
    virtual void WaitUntilCompleted(MetalCommandBuffer buffer) = 0;
    // Has to be called before Commit, since it registers the presentation with the command buffer.
    virtual void PresentDrawable(MetalCommandBuffer buffer, MetalDrawable drawable) = 0;

    virtual MetalRenderEncoder NewRenderEncoder(MetalCommandBuffer buffer, const MetalRenderPass& pass,
                                                std::string_view label) = 0;
    // Ends a render, blit or compute encoder.
    virtual void EndEncoding(MetalObject encoder) = 0;
    // State set on an encoder ends with it. A new encoder starts from Metal's defaults, so this
    // and the setters below must be applied again.
    virtual void SetDepthClipMode(MetalRenderEncoder encoder, MetalDepthClipMode mode) = 0;
    virtual void SetViewport(MetalRenderEncoder encoder, const MetalViewport& viewport) = 0;
    virtual void SetScissorRect(MetalRenderEncoder encoder, const MetalScissorRect& rect) = 0;
    virtual void SetDepthStencilState(MetalRenderEncoder encoder, MetalDepthStencilState state) = 0;
    virtual void SetTriangleFillMode(MetalRenderEncoder encoder, MetalTriangleFillMode mode) = 0;
    virtual void SetCullMode(MetalRenderEncoder encoder, MetalCullMode mode) = 0;
    virtual void SetFrontFacingWinding(MetalRenderEncoder encoder, MetalWinding winding) = 0;
    // The offset grows with the triangle's depth slope: slope 0.01 with slope_scale -2 adds -0.02.
    // A clamp of 0 sets no limit.
    virtual void SetDepthBias(MetalRenderEncoder encoder, float bias, float slope_scale, float clamp) = 0;
    virtual void SetVertexBuffer(MetalRenderEncoder encoder, MetalBuffer buffer, std::size_t offset,
                                 std::uint32_t index) = 0;
    // Moves the offset of the buffer already bound at this index, so SetVertexBuffer must have run
    // for that index on the same encoder.
    virtual void SetVertexBufferOffset(MetalRenderEncoder encoder, std::size_t offset, std::uint32_t index) = 0;
    virtual void SetFragmentBuffer(MetalRenderEncoder encoder, MetalBuffer buffer, std::size_t offset,
                                   std::uint32_t index) = 0;
    // Copies the bytes into the command stream, so the caller may reuse its memory at once. Metal
    // intends this for data under 4 KB.
    virtual void SetFragmentBytes(MetalRenderEncoder encoder, const void* bytes, std::size_t length,
                                  std::uint32_t index) = 0;
    virtual void SetFragmentTexture(MetalRenderEncoder encoder, MetalTexture texture, std::uint32_t index) = 0;
    virtual void SetFragmentSamplerState(MetalRenderEncoder encoder, MetalSampler sampler, std::uint32_t index) = 0;
    virtual void SetRenderPipelineState(MetalRenderEncoder encoder, MetalRenderPipeline pipeline) = 0;
    // start and count are in vertices, not triangles: ten triangles need a count of 30.
    virtual void DrawPrimitives(MetalRenderEncoder encoder, MetalPrimitiveType type, std::size_t start,
                                std::size_t count) = 0;

    virtual MetalBlitEncoder NewBlitEncoder(MetalCommandBuffer buffer, std::string_view label) = 0;
    // The destination holds the pixels once the command buffer has completed, not when this
    // returns. Reading 320 by 240 BGRA8 tightly packed takes 1280 bytes per row and 307200 in all.
    virtual void CopyTextureToBuffer(MetalBlitEncoder encoder, MetalTexture source, MetalOrigin origin, MetalSize size,
                                     MetalBuffer destination, std::size_t bytes_per_row) = 0;
    virtual void CopyTextureRegion(MetalBlitEncoder encoder, MetalTexture source, MetalOrigin source_origin,
                                   MetalSize size, MetalTexture destination, MetalOrigin destination_origin) = 0;
    virtual void CopyTexture(MetalBlitEncoder encoder, MetalTexture source, MetalTexture destination) = 0;

    virtual MetalComputeEncoder NewComputeEncoder(MetalCommandBuffer buffer) = 0;
    virtual void SetComputePipelineState(MetalComputeEncoder encoder, MetalComputePipeline pipeline) = 0;
    virtual void SetComputeTexture(MetalComputeEncoder encoder, MetalTexture texture, std::uint32_t index) = 0;
    virtual void SetComputeBuffer(MetalComputeEncoder encoder, MetalBuffer buffer, std::size_t offset,
                                  std::uint32_t index) = 0;
    // Counts threads, and edge groups may be smaller: 100 threads in groups of 32 run as 32, 32,
    // 32 and 4. This needs a GPU with non-uniform threadgroup support.
    virtual void DispatchThreads(MetalComputeEncoder encoder, MetalGrid threads, MetalGrid threads_per_group) = 0;
    // Counts whole groups: covering 100 items in groups of 32 takes 4 groups and runs 128 threads,
    // so the kernel must ignore positions past the end.
    virtual void DispatchThreadgroups(MetalComputeEncoder encoder, MetalGrid groups, MetalGrid threads_per_group) = 0;

    // Dear ImGui's Metal renderer.
    virtual bool ImGuiInit() = 0;
    // Dear ImGui takes its pipeline formats and sample count from this pass, so the encoder later
    // given to ImGuiRenderDrawData must come from a matching one.
    virtual void ImGuiNewFrame(const MetalRenderPass& pass) = 0;
    // The encoder must still be open and belong to the same command buffer.
    virtual void ImGuiRenderDrawData(ImDrawData* data, MetalCommandBuffer buffer, MetalRenderEncoder encoder) = 0;
};

// Whether the system lists a Metal device. Never on this platform.
bool Metal_IsSupported();

// The system's Metal device, or null where there is none (always here; the Apple build supplies one).
std::unique_ptr<MetalDevice> MakeMetalDevice();

}  // namespace Frelk
