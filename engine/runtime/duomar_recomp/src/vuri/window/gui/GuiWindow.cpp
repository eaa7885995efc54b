/*
 * Gives a named ImGui window a visible state that is kept in a console variable, and draws
 * bordered group panels inside windows. The constructor takes the state from the variable, and
 * each later change, including a click on the close button during Draw, goes back through
 * SyncVisibilityConsoleVariable, which asks the Gui for a save only if the value differs.
 * BeginGroupPanel and EndGroupPanel must be paired, and they share a stack of label rectangles.
 */
#include "vuri/window/gui/GuiWindow.h"

#include <cfloat>

#include <imgui_internal.h>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

namespace {

// Marks a window without a size of its own; Draw then leaves the size to ImGui.
const ImVec2 kNoSize(-1.0f, -1.0f);

// Shrinks (or with a negative amount restores) the current window's right edge for a group panel's frame.
void ShrinkWindowRight(float frameHeight) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // For a frame height of 20 the three inner edges move by 10 and the window width by 20.
    // Calling it with the negated height restores the same amounts exactly.
    window->ContentRegionRect.Max.x -= frameHeight * 0.5f;
    window->WorkRect.Max.x -= frameHeight * 0.5f;
    window->InnerRect.Max.x -= frameHeight * 0.5f;
    window->Size.x -= frameHeight;
}

}  // namespace

GuiWindow::GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize,
                     ImGuiWindowFlags windowFlags)
    : GuiElement(isVisible),
      mName(name),
      mVisibilityConsoleVariable(consoleVariable),
      mOriginalSize(originalSize),
      mWindowFlags(windowFlags) {
    // Without a variable name the window is not persisted and keeps the visibility it was given.
    if (mVisibilityConsoleVariable.empty()) {
        return;
    }
    if (const auto cvars = ContextConsoleVariables()) {
        // A stored value wins; the constructor argument is only the default when there is none.
        mIsVisible = cvars->GetInteger(mVisibilityConsoleVariable.c_str(), mIsVisible ? 1 : 0) != 0;
    }
    SyncVisibilityConsoleVariable();
}

GuiWindow::GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize)
    : GuiWindow(consoleVariable, isVisible, name, originalSize, 0) {}

GuiWindow::GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name)
    : GuiWindow(consoleVariable, isVisible, name, kNoSize, 0) {}

// Constructors without a visibility argument start hidden unless the variable says otherwise.
GuiWindow::GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize,
                     ImGuiWindowFlags windowFlags)
    : GuiWindow(consoleVariable, false, name, originalSize, windowFlags) {}

GuiWindow::GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize)
    : GuiWindow(consoleVariable, false, name, originalSize, 0) {}

GuiWindow::GuiWindow(const std::string& consoleVariable, const std::string& name)
    : GuiWindow(consoleVariable, false, name, kNoSize, 0) {}

void GuiWindow::SetVisibility(bool visible) {
    mIsVisible = visible;
    SyncVisibilityConsoleVariable();
}

void GuiWindow::Draw() {
    if (!IsVisible()) {
        return;
    }
    if (mOriginalSize.x != kNoSize.x || mOriginalSize.y != kNoSize.y) {
        // Applies only if ImGui has no remembered size, so a size chosen by the user is kept.
        ImGui::SetNextWindowSize(mOriginalSize, ImGuiCond_FirstUseEver);
    }
    // ImGui clears mIsVisible when the close button is clicked. A collapsed window skips its
    // content, yet End must be called in either case.
    if (ImGui::Begin(mName.c_str(), &mIsVisible, mWindowFlags)) {
        DrawElement();
    }
    ImGui::End();
    SyncVisibilityConsoleVariable();
}

void GuiWindow::SyncVisibilityConsoleVariable() {
    if (mVisibilityConsoleVariable.empty()) {
        return;
    }
    const auto cvars = ContextConsoleVariables();
    if (cvars == nullptr) {
        return;
    }
    const char* name = mVisibilityConsoleVariable.c_str();
    const int32_t old = cvars->GetInteger(name, 0);
    // Hidden is stored by removing the variable, visible as 1.
    if (mIsVisible) {
        cvars->SetInteger(name, 1);
    } else {
        cvars->ClearVariable(name);
    }
    // Draw comes here every frame, so a save is requested only on a real change, such as from 1 to
    // hidden.
    if (old != (mIsVisible ? 1 : 0)) {
        if (const auto gui = ContextGui()) {
            gui->SaveConsoleVariablesNextFrame();
        }
    }
}

