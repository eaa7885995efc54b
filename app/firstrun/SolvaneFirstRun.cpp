#include "app/firstrun/SolvaneFirstRun.h"

#include <optional>

#include "app/firstrun/FirstRunDecision.h"
#include "app/firstrun/FirstRunSetup.h"
#include "app/firstrun/FirstRunWindow.h"
#include "app/firstrun/SetupKitRunner.h"

namespace WexorNativeGame {

bool SolvaneFirstRun(int argc, char** argv, std::filesystem::path& profile) {
    const std::optional<FirstRunMode> mode = DecideFirstRun(argc, argv, profile);
    if (!mode) {
        return true;
    }
    FirstRunSetup setup(*mode, profile, SetupKitDescriptionPath());
    {
        FirstRunWindow window(setup);
        while (window.Open()) {
            window.Draw();
            window.Present();
        }
        setup.Shutdown();
    }
    return setup.Result();
}

}  // namespace WexorNativeGame
