// The animation replacements through the typed dispatcher over a synthetic guest image: the update-kind
// setter, the archive readers, the on-frame and crossing tests, the morph boundary's continuations, the
// SkelAnime update per plan kind, the two animation changes and the player's play entries. The frames
// they build below SP are checked word by word (with the words the guest prologue leaves alone
// untouched), and every refusal leaves the registers, the record and the stack as they were.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

// Drives the typed gameplay handlers by guest address and checks what they leave in registers,
// guest memory and the counters. The fixture plants the literals and tables the handlers read and
// fills the registers and the stack below SP with recognisable values. A test places a record,
// loads the argument registers and goes through Call, which snapshots the registers first; the
// expectation helpers compare with that snapshot, so they speak of the latest Call. Counters run
// on from the fixture's reset, so the ExpectStats numbers are totals for the test so far. A
// successful call moves registers and may build a frame, so loops reload the registers and repaint
// the stack between cases.
constexpr std::uint32_t kCaller = 0x00200404;
// Frames grow down from here. The deepest one checked takes 72 bytes of the 0x100 painted below,
// so a write under a frame still lands on painted words and shows up.
constexpr std::uint32_t kSp = GuestImageBuilder::kStackTop - 0x200;
constexpr std::uint32_t kStackPattern = 0x5EEDF00D;
// Read-only but mapped: the code region past the game's literals used here.
constexpr std::uint32_t kReadOnly = 0x004E0000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reinterprets instead of converting, because guest VFP registers and memory words are kept as raw
// 32-bit patterns: AsFloat(0x3F800000) is 1.0f, not about 1.07e9.
float AsFloat(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// The way back. Comparing bits is stricter than comparing floats: a check against 0u rejects −0.0,
// which a float EXPECT_EQ with 0.0f would accept.
std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The SkelAnime record's fields, laid out as the game keeps them.
struct Record {
    // The defaults describe a kind 1 record in mode 0 part-way through animation 5. Frame 3, start
    // 2 and end 8 all differ, so a result taken from the wrong one of them cannot pass, and a test
    // changes just the fields its case turns on.
    std::uint32_t archive = 0;
    std::uint32_t id = 5;
    float weight = 1.0f, rate = 0.25f, frame = 3.0f, speed = 1.0f, start = 2.0f, end = 8.0f, length = 10.0f;
    std::uint8_t taper = 0, mode = 0, kind = 1, joints = 2;
    std::uint32_t pose = 0, morph = 0;

    // Bytes that are not named stay zero. Later checks lean on this when they compare the whole
    // words at 0x50, 0x70 and 0x74 with one or two byte fields.
    std::array<std::uint8_t, 0x80> Bytes() const {
        std::array<std::uint8_t, 0x80> bytes{};
        // The width written is that of the argument's type. The byte fields must therefore stay
        // std::uint8_t: a wider kind would spill from 0x71 into the bytes after it.
        const auto put = [&](std::uint32_t offset, auto value) {
            std::memcpy(bytes.data() + offset, &value, sizeof(value));
        };
        put(0x04, archive);
        put(0x30, id);
        // Seven consecutive floats: weight at 0x34, rate 0x38, frame 0x3C, speed 0x40, start 0x44,
        // end 0x48 and length 0x4C, ending right before the taper byte at 0x50. The tests read
        // these offsets directly, so the order of the list is part of the layout.
        const float floats[] = {weight, rate, frame, speed, start, end, length};
        std::memcpy(bytes.data() + 0x34, floats, sizeof(floats));
        put(0x50, taper);
        put(0x70, mode);
        put(0x71, kind);
        put(0x74, joints);
        put(0x78, pose);
        put(0x7C, morph);
        return bytes;
    }
};

// GoogleTest constructs a new fixture for each test, so a literal broken or a record placed by one
// test is gone in the next.
class TypedAnimation : public ::testing::Test {
protected:
    TypedAnimation() {
        // The counters live outside the fixture and would otherwise carry over from the test that
        // ran before; ExpectStats needs them to start at zero.
        ResetWexorTypedGameplayStats();
        // With the literal 0.5 this rate gives a step of 1 frame at speed 1, and with the literal
        // 0.25 a step of 0.5. The expected frames and weights below follow from these two
        // products.
        context.update_rate = 2.0f;
        // Distinct values everywhere, so that a register saved, moved or left alone can be told apart.
        for (std::uint32_t i = 0; i < 13; ++i) {
            guest.r[i] = 0xA0000000u + i;
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            guest.vfp[i] = Bits(100.0f + static_cast<float>(i));
        }
        guest.r[13] = kSp;
        guest.r[14] = kCaller;
        // Paints 64 words, SP − 4 down to SP − 0x100. ExpectUntouched and ResetStack walk the same
        // range, so the three bounds have to change together.
        for (std::uint32_t offset = 4; offset <= 0x100; offset += 4) {
            image.Write32(kSp - offset, kStackPattern);
        }
        // Room for the default two joints at 52 bytes each, in both tables.
        pose = image.Allocate(2 * 52);
        morph = image.Allocate(2 * 52);
        // The SkelAnime update's literals K0..K7 and the change functions' 0.0 and 1.0.
        const std::pair<std::uint32_t, float> literals[] = {
            {0x36B800, 0.5f}, {0x36B808, 0.25f}, {0x48539C, 16384.0f}, {0x4853A4, 0.125f},  {0x4853A8, 0.25f},
            {0x4853AC, 2.0f}, {0x36B80C, 0.0f},  {0x36B804, -1.0f},    {0x353188, 0.0f},    {0x35318C, 1.0f},
            {0x3603B8, 0.0f}, {0x3603BC, 1.0f},  {0x2BB348, 0.5f},     {0x2BB338, 0.0f},    {0x2BB438, 0.5f},
            {0x2BB430, 0.0f}, {0x36B2C4, 0.5f},  {0x36B2C8, 0.0f},     {0x36B2CC, 1000.0f}, {0x36B2D0, 0.001f},
            {0x36E66C, 0.0f}, {0x373788, 0.0f},  {0x359B08, 0.75f},    {0x360558, 1.25f},
        };
        for (const auto& [address, value] : literals) {
            Literal(address, value);
        }
        // The angle table: entry e holds sine e/256 and cosine 1 − e/256, without deltas.
        const std::uint32_t table = image.Allocate(16 * 256);
        // The ramps are not real sines. Multiples of 1/256 are exact in a float, so a test can
        // work out the expected ratio itself and compare with EXPECT_EQ.
        for (std::uint32_t e = 0; e < 256; ++e) {
            image.WriteFloat(table + 16 * e, static_cast<float>(e) / 256);
            image.WriteFloat(table + 16 * e + 4, 1.0f - static_cast<float>(e) / 256);
        }
        image.WriteCodeWord(0x2CFCDC, table);
        image.WriteCodeWord(0x338F9C, table);
        Literal(0x2CFCD8, 1.0f);
        Literal(0x338F98, 1.0f);
    }

    // An archive whose Qanm slot 1 holds one animation per count, each in a file with its header at +0x40.
    std::uint32_t Archive(const std::vector<std::int16_t>& counts) {
        const std::uint32_t archive = image.Allocate(0x60);
        const std::uint32_t types = image.Allocate(48);
        const std::uint32_t entries = image.Allocate(4 * static_cast<std::uint32_t>(counts.size()) + 4);
        // The chain a reader follows: archive + 12 gives the type table, the index 1 at archive +
        // 32 picks the count at types + 16, archive + 80 gives the entry table, and an entry's
        // first word gives its file.
        image.Write32(archive + 12, types);
        image.Write32(archive + 32, 1);
        image.Write32(archive + 80, entries);
        image.Write32(types + 16, static_cast<std::uint32_t>(counts.size()));
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const std::uint32_t entry = image.Allocate(8);
            const std::uint32_t file = image.Allocate(0x60);
            image.Write32(entries + 4 * static_cast<std::uint32_t>(i), entry);
            image.Write32(entry, file);
            // This word is an offset within the file, not an address, so the frame count lies at
            // file + 0x40 + 16.
            image.Write32(file + 20, 0x40);
            // Stored as the bare 16-bit pattern: −3 goes in as 0xFFFD, and it is up to the reader
            // to extend the sign.
            image.Write16(file + 0x40 + 16, static_cast<std::uint16_t>(counts[i]));
        }
        return archive;
    }
    // Follows the pointers in the image, so a test need not know where Allocate put an entry.
    // There is no bounds check: the index must be below the number of counts given to Archive.
    std::uint32_t EntryOf(std::uint32_t archive, std::uint32_t index) {
        return image.Read32(image.Read32(archive + 80) + 4 * index);
    }

    // With no address it allocates a new record. With one it writes through the host side, which
    // succeeds even at kReadOnly; that is how a test gets a record the handlers can read but not
    // write. A second Place at the same address replaces the first.
    std::uint32_t Place(const Record& record, std::uint32_t at = 0) {
        const auto bytes = record.Bytes();
        if (at == 0) {
            at = image.Allocate(0x80);
            image.WriteBytes(at, bytes);
        } else {
            EXPECT_TRUE(image.Memory().WriteHostBytes(at, bytes));
        }
        return at;
    }
    Record Standard() {
        Record r;
        r.pose = pose;
        r.morph = morph;
        return r;
    }

    // Clears the outputs so nothing from an earlier call can satisfy a check, and takes the
    // snapshot after the test has set its arguments. A register changed between two calls thus
    // belongs to the later one's snapshot.
    bool Call(std::uint32_t pc) {
        result = ExecutionResult{};
        blocks = 0;
        before = guest;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }

    // Also used in mid-test to break one constant. The change lasts until it is written again, so
    // a test that goes on to another refusal puts the old value back where that literal would get
    // in the way.
    void Literal(std::uint32_t address, float value) { image.WriteCodeWord(address, Bits(value)); }
    float F(std::uint32_t address) { return AsFloat(image.Read32(address)); }
    float S(int index) const { return AsFloat(guest.vfp[index]); }

    // On success the guest is left ready to resume at the exit, and the result names both ends: pc
    // holds the exit and detail the entry that was called. The whole handler counts as one block.
    void ExpectContinued(std::uint32_t pc, std::uint32_t exit) {
        EXPECT_EQ(guest.r[15], exit) << std::hex << pc;
        EXPECT_EQ(result.pc, exit) << std::hex << pc;
        EXPECT_EQ(result.detail, pc) << std::hex << pc;
        EXPECT_EQ(blocks, 1u);
    }
    // A refusal: the registers as they were, nothing below SP written.
    void ExpectUntouched(const char* what) {
        // After several refused calls in a row the registers are compared with the last snapshot
        // only, while the stack check still covers the earlier calls, since nothing repaints in
        // between. The ASSERT below leaves this helper, not the test that called it.
        EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0) << what;
        for (std::uint32_t offset = 4; offset <= 0x100; offset += 4) {
            ASSERT_EQ(image.Read32(kSp - offset), kStackPattern) << what << " " << offset;
        }
    }
    // Fallbacks count refusals of whatever cause, with read and write failures as subsets: 15
    // fallbacks with 12 reads and 0 writes means 3 plain ones. Expecting calls to equal the
    // animation count also shows that no other kind of call was counted.
    void ExpectStats(std::uint64_t animation, std::uint64_t fallbacks, std::uint64_t reads, std::uint64_t writes) {
        const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
        EXPECT_EQ(stats.animation_calls, animation);
        EXPECT_EQ(stats.calls, animation);
        EXPECT_EQ(stats.retained_aot_fallbacks, fallbacks);
        EXPECT_EQ(stats.read_failures, reads);
        EXPECT_EQ(stats.write_failures, writes);
    }

    GuestImageBuilder image;
    WexorTypedGameplayContext context;
    GuestState guest{};
    GuestState before{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
    std::uint32_t pose = 0;
    std::uint32_t morph = 0;
};

