// The composition hook table and its statistic keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pica/composition/WexorNativePicaCompositionHooks.h"
#include "runtime/pica/composition/WexorNativePicaCompositionStats.h"

namespace {

using namespace WexorNativeGame;

// Written out again, independently of the data file, in the registration order the window session uses.
TEST(PicaCompositionHooks, TableHoldsEveryHookInRegistrationOrder) {
    // An address may occur more than once: 0x41EC50 is listed twice because that entry has two
    // return addresses, 0x419830 and 0x30055C. The list must therefore be compared as a sequence,
    // not as a set, and a repeated entry must not be removed as a duplicate.
    const std::vector<std::uint32_t> expected = {
        // UI calls, entry then return address
        0x42B9F4, 0x3004E0, 0x41EC50, 0x419830, 0x41EC50, 0x30055C, 0x41F308, 0x41983C, 0x425930, 0x41EB14, 0x2FFF7C,
        0x419824, 0x41AFAC, 0x419890, 0x4228E4, 0x300524, 0x471F60, 0x30051C, 0x477E30, 0x41984C, 0x42CB54, 0x300530,
        0x42A278, 0x30053C, 0x427A3C, 0x300548, 0x42CBCC, 0x300554,
        // draw pass, mesh packet, frame start, shadows, queued composition, actor draw and removal
        0x30F4D0, 0x466E2C, 0x2E25F0, 0x372170, 0x31487C, 0x2D5F68, 0x2D644C, 0x4615D8,
        // draw-pass returns
        0x2FADDC, 0x2FADF4, 0x2FAEC0, 0x2FAED8, 0x2FEA68, 0x2FEA74, 0x3FE408, 0x3FE414, 0x3FE430, 0x3FE43C,
        // atmosphere scopes with their returns
        0x297508, 0x2D6314, 0x2D9664, 0x2E2B8C, 0x2E2BB8, 0x45D3E8, 0x46423C, 0x2E2BD0, 0x45C25C, 0x2E2BDC, 0x45FEB0,
        0x2E2BE8, 0x463544, 0x2E2CD0, 0x45945C, 0x2E2D2C, 0x45FE28, 0x2E2D34, 0x2D9490, 0x2E2D78, 0x2E2DA4, 0x35BF50,
        0x2E2C04, 0x3FB5EC, 0x3FBC5C,
        // primitive packet and its returns
        0x313444, 0x3FB984, 0x3FB998, 0x4527BC,
        // lighting probe
        0x213DFC, 0x253A74, 0x2CF63C, 0x35BFB4, 0x35BBE0, 0x340F44, 0x310F7C, 0x33D174, 0x33D14C};
    const auto table = WexorNativePicaCompositionHookPcs();
    // The groups above add up to this count: 28 UI addresses in 14 pairs, 8 single hooks, 10
    // draw-pass returns, 25 atmosphere addresses, 4 for the primitive packet and 9 for the probe.
    // Adding a hook means changing both the list and this number.
    ASSERT_EQ(table.size(), 84u);
    // Copied into a vector so that contents and order are compared in one step; swapping two hooks
    // fails here although the count still holds.
    EXPECT_EQ(std::vector<std::uint32_t>(table.begin(), table.end()), expected);

    // The 25 atmosphere addresses are 11 entries plus 14 returns, since one scope has three
    // returns and another has two. The size is asserted before index 1 is used below.
    ASSERT_EQ(kAtmosphereScopes.size(), 11u);
    EXPECT_EQ(kAtmosphereScopes[1].entry, 0x2D9664u);
    // This scope is the one with three returns, so it shows that a scope keeps its full list and
    // not just the first address.
    EXPECT_EQ(std::vector<std::uint32_t>(kAtmosphereScopes[1].return_addresses.begin(),
                                         kAtmosphereScopes[1].return_addresses.end()),
              (std::vector<std::uint32_t>{0x2E2B8C, 0x2E2BB8, 0x45D3E8}));
    // These two lists are the return groups of the table above, checked by length here because
    // their addresses were already compared there.
    EXPECT_EQ(kQmdReturnPcs.size(), 10u);
    EXPECT_EQ(kPrimitivePacketReturnPcs.size(), 3u);
}

// Ties each key's text to its position and then to a counter, so a renamed, moved or inserted key
// shows up as a changed list.
TEST(PicaCompositionHooks, StatisticKeysInRunSummaryOrder) {
    const std::vector<std::string> expected = {"ui_scope_entries",
                                               "ui_scope_exits",
                                               "ui_command_spans",
                                               "qmd_opaque_pass_entries",
                                               "qmd_transparent_pass_entries",
                                               "qmd_pass_exits",
                                               "invalid_qmd_pass_entries",
                                               "invalid_qmd_return_addresses",
                                               "atmosphere_scope_entries",
                                               "atmosphere_scope_exits",
                                               "atmosphere_packet_spans",
                                               "direct_atmosphere_spans",
                                               "direct_atmosphere_bytes",
                                               "nested_atmosphere_scope_entries",
                                               "invalid_atmosphere_command_ranges",
                                               "recovered_atmosphere_packet_spans",
                                               "invalid_atmosphere_return_addresses",
                                               "ignored_unrelated_command_list_executions",
                                               "atmosphere_selector_read_failures",
                                               "primitive_packet_entries",
                                               "primitive_packet_exits",
                                               "primitive_packet_spans",
                                               "primitive_packet_bytes",
                                               "nested_primitive_packet_entries",
                                               "invalid_primitive_packet_return_addresses",
                                               "invalid_primitive_packet_ranges",
                                               "unmatched_primitive_packet_exits",
                                               "mesh_packet_entries",
                                               "recorded_packet_spans",
                                               "coalesced_packet_spans",
                                               "unattributed_packet_spans",
                                               "invalid_packet_spans",
                                               "overlapping_packet_spans",
                                               "consumed_packet_spans",
                                               "partially_overlapping_submissions",
                                               "evicted_packet_spans",
                                               "read_failures"};
    std::vector<std::string> keys;
    WexorNativePicaCompositionStats stats;
    std::uint64_t n = 0;
    for (const auto& field : kWexorNativePicaCompositionStatFields) {
        keys.emplace_back(field.key);
        // Writes through the field's pointer to member, so the counter of the first key receives
        // 1, the second 2 and so on up to 37. Reading a counter by its member name then tells
        // which position its key has.
        stats.*field.value = ++n;
    }
    EXPECT_EQ(keys, expected);
    // Every key names its own counter, in the record's order.
    EXPECT_EQ(stats.ui_scope_entries, 1u);
    // "mesh_packet_entries" is the 28th key in the list; a field inserted before it, or a key
    // bound to another member, changes the number read here.
    EXPECT_EQ(stats.mesh_packet_entries, 28u);
    // The last key also confirms the total of 37 fields.
    EXPECT_EQ(stats.read_failures, 37u);
}

}  // namespace
