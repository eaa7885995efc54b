#pragma once
// A panel tab that draws one button named after it and logs its draws and preview ends.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"

namespace Frelk::Wexor::Testing {

class RecordingTab : public GraphicsSettingsPanelTab {
public:
    // `label` and `group` may be null; `name` tells tabs apart in `log`.
    static std::shared_ptr<RecordingTab> Make(const char* label, std::string name, std::vector<std::string>& log,
                                              const char* group = nullptr) {
        return std::make_shared<RecordingTab>(label, group, std::move(name), log);
    }

    RecordingTab(const char* label, const char* group, std::string name, std::vector<std::string>& log)
        : label(label), group(group), name(std::move(name)), log(log) {}

    const char* Label() const override { return label; }
    const char* Group() const override { return group; }
    void Draw() override {
        log.push_back(name + ".Draw");
        // The ID the frame's scope gives an item of the tab, to tell scopes apart.
        ids.push_back(ImGui::GetID("item"));
    }
    void EndPreview() override { log.push_back(name + ".EndPreview"); }

    const char* label;
    const char* group;
    std::string name;
    std::vector<std::string>& log;
    std::vector<ImGuiID> ids;
};

}  // namespace Frelk::Wexor::Testing
