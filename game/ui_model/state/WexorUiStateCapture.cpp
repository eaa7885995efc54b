/*
 * Copies UI values out of guest memory into one plain state object, marks each as read or not, and
 * tallies successes and failures. The two public functions bind a Capture to the reader and a new
 * result, then hand it to section functions that pair record offsets with destination fields.
 * Capture fetches bytes into its one small buffer and decodes them before the next fetch
 * overwrites them. A failed fetch is counted and the capture goes on, so a result can be partly
 * filled. Sections need no order among themselves, because none uses what another stored.
 */
#include "game/ui_model/state/WexorUiStateCapture.h"

#include <array>
#include <bit>
#include <cstddef>
#include <type_traits>

namespace wexor::ui {
namespace {

// The widest read of the capture: items, ammo, equipment, upgrades, quest items, dungeon items, small
// keys, byte_e7 and half_e8 of the save record (0x8C .. 0xE9).
constexpr std::size_t kSaveBlockOffset = 0x8C;
// This also sizes Capture's buffer, so a read wider than 94 bytes needs a larger buffer first.
constexpr std::size_t kSaveBlockSize = 94;
constexpr std::size_t kButtonSetSize = 12;

// Bytes one value takes in guest memory. Enums count as 1 whatever their native underlying type,
// because item ids and slot numbers are read as single bytes; with sizeof, a wider enum would
// misplace the later elements of a run.
template <typename T>
constexpr std::size_t kWidth = std::is_enum_v<T> ? 1 : sizeof(T);

// Guest values are little-endian whatever the host.
template <typename T>
T DecodeLittle(const std::uint8_t* bytes) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(bytes[0]);
    } else if constexpr (std::is_same_v<T, float>) {
        // The bits are reinterpreted, not converted: bytes 00 00 80 3F assemble to 0x3F800000,
        // which is 1.0f, where a numeric cast would give about a billion.
        return std::bit_cast<float>(DecodeLittle<std::uint32_t>(bytes));
    } else {
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // Byte i supplies bits 8i to 8i + 7, so 34 12 becomes 0x12 << 8 | 0x34 = 0x1234. The
            // innermost cast widens the byte to T before the shift: the top byte of a 32-bit value
            // moves by 24 and could otherwise reach the sign bit of int.
            value = static_cast<T>(value | static_cast<T>(static_cast<T>(bytes[i]) << (8 * i)));
        }
        return value;
    }
}

// Marks the value as read whatever it holds. No range is checked, so an unknown item byte arrives
// as it stands and consumers must do their own range tests.
template <typename T>
void Store(SemanticValue<T>& out, const std::uint8_t* bytes) {
    out.value = DecodeLittle<T>(bytes);
    out.status = SemanticStatus::Read;
}

// Flags hold whether the guest value of `Width` bytes was non-zero.
template <std::size_t Width>
void StoreFlag(SemanticFlag& out, const std::uint8_t* bytes) {
    // A non-zero byte in any position sets the flag, so byte order does not matter: 00 00 01 00 is
    // true for a width of 4.
    bool set = false;
    for (std::size_t i = 0; i < Width; ++i) {
        set = set || bytes[i] != 0;
    }
    out.value = set;
    out.status = SemanticStatus::Read;
}

// Turns typed destinations into guest reads and keeps the tallies. It holds references to the
// reader and the result, so both must outlive it. A failed read leaves its destination untouched;
// it stays NotRead and zero only because the public functions start from a new state, so do not
// point a Capture at a state that was filled before.
class Capture {
public:
    Capture(const GuestMemoryReader& reader, UiStateCaptureResult& result) : reader_(reader), result_(result) {}

    // The destination's type picks the width: a SemanticHalf reads 2 bytes, a SemanticWord 4.
    // Changing a member's type in the state header therefore also changes what is read from the
    // guest.
    template <typename T>
    void Field(std::uint32_t address, SemanticValue<T>& out) {
        const std::uint8_t* bytes = Fetch(address, kWidth<T>, 1);
        if (bytes != nullptr) Store(out, bytes);
    }