// Opens four nested groups, which EndGroupPanel closes again, and indents the content by half a
// frame height on the left.
void GuiWindow::BeginGroupPanel(const char* label, const ImVec2& size) {
    ImGui::BeginGroup();
    // Read before the spacing is pushed to zero, since the gap under the label still needs the
    // real value.
    const float itemSpacingY = ImGui::GetStyle().ItemSpacing.y;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const float frameHeight = ImGui::GetFrameHeight();
    ImGui::BeginGroup();
    // An invisible item that sets the panel's width; a negative width takes all the space
    // available.
    ImGui::Dummy(ImVec2(size.x < 0.0f ? ImGui::GetContentRegionAvail().x : size.x, 0.0f));
    ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextUnformatted(label);
    // Kept so that EndGroupPanel can leave a gap in the border where the label stands.
    const LabelRect labelRect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(0.0f, frameHeight + itemSpacingY));
    ImGui::BeginGroup();
    ImGui::PopStyleVar(2);
    ShrinkWindowRight(frameHeight);
    ImGui::PushItemWidth(ImMax(0.0f, ImGui::CalcItemWidth() - frameHeight));
    // A stack, so that panels can be nested.
    mGroupPanelLabelStack.push_back(labelRect);
}

void GuiWindow::EndGroupPanel(float minHeight) {
    if (mGroupPanelLabelStack.empty()) {
        return;  // no open panel: nothing to close
    }
    ImGui::PopItemWidth();
    const ImVec2 itemSpacing = ImGui::GetStyle().ItemSpacing;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const float frameHeight = ImGui::GetFrameHeight();
    ImGui::EndGroup();
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
    ImGui::Dummy(ImVec2(0.0f, ImMax(minHeight, frameHeight - frameHeight * 0.5f - itemSpacing.y)));
    ImGui::EndGroup();

    // This is the rectangle of the group that was just closed, label and content included.
    const ImVec2 itemMin = ImGui::GetItemRectMin();
    const ImVec2 itemMax = ImGui::GetItemRectMax();
    LabelRect label = mGroupPanelLabelStack.back();
    mGroupPanelLabelStack.pop_back();
    label.Min.x -= itemSpacing.x;
    label.Max.x += itemSpacing.x;
    // With a frame height of 16 the sides move in by 2, which is also the corner radius, and the
    // top edge drops by 8 to run through the middle of the label.
    const ImVec2 halfFrame(frameHeight * 0.125f, frameHeight * 0.5f);
    const ImVec2 frameMin(itemMin.x + halfFrame.x, itemMin.y + halfFrame.y);
    const ImVec2 frameMax(itemMax.x - halfFrame.x, itemMax.y);
    // The frame is drawn four times, each clipped to one side of the label, so the label cuts its top edge.
    const ImVec2 clips[4][2] = {
        {ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(label.Min.x, FLT_MAX)},
        {ImVec2(label.Max.x, -FLT_MAX), ImVec2(FLT_MAX, FLT_MAX)},
        {ImVec2(label.Min.x, -FLT_MAX), ImVec2(label.Max.x, label.Min.y)},
        {ImVec2(label.Min.x, label.Max.y), ImVec2(label.Max.x, FLT_MAX)},
    };
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    for (const auto& clip : clips) {
        ImGui::PushClipRect(clip[0], clip[1], true);
        ImGui::GetWindowDrawList()->AddRect(frameMin, frameMax, border, halfFrame.x);
        ImGui::PopClipRect();
    }
    ImGui::PopStyleVar(2);
    // Gives back the width taken in BeginGroupPanel, so that later items use the full window
    // again.
    ShrinkWindowRight(-frameHeight);
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    ImGui::EndGroup();
}

}  // namespace Vuri
