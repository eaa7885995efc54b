// Every action type maps back to its kind from each variant that can hold it, and an intent's kind is its
// alternative.

#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui_model/UiBackendIntent.h"

namespace {

using namespace wexor::ui;
using K = UiNativeActionKind;

// The rows follow the order of the request variant's alternatives, while the kinds skip 2 and 6,
// which belong to the two operations tested below. From the third row on, a request's index and
// its kind therefore differ.
TEST(UiNativeActionTest, RequestsMapToTheirKinds) {
    const std::vector<std::pair<UiNativeActionRequest, K>> cases = {
        {ChangeHudVisibilityRequest{}, K{0}},
        {TryEquipCategorySlotRequest{}, K{1}},
        {ReplaceInventoryItemRequest{}, K{3}},
        {ChangeEquipmentRequest{}, K{4}},
        {SwapPauseInventorySlotsRequest{}, K{5}},
        {ChangeUpgradeRequest{}, K{7}},
        {ChangeAmmoRequest{}, K{8}},
        {DeleteEquipmentRequest{}, K{9}},
        {UpdateBottleItemRequest{}, K{10}},
    };
    // A new request type without a row stops the test here, before the loop can pass on an
    // incomplete list.
    ASSERT_EQ(cases.size(), std::variant_size_v<UiNativeActionRequest>);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // This ties each row to its alternative. ReplaceInventoryItemRequest sits at index 2 but
        // has kind 3, so casting a request's index would give the wrong kind.
        EXPECT_EQ(cases[i].first.index(), i);
        EXPECT_EQ(UiNativeActionKindOf(cases[i].first), cases[i].second) << i;
    }
}

// These two kinds fill the gaps left by the requests.
TEST(UiNativeActionTest, OperationsMapToTheirKinds) {
    EXPECT_EQ(UiNativeActionKindOf(UiNativeActionOperation{ContinueSaveFlowOperation{}}), K{2});
    EXPECT_EQ(UiNativeActionKindOf(UiNativeActionOperation{RefreshPauseInventoryOperation{}}), K{6});
}

// The full action variant mixes requests and operations in kind order, so here index and kind must
// agree. Inserting or moving an alternative shifts the kind of those behind it.
TEST(UiNativeActionTest, AnActionsKindIsItsAlternativeIndex) {
    const std::vector<UiNativeAction> actions = {
        ChangeHudVisibilityRequest{},     TryEquipCategorySlotRequest{}, ContinueSaveFlowOperation{},
        ReplaceInventoryItemRequest{},    ChangeEquipmentRequest{},      SwapPauseInventorySlotsRequest{},
        RefreshPauseInventoryOperation{}, ChangeUpgradeRequest{},        ChangeAmmoRequest{},
        DeleteEquipmentRequest{},         UpdateBottleItemRequest{},
    };
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i].index(), i);
        EXPECT_EQ(UiNativeActionKindOf(actions[i]), static_cast<K>(i)) << i;
    }
}

TEST(UiNativeActionTest, IntentKindsAreTheirAlternatives) {
    // A default-made intent holds the first alternative, which has kind 0 and counts as no intent.
    EXPECT_FALSE(HasUiBackendIntent(UiBackendIntent{}));
    EXPECT_EQ(UiBackendIntentKindOf(UiBackendIntent{}), 0);
    // Only the outer alternative decides. The wrapped ChangeAmmoRequest has action kind 8, yet its
    // intent has kind 4.
    const std::vector<std::pair<UiBackendIntent, std::uint8_t>> cases = {
        {ClosePauseIntent{}, 1},
        {OpenPausePageIntent{}, 2},
        {MoveUiFocusIntent{}, 3},
        {UiNativeActionRequest{ChangeAmmoRequest{}}, 4},
        {UiFileSlotRequest{LoadFileSlotRequest{}}, 5},
    };
    for (const auto& [intent, kind] : cases) {
        // The cast makes the failure message print a number, since a std::uint8_t streams as a
        // character.
        EXPECT_TRUE(HasUiBackendIntent(intent)) << int(kind);
        EXPECT_EQ(UiBackendIntentKindOf(intent), kind);
    }
}

}  // namespace
