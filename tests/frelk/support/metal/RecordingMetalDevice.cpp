// The recording Metal device: objects in a map, work deferred to commit, the two kernels in C++.

#include "tests/frelk/support/metal/RecordingMetalDevice.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace FrelkTest {

using namespace Frelk;

namespace {

// The copies, clears and kernels below write the same 4 as a literal, so a format of another texel
// size would need changes there as well as here.
std::size_t BytesPerTexel(MetalPixelFormat) {
    return 4;  // RGBA8, BGRA8 (sRGB or not) and Depth32Float
}

}  // namespace

// Packs red into bits 15 to 11, green into 10 to 6, blue into 5 to 1 and alpha into bit 0. Scaling
// truncates instead of rounding: (1, 0.5, 0, 1) gives channels 31, 15 and 0 and the word 0xFBC1.
// Colours must lie in 0 to 1, since nothing clamps them: 1.1 would give 34, whose sixth bit lands
// in the neighbouring field. Alpha is not scaled, so the faintest non-zero alpha sets its bit.
std::uint16_t ConvertToRgb5a1(float r, float g, float b, float a) {
    const auto channel = [](float value) { return static_cast<std::uint32_t>(value * 0x1F); };
    return static_cast<std::uint16_t>((channel(r) << 11) | (channel(g) << 6) | (channel(b) << 1) | (a > 0 ? 1 : 0));
}

// The product is truncated, so 0.5 gives 32766 and 1.0 gives 65532. Depth must lie in 0 to 1 for
// the result to fit 16 bits.
std::uint16_t DepthQueryValue(float depth) {
    return static_cast<std::uint16_t>(depth * 65532.0f);
}

// Ids grow and are not handed out again, so a handle to an erased object cannot match a newer one.
// An owned object starts with the one reference its creator must release. An unowned one starts at
// zero: it needs a Retain before a Release is legal, and it stays in the map whatever its count.
std::uint64_t RecordingMetalDevice::Make(Kind kind, bool owned) {
    const std::uint64_t id = next_id_++;
    Object& object = objects_[id];
    object.kind = kind;
    object.owned = owned;
    object.references = owned ? 1 : 0;
    return id;
}

// The target is the id of the object the call acted on or created, and stays 0 or whatever the
// default is where a method passes none.
void RecordingMetalDevice::Log(std::string name, std::string detail, std::uint64_t target) {
    calls_.push_back({std::move(name), std::move(detail), target});
}

// Faults are collected instead of thrown, so the caller runs on after misuse and one run can
// gather several of them.
void RecordingMetalDevice::Fault(const std::string& what) {
    faults_.push_back(what);
}

// Passing an earlier call count as the start gives just the calls made since then; a start at or
// past the end gives an empty list. Name and detail are joined by a space, as in "NewTexture 64x32
// format 80 samples 1", and the target id is left out.
std::vector<std::string> RecordingMetalDevice::CallNames(std::size_t from) const {
    std::vector<std::string> names;
    for (std::size_t i = from; i < calls_.size(); ++i) {
        names.push_back(calls_[i].detail.empty() ? calls_[i].name : calls_[i].name + " " + calls_[i].detail);
    }
    return names;
}

// Unowned objects count too. Command buffers, encoders and drawables are not erased by Release, so
// their count is the number made so far, while for owned kinds it shows what has yet to be
// released.
std::size_t RecordingMetalDevice::LiveObjects(Kind kind) const {
    return static_cast<std::size_t>(std::count_if(objects_.begin(), objects_.end(),
                                                  [kind](const auto& entry) { return entry.second.kind == kind; }));
}

// The common gate for handles: a wrong kind is treated like a dead id, and both leave a fault
// naming the operation. The pointer stays good until Release erases the object; callers hold it
// across Make, which relies on the map keeping its elements in place when others are added.
RecordingMetalDevice::Object* RecordingMetalDevice::Find(std::uint64_t id, Kind kind, const char* operation) {
    const auto found = objects_.find(id);
    if (found == objects_.end() || found->second.kind != kind) {
        Fault(fmt::format("{}: object {} is not alive or of the wrong kind", operation, id));
        return nullptr;
    }
    return &found->second;
}

// Checks that the encoder can still take commands, then returns its command buffer, not the
// encoder, because that is where deferred work is queued. Null means that a fault has already been
// recorded, so callers need not add their own.
RecordingMetalDevice::Object* RecordingMetalDevice::Recording(std::uint64_t encoder, Kind kind, const char* operation) {
    Object* object = Find(encoder, kind, operation);
    if (object == nullptr) {
        return nullptr;
    }
    if (object->ended) {
        Fault(fmt::format("{}: encoder {} has ended", operation, encoder));
        return nullptr;
    }
    return Find(object->parent, Kind::CommandBuffer, operation);
}

// A command buffer takes one encoder at a time and none after commit. Breaking either rule is a
// fault, yet the buffer is still returned so that the run continues; work queued on a committed
// buffer does not run, as a second Commit returns early.
RecordingMetalDevice::Object* RecordingMetalDevice::BeginEncoder(std::uint64_t buffer, const char* operation) {
    Object* command_buffer = Find(buffer, Kind::CommandBuffer, operation);
    if (command_buffer == nullptr) {
        return nullptr;
    }
    if (command_buffer->committed) {
        Fault(fmt::format("{}: command buffer {} is committed", operation, buffer));
    }
    if (command_buffer->open_encoder != 0) {
        Fault(fmt::format("{}: command buffer {} still has encoder {} open", operation, buffer,
                          command_buffer->open_encoder));
    }
    return command_buffer;
}

