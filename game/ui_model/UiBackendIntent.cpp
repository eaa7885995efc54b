/*
 * Classifies an intent by the alternative the variant holds, so a default-constructed intent is
 * none, with kind 0.
 */
#include "game/ui_model/UiBackendIntent.h"

namespace wexor::ui {

bool HasUiBackendIntent(const UiBackendIntent& intent) {
    return !std::holds_alternative<std::monostate>(intent);
}

std::uint8_t UiBackendIntentKindOf(const UiBackendIntent& intent) {
    return static_cast<std::uint8_t>(intent.index());
}

}  // namespace wexor::ui
