#pragma once

// The single-screen HUD runtimes as far as the window session builds and configures them: the gameplay
// runtime (gameplay/TopScreenGameplayRuntime.h), the free-camera state (camera/TopScreenFreeCamera.h) and the pause
// projection record, with the wide items runtime (items/TopScreenWideItemsRuntime.h) and the rain adapter
// (rain/TopScreenRainAdapter.h) included for the session's owners.

#include "game/topscreen/camera/TopScreenFreeCamera.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/topscreen/rain/TopScreenRainAdapter.h"
