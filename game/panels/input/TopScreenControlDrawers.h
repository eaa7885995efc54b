#pragma once

// The single-screen sections of the controls tab: each draws its widgets over the given configuration,
// edits it in place and returns whether anything changed in this frame. The zoom, field-of-view and rain
// sliders store their values rounded down to the steps the configuration file accepts.

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

bool DrawTopScreenCameraBehavior(TopScreenUiConfig& config);
bool DrawTopScreenStickAiming(TopScreenUiConfig& config);
bool DrawTopScreenActionBindings(TopScreenUiConfig& config);
bool DrawTopScreenGameplay(TopScreenUiConfig& config);

// `value` rounded down to a multiple of `step` (positive): 123 in steps of 5 is 120.
int RoundDownToStep(int value, int step);

}  // namespace WexorNativeGame
