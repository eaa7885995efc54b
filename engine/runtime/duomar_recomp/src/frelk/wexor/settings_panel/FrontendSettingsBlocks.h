#pragma once
// The blocks of the settings window that change front-end values rather than graphics settings: cloud
// saves and menu size (General), audio, and the dialogue font (HUD). Configuration keys are written and
// saved on a click or on a slider's release, never on every drag step; without an engine context the
// live values still change and nothing is written. Private to the panel target; GUI thread only.

namespace Frelk::Wexor {

void DrawCloudSaveBlock();
void DrawMenuSizeBlock();
void DrawAudioBlock();
void DrawDialogueFontBlock();

}  // namespace Frelk::Wexor
