#pragma once
// A combo whose entries this machine may refuse (window mode, antialiasing mode, MSAA samples, upscaler
// provider). Each entry is tried on a Custom copy of the working copy and validated against the
// capabilities; it is offered only when the validation accepts it and keeps the entry's value. A
// refused entry is drawn disabled, and hovering it lists the validation's issues.
//
// GUI thread only; validates one candidate per entry, and only while the combo is open.
#include <functional>
#include <span>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

struct ValidatedChoice {
    const char* label;
    int value;
};

// Reads the value the combo edits from settings; writes an entry's value (and what it implies).
using ChoiceReader = std::function<int(const GraphicsSettings&)>;
using ChoiceWriter = std::function<void(GraphicsSettings&, int)>;

// The preview of `value`: its entry's label; past the last entry the last label, else the first
// (stored settings are not validated at start, so any value may come).
const char* ValidatedChoicePreview(std::span<const ValidatedChoice> choices, int value);

// Draws the combo on `settings`; true when an enabled entry was chosen and written into it.
bool DrawValidatedChoiceList(const char* label, GraphicsSettings& settings, const GraphicsCapabilities& capabilities,
                             std::span<const ValidatedChoice> choices, const ChoiceReader& read,
                             const ChoiceWriter& write);

}  // namespace Frelk::Wexor
