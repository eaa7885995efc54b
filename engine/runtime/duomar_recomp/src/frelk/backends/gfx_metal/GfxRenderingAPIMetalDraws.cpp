// Fixed-function state and triangle draws. Each framebuffer's encoder remembers what it last had bound, so a
// run of draws with one state costs the vertex copy, the buffer offset and the draw.

#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "frelk/host/EngineValues.h"

namespace Frelk {

// Only stores the pair; DrawTriangles compares it with what the encoder last had and sends it if
// needed. Calls between two draws therefore cost no Metal work, and the last one wins.
void GfxRenderingAPIMetal::SetDepthTestAndMask(bool test, bool mask) {
    depth_test = test;
    depth_mask = mask;
}

void GfxRenderingAPIMetal::SetZmodeDecal(bool decal) {
    zmode_decal = decal;
}

// Raises the flag even when the depth is unchanged, so the next draw that goes through sends the
// uniforms again.
void GfxRenderingAPIMetal::SetCurrentPrimDepth(float depth) {
    current_prim_depth = depth;
    prim_depth_changed = true;
}

void GfxRenderingAPIMetal::SetUseAlpha(bool) {}

// Callers count y from the bottom, Metal from the top. In a framebuffer 720 high, y 20 with height
// 100 becomes a top of 600. The result is stored even without an encoder, because ReopenEncoder
// applies it to later ones.
void GfxRenderingAPIMetal::SetViewport(int x, int y, int width, int height) {
    if (!ValidFramebuffer(current_framebuffer)) {
        return;
    }
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(current_framebuffer)];
    // Uses the height that StartDrawToFramebuffer recorded, so that call has to come first for
    // this framebuffer.
    fb.viewport = {static_cast<double>(x),
                   static_cast<double>(current_framebuffer_height - y - height),
                   static_cast<double>(width),
                   static_cast<double>(height),
                   0.0,
                   1.0};
    if (fb.command_encoder) {
        device->SetViewport(fb.command_encoder, fb.viewport);
    }
}

void GfxRenderingAPIMetal::SetScissor(int x, int y, int width, int height) {
    if (!ValidFramebuffer(current_framebuffer)) {
        return;
    }
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(current_framebuffer)];
    const TextureDataMetal& texture = textures[fb.texture_id];
    // Clamps as a signed 64-bit value before the conversion to unsigned; a negative coordinate
    // would otherwise turn into a huge one.
    const auto clamp = [](std::int64_t value, std::uint32_t limit) {
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(value, 0, limit));
    };
    // Metal refuses a rectangle that reaches past its target, so the extent is also kept inside from the
    // clamped origin.
    const std::uint64_t left = clamp(x, texture.width);
    const std::uint64_t top = clamp(std::int64_t{current_framebuffer_height} - y - height, texture.height);
    // The space left of the clamped origin bounds the extent: on a target 640 wide, x 600 with
    // width 100 gives a width of 40.
    fb.scissor_rect = {left, top, std::min(clamp(width, texture.width), texture.width - left),
                       std::min(clamp(height, texture.height), texture.height - top)};
    if (fb.command_encoder) {
        device->SetScissorRect(fb.command_encoder, fb.scissor_rect);
    }
}