    // A bool destination cannot tell the guest width, so the caller picks Flag8 or Flag32. Too
    // wide would mix in a neighbouring field; too narrow would miss a set high byte.
    void Flag8(std::uint32_t address, SemanticFlag& out) {
        const std::uint8_t* bytes = Fetch(address, 1, 1);
        if (bytes != nullptr) StoreFlag<1>(out, bytes);
    }

    void Flag32(std::uint32_t address, SemanticFlag& out) {
        const std::uint8_t* bytes = Fetch(address, 4, 1);
        if (bytes != nullptr) StoreFlag<4>(out, bytes);
    }

    // All or nothing: one read covers the N adjacent elements, so a single unreadable byte leaves
    // all N as NotRead and adds N to the failures. Thirty halves, for example, are one 60-byte
    // read that counts as 30 values.
    template <typename T, std::size_t N>
    void Run(std::uint32_t address, SemanticRun<T, N>& out) {
        const std::uint8_t* bytes = Fetch(address, kWidth<T> * N, N);
        if (bytes == nullptr) return;
        for (std::size_t i = 0; i < N; ++i)
            Store(out[i], bytes + kWidth<T> * i);
    }

    // Five items, four slots, a byte nobody keeps, then the equipment half: ten values of one read.
    void ButtonSet(std::uint32_t address, UiButtonSetState& out) {
        const std::uint8_t* bytes = Fetch(address, kButtonSetSize, 10);
        if (bytes == nullptr) return;
        for (std::size_t i = 0; i < out.items.size(); ++i)
            Store(out.items[i], bytes + i);
        for (std::size_t i = 0; i < out.slots.size(); ++i)
            Store(out.slots[i], bytes + 5 + i);
        Store(out.equipment, bytes + 10);
    }

    void SaveBlock(std::uint32_t save_record, UiSaveState& out) {
        // The 86 values are 26 items, 16 ammo counts, 20 dungeon bytes, 19 key counts and five
        // single fields. Change the number along with the stores below, or the tallies no longer
        // match them. One unreadable byte loses the whole block.
        const std::uint8_t* bytes = Fetch(save_record + kSaveBlockOffset, kSaveBlockSize, 86);
        if (bytes == nullptr) return;
        // Lets the lines below use record offsets: at(0xB6) is bytes + 42, since 0xB6 - 0x8C = 42.
        const auto at = [bytes](std::size_t offset) { return bytes + (offset - kSaveBlockOffset); };
        for (std::size_t i = 0; i < out.items.size(); ++i)
            Store(out.items[i], at(0x8C + i));
        for (std::size_t i = 0; i < out.ammo.size(); ++i)
            Store(out.ammo[i], at(0xA6 + i));
        Store(out.equipment_owned, at(0xB6));
        Store(out.upgrades, at(0xB8));
        Store(out.quest_items, at(0xBC));
        for (std::size_t i = 0; i < out.dungeon_items.size(); ++i)
            Store(out.dungeon_items[i], at(0xC0 + i));
        for (std::size_t i = 0; i < out.small_keys.size(); ++i)
            Store(out.small_keys[i], at(0xD4 + i));
        Store(out.byte_e7, at(0xE7));
        Store(out.half_e8, at(0xE8));
    }

private:
    // One guest read of `length` bytes that holds `values` values; null when it failed.
    const std::uint8_t* Fetch(std::uint32_t address, std::size_t length, std::uint64_t values) {
        // The length must fit the buffer. Tallies count decoded values, not reads or bytes, so
        // single fields and blocks weigh in alike. The returned pointer is the shared buffer, good
        // only until the next Fetch; after a failed read its contents are unspecified, hence the
        // null.
        if (reader_.Read(address, buffer_.data(), length)) {
            result_.read_values += values;
            return buffer_.data();
        }
        result_.failed_values += values;
        return nullptr;
    }