// Clearing r0, r1 and r4 gives a null record whichever of them an entry takes it from; the morph
// boundary uses r4. The three plain fallbacks are 0x2BB29C, 0x2BB3B4 and 0x360190, which leaves 12
// of the 15 as read failures.
TEST_F(TypedAnimation, EveryEntryIsRoutedHereAndCountsItsRefusal) {
    const std::uint32_t entries[] = {0x2BB29C, 0x2BB3B4, 0x320D28, 0x3404A8, 0x34807C, 0x35302C, 0x358DFC, 0x359AA0,
                                     0x360190, 0x3604F0, 0x36B1E0, 0x36B4EC, 0x36E5E0, 0x3736FC, 0x3FE340};
    for (const std::uint32_t pc : entries) {
        guest.r[0] = 0;
        guest.r[1] = 0;
        guest.r[4] = 0;
        EXPECT_FALSE(Call(pc)) << std::hex << pc;
        ExpectUntouched("null record");
    }
    // The null record is a read failure; the morph boundary and the player's change decline its guard.
    ExpectStats(0, 15, 12, 0);
}

TEST_F(TypedAnimation, SetUpdateWritesTheModesKindAndReturns) {
    // Indexed by mode: 0 and 1 lead to kind 4, 2 and 3 to kind 6, 4 and 5 to kind 5. The starting
    // kind 1 is none of these, so a write is due in each round.
    const std::uint8_t expected[] = {4, 4, 6, 6, 5, 5};
    for (std::uint8_t mode = 0; mode < 6; ++mode) {
        Record r = Standard();
        r.mode = mode;
        r.kind = 1;
        const std::uint32_t record = Place(r);
        guest.r[0] = record;
        ASSERT_TRUE(Call(0x320D28));
        // Mode is the low byte of this little-endian word and kind the next, and >> binds tighter
        // than &. Mode 3 with kind 6 reads as 0x0603 and yields 6.
        EXPECT_EQ(image.Read32(record + 0x70) >> 8 & 0xFF, expected[mode]) << int{mode};
        ExpectContinued(0x320D28, kCaller);
    }
    // Already the mode's kind: nothing to write, so a read-only record still returns.
    Record r = Standard();
    // The mode is still the default 0, whose kind is 4.
    r.kind = 4;
    guest.r[0] = Place(r, kReadOnly);
    EXPECT_TRUE(Call(0x320D28));
    r.kind = 1;
    guest.r[0] = Place(r, kReadOnly);
    EXPECT_FALSE(Call(0x320D28));
    ExpectUntouched("read-only kind");
    // Six modes and the read-only record that needed no write make 7 calls; the one refusal is a
    // write failure.
    ExpectStats(7, 1, 0, 1);
}

