/*
 * Pairs a compile-time table of guest addresses with one call that takes guest memory from the
 * shipped to the patched state. Each row carries both values, so one table serves the check, the
 * write and the error text, and applying it again to patched memory passes. The call fills a
 * counter record that tells a first application from a repeated one. Rows depend on each other:
 * the four quest_auxiliary corners all move by -8 and +82 and so keep their 48 by 48 size, which a
 * change to one corner alone would break.
 */
#pragma once

// The verified layout of the single-screen profile: the game's layout constants that the profile
// replaces, each with the value the game ships and the value the single screen needs. The applier checks
// every word before it writes any, so a game image that differs in one word is refused whole instead of
// being patched blindly. The table is constexpr so that the fixture packages can place its shipped words.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace WexorNativeGame {

// A declaration is enough here because the signature below takes it by reference; code that calls
// its members needs the full header.
class NativeA32Memory;

// Words at `address` and `address` + 4; only the first `word_count` (1 or 2) are used. Every word is a
// single-precision float except the two texture filter words (filter codes 0x2601 and 0x2600).
struct TopScreenLayoutPatch {
    // Guest address of the first word, not a host pointer; a row of two words also covers the next
    // four bytes, so 0x00504904 stands for 0x00504904 and 0x00504908. Keep rows disjoint. A word
    // listed twice with the same shipped but different patched values would pass the first check,
    // end with the later row's value, and then fail the earlier row's check on the next
    // application.
    std::uint32_t address;
    // Compared as raw bits and not as floats, so 0x80000000 would not match 0x00000000 although
    // both mean zero. In a one-word row the second entry is a zero filler that the applier never
    // reads; it says nothing about what the guest holds at the next address.
    std::array<std::uint32_t, 2> shipped;
    // Float bits as well, often chosen together with other rows. dungeon_map_panel_x goes from 56
    // to 24 while dungeon_map_panel_width goes from 208 to 272, so the panel grows by 32 on both
    // sides and its centre stays at 56 + 104 = 24 + 136 = 160. The left column moves from 0 to -40
    // and the right one from 256 to 296, and the floor, cursor and count rows follow their column
    // by the same 40. Changing one of these without the others pulls the map page apart.
    std::array<std::uint32_t, 2> patched;
    // Bounds the loops of both passes: 0 would skip the row silently and 3 would index past the
    // two-entry arrays. A second word that stays 0, as in pause_items_page_origin, is still
    // checked and rewritten, so it also ties the row to the expected content of its neighbour.
    std::uint8_t word_count;
    // Used only in error messages, where it is turned into a std::string, so it must not be null.
    // The rows use string literals, which live as long as the program.
    const char* name;
};

