#pragma once

// The single-screen pause menu's guest-call runtimes, which the window session owns for a run: the pause
// transaction runtime (START close, System open, last page, SELECT save), the System page runtime and the
// item description runtime. Each takes the guest thread over at its hook PC for a short sequence of guest
// calls; each lives in a header of its own.

#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"
