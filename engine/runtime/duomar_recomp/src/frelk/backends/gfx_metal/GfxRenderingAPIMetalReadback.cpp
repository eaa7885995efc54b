// Read-back: framebuffers converted to RGBA5551 by a compute kernel, the screen captured by a blit one frame
// late, and depth at points read by a kernel in batches of the coordinate array's size.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"

namespace Frelk {

namespace {

// A float coordinate as a texel index inside [0, limit): NaN and values outside saturate to the edge.
std::uint32_t TexelIndex(float value, std::uint32_t limit) {
    // Written as a negated comparison so that NaN lands here too. The limit test comes first
    // because limit - 1 would wrap around for 0.
    if (limit == 0 || !(value > 0.0f)) {
        return 0;
    }
    return value >= static_cast<float>(limit - 1) ? limit - 1 : static_cast<std::uint32_t>(value);
}

// Maps depth 0..1 onto 0..0xFFFC, which is 65532: 0.5 becomes 32766. NaN and negative values give
// 0, and 1.0 or more gives the maximum, so the cast stays within 16 bits.
std::uint16_t DepthValue(float depth) {
    if (!(depth > 0.0f)) {
        return 0;
    }
    return depth >= 1.0f ? 0xFFFC : static_cast<std::uint16_t>(depth * 65532.0f);
}

}  // namespace

// The screen and the other framebuffers take different paths, and both answer late: the first call
// for either normally delivers no picture, so callers must be ready to ask again.
void GfxRenderingAPIMetal::ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height,
                                                unsigned short* rgba16_buf) {
    if (!ValidFramebuffer(fb_id) || rgba16_buf == nullptr) {
        return;
    }
    if (fb_id == 0) {
        ReadScreen(width, height, rgba16_buf);
    } else {
        ReadOffscreen(fb_id, width, height, rgba16_buf);
    }
}

// Delivers the capture requested by an earlier call, then requests the next one. With no capture
// pending, or one of another size, `out` is left untouched, unlike ReadOffscreen, which zeroes it.
void GfxRenderingAPIMetal::ReadScreen(unsigned int width, unsigned int height, unsigned short* out) {
    if (capture_pending && capture_buffer) {
        // The GPU must have finished the blit before the buffer's contents are read, and the
        // command buffer is released only after that wait.
        device->WaitUntilCompleted(capture_command_buffer);
        device->Release(capture_command_buffer);
        capture_command_buffer = {};
        capture_pending = false;
        // The capture has the size asked for earlier; a caller asking for another size gets nothing now.
        if (captured_width == width && captured_height == height) {
            const auto* pixels = static_cast<const std::uint8_t*>(device->Contents(capture_buffer));
            const std::size_t count = std::size_t{width} * height;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* p = pixels + i * 4;
                out[i] = MetalCapturePixelToRgba5551(p[0], p[1], p[2], p[3]);
            }
        }
    }
    // Requested on each call, even when pixels were just delivered, so a caller reading every
    // frame keeps the chain going. After a size change, the new size is recorded here and served
    // by a later call.
    capture_requested = true;
    capture_width = width;
    capture_height = height;
}

// Ends the framebuffer's pending drawing, appends the conversion to the same command buffer and
// commits both together. The first read of a framebuffer does not wait and returns zeros; it sets
// readback_mode, and reads made in that mode wait and copy the result.
void GfxRenderingAPIMetal::ReadOffscreen(int fb_id, unsigned int width, unsigned int height, unsigned short* out) {
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    const TextureDataMetal& texture = textures[fb.texture_id];
    const std::size_t count = std::size_t{width} * height;
    // Whatever is not copied later stays zero: the area outside the overlap, a first read, or a
    // read without a usable pipeline.
    std::fill(out, out + count, 0);
    // Metal allows one open encoder per command buffer, so the render encoder must end before the
    // compute encoder is created.
    if (fb.command_encoder && !fb.has_ended_encoding) {
        device->EndEncoding(fb.command_encoder);
    }
    if (!fb.command_buffer) {
        // Nothing drawn into it since the last read or frame: the read still runs, on a buffer of its own.
        fb.command_buffer = device->NewCommandBuffer(fb.readback_mode ? readback_command_queue : command_queue);
        device->SetLabel(fb.command_buffer, fmt::format("FrameBuffer {} Command Buffer", fb_id));
    }
    // Built on first use and kept for later reads. If creation fails, it stays empty, the
    // conversion is skipped and the next read tries again.
    if (!convert_pipeline && convert_kernel) {
        const MetalResult<MetalComputePipeline> pipeline = device->NewComputePipeline(convert_kernel);
        if (!pipeline.object) {
            spdlog::error("Failed to create pipeline state, error {}", pipeline.error);
        }
        convert_pipeline = pipeline.object;
    }
    // The kernel writes one value per texel in rows of the texture's width; a request of another size is
    // served from the overlap, so neither the buffer nor `out` is written past its end.
    const MetalSize size = texture.texture ? device->TextureSize(texture.texture) : MetalSize{};
    const std::uint32_t read_width = std::min(width, size.width);
    const std::uint32_t read_height = std::min(height, size.height);
    MetalBuffer converted;
    if (convert_pipeline && read_width != 0 && read_height != 0) {
        // Sized from the whole texture, not from the request, at two bytes per texel: a 256x224
        // texture takes 114688 bytes even if only 100x100 is wanted.
        converted = device->NewBuffer(std::size_t{size.width} * size.height * 2, "");
        const MetalComputeEncoder encoder = device->NewComputeEncoder(fb.command_buffer);
        device->SetComputePipelineState(encoder, convert_pipeline);
        device->SetComputeTexture(encoder, texture.texture, 0);
        device->SetComputeBuffer(encoder, converted, 0, 0);
        if (non_uniform_threadgroups) {
            device->DispatchThreads(encoder, {read_width, read_height, 1}, {8, 8, 1});
        } else {
            // Whole groups are dispatched here, so the division rounds up to cover the last
            // columns and rows: a width of 250 needs 32 groups of 8, where plain division would
            // give 31.
            device->DispatchThreadgroups(encoder, {(read_width + 7) / 8, (read_height + 7) / 8, 1}, {8, 8, 1});
        }
        device->EndEncoding(encoder);
    }
    device->Commit(fb.command_buffer);
    if (fb.readback_mode) {
        device->WaitUntilCompleted(fb.command_buffer);
        if (converted) {
            const auto* values = static_cast<const std::uint16_t*>(device->Contents(converted));
            // Source and destination rows differ in length. For a 320x240 request on a 256x224
            // texture, row 1 is read from value 256 and written at out + 320, with 256 values
            // copied and 64 left zero.
            for (std::uint32_t y = 0; y < read_height; ++y) {
                std::memcpy(out + std::size_t{y} * width, values + std::size_t{y} * size.width,
                            std::size_t{read_width} * 2);
            }
        }
    } else {
        fb.readback_mode = true;
    }
    if (converted) {
        device->Release(converted);
    }
    // A committed command buffer cannot be encoded into again, so the handles, the cached encoder
    // state and the drawn mark all go together; later drawing has to start with a fresh buffer and
    // encoder.
    fb.command_buffer = {};
    fb.command_encoder = {};
    fb.has_ended_encoding = false;
    ForgetEncoderState(fb);
    drawn_framebuffers.erase(fb_id);
}

