#pragma once

// The settings block a state saved "+ settings" carries: compact JSON text holding the graphics settings,
// the single-screen HUD configuration, the control configuration and the game language at the moment of
// saving. Applying it again runs the sections in that order, each persisted by its owner (so a load with
// settings changes the user's stored settings), and answers one line per section handled. The display
// mode (window mode, display, output size, refresh rate, VSync) is never taken from a block: a state may
// come from another machine. Nothing throws for a bad block.

#include <memory>
#include <string>
#include <vector>

namespace Frelk::Wexor {
struct GraphicsSettings;
}

namespace WexorNativeGame {

class GameLanguageSettings;
class NativeControlConfigRuntime;
class TopScreenUiConfigRuntime;

inline constexpr char kSavestateSettingsRefused[] = "Settings: unsupported or damaged settings block";

// The live owners of the settings; an empty owner has no section. The graphics settings are the
// process-wide runtime's.
struct SavestateSettingsOwners {
    std::shared_ptr<TopScreenUiConfigRuntime> topScreen;  // only while the single-screen profile runs
    std::shared_ptr<NativeControlConfigRuntime> controls;
    std::shared_ptr<GameLanguageSettings> language;
};

struct SavestateSettingsApplyResult {
    bool ok = true;                     // false when a section failed or the block was refused
    std::vector<std::string> messages;  // one per section handled, in the order handled
};

// {"controls", "graphics", "language", "schema": 1, "topscreen"} in compact form; a section whose owner is
// empty, or whose serialiser fails, is left out.
std::string CaptureSavestateSettings(const SavestateSettingsOwners& owners);
SavestateSettingsApplyResult ApplySavestateSettings(const std::string& block, const SavestateSettingsOwners& owners);
// The saved settings with the display mode of the current ones.
Frelk::Wexor::GraphicsSettings MergeSavedGraphicsSettings(const Frelk::Wexor::GraphicsSettings& saved,
                                                          const Frelk::Wexor::GraphicsSettings& current);

}  // namespace WexorNativeGame