// Each call makes a new layer that carries a reference, so the caller has to release every one it
// asks for.
MetalLayer RecordingMetalDevice::RendererLayer(SDL_Renderer*) {
    Log("RendererLayer");
    return {{Make(Kind::Layer, true)}};
}

MetalSize RecordingMetalDevice::RendererOutputSize(SDL_Renderer*) {
    return switches_.output_size;
}

// The format is logged but not applied: NextDrawable uses its own fixed format.
void RecordingMetalDevice::SetLayerPixelFormat(MetalLayer layer, MetalPixelFormat format) {
    Log("SetLayerPixelFormat", std::to_string(static_cast<int>(format)), layer.id);
}

// Logged without effect on drawables, whose size comes from the output size switch.
void RecordingMetalDevice::SetLayerDrawableSize(MetalLayer layer, MetalSize size) {
    Log("SetLayerDrawableSize", fmt::format("{}x{}", size.width, size.height), layer.id);
}

// Builds two linked objects, a zero-filled texture and a drawable whose parent is that texture.
// Both are unowned, so the caller must not release them without retaining first, and their pixels
// can still be read after the frame has been presented.
MetalDrawable RecordingMetalDevice::NextDrawable(MetalLayer layer) {
    MetalTextureDescriptor descriptor;
    descriptor.format = MetalPixelFormat::BGRA8Unorm;
    descriptor.width = switches_.output_size.width;
    descriptor.height = switches_.output_size.height;
    descriptor.usage = kMetalTextureUsageRenderTarget;
    const std::uint64_t texture = Make(Kind::Texture, false);
    objects_[texture].texture = descriptor;
    // Widening the width first makes the whole product run in size_t. A 640x480 drawable takes
    // 1228800 bytes.
    objects_[texture].bytes.assign(std::size_t{descriptor.width} * descriptor.height * 4, 0);
    const std::uint64_t drawable = Make(Kind::Drawable, false);
    objects_[drawable].parent = texture;
    // Keeps the newest drawable's texture at hand; the next call replaces it, while the older
    // texture remains in the map.
    last_drawable_texture_ = {{texture}};
    Log("NextDrawable", {}, layer.id);
    return {{drawable}};
}

// The parent field means different things by kind: the texture for a drawable, the queue for a
// command buffer and the command buffer for an encoder.
MetalTexture RecordingMetalDevice::DrawableTexture(MetalDrawable drawable) {
    const Object* object = Find(drawable.id, Kind::Drawable, "DrawableTexture");
    return object != nullptr ? MetalTexture{{object->parent}} : MetalTexture{};
}

bool RecordingMetalDevice::UseLayerDevice(MetalLayer layer) {
    Log("UseLayerDevice", {}, layer.id);
    return switches_.has_device;
}

std::optional<bool> RecordingMetalDevice::SupportsFamily(MetalGpuFamily family) {
    // Families other than Mac2 share the second switch. Either switch may be an empty optional,
    // which is passed on as such.
    return family == MetalGpuFamily::Mac2 ? switches_.mac2_family : switches_.apple3_family;
}

// The answer here has a value in both cases. NewRenderPipeline consults the same set, but a second
// set can make it refuse a count that this method reports as supported.
std::optional<bool> RecordingMetalDevice::SupportsTextureSampleCount(std::uint32_t count) {
    return switches_.sample_counts.contains(count);
}

// Works on objects of any kind, so it looks the id up directly instead of going through Find,
// which wants a kind.
void RecordingMetalDevice::Retain(MetalObject object) {
    const auto found = objects_.find(object.id);
    if (found == objects_.end()) {
        Fault(fmt::format("Retain: object {} is not alive", object.id));
        return;
    }
    ++found->second.references;
    Log("Retain", {}, object.id);
}

void RecordingMetalDevice::Release(MetalObject object) {
    const auto found = objects_.find(object.id);
    // An erased object and an unowned one that was not retained both end here, so a surplus
    // Release is reported either way and the count cannot go below zero.
    if (found == objects_.end() || found->second.references <= 0) {
        Fault(fmt::format("Release: object {} is over-released", object.id));
        return;
    }
    Log("Release", {}, object.id);
    // Only owned objects go away at zero. Once erased, the id fails every later Find, which is how
    // use after release shows up as a fault.
    if (--found->second.references == 0 && found->second.owned) {
        objects_.erase(found);
    }
}

// A pool takes its id from the same counter as objects but lives in its own stack, so it is
// neither logged nor counted by LiveObjects.
MetalAutoreleasePool RecordingMetalDevice::PushAutoreleasePool() {
    const std::uint64_t id = next_id_++;
    pools_.push_back(id);
    return {{id}};
}

// Pools must be popped in reverse order of pushing. Popping does not release or erase any object;
// just the nesting is checked.
void RecordingMetalDevice::PopAutoreleasePool(MetalAutoreleasePool pool) {
    if (pools_.empty() || pools_.back() != pool.id) {
        Fault(fmt::format("PopAutoreleasePool: pool {} is not the innermost", pool.id));
        // Removes the pool named by the caller even when it is not on top, so the pools around it
        // can still be popped in order without a chain of further faults.
        std::erase(pools_, pool.id);
        return;
    }
    pools_.pop_back();
}

// The bytes start at zero. The log detail is the size, followed by the label if there is one: "256
// vertices" or just "256".
MetalBuffer RecordingMetalDevice::NewBuffer(std::size_t bytes, std::string_view label) {
    const std::uint64_t id = Make(Kind::Buffer, true);
    objects_[id].bytes.assign(bytes, 0);
    objects_[id].label = std::string(label);
    Log("NewBuffer", fmt::format("{}{}{}", bytes, label.empty() ? "" : " ", label), id);
    return {{id}};
}

