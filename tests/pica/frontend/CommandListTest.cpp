// Command-list intake: command decoding, bursts, masks, padding and malformed lists.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/RecordingPacketSink.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"

namespace {

using namespace WexorNativeGame;
using wexor::test::GspCommandList;
using wexor::test::PicaCommandListBuilder;
using wexor::test::RecordingPacketSink;
using wexor::test::SubmitList;

// Any address would do for parsing, since the words are passed in beside it. It matters where a
// draw packet has to report the list it came from.
constexpr std::uint32_t kList = 0x18000100;

// Register writes of the last list, as (id, value, word index).
struct Write {
    // The mask is not kept here, so a comparison of writes says nothing about which bytes were
    // enabled.
    std::uint16_t id;
    std::uint32_t value;
    // Index of the parameter itself, not of its header: a command's first parameter sits one word
    // before the header, and its extras start one word after it. A command at word 0 with two
    // extras therefore gives 0, 2 and 3.
    std::uint32_t word;
    bool operator==(const Write&) const = default;
};

// Copies the whole history the front end holds, so it equals one list's writes only when the front
// end is new. It also relies on the history being on, which is how a front end starts.
std::vector<Write> Writes(const WexorNativePicaFrontend& frontend) {
    std::vector<Write> out;
    for (const auto& w : frontend.PendingRegisterWrites())
        out.push_back({w.register_id, w.parameter_value, w.word_index});
    return out;
}

// The order of arguments differs from the builder's: the mask comes last here so that it can
// default to all four bytes.
std::uint32_t H(std::uint16_t id, std::uint32_t extra, bool consecutive, std::uint8_t mask = 0xF) {
    return PicaCommandListBuilder::Header(id, mask, extra, consecutive);
}

// Each row gives a raw list, the error it must end with and the writes that must be in the
// history, in order. The lists are spelled out word by word, because the padding and the cut-off
// ends are what is being tested.
TEST(PicaCommandList, Layouts) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        const char* error;  // null: success
        std::vector<Write> writes;
    };
    // The longest command: 255 consecutive extras and a padding word.
    std::vector<std::uint32_t> longest = {0, H(0x300, 255, true)};
    // Ids from 0x300 up lie past the register file, yet the history must still record them. The
    // burst runs from 0x300 for the first parameter to 0x301 + 254 = 0x3FF for the last extra.
    std::vector<Write> longest_writes = {{0x300, 0, 0}};
    for (std::uint32_t j = 0; j < 255; ++j) {
        longest.push_back(j + 1);
        longest_writes.push_back({static_cast<std::uint16_t>(0x301 + j), j + 1, 2 + j});
    }
    // Parameter, header and 255 extras make 257 words. This word brings the count to 258, so the
    // next command starts at an even index, and its parameter is expected at word 258.
    longest.push_back(0);
    longest.push_back(9);
    longest.push_back(H(0x100, 0, false));
    longest_writes.push_back({0x100, 9, 258});

    // The byte size handed over always matches the words, so errors here come from reading the
    // commands and not from the size check. An odd number of words is no error by itself: a last
    // command with one extra may end at word 3, while a parameter without a header may not.
    const Case cases[] = {
        {"empty list", {}, nullptr, {}},
        {"one command, no extras", {0xA, H(0x100, 0, false)}, nullptr, {{0x100, 0xA, 0}}},
        {"three extras take five words and a padding word",
         {1, H(0x101, 3, false), 2, 3, 4, 0xDEAD, 5, H(0x102, 0, false)},
         nullptr,
         {{0x101, 1, 0}, {0x101, 2, 2}, {0x101, 3, 3}, {0x101, 4, 4}, {0x102, 5, 6}}},
        {"consecutive burst", {1, H(0x2C1, 2, true), 2, 3}, nullptr, {{0x2C1, 1, 0}, {0x2C2, 2, 2}, {0x2C3, 3, 3}}},
        {"repeated register burst",
         {1, H(0x2C1, 2, false), 2, 3},
         nullptr,
         {{0x2C1, 1, 0}, {0x2C1, 2, 2}, {0x2C1, 3, 3}}},
        {"consecutive ids wrap at 0xFFFF", {1, H(0xFFFF, 1, true), 2, 0}, nullptr, {{0xFFFF, 1, 0}, {0x0000, 2, 2}}},
        {"odd extras at the very end need no padding word",
         {1, H(0x100, 1, false), 2},
         nullptr,
         {{0x100, 1, 0}, {0x100, 2, 2}}},
        {"three words: header missing after the first command",
         {0xA, H(0x100, 0, false), 0xB},
         "PICA command list ends before its header",
         {{0x100, 0xA, 0}}},
        {"single word", {0xA}, "PICA command list ends before its header", {}},
        {"extras truncated: the first parameter is still applied",
         {0xA, H(0x100, 3, false), 0xB},
         "PICA command list extra data is truncated",
         {{0x100, 0xA, 0}}},
        {"a lone word after the padding word",
         {1, H(0x100, 1, false), 2, 0, 3},
         "PICA command list ends before its header",
         {{0x100, 1, 0}, {0x100, 2, 2}}},
        {"255 extras", longest, nullptr, longest_writes},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t>& words = c.words;
        const std::vector<Write>& expected = c.writes;
        // A new front end for each row, as the history would otherwise carry the writes of the
        // rows before.
        WexorNativePicaFrontend frontend;
        std::string error;
        const bool ok = frontend.SubmitGspCommand(GspCommandList(kList, static_cast<std::uint32_t>(words.size() * 4)),
                                                  words, &error);
        EXPECT_EQ(ok, c.error == nullptr) << c.name;
        // A list that fails part way is not recorded as a command.
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.name;
            EXPECT_TRUE(frontend.PendingGspCommands().empty()) << c.name;
        } else {
            EXPECT_EQ(frontend.PendingGspCommands().size(), 1u) << c.name;
        }
        // Checked for failing rows too: writes made before the malformed point stay and are not
        // rolled back. With three extras announced and one present, the first parameter is applied
        // but none of the extras, not even the one that is there.
        EXPECT_EQ(Writes(frontend), expected) << c.name;
    }
}