// clang-format off
inline constexpr std::array<TopScreenLayoutPatch, 102> kTopScreenVerifiedLayoutPatches = {{
    {0x00506B30, {0x00000000, 0x00000000}, {0xBF800000, 0x00000000}, 2, "pause_items_page_origin"},
    {0x00506B38, {0x42F80000, 0x00000000}, {0x42F60000, 0x00000000}, 2, "items_page_horizontal_extent"},
    {0x004673BC, {0x00002601, 0x00000000}, {0x00002600, 0x00000000}, 1, "gear_main_texture_filter"},
    {0x00467688, {0x00002601, 0x00000000}, {0x00002600, 0x00000000}, 1, "gear_auxiliary_texture_filter"},
    {0x00504904, {0x43200000, 0x42400000}, {0x43208000, 0x42420000}, 2, "gear_page_panel_extent"},
    {0x005047A4, {0x42380000, 0x42300000}, {0x42340000, 0x422C0000}, 2, "gear_page_icon_extent"},
    {0x005049DC, {0x00000000, 0x43560000}, {0x3F000000, 0x43568000}, 2, "gear_page_cursor_bounds"},
    {0x0050487C, {0x42280000, 0x42280000}, {0x42240000, 0x42240000}, 2, "gear_page_cursor_extent"},
    {0x00506D60, {0x42600000, 0x00000000}, {0x41C00000, 0x00000000}, 1, "dungeon_map_panel_x"},
    {0x00506EF0, {0x43500000, 0x00000000}, {0x43880000, 0x00000000}, 1, "dungeon_map_panel_width"},
    {0x00506DE0, {0x42800000, 0x00000000}, {0x41C00000, 0x00000000}, 1, "dungeon_map_title_x"},
    {0x00506F70, {0x43400000, 0x00000000}, {0x43880000, 0x00000000}, 1, "dungeon_map_title_width"},
    {0x00506D68, {0x00000000, 0x00000000}, {0xC2200000, 0x00000000}, 1, "dungeon_map_left_column_x"},
    {0x00506D70, {0x43800000, 0x00000000}, {0x43940000, 0x00000000}, 1, "dungeon_map_right_column_x"},
    {0x00506DC8, {0x41500000, 0x00000000}, {0xC1D80000, 0x00000000}, 1, "dungeon_map_icon_background_0_x"},
    {0x00506DD0, {0x41500000, 0x00000000}, {0xC1D80000, 0x00000000}, 1, "dungeon_map_icon_background_1_x"},
    {0x00506DD8, {0x41500000, 0x00000000}, {0xC1D80000, 0x00000000}, 1, "dungeon_map_icon_background_2_x"},
    {0x00506DE8, {0x00000000, 0x00000000}, {0xC2200000, 0x00000000}, 1, "dungeon_map_count_background_x"},
    {0x00506DF0, {0x42400000, 0x00000000}, {0x41000000, 0x00000000}, 1, "dungeon_map_count_edge_x"},
    {0x00506DF8, {0x40000000, 0x00000000}, {0xC2180000, 0x00000000}, 1, "dungeon_map_count_inset_x"},
    {0x004D4E94, {0x43830000, 0x00000000}, {0x43970000, 0x00000000}, 1, "dungeon_map_floor_outer_0_x"},
    {0x004D4E9C, {0x43830000, 0x00000000}, {0x43970000, 0x00000000}, 1, "dungeon_map_floor_outer_1_x"},
    {0x004D4EA4, {0x43830000, 0x00000000}, {0x43970000, 0x00000000}, 1, "dungeon_map_floor_outer_2_x"},
    {0x004D4EAC, {0x43830000, 0x00000000}, {0x43970000, 0x00000000}, 1, "dungeon_map_floor_outer_3_x"},
    {0x004D4EB4, {0x43830000, 0x00000000}, {0x43970000, 0x00000000}, 1, "dungeon_map_floor_outer_4_x"},
    {0x004D4EBC, {0x43840000, 0x00000000}, {0x43980000, 0x00000000}, 1, "dungeon_map_floor_inner_0_x"},
    {0x004D4EC4, {0x43840000, 0x00000000}, {0x43980000, 0x00000000}, 1, "dungeon_map_floor_inner_1_x"},
    {0x004D4ECC, {0x43840000, 0x00000000}, {0x43980000, 0x00000000}, 1, "dungeon_map_floor_inner_2_x"},
    {0x004D4ED4, {0x43840000, 0x00000000}, {0x43980000, 0x00000000}, 1, "dungeon_map_floor_inner_3_x"},
    {0x004D4EDC, {0x43840000, 0x00000000}, {0x43980000, 0x00000000}, 1, "dungeon_map_floor_inner_4_x"},
    {0x004D4EE4, {0x43890000, 0x00000000}, {0x439D0000, 0x00000000}, 1, "dungeon_map_floor_label_0_x"},
    {0x004D4EEC, {0x43890000, 0x00000000}, {0x439D0000, 0x00000000}, 1, "dungeon_map_floor_label_1_x"},
    {0x004D4EF4, {0x43890000, 0x00000000}, {0x439D0000, 0x00000000}, 1, "dungeon_map_floor_label_2_x"},
    {0x004D4EFC, {0x43890000, 0x00000000}, {0x439D0000, 0x00000000}, 1, "dungeon_map_floor_label_3_x"},
    {0x004D4F04, {0x43890000, 0x00000000}, {0x439D0000, 0x00000000}, 1, "dungeon_map_floor_label_4_x"},
    {0x002F0404, {0x43820000, 0x00000000}, {0x43960000, 0x00000000}, 1, "dungeon_map_floor_cursor_x"},
    {0x002F0410, {0x41000000, 0x00000000}, {0xC2000000, 0x00000000}, 1, "dungeon_map_item_cursor_x"},
    {0x0044262C, {0x43828000, 0x00000000}, {0x43968000, 0x00000000}, 1, "dungeon_map_current_floor_x"},
    {0x0044264C, {0x43980000, 0x00000000}, {0x43AC0000, 0x00000000}, 1, "dungeon_map_boss_floor_x"},
    {0x0042D9F0, {0x41A00000, 0x00000000}, {0xC1A00000, 0x00000000}, 1, "dungeon_map_count_x"},
    {0x004D4DBC, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_0_u"},
    {0x004D4DC4, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_1_u"},
    {0x004D4DCC, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_2_u"},
    {0x004D4DD4, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_3_u"},
    {0x004D4DDC, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_4_u"},
    {0x004D4DE4, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_5_u"},
    {0x004D4DEC, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_6_u"},
    {0x004D4DF4, {0x43D00000, 0x00000000}, {0x43D08000, 0x00000000}, 1, "dungeon_map_floor_number_7_u"},
    {0x004D4DFC, {0x43A00000, 0x00000000}, {0x43A08000, 0x00000000}, 1, "dungeon_map_basement_number_0_u"},
    {0x004D4E04, {0x43A00000, 0x00000000}, {0x43A08000, 0x00000000}, 1, "dungeon_map_basement_number_1_u"},
    {0x004D4E0C, {0x43A00000, 0x00000000}, {0x43A08000, 0x00000000}, 1, "dungeon_map_basement_number_2_u"},
    {0x004D4E14, {0x43A00000, 0x00000000}, {0x43A08000, 0x00000000}, 1, "dungeon_map_basement_number_3_u"},
    {0x005075C0, {0x41000000, 0x00000000}, {0x40F00000, 0x00000000}, 1, "map_page_shared_uv_extent_0"},
    {0x005075E0, {0x41000000, 0x00000000}, {0x40F00000, 0x00000000}, 1, "map_page_shared_uv_extent_1"},
    {0x005075F0, {0xC1000000, 0x00000000}, {0xC0F00000, 0x00000000}, 1, "map_page_shared_uv_extent_mirrored"},
    {0x005076E0, {0x43B00000, 0x00000000}, {0x43AFC000, 0x00000000}, 1, "map_page_shared_uv_origin"},
    {0x004D2E6C, {0x42F00000, 0x42E00000}, {0x00000000, 0x00000000}, 2, "pause_overlay_layout_widths_3_4"},
    {0x004D2E84, {0x42000000, 0x42000000}, {0x00000000, 0x00000000}, 2, "pause_overlay_layout_heights_3_4"},
    {0x00506F40, {0x42480000, 0x42180000}, {0x00000000, 0x00000000}, 2, "dungeon_map_page_anchor_0"},
    {0x00506F48, {0x41000000, 0x42180000}, {0x00000000, 0x00000000}, 2, "dungeon_map_page_anchor_1"},
    {0x00506F50, {0x42600000, 0x42100000}, {0x00000000, 0x00000000}, 2, "dungeon_map_page_anchor_2"},
    {0x00507028, {0x42200000, 0x42100000}, {0x00000000, 0x00000000}, 2, "dungeon_map_page_anchor_3"},
    {0x00507030, {0x41800000, 0x42100000}, {0x00000000, 0x00000000}, 2, "dungeon_map_page_anchor_4"},
    {0x005074C8, {0x42480000, 0x42180000}, {0x00000000, 0x00000000}, 2, "map_page_shared_anchor_0"},
    {0x005074D0, {0x41000000, 0x42180000}, {0x00000000, 0x00000000}, 2, "map_page_shared_anchor_1"},
    {0x005074D8, {0x42600000, 0x40800000}, {0x00000000, 0x00000000}, 2, "map_page_shared_anchor_2"},
    {0x005074E0, {0x42600000, 0x41800000}, {0x00000000, 0x00000000}, 2, "map_page_shared_anchor_3"},
    {0x005074E8, {0x42600000, 0x41800000}, {0x00000000, 0x00000000}, 2, "map_page_shared_anchor_4"},
    {0x00507528, {0x42200000, 0x42100000}, {0x00000000, 0x00000000}, 2, "map_page_shared_anchor_5"},
    {0x00507530, {0x41800000, 0x42100000}, {0x00000000, 0x00000000}, 2, "map_page_shared_anchor_6"},
    {0x0050A834, {0x42480000, 0x42180000}, {0x00000000, 0x00000000}, 2, "system_page_anchor_0"},
    {0x0050A83C, {0x41000000, 0x42180000}, {0x00000000, 0x00000000}, 2, "system_page_anchor_1"},
    {0x0050A844, {0x42600000, 0x42100000}, {0x00000000, 0x00000000}, 2, "system_page_anchor_2"},
    {0x0050B09C, {0x40400000, 0x00000000}, {0x41300000, 0x00000000}, 1, "system_page_layout_inset"},
    {0x004D31BC, {0x41400000, 0x42680000}, {0x40800000, 0x430C0000}, 2, "quest_auxiliary_top_left"},
    {0x004D31C8, {0x42700000, 0x42680000}, {0x42500000, 0x430C0000}, 2, "quest_auxiliary_top_right"},
    {0x004D31D4, {0x41400000, 0x41200000}, {0x40800000, 0x42B80000}, 2, "quest_auxiliary_bottom_left"},
    {0x004D31E0, {0x42700000, 0x41200000}, {0x42500000, 0x42B80000}, 2, "quest_auxiliary_bottom_right"},
    {0x004D3EB8, {0x43200000, 0xC3200000}, {0x431E0000, 0xC31E0000}, 2, "pause_projection_horizontal_bounds"},
    {0x004D3EC8, {0x00000000, 0x43200000}, {0x3F800000, 0x431F0000}, 2, "pause_projection_vertical_bounds"},
    {0x004D25E0, {0x43870000, 0x00000000}, {0x43858000, 0x00000000}, 1, "pause_quad_group_0_x"},
    {0x004D25E8, {0x43870000, 0x00000000}, {0x43860000, 0x00000000}, 1, "pause_quad_group_0_y"},
    {0x004D2600, {0x41500000, 0x00000000}, {0x41900000, 0x00000000}, 1, "pause_quad_group_1_x"},
    {0x004D2608, {0x41500000, 0x00000000}, {0x41900000, 0x00000000}, 1, "pause_quad_group_1_y"},
    {0x004D2620, {0x42840000, 0x00000000}, {0x427C0000, 0x00000000}, 1, "pause_quad_group_2_x"},
    {0x004D2628, {0x42A40000, 0x00000000}, {0x42A00000, 0x00000000}, 1, "pause_quad_group_2_y"},
    {0x004D2640, {0x43870000, 0x00000000}, {0x43858000, 0x00000000}, 1, "pause_quad_group_3_x"},
    {0x004D2648, {0x43870000, 0x00000000}, {0x43860000, 0x00000000}, 1, "pause_quad_group_3_y"},
    {0x004D2660, {0x41500000, 0x00000000}, {0x41900000, 0x00000000}, 1, "pause_quad_group_4_x"},
    {0x004D2668, {0x41500000, 0x00000000}, {0x41900000, 0x00000000}, 1, "pause_quad_group_4_y"},
    {0x004D2680, {0x42840000, 0x00000000}, {0x427C0000, 0x00000000}, 1, "pause_quad_group_5_x"},
    {0x004D2688, {0x42A40000, 0x00000000}, {0x42A00000, 0x00000000}, 1, "pause_quad_group_5_y"},
    {0x00505968, {0x42480000, 0x42180000}, {0x00000000, 0x00000000}, 2, "file_select_anchor_0"},
    {0x00505970, {0x41000000, 0x42180000}, {0x00000000, 0x00000000}, 2, "file_select_anchor_1"},
    {0x00505978, {0x42600000, 0x42100000}, {0x00000000, 0x00000000}, 2, "file_select_anchor_2"},
    {0x00505B20, {0x42200000, 0x42100000}, {0x00000000, 0x00000000}, 2, "file_select_anchor_3"},
    {0x00505B28, {0x41800000, 0x42100000}, {0x00000000, 0x00000000}, 2, "file_select_anchor_4"},
    {0x00507C1C, {0x42480000, 0x42180000}, {0x00000000, 0x00000000}, 2, "name_entry_anchor_0"},
    {0x00507C24, {0x41000000, 0x42180000}, {0x00000000, 0x00000000}, 2, "name_entry_anchor_1"},
    {0x00507C2C, {0x42600000, 0x42100000}, {0x00000000, 0x00000000}, 2, "name_entry_anchor_2"},
    {0x00507C34, {0x42200000, 0x42100000}, {0x00000000, 0x00000000}, 2, "name_entry_anchor_3"},
    {0x00507C3C, {0x41800000, 0x42100000}, {0x00000000, 0x00000000}, 2, "name_entry_anchor_4"},
}};
// clang-format on

struct TopScreenLayoutApplyStats {
    // Taken from the table size before the first pass, so 102 after a success, whatever the guest
    // memory held.
    std::uint32_t contracts = 0;      // table rows
    // One-word rows add 1 and two-word rows add 2: 63 rows of one word and 39 of two make 141.
    std::uint32_t words = 0;          // words checked
    // Words with equal shipped and patched values stay out of this count. The second words of
    // pause_items_page_origin and items_page_horizontal_extent are 0 in both, so a first
    // application to a shipped image counts 139 of the 141 words, and a repeated one counts 0.
    std::uint32_t changed_words = 0;  // words that still held their shipped value
    // Equals the number of words checked after every successful call, also when nothing needed
    // changing, because the write pass does not skip words that are already patched.
    std::uint32_t written_words = 0;
};

// A view of the same rows the applier walks. The table has static storage, so the span stays valid
// for the whole run and the caller owns nothing.
std::span<const TopScreenLayoutPatch> TopScreenVerifiedLayoutPatches();

// Checks every word of every row (shipped or already patched, anything else fails naming the row), then
// host-writes every patched word, which may land in the game's read-only data. Nothing is written when a
// check fails; a failed write leaves the words before it written. `stats` and `error` may be null.
bool ApplyTopScreenVerifiedLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats* stats, std::string* error);

}  // namespace WexorNativeGame