    const GuestMemoryReader& reader_;
    UiStateCaptureResult& result_;
    std::array<std::uint8_t, kSaveBlockSize> buffer_{};
};

// Here root is the record's first byte. The fields of save from 0x14D8 on are not filled here but
// by CaptureSaveRecord.
void CaptureSaveSection(Capture& capture, std::uint32_t root, UiSaveState& save) {
    capture.Field(root + 0x00, save.word_00);
    capture.Field(root + 0x04, save.inventory_grid_select);
    capture.Field(root + 0x08, save.word_08);
    capture.Field(root + 0x0C, save.half_0c);
    capture.Flag8(root + 0x0E, save.flag_0e);
    capture.Field(root + 0x10, save.word_10);
    capture.Run(root + 0x1C, save.half_1c);
    capture.Field(root + 0x2C, save.byte_2c);
    capture.Field(root + 0x2D, save.byte_2d);
    capture.Field(root + 0x7E, save.half_7e);
    capture.Field(root + 0x46, save.byte_46);
    capture.Field(root + 0x4A, save.half_4a);
    capture.Field(root + 0x4C, save.half_4c);
    capture.Flag8(root + 0x4E, save.magic_acquired);
    capture.Flag8(root + 0x50, save.magic_extended);
    capture.Flag8(root + 0x51, save.hearts_alternate);
    capture.Field(root + 0x52, save.byte_52);
    capture.ButtonSet(root + 0x54, save.button_set_a);
    capture.ButtonSet(root + 0x60, save.button_set_b);
    capture.ButtonSet(root + 0x80, save.buttons);
    capture.SaveBlock(root, save);
    capture.Run(root + 0x1370, save.byte_1370);
}

void CaptureQuestSection(Capture& capture, std::uint32_t root, QuestProgressState& quest) {
    capture.Run(root + 0xEB4, quest.byte_eb4);
    capture.Run(root + 0xEEC, quest.half_eec);
    capture.Run(root + 0xF08, quest.half_f08);
    capture.Run(root + 0xF10, quest.half_f10);
    capture.Field(root + 0xF50, quest.word_f50);
    capture.Run(root + 0x1450, quest.word_1450);
    capture.Run(root + 0x1474, quest.word_1474);
}

// Reads the save record, not a HUD object of its own. magic_capacity sits far from magic, at
// 0x1584, and is 16 bits wide where magic is 8.
void CaptureHudSection(Capture& capture, std::uint32_t root, UiHudState& hud) {
    capture.Field(root + 0x44, hud.health);
    capture.Field(root + 0x42, hud.health_capacity);
    capture.Field(root + 0x47, hud.magic);
    capture.Field(root + 0x48, hud.currency);
    capture.Field(root + 0x1578, hud.half_1578);
    capture.Field(root + 0x157A, hud.hud_visibility_mode);
    capture.Field(root + 0x157C, hud.half_157c);
    capture.Field(root + 0x1580, hud.half_1580);
    capture.Field(root + 0x1584, hud.magic_capacity);
    capture.Field(root + 0x1586, hud.half_1586);
    capture.Field(root + 0x1588, hud.half_1588);
    capture.Field(root + 0x1594, hud.half_1594);
    capture.Field(root + 0x1596, hud.half_1596);
}

