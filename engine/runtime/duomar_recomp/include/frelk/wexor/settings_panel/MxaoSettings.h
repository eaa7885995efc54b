#pragma once
// The MXAO controls, built from the user-interface description of the optional MXAO module: its
// labels, item lists, ranges, formats and tooltips. A description with missing texts, null item arrays
// or fewer items than a stored value needs is drawn without reading past what it provides: a combo
// without items is left out, and a stored index at or past the count previews nothing.
//
// GUI thread only.
#include "frelk/wexor/effects/ImmerseModule.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

// Draws the controls on `effects`; nothing and false without a description. True when one changed.
bool DrawMxaoSettings(EffectsSettings& effects, const MxaoUiDescription* description);
// The credits: a separator with the title and the two lines wrapped; nothing without a description.
void DrawMxaoCredits(const MxaoUiDescription* description);

// The description of the loaded MXAO module, or null.
const MxaoUiDescription* LoadedMxaoDescription();

}  // namespace Frelk::Wexor
