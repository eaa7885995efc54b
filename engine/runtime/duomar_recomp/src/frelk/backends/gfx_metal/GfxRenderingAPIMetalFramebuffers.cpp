// Framebuffers: colour and depth storage per sample count, the per-frame command buffer and render encoder,
// clears, copies and MSAA resolves. Every operation that replaces an encoder forgets what was bound on the
// old one, so the next draw binds everything again.

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"

namespace Frelk {

// The returned id is the index in framebuffers, so entries must keep their place. The new
// framebuffer has a sampler but no storage; UpdateFramebufferParameters has to give it some before
// it can be drawn to. Growing the lists may move their elements, so don't hold references to them
// across this call.
int GfxRenderingAPIMetal::CreateFramebuffer() {
    FramebufferMetal fb;
    fb.texture_id = NewTexture();
    MakeSampler(textures[fb.texture_id], true, 0, 0);
    framebuffers.push_back(fb);
    return static_cast<int>(framebuffers.size() - 1);
}

void GfxRenderingAPIMetal::UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height,
                                                       unsigned int msaa_level, bool, bool render_target,
                                                       bool has_depth_buffer, bool can_extract_depth) {
    if (!ValidFramebuffer(fb_id)) {
        return;
    }
    // The screen gets no storage here: only the layer's drawable size follows the renderer's
    // output.
    if (fb_id == 0) {
        device->SetLayerDrawableSize(layer, device->RendererOutputSize(renderer));
        return;
    }
    // Metal refuses a texture with a zero extent, so an empty size becomes 1 by 1.
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    TextureDataMetal& texture = textures[fb.texture_id];
    const std::uint32_t samples = MetalSampleCount(msaa_level, msaa_supported);
    const bool multisampled = samples >= 2;

    // Worked out before the colour part stores the new width and height, because the depth part
    // below needs the same answer.
    const bool changed = texture.width != width || texture.height != height || fb.msaa_level != samples;
    // Whether a pass descriptor exists tells whether the current storage was made as a render
    // target, so a switch of that role rebuilds the textures even at the same size.
    if (changed || render_target != fb.render_pass_descriptor.has_value()) {
        if (texture.texture) {
            device->Release(texture.texture);
        }
        if (texture.msaa_texture) {
            device->Release(texture.msaa_texture);
        }
        MetalTextureDescriptor color;
        color.format = srgb_mode ? MetalPixelFormat::BGRA8Unorm_sRGB : MetalPixelFormat::BGRA8Unorm;
        color.width = width;
        color.height = height;
        // The texture can be read by shaders in either case; drawing into it is added only for
        // render targets.
        color.usage =
            kMetalTextureUsageShaderRead | (render_target ? std::uint32_t{kMetalTextureUsageRenderTarget} : 0u);
        texture.texture = device->NewTexture(color);
        texture.msaa_texture = {};
        if (multisampled) {
            MetalTextureDescriptor msaa = color;
            msaa.type = MetalTextureType::Type2DMultisample;
            msaa.sample_count = samples;
            // The multisampled texture is used by the GPU alone. What others read is the
            // single-sample texture it resolves into.
            msaa.storage = MetalStorageMode::Private;
            msaa.usage = render_target ? kMetalTextureUsageRenderTarget : kMetalTextureUsageNone;
            texture.msaa_texture = device->NewTexture(msaa);
        }
        if (render_target) {
            MetalRenderPass pass;
            // Load keeps the picture when an encoder is reopened in mid-frame. The multisampled
            // store action keeps the samples as well as resolving them, so that a later encoder
            // has something to load.
            pass.color =
                multisampled
                    ? MetalColorAttachment{texture.msaa_texture, texture.texture, MetalLoadAction::Load,
                                           MetalStoreAction::StoreAndMultisampleResolve}
                    : MetalColorAttachment{texture.texture, {}, MetalLoadAction::Load, MetalStoreAction::Store};
            fb.render_pass_descriptor = pass;
        } else {
            fb.render_pass_descriptor.reset();
        }
        texture.width = width;
        texture.height = height;
    }

    if (has_depth_buffer) {
        if (changed || !fb.has_depth_buffer || static_cast<bool>(fb.depth_texture) != can_extract_depth) {
            for (MetalTexture* depth : {&fb.depth_texture, &fb.msaa_depth_texture}) {
                if (*depth) {
                    device->Release(*depth);
                }
                *depth = {};
            }
            // The single-sample depth texture is made in both cases: it is the attachment itself
            // without multisampling, and the resolve target with it.
            fb.depth_texture = NewDepthTexture(width, height, 1);
            if (multisampled) {
                fb.msaa_depth_texture = NewDepthTexture(width, height, samples);
            }
        }
        // Set on every call, because a rebuilt colour part replaces the whole descriptor and loses
        // the depth attachment with it. The 1.0 is the depth that ClearFramebuffer clears to, the
        // far end of the range.
        if (fb.render_pass_descriptor) {
            fb.render_pass_descriptor->depth =
                multisampled
                    ? MetalDepthAttachment{fb.msaa_depth_texture, fb.depth_texture, MetalLoadAction::Load,
                                           MetalStoreAction::MultisampleResolve, 1.0}
                    : MetalDepthAttachment{fb.depth_texture, {}, MetalLoadAction::Load, MetalStoreAction::Store, 1.0};
        }
    } else if (fb.render_pass_descriptor) {
        fb.render_pass_descriptor->depth.reset();
    }
    fb.render_target = render_target;
    fb.has_depth_buffer = has_depth_buffer;
    fb.msaa_level = samples;
}