// Results are keyed by the caller's own coordinates, not by the clamped texels, so two points
// outside the same edge keep separate entries. The map is empty if the framebuffer, its depth
// texture or the kernel is absent.
GfxPixelDepthMap GfxRenderingAPIMetal::GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) {
    GfxPixelDepthMap depths;
    if (!ValidFramebuffer(fb_id) || coordinates.empty() || !depth_kernel) {
        return depths;
    }
    const FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    if (!fb.depth_texture) {
        return depths;
    }
    if (!coord_buffer) {
        coord_buffer = device->NewBuffer(sizeof(depth_query_coords), "");
    }
    const MetalAutoreleasePool pool = device->PushAutoreleasePool();
    const MetalResult<MetalComputePipeline> pipeline = device->NewComputePipeline(depth_kernel);
    if (!pipeline.object) {
        spdlog::error("Failed to create pipeline state, error {}", pipeline.error);
        device->PopAutoreleasePool(pool);
        return depths;
    }
    const MetalSize size = device->TextureSize(fb.depth_texture);
    std::vector<std::pair<float, float>> batch;
    batch.reserve(kMetalDepthQueryPoints);
    auto next = coordinates.begin();
    while (next != coordinates.end()) {
        batch.clear();
        for (; next != coordinates.end() && batch.size() < kMetalDepthQueryPoints; ++next) {
            batch.push_back(*next);
        }
        const std::size_t count = batch.size();
        // The output buffer only grows: a batch of 10 points allocates 40 bytes, and a later batch
        // of 5 reuses them. Replacing it is fine at this point because each earlier batch was
        // waited for.
        if (depth_output_capacity < count) {
            if (depth_output_buffer) {
                device->Release(depth_output_buffer);
            }
            depth_output_buffer = device->NewBuffer(count * sizeof(float), "Depth output buffer");
            depth_output_capacity = count;
        }
        depth_query_coords = {};
        std::memset(device->Contents(coord_buffer), 0, sizeof(depth_query_coords));
        std::memset(device->Contents(depth_output_buffer), 0, depth_output_capacity * sizeof(float));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t x = TexelIndex(batch[i].first, size.width);
            // Query y runs from the bottom while texel rows run from the top: with height 240, y 0
            // reads row 239 and y 239 reads row 0.
            const std::uint32_t y = TexelIndex(static_cast<float>(size.height) - 1.0f - batch[i].second, size.height);
            depth_query_coords[i] = {x, y};
        }
        std::memcpy(device->Contents(coord_buffer), depth_query_coords.data(), sizeof(depth_query_coords));

        const MetalCommandBuffer command_buffer = device->NewCommandBuffer(command_queue);
        device->SetLabel(command_buffer, "Depth Shader Command Buffer");
        const MetalComputeEncoder encoder = device->NewComputeEncoder(command_buffer);
        device->SetComputePipelineState(encoder, pipeline.object);
        device->SetComputeTexture(encoder, fb.depth_texture, 0);
        device->SetComputeBuffer(encoder, coord_buffer, 0, 0);
        device->SetComputeBuffer(encoder, depth_output_buffer, 0, 1);
        const auto threads = static_cast<std::uint32_t>(count);
        if (non_uniform_threadgroups) {
            device->DispatchThreads(encoder, {threads, 1, 1}, {1, 1, 1});
        } else {
            // With one thread per group, the number of groups equals the number of points, so no
            // rounding is needed.
            device->DispatchThreadgroups(encoder, {threads, 1, 1}, {1, 1, 1});
        }
        device->EndEncoding(encoder);
        device->Commit(command_buffer);
        // Both shared buffers are rewritten by the next batch, so the GPU has to be done with them
        // before the loop goes on, as well as before the output is read.
        device->WaitUntilCompleted(command_buffer);
        const auto* output = static_cast<const float*>(device->Contents(depth_output_buffer));
        for (std::size_t i = 0; i < count; ++i) {
            depths[batch[i]] = DepthValue(output[i]);
        }
    }
    device->Release(pipeline.object);
    device->PopAutoreleasePool(pool);
    return depths;
}

}  // namespace Frelk