// These offsets interleave with those of CaptureHudSection: this function takes 0x1576, 0x157E and
// 0x1582, that one 0x1578 to 0x157C, 0x1580 and 0x1584. Look at both before adding a field in this
// range.
void CaptureSaveHudSection(Capture& capture, std::uint32_t root, UiSaveHudState& save_hud) {
    capture.Field(root + 0x155C, save_hud.half_155c);
    capture.Field(root + 0x155E, save_hud.half_155e);
    capture.Field(root + 0x1560, save_hud.half_1560);
    capture.Field(root + 0x1562, save_hud.half_1562);
    capture.Field(root + 0x1564, save_hud.half_1564);
    capture.Run(root + 0x1566, save_hud.half_1566);
    capture.Run(root + 0x156A, save_hud.half_156a);
    capture.Run(root + 0x156F, save_hud.button_extra);
    capture.Field(root + 0x1576, save_hud.byte_1576);
    capture.Field(root + 0x157E, save_hud.half_157e);
    capture.Field(root + 0x1582, save_hud.half_1582);
    capture.Run(root + 0x158A, save_hud.half_158a);
    capture.Field(root + 0x1592, save_hud.key_scene_index);
    capture.Field(root + 0x15A0, save_hud.half_15a0);
    capture.Field(root + 0x15A2, save_hud.byte_15a2);
    capture.Field(root + 0x15B2, save_hud.half_15b2);
}

// Shared by both public functions. The item grids are stored under pause but live in the save
// record, so they are captured even when no pause record is. Each holds 24 one-byte slots: 0x138A
// + 24 = 0x13A2, where the second begins.
void CaptureSaveRecord(Capture& capture, std::uint32_t root, WexorUiSemanticState& state) {
    CaptureSaveSection(capture, root, state.save);
    capture.Run(root + 0x138A, state.pause.item_grid_a);
    capture.Run(root + 0x13A2, state.pause.item_grid_b);
    CaptureQuestSection(capture, root, state.quest);
    capture.Field(root + 0x14D8, state.save.half_14d8);
    capture.Field(root + 0x14DC, state.save.word_14dc);
    capture.Field(root + 0x14E4, state.save.word_14e4);
    CaptureHudSection(capture, root, state.hud);
    CaptureSaveHudSection(capture, root, state.save_hud);
}

void CaptureShell(Capture& capture, std::uint32_t root, PauseState& pause) {
    PauseShellState& shell = pause.shell;
    capture.Field(root + 0x14, shell.word_14);
    capture.Field(root + 0x18, shell.word_18);
    capture.Field(root + 0x1C, shell.word_1c);
    capture.Flag32(root + 0x24, shell.flag_24);
    capture.Flag32(root + 0x20, shell.flag_20);
    // One byte only: a 32-bit test would also take in half_02, at bytes 2 and 3.
    capture.Flag8(root + 0x00, shell.flag_00);
    capture.Field(root + 0x02, shell.half_02);
    capture.Field(root + 0x04, shell.half_04);
    // Derived without another read, so it adds nothing to the tallies. Without the IsRead test, a
    // failed read would report the menu as closed rather than unknown.
    if (shell.word_14.IsRead()) pause.open = {shell.word_14.value != 0, SemanticStatus::Read};
}

void CaptureItemsPage(Capture& capture, std::uint32_t root, PauseState& pause) {
    PauseItemsPageState& page = pause.items_page;
    capture.Field(root + 0x34, page.word_34);
    capture.Field(root + 0x38, page.word_38);
    capture.Field(root + 0x60, page.word_60);
    capture.Field(root + 0x50, page.word_50);
    capture.Field(root + 0x54, page.word_54);
    capture.Field(root + 0x64, page.word_64);
    capture.Field(root + 0x68, page.word_68);
    capture.Field(root + 0x6C, page.word_6c);
    capture.Field(root + 0x70, page.word_70);
    capture.Field(root + 0x78, page.word_78);
    capture.Field(root + 0x7C, page.word_7c);
    capture.Field(root + 0x84, page.word_84);
    capture.Field(root + 0x80, page.word_80);
    capture.Field(root + 0x88, page.word_88);
    capture.Field(root + 0x8C, page.word_8c);
    capture.Field(root + 0x90, page.word_90);
    capture.Field(root + 0x94, page.word_94);
    capture.Field(root + 0x98, page.word_98);
    capture.Field(root + 0x9C, page.word_9c);
    capture.Field(root + 0xA0, page.word_a0);
    capture.Field(root + 0xA4, page.word_a4);
    capture.Field(root + 0xA8, page.word_a8);
    capture.Flag32(root + 0xAC, page.flag_ac);
    // Copies value and status together, so a failed word_64 stays NotRead here too. This has to
    // follow the read of word_64 above.
    pause.copied_word_a = page.word_64;
}