// Hands out the live storage, so what the caller writes is there at once, while results of copies
// and kernels appear after Commit. Nothing here resizes a buffer after its creation, so the
// pointer holds until the buffer is released.
void* RecordingMetalDevice::Contents(MetalBuffer buffer) {
    Object* object = Find(buffer.id, Kind::Buffer, "Contents");
    Log("Contents", {}, buffer.id);
    return object != nullptr ? object->bytes.data() : nullptr;
}

// Plain queries such as this one and TextureSize add nothing to the call log, though a bad handle
// still leaves a fault.
std::size_t RecordingMetalDevice::Length(MetalBuffer buffer) {
    const Object* object = Find(buffer.id, Kind::Buffer, "Length");
    return object != nullptr ? object->bytes.size() : 0;
}

// The sample count is kept and logged but does not enlarge the storage: a 16x16 texture with 4
// samples still holds 16 * 16 * 4 = 1024 bytes, one texel per pixel.
MetalTexture RecordingMetalDevice::NewTexture(const MetalTextureDescriptor& descriptor) {
    const std::uint64_t id = Make(Kind::Texture, true);
    objects_[id].texture = descriptor;
    objects_[id].bytes.assign(std::size_t{descriptor.width} * descriptor.height * BytesPerTexel(descriptor.format), 0);
    Log("NewTexture",
        fmt::format("{}x{} format {} samples {}", descriptor.width, descriptor.height,
                    static_cast<int>(descriptor.format), descriptor.sample_count),
        id);
    return {{id}};
}

MetalSize RecordingMetalDevice::TextureSize(MetalTexture texture) {
    const Object* object = Find(texture.id, Kind::Texture, "TextureSize");
    return object != nullptr ? MetalSize{object->texture.width, object->texture.height} : MetalSize{};
}

// Writes the texels at once, unlike the blit copies, which wait for Commit. An upload made after a
// copy was encoded but before the commit is therefore seen by that copy.
void RecordingMetalDevice::ReplaceRegion(MetalTexture texture, MetalOrigin origin, MetalSize size, std::uint32_t,
                                         const void* bytes, std::size_t bytes_per_row) {
    Object* object = Find(texture.id, Kind::Texture, "ReplaceRegion");
    Log("ReplaceRegion", fmt::format("{}x{}", size.width, size.height), texture.id);
    if (object == nullptr) {
        return;
    }
    const MetalTextureDescriptor& d = object->texture;
    // A region that does not fit is refused whole, with no partial write.
    if (origin.x + size.width > d.width || origin.y + size.height > d.height) {
        Fault("ReplaceRegion: region outside the texture");
        return;
    }
    for (std::uint32_t y = 0; y < size.height; ++y) {
        // The destination is tightly packed at the texture's width while the source steps by the
        // caller's row pitch. With a 16 wide texture and origin (2, 3), row 1 goes to byte ((3 +
        // 1) * 16 + 2) * 4 = 264.
        std::memcpy(object->bytes.data() + ((origin.y + y) * std::size_t{d.width} + origin.x) * 4,
                    static_cast<const std::uint8_t*>(bytes) + y * bytes_per_row, std::size_t{size.width} * 4);
    }
}

// The whole descriptor is stored, but the log names just the minifying filter and the three
// address modes.
MetalSampler RecordingMetalDevice::NewSampler(const MetalSamplerDescriptor& descriptor) {
    const std::uint64_t id = Make(Kind::Sampler, true);
    objects_[id].sampler = descriptor;
    Log("NewSampler",
        fmt::format("filter {} address {} {} {}", static_cast<int>(descriptor.min_filter),
                    static_cast<int>(descriptor.s), static_cast<int>(descriptor.t), static_cast<int>(descriptor.r)),
        id);
    return {{id}};
}

// The descriptor goes into the log and is not stored. SetDepthStencilState logs an id, which can
// be matched with the target of this call to learn the settings.
MetalDepthStencilState RecordingMetalDevice::NewDepthStencilState(const MetalDepthStencilDescriptor& descriptor) {
    const std::uint64_t id = Make(Kind::DepthStencil, true);
    Log("NewDepthStencilState",
        fmt::format("compare {} write {}", static_cast<int>(descriptor.compare), descriptor.depth_write), id);
    return {{id}};
}

// Nothing is compiled: the source text is stored and the library_fails predicate, when set,
// decides which sources are refused. A refusal gives an empty handle and an error message and is
// not a fault.
MetalResult<MetalLibrary> RecordingMetalDevice::NewLibrary(const std::string& source) {
    Log("NewLibrary");
    if (switches_.library_fails && switches_.library_fails(source)) {
        return {{}, "program_source:1:1: error: the recording device refuses this library"};
    }
    const std::uint64_t id = Make(Kind::Library, true);
    objects_[id].source = source;
    return {{{id}}, {}};
}

MetalFunction RecordingMetalDevice::NewFunction(MetalLibrary library, std::string_view name) {
    const Object* object = Find(library.id, Kind::Library, "NewFunction");
    Log("NewFunction", std::string(name), library.id);
    // The name is looked for as plain text anywhere in the library source, so a function is found
    // without parsing. A missing name yields an empty handle and no fault; a dead library yields
    // both.
    if (object == nullptr || object->source.find(name) == std::string::npos) {
        return {};
    }
    const std::uint64_t id = Make(Kind::Function, true);
    // For a function this field holds its name, not shader text. NewComputePipeline copies it on,
    // and Dispatch picks the kernel by it.
    objects_[id].source = std::string(name);
    return {{id}};
}

