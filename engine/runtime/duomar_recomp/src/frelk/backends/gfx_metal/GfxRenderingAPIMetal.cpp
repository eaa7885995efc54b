// The Metal backend's lifecycle: binding to the SDL renderer, start-up, the frame cycle and the queries.

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"

#include <cstring>

#include <spdlog/spdlog.h>

namespace Frelk {

// Cantor pairing of the two ids into one key, sensitive to their order: ids 1 and 2 give a sum of
// 3, a triangle number of 6 and the key 8, while 2 and 1 give 7. Only the low 32 bits of id1
// count, and the 64-bit arithmetic wraps for large ids, so equal keys alone don't prove equal
// pairs.
std::uint64_t hash_pair_shader_ids(std::uint64_t id0, std::uint64_t id1) {
    const std::uint64_t low = id1 & 0xFFFFFFFFull;
    const std::uint64_t s = id0 + low;
    return low + ((s * s + s) >> 1);
}

// Picks the largest supported count that is not above the request: 8 requested with only 2 and 4
// supported gives 4. A request of 1, or one with nothing supported from 2 up, gives 1, and 0 stays
// 0. The cap by the maximum keeps the index inside the table.
std::uint32_t MetalSampleCount(std::uint32_t requested, const std::array<bool, kMetalMaxSampleCount + 1>& supported) {
    for (std::uint32_t n = std::min<std::uint32_t>(requested, kMetalMaxSampleCount); n >= 2; --n) {
        if (supported[n]) {
            return n;
        }
    }
    return requested != 0 ? 1 : 0;
}

// The codes act as two bits, 1 for mirror and 2 for clamp. Code 2 has no case of its own and
// reaches ClampToEdge through the default, as does every code above 3.
MetalAddressMode MetalAddressModeOf(std::uint32_t code) {
    switch (code) {
        case 0:
            return MetalAddressMode::Repeat;
        case 1:
            return MetalAddressMode::MirrorRepeat;
        case 3:
            return MetalAddressMode::MirrorClampToEdge;
        default:
            return MetalAddressMode::ClampToEdge;
    }
}

// Arguments come in the byte order of a BGRA8 pixel, while the result holds red in the top five
// bits, then green, blue and one alpha bit. Opaque red (0, 0, 255, 255) becomes 31 << 11 with the
// low bit set, 0xF801. Alpha counts as opaque from 128 up.
std::uint16_t MetalCapturePixelToRgba5551(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
}

// Modes 1 and 2 grow the bias with the framebuffer height: at 720 lines they give -6.0 and -7.2.
// Any other mode gives a fixed -2.0, which mode 1 reaches at 240 lines.
float MetalDecalSlopeScale(int z_fighting_mode, int framebuffer_height) {
    const float height = static_cast<float>(framebuffer_height);
    switch (z_fighting_mode) {
        case 1:
            return -(height / 120.0f);
        case 2:
            return -(height / 100.0f);
        default:
            return -2.0f;
    }
}

GfxRenderingAPIMetal::GfxRenderingAPIMetal(std::unique_ptr<MetalDevice> metal_device)
    : device(std::move(metal_device)) {}

// Metal objects are left to the system at exit, as the process ends with the backend.
GfxRenderingAPIMetal::~GfxRenderingAPIMetal() = default;

// Returns false before any queue or buffer is made when the layer has no device. has_device then
// stays false, which also keeps Init from touching the device.
bool GfxRenderingAPIMetal::MetalInit(SDL_Renderer* sdl_renderer) {
    renderer = sdl_renderer;
    layer = device->RendererLayer(renderer);
    device->SetLayerPixelFormat(layer, MetalPixelFormat::BGRA8Unorm);
    has_device = device->UseLayerDevice(layer);
    if (!has_device) {
        spdlog::error("Metal backend: the renderer's Metal layer has no Metal device");
        return false;
    }
    command_queue = device->NewCommandQueue();
    readback_command_queue = device->NewCommandQueue();
    // One vertex buffer per frame slot; frame_index selects the one that DrawTriangles fills, and
    // EndFrame moves on to the next.
    for (MetalBuffer& buffer : vertex_buffers) {
        buffer = device->NewBuffer(kMetalVertexBufferBytes, "");
    }
    non_uniform_threadgroups = device->SupportsFamily(MetalGpuFamily::Mac2).value_or(false);
    if (!framebuffers.empty()) {
        SetUpDevice();  // Init ran first; what it needed of the device is done now
    }
    return device->ImGuiInit();
}

// Must run before any CreateFramebuffer call, because the screen has to take index 0: EndFrame,
// UpdateFramebufferParameters and ResolveMSAAColorBuffer treat id 0 as the screen.
void GfxRenderingAPIMetal::Init() {
    const std::uint32_t texture_id = NewTexture();
    FramebufferMetal screen;
    screen.texture_id = texture_id;
    screen.msaa_level = 1;
    framebuffers.push_back(screen);
    // The window starts the GUI, and with it MetalInit, before the rendering API; should Init come first, the
    // device's part waits for MetalInit.
    if (has_device) {
        SetUpDevice();
    }
}

// Needs both the device and framebuffer 0, so whichever of Init and MetalInit runs second calls
// it.
void GfxRenderingAPIMetal::SetUpDevice() {
    MakeSampler(textures[framebuffers[0].texture_id], true, 0, 0);
    // Fills the table that MetalSampleCount searches. A count the device gives no answer for is
    // taken as unsupported.
    for (int n = 1; n <= kMetalMaxSampleCount; ++n) {
        msaa_supported[n] = device->SupportsTextureSampleCount(static_cast<std::uint32_t>(n)).value_or(false);
    }
    CompileKernels();
}

// A compile failure is logged and leaves both kernels unset, but start-up goes on. The library is
// released here because only the two functions taken from it are kept.
void GfxRenderingAPIMetal::CompileKernels() {
    const MetalAutoreleasePool pool = device->PushAutoreleasePool();
    const MetalResult<MetalLibrary> library = device->NewLibrary(kMetalKernelSource);
    if (!library.object) {
        spdlog::error("Failed to compile shader library: {}", library.error);
    } else {
        depth_kernel = device->NewFunction(library.object, "depthKernel");
        convert_kernel = device->NewFunction(library.object, "convertToRGB5A1");
        device->Release(library.object);
    }
    device->PopAutoreleasePool(pool);
}

const char* GfxRenderingAPIMetal::GetName() {
    return "Metal";
}

int GfxRenderingAPIMetal::GetMaxTextureSize() {
    return device->SupportsFamily(MetalGpuFamily::Apple3).value_or(false) ? 16384 : 8192;
}

bool GfxRenderingAPIMetal::NonUniformThreadGroupSupported() {
    return device->SupportsFamily(MetalGpuFamily::Mac2).value_or(false);
}

GfxClipParameters GfxRenderingAPIMetal::GetClipParameters() {
    return {true, false};
}

void GfxRenderingAPIMetal::OnResize() {}

void GfxRenderingAPIMetal::FinishRender() {}

void GfxRenderingAPIMetal::StartFrame() {
    // The counter runs from 0 up to and including kMetalFrameCountWrap, then starts again at 0.
    frame_uniforms.frame_count = frame_uniforms.frame_count < kMetalFrameCountWrap ? frame_uniforms.frame_count + 1 : 0;
    if (!frame_uniform_buffer) {
        frame_uniform_buffer = device->NewBuffer(sizeof(FrameUniforms), "");
    }
    if (!coord_buffer) {
        coord_buffer = device->NewBuffer(sizeof(depth_query_coords), "");
    }
    // Each frame fills its vertex buffer from the start. Together with the reset of the log flag,
    // this allows one warning per frame about draws that don't fit.
    vertex_offset = 0;
    oversized_draw_logged = false;
    // A pool is still open here only if the last frame began without reaching EndFrame; it is
    // drained so that pools don't nest from frame to frame.
    if (frame_pool) {
        device->PopAutoreleasePool(*frame_pool);
    }
    frame_pool = device->PushAutoreleasePool();
}

// A new Metal encoder starts with nothing bound, so this record must be cleared whenever one is
// opened. The depth values of -1 and the decal value of 255 can't equal a bool's 0 or 1, which
// makes the next draw send that state whatever it is.
void GfxRenderingAPIMetal::ForgetEncoderState(FramebufferMetal& fb) {
    fb.has_bound_vertex_buffer = false;
    fb.has_bound_fragment_buffer = false;
    fb.has_sent_draw_uniforms = false;
    fb.last_shader_program = nullptr;
    fb.last_bound_textures = {};
    fb.last_bound_samplers = {};
    fb.last_depth_test = -1;
    fb.last_depth_mask = -1;
    fb.last_zmode_decal = 255;
}

void GfxRenderingAPIMetal::EndFrame() {
    // Framebuffer 0 is committed last, after its capture and present; the others in id order.
    for (const int id : drawn_framebuffers) {
        FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(id)];
        if (id == 0) {
            continue;
        }
        // Metal requires an encoder to be ended before its command buffer is committed, and ended
        // only once, hence the flag.
        if (fb.command_encoder && !fb.has_ended_encoding) {
            device->EndEncoding(fb.command_encoder);
        }
        if (fb.command_buffer) {
            device->Commit(fb.command_buffer);
        }
    }
    if (!framebuffers.empty()) {
        FramebufferMetal& screen = framebuffers[0];
        if (screen.command_encoder && !screen.has_ended_encoding) {
            device->EndEncoding(screen.command_encoder);
        }
        if (screen.command_buffer) {
            const MetalTexture screen_texture = textures[screen.texture_id].texture;
            if (capture_requested && screen_texture) {
                // Four bytes per pixel with no row padding: a 320 by 240 capture takes 307200
                // bytes. A buffer that is already long enough is kept, so a smaller capture reuses
                // the larger one.
                const std::size_t bytes = std::size_t{capture_width} * 4 * capture_height;
                if (capture_buffer && device->Length(capture_buffer) < bytes) {
                    device->Release(capture_buffer);
                    capture_buffer = {};
                }
                if (!capture_buffer) {
                    capture_buffer = device->NewBuffer(bytes, "");
                }
                // The blit is recorded after the screen's render encoder has ended and before the
                // commit, so it copies the finished picture of this frame.
                const MetalBlitEncoder blit = device->NewBlitEncoder(screen.command_buffer, "");
                device->CopyTextureToBuffer(blit, screen_texture, {0, 0}, {capture_width, capture_height},
                                            capture_buffer, std::size_t{capture_width} * 4);
                device->EndEncoding(blit);
                captured_width = capture_width;
                captured_height = capture_height;
                capture_requested = false;
            }
            // The present has to be scheduled on the command buffer before the commit, since a
            // committed buffer accepts no more work.
            if (current_drawable) {
                device->PresentDrawable(screen.command_buffer, current_drawable);
            }
            device->Commit(screen.command_buffer);
            if (capture_buffer) {
                if (capture_pending) {
                    device->Release(capture_command_buffer);
                    capture_command_buffer = {};
                    capture_pending = false;
                } else {
                    // The extra reference keeps the command buffer alive after this frame's
                    // handles and pool are gone. It must be matched by one Release, which the
                    // neighbouring branches give at the end of a later frame.
                    device->Retain(screen.command_buffer);
                    capture_command_buffer = screen.command_buffer;
                    capture_pending = true;
                }
            } else if (capture_pending) {
                device->Release(capture_command_buffer);
                capture_command_buffer = {};
                capture_pending = false;
            }
        }
    }
    // Steps to the next vertex buffer, so that the coming frame doesn't write over the vertices
    // just committed. With three buffers the index runs 0, 1, 2, 0.
    frame_index = (frame_index + 1) % kMetalVertexBufferCount;
    drawn_framebuffers.clear();
    // Covers every framebuffer, drawn or not. The empty handles make StartDrawToFramebuffer open a
    // new command buffer and encoder next frame, and viewport and scissor have to be set again as
    // well.
    for (FramebufferMetal& fb : framebuffers) {
        fb.command_buffer = {};
        fb.command_encoder = {};
        fb.has_ended_encoding = false;
        ForgetEncoderState(fb);
        fb.viewport = {};
        fb.scissor_rect = {};
    }
    // Drained last, once no framebuffer holds a handle to an object that the pool may free.
    if (frame_pool) {
        device->PopAutoreleasePool(*frame_pool);
        frame_pool.reset();
    }
}

}  // namespace Frelk
