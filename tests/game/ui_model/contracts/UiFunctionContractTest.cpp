// The contract tables as the bridge and the native actions rely on them: one entry per guest function, the
// action functions among them, and the one function that begins the gameplay HUD's presentation.

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui_model/contracts/UiActionContract.h"
#include "game/ui_model/contracts/UiFunctionContract.h"

namespace {

using namespace wexor::ui;

// A set keeps one copy of a repeated pc, so the count is of distinct functions.
TEST(UiFunctionContractTest, EveryGuestPcOccursOnce) {
    std::set<std::uint32_t> pcs;
    for (const UiFunctionContract& contract : WexorNativeUiFunctionContracts()) {
        pcs.insert(contract.guest_pc);
    }
    EXPECT_EQ(pcs.size(), 63u);
    // The set is sorted, so its ends are the lowest and highest pc, wherever they stand in the
    // table.
    EXPECT_EQ(*pcs.begin(), 0x2D7974u);
    EXPECT_EQ(*pcs.rbegin(), 0x4C1044u);
}

// Positions matter as much as contents, because the tests below refer to functions by their index
// in this table. Inserting an entry in the middle moves the later ones and breaks those
// references.
TEST(UiFunctionContractTest, SpotRowsKeepTheTableOrderAndEveryField) {
    struct Row {
        std::size_t index;
        UiFunctionContract expected;
    };
    using S = UiSubsystem;
    using M = UiSemanticMechanic;
    using P = UiSeamPhase;
    using D = UiNativeDisposition;
    // Each row gives pc, size, subsystem, mechanic, phase, disposition and effects. The last is a
    // set of bits, so 0x2A means 0x20, 0x08 and 0x02 together.
    const std::vector<Row> rows = {
        {0, {0x34BE04, 0x28, S::GameplayHud, M::HudVisibility, P::Action, D::RetainActionSink, 0x20}},
        {11, {0x4456A8, 0x1340, S::Items, M::ArrowTypeSelection, P::Helper, D::Replaceable, 0x02}},
        {19, {0x41DEF0, 0x394, S::QuestStatus, M::QuestStatus, P::Composite, D::Replaceable, 0x0A}},
        {31, {0x42DF3C, 0x14E0, S::TouchControls, M::TouchControls, P::Update, D::Replaceable, 0x06}},
        {34, {0x42F9A8, 0x3C90, S::FileSelect, M::FileSelection, P::Composite, D::Replaceable, 0x0E}},
        {41, {0x33C20C, 0x48, S::Items, M::InventoryLookup, P::Query, D::RetainQuery, 0x01}},
        {51, {0x2E2E60, 0x14FC, S::GameplayHud, M::GameplayFrame, P::Update, D::RetainOrderingOwner, 0x22}},
        {54, {0x457318, 0x1E8, S::GameplayHud, M::HudMinimap, P::Initialize, D::RetainComposite, 0x30}},
        {55, {0x4596D0, 0x2B4, S::GameplayHud, M::HudMagic, P::Composite, D::RetainComposite, 0x2A}},
        {62, {0x47A940, 0x2F8, S::GameplayHud, M::HudHealth, P::Update, D::Replaceable, 0x0A}},
    };
    const auto& contracts = WexorNativeUiFunctionContracts();
    for (const Row& row : rows) {
        // The index is used unchecked, so the table must hold at least 63 entries for row 62.
        const UiFunctionContract& actual = contracts[row.index];
        EXPECT_EQ(actual.guest_pc, row.expected.guest_pc) << row.index;
        EXPECT_EQ(actual.guest_size, row.expected.guest_size) << row.index;
        EXPECT_EQ(actual.subsystem, row.expected.subsystem) << row.index;
        EXPECT_EQ(actual.mechanic, row.expected.mechanic) << row.index;
        EXPECT_EQ(actual.phase, row.expected.phase) << row.index;
        EXPECT_EQ(actual.disposition, row.expected.disposition) << row.index;
        EXPECT_EQ(actual.effects, row.expected.effects) << row.index;
    }
}

// A contract must pass three conditions at once: it emits drawing, belongs to the gameplay HUD and
// sits in a presenting phase. Changing any of these fields in another entry can add a second
// beginning.
TEST(UiFunctionContractTest, OnlyContract55BeginsTheGameplayHudPresentation) {
    const auto& contracts = WexorNativeUiFunctionContracts();
    std::vector<std::size_t> beginning;
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        const UiFunctionContract& c = contracts[i];
        // Contracts 54 and 62 are HUD functions too, but their phases are Initialize and Update,
        // so they drop out whatever their effects are.
        const bool presentsPhase =
            c.phase == UiSeamPhase::Draw || c.phase == UiSeamPhase::Submit || c.phase == UiSeamPhase::Composite;
        if ((c.effects & kUiEffectEmitsDrawing) != 0 && c.subsystem == UiSubsystem::GameplayHud && presentsPhase) {
            beginning.push_back(i);
        }
    }
    // Comparing the whole list catches a missing, an extra and a moved entry alike, and a failure
    // prints the indices found.
    EXPECT_EQ(beginning, std::vector<std::size_t>{55});
    // The pc is checked as well, so that another function moved to position 55 cannot pass for
    // this one.
    EXPECT_EQ(contracts[55].guest_pc, 0x4596D0u);
}