MetalResult<MetalRenderPipeline> RecordingMetalDevice::NewRenderPipeline(const MetalRenderPipelineDescriptor& d) {
    Log("NewRenderPipeline", fmt::format("samples {}", d.sample_count));
    // Exists is used here instead of Find, so a missing function comes back as an ordinary
    // pipeline error and leaves no fault.
    if (!Exists(d.vertex_function.id) || !Exists(d.fragment_function.id)) {
        return {{}, "the pipeline descriptor has no vertex or fragment function"};
    }
    // Either set can refuse: with counts 1 and 4 supported and 4 in the failing set, 1 works, 4
    // fails here although it is reported as supported, and 8 fails as unsupported.
    if (switches_.failing_pipeline_sample_counts.contains(d.sample_count) ||
        !switches_.sample_counts.contains(d.sample_count)) {
        return {{}, fmt::format("sample count {} is refused", d.sample_count)};
    }
    const std::uint64_t id = Make(Kind::RenderPipeline, true);
    // The descriptor is kept so that SetRenderPipelineState can log the sample count of the
    // pipeline being bound.
    objects_[id].pipeline = d;
    return {{{id}}, {}};
}

// The pipeline takes its own copy of the function's name, so the function may be released right
// after this call.
MetalResult<MetalComputePipeline> RecordingMetalDevice::NewComputePipeline(MetalFunction function) {
    const Object* object = Find(function.id, Kind::Function, "NewComputePipeline");
    Log("NewComputePipeline", object != nullptr ? object->source : std::string());
    if (object == nullptr) {
        return {{}, "no function"};
    }
    const std::uint64_t id = Make(Kind::ComputePipeline, true);
    objects_[id].source = object->source;
    return {{{id}}, {}};
}

MetalCommandQueue RecordingMetalDevice::NewCommandQueue() {
    const std::uint64_t id = Make(Kind::Queue, true);
    Log("NewCommandQueue", {}, id);
    return {{id}};
}

MetalCommandBuffer RecordingMetalDevice::NewCommandBuffer(MetalCommandQueue queue) {
    // Called for the fault alone: a dead queue is reported, and a command buffer is still made so
    // that the caller can go on.
    Find(queue.id, Kind::Queue, "NewCommandBuffer");
    const std::uint64_t id = Make(Kind::CommandBuffer, false);
    objects_[id].parent = queue.id;
    Log("NewCommandBuffer", {}, id);
    return {{id}};
}

void RecordingMetalDevice::SetLabel(MetalCommandBuffer buffer, std::string_view label) {
    if (Object* object = Find(buffer.id, Kind::CommandBuffer, "SetLabel")) {
        object->label = std::string(label);
    }
    Log("SetLabel", std::string(label), buffer.id);
}

void RecordingMetalDevice::Enqueue(MetalCommandBuffer buffer) {
    Object* object = Find(buffer.id, Kind::CommandBuffer, "Enqueue");
    // A command buffer may be enqueued once, and not after its commit. Commit does not ask for an
    // Enqueue first.
    if (object != nullptr && (object->enqueued || object->committed)) {
        Fault(fmt::format("Enqueue: command buffer {} was enqueued or committed", buffer.id));
    }
    if (object != nullptr) {
        object->enqueued = true;
    }
    Log("Enqueue", {}, buffer.id);
}

// Runs the queued work on the calling thread, so its results are in place when this returns. Until
// then copies, clears and kernels have changed nothing.
void RecordingMetalDevice::Commit(MetalCommandBuffer buffer) {
    Object* object = Find(buffer.id, Kind::CommandBuffer, "Commit");
    Log("Commit", {}, buffer.id);
    if (object == nullptr) {
        return;
    }
    if (object->committed) {
        Fault(fmt::format("Commit: command buffer {} is committed twice", buffer.id));
        return;
    }
    // An open encoder is reported but does not stop the commit; what was encoded so far still
    // runs.
    if (object->open_encoder != 0) {
        Fault(fmt::format("Commit: command buffer {} has encoder {} open", buffer.id, object->open_encoder));
    }
    // Set before the work runs, so the buffer already counts as committed while its steps execute.
    object->committed = true;
    // Completion: the work runs now, in the order it was encoded.
    std::vector<std::function<void()>> work = std::move(object->work);
    for (const auto& step : work) {
        step();
    }
}

// There is nothing to wait for, since Commit has finished the work. What is checked is the order:
// waiting before the commit would block forever on a real device.
void RecordingMetalDevice::WaitUntilCompleted(MetalCommandBuffer buffer) {
    const Object* object = Find(buffer.id, Kind::CommandBuffer, "WaitUntilCompleted");
    Log("WaitUntilCompleted", {}, buffer.id);
    if (object != nullptr && !object->committed) {
        Fault(
            fmt::format("WaitUntilCompleted: command buffer {} is not committed and would never complete", buffer.id));
    }
}

void RecordingMetalDevice::PresentDrawable(MetalCommandBuffer buffer, MetalDrawable drawable) {
    Find(drawable.id, Kind::Drawable, "PresentDrawable");
    // Presenting opens no encoder but obeys the same rules as opening one: not after the commit
    // and not while an encoder is open. The returned buffer is not needed.
    BeginEncoder(buffer.id, "PresentDrawable");
    Log("PresentDrawable", {}, buffer.id);
}