TEST_F(TypedAnimation, TheArchiveReadersFindEntriesAndFrameCounts) {
    const std::uint32_t archive = Archive({10, -3, 32767});
    struct Case {
        std::uint32_t index;
        std::uint32_t entry;
        std::uint32_t count;
    };
    const Case cases[] = {
        {0, EntryOf(archive, 0), 10},    {1, EntryOf(archive, 1), 0xFFFFFFFDu},  // the s16 count sign-extended
        {2, EntryOf(archive, 2), 32767}, {3, 0, 0xFFFFFFFFu},  // at the count: no entry, whose frame count is −1
        {0xFFFFFFFF, 0, 0xFFFFFFFFu},
    };
    Record r = Standard();
    r.archive = archive;
    const std::uint32_t record = Place(r);
    for (const Case& c : cases) {
        // r0 carries both the argument and the answer, so it has to be loaded again before the
        // next call. 0x34807C takes the archive itself, 0x3FE340 a record that points to it.
        guest.r[0] = archive;
        guest.r[1] = c.index;
        ASSERT_TRUE(Call(0x34807C)) << c.index;
        EXPECT_EQ(guest.r[0], c.entry) << c.index;
        ExpectContinued(0x34807C, kCaller);
        guest.r[0] = record;
        guest.r[1] = c.index;
        ASSERT_TRUE(Call(0x3FE340)) << c.index;
        EXPECT_EQ(guest.r[0], c.count) << c.index;
    }
    // No Qanm type: nothing, without reading the tables.
    const std::uint32_t empty = image.Allocate(0x60);
    image.Write32(empty + 32, 0xFFFFFFFF);
    guest.r[0] = empty;
    guest.r[1] = 0;
    ASSERT_TRUE(Call(0x34807C));
    EXPECT_EQ(guest.r[0], 0u);
    // Five cases through two readers, plus the archive without the type: 11.
    ExpectStats(11, 0, 0, 0);
    // A zero type table, a zero entry table and a zero file fail as reads.
    const std::uint32_t noTypes = image.Allocate(0x60);
    image.Write32(noTypes + 32, 1);
    const std::uint32_t noEntries = Archive({10});
    image.Write32(noEntries + 80, 0);
    const std::uint32_t noFile = Archive({10});
    // Clears the file pointer inside the entry, not the entry's slot in the table. The lookup
    // still finds an entry, and the failure comes from following it to the frame count.
    image.Write32(EntryOf(noFile, 0), 0);
    for (const std::uint32_t bad : {noTypes, noEntries}) {
        guest.r[0] = bad;
        guest.r[1] = 0;
        EXPECT_FALSE(Call(0x34807C));
        ExpectUntouched("zero table");
    }
    r.archive = noFile;
    guest.r[0] = Place(r);
    guest.r[1] = 0;
    EXPECT_FALSE(Call(0x3FE340));
    ExpectUntouched("zero file");
    ExpectStats(11, 3, 3, 0);
}

TEST_F(TypedAnimation, OnFrameAndCrossingAnswerInR0) {
    Record r = Standard();
    r.frame = 5;
    const std::uint32_t record = Place(r);
    struct Case {
        std::uint32_t pc;
        float frame;
        bool hit;
    };
    // Step 1 (speed 1, rate 2, K0 0.5 or a step argument of 1): the interval (4, 5].
    const Case cases[] = {{0x36B1E0, 4.5f, true},  {0x36B1E0, 4, false},    {0x36E5E0, 5, true},
                          {0x36E5E0, 5.5f, false}, {0x3736FC, 4.25f, true}, {0x3736FC, 3.5f, false}};
    // The lower bound is open and the upper closed: 4 misses and 5 hits. The next step would cover
    // (5, 6], so a frame that falls on a boundary is reported by one step and not by both.
    for (const Case& c : cases) {
        guest.r[0] = record;
        guest.vfp[0] = Bits(c.frame);
        guest.vfp[1] = Bits(1.0f);
        ASSERT_TRUE(Call(c.pc)) << std::hex << c.pc;
        EXPECT_EQ(guest.r[0], c.hit ? 1u : 0u) << std::hex << c.pc << " " << c.frame;
        ExpectContinued(c.pc, kCaller);
    }
    ExpectStats(6, 0, 0, 0);
    // A non-finite literal is a read failure; parameters the test rejects are a plain fallback.
    Literal(0x36B2CC, kNaN);
    // The last successful call left its answer in r0, so the record is loaded again. The refusals
    // that follow leave it there, and one load serves them all.
    guest.r[0] = record;
    EXPECT_FALSE(Call(0x36B1E0));
    // Put back first, so that the next refusal comes from the zero literal.
    Literal(0x36B2CC, 1000.0f);
    Literal(0x36B2C8, 1.0f);  // "zero" is not 0.0
    EXPECT_FALSE(Call(0x36B1E0));
    Literal(0x373788, 0.5f);
    EXPECT_FALSE(Call(0x3736FC));
    guest.vfp[1] = Bits(0.0f);  // a crossing step of 0
    EXPECT_FALSE(Call(0x36E5E0));
    ExpectUntouched("refused frame test");
    ExpectStats(6, 4, 1, 0);
}

