#pragma once
// The Enhanced preset, the one built-in preset defined by a document rather than by code: a "Graphics"
// block of the current schema that names the look of the preset and leaves out everything the host
// owns (window, output, presentation, texture packs, saved grass block, rule lists), which therefore
// keep their defaults. `GraphicsSettingsService::Preset` builds all four built-in presets from here.
#include <string_view>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// The built-in document's text. Every number is written as the decimal expansion of its 32-bit value,
// so the text states exactly what the record holds.
std::string_view EnhancedPresetDocument();

// The document decoded over the default settings (and normalised), with `Preset` Enhanced and the saved
// grass block at its defaults. Built on first use, once per process, also when several threads ask at
// once; the reference stays valid until exit.
const GraphicsSettings& EnhancedPresetSettings();

}  // namespace Frelk::Wexor