// Opens the pass and queues its clears as the first work of the encoder, so they come after
// earlier encoders' copies and before later ones. Draws are just logged, so of the whole pass it
// is the clears that alter texels.
MetalRenderEncoder RecordingMetalDevice::NewRenderEncoder(MetalCommandBuffer buffer, const MetalRenderPass& pass,
                                                          std::string_view label) {
    Object* command_buffer = BeginEncoder(buffer.id, "NewRenderEncoder");
    const std::uint64_t id = Make(Kind::RenderEncoder, false);
    objects_[id].parent = buffer.id;
    objects_[id].label = std::string(label);
    Log("NewRenderEncoder", std::string(label), id);
    // The caller gets an encoder even when the command buffer is bad. Its parent cannot be found,
    // so later commands on it leave faults of their own.
    if (command_buffer == nullptr) {
        return {{id}};
    }
    command_buffer->open_encoder = id;
    // A clear load action clears when the pass begins: colour to (0, 0, 0, 1), depth to its clear value.
    const MetalColorAttachment color = pass.color;
    // Both attachments are copied, because the caller's pass description may be gone by the time
    // the work runs.
    const std::optional<MetalDepthAttachment> depth = pass.depth;
    command_buffer->work.push_back([this, color, depth] {
        // An attachment may have been released between encoding and commit. The check also matters
        // because operator[] on a missing id would add an empty object to the map.
        if (color.load == MetalLoadAction::Clear && Exists(color.texture.id)) {
            std::vector<std::uint8_t>& texels = objects_[color.texture.id].bytes;
            // Alpha is the fourth byte in RGBA and BGRA alike, so one loop serves both orders. The
            // i + 3 bound keeps the writes inside whole texels.
            for (std::size_t i = 0; i + 3 < texels.size(); i += 4) {
                texels[i] = texels[i + 1] = texels[i + 2] = 0;
                texels[i + 3] = 255;
            }
        }
        if (depth && depth->load == MetalLoadAction::Clear && Exists(depth->texture.id)) {
            std::vector<std::uint8_t>& texels = objects_[depth->texture.id].bytes;
            // Depth texels are 32-bit floats, so the clear value is narrowed first and its bytes
            // are then copied into each texel; memcpy avoids writing floats through a byte
            // pointer.
            const auto value = static_cast<float>(depth->clear_depth);
            for (std::size_t i = 0; i + 3 < texels.size(); i += 4) {
                std::memcpy(texels.data() + i, &value, 4);
            }
        }
    });
    return {{id}};
}

// Takes an encoder of any kind, which is why the kind is not checked. Ending is required before
// the command buffer can open another encoder, present or commit without a fault.
void RecordingMetalDevice::EndEncoding(MetalObject encoder) {
    const auto found = objects_.find(encoder.id);
    Log("EndEncoding", {}, encoder.id);
    if (found == objects_.end() || found->second.ended) {
        Fault(fmt::format("EndEncoding: encoder {} is unknown or has ended", encoder.id));
        return;
    }
    found->second.ended = true;
    if (Exists(found->second.parent)) {
        // Zero means that no encoder is open, which is what BeginEncoder and Commit test.
        objects_[found->second.parent].open_encoder = 0;
    }
}

// Checks the encoder, then logs the call even if the check failed, so the log shows what was
// attempted. It expands to two statements and uses a variable named encoder from the calling
// method, so it must not be the body of an if without braces.
#define RECORD_RENDER(operation, detail)                   \
    Recording(encoder.id, Kind::RenderEncoder, operation); \
    Log(operation, detail, encoder.id)

void RecordingMetalDevice::SetDepthClipMode(MetalRenderEncoder encoder, MetalDepthClipMode mode) {
    RECORD_RENDER("SetDepthClipMode", std::to_string(static_cast<int>(mode)));
}

void RecordingMetalDevice::SetViewport(MetalRenderEncoder encoder, const MetalViewport& v) {
    RECORD_RENDER("SetViewport", fmt::format("{} {} {} {} {} {}", v.x, v.y, v.width, v.height, v.znear, v.zfar));
}

void RecordingMetalDevice::SetScissorRect(MetalRenderEncoder encoder, const MetalScissorRect& r) {
    RECORD_RENDER("SetScissorRect", fmt::format("{} {} {} {}", r.x, r.y, r.width, r.height));
}

void RecordingMetalDevice::SetDepthStencilState(MetalRenderEncoder encoder, MetalDepthStencilState state) {
    Find(state.id, Kind::DepthStencil, "SetDepthStencilState");
    // The detail is the state's id; its settings stand in the log entry written when it was
    // created.
    RECORD_RENDER("SetDepthStencilState", std::to_string(state.id));
}

void RecordingMetalDevice::SetTriangleFillMode(MetalRenderEncoder encoder, MetalTriangleFillMode mode) {
    RECORD_RENDER("SetTriangleFillMode", std::to_string(static_cast<int>(mode)));
}

void RecordingMetalDevice::SetCullMode(MetalRenderEncoder encoder, MetalCullMode mode) {
    RECORD_RENDER("SetCullMode", std::to_string(static_cast<int>(mode)));
}

void RecordingMetalDevice::SetFrontFacingWinding(MetalRenderEncoder encoder, MetalWinding winding) {
    RECORD_RENDER("SetFrontFacingWinding", std::to_string(static_cast<int>(winding)));
}

void RecordingMetalDevice::SetDepthBias(MetalRenderEncoder encoder, float bias, float slope_scale, float clamp) {
    RECORD_RENDER("SetDepthBias", fmt::format("{} {} {}", bias, slope_scale, clamp));
}

// The buffer's liveness is checked now, at encoding. The contents are not captured, since draws do
// not read them.
void RecordingMetalDevice::SetVertexBuffer(MetalRenderEncoder encoder, MetalBuffer buffer, std::size_t offset,
                                           std::uint32_t index) {
    Find(buffer.id, Kind::Buffer, "SetVertexBuffer");
    RECORD_RENDER("SetVertexBuffer", fmt::format("{} {} {}", buffer.id, offset, index));
}

