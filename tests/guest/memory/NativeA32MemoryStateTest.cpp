// Guest memory state documents: round trips, fingerprints, refused documents and deep copies.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/guest/memory/support/MemoryTestRegions.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using namespace WexorNativeGame;
using WexorNativeGame::test::MapRegions;
using WexorNativeGame::test::ReferenceFnv1a64;
using json = nlohmann::json;

// Exercises saving a guest memory to a JSON document and restoring it, alongside the fingerprints,
// generations and copies that depend on the same state. Most tests fill a memory through
// MapSample, capture or copy it, then compare fingerprints, single words and page generations. Two
// kinds of generation are kept apart throughout: the write generation travels with the document or
// the copy, while page generations keep moving forward in the memory that receives it. Failure
// paths are checked both by their message and by the target being left as it was.
constexpr std::uint32_t kCode = 0x00100000;
constexpr std::uint32_t kData = 0x00200000;

// Maps a read-only executable region and a writable data region, then plants values that later
// tests look for. The ASSERT macros return from this helper alone, so a caller carries on after a
// failure here.
void MapSample(NativeA32Memory& memory) {
    MapRegions(memory, {{"code", kCode, 0x2000, false, true}, {"data", kData, 0x3000, true, false}});
    // The code region is mapped as not writable, yet this host write has to succeed; it fills the
    // region without going through the guest's write permission. The storage test later relies on
    // the leading 0xE1.
    ASSERT_TRUE(memory.WriteHostBytes(kCode, std::vector<std::uint8_t>{0xE1, 0xA0, 0x00, 0x00}));
    ASSERT_TRUE(memory.Write32(kData + 0x10, 0xDEADBEEF));
    // The last byte of the region: base plus 0x2FFF in a size of 0x3000.
    ASSERT_TRUE(memory.Write8(kData + 0x2FFF, 0x7A));
}

// Passes the document through its binary encoding, so a restore sees what a stored document would
// give it. MessagePack has a byte string type, which lets region contents come back as binary
// values instead of arrays of numbers.
json ThroughMessagePack(const json& document) {
    return json::from_msgpack(json::to_msgpack(document));
}

// Appends the low bytes of the value, least significant first, whatever the host's byte order. For
// example, 0x00012000 with a count of 4 gives 00 20 01 00. The count must not exceed 8, since a
// shift of 64 or more is undefined.
void AppendLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

TEST(NativeA32MemoryState, EmptyMemoryRoundTrips) {
    NativeA32Memory memory;
    const json document = memory.CaptureState();
    EXPECT_EQ(document["format"], "wexor_native_a32_memory_state_v1");
    ASSERT_TRUE(document["regions"].is_array());
    EXPECT_TRUE(document["regions"].empty());

    NativeA32Memory target;
    // The target starts with regions of its own, so the test shows that restoring an empty
    // document removes them and does not merely add nothing.
    MapSample(target);
    std::string error;
    ASSERT_TRUE(target.RestoreState(ThroughMessagePack(document), &error)) << error;
    EXPECT_EQ(target.RegionCount(), 0u);
    EXPECT_FALSE(target.IsMapped(kData, 1));
}

TEST(NativeA32MemoryState, FingerprintsHashTheDocumentedByteSequence) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ab", 0x00012000, 0x1000, true, false}});
    ASSERT_TRUE(memory.Write8(0x00012001, 0x5C));

    // Builds the expected hash input by hand: the name without terminator or length, the base
    // address in four little-endian bytes, the writable flag, the executable flag, then the
    // region's bytes. Changing this order or a field's width changes the fingerprint.
    std::vector<std::uint8_t> content{'a', 'b'};
    AppendLe(content, 0x00012000, 4);
    content.push_back(1);
    content.push_back(0);
    // Untouched bytes of a new region are expected to read as zero, so only offset 1 differs,
    // matching the write to 0x00012001.
    std::vector<std::uint8_t> bytes(0x1000, 0);
    bytes[1] = 0x5C;
    content.insert(content.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(memory.ContentFingerprint(), ReferenceFnv1a64(content));

    // The state fingerprint hashes the same content with the eight-byte write generation in front,
    // so two memories with equal bytes but different write counts differ here.
    std::vector<std::uint8_t> state;
    AppendLe(state, memory.WriteGeneration(), 8);
    state.insert(state.end(), content.begin(), content.end());
    EXPECT_EQ(memory.StateFingerprint(), ReferenceFnv1a64(state));
}

