/*
 * Carries out UI overlay work on the host's rendering API: PrepareUiOverlay sets the state of the
 * pass, CreateUiTexture fills textures, and both public draw calls end in Draw. Draw picks a
 * shader through ResolveShader, which creates each program on first need and keeps it in a member.
 * PrepareUiOverlay has to succeed before a frame's draws, because Draw sets no viewport, scissor,
 * depth, culling or blending state itself. Texture unit 0 is used throughout, and texture id 0
 * stands for "no texture".
 */
#include "game/ui/render/RastelUiRenderBackend.h"

#include <array>
#include <vector>

#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "runtime/guest/common/ErrorText.h"

namespace wexor::ui {

namespace {

using WexorNativeGame::Fail;

// Linear, clamp to edge, LOD 0: UI art is drawn at its own scale and must not bleed across its border.
Frelk::RendererDuomar::NativeSamplerState UiSampler() {
    Frelk::RendererDuomar::NativeSamplerState sampler;
    sampler.min_filter = 1;
    sampler.mag_filter = 1;
    sampler.wrap_s = 0;
    sampler.wrap_t = 0;
    sampler.lod_bias = 0.0f;
    sampler.max_level = 0;
    return sampler;
}

constexpr const char* kSamplerRefused = "renderer does not support the native UI sampler contract";

}  // namespace

// The cast goes sideways from the API interface to the title interface of the same object. It
// gives null when the object does not implement the latter, and PrepareUiOverlay then skips that
// step and draws with the target that is already current.
RastelUiRenderBackend::RastelUiRenderBackend(Frelk::GfxRenderingAPI& api)
    : mApi(&api), mTitle(dynamic_cast<Frelk::Wexor::TitleRenderBackend*>(&api)) {}

bool RastelUiRenderBackend::PrepareUiOverlay(const Wexor::Renderer::UiOverlayViewport& viewport, std::string* error) {
    // The overlay pass comes first, so on failure none of the viewport and state calls below have
    // run.
    if (mTitle != nullptr && !mTitle->PrepareOverlay(error)) {
        return false;
    }
    const int x = static_cast<int>(viewport.x);
    const int y = static_cast<int>(viewport.y);
    const int width = static_cast<int>(viewport.width);
    const int height = static_cast<int>(viewport.height);
    // Viewport and scissor get the same rectangle, so primitives reaching past the canvas are cut
    // at its edge.
    mApi->SetViewport(x, y, width, height);
    mApi->SetScissor(x, y, width, height);
    mApi->SetDepthTestAndMask(false, false);
    mApi->SetZmodeDecal(false);
    mApi->SetNativeCullMode(Frelk::RendererDuomar::NativeCullMode::None);
    mApi->SetUseAlpha(true);
    return true;
}

bool RastelUiRenderBackend::IsUiFramebufferYInverted() const {
    return mApi->GetClipParameters().invert_y;
}

bool RastelUiRenderBackend::SelectUiSampler(std::string* error) {
    if (!mApi->SetNativeSamplerParameters(0, UiSampler())) {
        Fail(error, kSamplerRefused);
        return false;
    }
    return true;
}

std::uint32_t RastelUiRenderBackend::CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                                     std::uint16_t height, std::string* error) {
    // The cast widens the product before multiplying; two 16-bit sizes would otherwise be
    // multiplied as int and could overflow. A 16 × 8 texture needs exactly 16 * 8 * 4 = 512 bytes,
    // and a longer payload is refused just like a shorter one.
    if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        Fail(error, "UI texture upload payload is invalid");
        return 0;
    }
    const std::uint32_t id = mApi->NewTexture();
    // The sampler and upload calls take no texture id, so the new texture must be selected on unit
    // 0 before them.
    mApi->SelectTexture(0, id);
    if (!SelectUiSampler(error)) {
        // The caller only learns of the failure through the 0, so the new texture has to be
        // deleted here or its id would be lost.
        mApi->DeleteTexture(id);
        return 0;
    }
    mApi->UploadTexture(rgba.data(), width, height);
    return id;
}

void RastelUiRenderBackend::DeleteUiTexture(std::uint32_t id) {
    if (id != 0) {
        mApi->DeleteTexture(id);
    }
}

bool RastelUiRenderBackend::DrawUiTriangles(std::span<const Wexor::Renderer::UiOverlayVertex> vertices,
                                            std::uint32_t textureId, std::string* error) {
    return Draw(vertices, textureId, false, error);
}

bool RastelUiRenderBackend::DrawUiTrianglesSaturated(std::span<const Wexor::Renderer::UiOverlayVertex> vertices,
                                                     std::uint32_t textureId, std::string* error) {
    // Without a texture nothing can exceed the vertex colour, so the ordinary solid program serves.
    return Draw(vertices, textureId, textureId != 0, error);
}

// The reference names the member that caches the chosen program, so assigning to it fills the
// cache. Saturated is only passed together with a texture, and that variant shares the first word
// with the textured one; its second word is 1 | 0x1FFFC0000 = 0x1FFFC0001. After a failure the
// slot stays null, so the next draw tries again.
Frelk::ShaderProgram* RastelUiRenderBackend::ResolveShader(bool textured, bool saturated, std::string* error) {
    Frelk::ShaderProgram*& slot = saturated ? mSaturatedShader : (textured ? mTexturedShader : mSolidShader);
    if (slot == nullptr) {
        const std::uint64_t id0 = textured ? OrbinUiTexturedShaderId0() : OrbinUiSolidShaderId0();
        const std::uint64_t id1 = OrbinUiShaderId1() | (saturated ? kOrbinUiSaturatedShaderBits : 0);
        // A program the API already holds under these two words is reused before a new one is
        // made.
        slot = mApi->LookupShader(id0, id1);
        if (slot == nullptr) {
            slot = mApi->CreateAndLoadNewShader(id0, id1);
        }
        if (slot == nullptr) {
            Fail(error, "renderer could not create the UI shader");
            return nullptr;
        }
    }
    return slot;
}

bool RastelUiRenderBackend::Draw(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId,
                                 bool saturated, std::string* error) {
    // Six vertices make two triangles; seven, or none, are refused before any state is touched.
    if (vertices.empty() || vertices.size() % 3 != 0) {
        Fail(error, "UI draw has an invalid triangle list");
        return false;
    }
    const bool textured = textureId != 0;
    if (textured) {
        mApi->SelectTexture(0, textureId);
        // Set again for each textured draw, so the result does not depend on sampler state left on
        // unit 0 by other drawing.
        if (!SelectUiSampler(error)) {
            return false;
        }
    }
    Frelk::ShaderProgram* shader = ResolveShader(textured, saturated, error);
    if (shader == nullptr) {
        return false;
    }
    mApi->LoadShader(shader);
    static constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mApi->SetWexorNativeTransform(kIdentity.data());
    std::vector<float> buffer;
    // A vertex takes four position floats, two texture coordinates if textured, and four colour
    // floats. Six textured vertices therefore give 60 floats and two triangles. The order must
    // match the inputs of the chosen shader.
    buffer.reserve(vertices.size() * (textured ? 10 : 8));
    for (const Wexor::Renderer::UiOverlayVertex& v : vertices) {
        buffer.insert(buffer.end(), {v.x, v.y, 0.0f, 1.0f});
        if (textured) {
            buffer.insert(buffer.end(), {v.u, v.v});
        }
        buffer.insert(buffer.end(), {v.r, v.g, v.b, v.a});
    }
    mApi->DrawTriangles(buffer.data(), buffer.size(), vertices.size() / 3);
    return true;
}

}  // namespace wexor::ui
