// The renderer observes and associates textures while the GUI takes snapshots: every snapshot is a
// consistent copy (no entry twice, counts only grow), and nothing is lost.
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {
namespace {

// One thread observes 400 hashes and gives each a material, five rounds over, while the test
// thread takes snapshots until the flag is set. The checks inside the loop must hold at whatever
// moment a snapshot falls; exact counts and addresses are checked only after the join, when the
// last round is complete.
TEST(TextureCatalogConcurrencyTest, SnapshotsWhileTheRendererObservesAreConsistentCopies) {
    TextureCatalogRuntime catalog;
    constexpr std::uint64_t kTextures = 400;
    constexpr int kRounds = 5;
    std::atomic<bool> done = false;
    std::thread renderer([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (std::uint64_t hash = 1; hash <= kTextures; ++hash) {
                catalog.Observe(hash, static_cast<std::uint32_t>(round), 16, 16, 0);
                // The material follows from the hash, so a snapshot can show a value that reached
                // the wrong entry.
                catalog.AssociateMaterial(hash, 16, 16, 0, hash * 7, round % 2 == 0);
            }
        }
        done = true;
    });
    std::size_t snapshots = 0;
    std::size_t lastSize = 0;
    // The second condition forces at least one snapshot even when the renderer finishes first.
    while (!done || snapshots == 0) {
        const std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
        std::set<std::tuple<std::uint64_t, std::uint16_t, std::uint16_t, std::uint8_t>> seen;
        for (const TextureCatalogEntry& entry : entries) {
            ASSERT_TRUE(seen.emplace(entry.hash, entry.width, entry.height, entry.format).second);
            ASSERT_GE(entry.observations, 1u);
            ASSERT_TRUE(!entry.hasMaterialHash || entry.materialHash == entry.hash * 7);
        }
        ASSERT_GE(entries.size(), lastSize);
        lastSize = entries.size();
        ++snapshots;
    }
    renderer.join();
    const std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
    ASSERT_EQ(entries.size(), kTextures);
    for (const TextureCatalogEntry& entry : entries) {
        EXPECT_EQ(entry.observations, std::uint64_t{kRounds});
        // Rounds count from 0, so the last of the five leaves address 4.
        EXPECT_EQ(entry.address, std::uint32_t{kRounds - 1});
        EXPECT_TRUE(entry.hasMaterialHash);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
