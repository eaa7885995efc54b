#pragma once

// A tab of the settings window for the Oxbrim front end's own pages: "Camera", "Oxbrim controls", "HUD"
// and "Quality of life". Each draws its options of the process-wide front-end settings (a combo per
// option with its help line, the motion-aiming switch, the manual-jump row when the game offers it),
// greyed out while the settings are uninitialised, with the settings' last error on top. A label of no
// page draws nothing.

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