// Without the history, runs of plain stores are taken apart from the other commands: each run's end, at the
// list's end, before a malformed tail, a burst or a write that does more, leaves what the history's path leaves.
TEST(PicaCommandList, PlainRunsLeaveWhatTheHistorysPathLeaves) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
    };
    // Each row puts something different at the end of a run. In the masked row, mask 0x5 enables
    // bytes 0 and 2, so 0xAABBCCDD over 0x11223344 gives 0x11BB33DD; a run that kept only the last
    // value, or ignored the mask, would differ from the other path.
    const Case cases[] = {
        {"a run to the end", {1, H(0x100, 0, false), 2, H(0x101, 0, false, 0x3), 3, H(0x102, 0, false)}},
        {"masked stores to one register", {0x11223344, H(0x100, 0, false), 0xAABBCCDD, H(0x100, 0, false, 0x5)}},
        {"a run, then a lone word", {1, H(0x100, 0, false), 2, H(0x101, 0, false), 7}},
        {"a run, then truncated extras", {1, H(0x100, 0, false), 2, H(0x101, 3, false), 9}},
        {"a run, a burst, a run", {1, H(0x100, 0, false), 2, H(0x101, 2, true), 3, 4, 5, H(0x104, 0, false)}},
        {"a run, odd extras and their padding, a run",
         {1, H(0x100, 0, false), 2, H(0x101, 1, false), 3, 0, 5, H(0x103, 0, false)}},
        {"a write with a side effect inside a run",
         {1, H(0x100, 0, false), 5, H(0x232, 0, false), 2, H(0x101, 0, false)}},
        {"an id past the register file inside a run",
         {1, H(0x100, 0, false), 2, H(0x3FF, 0, false), 3, H(0x101, 0, false)}},
    };
    for (const Case& c : cases) {
        WexorNativePicaFrontend plain;
        WexorNativePicaFrontend kept;
        // The switch selects the path, so it has to be set before the list is submitted.
        plain.SetDiagnosticHistoryEnabled(false);
        kept.SetDiagnosticHistoryEnabled(true);
        const WexorGspCommandPacket command = GspCommandList(kList, static_cast<std::uint32_t>(c.words.size() * 4));
        std::string plain_error;
        std::string kept_error;
        // The two front ends are compared only with each other. What a malformed list should
        // return is fixed by the Layouts test, so a mistake common to both paths would have to
        // show there.
        EXPECT_EQ(plain.SubmitGspCommand(command, c.words, &plain_error),
                  kept.SubmitGspCommand(command, c.words, &kept_error))
            << c.name;
        EXPECT_EQ(plain_error, kept_error) << c.name;
        // Covers the whole register file, 0x000 to 0x2FF. The write to 0x3FF has no register to
        // read back; what counts is that its neighbours 0x100 and 0x101 come out the same.
        for (std::uint16_t id = 0; id < 0x300; ++id) {
            ASSERT_EQ(plain.ReadPicaRegister(id), kept.ReadPicaRegister(id)) << c.name << " register " << id;
        }
    }
}