TEST(UiActionContractTest, EachActionIsTheFunctionContractItNames) {
    // The position is the action kind and the value is the function's index: kind 2 is function 28
    // and kind 10 is function 47. The loop runs over the action table, so a new action needs an
    // entry here too.
    constexpr std::array<std::size_t, 11> kFunctionIndex = {0, 13, 28, 38, 39, 40, 42, 43, 44, 45, 47};
    const auto& functions = WexorNativeUiFunctionContracts();
    const auto& actions = WexorNativeUiActionContracts();
    for (std::size_t kind = 0; kind < actions.size(); ++kind) {
        const UiActionContract& action = actions[kind];
        const UiFunctionContract& function = functions[kFunctionIndex[kind]];
        // An action's place in the table must equal its kind.
        EXPECT_EQ(action.kind, kind);
        EXPECT_EQ(action.guest_pc, function.guest_pc) << kind;
        EXPECT_EQ(action.guest_size, function.guest_size) << kind;
        EXPECT_EQ(action.subsystem, function.subsystem) << kind;
        EXPECT_EQ(action.mechanic, function.mechanic) << kind;
        // Phase and disposition are checked on the function's side, against the fixed values that
        // an action function must have.
        EXPECT_EQ(function.phase, UiSeamPhase::Action) << kind;
        EXPECT_EQ(function.disposition, UiNativeDisposition::RetainActionSink) << kind;
    }
}

// The rows are in kind order. Kinds 2 and 6 are the two that are not backend requests, and aux is
// non-zero only for kinds 3 and 9.
TEST(UiActionContractTest, InvocationAuxAndResultByKind) {
    struct Row {
        UiNativeActionInvocation invocation;
        std::uint8_t aux;
        UiNativeActionResultKind result;
    };
    using I = UiNativeActionInvocation;
    using R = UiNativeActionResultKind;
    constexpr std::array<Row, 11> kRows = {{
        {I::BackendRequest, 0, R::None},
        {I::BackendRequest, 0, R::None},
        {I::NativeFrameContinuation, 0, R::Boolean},
        {I::BackendRequest, 1, R::Boolean},
        {I::BackendRequest, 0, R::None},
        {I::BackendRequest, 0, R::None},
        {I::NativeMaintenance, 0, R::None},
        {I::BackendRequest, 0, R::None},
        {I::BackendRequest, 0, R::None},
        {I::BackendRequest, 2, R::Boolean},
        {I::BackendRequest, 0, R::Boolean},
    }};
    const auto& actions = WexorNativeUiActionContracts();
    for (std::size_t kind = 0; kind < kRows.size(); ++kind) {
        EXPECT_EQ(actions[kind].invocation, kRows[kind].invocation) << kind;
        EXPECT_EQ(actions[kind].aux, kRows[kind].aux) << kind;
        // The contract stores the result as a plain number, hence the cast of the enum.
        EXPECT_EQ(actions[kind].result, static_cast<std::uint32_t>(kRows[kind].result)) << kind;
    }
}

TEST(UiActionContractTest, LookupsAndRequestability) {
    const UiActionContract* bottle = FindWexorNativeUiActionContract(UiNativeActionKind{10});
    // The test must stop on null here, as the next line reads through the pointer.
    ASSERT_NE(bottle, nullptr);
    EXPECT_EQ(bottle->guest_pc, 0x4C1044u);
    // Kinds run from 0 to 10, so 11 is the first unknown one. The lookup answers it with null.
    EXPECT_EQ(FindWexorNativeUiActionContract(UiNativeActionKind{11}), nullptr);
    EXPECT_EQ(FindWexorNativeUiActionContract(UiNativeActionKind{255}), nullptr);

    // The loop goes one past the last kind. Kinds 2 and 6 exist but may not be requested, and the
    // unknown 11 is simply refused.
    for (std::uint8_t kind = 0; kind <= 11; ++kind) {
        const bool expected = kind != 2 && kind != 6 && kind != 11;
        EXPECT_EQ(IsUiNativeActionRequestableByBackend(static_cast<UiNativeActionKind>(kind)), expected) << int(kind);
    }
    EXPECT_FALSE(IsUiNativeActionRequestableByBackend(UiNativeActionKind{255}));
}

}  // namespace
