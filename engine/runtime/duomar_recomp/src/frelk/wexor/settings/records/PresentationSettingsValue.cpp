// The display-presentation value taken from and given back to the graphics settings.

#include "frelk/wexor/settings/records/PresentationSettingsValue.h"

namespace Frelk::Wexor {

PresentationSettingsValue GetPresentationSettings(const GraphicsSettings& settings) {
    return {settings.Window.Mode, settings.Output.Width, settings.Output.Height, settings.Presentation.VSync};
}

void SetPresentationSettings(GraphicsSettings& settings, const PresentationSettingsValue& value) {
    settings.Window.Mode = value.mode;
    settings.Output.Width = value.width;
    settings.Output.Height = value.height;
    settings.Presentation.VSync = value.vsync;
}

}  // namespace Frelk::Wexor
