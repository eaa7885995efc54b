/*
 * Runs Dear ImGui frames with no window or renderer, so that a test can set input, draw, and
 * inspect the resulting vertices. The constructor makes a context and passes it through Adopt,
 * which can equally prepare a context made elsewhere; it has to run before the first frame. The
 * input setters and FindGlyphs are static and work on whichever context is current. Input set
 * before a frame is seen by that frame, and FindGlyphs reads the draw data that Render left
 * behind.
 */
#include "tests/vuri/gui/support/ImGuiHarness.h"

#include <SDL_scancode.h>
#include <imgui_internal.h>

#include <utility>

namespace vuri_test {

ImGuiHarness::ImGuiHarness() : context_(ImGui::CreateContext()) {
    // CreateContext leaves an already current context in place, so the new one is made current
    // explicitly before GetIO is used.
    ImGui::SetCurrentContext(context_);
    // Without a file name ImGui neither loads nor saves window layout, so no positions carry over
    // between tests.
    ImGui::GetIO().IniFilename = nullptr;
    Adopt();
}

ImGuiHarness::~ImGuiHarness() {
    ImGui::DestroyContext(context_);
}

void ImGuiHarness::Adopt() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = kHarnessDisplaySize;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels builds the font atlas, which NewFrame requires when no renderer has
    // done so. The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
    // The platform backend's key map (SDL scancodes): 1.86 reads its named keys through it.
    const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},
        {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
        {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
        {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN},
        {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},
        {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
        {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},
        {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
        {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_A, SDL_SCANCODE_A},
        {ImGuiKey_C, SDL_SCANCODE_C},
        {ImGuiKey_V, SDL_SCANCODE_V},
        {ImGuiKey_X, SDL_SCANCODE_X},
        {ImGuiKey_Y, SDL_SCANCODE_Y},
        {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    for (const auto& [key, scancode] : keys) {
        // KeyMap holds indices into KeysDown, so SetScancode(SDL_SCANCODE_ESCAPE, true) is what
        // makes ImGuiKey_Escape read as down.
        io.KeyMap[key] = scancode;
    }
}

void ImGuiHarness::Frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    if (body) {
        body();
    }
    ImGui::Render();
}

void ImGuiHarness::SetKey(ImGuiCompat::Key key, bool down) {
    ImGuiCompat::AddKeyEvent(ImGui::GetIO(), key, down);
}

void ImGuiHarness::SetScancode(int scancode, bool down) {
    ImGui::GetIO().KeysDown[scancode] = down;
}

void ImGuiHarness::MoveMouse(float x, float y) {
    ImGuiCompat::AddMousePosEvent(ImGui::GetIO(), x, y);
}

void ImGuiHarness::SetMouseButton(int button, bool down) {
    ImGuiCompat::AddMouseButtonEvent(ImGui::GetIO(), button, down);
}

std::vector<ImGuiHarness::DrawnText> ImGuiHarness::FindGlyphs(ImWchar c) {
    std::vector<DrawnText> found;
    ImDrawData* data = ImGui::GetDrawData();
    // The lookup without fallback gives null for a character the font lacks, so the result is
    // empty instead of listing the replacement glyph.
    const ImFontGlyph* glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c);
    if (data == nullptr || glyph == nullptr) {
        return found;
    }
    for (int list = 0; list < data->CmdListsCount; list++) {
        const ImVector<ImDrawVert>& vertices = data->CmdLists[list]->VtxBuffer;
        // Glyph quads are four vertices, the first at the glyph's top-left texture corner.
        for (int v = 0; v + 3 < vertices.Size; v++) {
            // Vertices v and v + 2 are opposite corners of a quad. The scan moves by one vertex,
            // not four, because other shapes in the list can shift where quads start.
            if (vertices[v].uv.x == glyph->U0 && vertices[v].uv.y == glyph->V0 && vertices[v + 2].uv.x == glyph->U1 &&
                vertices[v + 2].uv.y == glyph->V1) {
                found.push_back({vertices[v].pos, vertices[v].col});
            }
        }
    }
    return found;
}

}  // namespace vuri_test