TEST_F(TypedAnimation, TheMorphBoundaryContinuesByWhetherTheWeightIsStillAboveItsTarget) {
    struct Case {
        std::uint32_t pc;
        float weight;
        float after;
        std::uint32_t exit;
    };
    // Step 0.25 × (2 × 0.5), target 0.
    const Case cases[] = {{0x2BB29C, 1.0f, 0.75f, 0x2BB2F4},
                          {0x2BB29C, 0.2f, 0.0f, 0x2BB2E8},
                          {0x2BB3B4, 1.0f, 0.75f, 0x2BB40C},
                          {0x2BB3B4, 0.25f, 0.0f, 0x2BB404}};
    for (const Case& c : cases) {
        Record r = Standard();
        // From 1.0 one step of 0.25 leaves 0.75, still above the target. From 0.2 it would pass
        // below zero and is held at 0. From 0.25 it lands exactly on 0, which counts as having
        // arrived.
        r.weight = c.weight;
        const std::uint32_t record = Place(r);
        guest.r[4] = record;
        guest.r[5] = record + 48;
        ASSERT_TRUE(Call(c.pc)) << std::hex << c.pc;
        EXPECT_EQ(F(record + 0x34), c.after);
        ExpectContinued(c.pc, c.exit);
        // Only the first entry's loop hands the new weight over in s0.
        EXPECT_EQ(guest.vfp[0], c.exit == 0x2BB2F4 ? Bits(c.after) : before.vfp[0]);
        // Fifteen words are r0 to r14; r15 is left out because it has moved to the exit.
        EXPECT_EQ(std::memcmp(&before.r, &guest.r, 15 * 4), 0);
    }
    // On the target: nothing to write (a read-only record passes), the target's continuation.
    Record r = Standard();
    r.weight = 0.0f;
    // r5 still points into the previous case's record. That does not matter to 0x2BB3B4; the r5
    // rule belongs to the first entry.
    guest.r[4] = Place(r, kReadOnly);
    ASSERT_TRUE(Call(0x2BB3B4));
    ExpectContinued(0x2BB3B4, 0x2BB404);
    ExpectStats(5, 0, 0, 0);
    // The first entry's r5 must be the record + 48; a weight to write into read-only memory fails.
    r.weight = 1.0f;
    guest.r[4] = Place(r, kReadOnly);
    guest.r[5] = guest.r[4] + 44;
    EXPECT_FALSE(Call(0x2BB29C));
    // Gets past the mismatched r5 and fails at the write, while the call before it was declined
    // without trying. That is why two fallbacks bring just one write failure.
    EXPECT_FALSE(Call(0x2BB3B4));
    ExpectUntouched("boundary refusals");
    EXPECT_EQ(F(kReadOnly + 0x34), 1.0f);
    ExpectStats(5, 2, 0, 1);
}

// The SkelAnime tail frame at SP − 40 as the update function's prologue stores it.
void ExpectTailFrame(GuestImageBuilder& image, const GuestState& entry, std::uint32_t base) {
    // Ten words: two the prologue skips, s16 to s19, r4 to r6, and LR at base + 36, which is SP −
    // 4. The entry state must be the one from before the call, because the update reuses r4 to r6
    // and, in the player's morph, s17 and s18. The two skipped words have to be freshly painted
    // for this check.
    EXPECT_EQ(image.Read32(base), kStackPattern);
    EXPECT_EQ(image.Read32(base + 4), kStackPattern);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.Read32(base + 8 + 4 * i), entry.vfp[16 + i]) << "s" << 16 + i;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(image.Read32(base + 24 + 4 * i), entry.r[4 + i]) << "r" << 4 + i;
    }
    EXPECT_EQ(image.Read32(base + 36), kCaller);
}

TEST_F(TypedAnimation, TheUpdateContinuesPerPlanKindAfterItsTailFrame) {
    struct Case {
        const char* what;
        std::uint8_t kind, mode;
        float frame, weight;
        std::uint32_t exit;
        float frameAfter, weightAfter;
        std::uint8_t kindAfter;
    };
    // Kinds 1 to 3 step by 2 × 0.5 = 1, so frame 3 becomes 4; the others step by 2 × 0.25 = 0.5,
    // so it becomes 3.5. At the end, 8 stays 8. The player's morph takes 0.25 × 1 from 0.125,
    // stops at 0 and drops to kind 2. The linear morph takes 0.25 × 0.5 = 0.125 from 1 and stays
    // kind 7 with 0.875. Both morphs leave the frame at 3.
    const Case cases[] = {
        {"player loop", 1, 0, 3, 1, 0x36B5AC, 4, 1, 1},
        {"player loop, mode 2", 1, 2, 3, 1, 0x36B650, 4, 1, 1},
        {"player once at the end", 2, 0, 8, 1, 0x36B5EC, 8, 1, 2},
        {"player morph ends", 3, 2, 3, 0.125f, 0x36B6B0, 3, 0, 2},
        {"loop", 4, 0, 3, 1, 0x36B86C, 3.5f, 1, 4},
        {"once at the end", 6, 0, 8, 1, 0x36B7CC, 8, 1, 6},
        {"linear morph", 7, 0, 3, 1, 0x36B8DC, 3, 0.875f, 7},
    };
    for (const Case& c : cases) {
        Record r = Standard();
        r.kind = c.kind;
        r.mode = c.mode;
        r.frame = c.frame;
        r.weight = c.weight;
        const std::uint32_t record = Place(r);
        // The previous case moved SP and several registers, so the whole state is built again
        // rather than patched.
        guest = GuestState{};
        guest.r[0] = record;
        // The update returns the incoming r1 in r0 and reuses r1 for record + 48, so r1 gets a
        // value that nothing else here holds.
        guest.r[1] = 0x0BADCAFE;
        for (std::uint32_t i = 2; i < 13; ++i) {
            guest.r[i] = 0xA0000000u + i;
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            guest.vfp[i] = Bits(100.0f + static_cast<float>(i));
        }
        guest.r[13] = kSp;
        guest.r[14] = kCaller;
        ASSERT_TRUE(Call(0x36B4EC)) << c.what;
        ExpectContinued(0x36B4EC, c.exit);
        EXPECT_EQ(F(record + 0x3C), c.frameAfter) << c.what;
        EXPECT_EQ(F(record + 0x34), c.weightAfter) << c.what;
        EXPECT_EQ(image.Read32(record + 0x70) >> 8 & 0xFF, c.kindAfter) << c.what;
        ExpectTailFrame(image, before, kSp - 40);
        EXPECT_EQ(guest.r[13], kSp - 40) << c.what;
        EXPECT_EQ(guest.r[0], 0x0BADCAFEu) << c.what;
        EXPECT_EQ(guest.r[1], record + 48) << c.what;
        EXPECT_EQ(guest.r[4], record) << c.what;
        EXPECT_EQ(guest.r[5], 0u) << c.what;
        EXPECT_EQ(guest.r[6], 1u) << c.what;
        EXPECT_EQ(guest.r[14], kCaller) << c.what;
        // The morphs hand the previous weight and K7 to the blend: s17 for the player's, s2 for the others'.
        const bool playerMorph = c.kind == 3;
        const bool linearMorph = c.kind == 7;
        // 117, 102 and 118 are the fill values 100 + i, so a register outside its morph is shown
        // to be left alone.
        EXPECT_EQ(S(17), playerMorph ? c.weight : 117.0f) << c.what;
        EXPECT_EQ(S(2), linearMorph ? c.weight : 102.0f) << c.what;
        EXPECT_EQ(S(18), playerMorph || linearMorph ? -1.0f : 118.0f) << c.what;
        for (std::uint32_t offset = 44; offset <= 0x100; offset += 4) {
            ASSERT_EQ(image.Read32(kSp - offset), kStackPattern) << c.what;
        }
        // Repaints the 40 bytes of the frame. Without this, the words saved by one case could pass
        // for those of the next, since r4 to r6 and s16 to s19 hold the same values each time.
        for (std::uint32_t offset = 4; offset <= 40; offset += 4) {
            image.Write32(kSp - offset, kStackPattern);
        }
    }
    ExpectStats(7, 0, 0, 0);
}