TEST(NativeA32MemoryState, RoundTripThroughMessagePackKeepsFingerprintsAndAdvancesPageGenerations) {
    NativeA32Memory memory;
    MapSample(memory);
    const std::uint64_t content = memory.ContentFingerprint();
    const std::uint64_t state = memory.StateFingerprint();
    const std::uint64_t write_generation = memory.WriteGeneration();
    // Taken over the whole data region before the restore, as the mark that page generations must
    // pass afterwards.
    const auto before = memory.RangeWriteGeneration(kData, 0x3000);
    ASSERT_TRUE(before.has_value());

    const json document = ThroughMessagePack(memory.CaptureState());
    ASSERT_EQ(document["regions"].size(), 2u);
    EXPECT_TRUE(document["regions"][0]["bytes"].is_binary());
    EXPECT_EQ(document["regions"][0]["name"], "code");
    EXPECT_EQ(document["regions"][1]["bytes"].get_binary().size(), 0x3000u);

    std::string error;
    ASSERT_TRUE(memory.RestoreState(document, &error)) << error;
    EXPECT_EQ(memory.ContentFingerprint(), content);
    EXPECT_EQ(memory.StateFingerprint(), state);
    EXPECT_EQ(memory.WriteGeneration(), write_generation);
    // Page generations must rise although the write generation stays the same. Anyone who
    // remembered a page's generation before the restore then sees it as changed, even where the
    // bytes are identical. The state fingerprint matched above, so page generations are not part
    // of it.
    for (std::uint32_t address : {kCode, kData, kData + 0x2000}) {
        const auto after = memory.RangeWriteGeneration(address, 0x1000);
        ASSERT_TRUE(after.has_value());
        EXPECT_GT(*after, *before);
    }
    std::uint32_t word = 0;
    ASSERT_TRUE(memory.Read32(kData + 0x10, &word));
    EXPECT_EQ(word, 0xDEADBEEFu);
    EXPECT_TRUE(memory.IsExecutable(kCode, 4));
    EXPECT_FALSE(memory.IsWritable(kCode, 4));

    // A fresh memory restored from the document agrees as well, and direct writes work on it.
    NativeA32Memory fresh;
    ASSERT_TRUE(fresh.RestoreState(document, &error)) << error;
    EXPECT_EQ(fresh.StateFingerprint(), state);
    ASSERT_TRUE(fresh.Write32(kData, 1));
    // The restored counter continues from the document's value, and one direct write moves it by
    // exactly one.
    EXPECT_EQ(fresh.WriteGeneration(), write_generation + 1);
}

