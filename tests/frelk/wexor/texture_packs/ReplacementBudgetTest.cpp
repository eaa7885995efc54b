// The replacement budget over a small stand-in of the renderer's cache and retired lists: the free system
// memory rule, the cap over everything resident (retired records included) and the interface reserve that
// ordinary replacements leave free; and the per-frame upload limit.
#include "frelk/wexor/texture_packs/ReplacementBudget.h"

#include <array>
#include <cstdint>
#include <map>
#include <iterator>
#include <mutex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// SetUp puts this hash in the interface list and leaves kOrdinaryHash out, so in the table cases
// two records of equal size differ only in how their hash is classed.
constexpr std::uint64_t kInterfaceHash = 0x1F;
constexpr std::uint64_t kOrdinaryHash = 0x2E;

// Stands in for the renderer's texture record. The budget functions take containers of it
// directly, so the field names have to match what they read, and the brace initialisers below
// depend on the field order.
struct Record {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool isReplacement = false;
    std::uint64_t replacementHash = 0;
};

// One frame slot with its retired records, which stay resident until the slot is cleared and
// therefore still count against the cap.
struct Slot {
    std::vector<Record> deferredTextures;
};

// A record of whole MiB: 1024 x 256 texels of 4 bytes are one MiB.
Record Mib(std::uint32_t mib, bool replacement, std::uint64_t hash) {
    return {1024, 256 * mib, replacement, hash};
}

// Describes one resident record of a case. The slot decides only where the record is placed;
// cached and retired records are meant to weigh the same in the budget.
struct Held {
    std::uint32_t mib;
    bool replacement;
    std::uint64_t hash;
    int slot;  // -1: in the cache, else the retired list of that frame slot
};

// The cap and the free memory figure are process-wide, so they are kept before each test and put
// back after it. The interface list is emptied rather than restored, so no test may count on
// entries that were there before.
class ReplacementBudgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        SolvaneFrontend::TextureBudgetState& state = SolvaneFrontend::TextureBudgetConfiguration();
        keptCap_ = state.gpuBudget.load();
        keptAvailable_ = state.available.load();
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes = {0x77, kInterfaceHash};
    }
    void TearDown() override {
        SolvaneFrontend::TextureBudgetState& state = SolvaneFrontend::TextureBudgetConfiguration();
        state.gpuBudget.store(keptCap_);
        state.available.store(keptAvailable_);
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes.clear();
    }

private:
    std::uint64_t keptCap_ = 0;
    std::uint64_t keptAvailable_ = 0;
};

// The table pins two margins. Free memory must cover the image plus 128 MiB: 140 - 128 leaves 12,
// too little for 16, while 144 - 128 is exactly enough. Ordinary replacements must also stay 64
// MiB below the cap: with a cap of 256, 188 + 4 = 192 just fits and 200 + 4 does not. Interface
// images are held only to the full cap, so 250 + 6 fits and 250 + 8 does not.
TEST_F(ReplacementBudgetTest, FreeMemoryCapAndInterfaceReserveDecideInThatOrder) {
    const struct {
        const char* name;
        std::uint64_t availableMib;
        std::uint64_t capMib;
        std::vector<Held> held;
        // A size of 0 is used in the 127 MiB case to show that too little free memory refuses a
        // candidate whatever it weighs.
        std::uint32_t candidateMib;
        std::uint64_t candidateHash;
        bool fits;
    } cases[] = {
        {"140 MiB free leaves 12 MiB beyond the reserve", 140, 1024, {}, 16, kOrdinaryHash, false},
        {"200 MiB free leaves 72 MiB", 200, 1024, {}, 16, kOrdinaryHash, true},
        {"exactly 128 MiB beyond the image", 144, 1024, {}, 16, kOrdinaryHash, true},
        {"under 128 MiB free refuses even interface images", 127, 1024, {}, 0, kInterfaceHash, false},
        {"unknown free memory never refuses", UINT64_MAX / kMiB, 1024, {}, 16, kOrdinaryHash, true},
        {"200 MiB ordinary leave no room for 4 MiB under the reserve",
         4096,
         256,
         {{200, true, kOrdinaryHash, -1}},
         4,
         kOrdinaryHash,
         false},
        {"an interface image may use the reserve",
         4096,
         256,
         {{200, true, kOrdinaryHash, -1}},
         4,
         kInterfaceHash,
         true},
        {"188 MiB ordinary plus 4 fill the budget less the reserve exactly",
         4096,
         256,
         {{188, true, kOrdinaryHash, -1}},
         4,
         kOrdinaryHash,
         true},
        {"retired ordinary records of both slots count",
         4096,
         256,
         {{100, true, kOrdinaryHash, 0}, {100, true, kOrdinaryHash, 1}},
         4,
         kOrdinaryHash,
         false},
        {"retired interface records count against the cap",
         4096,
         256,
         {{130, true, kInterfaceHash, 0}, {120, true, kInterfaceHash, 1}},
         8,
         kInterfaceHash,
         false},
        {"but not against the ordinary share",
         4096,
         256,
         {{100, true, kInterfaceHash, 0}, {50, true, kInterfaceHash, -1}},
         4,
         kOrdinaryHash,
         true},
        {"resident interface images fill the cap",
         4096,
         256,
         {{250, true, kInterfaceHash, -1}},
         8,
         kInterfaceHash,
         false},
        {"and leave room for a smaller one", 4096, 256, {{250, true, kInterfaceHash, -1}}, 6, kInterfaceHash, true},
        {"an image larger than the cap", 4096, 256, {}, 300, kInterfaceHash, false},
        {"a cap below the reserve admits interface images only", 4096, 48, {}, 4, kOrdinaryHash, false},
        {"which still fit it", 4096, 48, {}, 4, kInterfaceHash, true},
        {"decoded entries and retired decoded records hold no replacement bytes",
         4096,
         256,
         {{500, false, 0, -1}, {300, false, kOrdinaryHash, 1}},
         64,
         kOrdinaryHash,
         true},
    };
    SolvaneFrontend::TextureBudgetState& state = SolvaneFrontend::TextureBudgetConfiguration();
    for (const auto& c : cases) {
        std::map<int, Record> cache;
        std::array<Slot, 2> slots;
        for (const Held& h : c.held) {
            if (h.slot < 0) {
                // The current size serves as the key. Nothing is erased while a case is set up, so
                // the keys run 0, 1, 2 and no emplace is dropped as a duplicate.
                cache.emplace(static_cast<int>(cache.size()), Mib(h.mib, h.replacement, h.hash));
            } else {
                slots[static_cast<std::size_t>(h.slot)].deferredTextures.push_back(Mib(h.mib, h.replacement, h.hash));
            }
        }
        // UINT64_MAX stands for unknown free memory and is no whole number of MiB: dividing by
        // kMiB and multiplying back would lose the low 20 bits. The table's quotient is therefore
        // mapped back to the exact value here.
        state.available.store(c.availableMib == UINT64_MAX / kMiB ? UINT64_MAX : c.availableMib * kMiB);
        state.gpuBudget.store(c.capMib * kMiB);
        EXPECT_EQ(SolvaneFrontend::FitsReplacementBudget(cache, slots, c.candidateMib * kMiB, c.candidateHash), c.fits)
            << c.name;
    }
}