void CaptureRecord3(Capture& capture, std::uint32_t root, PauseState& pause) {
    PauseRecord3State& record = pause.record_3;
    capture.Field(root + 0x18, record.word_18);
    capture.Field(root + 0x1C, record.word_1c);
    capture.Field(root + 0x20, record.word_20);
    capture.Field(root + 0x24, record.word_24);
    capture.Field(root + 0x28, record.word_28);
    capture.Flag32(root + 0x30, record.flag_30);
    capture.Flag32(root + 0x34, record.flag_34);
    capture.Field(root + 0x38, record.word_38);
    capture.Field(root + 0x40, record.word_40);
    capture.Field(root + 0x44, record.word_44);
    capture.Field(root + 0x48, record.word_48);
    capture.Field(root + 0x4C, record.word_4c);
    capture.Flag32(root + 0x50, record.flag_50);
    // Before the read of word_20, this would copy only the NotRead default.
    pause.copied_word_b = record.word_20;
}

void CaptureRecords4To6(Capture& capture, const WexorUiGuestRoots& roots, PauseState& pause) {
    const std::uint32_t r4 = roots.pause_record_4;
    capture.Field(r4 + 0x44, pause.record_4.word_44);
    capture.Field(r4 + 0x48, pause.record_4.word_48);
    capture.Field(r4 + 0x4C, pause.record_4.word_4c);
    capture.Field(r4 + 0x50, pause.record_4.word_50);
    capture.Field(r4 + 0x54, pause.record_4.word_54);
    capture.Field(r4 + 0x58, pause.record_4.word_58);
    capture.Field(r4 + 0x64, pause.record_4.word_64);
    capture.Flag32(r4 + 0x68, pause.record_4.flag_68);

    const std::uint32_t r5 = roots.pause_record_5;
    PauseRecord5State& record_5 = pause.record_5;
    capture.Field(r5 + 0x14, record_5.word_14);
    capture.Field(r5 + 0x18, record_5.word_18);
    capture.Field(r5 + 0x1C, record_5.word_1c);
    capture.Field(r5 + 0x20, record_5.word_20);
    capture.Field(r5 + 0x24, record_5.word_24);
    capture.Flag32(r5 + 0x28, record_5.flag_28);
    capture.Field(r5 + 0x2C, record_5.word_2c);
    capture.Field(r5 + 0x30, record_5.word_30);
    capture.Field(r5 + 0x34, record_5.word_34);
    capture.Field(r5 + 0x38, record_5.word_38);
    capture.Flag32(r5 + 0x3C, record_5.flag_3c);
    capture.Flag32(r5 + 0x40, record_5.flag_40);
    capture.Flag32(r5 + 0x44, record_5.flag_44);
    capture.Field(r5 + 0x48, record_5.word_48);
    capture.Flag32(r5 + 0x4C, record_5.flag_4c);

    const std::uint32_t r6 = roots.pause_record_6;
    capture.Field(r6 + 0x30, pause.record_6.word_30);
    capture.Field(r6 + 0x38, pause.record_6.word_38);
    capture.Field(r6 + 0x44, pause.record_6.word_44);
    capture.Field(r6 + 0x48, pause.record_6.word_48);
    capture.Field(r6 + 0x54, pause.record_6.word_54);
    capture.Field(r6 + 0x58, pause.record_6.word_58);
    capture.Field(r6 + 0x5C, pause.record_6.word_5c);
    capture.Run(r6 + 0x60, pause.record_6.byte_60);
}