// The size in the command must be the byte count of the words passed: 8 goes with two words, while
// 12, 6 and 0 do not. An empty list of size 0 is valid.
TEST(PicaCommandList, SizeChecks) {
    struct Case {
        std::uint32_t size;
        std::size_t words;
        bool ok;
    };
    // In the row of 0x1000004 bytes the word count does match, so it is refused for being too
    // large. Its odd word count is not the reason, since the Layouts test gets past the size check
    // with three words.
    const Case cases[] = {{8, 2, true}, {12, 2, false}, {6, 2, false}, {0, 0, true}, {0x1000004, 0x1000004 / 4, false},
                          {0, 2, false}};
    for (const Case& c : cases) {
        WexorNativePicaFrontend frontend;
        std::vector<std::uint32_t> words(c.words, 0);
        // Puts a header for a plain register at each odd index, so that the words form ordinary
        // commands and the outcome rests on the size.
        for (std::size_t i = 1; i < words.size(); i += 2)
            words[i] = H(0x100, 0, false);
        std::string error;
        EXPECT_EQ(frontend.SubmitGspCommand(GspCommandList(kList, c.size), words, &error), c.ok) << c.size;
        if (!c.ok) {
            // The size is checked before anything is parsed, so unlike a list that breaks off in
            // the middle, this one must leave no writes at all.
            EXPECT_EQ(error, "GSP submit command-list size is invalid");
            EXPECT_TRUE(frontend.PendingRegisterWrites().empty());
        }
    }
}