TEST_F(TypedAnimation, AnUnknownKindReturnsWithTheIncomingR1) {
    Record r = Standard();
    r.kind = 0;
    guest.r[0] = Place(r);
    guest.r[1] = 0x0BADCAFE;
    ASSERT_TRUE(Call(0x36B4EC));
    ExpectContinued(0x36B4EC, kCaller);
    EXPECT_EQ(guest.r[0], 0x0BADCAFEu);
    EXPECT_EQ(guest.r[13], kSp);
    // Only r0 and the PC changed; no frame was built.
    guest.r[0] = before.r[0];
    guest.r[15] = before.r[15];
    ExpectUntouched("kind 0");
}

TEST_F(TypedAnimation, TheTaperedMorphBuildsBothFramesAndItsRatio) {
    // Bit 0x80 of the taper picks the cosine form of the ratio; without it the sine form is used.
    for (const std::uint8_t taper : {std::uint8_t{0x01}, std::uint8_t{0x81}}) {
        Record r = Standard();
        r.kind = 8;
        r.mode = 2;
        r.taper = taper;
        r.weight = 0.3125f;  // − 2 × 0.125 × 0.25 reaches K4 = 0.25 exactly
        const std::uint32_t record = Place(r);
        guest.r[0] = record;
        ASSERT_TRUE(Call(0x36B4EC)) << int{taper};
        ExpectContinued(0x36B4EC, 0x485350);
        EXPECT_EQ(F(record + 0x34), 0.25f);
        EXPECT_EQ(image.Read32(record + 0x70) >> 8 & 0xFF, 6u);
        ExpectTailFrame(image, before, kSp - 40);
        // The taper frame below it, with r4 and r5 as the tail frame left them.
        const std::uint32_t base = kSp - 72;
        // The second frame takes 32 bytes: one skipped word, s16 to s19, r4, r5, and LR at base +
        // 28, right below the first frame at SP − 40. The s registers saved here still hold the
        // entry values, so they are loaded with new ones after this point.
        EXPECT_EQ(image.Read32(base), kStackPattern);
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(image.Read32(base + 4 + 4 * i), before.vfp[16 + i]) << "s" << 16 + i;
        }
        EXPECT_EQ(image.Read32(base + 20), record);
        EXPECT_EQ(image.Read32(base + 24), 0u);
        EXPECT_EQ(image.Read32(base + 28), kCaller);
        EXPECT_EQ(guest.r[13], base);
        EXPECT_EQ(guest.r[4], record);
        // Angles 0.3125 × 16384 = 5120 (entry 20) and 0.25 × 16384 = 4096 (entry 16): the sines' ratio, or
        // that of K5 (2) minus the cosines.
        const float expected = taper & 0x80 ? (2.0f - (1.0f - 16.0f / 256)) / (2.0f - (1.0f - 20.0f / 256))
                                            : (16.0f / 256) / (20.0f / 256);
        EXPECT_EQ(S(17), expected) << int{taper};
        EXPECT_EQ(S(18), 2.0f);
        // The snapshot undoes the lowered SP and the reused registers, so the second taper value
        // starts from the same state as the first.
        guest = before;
        for (std::uint32_t offset = 4; offset <= 72; offset += 4) {
            image.Write32(kSp - offset, kStackPattern);
        }
    }
    // An angle that cannot be read is a read failure before anything is written.
    image.WriteCodeWord(0x2CFCDC, 0);
    Record r = Standard();
    r.kind = 8;
    r.weight = 0.3125f;
    const std::uint32_t record = Place(r);
    guest.r[0] = record;
    EXPECT_FALSE(Call(0x36B4EC));
    ExpectUntouched("angle read");
    // Still the old weight: the ratio's inputs must be read before the new weight is stored.
    EXPECT_EQ(F(record + 0x34), 0.3125f);
    ExpectStats(2, 1, 1, 0);
}

TEST_F(TypedAnimation, AnUpdateThatCannotWriteRestoresEverything) {
    // The frame field in read-only memory, the stack in read-only memory, a non-finite constant.
    Record r = Standard();
    guest.r[0] = Place(r, kReadOnly);
    EXPECT_FALSE(Call(0x36B4EC));
    ExpectUntouched("read-only record");
    EXPECT_EQ(F(kReadOnly + 0x3C), 3.0f);
    // Now the record can be written and the stack cannot. The frame must still read 3 afterwards,
    // so a failed prologue store may not leave the record advanced by itself.
    guest.r[0] = Place(r);
    guest.r[13] = kReadOnly + 0x200;
    EXPECT_FALSE(Call(0x36B4EC));
    EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0);
    EXPECT_EQ(F(guest.r[0] + 0x3C), 3.0f);
    guest.r[13] = 16;  // too low to hold the frame
    // The 40-byte frame would reach below address zero; this is counted as a write failure like
    // the two before it.
    EXPECT_FALSE(Call(0x36B4EC));
    EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0);
    ExpectStats(0, 3, 0, 3);
    guest.r[13] = kSp;
    // The record is kind 1, whose plan does not hand K7 on, yet the call is refused: the constants
    // are checked before the kind matters.
    Literal(0x36B804, kNaN);
    EXPECT_FALSE(Call(0x36B4EC));
    ExpectUntouched("non-finite K7");
    ExpectStats(0, 4, 1, 3);
    // A record the playback cannot step (a NaN length) is a plain fallback.
    Literal(0x36B804, -1.0f);
    r.length = kNaN;
    guest.r[0] = Place(r);
    EXPECT_FALSE(Call(0x36B4EC));
    ExpectUntouched("NaN length");
    ExpectStats(0, 5, 1, 3);
}