void RecordingMetalDevice::SetVertexBufferOffset(MetalRenderEncoder encoder, std::size_t offset, std::uint32_t index) {
    RECORD_RENDER("SetVertexBufferOffset", fmt::format("{} {}", offset, index));
}

void RecordingMetalDevice::SetFragmentBuffer(MetalRenderEncoder encoder, MetalBuffer buffer, std::size_t offset,
                                             std::uint32_t index) {
    Find(buffer.id, Kind::Buffer, "SetFragmentBuffer");
    RECORD_RENDER("SetFragmentBuffer", fmt::format("{} {} {}", buffer.id, offset, index));
}

// The bytes themselves are not kept, just their length and index.
void RecordingMetalDevice::SetFragmentBytes(MetalRenderEncoder encoder, const void*, std::size_t length,
                                            std::uint32_t index) {
    RECORD_RENDER("SetFragmentBytes", fmt::format("{} {}", length, index));
}

// The id is logged without a lookup, so binding an empty or dead handle leaves no fault from the
// texture itself. The sampler method below does the same.
void RecordingMetalDevice::SetFragmentTexture(MetalRenderEncoder encoder, MetalTexture texture, std::uint32_t index) {
    RECORD_RENDER("SetFragmentTexture", fmt::format("{} {}", texture.id, index));
}

void RecordingMetalDevice::SetFragmentSamplerState(MetalRenderEncoder encoder, MetalSampler sampler,
                                                   std::uint32_t index) {
    RECORD_RENDER("SetFragmentSamplerState", fmt::format("{} {}", sampler.id, index));
}

void RecordingMetalDevice::SetRenderPipelineState(MetalRenderEncoder encoder, MetalRenderPipeline pipeline) {
    const Object* object = Find(pipeline.id, Kind::RenderPipeline, "SetRenderPipelineState");
    // The sample count in the detail lets the log be compared with the pass. A pipeline that
    // failed the lookup is logged as "null", next to its fault.
    RECORD_RENDER("SetRenderPipelineState",
                  object != nullptr ? fmt::format("samples {}", object->pipeline.sample_count) : std::string("null"));
}

// No rasterising takes place: the draw leaves a log entry and the attachments keep their texels.
void RecordingMetalDevice::DrawPrimitives(MetalRenderEncoder encoder, MetalPrimitiveType type, std::size_t start,
                                          std::size_t count) {
    RECORD_RENDER("DrawPrimitives", fmt::format("{} {} {}", static_cast<int>(type), start, count));
}

#undef RECORD_RENDER

MetalBlitEncoder RecordingMetalDevice::NewBlitEncoder(MetalCommandBuffer buffer, std::string_view label) {
    Object* command_buffer = BeginEncoder(buffer.id, "NewBlitEncoder");
    const std::uint64_t id = Make(Kind::BlitEncoder, false);
    objects_[id].parent = buffer.id;
    objects_[id].label = std::string(label);
    if (command_buffer != nullptr) {
        command_buffer->open_encoder = id;
    }
    Log("NewBlitEncoder", std::string(label), id);
    return {{id}};
}

// Validates everything while encoding and queues the copy for Commit. A region that does not fit
// faults here and queues nothing.
void RecordingMetalDevice::CopyTextureToBuffer(MetalBlitEncoder encoder, MetalTexture source, MetalOrigin origin,
                                               MetalSize size, MetalBuffer destination, std::size_t bytes_per_row) {
    Object* command_buffer = Recording(encoder.id, Kind::BlitEncoder, "CopyTextureToBuffer");
    Log("CopyTextureToBuffer", fmt::format("{}x{}", size.width, size.height), encoder.id);
    const Object* texture = Find(source.id, Kind::Texture, "CopyTextureToBuffer");
    const Object* buffer = Find(destination.id, Kind::Buffer, "CopyTextureToBuffer");
    if (command_buffer == nullptr || texture == nullptr || buffer == nullptr) {
        return;
    }
    if (origin.x + size.width > texture->texture.width || origin.y + size.height > texture->texture.height ||
        bytes_per_row * size.height > buffer->bytes.size()) {
        Fault("CopyTextureToBuffer: region outside the texture or the buffer");
        return;
    }
    // Captures handles, not Object pointers, because either object may be released and erased
    // before the commit. In that case the copy is skipped without a fault.
    command_buffer->work.push_back([this, source, origin, size, destination, bytes_per_row] {
        if (!Exists(source.id) || !Exists(destination.id)) {
            return;
        }
        const Object& texture = objects_[source.id];
        Object& buffer = objects_[destination.id];
        for (std::uint32_t y = 0; y < size.height; ++y) {
            // Rows are spaced by the caller's pitch in the buffer and by the texture's width in
            // the source. For a 64 wide texture, origin (1, 2) and a pitch of 256, row 1 reads
            // from byte ((2 + 1) * 64 + 1) * 4 = 772 and goes to byte 256.
            std::memcpy(buffer.bytes.data() + y * bytes_per_row,
                        texture.bytes.data() + ((origin.y + y) * std::size_t{texture.texture.width} + origin.x) * 4,
                        std::size_t{size.width} * 4);
        }
    });
}

