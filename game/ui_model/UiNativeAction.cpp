/*
 * Maps actions to their kinds, and kinds, invocations and result kinds to names. A kind is read
 * from the kKind constant of the type held, which lets the three variants share one template
 * although their alternatives are ordered differently. A compile-time check keeps UiNativeAction
 * itself in kind order.
 */
#include "game/ui_model/UiNativeAction.h"

#include <array>

#include "game/ui_model/UiNameTable.h"
#include <utility>

namespace wexor::ui {

namespace {

// Each alternative of UiNativeAction sits at the index of its own kind.
template <std::size_t... I>
constexpr bool ActionAlternativesInKindOrder(std::index_sequence<I...>) {
    // Folds the comparison over the indices 0 to 10: index 2, for instance, must hold
    // ContinueSaveFlowOperation, whose kKind is 2. One misplaced alternative makes the result
    // false.
    return ((static_cast<std::size_t>(std::variant_alternative_t<I, UiNativeAction>::kKind) == I) && ...);
}
// Stops the build when the enum and the variant drift apart, since the header promises that the
// index of UiNativeAction is the kind.
static_assert(ActionAlternativesInKindOrder(std::make_index_sequence<kUiNativeActionKindCount>{}));

// The index would be wrong for the smaller variants: ReplaceInventoryItemRequest is at index 2 of
// UiNativeActionRequest, but its kind is 3. The decay strips the const reference from the lambda's
// parameter type so that kKind can be named on it.
template <typename Variant>
UiNativeActionKind KindOfAlternative(const Variant& variant) {
    // std::visit, not index(): a valueless variant must throw rather than map to a kind.
    return std::visit([](const auto& alternative) { return std::decay_t<decltype(alternative)>::kKind; }, variant);
}

}  // namespace

std::string_view UiNativeActionKindName(UiNativeActionKind kind) {
    // Position is the enum value. A missing entry would still compile and leave an empty name at
    // the end, so a new kind needs its name added at the matching place.
    static constexpr std::array<std::string_view, kUiNativeActionKindCount> kNames = {
        "change_hud_visibility", "try_equip_category_slot",    "continue_save_flow",      "replace_inventory_item",
        "change_equipment",      "swap_pause_inventory_slots", "refresh_pause_inventory", "change_upgrade",
        "change_ammo",           "delete_equipment",           "update_bottle_item",
    };
    return UiNameAt(kNames, static_cast<std::size_t>(kind));
}

std::string_view UiNativeActionInvocationName(UiNativeActionInvocation invocation) {
    static constexpr std::array<std::string_view, kUiNativeActionInvocationCount> kNames = {
        "backend_request",
        "native_frame_continuation",
        "native_maintenance",
    };
    return UiNameAt(kNames, static_cast<std::size_t>(invocation));
}

std::string_view UiNativeActionResultKindName(UiNativeActionResultKind result) {
    static constexpr std::array<std::string_view, kUiNativeActionResultKindCount> kNames = {"none", "boolean",
                                                                                            "item_id"};
    return UiNameAt(kNames, static_cast<std::size_t>(result));
}

UiNativeActionKind UiNativeActionKindOf(const UiNativeActionRequest& request) {
    return KindOfAlternative(request);
}

// RefreshPauseInventoryOperation is at index 1 here and still gives kind 6.
UiNativeActionKind UiNativeActionKindOf(const UiNativeActionOperation& operation) {
    return KindOfAlternative(operation);
}

UiNativeActionKind UiNativeActionKindOf(const UiNativeAction& action) {
    return KindOfAlternative(action);
}

}  // namespace wexor::ui