TEST(NativeA32MemoryState, RejectedDocumentsLeaveTheMemoryUnchanged) {
    struct Case {
        const char* name;
        std::function<void(json&)> mutate;
        std::string message;  // exact, or a prefix when it ends with ": "
    };
    const std::string decode = "native A32 memory state decode failed: ";
    // Each entry damages one aspect of a valid two-region document, where index 0 is the code
    // region and index 1 the data region. Wrong structure, values that cannot be decoded, and
    // regions that decode but cannot be mapped give different messages.
    const std::vector<Case> cases = {
        {"format version", [](json& d) { d["format"] = "wexor_native_a32_memory_state_v2"; },
         "native A32 memory state format is invalid"},
        {"format case", [](json& d) { d["format"] = "Wexor_native_a32_memory_state_v1"; },
         "native A32 memory state format is invalid"},
        {"format missing", [](json& d) { d.erase("format"); }, "native A32 memory state format is invalid"},
        {"not an object", [](json& d) { d = json::array(); }, "native A32 memory state format is invalid"},
        {"regions not array", [](json& d) { d["regions"] = json::object(); },
         "native A32 memory state format is invalid"},
        {"bytes missing", [](json& d) { d["regions"][0].erase("bytes"); }, "native A32 memory region state is invalid"},
        {"bytes as numbers",
         [](json& d) {
             d["regions"][0]["bytes"] = json::array({1, 2, 3});
         },
         "native A32 memory region state is invalid"},
        {"region not object", [](json& d) { d["regions"][1] = 7; }, "native A32 memory region state is invalid"},
        {"name missing", [](json& d) { d["regions"][1].erase("name"); }, decode},
        {"writable as number", [](json& d) { d["regions"][1]["writable"] = 1; }, decode},
        {"empty name", [](json& d) { d["regions"][1]["name"] = ""; }, "guest memory region has no name"},
        {"empty bytes", [](json& d) { d["regions"][1]["bytes"] = json::binary({}); },
         "guest memory region has an invalid address range"},
        {"past the address space", [](json& d) { d["regions"][1]["base_address"] = 0xFFFFF000u; },
         "guest memory region has an invalid address range"},
        {"base above 32 bits", [](json& d) { d["regions"][1]["base_address"] = 0x100200000ull; },
         "guest memory region has an invalid address range"},
        {"negative base", [](json& d) { d["regions"][1]["base_address"] = -4096; }, decode},
        {"fractional base", [](json& d) { d["regions"][1]["base_address"] = 4096.5; }, decode},
        {"overlap", [](json& d) { d["regions"][1]["base_address"] = kCode + 0x1000; }, "guest memory regions overlap"},
        {"write generation zero", [](json& d) { d["write_generation"] = 0; },
         "native A32 memory write generation is invalid"},
        {"write generation missing", [](json& d) { d.erase("write_generation"); }, decode},
    };

    NativeA32Memory source;
    MapSample(source);
    const json good = source.CaptureState();

    NativeA32Memory target;
    MapRegions(target, {{"other", 0x00300000, 0x1000, true, false}});
    ASSERT_TRUE(target.Write8(0x00300010, 9));
    const std::uint64_t state = target.StateFingerprint();
    // Kept separately because the state fingerprint does not cover page generations; a refused
    // restore must not advance them either.
    const auto generation = target.RangeWriteGeneration(0x00300000, 0x1000);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so the damage from one does not carry into the next.
        json document = good;
        c.mutate(document);
        std::string error;
        EXPECT_FALSE(target.RestoreState(document, &error));
        // Decode failures end in text that varies with the cause, so just the fixed prefix is
        // compared.
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(error.starts_with(c.message)) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        // The error pointer is optional: without it the same document must still be refused and
        // nothing written through null.
        EXPECT_FALSE(target.RestoreState(document, nullptr));
        EXPECT_EQ(target.StateFingerprint(), state);
        EXPECT_EQ(target.RegionCount(), 1u);
        EXPECT_EQ(target.RangeWriteGeneration(0x00300000, 0x1000), generation);
    }
}

TEST(NativeA32MemoryState, RestoreKeepsObserversAndWatchesAndRestartsTheTrace) {
    NativeA32Memory memory;
    MapSample(memory);
    std::vector<std::pair<std::uint32_t, std::size_t>> observed;
    memory.SetWriteObserver(
        [&observed](std::uint32_t address, std::size_t length) { observed.emplace_back(address, length); });
    ASSERT_TRUE(memory.ObserveWrites(kData + 0x100, 0x10));
    const std::pair<std::uint32_t, std::uint32_t> watch{kData + 0x200, kData + 0x210};
    memory.SetRangeWatch(std::span(&watch, 1));
    memory.EnableWriteTraceFingerprint(true);
    ASSERT_TRUE(memory.Write32(kData + 0x200, 5));
    // MapSample's own typed writes ran before the watch and the trace were set up, and they are
    // not in this count.
    EXPECT_EQ(memory.typed_writes, 1u);
    ASSERT_NE(memory.WriteTraceFingerprint(), NativeA32Memory::kFnvOffsetBasis);

    NativeA32Memory other;
    MapSample(other);
    std::string error;
    ASSERT_TRUE(memory.RestoreState(other.CaptureState(), &error)) << error;
    // The offset basis is the FNV-1a value for no input, so the trace starts over with the
    // restored contents.
    EXPECT_EQ(memory.WriteTraceFingerprint(), NativeA32Memory::kFnvOffsetBasis);
    EXPECT_EQ(memory.typed_writes, 1u);  // counters carried over

    ASSERT_TRUE(memory.Write32(kData + 0x104, 7));
    // One entry means that neither the earlier write at offset 0x200, outside the observed range,
    // nor the restore itself notified the observer.
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed[0], (std::pair<std::uint32_t, std::size_t>{kData + 0x104, 4}));
    ASSERT_TRUE(memory.Write32(kData + 0x204, 7));
    // Two writes followed the restore but the count rose by one: the write at offset 0x104 lies
    // outside the watched range.
    EXPECT_EQ(memory.typed_writes, 2u);
    EXPECT_NE(memory.WriteTraceFingerprint(), NativeA32Memory::kFnvOffsetBasis);  // tracing still on
}

