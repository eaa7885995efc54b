// The display-list loop: calls, branches and returns, the family switch and unknown opcodes, display
// markers, the debugger's break point and the resource lists that are never executed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interpreter/GfxDebugger.h"
#include "frelk/interpreter/GfxExecStack.h"
#include "tests/frelk/interpreter/DisplayListFixture.h"
#include "tests/vuri/resource/support/LogCapture.h"

namespace wexor::test {
namespace {

// The texts of the markers left open, in the order their commands ran.
std::vector<std::string> OpenMarkers() {
    std::vector<std::string> texts;
    // The marker stack is global and holds only the latest run's markers, since a second RunList
    // starts again from none. Each text is copied into a string, so the result stays valid when
    // the next run changes the stack.
    for (const auto& [text, line] : Frelk::g_exec_stack.getDisp()) {
        texts.emplace_back(text);
    }
    return texts;
}

// A branch replaces the list it leaves, so the end of "branched" returns past "called" straight to
// main. "after branch" and "past the end" must therefore be missing from the result. The second
// call, to "nested", shows that the stack is still balanced after the branch has unwound.
TEST_F(DisplayListTest, BranchInsideACalledListEndsWithTheBranchedListAndResumesAfterTheCall) {
    Start();
    ListBuilder branched;
    branched.Marker(7, 1, "branched").EndDl();
    ListBuilder called;
    called.Marker(7, 2, "called").Dl(branched.data(), true).Marker(7, 3, "after branch").EndDl();
    ListBuilder nested;
    nested.Marker(7, 4, "nested").EndDl();
    ListBuilder main;
    main.Marker(7, 5, "main")
        .Dl(called.data())
        .Marker(7, 6, "after call")
        .Dl(nested.data())
        .Marker(7, 7, "after nested")
        .EndDl()
        .Marker(7, 8, "past the end");
    RunList(main);
    EXPECT_EQ(OpenMarkers(),
              (std::vector<std::string>{"main", "called", "branched", "after call", "nested", "after nested"}));
    // Both stacks have to be empty once main ends. An entry left over from the branch would show
    // here even if the markers came out in the right order.
    EXPECT_TRUE(Frelk::g_exec_stack.cmd_stack.empty());
    EXPECT_TRUE(Frelk::g_exec_stack.gfx_path.empty());
}

// A null target leaves the current list running. This matters most for the branch: if it were
// taken, main would be left for good and "after branch" would never be opened.
TEST_F(DisplayListTest, CallAndBranchToAddressZeroAreSkipped) {
    Start();
    ListBuilder main;
    main.Dl(nullptr).Marker(7, 1, "after call").Dl(nullptr, true).Marker(7, 2, "after branch").EndDl();
    RunList(main);
    EXPECT_EQ(OpenMarkers(), (std::vector<std::string>{"after call", "after branch"}));
}

// Drives the stack by hand, without an interpreter. One ret() has to drop the last list together
// with the marker of each branch that led to it, taking the size from 4 to 1 and leaving the
// caller's command on top.
TEST_F(DisplayListTest, ExecStackReturnLeavesEveryListThatBranched) {
    Frelk::GfxExecStack stack;
    Frelk::Gfx lists[4]{};
    stack.start(&lists[0]);
    stack.call(&lists[0], &lists[1]);
    // currCmd() gives the top entry by reference, so this moves the running list to the branch
    // target. branch() is then told which command was left, here &lists[1].
    stack.currCmd() = &lists[2];
    stack.branch(&lists[1]);
    stack.currCmd() = &lists[3];
    stack.branch(&lists[2]);
    ASSERT_EQ(stack.cmd_stack.size(), 4u);  // the first list, a marker per branch, the last list
    stack.ret();
    ASSERT_EQ(stack.cmd_stack.size(), 1u);
    EXPECT_EQ(stack.currCmd(), &lists[0]);
    EXPECT_TRUE(stack.gfx_path.empty());
}

// An opcode in no table is reported at critical level, yet the loop steps over it and goes on. The
// two identical commands must give two log lines, so the report is not limited to the first
// occurrence.
TEST_F(DisplayListTest, UnknownOpcodesAreLoggedEachTimeAndSkipped) {
    Start();
    VuriTest::LogCapture log;
    ListBuilder main;
    main.Op(0x70, 0, 0).Op(0x70, 0, 0).Marker(7, 1, "still running").EndDl();
    RunList(main);
    const std::string text = log.Text();
    const std::string line = "[critical] Unhandled OP code: 0x70, for loaded ucode: 4";
    const auto first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // The search restarts behind the first hit, so it succeeds only if the line was logged a
    // second time.
    EXPECT_NE(text.find(line, first + line.size()), std::string::npos) << text;
    EXPECT_EQ(OpenMarkers(), (std::vector<std::string>{"still running"}));
}

// 6 names no family, so the vertex command has no table to run from. Raster and custom commands
// are looked up apart from the families and still work. The list selects family 4 again before its
// marker and end command, because those are family commands too.
TEST_F(DisplayListTest, OutsideTheFamiliesFamilyCommandsAreInvalidWhileRasterAndCustomOnesRun) {
    Start();
    VuriTest::LogCapture log;
    ListBuilder main;
    main.SelectFamily(6)
        .Vtx(1, 0, nullptr)
        .Op(0xFB, 0, 0x11223344)  // environment colour, a raster command
        .Op(0x39, 0, 1)           // grayscale, a custom command
        .SelectFamily(4)
        .Marker(7, 1, "back in a family")
        .EndDl();
    RunList(main);
    EXPECT_TRUE(log.Contains("[critical] Unhandled OP code: 0x1, invalid ucode: 6")) << log.Text();
    // The packed colour is unpacked from the top byte down: 0x11 is red and 0x44 is alpha.
    const Frelk::RGBA env = interpreter_->RasterStage().env_color;
    EXPECT_EQ((std::vector<int>{env.r, env.g, env.b, env.a}), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_TRUE(interpreter_->RasterStage().grayscale);
    EXPECT_EQ(OpenMarkers(), (std::vector<std::string>{"back in a family"}));
}

// Each list first sets the fog word 0x01000080, multiplier 0x0100 in the upper half and offset
// 0x0080 in the lower, and then switches. Families 0 and 4 reset both values, family 5 keeps them.
// The end opcode varies because it is decoded by the family just selected: 0xB8 in family 0, 0xDF
// in the other two.
TEST_F(DisplayListTest, FamilySwitchToAGeometryFamilyClearsTheFogFactors) {
    Start();
    struct Case {
        std::uint32_t family;
        std::uint32_t end_opcode;
        bool cleared;
    };
    for (const Case& c : {Case{0, 0xB8, true}, Case{4, 0xDF, true}, Case{5, 0xDF, false}}) {
        ListBuilder main;
        main.MoveWord(8, 0, 0x01000080).SelectFamily(c.family).Op(c.end_opcode, 0, 0);
        RunList(main);
        const auto& g = interpreter_->GeometryStage();
        EXPECT_EQ(Frelk::ucode_handler_index, static_cast<std::int32_t>(c.family));
        EXPECT_EQ(g.fog_mul, c.cleared ? 0 : 0x0100) << c.family;
        EXPECT_EQ(g.fog_offset, c.cleared ? 0 : 0x0080) << c.family;
        // The selected family is global and outlives the run. The next list opens with a MoveWord
        // encoded for this family, so it has to be restored before the loop goes round.
        Frelk::gfx_set_target_ucode(Frelk::ucode_rlqex2);
    }
}

// Needs no Start(): the lookup depends only on the global family. Opcode 0x01 shows that
// dependence, being "G_MTX" in the first family and "G_VTX" in the second, while an opcode found
// in no table gives null and a log line.
TEST_F(DisplayListTest, OpcodeNamesComeFromCustomThenRasterThenTheActiveFamily) {
    Frelk::gfx_set_target_ucode(Frelk::ucode_rlq);
    struct Case {
        std::uint8_t opcode;
        const char* name;
    };
    for (const Case& c : {Case{0x21, "G_SETFB"}, Case{0xFC, "G_SETCOMBINE"}, Case{0x01, "G_MTX"},
                          Case{0x03, "G_POPMEM"}, Case{0x45, "G_SETTILESIZE_INTERP"}}) {
        // The parameter is a signed byte, so 0xFC goes in as -4 and must still find its name.
        ASSERT_NE(Frelk::GfxGetOpcodeName(static_cast<std::int8_t>(c.opcode)), nullptr);
        EXPECT_STREQ(Frelk::GfxGetOpcodeName(static_cast<std::int8_t>(c.opcode)), c.name);
    }
    Frelk::gfx_set_target_ucode(Frelk::ucode_rlqex2);
    EXPECT_STREQ(Frelk::GfxGetOpcodeName(static_cast<std::int8_t>(0x01)), "G_VTX");
    EXPECT_STREQ(Frelk::GfxGetOpcodeName(static_cast<std::int8_t>(0xDC)), "G_MOVEMEM");
    VuriTest::LogCapture log;
    EXPECT_EQ(Frelk::GfxGetOpcodeName(static_cast<std::int8_t>(0x70)), nullptr);
    EXPECT_TRUE(log.Contains("Unhandled OP code: 0x70, for loaded ucode: 4"));
}

TEST_F(DisplayListTest, AnUnmatchedClosingMarkerWarnsWithItsTypeAndLine) {
    Start();
    VuriTest::LogCapture log;
    ListBuilder main;
    main.Marker(7, 10, "open").Marker(8, 11).Marker(8, 42).EndDl();
    RunList(main);
    EXPECT_TRUE(OpenMarkers().empty());
    EXPECT_TRUE(log.Contains("[warning] CLOSE_DISPS without matching open 8:42")) << log.Text();
    EXPECT_FALSE(log.Contains("open 8:11"));
}

TEST_F(DisplayListTest, DebuggerStopsAtTheBreakPointPath) {
    Start();
    auto debugger = std::make_shared<Frelk::GfxDebugger>();
    interpreter_->SetGfxDebugger(debugger);
    ListBuilder called;
    called.Marker(7, 1, "called").Marker(7, 2, "break here").EndDl();
    ListBuilder main;
    main.Marker(7, 3, "main").Dl(called.data()).Marker(7, 4, "after").EndDl();
    debugger->DebugDisplayList(main.data());
    EXPECT_FALSE(debugger->IsDebuggingRequested());
    // The path holds one command per nesting level: main's second command, which is the call, and
    // then the second command of the called list. These are addresses inside the builders'
    // vectors, so nothing may be appended to either list from here on.
    debugger->SetBreakPoint({&main.commands()[1], &called.commands()[1]});
    RunList(main);
    // The stop comes before the command at the break point runs, so "break here" is missing, and
    // so is everything left in main.
    EXPECT_EQ(OpenMarkers(), (std::vector<std::string>{"main", "called"}));

    debugger->ResumeGame();
    EXPECT_EQ(debugger->GetDisplayList(), nullptr);
    RunList(main);
    EXPECT_EQ(OpenMarkers(), (std::vector<std::string>{"main", "called", "break here", "after"}));
}

TEST_F(DisplayListTest, ResourceListsAreSkippedWithOneLogLine) {
    Start();
    int lookups = 0;
    // Both lookups, by path and by hash, count their calls through a reference to a local.
    // TearDown puts an empty lookup in place, so they are not called after this test has returned.
    Frelk::SetGfxResourceLookup({[&](const char*) {
                                     ++lookups;
                                     return Frelk::GfxResourceData{};
                                 },
                                 [&](std::uint64_t) {
                                     ++lookups;
                                     return Frelk::GfxResourceData{};
                                 }});
    VuriTest::LogCapture log;
    static const char kPath[] = "__VRS__objects/list";
    ListBuilder main;
    // The path form takes one command slot and appears twice to check that its message is logged
    // once. The hash form takes two: if its second slot were run as a command, 0x12 would be read
    // as its opcode.
    main.Op(0x27, 0, ListBuilder::Ptr(kPath))
        .Op(0x27, 0, ListBuilder::Ptr(kPath))
        .Op(0x31, 0, 0)
        .Raw(0x12345678, 0x9ABCDEF0)  // the hash slot, not run as a command
        .Marker(7, 1, "after")
        .EndDl();
    RunList(main);
    const std::string text = log.Text();
    const std::string line = "G_DL_VRS_FILEPATH: display lists from resources are not executed";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "logged once";
    EXPECT_NE(text.find("G_DL_VRS_HASH: display lists from resources are not executed"), std::string::npos);
    EXPECT_FALSE(log.Contains("Unhandled"));
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(OpenMarkers(), (std::vector<std::string>{"after"}));
}

// Neither number is a usable text address: 0x100 is far too low and 1 << 48 lies above the usual
// user address range. The shift needs a 64-bit uintptr_t.
TEST_F(DisplayListTest, PathCommandsWithoutAUsableTextPointerAreSkipped) {
    Start();
    ListBuilder main;
    main.PushCd(reinterpret_cast<const char*>(std::uintptr_t{0x100}))
        .PushCd(reinterpret_cast<const char*>(std::uintptr_t{1} << 48))
        .EndDl();
    RunList(main);  // must not read either word as text
    EXPECT_TRUE(Frelk::currentDir.empty());
}

// The pushed directory is the path without its "__VRS__" prefix and without its last component.
// Both slash kinds separate components, and a path with no separator is kept whole. The handler is
// called directly here because a full run leaves the stack empty, as the last part checks.
TEST_F(DisplayListTest, PushCdStacksTheDirectoryOfAPathUntilTheFrameEnds) {
    Start();
    struct Case {
        const char* path;
        const char* directory;
    };
    for (const Case& c :
         {Case{"__VRS__textures/ui/icon", "textures/ui"}, Case{"a\\b\\c", "a\\b"}, Case{"plain", "plain"}}) {
        Frelk::Gfx command{std::uintptr_t{0x28} << 24, ListBuilder::Ptr(c.path)};
        Frelk::Gfx* cmd = &command;
        // Each case starts from an empty stack, so the size of 1 checked below counts this push
        // alone.
        Frelk::currentDir = {};
        EXPECT_FALSE(Frelk::vrsHandlers[0x28].handler(*interpreter_, &cmd));
        ASSERT_EQ(Frelk::currentDir.size(), 1u);
        EXPECT_EQ(Frelk::currentDir.top(), c.directory);
    }
    ListBuilder main;
    main.PushCd("__VRS__a/b").EndDl();
    RunList(main);
    EXPECT_TRUE(Frelk::currentDir.empty());
}

}  // namespace
}  // namespace wexor::test

namespace wexor::test {
namespace {

TEST_F(DisplayListTest, SegmentedAddressesResolveThroughTheSegmentTableOrLoadNothing) {
    Start();
    const std::vector<Frelk::Vtx> vertices = {Vertex(5, 0, 0), Vertex(6, 0, 0), Vertex(7, 0, 0)};
    const auto base = ListBuilder::Ptr(vertices.data());
    struct Case {
        std::uintptr_t word;  // the vertex command's address
        float x;              // loaded x, 0 when nothing is loaded
    };
    // Segment 3 holds the vertices' base; the offset is bits 1-23 with bit 0 marking the segment.
    const Case cases[] = {
        {(std::uintptr_t{3} << 24) | (sizeof(Frelk::Vtx) * 2) | 1, 7.0f},
        {(std::uintptr_t{5} << 24) | 1, 0.0f},   // an unset segment
        {(std::uintptr_t{16} << 24) | 1, 0.0f},  // past the table
        {base, 5.0f},                            // a plain address
    };
    for (const Case& c : cases) {
        ListBuilder list;
        list.IdentityMatrices();
        // The segment table is written at four bytes per entry, so offset 3 * 4 = 12 sets segment
        // 3. The null vertex address is only a placeholder.
        list.MoveWord(6, 3 * 4, base).Vtx(1, 0, nullptr);
        // The builder takes real pointers, so the segmented word is put in by hand. This has to
        // happen before EndDl(), while the vertex command is still the last one.
        list.commands().back().w1 = c.word;
        list.EndDl();
        // Slots keep their vertex between runs. Without this reset the unset-segment case would
        // still see the 7 loaded by the case before it.
        interpreter_->GeometryStage().loaded_vertices[0].x = 0.0f;
        RunList(list);
        EXPECT_FLOAT_EQ(interpreter_->GeometryStage().loaded_vertices[0].x, c.x) << std::hex << c.word;
    }
}

// The two encodings describe the same field differently. Family 4 stores 32 - shift - length and
// length - 1, so shift 20 and length 2 become 10 and 1; the older form stores 20 and 2 as they
// are. The last case has length 32, where a mask built as 1 << length would overflow.
TEST_F(DisplayListTest, OtherModeCommandsReplaceOnlyTheirField) {
    Start();
    struct Case {
        std::uint32_t opcode;
        std::uint32_t family;
        std::uint32_t low16;  // the command's field encoding
        std::uint32_t bits;
        bool high;
        std::uint32_t expected;
    };
    // A two-bit field at bit 20 of an all-ones word, set to 0b10.
    const Case cases[] = {
        {0xE3, 4, ((32u - 20u - 2u) << 8) | (2u - 1u), 2u << 20, true, ~(3u << 20) | (2u << 20)},
        {0xE2, 4, ((32u - 20u - 2u) << 8) | (2u - 1u), 0, false, ~(3u << 20)},
        {0xBA, 0, (20u << 8) | 2u, 1u << 20, true, ~(3u << 20) | (1u << 20)},
        {0xB9, 2, (0u << 8) | 32u, 0x1234, false, 0x1234},  // the whole word
    };
    for (const Case& c : cases) {
        ListBuilder list;
        // All bits are set first, so a bit cleared outside the field would show. In the first case
        // the field becomes 0b10 and the word 0xFFEFFFFF before the 24-bit cut.
        list.OtherMode(0xFFFFFF, 0xFFFFFFFF).SelectFamily(c.family).Op(c.opcode, c.low16, c.bits);
        list.Op(c.family == 4 ? 0xDF : 0xB8, 0, 0);
        RunList(list);
        const auto& r = interpreter_->RasterStage();
        const std::uint32_t word = c.high ? r.other_mode_h : r.other_mode_l;
        // OtherMode carries only 24 bits of the high word, so its top byte is never set and is
        // left out of the comparison.
        const std::uint32_t expected = c.high ? (c.expected & 0xFFFFFF) : c.expected;
        EXPECT_EQ(word, expected) << std::hex << c.opcode;
        Frelk::gfx_set_target_ucode(Frelk::ucode_rlqex2);
    }
}

TEST_F(DisplayListTest, ConvertCoefficientsAreNineBitSigned) {
    Start();
    // k0 = -1, k1 = 255, k2 = -256 (split over both words), k3 = 1, k4 = -2, k5 = 100.
    const std::uint32_t w0 = (0x1FFu << 13) | (0xFFu << 4) | (0x100u >> 5);
    // The low five bits of k2 come first, at bit 27, and its upper four end the other word. For
    // 0x100 these parts are 0 and 8, so the sign bit sits in the first word and the halves must be
    // joined before sign extension.
    const std::uint32_t w1 = ((0x100u & 0x1F) << 27) | (1u << 18) | (0x1FEu << 9) | 100u;
    ListBuilder list;
    list.Op(0xEC, w0, w1).EndDl();
    RunList(list);
    EXPECT_EQ(interpreter_->RasterStage().convert_k, (std::array<std::int16_t, 6>{-1, 255, -256, 1, -2, 100}));
}

}  // namespace
}  // namespace wexor::test