// The change requests: r1 id, r2 mode, r3 taper (the player's: r1 player, r2 id, r3 mode), s0..s3 speed,
// start, end 12 and morph frames.
struct ChangeCase {
    // The members up to taper are the request, and those from exit on are the expected outcome. A
    // shorter list such as {"", 2, 3, 4} leaves the rest zero, which is enough where the change is
    // to be refused.
    const char* what;
    std::uint32_t id;
    float start, morphFrames;
    std::uint8_t mode, taper;
    std::uint32_t exit;
    std::uint8_t kind;
    float weight, rate, frame, end, length;
    std::uint8_t taperAfter;
};

// The base class is constructed before the archive member, so Archive can already allocate from
// the image.
class TypedAnimationChange : public TypedAnimation {
protected:
    // Animation 5, the record's current one, has 20 frames like animation 1.
    TypedAnimationChange() : archive(Archive({10, 20, 30, 40, 50, 20})) {}

    // The rate differs from the default 0.25, so a rate worked out from 4 morph frames (1/4) can
    // be told from one left alone (0.5).
    std::uint32_t ChangeRecord() {
        Record r = Standard();
        r.archive = archive;
        r.rate = 0.5f;
        return Place(r);
    }
    // Fills s0 to s3 only, with the speed fixed at 1.5 and the end at 12. The core registers are
    // left to the test, because the two change functions order them differently.
    void Request(const ChangeCase& c) {
        guest.vfp[0] = Bits(1.5f);
        guest.vfp[1] = Bits(c.start);
        guest.vfp[2] = Bits(12.0f);
        guest.vfp[3] = Bits(c.morphFrames);
    }
    void ExpectCommitted(std::uint32_t record, const ChangeCase& c) {
        EXPECT_EQ(image.Read32(record + 0x30), c.id) << c.what;
        EXPECT_EQ(F(record + 0x34), c.weight) << c.what;
        EXPECT_EQ(F(record + 0x38), c.rate) << c.what;
        EXPECT_EQ(F(record + 0x3C), c.frame) << c.what;
        EXPECT_EQ(F(record + 0x40), 1.5f) << c.what;
        EXPECT_EQ(F(record + 0x44), c.start) << c.what;
        EXPECT_EQ(F(record + 0x48), c.end) << c.what;
        EXPECT_EQ(F(record + 0x4C), c.length) << c.what;
        EXPECT_EQ(image.Read32(record + 0x50), c.taperAfter) << c.what;  // the bytes after it untouched
        // Compares the full word, so the two bytes after kind must still be zero: mode 2 with kind
        // 7 is 0x0702.
        EXPECT_EQ(image.Read32(record + 0x70), c.mode | c.kind << 8) << c.what;
        EXPECT_EQ(image.Read32(record + 0x74), 2u) << c.what;  // the joint count
        EXPECT_EQ(image.Read32(record + 0x78), pose) << c.what;
    }
    void ResetStack() {
        for (std::uint32_t offset = 4; offset <= 0x100; offset += 4) {
            image.Write32(kSp - offset, kStackPattern);
        }
    }

    std::uint32_t archive;
};

TEST_F(TypedAnimationChange, TheChangeBuildsItsFrameCommitsAndContinuesPerEffect) {
    // Length is the frame count plus 1: 30 gives 31, and the missing id 7, counted as −1, gives 0.
    // End is the frame count in modes 0 and 1 and the requested 12 in modes 2 and 4. Four morph
    // frames set weight 1 and rate 1/4; none set weight 0 and keep rate 0.5; −2 copies with rate
    // 1/2. The same-id case loads in spite of its 4 morph frames: its start 3 equals the record's
    // current frame, not its start field, which is 2.
    const std::vector<ChangeCase> cases = {
        {"morph", 2, 3, 4, 2, 0, 0x3204A4, 7, 1, 0.25f, 3, 12, 31, 0},
        {"tapered morph, mode 0", 2, 3, 4, 0, 0x81, 0x3204A4, 8, 1, 0.25f, 3, 30, 31, 0x81},
        {"load, mode 1", 1, 3, 0, 1, 0, 0x3204A4, 4, 0, 0.5f, 3, 20, 21, 0},
        {"same id and start", 5, 3, 4, 2, 0, 0x3204A4, 6, 0, 0.5f, 3, 12, 21, 0},
        {"copy, mode 4", 0, 3, -2, 4, 0x81, 0x358338, 5, 1, 0.5f, 0, 12, 11, 0},
        {"no animation", 7, 3, 0, 2, 0, 0x3204A4, 6, 0, 0.5f, 3, 12, 0, 0},  // frame count −1
    };
    for (const ChangeCase& c : cases) {
        // A new record per case, since a committed change replaces the id and frame that the
        // same-id case compares with.
        const std::uint32_t record = ChangeRecord();
        guest = GuestState{};
        for (std::uint32_t i = 4; i < 13; ++i) {
            guest.r[i] = 0xA0000000u + i;
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            guest.vfp[i] = Bits(100.0f + static_cast<float>(i));
        }
        guest.r[0] = record;
        guest.r[1] = c.id;
        guest.r[2] = 0xFFFFFF00u | c.mode;  // only the low bytes are the mode and the taper
        guest.r[3] = 0xFFFFFF00u | c.taper;
        guest.r[13] = kSp;
        guest.r[14] = kCaller;
        Request(c);
        ASSERT_TRUE(Call(0x35302C)) << c.what;
        ExpectContinued(0x35302C, c.exit);
        ExpectCommitted(record, c);
        // The prologue's frame at SP − 48: s16..s21, r4..r8, the caller's LR.
        const std::uint32_t base = kSp - 48;
        for (std::uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(image.Read32(base + 4 * i), before.vfp[16 + i]) << c.what << " s" << 16 + i;
        }
        for (std::uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(image.Read32(base + 24 + 4 * i), before.r[4 + i]) << c.what << " r" << 4 + i;
        }
        EXPECT_EQ(image.Read32(base + 44), kCaller) << c.what;
        EXPECT_EQ(image.Read32(base - 4), kStackPattern) << c.what;
        EXPECT_EQ(guest.r[13], base) << c.what;
        // A return address inside the change function, the same for both exits; the caller's own
        // LR now exists just in the saved frame.
        EXPECT_EQ(guest.r[14], 0x35317Cu) << c.what;
        EXPECT_EQ(guest.r[0], record) << c.what;
        EXPECT_EQ(guest.r[4], record + 48) << c.what;
        EXPECT_EQ(S(20), 1.5f) << c.what;
        // The copy exit gets its destination, the morph table, in r1 and its source, the pose
        // table, in r2. The other exit gets a single destination in r3: the morph table for kinds
        // 7 and 8, the pose table otherwise.
        if (c.exit == 0x358338) {
            EXPECT_EQ(guest.r[1], morph) << c.what;
            EXPECT_EQ(guest.r[2], pose) << c.what;
            EXPECT_EQ(guest.r[3], before.r[3]) << c.what;
            EXPECT_EQ(S(0), 1.5f) << c.what;
        } else {
            EXPECT_EQ(guest.r[1], c.id) << c.what;
            EXPECT_EQ(guest.r[2], 2u) << c.what;  // the joint count
            EXPECT_EQ(guest.r[3], c.kind >= 7 ? morph : pose) << c.what;
            EXPECT_EQ(S(0), c.start) << c.what;
        }
        // s16 to s19 are saved by the prologue but not yet reused at this point; s20 already holds
        // the speed.
        for (int i = 16; i < 20; ++i) {
            EXPECT_EQ(guest.vfp[i], before.vfp[i]) << c.what;
        }
        ResetStack();
    }
    ExpectStats(cases.size(), 0, 0, 0);
}