// Words four bytes apart, from `first` on.
template <typename Record, std::size_t N>
void CaptureWordSequence(Capture& capture, std::uint32_t first, Record& record,
                         const std::array<SemanticWord Record::*, N>& fields) {
    // The list's order is the layout: entry i is read at first + 4 × i, so an entry added, removed
    // or swapped shifts what fields receive. A gap cannot be expressed, so only unbroken runs of
    // words fit. Each word is its own read and can fail alone.
    for (std::size_t i = 0; i < N; ++i) {
        capture.Field(first + static_cast<std::uint32_t>(4 * i), record.*fields[i]);
    }
}

void CaptureRecords7To10(Capture& capture, const WexorUiGuestRoots& roots, PauseState& pause) {
    using R7 = PauseRecord7State;
    constexpr std::array<SemanticWord R7::*, 8> record_7 = {&R7::word_24, &R7::word_28, &R7::word_2c, &R7::word_30,
                                                            &R7::word_34, &R7::word_38, &R7::word_3c, &R7::word_40};
    CaptureWordSequence(capture, roots.pause_record_7 + 0x24, pause.record_7, record_7);
    using R8 = PauseRecord8State;
    constexpr std::array<SemanticWord R8::*, 10> record_8 = {&R8::word_00, &R8::word_04, &R8::word_08, &R8::word_0c,
                                                             &R8::word_10, &R8::word_14, &R8::word_18, &R8::word_1c,
                                                             &R8::word_20, &R8::word_24};
    CaptureWordSequence(capture, roots.pause_record_8, pause.record_8, record_8);

    // Record 9 is read field by field because its words have gaps, such as 0x38 to 0x53, and
    // byte_70 is a run of six bytes.
    const std::uint32_t r9 = roots.pause_record_9;
    PauseRecord9State& record_9 = pause.record_9;
    capture.Field(r9 + 0x34, record_9.word_34);
    capture.Field(r9 + 0x54, record_9.word_54);
    capture.Field(r9 + 0x58, record_9.word_58);
    capture.Field(r9 + 0x5C, record_9.word_5c);
    capture.Field(r9 + 0x60, record_9.word_60);
    capture.Field(r9 + 0x68, record_9.word_68);
    capture.Field(r9 + 0x6C, record_9.word_6c);
    capture.Run(r9 + 0x70, record_9.byte_70);
    capture.Field(r9 + 0x78, record_9.word_78);
    capture.Flag32(r9 + 0x80, record_9.flag_80);

    const std::uint32_t r10 = roots.pause_record_10;
    PauseRecord10State& record_10 = pause.record_10;
    capture.Flag8(r10 + 0x00, record_10.flag_00);
    capture.Field(r10 + 0x02, record_10.half_02);
    capture.Field(r10 + 0x04, record_10.half_04);
    capture.Field(r10 + 0x06, record_10.half_06);
    capture.Field(r10 + 0x08, record_10.half_08);
    capture.Field(r10 + 0x0A, record_10.half_0a);
    capture.Field(r10 + 0x0C, record_10.half_0c);
    capture.Field(r10 + 0x0E, record_10.half_0e);
    capture.Field(r10 + 0x10, record_10.half_10);
}

void CaptureFileSelect(Capture& capture, std::uint32_t root, UiFileSelectState& file_select) {
    capture.Field(root + 0x10, file_select.controller_state);
    capture.Field(root + 0x14, file_select.selected_slot);
    capture.Field(root + 0x18, file_select.word_18);
    capture.Field(root + 0x1C, file_select.word_1c);
    capture.Field(root + 0x20, file_select.word_20);
    capture.Field(root + 0x24, file_select.word_24);
    // Only the destination type, SemanticReal, makes this and the next two reads decode as floats.
    capture.Field(root + 0x48, file_select.real_48);
    capture.Field(root + 0x4C, file_select.real_4c);
    capture.Field(root + 0x50, file_select.real_50);
}