// The 3 x 5 record adds 3 * 5 * 4 = 60 bytes, which would vanish if sizes were rounded to MiB. The
// first sum takes all entries, 3 + 5 + 7 = 15 MiB and 60 bytes. The second drops the interface
// entry and the one that is no replacement, leaving 3 MiB and 60 bytes.
TEST_F(ReplacementBudgetTest, CacheBytesSumsTheEntriesThePredicateCounts) {
    std::map<int, Record> cache;
    cache.emplace(0, Mib(3, true, kOrdinaryHash));
    cache.emplace(1, Mib(5, true, kInterfaceHash));
    cache.emplace(2, Mib(7, false, kOrdinaryHash));
    cache.emplace(3, Record{3, 5, true, kOrdinaryHash});
    EXPECT_EQ(SolvaneFrontend::CacheBytes(cache, [](const Record&) { return true; }), 15 * kMiB + 60);
    EXPECT_EQ(
        SolvaneFrontend::CacheBytes(
            cache,
            [](const Record& r) { return r.isReplacement && !SolvaneFrontend::IsInterfaceTexture(r.replacementHash); }),
        3 * kMiB + 60);
    EXPECT_EQ(SolvaneFrontend::CacheBytes(std::map<int, Record>{}, [](const Record&) { return true; }), 0u);
}