// Two draws in one list with state changes between them: each packet has to show the state at its
// own trigger, however the front end changes afterwards. Register 0x22E starts a plain draw and
// 0x22F an indexed one.
TEST(PicaCommandList, DrawTriggersBuildSelfContainedPackets) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    PicaCommandListBuilder list;
    // Sets the upload index once. Each write to 0x2CC then stores a word and moves the index on,
    // so 0x11 lands in program word 0 and 0x22, sent after the first draw, in word 1.
    list.Write(0x2CB, 0);
    list.Write(0x2CC, 0x11);
    // The fog table works the same way: index 3 first, then the data, which must turn up in
    // fog_lut[3].
    list.Write(0x0E6, 3);
    list.Write(0x0E8, 0x77);
    // The builder returns the word offset of the command it adds, which is what the packet must
    // report as its place in the list.
    const std::uint32_t first = list.Write(0x22E, 0, 0x0);  // mask 0 still draws
    list.Write(0x2CC, 0x22);
    const std::uint32_t second = list.Write(0x22F, 1);
    ASSERT_TRUE(SubmitList(frontend, list, kList));

    const auto draws = sink.All<WexorPicaDrawPacket>();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].command_list_address, kList);
    EXPECT_EQ(draws[0].command_list_offset_words, first);
    EXPECT_FALSE(draws[0].indexed);
    EXPECT_EQ(draws[0].registers[0x22E], 0u);
    EXPECT_EQ(draws[0].fog_lut[3], 0x77u);
    EXPECT_EQ(draws[0].vertex_shader.program[0], 0x11u);
    EXPECT_EQ(draws[1].command_list_offset_words, second);
    EXPECT_TRUE(draws[1].indexed);
    EXPECT_EQ(draws[1].registers[0x22F], 1u);
    // The first packet keeps the program it was built with.
    EXPECT_EQ(draws[1].vertex_shader.program[1], 0x22u);
    // Word 1 was uploaded after this draw, so seeing 0x22 here would mean the packet still follows
    // the front end's live program.
    EXPECT_EQ(draws[0].vertex_shader.program[1], 0u);
    // The identity stands for the contents, so a program changed between two draws must not keep
    // the old one; a user that caches by identity would otherwise go on using the first program.
    EXPECT_NE(draws[0].vertex_shader.program.MutationIdentity(), draws[1].vertex_shader.program.MutationIdentity());
    // Unchanged stages and tables are shared with the front end, not copied.
    EXPECT_TRUE(draws[1].geometry_shader.program.SharesStorageWith(frontend.GeometryShader().program));
    // Compares addresses, not contents: the packet must point at the very tables the front end
    // holds.
    EXPECT_EQ(draws[1].lighting_luts.get(), frontend.LightingLuts());
    ASSERT_NE(draws[0].lighting_luts, nullptr);
    // The packet arrives with its hash already computed. The constant belongs to tables this list
    // never writes, so a change to the hash or to the tables' initial contents shows up here.
    EXPECT_TRUE(draws[0].lighting_luts->content_hash_valid);
    EXPECT_EQ(draws[0].lighting_luts->content_hash, 0x011a3fe290018383ull);
    // History keeps a copy of each packet.
    ASSERT_EQ(frontend.PendingDrawPackets().size(), 2u);
    EXPECT_EQ(frontend.PendingDrawPackets()[1].command_list_offset_words, second);
}

// A delivered packet shares the lighting tables only for as long as someone keeps it: once no sink or
// history holds it, the next table write changes the front end's tables in place.
TEST(PicaCommandList, LightingTablesReturnToTheFrontEndAfterADraw) {
    // The history is the one thing that can keep the packet here, as there is no sink. The same
    // two lists therefore run once with a lasting holder and once without.
    for (const bool keep_history : {false, true}) {
        SCOPED_TRACE(keep_history ? "history kept" : "no history");
        WexorNativePicaFrontend frontend(nullptr);
        frontend.SetDiagnosticHistoryEnabled(keep_history);
        PicaCommandListBuilder list;
        list.Write(0x1C5, 0);
        list.Write(0x1C8, 0x1234);
        list.Write(0x22F, 1);
        ASSERT_TRUE(SubmitList(frontend, list, kList));
        // Taken after the first list is finished, when a packet nobody keeps is already gone.
        const WexorPicaLightingLutState* before = frontend.LightingLuts();

        PicaCommandListBuilder more;
        more.Write(0x1C5, 1);
        more.Write(0x1C8, 0x5678);
        ASSERT_TRUE(SubmitList(frontend, more, kList));
        // With the history on, the write must go to a copy, so the address changes. The comparison
        // is reliable because the stored packet keeps the old tables alive, and their address
        // cannot be reused for the copy.
        EXPECT_EQ(frontend.LightingLuts() == before, !keep_history);
        // Entry 0 comes from the first list, so a copy must bring the old entries along and not
        // start empty.
        EXPECT_EQ(frontend.LightingLuts()->lut_words[0], 0x1234u);
        EXPECT_EQ(frontend.LightingLuts()->lut_words[1], 0x5678u);
        if (keep_history) {
            ASSERT_EQ(frontend.PendingDrawPackets().size(), 1u);
            // The stored packet must still show entry 1 as it was at its draw, before 0x5678 was
            // written.
            EXPECT_EQ(frontend.PendingDrawPackets()[0].lighting_luts->lut_words[1], 0u);
        }
    }
}

