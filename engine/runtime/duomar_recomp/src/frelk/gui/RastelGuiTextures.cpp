// The renderer GUI's named textures: uploads through the frame host's rendering API and the table of
// renderer texture ids and sizes the GUI draws them by.

#include <spdlog/spdlog.h>

#include <exception>
#include <optional>

#include "frelk/gui/GuiTextureConversion.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/resource/Texture.h"
#include "vuri/Context.h"
#include "vuri/resource/ResourceInitData.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/type/GuiTexture.h"
#include "vuri/utils/StringHelper.h"

namespace Frelk {

namespace {

// Gives null for a missing context, a missing resource manager and a load that throws, so callers
// test one result. The path is escaped before it reaches the log because it may hold characters
// that would garble the line.
std::shared_ptr<Vuri::IResource> LoadResource(const std::string& path,
                                              std::shared_ptr<Vuri::ResourceInitData> initData = nullptr) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const auto resources = context != nullptr ? context->GetResourceManager() : nullptr;
    // A malformed resource raises out of the resource manager; the GUI goes on without that texture.
    try {
        return resources != nullptr ? resources->LoadResourceProcess(path, false, std::move(initData)) : nullptr;
    } catch (const std::exception& error) {
        spdlog::error("RastelGui: cannot load {}: {}", StringHelper::EscapedForLog(path), error.what());
        return nullptr;
    }
}

}  // namespace

// The common end of every load path here: it creates the renderer texture and records its id and
// size under the name. The pixels must be four bytes each, width times height of them. Without a
// rendering API nothing is recorded, and the empty result tells the caller so.
std::optional<std::uint32_t> RastelGui::UploadGuiTexture(const std::string& name, const std::uint8_t* rgba,
                                                         std::int32_t width, std::int32_t height) {
    GfxRenderingAPI* api = RenderingApi();
    if (api == nullptr) {
        spdlog::warn("RastelGui: no rendering API to upload GUI texture {}", name);
        return std::nullopt;
    }
    const unsigned int id = api->NewTexture();
    // The sampler and upload calls carry no texture id; they act on the texture selected in unit
    // 0, so the new one has to be selected first.
    api->SelectTexture(0, id);
    api->SetSamplerParameters(0, false, 0, 0);
    api->UploadTexture(rgba, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    mGuiTextures[name] = GuiTextureInfo{id, width, height};
    return id;
}

// Checks for pixels before uploading, and writes the renderer id back into the resource only after
// a successful upload, so a failed one leaves the metadata as it was.
void RastelGui::LoadTextureFromResource(const std::string& name, std::shared_ptr<Vuri::GuiTexture> texture) {
    if (texture == nullptr || texture->Data == nullptr) {
        spdlog::warn("RastelGui: GUI texture {} has no pixels", name);
        return;
    }
    const auto id = UploadGuiTexture(name, texture->Data, texture->Metadata.Width, texture->Metadata.Height);
    if (id.has_value()) {
        texture->Metadata.RendererTextureId = *id;
    }
}

// Describes the file to the resource manager up front, as a binary GTEX resource of version 0,
// instead of passing no description as the path overload of LoadGuiTexture does. The cast turns a
// resource of another type into null, which is reported like a failed load.
void RastelGui::LoadTextureFromRawImage(const std::string& name, const std::string& path) {
    auto initData = std::make_shared<Vuri::ResourceInitData>();
    initData->Path = path;
    initData->Type = Vuri::ResourceTypeCode("GTEX");
    initData->ResourceVersion = 0;
    initData->Format = Vuri::ResourceFormat::Binary;
    const auto texture = std::dynamic_pointer_cast<Vuri::GuiTexture>(LoadResource(path, initData));
    if (texture == nullptr) {
        spdlog::warn("RastelGui: {} is not a loadable image for GUI texture {}", path, name);
        return;
    }
    LoadTextureFromResource(name, texture);
}

// The tint goes into the pixel conversion, not into the draw call, so one texture wanted in two
// tints needs two names. The converted pixels are local and live only until this method returns.
void RastelGui::LoadGuiTexture(const std::string& name, const Texture& texture, const ImVec4& tint) {
    const auto rgba = ConvertTextureToRgba8(texture, GuiTint{tint.x, tint.y, tint.z, tint.w});
    if (!rgba.has_value()) {
        spdlog::warn("ImGui::ResourceLoad: Attempting to load unsupported image type");
        return;
    }
    UploadGuiTexture(name, rgba->data(), texture.Width, texture.Height);
}

// Loads the resource by path, then hands it to the overload above for conversion and upload. A
// resource that loads but is not a Texture ends in the same warning as one that fails to load.
void RastelGui::LoadGuiTexture(const std::string& name, const std::string& path, const ImVec4& tint) {
    const auto texture = std::dynamic_pointer_cast<Texture>(LoadResource(path));
    if (texture == nullptr) {
        spdlog::warn("RastelGui: {} is not a loadable texture for GUI texture {}", path, name);
        return;
    }
    LoadGuiTexture(name, *texture, tint);
}

// An unknown name is ignored. The table entry goes even when there is no rendering API to delete
// the texture with. An ImTextureID fetched earlier for this name must not be drawn afterwards.
void RastelGui::UnloadTexture(const std::string& name) {
    const auto entry = mGuiTextures.find(name);
    if (entry == mGuiTextures.end()) {
        return;
    }
    if (GfxRenderingAPI* api = RenderingApi()) {
        api->DeleteTexture(entry->second.rendererTextureId);
    }
    mGuiTextures.erase(entry);
}

bool RastelGui::HasTextureByName(const std::string& name) const {
    return mGuiTextures.contains(name);
}

// Only the renderer's number is stored; the ImGui handle is asked of the rendering API on each
// call. An unknown name or a missing API gives null, so callers check before drawing.
ImTextureID RastelGui::GetTextureByName(const std::string& name) {
    const auto entry = mGuiTextures.find(name);
    return entry != mGuiTextures.end() ? GetTextureById(static_cast<int>(entry->second.rendererTextureId)) : nullptr;
}

// Gives the size in pixels recorded at upload, or zero by zero for an unknown name, so a caller
// that divides by it must check first.
ImVec2 RastelGui::GetTextureSize(const std::string& name) const {
    const auto entry = mGuiTextures.find(name);
    if (entry == mGuiTextures.end()) {
        return ImVec2(0.0f, 0.0f);
    }
    return ImVec2(static_cast<float>(entry->second.width), static_cast<float>(entry->second.height));
}

ImTextureID RastelGui::GetTextureById(int id) {
    GfxRenderingAPI* api = RenderingApi();
    return api != nullptr ? api->GetTextureById(id) : nullptr;
}

}  // namespace Frelk