// Needs an open encoder from StartDrawToFramebuffer and a current program, and otherwise draws
// nothing. buffer_length counts floats, not bytes. All reasons to skip are checked before the
// encoder or the vertex buffer is touched, so a skipped draw leaves no half-set state.
void GfxRenderingAPIMetal::DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) {
    if (!ValidFramebuffer(current_framebuffer)) {
        return;
    }
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(current_framebuffer)];
    ShaderProgramMetal* program = current_shader_program;
    if (!fb.command_encoder || fb.has_ended_encoding || program == nullptr) {
        return;
    }
    const std::size_t bytes = std::size_t{buffer_length} * sizeof(float);
    const MetalBuffer vertices = vertex_buffers[frame_index];
    // The inner min keeps the unsigned subtraction from wrapping. A draw may fill the remaining
    // space exactly; one byte more and it is skipped.
    if (!vertices || bytes > kMetalVertexBufferBytes - std::min(vertex_offset, kMetalVertexBufferBytes)) {
        if (!oversized_draw_logged) {
            spdlog::warn(
                "Metal backend: a draw of {} bytes of vertices does not fit the {} bytes left of this "
                "frame's vertex buffer; skipped",
                bytes, kMetalVertexBufferBytes - std::min(vertex_offset, kMetalVertexBufferBytes));
            oversized_draw_logged = true;
        }
        return;
    }
    // Pipelines are indexed by sample count, because Metal requires a pipeline's count to match
    // that of the pass it draws in.
    const MetalRenderPipeline pipeline = program->pipeline_states[std::min<std::uint32_t>(fb.msaa_level, 8)];
    if (!pipeline) {
        // The flag sits on the program and is not reset per frame, so a program drawn many times
        // reports the missing pipeline once.
        if (!program->skipped_draw_logged) {
            spdlog::error("Metal backend: program {:#x}/{:#x} has no pipeline for {} samples; its draws are skipped",
                          program->shader_id0, program->shader_id1, fb.msaa_level);
            program->skipped_draw_logged = true;
        }
        return;
    }
    const MetalRenderEncoder encoder = fb.command_encoder;
    const MetalAutoreleasePool pool = device->PushAutoreleasePool();

    // The compare function depends on the decal mode too, so a decal switch under one depth pair counts.
    const auto test = static_cast<std::int8_t>(depth_test);
    const auto mask = static_cast<std::int8_t>(depth_mask);
    const auto decal = static_cast<std::uint8_t>(zmode_decal);
    // The decal mode matters here only with the depth test on, since the compare function is
    // Always without it. This check must stay ahead of the decal block below, which overwrites
    // last_zmode_decal and would hide the change.
    if (fb.last_depth_test != test || fb.last_depth_mask != mask || (depth_test && fb.last_zmode_decal != decal)) {
        fb.last_depth_test = test;
        fb.last_depth_mask = mask;
        MetalDepthStencilDescriptor descriptor;
        descriptor.depth_write = depth_mask;
        // LessEqual lets a decal pass at exactly the depth of the surface it lies on, where Less
        // would reject it.
        descriptor.compare = !depth_test   ? MetalCompareFunction::Always
                             : zmode_decal ? MetalCompareFunction::LessEqual
                                           : MetalCompareFunction::Less;
        // States are made once per descriptor and reused. Two write settings and three compare
        // functions allow at most six different descriptors here, so a linear search is enough.
        const auto cached = std::find_if(depth_stencil_states.begin(), depth_stencil_states.end(),
                                         [&](const auto& entry) { return entry.first == descriptor; });
        MetalDepthStencilState state;
        if (cached != depth_stencil_states.end()) {
            state = cached->second;
        } else {
            state = device->NewDepthStencilState(descriptor);
            depth_stencil_states.emplace_back(descriptor, state);
        }
        device->SetDepthStencilState(encoder, state);
    }
    // Fill mode, culling and winding never vary, but a new encoder needs them too. The reset value
    // of 255 sends the first draw on each encoder through here.
    if (fb.last_zmode_decal != decal) {
        fb.last_zmode_decal = decal;
        device->SetTriangleFillMode(encoder, MetalTriangleFillMode::Fill);
        device->SetCullMode(encoder, MetalCullMode::None);
        device->SetFrontFacingWinding(encoder, MetalWinding::CounterClockwise);
        // A negative slope moves decals towards the viewer, as smaller depths win the compare. The
        // setting is read only on this path, so a change to it shows at the next decal switch or
        // new encoder.
        const float slope =
            zmode_decal ? MetalDecalSlopeScale(EngineCVarInteger(".ZFightingMode", 0), current_framebuffer_height)
                        : 0.0f;
        device->SetDepthBias(encoder, 0.0f, slope, 0.0f);
    }

    std::memcpy(static_cast<unsigned char*>(device->Contents(vertices)) + vertex_offset, buffer, bytes);
    // The buffer is bound once per encoder and later draws move only its offset. That offset stays
    // a multiple of four bytes, because vertex data is counted in whole floats.
    if (!fb.has_bound_vertex_buffer) {
        device->SetVertexBuffer(encoder, vertices, 0, 0);
        fb.has_bound_vertex_buffer = true;
    }
    device->SetVertexBufferOffset(encoder, vertex_offset, 0);
    if (!fb.has_bound_fragment_buffer) {
        device->SetFragmentBuffer(encoder, frame_uniform_buffer, 0, 0);
        fb.has_bound_fragment_buffer = true;
    }

    // Fixes the slot order: 0 and 1 are the textures, 2 and 3 the masks, 4 and 5 the blend
    // textures. current_texture_ids and the filtering uniforms use the same numbering.
    const bool used[kMetalTextureSlots] = {program->used_textures[0], program->used_textures[1],
                                           program->used_masks[0],    program->used_masks[1],
                                           program->used_blend[0],    program->used_blend[1]};
    bool filtering_changed = false;
    for (int slot = 0; slot < kMetalTextureSlots; ++slot) {
        const std::uint32_t id = current_texture_ids[slot];
        const TextureDataMetal* texture = ValidTexture(id) ? &textures[id] : nullptr;
        // A slot the program doesn't use, or whose id is not valid, keeps its earlier binding.
        if (used[slot] && texture != nullptr) {
            if (!(fb.last_bound_textures[slot] == texture->texture)) {
                device->SetFragmentTexture(encoder, texture->texture, static_cast<std::uint32_t>(slot));
                fb.last_bound_textures[slot] = texture->texture;
            }
            // Checked apart from the texture: a new sampler on the same texture must reach the encoder too.
            if (!(fb.last_bound_samplers[slot] == texture->sampler)) {
                device->SetFragmentSamplerState(encoder, texture->sampler, static_cast<std::uint32_t>(slot));
                fb.last_bound_samplers[slot] = texture->sampler;
            }
        }
        // The filtering values are compared for all slots, used or not, and an invalid texture
        // counts as 0. In the other filter modes they stay as they were.
        if (texture_filter == FilteringMode::ThreePoint) {
            const auto filtering = static_cast<std::int32_t>(texture != nullptr ? texture->filtering : 0);
            filtering_changed |= draw_uniforms.filtering[slot] != filtering;
            draw_uniforms.filtering[slot] = filtering;
        }
    }
    // SetFragmentBytes copies the struct into the encoder, so draw_uniforms can be changed for the
    // next draw without affecting this one. A new encoder has no copy yet, which
    // has_sent_draw_uniforms records.
    if (filtering_changed || prim_depth_changed || !fb.has_sent_draw_uniforms) {
        draw_uniforms.prim_depth = current_prim_depth;
        device->SetFragmentBytes(encoder, &draw_uniforms, sizeof(draw_uniforms), 1);
        prim_depth_changed = false;
        fb.has_sent_draw_uniforms = true;
    }
    // Comparing the program alone is enough while the framebuffer keeps its sample count for the
    // life of the encoder.
    if (fb.last_shader_program != program) {
        device->SetRenderPipelineState(encoder, pipeline);
        fb.last_shader_program = program;
    }
    // Starts at vertex 0 because the buffer offset already points at this draw's data. Ten
    // triangles draw 30 vertices.
    device->DrawPrimitives(encoder, MetalPrimitiveType::Triangle, 0, std::size_t{triangle_count} * 3);
    // Advances only after a draw was recorded, so the next draw's vertices follow directly and
    // skipped draws use no space.
    vertex_offset += bytes;
    device->PopAutoreleasePool(pool);
}

}  // namespace Frelk
