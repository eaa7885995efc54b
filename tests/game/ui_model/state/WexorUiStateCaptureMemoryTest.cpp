// The UI state capture over real guest memory: the save record and the pause shell's page mapped, everything
// else left unmapped, read through a reader over the memory's byte copies. Mapped records are read as the game
// stores them; the unmapped roots give unread values and count as missing, and the guest never faults.

#include <cstdint>
#include <span>

#include <gtest/gtest.h>

#include "game/ui_model/content/UiHudContent.h"
#include "game/ui_model/state/WexorUiStateCapture.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using wexor::ui::BuildVerifiedWexorUiGuestRoots;
using wexor::ui::BuildWexorUiHudContent;
using wexor::ui::CaptureWexorUiState;
using wexor::ui::SemanticStatus;
using wexor::ui::UiContentStatus;
using WexorNativeGame::NativeA32Memory;

// The lifecycle bridge brings its own reader; this one stands in with the same rule: any unreadable byte
// fails the read.
class MemoryReader : public wexor::ui::GuestMemoryReader {
public:
    explicit MemoryReader(const NativeA32Memory& memory) : memory_(memory) {}
    bool Read(std::uint32_t address, void* destination, std::size_t length) const override {
        return memory_.ReadBytes(address, std::span(static_cast<std::uint8_t*>(destination), length));
    }

private:
    const NativeA32Memory& memory_;
};

constexpr std::uint32_t kSave = 0x587958;
constexpr std::uint32_t kShell = 0x5043D4;

TEST(WexorUiStateCaptureMemoryTest, MappedRecordsAreReadAndUnmappedRootsCountAsMissing) {
    NativeA32Memory memory;
    ASSERT_TRUE(memory.MapRegion({"save record", 0x587000, 0x2000, true, false, {}}));
    ASSERT_TRUE(memory.MapRegion({"pause shell", 0x504000, 0x1000, true, false, {}}));
    ASSERT_TRUE(memory.Write16(kSave + 0x44, 0x0035));
    ASSERT_TRUE(memory.Write16(kSave + 0x42, 0x0060));
    ASSERT_TRUE(memory.Write8(kSave + 0x80, 9));       // button 0 holds item 9
    ASSERT_TRUE(memory.Write8(kSave + 0x85, 20));      // button 1 is slot 20, which has no ammunition
    ASSERT_TRUE(memory.Write8(kSave + 0xA6 + 8, 30));  // ammunition of slot 8
    ASSERT_TRUE(memory.Write32(kShell + 0x14, 1));
    ASSERT_TRUE(memory.Write32(kShell + 0x24, 0x100));

    const MemoryReader reader(memory);
    const auto result = CaptureWexorUiState(reader, BuildVerifiedWexorUiGuestRoots(kSave));

    const auto& state = result.state;
    EXPECT_EQ(state.pause.open.status, SemanticStatus::Read);
    EXPECT_TRUE(state.pause.open.value);
    EXPECT_TRUE(state.pause.shell.flag_24.value);
    EXPECT_EQ(state.pause.items_page.word_64.status, SemanticStatus::NotRead);
    EXPECT_EQ(state.pause.copied_word_a.status, SemanticStatus::NotRead);
    EXPECT_EQ(state.file_slots[5].health.status, SemanticStatus::NotRead);
    EXPECT_EQ(state.name_entry_text.characters[0].status, SemanticStatus::NotRead);

    // The save record holds 344 values; the shell's page also holds pause record 3 and the file-select
    // record: 8 + 13 + 9 values. The other roots hold 207.
    EXPECT_EQ(result.read_values, 344u + 8u + 13u + 9u);
    EXPECT_EQ(result.failed_values, 207u);
    EXPECT_EQ(state.pause.copied_word_b.status, SemanticStatus::Read);

    const auto hud = BuildWexorUiHudContent(state);
    EXPECT_EQ(hud.hearts.value, 3);
    EXPECT_EQ(hud.heart_remainder.value, 5);
    EXPECT_EQ(hud.heart_capacity.value, 6);
    EXPECT_EQ(hud.buttons[0].slot.value, wexor::ui::InventorySlot{8});
    EXPECT_EQ(hud.buttons[0].ammo.value, 30);
    EXPECT_EQ(hud.buttons[0].ammo.status, UiContentStatus::Valid);
    EXPECT_EQ(hud.buttons[1].slot.value, wexor::ui::InventorySlot{20});
    EXPECT_EQ(hud.buttons[1].ammo.status, UiContentStatus::Invalid);
}

}  // namespace