// Makes the framebuffer current for the viewport, scissor, clear and draw calls that follow.
// Coming back to one within a frame continues on its existing encoder, so its bound state and
// earlier draws are kept.
void GfxRenderingAPIMetal::StartDrawToFramebuffer(int fb_id, float noise_scale) {
    if (!ValidFramebuffer(fb_id)) {
        return;
    }
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    current_framebuffer_height = static_cast<int>(textures[fb.texture_id].height);
    current_framebuffer = fb_id;
    drawn_framebuffers.insert(fb_id);
    if (fb.render_target && fb.render_pass_descriptor && (!fb.command_buffer || !fb.command_encoder)) {
        if (!fb.command_buffer) {
            fb.command_buffer = device->NewCommandBuffer(fb.readback_mode ? readback_command_queue : command_queue);
            device->SetLabel(fb.command_buffer, fmt::format("FrameBuffer {} Command Buffer", fb_id));
            if (!fb.readback_mode) {
                // Enqueue reserves the place in the queue now, so the GPU runs these buffers in
                // the order they were first started, although EndFrame commits by id. If
                // framebuffer 2 starts before 1, it also runs first. Readback buffers take their
                // place on commit.
                device->Enqueue(fb.command_buffer);
            }
        }
        fb.command_encoder = device->NewRenderEncoder(fb.command_buffer, *fb.render_pass_descriptor,
                                                      fmt::format("FrameBuffer {} Command Encoder", fb_id));
        // Depths outside the range are clamped instead of clipping the triangle away. This is
        // encoder state, so ReopenEncoder has to set it again.
        device->SetDepthClipMode(fb.command_encoder, MetalDepthClipMode::Clamp);
        fb.has_ended_encoding = false;
        ForgetEncoderState(fb);
    }
    // Zero keeps the previous scale and avoids the division; 2 is stored as 0.5.
    if (noise_scale != 0.0f) {
        frame_uniforms.noise_scale = 1.0f / noise_scale;
    }
    if (frame_uniform_buffer) {
        std::memcpy(device->Contents(frame_uniform_buffer), &frame_uniforms, sizeof(frame_uniforms));
    }
}

// Callers must have ended the old encoder and checked that the command buffer and descriptor
// exist. Viewport and scissor are sent again from the stored values, while the other state waits
// for the next draw. label_format needs one placeholder, for the id.
void GfxRenderingAPIMetal::ReopenEncoder(int fb_id, const char* label_format) {
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    fb.command_encoder = device->NewRenderEncoder(fb.command_buffer, *fb.render_pass_descriptor,
                                                  fmt::format(fmt::runtime(label_format), fb_id));
    device->SetDepthClipMode(fb.command_encoder, MetalDepthClipMode::Clamp);
    device->SetViewport(fb.command_encoder, fb.viewport);
    device->SetScissorRect(fb.command_encoder, fb.scissor_rect);
    fb.has_ended_encoding = false;
    ForgetEncoderState(fb);
}