// A sink that throws from a draw leaves the front end its lighting tables, which the packet held while the
// sink saw it.
TEST(PicaCommandList, ASinkThatThrowsFromADrawLeavesTheLightingTables) {
    // Accepts everything except a draw, so the exception can come from that one call.
    class ThrowingSink final : public WexorPicaPacketSink {
    public:
        bool SubmitHardwareRegisterWrite(const WexorPicaHardwareRegisterWrite&, std::string*) override { return true; }
        bool SubmitDrawPacket(const WexorPicaDrawPacket&, std::string*) override {
            throw std::runtime_error("sink failed");
        }
        bool SubmitInterruptAfterGpuWork(WexorPicaInterruptId, std::string*) override { return true; }
        bool SubmitDisplayTransfer(const WexorPicaDisplayTransfer&, bool*, std::string*, bool*) override {
            return true;
        }
        bool SubmitMemoryFill(const WexorPicaMemoryFillCommand&, bool*, std::string*) override { return true; }
    };
    ThrowingSink sink;
    WexorNativePicaFrontend frontend(&sink);
    PicaCommandListBuilder list;
    list.Write(0x1C5, 0);
    list.Write(0x1C8, 0x1234);
    list.Write(0x22F, 1);
    // The exception passes through the front end to the caller and is not turned into an error
    // result. The tables therefore have to be handed back while the stack unwinds, not in code
    // after the sink call.
    EXPECT_THROW(SubmitList(frontend, list, kList), std::runtime_error);
    ASSERT_NE(frontend.LightingLuts(), nullptr);
    EXPECT_EQ(frontend.LightingLuts()->lut_words[0], 0x1234u);
}

// A request written to 0x010 is compared byte by byte with a value that these lists leave at its
// default, and one equal byte in the same position is enough: 0x78 in byte 0, 0x34 in byte 2 or
// 0x12 in byte 3.
TEST(PicaCommandList, InterruptRequests) {
    struct Case {
        const char* name;
        std::uint32_t stop;  // register 0x034
        bool draw_first;
        std::uint32_t request;     // value written to 0x010
        std::size_t pending;       // interrupts left for immediate delivery
        std::size_t after_gpu;     // interrupts handed to the sink
        bool later_write_applied;  // the write after the second request
    };
    const Case cases[] = {
        {"no byte matches", 1, false, 0x00000000, 0, 0, true},
        {"one byte matches, parsing stops", 1, false, 0xFFFFFF78, 1, 0, false},
        {"stop cleared: two requests before a draw", 0, false, 0x00340000, 2, 0, true},
        {"after a draw the sink orders it", 0, true, 0x12000000, 0, 2, true},
    };
    for (const Case& c : cases) {
        RecordingPacketSink sink;
        WexorNativePicaFrontend frontend(&sink);
        PicaCommandListBuilder list;
        list.Write(0x034, c.stop);
        // A draw earlier in the list sends the interrupts to the sink, which can signal them after
        // the GPU work, and not to the pending list.
        if (c.draw_first) list.Write(0x22E, 1);
        list.Write(0x010, c.request);
        // The second request shows whether parsing went on: with the stop set it is never reached
        // and one interrupt remains, with the stop cleared there are two.
        list.Write(0x010, c.request);
        list.Write(0x100, 0x5);
        // Stopping at an interrupt is a normal end of the list, so the submission still succeeds.
        ASSERT_TRUE(SubmitList(frontend, list, kList)) << c.name;
        EXPECT_EQ(frontend.PendingInterrupts().size(), c.pending) << c.name;
        EXPECT_EQ(sink.All<WexorPicaInterruptId>().size(), c.after_gpu) << c.name;
        EXPECT_EQ(frontend.ReadPicaRegister(0x100), c.later_write_applied ? 5u : 0u) << c.name;
        // Taking the interrupts must also empty the list, or the next caller would deliver them
        // again.
        const auto taken = frontend.TakePendingInterrupts();
        for (auto id : taken)
            EXPECT_EQ(id, WexorPicaInterruptId::CommandList);
        EXPECT_TRUE(frontend.PendingInterrupts().empty());
    }
}

