/*
 * Lets the Metal backend run in tests with no GPU, and lets the test inspect the result. What
 * stands behind a handle is an Object record in one map, found by the handle's numeric id whatever
 * its kind. A test picks the device's answers through Switches, drives the backend through the
 * MetalDevice interface, then reads the log, the faults and the stored bytes. An encoder points to
 * its command buffer through `parent`, and the command buffer holds its open encoder's id and its
 * queued work, so copied texels can be read back only after the commit. There is no lock, so one
 * thread at a time may use a device.
 */
#pragma once
// A MetalDevice on the CPU for driving the real Metal backend in tests: buffers and textures are byte arrays,
// every operation is logged, blits copy with memcpy, the two kernels run as C++ versions of their formulas,
// and a command buffer's work runs when it is committed. Misuse that Metal would stop the process on (work on
// a committed buffer, a second open encoder, a commit or wait in the wrong state, an over-release, a copy
// outside a texture, pools popped out of order) is recorded in `faults` instead.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frelk/backends/gfx_metal/MetalDevice.h"

namespace FrelkTest {

class RecordingMetalDevice : public Frelk::MetalDevice {
public:
    // The answers a test chooses for the device. Settings() gives a reference to the device's own
    // copy, so they can also be changed after construction.
    struct Switches {
        bool has_device = true;
        std::set<std::uint32_t> sample_counts = {1, 2, 4, 8};
        // Three answers are possible here: yes, no, and an empty optional, which SupportsFamily
        // can also return. A test of fallback code should cover the empty case as well as false.
        std::optional<bool> mac2_family = true;
        std::optional<bool> apple3_family = true;
        Frelk::MetalSize output_size = {64, 32};
        // A library whose source this answers true for fails to compile.
        std::function<bool(const std::string&)> library_fails;
        // Empty by default, so no sample count is singled out for failure until a test adds one.
        std::set<std::uint32_t> failing_pipeline_sample_counts;
    };

    // One log entry. `target` stays 0 when Log is given none; ids are counted from 1, so 0 does
    // not stand for an object.
    struct Call {
        std::string name;
        std::string detail;
        std::uint64_t target = 0;  // the object acted on: command buffer, encoder, texture ...
    };

    // Ids of all kinds share one map and one number sequence, so this tag is what tells a buffer's
    // id from a texture's.
    enum class Kind : std::uint8_t {
        Layer,
        Buffer,
        Texture,
        Sampler,
        Queue,
        CommandBuffer,
        RenderEncoder,
        BlitEncoder,
        ComputeEncoder,
        Library,
        Function,
        RenderPipeline,
        ComputePipeline,
        DepthStencil,
        Drawable,
        Pool,
    };

    // One flat record serves every kind: the fields that do not belong to an object's kind just
    // keep their defaults. Read `kind` first before relying on the others.
    struct Object {
        Kind kind = Kind::Buffer;
        int references = 1;  // 0 for autoreleased objects nobody retained
        bool owned = true;
        std::string label;
        // Resizing this vector may move its storage. A reference to the vector itself survives
        // that, but a raw pointer into the bytes does not.
        std::vector<std::uint8_t> bytes;  // buffer contents or texels
        Frelk::MetalTextureDescriptor texture;
        Frelk::MetalSamplerDescriptor sampler;
        Frelk::MetalRenderPipelineDescriptor pipeline;
        std::string source;        // library text; function and pipeline name
        std::uint64_t parent = 0;  // encoder: its command buffer; function: its library; drawable: texture
        // Command buffers.
        bool enqueued = false;
        bool committed = false;
        // 0 means no encoder is open. One id is enough because Metal allows a command buffer a
        // single open encoder at a time.
        std::uint64_t open_encoder = 0;
        // Effects held back until the commit. They run after the recording call has returned, so a
        // closure must capture ids and values; a reference to a local of that call would dangle by
        // then.
        std::vector<std::function<void()>> work;
        // Encoders.
        bool ended = false;
        // Binding index to object id, so each index holds one texture; buffers have their own map,
        // and index 0 can be in use in both.
        std::map<std::uint32_t, std::uint64_t> compute_textures;
        std::map<std::uint32_t, std::uint64_t> compute_buffers;
        std::uint64_t compute_pipeline = 0;
    };