void CaptureFileSlot(Capture& capture, std::uint32_t root, FileSelectSlotSummaryState& slot) {
    capture.Field(root + 0x2E, slot.byte_2e);
    capture.Field(root + 0x2F, slot.byte_2f);
    capture.Field(root + 0x36, slot.half_36);
    capture.Field(root + 0x42, slot.health_capacity);
    capture.Field(root + 0x44, slot.health);
    capture.Field(root + 0xBC, slot.quest_items);
    capture.Field(root + 0x13BC, slot.word_13bc);
    capture.Field(root + 0x13C0, slot.word_13c0);
    capture.Field(root + 0x13C4, slot.word_13c4);
    capture.Field(root + 0x13C8, slot.word_13c8);
    capture.Field(root + 0x13CC, slot.word_13cc);
    capture.Field(root + 0x14D8, slot.half_14d8);
}

void CaptureNameEntry(Capture& capture, std::uint32_t root, UiNameEntryState& name_entry) {
    using N = UiNameEntryState;
    // Position carries the offsets that the names do not show: length is entry 8, read at 0x04 +
    // 32 = 0x24, and save_commit_timer is entry 14, read at 0x04 + 56 = 0x3C.
    constexpr std::array<SemanticWord N::*, 18> words = {&N::controller_state,
                                                         &N::keyboard_page,
                                                         &N::word_0c,
                                                         &N::cursor_column,
                                                         &N::cursor_row,
                                                         &N::word_18,
                                                         &N::word_1c,
                                                         &N::alphabet,
                                                         &N::length,
                                                         &N::action_choice,
                                                         &N::confirmation_choice,
                                                         &N::word_30,
                                                         &N::word_34,
                                                         &N::word_38,
                                                         &N::save_commit_timer,
                                                         &N::word_40,
                                                         &N::word_44,
                                                         &N::word_48};
    CaptureWordSequence(capture, root + 0x04, name_entry, words);
}

}  // namespace

// For a caller that has only the save record. The pause records, file select, file slots and name
// entry remain NotRead and add nothing to either tally, so here NotRead can mean not attempted
// rather than failed.
UiStateCaptureResult CaptureWexorUiState(const GuestMemoryReader& reader, std::uint32_t save_record) {
    UiStateCaptureResult result;
    Capture capture(reader, result);
    CaptureSaveRecord(capture, save_record, result.state);
    return result;
}

// Screens are captured whether or not they are open, so consumers must test pause.open or a
// screen's controller_state themselves. A root of 0 is not skipped: its fields are read at their
// offsets from address 0.
UiStateCaptureResult CaptureWexorUiState(const GuestMemoryReader& reader, const WexorUiGuestRoots& roots) {
    UiStateCaptureResult result;
    Capture capture(reader, result);
    WexorUiSemanticState& state = result.state;
    CaptureSaveRecord(capture, roots.save_record, state);
    CaptureShell(capture, roots.pause_shell, state.pause);
    CaptureItemsPage(capture, roots.items_page, state.pause);
    CaptureRecord3(capture, roots.pause_record_3, state.pause);
    CaptureRecords4To6(capture, roots, state.pause);
    CaptureRecords7To10(capture, roots, state.pause);
    CaptureFileSelect(capture, roots.file_select, state.file_select);
    capture.Run(roots.file_slot_presence, state.file_slot_presence.slot_present);
    for (std::uint32_t slot = 0; slot < kWexorFileSlotCount; ++slot) {
        // Slots are read whatever their presence word says, so check slot_present before using a
        // summary. With the fixed roots, slot 2 is at 0x55BEC0 + 2 × 0x15C4 = 0x55EA48.
        CaptureFileSlot(capture, roots.file_slots + kWexorSaveRecordSize * slot, state.file_slots[slot]);
    }
    CaptureNameEntry(capture, roots.name_entry, state.name_entry);
    // All eight codes are read together, without regard to name_entry.length.
    capture.Run(roots.name_entry_text, state.name_entry_text.characters);
    return result;
}

}  // namespace wexor::ui
