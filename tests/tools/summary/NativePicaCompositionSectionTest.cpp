// The "pica_composition" object: 37 unsigned counters, the model-pass ones first, each under its own key.

#include "tools/summary/NativePicaCompositionSection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/composition/WexorNativePicaCompositionStats.h"

namespace {

using WexorA32Window::BuildPicaCompositionSection;

TEST(PicaCompositionSectionTest, EveryCounterUnderItsKeyModelPassFirst) {
    // Distinct values, so a counter written under another's key shows; one above the signed range.
    WexorNativeGame::WexorNativePicaCompositionStats stats;
    std::uint64_t next = 101;
    for (const auto& field : WexorNativeGame::kWexorNativePicaCompositionStatFields) {
        stats.*field.value = next++;
    }
    stats.read_failures = (std::uint64_t{1} << 63) + 1;
    const nlohmann::ordered_json section = BuildPicaCompositionSection(&stats);
    ASSERT_EQ(section.size(), 37u);
    std::vector<std::string> keys;
    for (const auto& item : section.items())
        keys.push_back(item.key());
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 9)),
              (std::vector<std::string>{"qmd_opaque_pass_entries", "qmd_transparent_pass_entries", "qmd_pass_exits",
                                        "invalid_qmd_pass_entries", "invalid_qmd_return_addresses", "ui_scope_entries",
                                        "ui_scope_exits", "ui_command_spans", "atmosphere_scope_entries"}));
    EXPECT_EQ(keys.back(), "read_failures");
    EXPECT_EQ(section.at("ui_scope_entries"), 101u);
    EXPECT_EQ(section.at("qmd_opaque_pass_entries"), 104u);
    EXPECT_EQ(section.at("atmosphere_scope_entries"), 109u);
    EXPECT_EQ(section.at("evicted_packet_spans"), 136u);
    ASSERT_TRUE(section.at("read_failures").is_number_unsigned());
    EXPECT_EQ(section.at("read_failures").get<std::uint64_t>(), (std::uint64_t{1} << 63) + 1);

    // A run that never reached a hooked point: all zeros, the same keys; no record: every key null.
    const WexorNativeGame::WexorNativePicaCompositionStats zero;
    const nlohmann::ordered_json untouched = BuildPicaCompositionSection(&zero);
    const nlohmann::ordered_json absent = BuildPicaCompositionSection(nullptr);
    std::size_t index = 0;
    for (const auto& item : untouched.items()) {
        EXPECT_EQ(item.key(), keys[index]);
        EXPECT_EQ(item.value(), 0u) << item.key();
        EXPECT_TRUE(absent.at(item.key()).is_null()) << item.key();
        ++index;
    }
    EXPECT_EQ(absent.size(), 37u);
}

}  // namespace