TEST_F(TypedAnimationChange, PoseTablesTheEffectNeedsMustBeAccessible) {
    constexpr std::uint32_t kUnmapped = 0x20000000;
    struct Case {
        const char* what;
        float morphFrames;
        std::uint8_t joints;
        std::uint32_t pose, morph;
        bool handled;
    };
    // Two joints of 52 bytes need 104. The table that starts 52 bytes before the end of the heap
    // therefore holds the first joint and runs out at the second, so testing its first address
    // alone would not be enough.
    const std::uint32_t writable = image.Allocate(104);
    const std::vector<Case> cases = {
        {"load into a read-only pose table", 0, 2, kReadOnly, writable, false},
        {"morph into a read-only morph table", 4, 2, writable, kReadOnly, false},
        {"copy from an unmapped pose table", -2, 2, kUnmapped, writable, false},
        {"copy into a read-only morph table", -2, 2, writable, kReadOnly, false},
        {"a pose table ending in unmapped memory", 0, 2,
         GuestImageBuilder::kHeapBase + GuestImageBuilder::kHeapSize - 52, writable, false},
        {"copy from a read-only pose table", -2, 2, kReadOnly, writable, true},
        {"no joints, no tables", 4, 0, 0, 0, true},
    };
    std::uint64_t handled = 0;
    for (const Case& c : cases) {
        for (const std::uint32_t pc : {0x35302Cu, 0x360190u}) {
            Record r = Standard();
            r.archive = archive;
            r.joints = c.joints;
            r.pose = c.pose;
            r.morph = c.morph;
            const std::uint32_t record = Place(r);
            guest.r[0] = record;
            // The same request in both register orders: id 2 and mode 0, with the player in r1 for
            // 0x360190. Id 2 is not the record's 5, so the morph is not dropped as a repeat of the
            // current animation.
            guest.r[1] = pc == 0x35302C ? 2 : 0x08300000;
            guest.r[2] = pc == 0x35302C ? 0 : 2;
            guest.r[3] = 0;
            guest.r[13] = kSp;
            guest.r[14] = kCaller;
            Request({c.what, 2, 3, c.morphFrames});
            EXPECT_EQ(Call(pc), c.handled) << c.what << " " << std::hex << pc;
            if (c.handled) {
                ++handled;
                // A handled call leaves a frame and moved registers behind. Both are undone, or a
                // later refusal would fail the stack check because of this call.
                guest = before;
                ResetStack();
                continue;
            }
            ExpectUntouched(c.what);
            // The old id and weight must survive, so the tables have to be checked before the
            // change is committed.
            EXPECT_EQ(image.Read32(record + 0x30), 5u) << c.what;
            EXPECT_EQ(F(record + 0x34), 1.0f) << c.what;
        }
    }
    // Five refused cases through two functions give 10. The unmapped copy source counts as a write
    // failure too, although the copy would just read from it.
    ExpectStats(handled, 10, 0, 10);
}

TEST_F(TypedAnimationChange, TheChangeRefusesBadLiteralsAStackItCannotWriteAndANullPlayer) {
    // One register set serves both functions. For 0x35302C the argument is the id in r1, followed
    // by mode 2 and taper 0; for 0x360190 it is the player in r1, followed by id 2 and mode 0.
    const auto prepare = [&](std::uint32_t player) {
        guest.r[0] = ChangeRecord();
        guest.r[1] = player;
        guest.r[2] = 2;
        guest.r[3] = 0;
        Request({"", 2, 3, 4});
    };
    prepare(2);
    Literal(0x353188, 0.5f);  // "zero" is not 0.0: a plain fallback
    EXPECT_FALSE(Call(0x35302C));
    ExpectUntouched("zero literal");
    Literal(0x353188, 0.0f);
    Literal(0x35318C, kNaN);  // a non-finite literal: a read failure
    EXPECT_FALSE(Call(0x35302C));
    ExpectUntouched("one literal");
    Literal(0x35318C, 1.0f);
    guest.r[13] = 40;  // below the frame's 48 bytes
    EXPECT_FALSE(Call(0x35302C));
    EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0);
    guest.r[13] = kSp;
    ExpectStats(0, 3, 1, 1);
    prepare(0);
    EXPECT_FALSE(Call(0x360190));
    ExpectUntouched("null player");
    prepare(0x08300000);
    Literal(0x3603BC, 0.0f);  // "one" is 0
    EXPECT_FALSE(Call(0x360190));
    ExpectUntouched("player's one literal");
    ExpectStats(0, 5, 1, 1);
}