// A region restored where this memory has one of the same size keeps its storage, so a host pointer kept
// across the restore reads the restored bytes; other regions get storage of their own, and a restore that
// its caller's check refuses leaves every byte and pointer as it was.
TEST(NativeA32MemoryState, RestoreKeepsTheStorageOfRegionsOfTheSamePlaceAndSize) {
    NativeA32Memory source;
    MapRegions(source, {{"code", kCode, 0x2000, false, true}, {"data", kData, 0x4000, true, false}});
    ASSERT_TRUE(source.Write32(kData + 0x10, 0x12345678));
    ASSERT_TRUE(source.WriteHostBytes(kCode + 4, std::vector<std::uint8_t>{0xAB}));
    const json document = source.CaptureState();

    NativeA32Memory target;
    MapSample(target);  // the same code region, a smaller data region
    // A failed read gives 0, which cannot pass for either of the nonzero words expected below.
    const auto word = [&target](std::uint32_t address) {
        std::uint32_t value = 0;
        return target.Read32(address, &value) ? value : 0u;
    };
    const std::uint8_t* kept = target.GetReadPointer(kCode, 0x2000);
    ASSERT_NE(kept, nullptr);

    std::string error;
    bool asked = false;
    // The check receives the candidate state before it is committed. The target's own data region
    // is 0x3000 long, so finding 0x4000 bytes mapped proves that the argument holds the document's
    // regions.
    const auto refuse = [&asked](const NativeA32Memory& restored) {
        asked = restored.IsMapped(kData, 0x4000);
        return false;
    };
    EXPECT_FALSE(target.RestoreState(document, &error, refuse));
    EXPECT_TRUE(asked);
    EXPECT_EQ(kept[0], 0xE1);
    EXPECT_EQ(word(kData + 0x10), 0xDEADBEEFu);

    ASSERT_TRUE(target.RestoreState(document, &error)) << error;
    EXPECT_EQ(target.GetReadPointer(kCode, 0x2000), kept);
    // The source never wrote offset 0, so the old 0xE1 must be replaced by zero through the
    // unchanged pointer.
    EXPECT_EQ(kept[0], 0x00);
    EXPECT_EQ(kept[4], 0xAB);
    EXPECT_EQ(word(kData + 0x10), 0x12345678u);
    EXPECT_EQ(target.ContentFingerprint(), source.ContentFingerprint());
}

TEST(NativeA32MemoryState, CopiesAreDeepAndKeepTheWriteGeneration) {
    NativeA32Memory source;
    MapSample(source);
    NativeA32Memory copy(source);
    EXPECT_EQ(copy.StateFingerprint(), source.StateFingerprint());
    EXPECT_EQ(copy.WriteGeneration(), source.WriteGeneration());
    ASSERT_TRUE(copy.Write32(kData + 0x10, 1));
    std::uint32_t word = 0;
    ASSERT_TRUE(source.Read32(kData + 0x10, &word));
    EXPECT_EQ(word, 0xDEADBEEFu);

    // Copy assignment: the target keeps its observer, takes the source's write generation, and its pages
    // continue past every generation it handed out before.
    NativeA32Memory target;
    MapRegions(target, {{"data", kData, 0x3000, true, false}});
    // Fifty writes push this memory's generations well past those of the source, so taking over
    // the source's page generations would fail the check after the assignment.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(target.Write32(kData, static_cast<std::uint32_t>(i)));
    }
    int notified = 0;
    target.SetWriteObserver([&notified](std::uint32_t, std::size_t) { ++notified; });
    ASSERT_TRUE(target.ObserveWrites(kData, 4));
    const std::uint64_t before = *target.RangeWriteGeneration(kData, 4);
    target = source;
    EXPECT_EQ(target.ContentFingerprint(), source.ContentFingerprint());
    EXPECT_EQ(target.WriteGeneration(), source.WriteGeneration());
    EXPECT_EQ(*target.RangeWriteGeneration(kCode, 4), before + 1);
    ASSERT_TRUE(target.Write32(kData, 3));
    // The count is one, from the write just made; the assignment did not notify the observer.
    EXPECT_EQ(notified, 1);

    // Move assignment takes everything, the observer included; the source is left empty but usable.
    NativeA32Memory moved;
    moved = std::move(target);
    // The expected contents are rebuilt from a copy of the source plus the one write made since
    // the assignment, because the moved-from target can no longer supply them.
    EXPECT_EQ(moved.ContentFingerprint(), [&] {
        NativeA32Memory expected(source);
        EXPECT_TRUE(expected.Write32(kData, 3));
        return expected.ContentFingerprint();
    }());
    ASSERT_TRUE(moved.Write32(kData, 4));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(target.RegionCount(), 0u);
    EXPECT_FALSE(target.IsMapped(kData, 4));
    std::uint32_t value = 0;
    EXPECT_FALSE(target.Read32(kData, &value));
    std::string error;
    EXPECT_TRUE(target.MapRegion(test::MakeRegionConfig({"again", kData, 0x1000}), &error)) << error;

    NativeA32Memory constructed(std::move(moved));
    ASSERT_TRUE(constructed.Read32(kData, &value));
    EXPECT_EQ(value, 4u);
}

