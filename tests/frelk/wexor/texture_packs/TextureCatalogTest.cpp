// The texture catalogue: one entry per hash, size and format, counting its observations and keeping the
// texture pack's name once it is known; snapshots by observation count, then hash.
#include "frelk/wexor/texture_packs/TextureCatalog.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// One call on the catalog: an observation, or an association when `materialHash` is set.
struct Call {
    std::uint64_t hash;
    std::uint16_t width, height;
    std::uint8_t format;
    // Passed on only for observations; an association takes no address.
    std::uint32_t address = 0;
    // Zero marks the call as an observation, so these tables cannot express an association with
    // material 0.
    std::uint64_t materialHash = 0;
    // Has an effect only together with a material hash.
    bool useNewHash = false;
};

// Runs the calls strictly in the order given, which matters: an association finds its entry only
// if an earlier call has observed that identity.
void Apply(TextureCatalogRuntime& catalog, const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        if (call.materialHash != 0) {
            catalog.AssociateMaterial(call.hash, call.width, call.height, call.format, call.materialHash,
                                      call.useNewHash);
        } else {
            catalog.Observe(call.hash, call.address, call.width, call.height, call.format);
        }
    }
}

TEST(TextureCatalogTest, ObservationsAndAssociationsReachOnlyTheEntryOfTheirIdentity) {
    struct Case {
        const char* name;
        std::vector<Call> calls;
        // The expected order counts as well as the content: higher counts come first, even when
        // that entry was observed later.
        std::vector<TextureCatalogEntry> snapshot;
    };
    // Fields left out of an expected entry keep their defaults, which here means no material. In
    // the repeat row, the observation at 0x1000 creates the entry, the association adds 0xBEEF
    // without counting, and the observation at 0x5000 raises the count to 2 and replaces only the
    // address. In the ignored-association rows the material is dropped rather than kept for later:
    // observing 0x40 afterwards still gives an entry without one.
    const std::vector<Case> cases{
        {"empty catalog", {}, {}},
        {"two formats of one hash are two entries, each counting its own",
         {{0x20, 16, 16, 0, 0x1000}, {0x20, 16, 16, 3, 0x2000}, {0x20, 16, 16, 3, 0x3000}},
         {{.hash = 0x20, .address = 0x3000, .width = 16, .height = 16, .format = 3, .observations = 2},
          {.hash = 0x20, .address = 0x1000, .width = 16, .height = 16, .format = 0, .observations = 1}}},
        {"another size is another entry",
         {{0x20, 16, 16, 0, 0x1000}, {0x20, 32, 16, 0, 0x2000}},
         {{.hash = 0x20, .address = 0x1000, .width = 16, .height = 16, .format = 0, .observations = 1},
          {.hash = 0x20, .address = 0x2000, .width = 32, .height = 16, .format = 0, .observations = 1}}},
        {"another height is another entry",
         {{0x20, 16, 16, 0, 0x1000}, {0x20, 16, 32, 0, 0x2000}, {0x20, 16, 32, 0, 0x3000}},
         {{.hash = 0x20, .address = 0x3000, .width = 16, .height = 32, .format = 0, .observations = 2},
          {.hash = 0x20, .address = 0x1000, .width = 16, .height = 16, .format = 0, .observations = 1}}},
        {"a repeat moves the address and keeps the material",
         {{0x30, 8, 8, 12, 0x1000}, {0x30, 8, 8, 12, 0, 0xBEEF, false}, {0x30, 8, 8, 12, 0x5000}},
         {{.hash = 0x30,
           .address = 0x5000,
           .width = 8,
           .height = 8,
           .format = 12,
           .observations = 2,
           .materialHash = 0xBEEF,
           .hasMaterialHash = true,
           .useNewHash = false}}},
        {"a later association replaces the earlier one",
         {{0x30, 8, 8, 12, 0x1000}, {0x30, 8, 8, 12, 0, 0xAAAA, false}, {0x30, 8, 8, 12, 0, 0xCCCC, true}},
         {{.hash = 0x30,
           .address = 0x1000,
           .width = 8,
           .height = 8,
           .format = 12,
           .observations = 1,
           .materialHash = 0xCCCC,
           .hasMaterialHash = true,
           .useNewHash = true}}},
        {"an association before the observation is ignored",
         {{0x40, 4, 4, 1, 0, 0xAAAA, false}, {0x40, 4, 4, 1, 0x1000}},
         {{.hash = 0x40, .address = 0x1000, .width = 4, .height = 4, .format = 1, .observations = 1}}},
        {"an association of another format or size is ignored",
         {{0x40, 4, 4, 1, 0x1000}, {0x40, 4, 4, 2, 0, 0xAAAA}, {0x40, 8, 4, 1, 0, 0xBBBB}},
         {{.hash = 0x40, .address = 0x1000, .width = 4, .height = 4, .format = 1, .observations = 1}}},
    };
    for (const Case& c : cases) {
        // A new catalog for each row, so no counts carry over from the row before.
        TextureCatalogRuntime catalog;
        Apply(catalog, c.calls);
        EXPECT_EQ(catalog.Snapshot(), c.snapshot) << c.name;
    }
}