TEST_F(TypedAnimationChange, ThePlayersChangeBuildsItsFrameAndContinuesPerEffect) {
    constexpr std::uint32_t kPlayer = 0x08300000;
    struct PlayerCase {
        ChangeCase change;
        std::uint32_t entryIndex;
        float s0;
    };
    // Unlike the other change, modes 0 and 1 keep the requested end 12 here. A morph gives kind 3;
    // otherwise mode 1 gives kind 1 and mode 2 gives kind 2. Both 4 and −4 morph frames give rate
    // 1/4. The missing id 9 is still the one stored, while its length 11 comes from id 0's 10
    // frames.
    const std::vector<PlayerCase> cases = {
        {{"morph", 2, 3, 4, 0, 0, 0x3602E4, 3, 1, 0.25f, 3, 12, 31, 0}, 2, 1.5f},
        // The same id: s0 is the frame it was at (3), not the speed.
        {{"load, same id", 5, 4, 0, 2, 0, 0x360330, 2, 0, 0.5f, 4, 12, 21, 0}, 5, 3.0f},
        {{"copy, mode 1", 1, 3, -4, 1, 0, 0x358338, 1, 1, 0.25f, 3, 12, 21, 0}, 1, 1.5f},
        // An id the archive lacks plays id 0's animation: its entry and its count (10).
        {{"missing id", 9, 3, 4, 0, 0, 0x3602E4, 3, 1, 0.25f, 3, 12, 11, 0}, 0, 1.5f},
    };
    for (const PlayerCase& p : cases) {
        const ChangeCase& c = p.change;
        const std::uint32_t record = ChangeRecord();
        image.Write32(record + 0x30, 5);
        guest = GuestState{};
        for (std::uint32_t i = 4; i < 13; ++i) {
            guest.r[i] = 0xA0000000u + i;
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            guest.vfp[i] = Bits(100.0f + static_cast<float>(i));
        }
        guest.r[0] = record;
        guest.r[1] = kPlayer;
        guest.r[2] = c.id;
        guest.r[3] = c.mode;
        guest.r[13] = kSp;
        guest.r[14] = kCaller;
        Request(c);
        ASSERT_TRUE(Call(0x360190)) << c.what;
        ExpectContinued(0x360190, c.exit);
        ExpectCommitted(record, c);
        // The prologue's frame at SP − 72: s16..s21 at 16, r4..r10 at 40, the caller's LR at 68.
        const std::uint32_t base = kSp - 72;
        // The lowest 16 bytes are reserved but not stored to; with 24 for s16 to s21, 28 for r4 to
        // r10 and 4 for LR they make up the 72.
        for (std::uint32_t offset = 0; offset < 16; offset += 4) {
            EXPECT_EQ(image.Read32(base + offset), kStackPattern) << c.what;
        }
        for (std::uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(image.Read32(base + 16 + 4 * i), before.vfp[16 + i]) << c.what << " s" << 16 + i;
        }
        for (std::uint32_t i = 0; i < 7; ++i) {
            EXPECT_EQ(image.Read32(base + 40 + 4 * i), before.r[4 + i]) << c.what << " r" << 4 + i;
        }
        EXPECT_EQ(image.Read32(base + 68), kCaller) << c.what;
        EXPECT_EQ(guest.r[13], base) << c.what;
        EXPECT_EQ(guest.r[3], 5u) << c.what;  // the previous id
        EXPECT_EQ(guest.r[4], record) << c.what;
        EXPECT_EQ(guest.r[5], kPlayer) << c.what;
        EXPECT_EQ(guest.r[6], c.mode) << c.what;
        EXPECT_EQ(guest.r[7], before.r[7]) << c.what;
        EXPECT_EQ(guest.r[8], EntryOf(archive, p.entryIndex)) << c.what;
        EXPECT_EQ(guest.r[9], c.id) << c.what;
        EXPECT_EQ(guest.r[10], before.r[10]) << c.what;
        // The request has moved out of s0 to s3: morph frames to s16, start to s17, speed to s18,
        // end to s19. This frees s0 for the value checked below.
        EXPECT_EQ(S(16), c.morphFrames) << c.what;
        EXPECT_EQ(S(17), c.start) << c.what;
        EXPECT_EQ(S(18), 1.5f) << c.what;
        EXPECT_EQ(S(19), 12.0f) << c.what;
        EXPECT_EQ(S(20), 0.0f) << c.what;
        EXPECT_EQ(S(0), p.s0) << c.what;
        // The copy leaves as a call, with LR set to come back at 0x360378. The other two exits
        // still carry the caller's LR and pass player + 0x3410 in r0.
        if (c.exit == 0x358338) {
            EXPECT_EQ(guest.r[0], record) << c.what;
            EXPECT_EQ(guest.r[1], morph) << c.what;
            EXPECT_EQ(guest.r[2], pose) << c.what;
            EXPECT_EQ(guest.r[14], 0x360378u) << c.what;
        } else {
            EXPECT_EQ(guest.r[0], kPlayer + 0x3410) << c.what;
            EXPECT_EQ(guest.r[1], 1u) << c.what;
            EXPECT_EQ(guest.r[2], 2u) << c.what;
            EXPECT_EQ(guest.r[14], kCaller) << c.what;
        }
        ResetStack();
    }
    ExpectStats(cases.size(), 0, 0, 0);
}

TEST_F(TypedAnimationChange, ThePlayersPlayEntriesSetTheRangeAndContinueIntoTheChange) {
    struct Case {
        std::uint32_t pc;
        std::uint32_t zeroLiteral;
        std::uint8_t mode;
        float speed;
    };
    // The last two take their speed from a literal (0.75, 1.25), the first two from s0 (1.5).
    const Case cases[] = {{0x3404A8, 0x340518, 0, 1.5f},
                          {0x358DFC, 0x358E6C, 2, 1.5f},
                          {0x359AA0, 0x359B04, 0, 0.75f},
                          {0x3604F0, 0x360554, 2, 1.25f}};
    for (const Case& c : cases) {
        // Id 1 has 20 frames; id 7 is past the archive's six animations.
        for (const std::uint32_t id : {1u, 7u}) {
            guest.r[0] = ChangeRecord();
            guest.r[1] = 0x08300000;
            guest.r[2] = id;
            guest.r[13] = kSp;
            guest.r[14] = kCaller;
            guest.vfp[0] = Bits(1.5f);
            ASSERT_TRUE(Call(c.pc)) << std::hex << c.pc;
            ExpectContinued(c.pc, 0x360190);
            EXPECT_EQ(guest.r[3], c.mode);
            EXPECT_EQ(S(0), c.speed);
            EXPECT_EQ(guest.vfp[1], 0u);
            EXPECT_EQ(S(2), id == 1 ? 20.0f : 10.0f);  // an id the archive lacks: id 0's count
            EXPECT_EQ(guest.vfp[3], 0u);
            EXPECT_EQ(guest.r[13], kSp);
            EXPECT_EQ(guest.r[14], kCaller);
            // The change at 0x360190 takes it from there.
            ASSERT_TRUE(Call(0x360190)) << std::hex << c.pc;
            EXPECT_EQ(guest.r[15], 0x360330u);
            ResetStack();
        }
    }
    // Four entries, two ids, and two calls for each pair: 16.
    ExpectStats(16, 0, 0, 0);
    // A zero literal that is not 0.0 and a speed that is not finite refuse as plain fallbacks.
    guest.r[0] = ChangeRecord();
    guest.r[13] = kSp;
    // Stays broken for the rest of the test; the two calls after it belong to entries with zero
    // literals of their own.
    Literal(0x340518, 0.5f);
    EXPECT_FALSE(Call(0x3404A8));
    ExpectUntouched("zero literal");
    guest.vfp[0] = Bits(kNaN);
    EXPECT_FALSE(Call(0x358DFC));
    ExpectUntouched("NaN speed");
    // Counted as a plain fallback, unlike the NaN literals in the frame test, the update and the
    // first change, which count as read failures.
    Literal(0x359B08, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(Call(0x359AA0));
    ExpectUntouched("infinite speed literal");
    ExpectStats(16, 3, 0, 0);
}

}  // namespace