// Metal clears a target as a pass begins, so a clear in mid-frame ends the encoder and opens
// another with the Clear action. It covers the whole target whatever the scissor is, and a part
// not asked for keeps its normal load action.
void GfxRenderingAPIMetal::ClearFramebuffer(bool color, bool depth) {
    if ((!color && !depth) || !ValidFramebuffer(current_framebuffer)) {
        return;
    }
    FramebufferMetal& fb = framebuffers[static_cast<std::size_t>(current_framebuffer)];
    if (!fb.command_buffer || !fb.render_pass_descriptor) {
        return;
    }
    if (fb.command_encoder && !fb.has_ended_encoding) {
        device->EndEncoding(fb.command_encoder);
    }
    MetalRenderPass& pass = *fb.render_pass_descriptor;
    const MetalLoadAction color_load = pass.color.load;
    if (color) {
        pass.color.load = MetalLoadAction::Clear;
    }
    std::optional<MetalLoadAction> depth_load;
    if (depth && fb.has_depth_buffer && pass.depth) {
        depth_load = pass.depth->load;
        pass.depth->load = MetalLoadAction::Clear;
    }
    ReopenEncoder(current_framebuffer, "FrameBuffer {} Command Encoder After Clear");
    // The encoder took its actions from the descriptor when it was made, so restoring them now
    // doesn't undo this clear. Left at Clear, every later encoder would wipe the picture.
    pass.color.load = color_load;
    if (depth_load) {
        pass.depth->load = *depth_load;
    }
}

