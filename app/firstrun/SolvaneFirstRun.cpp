/*
 * Gates the start of the game on its prepared files: a start with nothing to set up returns at
 * once, otherwise the setup window runs frame by frame until the setup reports itself closed.
 */
#include "app/firstrun/SolvaneFirstRun.h"

#include <optional>
#include <stdexcept>

#include "app/firstrun/FirstRunDecision.h"
#include "app/firstrun/FirstRunSetup.h"
#include "app/firstrun/FirstRunWindow.h"
#include "app/firstrun/SetupKitRunner.h"
#include "platform/DisplayPresence.h"

namespace WexorNativeGame {

bool SolvaneFirstRun(int argc, char** argv, std::filesystem::path& profile) {
    const std::optional<FirstRunMode> mode = DecideFirstRun(argc, argv, profile);
    if (!mode) {
        return true;
    }
    // The setup is a window: without a display it would wait, unseen, for a user who cannot reach it.
    if (!wexor::platform::DisplayAvailable()) {
        throw std::runtime_error(DescribeMissingPreparation(profile) +
                                 "; the setup that prepares the game needs a display (start with one to prepare "
                                 "it, or give --launch-profile with a prepared game)");
    }
    FirstRunSetup setup(*mode, profile, SetupKitDescriptionPath());
    {
        // The window keeps a reference to the setup, so it lives in an inner scope and is
        // destroyed first. Shutdown runs while the window still exists, and the result is read
        // after it is gone.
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
