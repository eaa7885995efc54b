/*
 * Draws a panel body in one host window per headless Dear ImGui frame and then keeps a copy of the
 * widgets recorded in it. Lookups search that copy, so they describe the last finished frame. The
 * input helpers draw a frame first to get current positions, aim at the middle of the widget
 * found, and draw again after each change of the mouse, because Dear ImGui handles input at the
 * start of a frame.
 */
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

#include <utility>

#include <gtest/gtest.h>
#include <imgui.h>

namespace Frelk::Wexor::Testing {

PanelHarness::PanelHarness(std::function<void()> body) : body_(std::move(body)) {
    SetPanelWidgetRecording(true);
    // Two frames, so that every window exists before input is aimed at it.
    Frames(2);
}

PanelHarness::~PanelHarness() {
    // Recording is switched by a free function and not per harness, so two harnesses should not
    // overlap: the first one destroyed would end the recording for the other.
    SetPanelWidgetRecording(false);
}

void PanelHarness::Frame() {
    imgui_.Frame([this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(vuri_test::kHarnessDisplaySize);
        ImGui::Begin("Settings host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (body_) {
            body_();
        }
        ImGui::End();
    });
    items_ = RecordedPanelWidgets();
}

void PanelHarness::Frames(int count) {
    for (int frame = 0; frame < count; ++frame) {
        Frame();
    }
}

std::optional<PanelWidgetItem> PanelHarness::Find(const std::string& label) const {
    std::optional<PanelWidgetItem> text;
    for (const PanelWidgetItem& item : items_) {
        if (item.label != label) {
            continue;
        }
        // A control wins over a text with the same label, wherever it was drawn. Without one, the
        // first text is returned, so plain text can be clicked too.
        if (item.kind == PanelWidgetKind::Control) {
            return item;
        }
        if (!text) {
            text = item;
        }
    }
    return text;
}

std::vector<PanelWidgetItem> PanelHarness::FindAll(const std::string& label) const {
    std::vector<PanelWidgetItem> found;
    for (const PanelWidgetItem& item : items_) {
        if (item.label == label) {
            found.push_back(item);
        }
    }
    return found;
}

std::string PanelHarness::TextStartingWith(const std::string& prefix) const {
    for (const PanelWidgetItem& item : items_) {
        if (item.kind == PanelWidgetKind::Text && item.label.starts_with(prefix)) {
            return item.label;
        }
    }
    return "";
}

void PanelHarness::Click(const std::string& label) {
    // A window that has just appeared is placed in its second frame.
    Frame();
    const std::optional<PanelWidgetItem> item = Find(label);
    // A failed ASSERT returns only from this helper. The test is marked as failed, but its next
    // statements still run.
    ASSERT_TRUE(item.has_value()) << "no control \"" << label << "\" was drawn";
    ClickItem(*item);
}

void PanelHarness::ClickLast(const std::string& label) {
    Frame();
    std::optional<PanelWidgetItem> last;
    for (const PanelWidgetItem& item : items_) {
        if (item.kind == PanelWidgetKind::Control && item.label == label) {
            last = item;
        }
    }
    ASSERT_TRUE(last.has_value()) << "no control \"" << label << "\" was drawn";
    ClickItem(*last);
}

void PanelHarness::ClickItem(const PanelWidgetItem& item) {
    vuri_test::ImGuiHarness::MoveMouse((item.minX + item.maxX) * 0.5f, (item.minY + item.maxY) * 0.5f);
    Frame();
    // Press and release get a frame each, so that the widget sees the button go down and come up
    // while the pointer is over it.
    vuri_test::ImGuiHarness::SetMouseButton(0, true);
    Frame();
    vuri_test::ImGuiHarness::SetMouseButton(0, false);
    Frame();
    // The frame after the click shows what it changed.
    Frame();
}

void PanelHarness::Hover(const std::string& label) {
    Frame();
    const std::optional<PanelWidgetItem> item = Find(label);
    ASSERT_TRUE(item.has_value()) << "no control \"" << label << "\" was drawn";
    vuri_test::ImGuiHarness::MoveMouse((item->minX + item->maxX) * 0.5f, (item->minY + item->maxY) * 0.5f);
    Frames(2);
}

void PanelHarness::PressAndDrag(const std::string& label, float dx, int frames) {
    Frame();
    const std::optional<PanelWidgetItem> item = Find(label);
    ASSERT_TRUE(item.has_value()) << "no control \"" << label << "\" was drawn";
    const float y = (item->minY + item->maxY) * 0.5f;
    float x = (item->minX + item->maxX) * 0.5f;
    vuri_test::ImGuiHarness::MoveMouse(x, y);
    Frame();
    vuri_test::ImGuiHarness::SetMouseButton(0, true);
    Frame();
    for (int frame = 0; frame < frames; ++frame) {
        // Moves in equal steps, for example 3000 pixels in 3 frames as 1000 each. The button stays
        // down until Release(), so a test can look at the state in the middle of a drag.
        x += dx / static_cast<float>(frames);
        vuri_test::ImGuiHarness::MoveMouse(x, y);
        Frame();
    }
}

void PanelHarness::Release() {
    vuri_test::ImGuiHarness::SetMouseButton(0, false);
    Frame();
}

void PanelHarness::Type(const std::string& label, const std::string& text) {
    Click(label);
    for (const char c : text) {
        // Each byte is sent as one character, so the text has to be ASCII. The cast keeps a
        // negative char from turning into a huge code.
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
        Frame();
    }
}

}  // namespace Frelk::Wexor::Testing
