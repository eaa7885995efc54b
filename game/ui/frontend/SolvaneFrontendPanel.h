#pragma once

// A named tab of the graphics settings window for the Oxbrim front end's own pages (camera, controls,
// HUD, quality of life). The pages' controls are not available in this build: the tab holds only its
// label, so the window lists it and shows an empty page.

#include <memory>
#include <string>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"

namespace SolvaneFrontend {

class Panel : public Frelk::Wexor::GraphicsSettingsPanelTab {
public:
    explicit Panel(std::string label);

    const char* Label() const override;
    const char* Group() const override;
    void Draw() override;

private:
    std::string label_;
};

std::shared_ptr<Panel> MakePanel(std::string label);

}  // namespace SolvaneFrontend