    RecordingMetalDevice() = default;
    // Takes its own copy of the switches, so later changes to the caller's object have no effect
    // on the device.
    explicit RecordingMetalDevice(Switches switches) : switches_(std::move(switches)) {}

    Switches& Settings() { return switches_; }
    // Refers to the live log, not a snapshot. Further device calls may grow the vector and
    // invalidate iterators into it, so note an index rather than an iterator.
    const std::vector<Call>& Calls() const { return calls_; }
    // Empties the log alone: objects and faults stay. Indexes noted earlier for CallNames no
    // longer fit, as the log starts again at 0.
    void ClearCalls() { calls_.clear(); }
    // The names of the calls since `from`, optionally only those acting on `target`.
    std::vector<std::string> CallNames(std::size_t from = 0) const;
    const std::vector<std::string>& Faults() const { return faults_; }
    bool Exists(std::uint64_t id) const { return objects_.contains(id); }
    // Throws std::out_of_range for an id that is not in the map; ask Exists first when the object
    // may be gone. The reference stays valid while other objects are added, and ends when this one
    // is erased.
    Object& Get(std::uint64_t id) { return objects_.at(id); }
    std::size_t LiveObjects(Kind kind) const;
    // Looks at the id alone and does not check the kind. Writing through the reference changes
    // what the device holds, which lets a test place texels or buffer contents directly.
    std::vector<std::uint8_t>& Bytes(Frelk::MetalObject object) { return objects_.at(object.id).bytes; }
    // The texture of the last drawable handed out.
    Frelk::MetalTexture LastDrawableTexture() const { return last_drawable_texture_; }
    // Null until draw data has been handed in. The pointer is not owned, and ImGui reuses its draw
    // data from frame to frame, so read it before the next ImGui frame starts.
    ImDrawData* LastImGuiDrawData() const { return last_imgui_data_; }
    std::size_t ImGuiDrawCount() const { return imgui_draws_; }