void RecordingMetalDevice::CopyTextureRegion(MetalBlitEncoder encoder, MetalTexture source, MetalOrigin source_origin,
                                             MetalSize size, MetalTexture destination, MetalOrigin destination_origin) {
    Object* command_buffer = Recording(encoder.id, Kind::BlitEncoder, "CopyTextureRegion");
    Log("CopyTextureRegion",
        fmt::format("({}, {}) {}x{} to ({}, {})", source_origin.x, source_origin.y, size.width, size.height,
                    destination_origin.x, destination_origin.y),
        encoder.id);
    const Object* from = Find(source.id, Kind::Texture, "CopyTextureRegion");
    const Object* to = Find(destination.id, Kind::Texture, "CopyTextureRegion");
    if (command_buffer == nullptr || from == nullptr || to == nullptr) {
        return;
    }
    // The region is checked against each texture with its own origin, as the two may differ in
    // size.
    if (source_origin.x + size.width > from->texture.width || source_origin.y + size.height > from->texture.height ||
        destination_origin.x + size.width > to->texture.width ||
        destination_origin.y + size.height > to->texture.height) {
        Fault("CopyTextureRegion: region outside a texture");
        return;
    }
    // Works from ids at commit time as CopyTextureToBuffer does, so it sees the texels left by the
    // steps queued before it.
    command_buffer->work.push_back([this, source, source_origin, size, destination, destination_origin] {
        if (!Exists(source.id) || !Exists(destination.id)) {
            return;
        }
        const Object& from = objects_[source.id];
        Object& to = objects_[destination.id];
        for (std::uint32_t y = 0; y < size.height; ++y) {
            // Each side uses its own width for the row step. Copying to (0, 1) in an 8 wide
            // texture from (4, 0) in a 32 wide one starts at byte 32 in the first and byte 16 in
            // the second.
            std::memcpy(
                to.bytes.data() +
                    ((destination_origin.y + y) * std::size_t{to.texture.width} + destination_origin.x) * 4,
                from.bytes.data() + ((source_origin.y + y) * std::size_t{from.texture.width} + source_origin.x) * 4,
                std::size_t{size.width} * 4);
        }
    });
}

void RecordingMetalDevice::CopyTexture(MetalBlitEncoder encoder, MetalTexture source, MetalTexture destination) {
    Object* command_buffer = Recording(encoder.id, Kind::BlitEncoder, "CopyTexture");
    Log("CopyTexture", {}, encoder.id);
    const Object* from = Find(source.id, Kind::Texture, "CopyTexture");
    const Object* to = Find(destination.id, Kind::Texture, "CopyTexture");
    if (command_buffer == nullptr || from == nullptr || to == nullptr) {
        return;
    }
    // The whole byte store is replaced at commit, so the test is on byte counts; the destination
    // keeps its own descriptor.
    if (from->bytes.size() != to->bytes.size()) {
        Fault("CopyTexture: textures of different sizes");
        return;
    }
    command_buffer->work.push_back([this, source, destination] {
        if (Exists(source.id) && Exists(destination.id)) {
            objects_[destination.id].bytes = objects_[source.id].bytes;
        }
    });
}

MetalComputeEncoder RecordingMetalDevice::NewComputeEncoder(MetalCommandBuffer buffer) {
    Object* command_buffer = BeginEncoder(buffer.id, "NewComputeEncoder");
    const std::uint64_t id = Make(Kind::ComputeEncoder, false);
    objects_[id].parent = buffer.id;
    if (command_buffer != nullptr) {
        command_buffer->open_encoder = id;
    }
    Log("NewComputeEncoder", {}, id);
    return {{id}};
}

void RecordingMetalDevice::SetComputePipelineState(MetalComputeEncoder encoder, MetalComputePipeline pipeline) {
    Recording(encoder.id, Kind::ComputeEncoder, "SetComputePipelineState");
    Find(pipeline.id, Kind::ComputePipeline, "SetComputePipelineState");
    // Bindings are kept on the encoder object, so a pipeline, textures and buffers may be set in
    // any order as long as they are in place before the dispatch.
    objects_[encoder.id].compute_pipeline = pipeline.id;
    Log("SetComputePipelineState", {}, encoder.id);
}

void RecordingMetalDevice::SetComputeTexture(MetalComputeEncoder encoder, MetalTexture texture, std::uint32_t index) {
    Recording(encoder.id, Kind::ComputeEncoder, "SetComputeTexture");
    // Setting an index again replaces its earlier binding. The id is not looked up here; the
    // kernel checks the texture at index 0 when it runs.
    objects_[encoder.id].compute_textures[index] = texture.id;
    Log("SetComputeTexture", std::to_string(index), encoder.id);
}

// The offset is neither stored nor logged, and the kernels below address a bound buffer from its
// first byte.
void RecordingMetalDevice::SetComputeBuffer(MetalComputeEncoder encoder, MetalBuffer buffer, std::size_t,
                                            std::uint32_t index) {
    Recording(encoder.id, Kind::ComputeEncoder, "SetComputeBuffer");
    objects_[encoder.id].compute_buffers[index] = buffer.id;
    Log("SetComputeBuffer", std::to_string(index), encoder.id);
}

// The group size is logged and has no influence on the result, since the kernels run one thread
// after another.
void RecordingMetalDevice::DispatchThreads(MetalComputeEncoder encoder, MetalGrid threads, MetalGrid group) {
    Log("DispatchThreads",
        fmt::format("{}x{}x{} by {}x{}x{}", threads.width, threads.height, threads.depth, group.width, group.height,
                    group.depth),
        encoder.id);
    Dispatch(encoder.id, threads);
}

