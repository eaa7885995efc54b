#pragma once

// What the typed gameplay replacements are handed on every call: the update rate (the length of one native
// step in 60 Hz units, 2.0 at 30 Hz and 1.0 at 60 Hz) and the gameplay clock's current time context. The
// window session fills it once at setup and it stays valid for the session. A context that was never
// filled runs nothing: the dispatcher runs no replacement unless the rate is finite and above 0, and a
// replacement that needs the time context declines while it is null.

#include "game/gameplay/TimeContext.h"

namespace WexorNativeGame {

struct WexorTypedGameplayContext {
    float update_rate = 0.0f;
    const wexor::gameplay::TimeContext* time = nullptr;
};

}  // namespace WexorNativeGame
