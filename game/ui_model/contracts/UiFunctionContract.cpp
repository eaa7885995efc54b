/*
 * Keeps a constant table that classifies the guest's UI functions and hands it out whole. In each
 * row the effects are a union of bits: 0x0E on the file select composite means it changes state,
 * consumes input and draws. Phase, disposition and effects must agree. Action rows carry 0x20
 * alone and are retained as action sinks, query rows carry 0x01 alone, and no Replaceable row has
 * either bit. Mixed functions such as the one at 0x476E1C, with 0x2A, change state and draw but
 * also perform a game action, so they are retained.
 */
#include "game/ui_model/contracts/UiFunctionContract.h"

namespace wexor::ui {

namespace {

using S = UiSubsystem;
using M = UiSemanticMechanic;
using P = UiSeamPhase;
using D = UiNativeDisposition;

// clang-format off
constexpr std::array<UiFunctionContract, kWexorNativeUiFunctionContractCount> kContracts = {{
    {0x34BE04, 0x28, S::GameplayHud, M::HudVisibility, P::Action, D::RetainActionSink, 0x20},  // 0
    {0x41E968, 0x2B4, S::PauseShell, M::PauseSession, P::Update, D::Replaceable, 0x02},  // 1
    {0x41EC50, 0x29C, S::PauseShell, M::PauseSession, P::Draw, D::Replaceable, 0x08},  // 2
    {0x45598C, 0x3CC, S::PauseShell, M::PauseSession, P::Initialize, D::Replaceable, 0x10},  // 3
    {0x469B70, 0x20, S::PauseShell, M::PauseSession, P::Reset, D::Replaceable, 0x10},  // 4
    {0x2EB05C, 0x74, S::Items, M::ItemSelection, P::Reset, D::Replaceable, 0x02},  // 5
    {0x2EBA9C, 0x8F0, S::Items, M::ItemSelection, P::Input, D::Replaceable, 0x04},  // 6
    {0x2EC3E4, 0xDF8, S::Items, M::ItemSelection, P::Helper, D::Replaceable, 0x02},  // 7
    {0x4338EC, 0x1B0, S::Items, M::ItemSelection, P::Submit, D::Replaceable, 0x08},  // 8
    {0x433AB4, 0x112C, S::Items, M::ItemSelection, P::Update, D::Replaceable, 0x02},  // 9
    {0x434C80, 0xE8, S::Items, M::ItemSelection, P::Draw, D::Replaceable, 0x08},  // 10
    {0x4456A8, 0x1340, S::Items, M::ArrowTypeSelection, P::Helper, D::Replaceable, 0x02},  // 11
    {0x46B554, 0x3FC, S::Items, M::ItemSelection, P::Initialize, D::Replaceable, 0x10},  // 12
    {0x2E9B4C, 0x210, S::Equipment, M::InventoryEquipment, P::Action, D::RetainActionSink, 0x20},  // 13
    {0x42401C, 0x2F0, S::Equipment, M::EquipmentSelection, P::Submit, D::Replaceable, 0x08},  // 14
    {0x424324, 0x868, S::Equipment, M::EquipmentSelection, P::Update, D::Replaceable, 0x02},  // 15
    {0x424C20, 0xAC, S::Equipment, M::EquipmentSelection, P::Draw, D::Replaceable, 0x08},  // 16
    {0x438740, 0x230, S::Equipment, M::EquipmentSelection, P::Input, D::Replaceable, 0x04},  // 17
    {0x449A38, 0x338, S::Equipment, M::EquipmentSelection, P::Initialize, D::Replaceable, 0x10},  // 18
    {0x41DEF0, 0x394, S::QuestStatus, M::QuestStatus, P::Composite, D::Replaceable, 0x0A},  // 19
    {0x42B9F4, 0x500, S::QuestStatus, M::QuestStatus, P::Draw, D::Replaceable, 0x08},  // 20
    {0x45554C, 0x374, S::QuestStatus, M::QuestStatus, P::Initialize, D::Replaceable, 0x10},  // 21
    {0x42D0E4, 0x898, S::Map, M::MapNavigation, P::Update, D::Replaceable, 0x02},  // 22
    {0x42DA14, 0xBC, S::Map, M::MapNavigation, P::Draw, D::Replaceable, 0x08},  // 23
    {0x480BD8, 0x29C, S::Map, M::MapNavigation, P::Initialize, D::Replaceable, 0x10},  // 24
    {0x424F20, 0x230, S::SystemMenu, M::SystemSave, P::Submit, D::Replaceable, 0x08},  // 25
    {0x425164, 0x144, S::SystemMenu, M::SystemSave, P::Update, D::Replaceable, 0x02},  // 26
    {0x4252BC, 0x64, S::SystemMenu, M::SystemSave, P::Draw, D::Replaceable, 0x08},  // 27
    {0x4392C8, 0x1914, S::SystemMenu, M::SystemSave, P::Action, D::RetainActionSink, 0x20},  // 28
    {0x4676A4, 0x53C, S::SystemMenu, M::SystemSave, P::Initialize, D::Replaceable, 0x10},  // 29
    {0x42DDA8, 0x180, S::TouchControls, M::TouchControls, P::Submit, D::Replaceable, 0x08},  // 30
    {0x42DF3C, 0x14E0, S::TouchControls, M::TouchControls, P::Update, D::Replaceable, 0x06},  // 31
    {0x42F5A8, 0x1B4, S::TouchControls, M::TouchControls, P::Draw, D::Replaceable, 0x08},  // 32
    {0x46ACB8, 0x3F4, S::TouchControls, M::TouchControls, P::Initialize, D::Replaceable, 0x10},  // 33
    {0x42F9A8, 0x3C90, S::FileSelect, M::FileSelection, P::Composite, D::Replaceable, 0x0E},  // 34
    {0x46B114, 0x3D0, S::FileSelect, M::FileSelection, P::Initialize, D::Replaceable, 0x10},  // 35
    {0x427CE4, 0xBC8, S::NameEntry, M::NameEntry, P::Composite, D::Replaceable, 0x0E},  // 36
    {0x4682A0, 0x8C, S::NameEntry, M::NameEntry, P::Initialize, D::Replaceable, 0x10},  // 37
    {0x316CEC, 0x84, S::Items, M::InventoryItems, P::Action, D::RetainActionSink, 0x20},  // 38
    {0x33187C, 0x34, S::Equipment, M::InventoryEquipment, P::Action, D::RetainActionSink, 0x20},  // 39
    {0x33C1B8, 0x50, S::Items, M::InventoryItems, P::Action, D::RetainActionSink, 0x20},  // 40
    {0x33C20C, 0x48, S::Items, M::InventoryLookup, P::Query, D::RetainQuery, 0x01},  // 41
    {0x33C25C, 0x4AC, S::Items, M::InventoryItems, P::Action, D::RetainActionSink, 0x20},  // 42
    {0x33C730, 0x28, S::Equipment, M::InventoryUpgrades, P::Action, D::RetainActionSink, 0x20},  // 43
    {0x355830, 0x21C, S::Items, M::InventoryAmmo, P::Action, D::RetainActionSink, 0x20},  // 44
    {0x35D190, 0xB4, S::Equipment, M::InventoryEquipment, P::Action, D::RetainActionSink, 0x20},  // 45
    {0x377A04, 0x48, S::Items, M::InventoryLookup, P::Query, D::RetainQuery, 0x01},  // 46
    {0x4C1044, 0x48, S::Items, M::InventoryBottles, P::Action, D::RetainActionSink, 0x20},  // 47
    {0x2D7974, 0x100, S::GameplayHud, M::HudAlpha, P::Update, D::Replaceable, 0x0A},  // 48
    {0x2D7A78, 0x190, S::GameplayHud, M::PlayerEnvironmentHazard, P::Action, D::RetainActionSink, 0x20},  // 49
    {0x2D7C28, 0x598, S::GameplayHud, M::HudAlpha, P::Update, D::Replaceable, 0x0A},  // 50
    {0x2E2E60, 0x14FC, S::GameplayHud, M::GameplayFrame, P::Update, D::RetainOrderingOwner, 0x22},  // 51
    {0x353998, 0x3C, S::GameplayHud, M::HudMagic, P::Action, D::RetainActionSink, 0x20},  // 52
    {0x44E0D4, 0x1C4, S::GameplayHud, M::GameplayFrame, P::Initialize, D::RetainOrderingOwner, 0x10},  // 53
    {0x457318, 0x1E8, S::GameplayHud, M::HudMinimap, P::Initialize, D::RetainComposite, 0x30},  // 54
    {0x4596D0, 0x2B4, S::GameplayHud, M::HudMagic, P::Composite, D::RetainComposite, 0x2A},  // 55
    {0x45ACCC, 0x9A8, S::GameplayHud, M::GameplayFrame, P::Composite, D::RetainComposite, 0x22},  // 56
    {0x46345C, 0xBC, S::GameplayHud, M::HudHealth, P::Initialize, D::Replaceable, 0x12},  // 57
    {0x470DF0, 0x280, S::GameplayHud, M::HudMinimap, P::Update, D::RetainComposite, 0x22},  // 58
    {0x4715C0, 0x210, S::GameplayHud, M::HudHealth, P::Update, D::Replaceable, 0x0A},  // 59
    {0x475CA8, 0x108C, S::GameplayHud, M::HudButtons, P::Update, D::RetainComposite, 0x22},  // 60
    {0x476E1C, 0x5F8, S::GameplayHud, M::HudMagic, P::Update, D::RetainComposite, 0x2A},  // 61
    {0x47A940, 0x2F8, S::GameplayHud, M::HudHealth, P::Update, D::Replaceable, 0x0A},  // 62
}};
// clang-format on

}  // namespace

// Returns the static table itself, so rows can be held by pointer. It is not sorted by PC:
// 0x34BE04 comes before 0x2EB05C, so a binary search would miss entries. The eleven functions of
// the action contracts also appear here with the same PC, size, subsystem and mechanic, and a
// change to one table has to be made in the other. The count must change together with the rows:
// too many do not compile, while too few leave default entries at the end, with PC 0, phase Update
// and disposition Replaceable.
const std::array<UiFunctionContract, kWexorNativeUiFunctionContractCount>& WexorNativeUiFunctionContracts() {
    return kContracts;
}

}  // namespace wexor::ui