// Whether a draw came first is remembered per list. If it carried over, the second list's
// interrupt would go to the sink and never appear among the pending ones.
TEST(PicaCommandList, ADrawOfAnEarlierListDoesNotDelayAnInterrupt) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    PicaCommandListBuilder draw;
    draw.Write(0x22E, 1);
    PicaCommandListBuilder request;
    request.Write(0x010, 0x78);
    ASSERT_TRUE(SubmitList(frontend, draw, kList));
    ASSERT_TRUE(SubmitList(frontend, request, kList + 0x100));
    EXPECT_EQ(frontend.PendingInterrupts().size(), 1u);
    EXPECT_TRUE(sink.All<WexorPicaInterruptId>().empty());
}

TEST(PicaCommandList, StopAfterAnInterruptStillFinishesTheCurrentCommand) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    // Nothing writes 0x034 here, so this also shows that a new front end stops at a match by
    // default.
    list.Burst(0x010, {0x78, 0x1, 0x2}, true);  // request matches; 0x011 and 0x012 still written
    list.Write(0x100, 0x5);
    ASSERT_TRUE(SubmitList(frontend, list, kList));
    EXPECT_EQ(frontend.ReadPicaRegister(0x012), 2u);
    EXPECT_EQ(frontend.ReadPicaRegister(0x100), 0u);
    EXPECT_EQ(frontend.PendingInterrupts().size(), 1u);
}

// With no sink to order it after the draw, the interrupt must fall back to immediate delivery and
// not be lost.
TEST(PicaCommandList, InterruptWithoutSinkAfterADrawIsPending) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    list.Write(0x22E, 1);
    list.Write(0x010, 0x78);
    ASSERT_TRUE(SubmitList(frontend, list, kList));
    EXPECT_EQ(frontend.PendingInterrupts().size(), 1u);
    EXPECT_EQ(frontend.PendingDrawPackets().size(), 1u);
}

TEST(PicaCommandList, SinkRefusingMidListKeepsWhatWasApplied) {
    // The number of the record the sink refuses, counted from 1 over draws and interrupts alike.
    for (std::uint64_t refuse : {1u, 2u, 3u}) {
        RecordingPacketSink sink;
        sink.refuse_at = refuse;
        sink.refusal_text = "draw queue refused";
        WexorNativePicaFrontend frontend(&sink);
        PicaCommandListBuilder list;
        // Clears the stop; otherwise the matching interrupt would end the list and record 3 would
        // never be reached.
        list.Write(0x034, 0);
        list.Write(0x100, 1);
        list.Write(0x22E, 1);     // record 1
        list.Write(0x010, 0x78);  // record 2: interrupt after the draw
        list.Write(0x101, 2);
        list.Write(0x22F, 1);  // record 3
        list.Write(0x102, 3);
        std::string error;
        EXPECT_FALSE(SubmitList(frontend, list, kList, &error)) << refuse;
        EXPECT_EQ(error, "draw queue refused");
        EXPECT_EQ(sink.records.size(), refuse - 1);
        EXPECT_EQ(frontend.ReadPicaRegister(0x100), 1u);
        // This write lies between records 2 and 3, so it is applied only when the refusal comes at
        // record 3. The one to 0x102 follows all three records and is never reached.
        EXPECT_EQ(frontend.ReadPicaRegister(0x101), refuse >= 3 ? 2u : 0u);
        EXPECT_EQ(frontend.ReadPicaRegister(0x102), 0u);
        // A refused draw is not in the history and the command is not recorded.
        EXPECT_EQ(frontend.PendingDrawPackets().size(), refuse >= 3 ? 1u : refuse - 1);
        EXPECT_TRUE(frontend.PendingGspCommands().empty());
        // A refused interrupt must not turn into a pending one, even though a missing sink would
        // have that effect.
        EXPECT_TRUE(frontend.PendingInterrupts().empty());
    }
}

