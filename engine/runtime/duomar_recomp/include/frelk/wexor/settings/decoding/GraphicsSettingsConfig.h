#pragma once
// The graphics settings of a whole engine configuration document. A "Graphics" member, of any type,
// is decoded as a stored block and decides alone. Without one, the display settings that older versions
// kept in the engine's own keys are imported: the "Window" object and the console variables under
// "CVars", flat ("gVsyncEnabled") before grouped ("gSettings" -> "VsyncEnabled"). Those keys are read
// leniently and silently: a value that is absent, of the wrong type or out of range is passed over. An
// import marks the settings Custom, reports one notice and is normalised; a document without any
// usable key gives the base record untouched. Pure: reads nothing but its arguments, never throws on
// content.
#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"

namespace Frelk::Wexor {

GraphicsSettingsLoadResult LoadGraphicsSettingsConfig(const nlohmann::json& root, GraphicsSettings base);

// Whether the settings may be written to the configuration, given two reasons to keep them out of it:
// true exactly when neither holds.
bool ShouldPersistGraphicsSettings(bool firstReason, bool secondReason);

}  // namespace Frelk::Wexor
