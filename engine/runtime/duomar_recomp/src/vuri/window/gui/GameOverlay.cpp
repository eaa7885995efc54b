/*
 * Draws text and fading notifications over the game in a see-through ImGui window the size of the
 * main viewport. Fonts arrive as resources, are checked, go into the ImGui atlas and are kept by
 * name, so that text drawing and measuring can pick the current one. A notification is formatted
 * into mOverlays when it is raised, then Draw shows it, lowers its FadeTime once per call and
 * finally skips it. Drawing needs an open ImGui frame, and Init has to register the font factory
 * before font resources can be parsed by it.
 */
#include "vuri/window/gui/GameOverlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/resource/EngineLink.h"
#include "vuri/resource/ResourceIdentifier.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/factory/GuiResourceFactories.h"
#include "vuri/resource/type/Font.h"
#include "vuri/utils/StringHelper.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/FontFile.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

namespace {

// Formatted text longer than 1023 characters is cut, as vsnprintf keeps the last byte for the
// terminator.
constexpr size_t kTextBufferSize = 1024;
// Taken from FadeTime once per Draw, so fading runs in frames rather than seconds: a duration of
// 2.0 lasts about 40 drawn frames.
constexpr float kFadePerFrame = 0.05f;
constexpr float kEdgeMargin = 40.0f;
constexpr float kNotificationSpacing = 30.0f;

// Type and version match the factory registered in GameOverlay::Init, which is how the loader
// knows to treat the file as a font.
std::shared_ptr<ResourceInitData> FontInitData() {
    auto initData = std::make_shared<ResourceInitData>();
    initData->Type = ResourceTypeCode("FONT");
    initData->ResourceVersion = 0;
    return initData;
}

// Gives 0 as long as ImGui has not yet seen a window of that name.
ImGuiID WindowIdByName(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window == nullptr ? 0 : window->ID;
}

}  // namespace

GameOverlay::~GameOverlay() {
    spdlog::trace("destruct game overlay");
}

void GameOverlay::Init() {
    if (const auto loader = ContextResourceLoader()) {
        loader->RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryFontV0>(),
                                        static_cast<uint32_t>(ResourceFormat::Binary), "Font", ResourceTypeCode("FONT"),
                                        0);
    }
}

// A name without a loaded font falls back to the atlas's first font, which is the interface font
// that Gui::LoadFonts adds first.
ImFont* GameOverlay::CurrentFont() {
    const auto found = mFonts.find(mCurrentFont);
    return found == mFonts.end() ? ImGui::GetIO().Fonts->Fonts[0] : found->second;
}

void GameOverlay::AddFont(const std::string& name, float fontSize, IResource* resource, const std::string& path) {
    if (resource == nullptr) {
        SPDLOG_ERROR("Failed to load font {} from {}", name, StringHelper::EscapedForLog(path));
        return;
    }
    // The bytes are checked before ImGui parses them; any text returned is the reason for refusal,
    // and mFonts then keeps what it had under this name.
    if (const std::string problem = FontFileProblem(resource->GetRawPointer(), resource->GetPointerSize());
        !problem.empty()) {
        SPDLOG_ERROR("Failed to load font {} from {}: {}", name, StringHelper::EscapedForLog(path), problem);
        return;
    }
    ImFontConfig config;
    // The buffer belongs to the resource. With the default of true the atlas would free memory it
    // did not allocate.
    config.FontDataOwnedByAtlas = false;
    mFonts[name] = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(
        resource->GetRawPointer(), static_cast<int>(resource->GetPointerSize()), fontSize, &config);
}

// A malformed font resource raises out of the resource manager; the overlay goes on without that font.
void GameOverlay::LoadFont(const std::string& name, float fontSize, const ResourceIdentifier& identifier) {
    const auto resources = ContextResourceManager();
    std::shared_ptr<IResource> font;
    try {
        // Without a resource manager the font stays null, and AddFont reports that like any other
        // failed load.
        font = resources == nullptr ? nullptr : resources->LoadResource(identifier, true, FontInitData());
    } catch (const std::exception& error) {
        SPDLOG_ERROR("Failed to load font {} from {}: {}", name, StringHelper::EscapedForLog(identifier.Path),
                     error.what());
        return;
    }
    AddFont(name, fontSize, font.get(), identifier.Path);
}

void GameOverlay::LoadFont(const std::string& name, float fontSize, const std::string& path) {
    const auto resources = ContextResourceManager();
    std::shared_ptr<IResource> font;
    try {
        font = resources == nullptr ? nullptr : resources->LoadResource(path, true, FontInitData());
    } catch (const std::exception& error) {
        SPDLOG_ERROR("Failed to load font {} from {}: {}", name, StringHelper::EscapedForLog(path), error.what());
        return;
    }
    AddFont(name, fontSize, font.get(), path);
}

// An unknown name is logged and leaves the selection alone. A known one is stored in the console
// variable too, and the save is only requested here; Gui::CheckSaveCvars does the writing.
void GameOverlay::SetCurrentFont(const std::string& name) {
    if (!mFonts.contains(name)) {
        SPDLOG_ERROR("Failed to set current font: {}", name);
        return;
    }
    mCurrentFont = name;
    if (const auto cvars = ContextConsoleVariables()) {
        cvars->SetString(".OverlayFont", name.c_str());
    }
    if (const auto gui = ContextGui()) {
        gui->SaveConsoleVariablesNextFrame();
    }
}

