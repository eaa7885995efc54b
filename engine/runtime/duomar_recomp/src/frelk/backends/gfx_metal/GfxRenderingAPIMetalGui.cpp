// The GUI host's side of the Metal backend: the screen framebuffer over this frame's drawable and Dear ImGui's
// Metal frames on it.

#include <imgui.h>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"

namespace Frelk {

// Points the screen framebuffer, entry 0, at the frame's drawable and hands that target to ImGui.
// NewFrame has to run first: it stores the drawable's texture, fits the depth texture to it and
// builds the render pass that SetupFloatingFrame later edits. RenderDrawData then submits ImGui's
// draw lists through the screen's command buffer and encoder, which must already exist by that
// point. Without a device or any framebuffer these steps do nothing.
MetalTexture GfxRenderingAPIMetal::NewDepthTexture(std::uint32_t width, std::uint32_t height, std::uint32_t samples) {
    MetalTextureDescriptor descriptor;
    descriptor.type = samples > 1 ? MetalTextureType::Type2DMultisample : MetalTextureType::Type2D;
    descriptor.format = MetalPixelFormat::Depth32Float;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.sample_count = samples;
    descriptor.storage = MetalStorageMode::Private;
    descriptor.usage = kMetalTextureUsageShaderRead | kMetalTextureUsageRenderTarget;
    return device->NewTexture(descriptor);
}

void GfxRenderingAPIMetal::NewFrame() {
    if (framebuffers.empty() || !has_device) {
        return;
    }
    const MetalSize size = device->RendererOutputSize(renderer);
    current_drawable = device->NextDrawable(layer);
    FramebufferMetal& screen = framebuffers[0];
    TextureDataMetal& screen_texture = textures[screen.texture_id];
    screen_texture.texture = current_drawable ? device->DrawableTexture(current_drawable) : MetalTexture{};
    screen_texture.width = size.width;
    screen_texture.height = size.height;

    MetalRenderPass pass;
    // Load keeps what the texture already holds when an encoder starts on this pass; Clear would
    // wipe earlier drawing.
    pass.color = {screen_texture.texture, {}, MetalLoadAction::Load, MetalStoreAction::Store};
    // The depth attachment must match the colour attachment in size, so a resize from 1280x720 to
    // 1920x1080 replaces it, while frames of unchanged size reuse it.
    if (!screen.depth_texture || !(device->TextureSize(screen.depth_texture) == size)) {
        if (screen.depth_texture) {
            device->Release(screen.depth_texture);
        }
        screen.depth_texture = NewDepthTexture(size.width, size.height, 1);
    }
    pass.depth = MetalDepthAttachment{screen.depth_texture, {}, MetalLoadAction::Load, MetalStoreAction::Store, 1.0};
    screen.render_pass_descriptor = pass;
    screen.render_target = true;
    screen.has_depth_buffer = true;
    device->ImGuiNewFrame(*screen.render_pass_descriptor);
}

void GfxRenderingAPIMetal::SetupFloatingFrame() {
    if (framebuffers.empty() || !framebuffers[0].render_pass_descriptor || !has_device) {
        return;
    }
    // Drops depth from the stored pass itself, so later users of the descriptor also see colour
    // alone until NewFrame rebuilds it. The depth texture stays allocated for the next frame.
    framebuffers[0].render_pass_descriptor->depth.reset();
    device->ImGuiNewFrame(*framebuffers[0].render_pass_descriptor);
}

void GfxRenderingAPIMetal::RenderDrawData(ImDrawData* data) {
    if (data == nullptr || framebuffers.empty() || !has_device) {
        return;
    }
    const FramebufferMetal& screen = framebuffers[0];
    const MetalTexture screen_texture = textures[screen.texture_id].texture;
    if (!screen_texture || !screen.command_buffer || !screen.command_encoder) {
        return;
    }
    const MetalSize size = device->TextureSize(screen_texture);
    // Truncated like the ImGui renderer does; a negative or non-finite size matches no drawable.
    const auto pixels = [](float extent, float scale) {
        // 853.5 points at scale 1.5 give 1280.25, hence 1280 pixels. NaN fails both comparisons
        // and yields 0, and the upper bound is 2^32, past which the cast would be undefined.
        const float value = extent * scale;
        return value >= 1.0f && value < 4294967296.0f ? static_cast<std::uint32_t>(value) : 0u;
    };
    const std::uint32_t width = pixels(data->DisplaySize.x, data->FramebufferScale.x);
    const std::uint32_t height = pixels(data->DisplaySize.y, data->FramebufferScale.y);
    if (size.width != width || size.height != height) {
        return;
    }
    device->ImGuiRenderDrawData(data, screen.command_buffer, screen.command_encoder);
}

}  // namespace Frelk