// The sums kept as records come and go answer as the walk does: random records enter the cache and the
// retired lists and leave them again, the interface list changes (with a hash listed twice), and after
// each step both forms are asked at the edges of the cap and of the reserve.
TEST_F(ReplacementBudgetTest, KeptSumsAnswerAsTheWalkAfterRecordsComeAndGo) {
    // The fixed seed makes a failing step reproducible. The record and the interface list below
    // draw their numbers inside braces, which are evaluated left to right, so the sequence does
    // not depend on the compiler.
    std::mt19937 random(114);
    std::map<int, Record> cache;
    std::array<Slot, 2> slots;
    SolvaneFrontend::ReplacementResidency residency;
    const std::uint64_t hashes[] = {0x77, kInterfaceHash, kOrdinaryHash, 0x3D, 0x4C};
    SolvaneFrontend::TextureBudgetState& state = SolvaneFrontend::TextureBudgetConfiguration();
    // Unknown free memory never refuses, which leaves the cap and the reserve as the only rules
    // that can decide here.
    state.available.store(UINT64_MAX);
    // Counts up and is never reused. The cache size would not do as a key here, because entries
    // are erased and a repeated key would make emplace drop a record that residency had already
    // added.
    int nextKey = 0;
    for (int step = 0; step < 400; ++step) {
        // Width or height may come out as 0, giving a record of no bytes. The largest is 2047 x
        // 511 texels, just under 4 MiB.
        const Record record{static_cast<std::uint32_t>(random() % 2048), static_cast<std::uint32_t>(random() % 512),
                            random() % 4 != 0, hashes[random() % std::size(hashes)]};
        switch (random() % 4) {
            case 0:
            case 1:
                cache.emplace(nextKey++, record);
                residency.Add(record.replacementHash, SolvaneFrontend::ReplacementRecordBytes(record));
                break;
            case 2:
                // Residency is not told of the move, since its sums cover the cache and the
                // retired lists together. The record is copied to the slot before the erase, which
                // invalidates the iterator.
                if (!cache.empty()) {  // retired: moves to a slot, still resident
                    auto it = std::next(cache.begin(), static_cast<long>(random() % cache.size()));
                    slots[random() % 2].deferredTextures.push_back(it->second);
                    cache.erase(it);
                }
                break;
            default: {  // a slot's fence passed, or a cache entry went without retirement
                std::vector<Record>& list = slots[random() % 2].deferredTextures;
                if (!list.empty() && random() % 2 == 0) {
                    // Each record has to be taken off the sums with the hash and size it was added
                    // with, and before the list is cleared, as nothing else remembers them.
                    for (const Record& gone : list) {
                        residency.Remove(gone.replacementHash, SolvaneFrontend::ReplacementRecordBytes(gone));
                    }
                    list.clear();
                } else if (!cache.empty()) {
                    auto it = std::next(cache.begin(), static_cast<long>(random() % cache.size()));
                    residency.Remove(it->second.replacementHash, SolvaneFrontend::ReplacementRecordBytes(it->second));
                    cache.erase(it);
                }
                break;
            }
        }
        // The list changes at steps 0, 50 and so on up to 350. Records already resident then
        // switch between interface and ordinary without any Add or Remove, so the kept sums must
        // be split by hash when asked, not when a record is added.
        if (step % 50 == 0) {
            const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
            SolvaneFrontend::InterfaceTextureHashes = {hashes[random() % 5], hashes[random() % 5], kInterfaceHash};
        }
        // Both sums are built afresh from the records at each step, as the reference for the kept
        // ones.
        std::uint64_t resident = 0;
        std::uint64_t ordinary = 0;
        const auto count = [&](const Record& r) {
            resident += SolvaneFrontend::ReplacementRecordBytes(r);
            ordinary +=
                SolvaneFrontend::IsInterfaceTexture(r.replacementHash) ? 0 : SolvaneFrontend::ReplacementRecordBytes(r);
        };
        for (const auto& [key, r] : cache) {
            count(r);
        }
        for (const Slot& slot : slots) {
            for (const Record& r : slot.deferredTextures) {
                count(r);
            }
        }
        ASSERT_EQ(residency.Total(), resident) << step;
        ASSERT_EQ(residency.BytesOutside(SolvaneFrontend::SortedInterfaceTextureHashes()), ordinary) << step;
        const std::uint64_t total = residency.Total();
        for (const std::uint64_t bytes : {std::uint64_t{0}, std::uint64_t{4096}}) {
            // The caps sit one byte short of and exactly at each edge: everything resident plus
            // the candidate, and the ordinary share plus the candidate plus the 64 MiB reserve.
            // The last cap clears both. With nothing resident and a candidate of 0 bytes the first
            // wraps to UINT64_MAX, a cap on which the two forms must agree as well.
            for (const std::uint64_t cap : {total + bytes - 1, total + bytes, ordinary + 64 * kMiB + bytes - 1,
                                            ordinary + 64 * kMiB + bytes, total + 65 * kMiB}) {
                state.gpuBudget.store(cap);
                for (const std::uint64_t hash : hashes) {
                    // Only agreement between the two forms is asserted; which answer is right is
                    // settled by the fixed table above.
                    ASSERT_EQ(SolvaneFrontend::FitsReplacementBudget(residency, bytes, hash),
                              SolvaneFrontend::FitsReplacementBudget(cache, slots, bytes, hash))
                        << "step " << step << ", cap " << cap << ", " << bytes << " bytes, hash " << hash;
                }
            }
        }
    }
}

// An empty frame accepts any size, so an image above the limit cannot wait forever. The row with
// 40 MiB uploaded matters because 32 - 40 in unsigned arithmetic would wrap to a huge remainder
// and let the next image through.
TEST(ReplacementUploadLimitTest, AFrameTakesItsFirstReplacementWhateverItsSizeThen32MibInAll) {
    const struct {
        std::uint64_t uploadedMib;
        std::uint64_t bytes;
        bool waits;
    } cases[] = {
        {0, 40 * kMiB, false},     // the first of its frame, though above the limit
        {0, 24 * kMiB, false},     // the first of two 24 MiB images
        {24, 24 * kMiB, true},     // the second: 24 > 32 - 24
        {24, 8 * kMiB, false},     // exactly to the limit
        {24, 8 * kMiB + 1, true},  // one byte past it
        {32, 1, true},             // the limit reached
        {40, 1, true},             // passed by a first image
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SolvaneFrontend::ReplacementWaitsForNextFrame(c.uploadedMib * kMiB, c.bytes), c.waits)
            << c.uploadedMib << " MiB uploaded, " << c.bytes << " bytes";
    }
}

}  // namespace