TEST(NativeA32MemoryState, DeferredWritesAreResolvedOrReported) {
    NativeA32Memory memory;
    MapSample(memory);
    const std::pair<std::uint32_t, std::uint64_t> range{kData + 0x40, 4};
    // The callback supplies the four bytes at offsets 0x40 to 0x43 on demand. Capturing has to run
    // it first, otherwise the document would hold the old contents.
    ASSERT_TRUE(memory.DeferWrites(std::span(&range, 1), [](std::uint32_t, std::span<std::uint8_t> out) {
        std::fill(out.begin(), out.end(), 0xAB);
        return true;
    }));
    const json document = memory.CaptureState();
    const auto& bytes = document["regions"][1]["bytes"].get_binary();
    EXPECT_EQ(bytes[0x40], 0xAB);
    EXPECT_EQ(bytes[0x43], 0xAB);

    NativeA32Memory failing;
    MapSample(failing);
    ASSERT_TRUE(
        failing.DeferWrites(std::span(&range, 1), [](std::uint32_t, std::span<std::uint8_t>) { return false; }));
    // Returns the exception's text, or a fixed string when nothing is thrown, so a missing
    // exception shows up as a readable mismatch.
    const auto message = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no exception");
    };
    // When the callback returns false the bytes are unknown, so copying, capturing and
    // fingerprinting must throw instead of using stale contents.
    EXPECT_EQ(message([&] { NativeA32Memory copy(failing); }), "cannot copy deferred guest memory");
    EXPECT_EQ(message([&] {
                  NativeA32Memory target;
                  target = failing;
              }),
              "cannot copy deferred guest memory");
    EXPECT_EQ(message([&] { (void)failing.CaptureState(); }), "cannot capture deferred guest memory");
    EXPECT_EQ(message([&] { (void)failing.ContentFingerprint(); }), "cannot fingerprint deferred guest memory");
    EXPECT_EQ(message([&] { (void)failing.StateFingerprint(); }), "cannot fingerprint deferred guest memory");
}

// A direct write that takes the generation counter through 0 makes the generations unknown, as a checked
// one does. A copy starts its counter at the write generation, which a restored document may set anywhere.
TEST(NativeA32MemoryGenerations, ADirectWriteThroughZeroMakesThemUnknown) {
    NativeA32Memory restored;
    MapRegions(restored, {{"ram", 0x1000, 0x3000}});
    json document = restored.CaptureState();
    document["write_generation"] = std::numeric_limits<std::uint64_t>::max();
    std::string error;
    ASSERT_TRUE(restored.RestoreState(document, &error)) << error;
    NativeA32Memory memory(restored);
    // The generation is still known at the maximum value, which ties the loss below to the write
    // and not to the restore or the copy.
    ASSERT_TRUE(memory.RangeWriteGeneration(0x1000, 4).has_value());
    // Adding one to 2^64 - 1 wraps the counter to 0.
    ASSERT_TRUE(memory.Write32(0x1000, 1));
    EXPECT_EQ(memory.RangeWriteGeneration(0x1000, 4), std::nullopt);
    // This page was not written, yet its generation is lost too: after a wrap, older and newer
    // values can no longer be ordered anywhere in the memory.
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 4), std::nullopt);
}

}  // namespace