void RecordingMetalDevice::DispatchThreadgroups(MetalComputeEncoder encoder, MetalGrid groups, MetalGrid group) {
    Log("DispatchThreadgroups",
        fmt::format("{}x{}x{} by {}x{}x{}", groups.width, groups.height, groups.depth, group.width, group.height,
                    group.depth),
        encoder.id);
    // Turns groups into threads: 3x2x1 groups of 8x8x1 make 24x16x1. The grid can thus reach past
    // a texture whose size is no multiple of the group, which the colour kernel has to allow for.
    Dispatch(encoder.id, {groups.width * group.width, groups.height * group.height, groups.depth * group.depth});
}

void RecordingMetalDevice::Dispatch(std::uint64_t encoder, MetalGrid threads) {
    Object* command_buffer = Recording(encoder, Kind::ComputeEncoder, "Dispatch");
    const Object& state = objects_[encoder];
    const Object* pipeline = Find(state.compute_pipeline, Kind::ComputePipeline, "Dispatch");
    if (command_buffer == nullptr || pipeline == nullptr) {
        return;
    }
    const std::string kernel = pipeline->source;
    // Copied so that rebinding for a later dispatch on the same encoder does not change this one.
    // The copies hold ids, so the bytes are those present when the work runs.
    const auto textures = state.compute_textures;
    const auto buffers = state.compute_buffers;
    command_buffer->work.push_back([this, kernel, textures, buffers, threads] {
        const auto texture = textures.find(0);
        // Checked at commit, so a texture that was released after the dispatch is reported the
        // same way as one that was not bound.
        if (texture == textures.end() || !Exists(texture->second)) {
            Fault(kernel + ": no texture at index 0");
            return;
        }
        const Object& input = objects_[texture->second];
        const std::uint32_t width = input.texture.width;
        const std::uint32_t height = input.texture.height;
        if (kernel == "convertToRGB5A1") {
            std::vector<std::uint8_t>& output = objects_[buffers.at(0)].bytes;
            // Formats other than RGBA8Unorm are read as BGRA, which swaps bytes 0 and 2 so that
            // red and blue reach the conversion in the right places.
            const bool bgra = input.texture.format != MetalPixelFormat::RGBA8Unorm;
            for (std::uint32_t y = 0; y < threads.height; ++y) {
                for (std::uint32_t x = 0; x < threads.width; ++x) {
                    if (x >= width || y >= height) {
                        continue;  // the kernel's own bounds check
                    }
                    const std::uint8_t* p = input.bytes.data() + (std::size_t{y} * width + x) * 4;
                    const float r = (bgra ? p[2] : p[0]) / 255.0f;
                    const float b = (bgra ? p[0] : p[2]) / 255.0f;
                    const std::uint16_t value = ConvertToRgb5a1(r, p[1] / 255.0f, b, p[3] / 255.0f);
                    // Output rows are packed at the texture's width, not the grid's. In a 20 wide
                    // texture with a 24 wide grid, texel (3, 2) has index 43 and goes to bytes 86
                    // and 87.
                    const std::size_t index = x + std::size_t{width} * y;
                    // The first texel that does not fit ends the kernel; those written before it
                    // stay in the buffer.
                    if ((index + 1) * 2 > output.size()) {
                        Fault("convertToRGB5A1: write past the output buffer");
                        return;
                    }
                    std::memcpy(output.data() + index * 2, &value, 2);
                }
            }
        } else if (kernel == "depthKernel") {
            const std::vector<std::uint8_t>& coords = objects_[buffers.at(0)].bytes;
            std::vector<std::uint8_t>& output = objects_[buffers.at(1)].bytes;
            // Each thread handles one query, so just the grid's width counts. Thread 2 reads its x
            // and y from bytes 16 to 23 of buffer 0 and writes bytes 8 to 11 of buffer 1.
            for (std::uint32_t i = 0; i < threads.width; ++i) {
                if ((i + 1) * 8 > coords.size() || (i + 1) * 4 > output.size()) {
                    Fault("depthKernel: thread past the coordinate array or the output");
                    return;
                }
                std::uint32_t point[2];
                std::memcpy(point, coords.data() + i * 8, 8);
                // A point outside the texture is a fault here, whereas the colour kernel skips
                // such threads quietly. Its output slot keeps the old value and the remaining
                // threads still run.
                if (point[0] >= width || point[1] >= height) {
                    Fault("depthKernel: read outside the depth texture");
                    continue;
                }
                // The raw 32-bit float is copied unchanged; scaling to 16 bits, as in
                // DepthQueryValue, is not part of the kernel.
                std::memcpy(output.data() + i * 4, input.bytes.data() + (std::size_t{point[1]} * width + point[0]) * 4,
                            4);
            }
        } else {
            // NewComputePipeline accepts any function name, so an unsupported kernel comes to
            // light here, when the buffer is committed.
            Fault("unknown kernel " + kernel);
        }
    });
}

bool RecordingMetalDevice::ImGuiInit() {
    Log("ImGuiInit");
    return true;
}

// Of the pass, the log keeps whether it has a depth attachment.
void RecordingMetalDevice::ImGuiNewFrame(const MetalRenderPass& pass) {
    Log("ImGuiNewFrame", pass.depth ? "with depth" : "without depth");
}

void RecordingMetalDevice::ImGuiRenderDrawData(ImDrawData* data, MetalCommandBuffer buffer,
                                               MetalRenderEncoder encoder) {
    Find(buffer.id, Kind::CommandBuffer, "ImGuiRenderDrawData");
    Recording(encoder.id, Kind::RenderEncoder, "ImGuiRenderDrawData");
    // Just the pointer is kept, so it can be followed only while the caller's draw data is still
    // alive and unchanged.
    last_imgui_data_ = data;
    ++imgui_draws_;
    Log("ImGuiRenderDrawData", {}, encoder.id);
}

}  // namespace FrelkTest