TEST(TextureCatalogTest, SnapshotsListTheMostObservedFirstAndEqualCountsByHash) {
    TextureCatalogRuntime catalog;
    // First observed in neither order: 0x30 once, 0x20 three times, 0x05 once, 0x10 three times.
    Apply(catalog, {{0x30, 8, 8, 0},
                    {0x20, 8, 8, 0},
                    {0x05, 8, 8, 0},
                    {0x10, 8, 8, 0},
                    {0x20, 8, 8, 0},
                    {0x10, 8, 8, 0},
                    {0x20, 8, 8, 0},
                    {0x10, 8, 8, 0}});
    // Hashes and counts are collected separately, so a failure shows whether the order or the
    // counting went wrong.
    std::vector<std::uint64_t> order;
    std::vector<std::uint64_t> counts;
    for (const TextureCatalogEntry& entry : catalog.Snapshot()) {
        order.push_back(entry.hash);
        counts.push_back(entry.observations);
    }
    // Both ties go against the order of first observation: 0x20 was seen before 0x10 and 0x30
    // before 0x05, yet the smaller hash is listed first.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0x10, 0x20, 0x05, 0x30}));
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{3, 3, 1, 1}));
}

// Enough textures to grow the catalog's index several times, sizes and formats of one hash among them:
// each repeat still reaches its own entry.
TEST(TextureCatalogTest, EveryOneOfManyTexturesIsFoundAgain) {
    TextureCatalogRuntime catalog;
    // The round doubles as the address and starts at 1, so after the second round both the address
    // and the count must be 2.
    for (int round = 1; round <= 2; ++round) {
        for (std::uint64_t i = 0; i < 3000; ++i) {
            // Three consecutive values of i share a hash and differ in width (8, 16, 32), while
            // the format alternates. For example, i = 3, 4, 5 give hash 1 with widths 8, 16, 32
            // and formats 1, 0, 1. That makes 3000 distinct identities from 1000 hashes, hash 0
            // among them.
            catalog.Observe(i / 3, static_cast<std::uint32_t>(round), static_cast<std::uint16_t>(8 << (i % 3)), 8,
                            static_cast<std::uint8_t>(i % 2));
        }
    }
    const std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
    // A repeat that missed its entry would add another and exceed 3000; two identities taken for
    // one would fall short.
    ASSERT_EQ(entries.size(), 3000u);
    for (const TextureCatalogEntry& entry : entries) {
        ASSERT_EQ(entry.observations, 2u) << entry.hash;
        ASSERT_EQ(entry.address, 2u) << entry.hash;
    }
}

TEST(TextureCatalogTest, ClearingForgetsEveryEntryAndItsCount) {
    TextureCatalogRuntime catalog;
    // The first identity gets a count of 2 and a material, so anything left over after clearing
    // would show up below.
    Apply(catalog, {{0x10, 8, 8, 0}, {0x10, 8, 8, 0}, {0x10, 8, 8, 0, 0, 0xAAAA, true}, {0x11, 8, 8, 0}});
    catalog.Clear();
    EXPECT_TRUE(catalog.Snapshot().empty());
    // The entry is gone, so this association has nothing to attach to; the observation that
    // follows must start at count 1 without a material.
    catalog.AssociateMaterial(0x10, 8, 8, 0, 0xBBBB, true);
    catalog.Observe(0x10, 0x4000, 8, 8, 0);
    EXPECT_EQ(catalog.Snapshot(),
              (std::vector<TextureCatalogEntry>{
                  {.hash = 0x10, .address = 0x4000, .width = 8, .height = 8, .format = 0, .observations = 1}}))
        << "a cleared identity starts again, and its old association is gone";
}

}  // namespace
}  // namespace Frelk::Wexor