TEST(PicaGspCommands, ForwardedRecordsAndFlags) {
    RecordingPacketSink sink;
    sink.set_display_transfer_deferred = true;
    sink.set_memory_fill_deferred = true;
    sink.set_guest_memory_handled = true;
    WexorNativePicaFrontend frontend(&sink);
    // All start as true so that the front end has to clear them: a flag left alone would otherwise
    // look like one set by the sink.
    bool deferred = true, fill_deferred = true, handled = true;
    std::string error;

    ASSERT_TRUE(frontend.SubmitGspCommand(
        wexor::test::GspMemoryFill(0x1F000000, 0xAABBCCDD, 0x1F001000, 0, 0x11, 0x22, 0x0201, 0x0300), {}, &error,
        &deferred, &fill_deferred, &handled));
    EXPECT_TRUE(sink.flags_seen_cleared);
    // The sink sets just the flag that belongs to a fill. The other two must be false although the
    // sink is told to set them for transfers.
    EXPECT_TRUE(fill_deferred);
    EXPECT_FALSE(deferred);
    EXPECT_FALSE(handled);

    ASSERT_TRUE(frontend.SubmitGspCommand(
        wexor::test::GspDisplayTransfer(0x18300000, 0x18400000, 0x01900190, 0x00F00190, 0x1001), {}, &error, &deferred,
        &fill_deferred, &handled));
    EXPECT_TRUE(sink.flags_seen_cleared);
    EXPECT_TRUE(deferred);
    EXPECT_TRUE(handled);
    // Still true from the fill before, so each submission has to clear all three flags, including
    // those its own command does not use.
    EXPECT_FALSE(fill_deferred);

    ASSERT_TRUE(
        frontend.SubmitGspCommand(wexor::test::GspTextureCopy(0x18500000, 0x18600000, 16, 0x00010002, 0x00030004, 0x8),
                                  {}, &error, &deferred, &fill_deferred, &handled));

    const auto fills = sink.All<RecordingPacketSink::MemoryFillPair>();
    ASSERT_EQ(fills.size(), 1u);
    // The field order changes on the way: the command helper takes start, value, end, while the
    // record holds start, end, value.
    EXPECT_EQ(fills[0].first, (WexorPicaMemoryFillCommand{0x1F000000, 0x1F001000, 0xAABBCCDD, 0x0201}));
    // A zero start in buffer 1 still travels unchanged.
    EXPECT_EQ(fills[0].second, (WexorPicaMemoryFillCommand{0, 0x22, 0x11, 0x0300}));
    const auto transfers = sink.All<WexorPicaDisplayTransfer>();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0], (WexorPicaDisplayTransfer{0x18300000, 0x18400000, 0x01900190, 0x00F00190, 0x1001, 0}));
    // A texture copy travels as a display transfer with its length, 16, in the last field; an
    // ordinary transfer has 0 there.
    EXPECT_EQ(transfers[1], (WexorPicaDisplayTransfer{0x18500000, 0x18600000, 0x00010002, 0x00030004, 0x8, 16}));
    EXPECT_EQ(frontend.PendingGspCommands().size(), 3u);
}