// Copies without scaling: the size comes from the source rectangle and the last two arguments are
// ignored. The copy is recorded in the source's command buffer, so it sees what was drawn there so
// far, and nothing is copied if the source was not started this frame.
void GfxRenderingAPIMetal::CopyFramebuffer(int fb_dst_id, int fb_src_id, int src_x0, int src_y0, int src_x1, int src_y1,
                                           int dst_x0, int dst_y0, int, int) {
    if (!ValidFramebuffer(fb_dst_id) || !ValidFramebuffer(fb_src_id)) {
        return;
    }
    FramebufferMetal& src = framebuffers[static_cast<std::size_t>(fb_src_id)];
    const TextureDataMetal& source = textures[src.texture_id];
    const TextureDataMetal& destination = textures[framebuffers[static_cast<std::size_t>(fb_dst_id)].texture_id];
    if (!src.command_buffer || !source.texture || !destination.texture) {
        return;
    }
    // Metal stops the process on a copy outside either texture: such a copy is skipped.
    const auto inside = [](int origin, int extent, std::uint32_t limit) {
        // The 64-bit sum can't overflow on large ints. Origin 600 with extent 100 is refused at a
        // limit of 640, as is an empty or reversed rectangle.
        return origin >= 0 && extent > 0 && static_cast<std::int64_t>(origin) + extent <= limit;
    };
    const int width = src_x1 - src_x0;
    const int height = src_y1 - src_y0;
    const MetalSize source_size = device->TextureSize(source.texture);
    const MetalSize destination_size = device->TextureSize(destination.texture);
    if (!inside(src_x0, width, source_size.width) || !inside(src_y0, height, source_size.height) ||
        !inside(dst_x0, width, destination_size.width) || !inside(dst_y0, height, destination_size.height)) {
        spdlog::warn(
            "Metal backend: copy of {}x{} from framebuffer {} at ({}, {}) to {} at ({}, {}) leaves a "
            "texture; skipped",
            width, height, fb_src_id, src_x0, src_y0, fb_dst_id, dst_x0, dst_y0);
        return;
    }
    // A command buffer allows one open encoder at a time, so rendering has to end before the blit
    // begins.
    if (src.command_encoder && !src.has_ended_encoding) {
        device->EndEncoding(src.command_encoder);
    }
    const MetalBlitEncoder blit = device->NewBlitEncoder(src.command_buffer, "Copy Framebuffer Encoder");
    device->CopyTextureRegion(
        blit, source.texture, {static_cast<std::uint32_t>(src_x0), static_cast<std::uint32_t>(src_y0)},
        {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, destination.texture,
        {static_cast<std::uint32_t>(dst_x0), static_cast<std::uint32_t>(dst_y0)});
    device->EndEncoding(blit);
    // Without a descriptor no render encoder can follow. The empty handle and the flag keep later
    // calls from ending or using the old one.
    if (!src.render_pass_descriptor) {
        src.command_encoder = {};
        src.has_ended_encoding = true;
        return;
    }
    MetalRenderPass& pass = *src.render_pass_descriptor;
    const MetalLoadAction color_load = pass.color.load;
    // Drawing goes on over the existing picture after the copy, so both parts must load whatever
    // the descriptor says; the earlier actions are put back afterwards.
    pass.color.load = MetalLoadAction::Load;
    std::optional<MetalLoadAction> depth_load;
    if (src.has_depth_buffer && pass.depth) {
        depth_load = pass.depth->load;
        pass.depth->load = MetalLoadAction::Load;
    }
    ReopenEncoder(fb_src_id, "FrameBuffer {} Command Encoder After Copy");
    pass.color.load = color_load;
    if (depth_load) {
        pass.depth->load = *depth_load;
    }
}

// Copies whole textures and resolves nothing itself: a multisampled source was already resolved
// into its single-sample texture by the pass's store action. Source and target must therefore have
// the same size, or the call does nothing.
void GfxRenderingAPIMetal::ResolveMSAAColorBuffer(int fb_id_target, int fb_id_source) {
    if (!ValidFramebuffer(fb_id_target) || !ValidFramebuffer(fb_id_source)) {
        return;
    }
    FramebufferMetal& src = framebuffers[static_cast<std::size_t>(fb_id_source)];
    FramebufferMetal& dst = framebuffers[static_cast<std::size_t>(fb_id_target)];
    const MetalTexture source = textures[src.texture_id].texture;
    // Texture 0 belongs to the screen, whose picture goes straight to the drawable when there is
    // one.
    const MetalTexture destination = dst.texture_id == 0 && current_drawable ? device->DrawableTexture(current_drawable)
                                                                             : textures[dst.texture_id].texture;
    if (!source || !destination || !(device->TextureSize(source) == device->TextureSize(destination))) {
        return;
    }
    if (fb_id_target != 0) {
        if (!src.command_buffer) {
            return;
        }
        if (src.command_encoder && !src.has_ended_encoding) {
            device->EndEncoding(src.command_encoder);
        }
        // Rendering on the source stops here. The flag keeps EndFrame from ending the encoder a
        // second time and makes DrawTriangles skip until a clear or framebuffer copy opens a new
        // one.
        src.has_ended_encoding = true;
        const MetalBlitEncoder blit = device->NewBlitEncoder(src.command_buffer, "MSAA Copy Encoder");
        device->CopyTexture(blit, source, destination);
        device->EndEncoding(blit);
        return;
    }
    if (!dst.command_buffer || !dst.render_pass_descriptor) {
        return;
    }
    if (dst.command_encoder && !dst.has_ended_encoding) {
        device->EndEncoding(dst.command_encoder);
    }
    // For the screen, the copy goes into the screen's own command buffer, so it is ordered with
    // the draws made there before and after it.
    const MetalBlitEncoder blit = device->NewBlitEncoder(dst.command_buffer, "MSAA Copy Encoder");
    device->CopyTexture(blit, source, destination);
    device->EndEncoding(blit);
    // The reopened pass must load the copied picture, so that what is drawn next lands on top of
    // it. Unlike in the clear and copy methods, this action stays in the descriptor.
    dst.render_pass_descriptor->color.load = MetalLoadAction::Load;
    ReopenEncoder(0, "FrameBuffer {} Command Encoder After MSAA Resolve");
}

}  // namespace Frelk