    Frelk::MetalLayer RendererLayer(SDL_Renderer* renderer) override;
    Frelk::MetalSize RendererOutputSize(SDL_Renderer* renderer) override;
    void SetLayerPixelFormat(Frelk::MetalLayer layer, Frelk::MetalPixelFormat format) override;
    void SetLayerDrawableSize(Frelk::MetalLayer layer, Frelk::MetalSize size) override;
    Frelk::MetalDrawable NextDrawable(Frelk::MetalLayer layer) override;
    Frelk::MetalTexture DrawableTexture(Frelk::MetalDrawable drawable) override;
    bool UseLayerDevice(Frelk::MetalLayer layer) override;
    std::optional<bool> SupportsFamily(Frelk::MetalGpuFamily family) override;
    std::optional<bool> SupportsTextureSampleCount(std::uint32_t count) override;
    void Retain(Frelk::MetalObject object) override;
    void Release(Frelk::MetalObject object) override;
    Frelk::MetalAutoreleasePool PushAutoreleasePool() override;
    void PopAutoreleasePool(Frelk::MetalAutoreleasePool pool) override;
    Frelk::MetalBuffer NewBuffer(std::size_t bytes, std::string_view label) override;
    void* Contents(Frelk::MetalBuffer buffer) override;
    std::size_t Length(Frelk::MetalBuffer buffer) override;
    Frelk::MetalTexture NewTexture(const Frelk::MetalTextureDescriptor& descriptor) override;
    Frelk::MetalSize TextureSize(Frelk::MetalTexture texture) override;
    // Takes no encoder or command buffer, so it has no place in the order of queued blits.
    // `bytes_per_row` is the distance between row starts in the source, which may be more than the
    // copied texels need.
    void ReplaceRegion(Frelk::MetalTexture texture, Frelk::MetalOrigin origin, Frelk::MetalSize size,
                       std::uint32_t level, const void* bytes, std::size_t bytes_per_row) override;
    Frelk::MetalSampler NewSampler(const Frelk::MetalSamplerDescriptor& descriptor) override;
    Frelk::MetalDepthStencilState NewDepthStencilState(const Frelk::MetalDepthStencilDescriptor& descriptor) override;
    Frelk::MetalResult<Frelk::MetalLibrary> NewLibrary(const std::string& source) override;
    Frelk::MetalFunction NewFunction(Frelk::MetalLibrary library, std::string_view name) override;
    Frelk::MetalResult<Frelk::MetalRenderPipeline> NewRenderPipeline(
        const Frelk::MetalRenderPipelineDescriptor& descriptor) override;
    Frelk::MetalResult<Frelk::MetalComputePipeline> NewComputePipeline(Frelk::MetalFunction function) override;
    Frelk::MetalCommandQueue NewCommandQueue() override;
    Frelk::MetalCommandBuffer NewCommandBuffer(Frelk::MetalCommandQueue queue) override;
    void SetLabel(Frelk::MetalCommandBuffer buffer, std::string_view label) override;
    void Enqueue(Frelk::MetalCommandBuffer buffer) override;
    void Commit(Frelk::MetalCommandBuffer buffer) override;
    void WaitUntilCompleted(Frelk::MetalCommandBuffer buffer) override;
    void PresentDrawable(Frelk::MetalCommandBuffer buffer, Frelk::MetalDrawable drawable) override;
    Frelk::MetalRenderEncoder NewRenderEncoder(Frelk::MetalCommandBuffer buffer, const Frelk::MetalRenderPass& pass,
                                               std::string_view label) override;
    // Takes the common handle type, so this one call closes render, blit and compute encoders
    // alike. In Metal it must come before the next encoder is opened and before the commit.
    void EndEncoding(Frelk::MetalObject encoder) override;
    void SetDepthClipMode(Frelk::MetalRenderEncoder encoder, Frelk::MetalDepthClipMode mode) override;
    void SetViewport(Frelk::MetalRenderEncoder encoder, const Frelk::MetalViewport& viewport) override;
    void SetScissorRect(Frelk::MetalRenderEncoder encoder, const Frelk::MetalScissorRect& rect) override;
    void SetDepthStencilState(Frelk::MetalRenderEncoder encoder, Frelk::MetalDepthStencilState state) override;
    void SetTriangleFillMode(Frelk::MetalRenderEncoder encoder, Frelk::MetalTriangleFillMode mode) override;
    void SetCullMode(Frelk::MetalRenderEncoder encoder, Frelk::MetalCullMode mode) override;
    void SetFrontFacingWinding(Frelk::MetalRenderEncoder encoder, Frelk::MetalWinding winding) override;
    void SetDepthBias(Frelk::MetalRenderEncoder encoder, float bias, float slope_scale, float clamp) override;
    void SetVertexBuffer(Frelk::MetalRenderEncoder encoder, Frelk::MetalBuffer buffer, std::size_t offset,
                         std::uint32_t index) override;
    void SetVertexBufferOffset(Frelk::MetalRenderEncoder encoder, std::size_t offset, std::uint32_t index) override;
    void SetFragmentBuffer(Frelk::MetalRenderEncoder encoder, Frelk::MetalBuffer buffer, std::size_t offset,
                           std::uint32_t index) override;
    void SetFragmentBytes(Frelk::MetalRenderEncoder encoder, const void* bytes, std::size_t length,
                          std::uint32_t index) override;
    void SetFragmentTexture(Frelk::MetalRenderEncoder encoder, Frelk::MetalTexture texture,
                            std::uint32_t index) override;
    void SetFragmentSamplerState(Frelk::MetalRenderEncoder encoder, Frelk::MetalSampler sampler,
                                 std::uint32_t index) override;
    void SetRenderPipelineState(Frelk::MetalRenderEncoder encoder, Frelk::MetalRenderPipeline pipeline) override;
    void DrawPrimitives(Frelk::MetalRenderEncoder encoder, Frelk::MetalPrimitiveType type, std::size_t start,
                        std::size_t count) override;
    Frelk::MetalBlitEncoder NewBlitEncoder(Frelk::MetalCommandBuffer buffer, std::string_view label) override;
    void CopyTextureToBuffer(Frelk::MetalBlitEncoder encoder, Frelk::MetalTexture source, Frelk::MetalOrigin origin,
                             Frelk::MetalSize size, Frelk::MetalBuffer destination, std::size_t bytes_per_row) override;
    void CopyTextureRegion(Frelk::MetalBlitEncoder encoder, Frelk::MetalTexture source,
                           Frelk::MetalOrigin source_origin, Frelk::MetalSize size, Frelk::MetalTexture destination,
                           Frelk::MetalOrigin destination_origin) override;
    void CopyTexture(Frelk::MetalBlitEncoder encoder, Frelk::MetalTexture source,
                     Frelk::MetalTexture destination) override;
    Frelk::MetalComputeEncoder NewComputeEncoder(Frelk::MetalCommandBuffer buffer) override;
    void SetComputePipelineState(Frelk::MetalComputeEncoder encoder, Frelk::MetalComputePipeline pipeline) override;
    void SetComputeTexture(Frelk::MetalComputeEncoder encoder, Frelk::MetalTexture texture,
                           std::uint32_t index) override;
    void SetComputeBuffer(Frelk::MetalComputeEncoder encoder, Frelk::MetalBuffer buffer, std::size_t offset,
                          std::uint32_t index) override;
    void DispatchThreads(Frelk::MetalComputeEncoder encoder, Frelk::MetalGrid threads,
                         Frelk::MetalGrid threads_per_group) override;
    // Counts groups where DispatchThreads counts threads: 8 by 4 groups of 8 by 8 threads cover 64
    // by 32 threads.
    void DispatchThreadgroups(Frelk::MetalComputeEncoder encoder, Frelk::MetalGrid groups,
                              Frelk::MetalGrid threads_per_group) override;
    bool ImGuiInit() override;
    void ImGuiNewFrame(const Frelk::MetalRenderPass& pass) override;
    void ImGuiRenderDrawData(ImDrawData* data, Frelk::MetalCommandBuffer buffer,
                             Frelk::MetalRenderEncoder encoder) override;

private:
    std::uint64_t Make(Kind kind, bool owned);
    void Log(std::string name, std::string detail = {}, std::uint64_t target = 0);
    void Fault(const std::string& what);
    // The object of `id` when it exists and is of `kind`; a fault otherwise.
    Object* Find(std::uint64_t id, Kind kind, const char* operation);
    // The open encoder's command buffer, when the encoder may still record.
    Object* Recording(std::uint64_t encoder, Kind kind, const char* operation);
    Object* BeginEncoder(std::uint64_t buffer, const char* operation);
    // Expects the grid in threads, so a size given in groups has to be multiplied by the group
    // size first.
    void Dispatch(std::uint64_t encoder, Frelk::MetalGrid threads);

    Switches switches_;
    // A std::map leaves its elements in place as it grows, so an Object pointer from Find stays
    // good while new objects are made. It ends when that object is erased.
    std::map<std::uint64_t, Object> objects_;
    std::vector<Call> calls_;
    std::vector<std::string> faults_;
    // Open pools as a stack, innermost last. If 7 and then 9 were pushed, 9 has to be popped
    // before 7.
    std::vector<std::uint64_t> pools_;
    // Starts at 1 so that 0 stays free to mean "none" in fields such as `open_encoder`,
    // `compute_pipeline` and `target`.
    std::uint64_t next_id_ = 1;
    Frelk::MetalTexture last_drawable_texture_;
    ImDrawData* last_imgui_data_ = nullptr;
    std::size_t imgui_draws_ = 0;
};

// The kernels' formulas on one texel: RGBA5551 of normalised channels, depth as the 16-bit query answer.
std::uint16_t ConvertToRgb5a1(float r, float g, float b, float a);
std::uint16_t DepthQueryValue(float depth);

}  // namespace FrelkTest