TEST(PicaGspCommands, ChecksAndNoSink) {
    struct Case {
        WexorGspCommandPacket command;
        std::vector<std::uint32_t> words;
        const char* error;
    };
    // The length of a texture copy is rounded down to a multiple of 16, so 15 becomes 0 and is
    // refused while 16 passes. Words are refused with any command that is not a list submission,
    // even a single zero word.
    const Case cases[] = {
        {wexor::test::GspSimple(0), {}, nullptr},
        {wexor::test::GspSimple(5), {}, nullptr},
        {wexor::test::GspSimple(0xFFFFFF05), {}, nullptr},  // only byte 0 is the id
        {wexor::test::GspSimple(6), {}, "GSP command ID is unsupported"},
        {wexor::test::GspSimple(0xFF), {}, "GSP command ID is unsupported"},
        {wexor::test::GspSimple(0), {1, 2}, "non-submit GSP command has command-list data"},
        {wexor::test::GspDisplayTransfer(1, 2, 3, 4, 5), {0}, "non-submit GSP command has command-list data"},
        {wexor::test::GspTextureCopy(1, 2, 15, 0, 0, 0), {}, "GSP texture copy has zero aligned length"},
        {wexor::test::GspTextureCopy(1, 2, 16, 0, 0, 0), {}, nullptr},
        {wexor::test::GspMemoryFill(1, 2, 3, 4, 5, 6, 7, 8), {}, nullptr},
        {wexor::test::GspDisplayTransfer(1, 2, 3, 4, 5), {}, nullptr},
    };
    for (const Case& c : cases) {
        WexorNativePicaFrontend frontend;  // no sink: the host services do the work themselves
        bool deferred = true, fill_deferred = true, handled = true;
        std::string error;
        const bool ok = frontend.SubmitGspCommand(c.command, c.words, &error, &deferred, &fill_deferred, &handled);
        EXPECT_EQ(ok, c.error == nullptr) << c.command.words[0];
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        // The flags must be cleared for refused commands as well, so a caller never reads a stale
        // true after an error.
        EXPECT_FALSE(deferred);
        EXPECT_FALSE(fill_deferred);
        EXPECT_FALSE(handled);
        EXPECT_EQ(frontend.PendingGspCommands().size(), ok ? 1u : 0u);
    }
}

TEST(PicaGspCommands, SinkRefusalOfForwardedWork) {
    RecordingPacketSink sink;
    sink.refuse_at = 1;
    WexorNativePicaFrontend frontend(&sink);
    std::string error;
    // The flag pointers are left out here, and the sink's own error text must reach the caller
    // unchanged.
    EXPECT_FALSE(frontend.SubmitGspCommand(wexor::test::GspDisplayTransfer(1, 2, 3, 4, 5), {}, &error));
    EXPECT_EQ(error, "sink refused the record");
    EXPECT_TRUE(frontend.PendingGspCommands().empty());
}

TEST(PicaDiagnosticHistory, SwitchingOffEmptiesAndStopsRecording) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    list.Write(0x100, 1);
    list.Write(0x22E, 1);
    ASSERT_TRUE(SubmitList(frontend, list, kList));
    EXPECT_EQ(frontend.PendingRegisterWrites().size(), 2u);
    // Switching off must drop what was already recorded at once, not at the next submission.
    frontend.SetDiagnosticHistoryEnabled(false);
    EXPECT_TRUE(frontend.PendingRegisterWrites().empty());
    EXPECT_TRUE(frontend.PendingDrawPackets().empty());
    EXPECT_TRUE(frontend.PendingGspCommands().empty());
    ASSERT_TRUE(SubmitList(frontend, list, kList));
    EXPECT_TRUE(frontend.PendingRegisterWrites().empty());
    EXPECT_TRUE(frontend.PendingDrawPackets().empty());
    EXPECT_TRUE(frontend.PendingGspCommands().empty());
    frontend.SetDiagnosticHistoryEnabled(true);
    ASSERT_TRUE(SubmitList(frontend, list, kList));
    // One packet and not two: the draw submitted while the history was off must not appear later.
    EXPECT_EQ(frontend.PendingDrawPackets().size(), 1u);
}

}  // namespace
