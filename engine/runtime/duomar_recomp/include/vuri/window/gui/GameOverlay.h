#pragma once
// The full-window, click-through text layer drawn over the game image: free text and fading
// notifications stacked from the bottom-right corner. A notification of duration D loses 0.05 of its
// remaining time per drawn frame, so it shows for about D / 0.05 frames with its alpha falling to 0.
// Fonts can be loaded from resources and chosen by name; ImGui's default font serves otherwise.
// Main thread only, inside the GUI's ImGui context.
#include <string>
#include <unordered_map>

#include <imgui.h>

namespace Vuri {

class IResource;
struct ResourceIdentifier;

enum class OverlayType { Text = 0, Image = 1, Notification = 2 };

struct Overlay {
    OverlayType Type = OverlayType::Text;
    std::string Value;
    float Duration = 0.0f;
    float FadeTime = 0.0f;
};

class GameOverlay {
public:
    GameOverlay() = default;
    virtual ~GameOverlay();

    // Registers the font resource factory.
    void Init();
    void Draw();
    // Draws the formatted text (at most 1023 bytes) at (x, y), with a black shadow one pixel down-right.
    void TextDraw(float x, float y, bool shadow, ImVec4 color, const char* fmt, ...) IM_FMTARGS(6);
    // Posts a notification lasting `duration`; the flag is not used.
    void TextDrawNotification(float duration, bool shadow, const char* fmt, ...) IM_FMTARGS(4);
    void ClearNotifications();
    // Removes the notifications that have run out, when one was posted since the last cleanup.
    void CleanupNotifications();
    void LoadFont(const std::string& name, float fontSize, const ResourceIdentifier& identifier);
    void LoadFont(const std::string& name, float fontSize, const std::string& path);
    void SetCurrentFont(const std::string& name);
    void DrawSettings();
    ImVec2 CalculateTextSize(const char* text, const char* textEnd = nullptr, bool hideTextAfterDoubleHash = false,
                             float wrapWidth = -1.0f);
    float GetStringWidth(const char* text);
    float GetScreenWidth();
    float GetScreenHeight();
    // The ImGui id of the window "GameOverlay" once it exists (cached), else 0.
    ImGuiID GetID();

    const std::unordered_map<std::string, Overlay>& GetOverlays() const { return mOverlays; }

private:
    // `path` names the font's file in the log when the resource is missing or not a font.
    void AddFont(const std::string& name, float fontSize, IResource* resource, const std::string& path);
    ImFont* CurrentFont();

    std::unordered_map<std::string, ImFont*> mFonts;
    std::unordered_map<std::string, Overlay> mOverlays;
    std::string mCurrentFont = "Default";
    bool mNeedsCleanup = false;
};

}  // namespace Vuri
