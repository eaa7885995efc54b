// The raw copy ledger: which destination bytes of GPU-side texture copies still hold what the copy wrote.
// Rows of registrations and guest writes, the refusals, and a byte-ownership model (per byte, the newest
// registered copy not written since) checked against both collect operations over random sessions.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using Queue = WexorNativePicaSubmissionQueue;
using Span = Queue::RawCopySpan;
using Reference = Queue::CopyReference;
using wexor::test::ConnectGuestWriteObservation;

// The ledger works in physical addresses, so the tables below are written against this one, and
// HeapGuest turns it into the guest address wherever a write has to go through guest memory.
constexpr std::uint32_t kBase = Fixture::kHeapPhysical + 0x2000;

// Lists the whole ledger whatever the draw, unlike CollectCopyReferences, which filters by draw
// and range. Comparing the vector with an expected one also checks the order of the references.
std::vector<Reference> Live(const Queue& queue) {
    std::vector<Reference> out;
    queue.CollectLiveCopyReferences(out);
    return out;
}

TEST(PicaRawCopyLedger, SubtractingARangeSplitsAndDropsSpans) {
    struct Case {
        const char* name;
        std::vector<Span> spans;
        std::uint32_t address;
        // The count is wider than an address so that a range can run past the 32-bit space. In the
        // last row 0xFFFFFFF8 plus 2^40 would wrap back to 0xFFFFFFF8 in 32 bits and remove
        // nothing; the expected result keeps only the 8 bytes below 0xFFFFFFF8.
        std::uint64_t count;
        std::vector<Span> expected;
    };
    // Ranges are half open. Taking 0x140 to 0x160 out of 0x100 to 0x200 leaves 0x40 bytes in front
    // and 0xA0 behind. The range over several spans, 0x108 to 0x148, trims the first, drops the
    // middle one whole and keeps the last 8 bytes of the third.
    const Case cases[] = {
        {"the middle splits a span", {{0x100, 0x100}}, 0x140, 0x20, {{0x100, 0x40}, {0x160, 0xA0}}},
        {"the start and the end", {{0x100, 0x100}, {0x300, 0x10}}, 0xF0, 0x20, {{0x110, 0xF0}, {0x300, 0x10}}},
        {"a range over several spans",
         {{0x100, 0x10}, {0x120, 0x10}, {0x140, 0x10}},
         0x108,
         0x40,
         {{0x100, 0x08}, {0x148, 0x08}}},
        {"ends that only touch", {{0x100, 0x10}}, 0x110, 0x10, {{0x100, 0x10}}},
        {"nothing", {{0x100, 0x10}}, 0x100, 0, {{0x100, 0x10}}},
        {"past the address space", {{0xFFFFFFF0, 0x10}}, 0xFFFFFFF8, std::uint64_t{1} << 40, {{0xFFFFFFF0, 0x8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SubtractOwnedSpan edits the vector in place, so it gets a copy of the row's spans.
        std::vector<Span> spans = c.spans;
        Queue::SubtractOwnedSpan(spans, c.address, c.count);
        EXPECT_EQ(spans, c.expected);
    }
}

// Registrations (completion id, after which draw, spans relative to kBase) and guest writes in order, and
// the ledger they leave, newest producer first.
TEST(PicaRawCopyLedger, RegistrationsAndGuestWritesMoveOwnership) {
    struct Register {
        std::uint64_t completion_id;
        std::uint64_t after_draw;
        std::vector<Span> spans;
    };
    struct Write {
        std::uint32_t offset;
        std::uint32_t size;
    };
    struct Case {
        const char* name;
        std::vector<std::variant<Register, Write>> steps;
        std::vector<Reference> live;
    };
    // In the third row copy 1 owns 0 to 0x100, loses the upper half to copy 2 and the lower half
    // to copy 3, and then has no reference left. In the repeated id row the second registration
    // still reports success, yet neither its span nor its after_draw of 7 reaches the ledger.
    const Case cases[] = {
        {"a write splits a span",
         {Register{1, 1, {{0, 0x100}}}, Write{0x40, 0x20}},
         {{1, 1, kBase, 0x40}, {1, 1, kBase + 0x60, 0xA0}}},
        {"a second copy takes half of the first",
         {Register{1, 1, {{0, 0x100}}}, Register{2, 1, {{0x80, 0x80}}}},
         {{2, 1, kBase + 0x80, 0x80}, {1, 1, kBase, 0x80}}},
        {"a third copy takes the rest and the first leaves",
         {Register{1, 1, {{0, 0x100}}}, Register{2, 1, {{0x80, 0x80}}}, Register{3, 2, {{0, 0x80}}}},
         {{3, 2, kBase, 0x80}, {2, 1, kBase + 0x80, 0x80}}},
        {"a write over everything a copy owns removes it",
         {Register{1, 1, {{0, 0x40}, {0x80, 0x40}}}, Register{2, 1, {{0x200, 0x10}}}, Write{0, 0xC0}},
         {{2, 1, kBase + 0x200, 0x10}}},
        {"a completion id already there changes nothing",
         {Register{1, 1, {{0, 0x40}}}, Register{1, 7, {{0x100, 0x40}}}},
         {{1, 1, kBase, 0x40}}},
        {"empty spans are left out", {Register{1, 1, {{0, 0}, {0x10, 0x10}}}}, {{1, 1, kBase + 0x10, 0x10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty ledger, which lets the rows reuse completion ids from 1; a
        // leftover id would turn a later registration into a repeat that changes nothing.
        Fixture fixture;
        Queue queue(fixture.View(), true);
        // Observation has to be bound before the first registration, because a queue without it
        // refuses raw copies.
        ConnectGuestWriteObservation(fixture, queue);
        for (const auto& step : c.steps) {
            if (const auto* r = std::get_if<Register>(&step)) {
                std::vector<Span> spans = r->spans;
                for (Span& span : spans) {
                    span.physical_address += kBase;
                }
                std::string error;
                EXPECT_TRUE(queue.RegisterRawCopyProducer(r->completion_id, r->after_draw, spans, &error)) << error;
            } else {
                const Write& w = std::get<Write>(step);
                // The write goes through guest memory rather than straight to the queue, so the
                // observer's path from guest to physical address is exercised too. The queue is
                // told an address and a size, so the value written does not matter.
                ASSERT_TRUE(
                    fixture.WriteGuest(Fixture::HeapGuest(kBase + w.offset), std::vector<std::uint8_t>(w.size, 0x5A)));
            }
        }
        EXPECT_EQ(Live(queue), c.live);
    }
}

TEST(PicaRawCopyLedger, RegistrationsThatAreRefusedLeaveTheLedgerAsItWas) {
    struct Case {
        const char* name;
        std::uint64_t completion_id;
        std::vector<Span> spans;
        bool observed;
        bool escaped;
        std::string error;
    };
    // A registration is taken whole or not at all: in the escaped pointer row the first span is
    // fine and only the second overlaps the pointer, yet nothing of either may be recorded. The
    // row at 0x30000000 gives the same message although no pointer was handed out.
    const Case cases[] = {
        {"completion id 0", 0, {{kBase, 0x10}}, true, false, "raw PICA texture copy has no completion identity"},
        {"no observation", 2, {{kBase, 0x10}}, false, false, "raw PICA texture copy requires guest write observation"},
        {"an escaped writable pointer",
         2,
         {{kBase, 0x10}, {kBase + 0x1800, 0x10}},
         true,
         true,
         "raw PICA texture copy destination cannot be observed: an escaped writable pointer overlaps it"},
        {"no destination bytes", 2, {{kBase, 0}}, true, false, "raw PICA texture copy owns no destination bytes"},
        {"a destination without guest memory",
         2,
         {{0x30000000, 0x10}},
         true,
         false,
         "raw PICA texture copy destination cannot be observed: an escaped writable pointer overlaps it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        Queue queue(fixture.View(), true);
        ConnectGuestWriteObservation(fixture, queue);
        if (c.escaped) {
            // Asking for a write pointer is what makes the range count as escaped. It starts at
            // 0x1800, beyond the 0x1000 bytes of the copy registered next, so that one is still
            // accepted.
            ASSERT_NE(fixture.Memory().GetWritePointer(Fixture::HeapGuest(kBase + 0x1800), 0x10), nullptr);
        }
        // This copy is the state that must survive. A refused row that took its 0x10 bytes at
        // kBase all the same would leave copy 1 with a shorter span and fail the last check.
        ASSERT_TRUE(queue.RegisterRawCopyProducer(1, 1, std::vector<Span>{{kBase, 0x1000}}, nullptr));
        if (!c.observed) {
            // Unbound only now, since the registration above needs observation to succeed.
            queue.BindGuestWriteObservation({});
        }
        std::string error;
        EXPECT_FALSE(queue.RegisterRawCopyProducer(c.completion_id, 1, c.spans, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Live(queue), (std::vector<Reference>{{1, 1, kBase, 0x1000}}));
    }
}

// A draw sees a copy when the copy's after_draw is below the draw's id: copy 1, made after draw 1,
// is seen from draw 2 on, and copy 2, made after draw 3, from draw 4 on.
TEST(PicaRawCopyLedger, DrawsSeeOnlyCopiesMadeBeforeThem) {
    Fixture fixture;
    Queue queue(fixture.View(), true);
    ConnectGuestWriteObservation(fixture, queue);
    ASSERT_TRUE(queue.RegisterRawCopyProducer(1, 1, std::vector<Span>{{kBase, 0x100}}, nullptr));
    // Overlaps the upper half of copy 1 and takes those bytes at registration, not when draw 4
    // comes. Draw 2 therefore gets nothing for them: the older owner does not come back for
    // earlier draws.
    ASSERT_TRUE(queue.RegisterRawCopyProducer(2, 3, std::vector<Span>{{kBase + 0x80, 0x100}}, nullptr));

    struct Case {
        std::uint64_t draw;
        std::uint32_t address;
        std::uint64_t count;
        std::vector<Reference> expected;
    };
    // References are clipped to the range asked for: 0x40 to 0xC0 gives 0x40 bytes of each copy. A
    // count of zero, or one larger than the 32-bit address space, gives none.
    const Case cases[] = {
        {1, kBase, 0x200, {}},                     // made after draw 1 at the earliest
        {2, kBase, 0x200, {{1, 1, kBase, 0x80}}},  // the newer copy took the rest and is not there yet
        {4, kBase, 0x200, {{2, 3, kBase + 0x80, 0x100}, {1, 1, kBase, 0x80}}},
        {4, kBase + 0x40, 0x80, {{2, 3, kBase + 0x80, 0x40}, {1, 1, kBase + 0x40, 0x40}}},
        {4, kBase + 0x200, 0x100, {}},
        {4, kBase, 0, {}},
        {4, kBase, (std::uint64_t{1} << 32) + 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        std::vector<Reference> out = {{9, 9, 9, 9}};  // emptied first
        queue.CollectCopyReferences(c.draw, c.address, c.count, out);
        EXPECT_EQ(out, c.expected);
    }
}

// When a written range has no complete physical translation, the ledger cannot tell which bytes
// changed, so it drops every copy, even one far from the write.
TEST(PicaRawCopyLedger, AWriteThatCannotBePlacedForgetsEveryCopy) {
    Fixture fixture;
    Queue queue(fixture.View(), true);
    ConnectGuestWriteObservation(fixture, queue);
    ASSERT_TRUE(queue.RegisterRawCopyProducer(1, 1, std::vector<Span>{{kBase, 0x100}}, nullptr));

    queue.NotifyGuestWrite(Fixture::HeapGuest(kBase + 0x200), 0);     // nothing written
    queue.NotifyGuestWrite(Fixture::HeapGuest(kBase + 0x200), 0x10);  // placed, owned by nobody
    EXPECT_EQ(Live(queue).size(), 1u);
    // A write running from the heap's last bytes past its region cannot be placed as a whole.
    queue.NotifyGuestWrite(Fixture::kHeapGuest + Fixture::kHeapSize - 0x10, 0x20);
    EXPECT_TRUE(Live(queue).empty());
}

// Per byte: the newest copy registered over it and not written since.
class OwnershipModel {
public:
    struct Owner {
        std::uint64_t completion_id;
        std::uint64_t after_draw;
    };

    // Assignment replaces the earlier owner, so the last call wins for each byte. Calls must
    // follow the order in which the queue got the registrations.
    void Register(std::uint64_t completion_id, std::uint64_t after_draw, const std::vector<Span>& spans) {
        for (const Span& span : spans) {
            for (std::uint32_t i = 0; i < span.byte_count; ++i) {
                owners_[span.physical_address + i] = {completion_id, after_draw};
            }
        }
    }
    void Write(std::uint32_t physical, std::uint32_t size) {
        for (std::uint32_t i = 0; i < size; ++i) {
            owners_.erase(physical + i);
        }
    }
    std::optional<Owner> At(std::uint32_t physical) const {
        const auto found = owners_.find(physical);
        return found == owners_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    // Keyed by physical address, so writes through either guest alias land on the same entry. A
    // byte without an entry is owned by no copy.
    std::map<std::uint32_t, Owner> owners_;
};

// The references as a per-byte map; a byte named twice, or outside [begin, end), is a failure.
std::map<std::uint32_t, std::uint64_t> ByByte(const std::vector<Reference>& references, std::uint64_t begin,
                                              std::uint64_t end, const OwnershipModel& model) {
    std::map<std::uint32_t, std::uint64_t> bytes;
    for (const Reference& reference : references) {
        EXPECT_GT(reference.byte_count, 0u);
        EXPECT_GE(reference.physical_address, begin);
        EXPECT_LE(std::uint64_t{reference.physical_address} + reference.byte_count, end);
        for (std::uint32_t i = 0; i < reference.byte_count; ++i) {
            const std::uint32_t byte = reference.physical_address + i;
            EXPECT_TRUE(bytes.emplace(byte, reference.completion_id).second) << "byte named twice: " << byte;
            // The model is consulted for after_draw here, while the completion id is returned for
            // the caller to compare.
            const auto owner = model.At(byte);
            EXPECT_TRUE(owner && owner->after_draw == reference.after_draw_submission_id) << byte;
        }
    }
    return bytes;
}

// Registrations over two guest aliases of the same physical bytes, guest writes through either alias
// reaching the queue through the memory's write observer, and queries for random draws and ranges.
TEST(PicaRawCopyLedger, BothCollectOperationsAgreeWithAByteOwnershipModel) {
    constexpr std::uint32_t kWindow = Fixture::kAliasPhysical + 0x1000;
    // Large enough for every copy made below: the furthest starts at 0x200 and has three 0x80
    // lines with two 0x80 gaps, ending at 0x480. Writes reach up to the window's end.
    constexpr std::uint32_t kWindowSize = 0x600;
    Fixture fixture;
    Queue queue(fixture.View(), true);
    ConnectGuestWriteObservation(fixture, queue);
    OwnershipModel model;
    // The fixed seed makes a failing step repeatable with the same standard library.
    std::mt19937 random(20260117);
    const auto uniform = [&random](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    };

    std::uint64_t next_completion = 1;
    for (int step = 0; step < 1500; ++step) {
        const std::uint32_t choice = uniform(0, 9);
        if (choice < 4) {
            // Up to three lines of a copy, ascending and apart, as a texture copy's destination lies.
            std::vector<Span> spans;
            std::uint32_t line = 16 * uniform(0, 32);
            for (std::uint32_t n = uniform(1, 3); n > 0; --n) {
                spans.push_back({kWindow + line, 16 * uniform(1, 8)});
                line += spans.back().byte_count + 16 * uniform(0, 8);
            }
            // Drawn at random rather than rising with the completion id, so a newer copy may be
            // visible to earlier draws than an older one.
            const std::uint64_t after = uniform(0, 12);
            ASSERT_TRUE(queue.RegisterRawCopyProducer(next_completion, after, spans, nullptr));
            model.Register(next_completion++, after, spans);
        } else if (choice < 7) {
            const std::uint32_t offset = uniform(0, kWindowSize - 64);
            const std::uint32_t size = uniform(1, 64);
            const bool through_alias = uniform(0, 1) == 1;
            const std::uint32_t guest = through_alias ? Fixture::kAliasGuest + (kWindow - Fixture::kAliasPhysical)
                                                      : Fixture::HeapGuest(kWindow);
            ASSERT_TRUE(fixture.WriteGuest(guest + offset, std::vector<std::uint8_t>(size, 0xA5)));
            model.Write(kWindow + offset, size);
        } else {
            const std::uint64_t draw = uniform(0, 14);
            // The range can start 0x20 bytes before the window or run past its end, so queries
            // also cover bytes that no copy ever owned.
            const std::uint32_t begin = kWindow - 0x20 + uniform(0, kWindowSize);
            const std::uint32_t count = uniform(1, 0x200);
            std::vector<Reference> out;
            queue.CollectCopyReferences(draw, begin, count, out);
            const auto named = ByByte(out, begin, std::uint64_t{begin} + count, model);
            for (std::uint32_t byte = begin; byte < begin + count; ++byte) {
                const auto owner = model.At(byte);
                const bool expected = owner && owner->after_draw < draw;
                ASSERT_EQ(named.contains(byte), expected) << "step " << step << ", byte " << byte;
                if (expected) {
                    ASSERT_EQ(named.at(byte), owner->completion_id) << "step " << step << ", byte " << byte;
                }
            }
            // Grouped by producer from the newest.
            for (std::size_t i = 1; i < out.size(); ++i) {
                // Equal ids are allowed because one copy can own several separate spans. Ids rise
                // with each registration here, so falling ids mean newest first.
                ASSERT_LE(out[i].completion_id, out[i - 1].completion_id);
            }
        }

        // Checked after queries as well, so a query that altered the ledger would show up at its
        // own step.
        const auto live = ByByte(Live(queue), kWindow, kWindow + kWindowSize, model);
        for (std::uint32_t byte = kWindow; byte < kWindow + kWindowSize; ++byte) {
            const auto owner = model.At(byte);
            ASSERT_EQ(live.contains(byte), owner.has_value()) << "step " << step << ", byte " << byte;
            if (owner) {
                ASSERT_EQ(live.at(byte), owner->completion_id) << "step " << step << ", byte " << byte;
            }
        }
    }
}

}  // namespace
