#pragma once

// What a UI backend answers to an input event: nothing, a pause-menu move, a native action request or a
// file-slot request. The alternative index of the variant is the intent's kind (0 none .. 5 file slot).
// The payloads carry nothing yet: no operation reads them.

#include <cstdint>
#include <variant>

#include "game/ui_model/UiNativeAction.h"

namespace wexor::ui {

struct ClosePauseIntent {};
struct OpenPausePageIntent {};
struct MoveUiFocusIntent {};

struct CopyFileSlotRequest {};
struct DeleteFileSlotRequest {};
struct LoadFileSlotRequest {};
using UiFileSlotRequest = std::variant<CopyFileSlotRequest, DeleteFileSlotRequest, LoadFileSlotRequest>;

using UiBackendIntent = std::variant<std::monostate, ClosePauseIntent, OpenPausePageIntent, MoveUiFocusIntent,
                                     UiNativeActionRequest, UiFileSlotRequest>;

// The intent holds anything but none.
bool HasUiBackendIntent(const UiBackendIntent& intent);
// The alternative index: 0 none, 1 close pause, 2 open pause page, 3 move focus, 4 native action request,
// 5 file-slot request.
std::uint8_t UiBackendIntentKindOf(const UiBackendIntent& intent);

}  // namespace wexor::ui