// Coordinates are relative to the current ImGui window, so this must be called between a Begin and
// its End.
void GameOverlay::TextDraw(float x, float y, bool shadow, ImVec4 color, const char* fmt, ...) {
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);

    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushFont(CurrentFont());
    // The shadow is the same text in black, one pixel right and down, with the text's own alpha so
    // both fade together. It goes first so that the coloured text lies on top.
    if (shadow) {
        ImGui::SetCursorPos(ImVec2(x + 1.0f, y + 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.0f, 0.0f, 0.0f, color.w));
        ImGui::TextUnformatted(buffer);
        ImGui::PopStyleColor();
    }
    ImGui::SetCursorPos(ImVec2(x, y));
    ImGui::TextUnformatted(buffer);
    ImGui::PopFont();
    ImGui::PopStyleColor();
}

void GameOverlay::TextDrawNotification(float duration, bool /*shadow*/, const char* fmt, ...) {
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);

    char key[64];
    // Draw stacks notifications in the map's order of these keys, not in order of arrival.
    snprintf(key, sizeof(key), "NotificationID:%d%zu", rand(), mOverlays.size());
    mOverlays[key] = Overlay{OverlayType::Notification, buffer, duration, duration};
    mNeedsCleanup = true;
}

void GameOverlay::ClearNotifications() {
    std::erase_if(mOverlays, [](const auto& entry) { return entry.second.Type == OverlayType::Notification; });
}

// Adding a notification raises the flag and one pass lowers it, so entries that expire later stay
// in the map, unseen, until another notification is added.
void GameOverlay::CleanupNotifications() {
    if (!mNeedsCleanup) {
        return;
    }
    std::erase_if(mOverlays, [](const auto& entry) {
        return entry.second.Type == OverlayType::Notification && entry.second.FadeTime <= 0.0f;
    });
    mNeedsCleanup = false;
}

void GameOverlay::Draw() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("GameOverlay", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    // Erasing has to happen before the loop below, which holds an iterator into the same map.
    CleanupNotifications();
    float stack = 0.0f;
    for (auto& [key, overlay] : mOverlays) {
        // This also keeps a notification with a duration of zero away from the division by
        // Duration below.
        if (overlay.Type != OverlayType::Notification || overlay.FadeTime <= 0.0f) {
            continue;
        }
        const ImVec2 size = CalculateTextSize(overlay.Value.c_str());
        // In a 1280 by 720 viewport a text 200 wide starts at x 1040 and y 680, and the next one
        // sits at y 650. The message is passed through "%s" because it is already formatted and
        // may contain percent signs.
        TextDraw(viewport->Size.x - size.x - kEdgeMargin, viewport->Size.y - kEdgeMargin - stack, true,
                 ImVec4(1.0f, 1.0f, 1.0f, overlay.FadeTime / overlay.Duration), "%s", overlay.Value.c_str());
        // Lowered after drawing, so the first frame shows the text at full opacity.
        overlay.FadeTime -= kFadePerFrame;
        stack += kNotificationSpacing;
    }
    ImGui::End();
}

ImVec2 GameOverlay::CalculateTextSize(const char* text, const char* textEnd, bool hideTextAfterDoubleHash,
                                      float wrapWidth) {
    const char* end = textEnd;
    if (hideTextAfterDoubleHash) {
        // Stops at a "##", the part of an ImGui label that is not shown.
        end = ImGui::FindRenderedTextEnd(text, textEnd);
    } else if (end == nullptr) {
        end = text + strlen(text);
    }
    // Measured at the size the text is drawn at: the GUI rasterises its fonts larger than it draws them
    // (the global font scale), and a measure at the raster size would push the text off the corner.
    ImFont* font = mCurrentFont == "Default" ? ImGui::GetFont() : CurrentFont();
    // The interface font is rasterised at 64 times the pixel ratio and scaled by 20 over that
    // size, so this comes to 20.
    const float size = font->FontSize * font->Scale * ImGui::GetIO().FontGlobalScale;
    // Empty text still has the height of one line.
    if (text == end) {
        return ImVec2(0.0f, size);
    }
    ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrapWidth, text, end, nullptr);
    // Rounds a fractional width up to a whole pixel: 12.3 becomes 13, while 12.0 stays 12.
    extent.x = std::trunc(extent.x + 0.99999f);
    return extent;
}

float GameOverlay::GetStringWidth(const char* text) {
    return CalculateTextSize(text).x;
}

float GameOverlay::GetScreenWidth() {
    return ImGui::GetMainViewport()->Size.x;
}

float GameOverlay::GetScreenHeight() {
    return ImGui::GetMainViewport()->Size.y;
}

// The lookup repeats until the first Draw has created the window, then the ID is kept.
// Gui::HandleMouseCapture uses it to leave this window's flags alone.
ImGuiID GameOverlay::GetID() {
    static ImGuiID sId = 0;
    if (sId == 0) {
        sId = WindowIdByName("GameOverlay");
    }
    return sId;
}

void GameOverlay::DrawSettings() {
    ImGui::Text("Overlays Text Font");
    if (ImGui::BeginCombo("##TextFont", mCurrentFont.c_str())) {
        for (const auto& [name, font] : mFonts) {
            if (ImGui::Selectable(name.c_str(), name == mCurrentFont)) {
                // Changes only the chosen name, never mFonts, so the loop's iterators stay valid.
                SetCurrentFont(name);
            }
        }
        ImGui::EndCombo();
    }
}

}  // namespace Vuri
