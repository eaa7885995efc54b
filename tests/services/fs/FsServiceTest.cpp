// fs:USER: archives, save files, low paths and the failure replies of malformed requests.

#include <algorithm>
#include <sstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/fs/FsLowPath.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "tests/services/fs/support/FsTestSession.h"

namespace {

using namespace fs_test;
using WexorNativeGame::NativeA32HostAction;
using WexorNativeGame::NativeA32HostResult;
using WexorNativeGame::NativeA32MemoryRegionConfig;
namespace fs = std::filesystem;

// Checks a file service from the guest's side: requests go in as command words, and the tests
// compare the reply words, r0, the recorded event name and the files that end up on the host disk.
// FsTestSession builds the requests and owns a fresh save folder, so no test sees files left by
// another. Saved files are reached through an archive handle, which OpenArchive must hand out
// before CreateFile, OpenFile or DeleteFile can succeed. A refusal normally arrives as a result
// word in the reply while r0 stays 0; malformed layouts are reported in r0 instead, and an
// unwritable command buffer faults the guest.
constexpr std::uint32_t kPathNotAccepted = 0xE0E046BE;

// Every file and folder below `folder`, relative to it.
std::set<std::string> Listing(const fs::path& folder) {
    // A set makes the comparison independent of the order in which the directory iterator yields
    // entries, which the standard leaves unspecified.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // generic_string() gives forward slashes on every host, so expected names such as
        // "wexor_native_savedata/b" match as written.
        names.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return names;
}

struct PathCase {
    const char* name;
    LowPath path;
    std::uint32_t result;
    std::string host_name;  // the file that must appear in the save folder when the result is 0
};

TEST(FsService, SaveDataPathsDecodeToFilesBelowTheSaveFolder) {
    // Rows with result 0 show how a path is normalised: "./c/./../d.sav" enters c, leaves it again
    // and ends as "d.sav", although no folder c exists. Refused rows climb above the root, end on
    // the root itself, or carry bytes that do not decode. "a/../../b" is refused because its
    // second ".." leaves the root, even though the first was harmless. The surrogate row holds the
    // units 0xD800 and 0x0078, a high half with no low half after it.
    const std::vector<PathCase> cases = {
        {"plain", Text("game.sav"), 0, "game.sav"},
        {"leading slashes dropped", Text("//slot.sav"), 0, "slot.sav"},
        {"dot-dot inside the path", Text("/a/../b"), 0, "b"},
        {"dot elements", Text("./c/./../d.sav"), 0, "d.sav"},
        {"no terminating zero", {3, "raw.sav"}, 0, "raw.sav"},
        {"utf-16", Utf16(u"/wide.sav"), 0, "wide.sav"},
        {"utf-16 non-ascii", Utf16(u"d\u00e9j\u00e0.sav"), 0, reinterpret_cast<const char*>(u8"d\u00e9j\u00e0.sav")},
        {"utf-16 surrogate pair", Utf16(u"\U0001F600.sav"), 0, reinterpret_cast<const char*>(u8"\U0001F600.sav")},
        {"leaves the root", Text("../b"), kPathNotAccepted, ""},
        {"leaves the root later", Text("a/../../b"), kPathNotAccepted, ""},
        {"names the root", Text("a/.."), kPathNotAccepted, ""},
        {"empty text", Text(""), kPathNotAccepted, ""},
        {"only a slash", Text("/"), kPathNotAccepted, ""},
        {"zero size", {3, ""}, kPathNotAccepted, ""},
        {"utf-16 odd size", {4, std::string("a\0b", 3)}, kPathNotAccepted, ""},
        {"utf-16 empty", Utf16(u""), kPathNotAccepted, ""},
        {"utf-16 unpaired surrogate", {4, std::string("\x00\xD8x\x00\x00\x00", 6)}, kPathNotAccepted, ""},
        {"binary path", {2, std::string("abcd", 4)}, kPathNotAccepted, ""},
        {"empty path type", {1, std::string(1, '\0')}, kPathNotAccepted, ""},
        {"oversize", {3, std::string(4097, 'a')}, kPathNotAccepted, ""},
        {"missing folder is not created", Text("sub/x.sav"), 0xD9604400, ""},
    };
    for (const PathCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new session for each row keeps a file created by one row from satisfying or breaking
        // the listing of the next.
        FsTestSession fs;
        const std::uint64_t archive = fs.OpenArchive();
        EXPECT_EQ(fs.CreateFile(archive, test.path, 3), test.result);
        if (test.result == 0) {
            // The listing starts one level above the save folder, so a file that escaped through
            // ".." would show up as an extra entry and fail the comparison.
            EXPECT_EQ(Listing(fs.SaveDir().parent_path()),
                      (std::set<std::string>{"wexor_native_savedata", "wexor_native_savedata/" + test.host_name}));
            EXPECT_EQ(ReadHostFile(fs.SaveDir() / test.host_name), std::string(3, '\0'));
        } else {
            EXPECT_EQ(Listing(fs.SaveDir().parent_path()), (std::set<std::string>{"wexor_native_savedata"}));
            // A failed request still gets a complete two-word reply: the header for one result
            // word, then the result.
            EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08080040, test.result}));
        }
    }
}

TEST(FsService, LowPathDescriptions) {
    FsTestSession fs;
    struct Case {
        std::uint32_t type;
        std::string bytes;
        // Kept apart from bytes.size() so a row can claim 4097 bytes, or 16 bytes at an unmapped
        // address, without supplying them.
        std::uint32_t size;  // as the request states it
        std::uint32_t address;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {1, "", 1, kPathAddress, "empty"},
        {3, std::string("a\tb~\x7f\xff\0tail", 11), 11, kPathAddress, "char:a?b~??"},
        {4, std::string("h\0\xe9\0\x00\x01!\0\0\0z\0", 12), 12, kPathAddress,
         "wchar:h?"
         "?!"},
        {4, std::string("ab", 2) + "c", 3, kPathAddress, "wchar:?"},
        {2, std::string("\x01\x02\xab\xcd\xef\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\xff", 17), 17, kPathAddress,
         "type2:0102abcdef101112131415161718191a"},
        {7, std::string("\x00\x0f", 2), 2, kPathAddress, "type7:000f"},
        {3, "", 4097, kPathAddress, "oversize"},
        {3, "", 16, 0x00900000, "unmapped"},
        {3, "", 0, 0x00900000, "char:"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        // Rows without bytes leave guest memory alone, which matters for address 0x00900000,
        // expected to be unmapped.
        if (!test.bytes.empty()) {
            fs.Harness().WriteGuestBytes(test.address, test.bytes);
        }
        EXPECT_EQ(WexorNativeGame::DescribeLowPath(fs.Memory(), test.type, test.size, test.address), test.expected);
    }
}

TEST(FsService, CreateFileMakesZeroFilledFilesAndNeverTouchesAnExistingOne) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    ASSERT_EQ(fs.CreateFile(archive, Text("big.sav"), 5340), 0u);
    EXPECT_EQ(ReadHostFile(fs.SaveDir() / "big.sav"), std::string(5340, '\0'));
    // The event carries the described path and the requested size, so this also ties
    // DescribeLowPath's text to the recorded name.
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:fs:USER:CreateFile:char:big.sav:size=5340:attrs=0");

    WriteHostFile(fs.SaveDir() / "kept.sav", "precious");
    // The requested size of 4 is shorter than the 8 bytes already there, so a truncating create
    // would be caught by the content check below.
    EXPECT_EQ(fs.CreateFile(archive, Text("kept.sav"), 4), 0xC82044B4u);
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08080040, 0xC82044B4}));
    EXPECT_EQ(ReadHostFile(fs.SaveDir() / "kept.sav"), "precious");

    // The size travels as an unsigned 64-bit value, so -1 reaches the service as two words of
    // 0xFFFFFFFF and must be refused before a file appears.
    EXPECT_EQ(fs.CreateFile(archive, Text("neg.sav"), -1), 0xE0E046C1u);
    EXPECT_FALSE(fs::exists(fs.SaveDir() / "neg.sav"));
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:fs:USER:CreateFile:char:neg.sav:Unserved:create-file-failed");

    // An archive number that was never handed out is refused, and the listing below shows that
    // x.sav was not created.
    EXPECT_EQ(fs.CreateFile(archive + 7, Text("x.sav"), 1), 0xC8804465u);
    // No temporary file is left behind by any of these.
    EXPECT_EQ(Listing(fs.SaveDir()), (std::set<std::string>{"big.sav", "kept.sav"}));
}

TEST(FsService, OpenFileCreatesOnlyWithWriteOrCreateAndNeverTruncates) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();

    const OpenResult missing = fs.OpenFile(archive, Text("none.sav"), 1);
    // On failure the reply keeps its four-word shape, and the last word, where the handle goes, is
    // 0.
    EXPECT_EQ(fs.Reply(4), (std::vector<std::uint32_t>{0x08020042, 0xC8804470, 0x10, 0}));
    EXPECT_EQ(missing.handle, 0u);
    EXPECT_FALSE(fs::exists(fs.SaveDir() / "none.sav"));

    // Value 3 comes last on purpose of the check after the loop, which expects new3.sav in the
    // latest event. The values cover bit 2 alone, bit 4 alone, and bit 2 combined with bit 1; bit
    // 1 alone was refused above.
    for (const std::uint32_t flags : {2u, 4u, 3u}) {
        SCOPED_TRACE(flags);
        const std::string name = "new" + std::to_string(flags) + ".sav";
        const OpenResult created = fs.OpenFile(archive, Text(name), flags);
        EXPECT_EQ(created.result, 0u);
        EXPECT_NE(created.handle, 0u);
        // The handle table labels the session by its backing store, which tells a save file from
        // one such as "file:romfs".
        EXPECT_EQ(fs.Services().LookupHandleType(created.handle), "client_session:file:savedata");
        EXPECT_EQ(ReadHostFile(fs.SaveDir() / name), "");
    }
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:fs:USER:OpenFile:char:new3.sav:mode=0x3:attrs=0x0");

    WriteHostFile(fs.SaveDir() / "old.sav", "0123456789");
    // Flags 7 set the create bit on a file that exists; it must open with its ten bytes intact.
    const OpenResult existing = fs.OpenFile(archive, Text("old.sav"), 7);
    ASSERT_EQ(existing.result, 0u);
    fs.GetSize(existing.handle);
    // The size comes back as low word then high word, here 10 and 0.
    EXPECT_EQ(fs.Reply(4), (std::vector<std::uint32_t>{0x080400C0, 0, 10, 0}));
    EXPECT_EQ(ReadHostFile(fs.SaveDir() / "old.sav"), "0123456789");

    EXPECT_EQ(fs.OpenFile(archive + 1, Text("old.sav"), 1).result, 0xC8804465u);
    EXPECT_EQ(fs.OpenFile(archive, Text("../old.sav"), 1).result, kPathNotAccepted);
    // A folder is no file, even with the create bit.
    fs::create_directory(fs.SaveDir() / "folder");
    EXPECT_EQ(fs.OpenFile(archive, Text("folder"), 6).result, 0xC8804470u);
}

TEST(FsService, DeleteFileRemovesOnlyRegularFiles) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    WriteHostFile(fs.SaveDir() / "gone.sav", "x");
    fs::create_directory(fs.SaveDir() / "folder");

    EXPECT_EQ(fs.DeleteFile(archive, Text("gone.sav")), 0u);
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08040040, 0}));
    EXPECT_FALSE(fs::exists(fs.SaveDir() / "gone.sav"));
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:fs:USER:DeleteFile:char:gone.sav");

    EXPECT_EQ(fs.DeleteFile(archive, Text("gone.sav")), 0xC8804470u);
    // A folder gets its own result, different from the one for a missing file, and must survive
    // the attempt.
    EXPECT_EQ(fs.DeleteFile(archive, Text("folder")), 0xD9004676u);
    EXPECT_TRUE(fs::is_directory(fs.SaveDir() / "folder"));
    // With both a bad archive and a folder path, the archive error is the one reported, so the
    // archive is judged first.
    EXPECT_EQ(fs.DeleteFile(archive + 3, Text("folder")), 0xC8804465u);
    EXPECT_EQ(fs.DeleteFile(archive, Text("../x")), kPathNotAccepted);

    // A descriptor that does not match the path size still gets a reply.
    fs.Send(fs.FsHandle(), {0x08040142, 0, static_cast<std::uint32_t>(archive), 0, 3, 4, (5u << 14) | 2, kPathAddress});
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08040040, kPathNotAccepted}));
    // The refusal lives in the reply buffer; the system call itself succeeded.
    EXPECT_EQ(fs.R0(), 0u);
}

TEST(FsService, ArchivesOpenCloseAndCommit) {
    // Declared before the session so that it outlives it, since the callback keeps a reference to
    // this counter.
    int commits = 0;
    FsTestSession fs([&](WexorNativeGame::NativeA32DmrHostConfig& config) {
        config.save_data_committed = [&commits] { ++commits; };
    });
    // Building the session only configures the folder's path; the first OpenArchive creates the
    // folder.
    EXPECT_FALSE(fs::exists(fs.SaveDir()));
    const std::uint64_t first = fs.OpenArchive();
    const std::uint64_t second = fs.OpenArchive();
    // Two opens of the same archive give separate numbers, counted up from 1, so each can be
    // closed on its own.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_TRUE(fs::is_directory(fs.SaveDir()));
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:fs:USER:OpenArchive:SaveData");

    // Unsupported archives and paths: error reply with a zero handle.
    for (const auto& words : std::vector<std::vector<std::uint32_t>>{
             {0x080C00C2, 3, 1, 1, (1u << 14) | 2, kPathAddress},
             {0x080C00C2, 4, 2, 1, (1u << 14) | 2, kPathAddress},
         }) {
        // The first row changes the archive id from 4 to 3, the second keeps 4 but changes the
        // path type from 1 to 2; either change is enough for a refusal.
        fs.Send(fs.FsHandle(), words);
        EXPECT_EQ(fs.Reply(4), (std::vector<std::uint32_t>{0x080C00C0, kPathNotAccepted, 0, 0}));
        EXPECT_EQ(fs.R0(), 0u);
    }

    // ControlArchive: zeroes the output, commits on action 0 only.
    fs.Harness().WriteGuestBytes(kBufferAddress, "\xAA\xAA\xAA\xAA");
    // Sends a request with no input bytes and a 4-byte output. The descriptor 4 * 16 + 0xC is
    // 0x4C: the size sits above the low four bits, which hold the kind of mapping. The high handle
    // word is fixed at 0, which suits the small numbers used here.
    const auto control = [&](std::uint64_t handle, std::uint32_t action) {
        fs.Send(fs.FsHandle(), {0x080D0144, static_cast<std::uint32_t>(handle), 0, action, 0, 4, 0xA, kPathAddress,
                                4 * 16 + 0xC, kBufferAddress});
        return fs.Reply(2)[1];
    };
    EXPECT_EQ(control(first, 1), 0u);
    EXPECT_EQ(commits, 0);
    // The 0xAA bytes placed beforehand prove that the zeros were written by the service rather
    // than being there already.
    EXPECT_EQ(fs.GuestBytes(kBufferAddress, 4), std::string(4, '\0'));
    EXPECT_EQ(control(first, 0), 0u);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(fs.LastEventName(),
              "SendSyncRequest:fs:USER:ControlArchive:handle=0x1:action=0x0:input=0:output=4:result=0x0");
    // An unknown handle is refused before the commit, so the counter stays at 1.
    EXPECT_EQ(control(99, 0), 0xC8804465u);
    EXPECT_EQ(commits, 1);

    // Closing an archive leaves the files opened through it usable.
    const OpenResult file = fs.OpenFile(first, Text("a.sav"), 3);
    ASSERT_EQ(file.result, 0u);
    fs.Send(fs.FsHandle(), {0x080E0080, static_cast<std::uint32_t>(first), 0});
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x080E0040, 0}));
    fs.Send(fs.FsHandle(), {0x080E0080, static_cast<std::uint32_t>(first), 0});
    // The second close of the same number fails, which shows the first one really removed it.
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x080E0040, 0xC8804465}));
    EXPECT_EQ(fs.OpenFile(first, Text("a.sav"), 1).result, 0xC8804465u);
    fs.Write(file.handle, 0, "still");
    EXPECT_EQ(fs.Reply(3)[1], 0u);
    // Needed before the host file is read, because writes stay buffered until a flush, close or
    // commit.
    fs.Flush(file.handle);
    EXPECT_EQ(ReadHostFile(fs.SaveDir() / "a.sav"), "still");
    // Handles are never reused.
    EXPECT_EQ(fs.OpenArchive(), 3u);
}

TEST(FsService, OpenArchiveWithoutASaveFolderIsRefused) {
    // The edit runs after the session has set its own folder, so clearing it here wins.
    FsTestSession fs([](WexorNativeGame::NativeA32DmrHostConfig& config) { config.save_data_directory.clear(); });
    fs.Harness().WriteGuestBytes(kPathAddress, std::string(1, '\0'));
    // The request is spelled out because the OpenArchive helper expects success and would fail the
    // test.
    fs.Send(fs.FsHandle(), {0x080C00C2, 4, 1, 1, (1u << 14) | 2, kPathAddress});
    EXPECT_EQ(fs.Reply(4), (std::vector<std::uint32_t>{0x080C00C0, kPathNotAccepted, 0, 0}));
}

TEST(FsService, UnknownAndMalformedCommands) {
    FsTestSession fs;
    fs.Send(fs.FsHandle(), {0x12340000});
    // The reply header keeps the command id 0x1234 and announces one result word, even for an id
    // nobody serves.
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x12340040, 0xD8C047F4}));
    EXPECT_EQ(fs.R0(), 0u);
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:fs:USER:Unserved:unsupported-fs-command");

    // A known command id with another parameter layout: r0 only, the buffer keeps the request.
    fs.Send(fs.FsHandle(), {0x08020000, 0x5555});
    // 0x0802 is OpenFile's id, but the low half announces no parameters where OpenFile sends
    // 0x01C2.
    EXPECT_EQ(fs.R0(), 0xD9001830u);
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08020000, 0x5555}));

    // Initialize without the process-id descriptor.
    fs.Send(fs.FsHandle(), {0x08010002, 0x21});
    EXPECT_EQ(fs.R0(), 0xD9001830u);
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:fs:USER:Unserved:malformed-fs-request");
}

// A command buffer the guest cannot have replies written into: the failure reply itself cannot be
// written, which stops the guest instead of answering.
TEST(FsService, FailureRepliesThatCannotBeWrittenFaultTheGuest) {
    struct Case {
        const char* name;
        bool file_session;
        std::uint32_t header;
        // A Read request has its buffer descriptor at word 4. Four readable words cover indexes 0
        // to 3, so that descriptor falls just past the region.
        std::size_t readable_words;  // of the command buffer, in a read-only region
        const char* session;
        const char* error;
    };
    const Case cases[] = {
        {"fs:USER request", false, 0x08010002, 64, "fs:USER", "FS reply command buffer is not writable"},
        {"file read whose buffer descriptor cannot be read", true, 0x080200C2, 4, "file:romfs",
         "FS error reply has an unreadable mapped-buffer descriptor"},
    };
    constexpr std::uint32_t kCommandBuffer = 0x0E000000;  // a region of its own, nothing mapped after it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FsTestSession fs;
        // Both handles must be obtained before the command buffer is moved, as opening them needs
        // a writable one.
        const std::uint32_t session = c.file_session ? fs.OpenRomFs().handle : fs.FsHandle();
        std::vector<std::uint32_t> words(c.readable_words, 0);
        words[0] = c.header;
        // For the fs:USER row this is the process-id descriptor that makes the request well
        // formed, leaving the unwritable reply as the only obstacle. For the file row it is merely
        // the low offset word.
        words[1] = 0x20;
        NativeA32MemoryRegionConfig region;
        region.name = "read-only command buffer";
        region.base_address = kCommandBuffer;
        region.size = words.size() * 4;
        region.initial_image = std::span(reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4);
        ASSERT_TRUE(fs.Memory().MapRegion(region));
        // The command buffer lies 0x80 bytes above the thread pointer, so this puts its first word
        // at the start of the new region.
        fs.Harness().State().thread_pointer = kCommandBuffer - 0x80;

        // The call is made directly because Send asserts that the guest continues, and here it
        // must fault.
        const NativeA32HostResult result = fs.Harness().Svc(0x32, {session});
        EXPECT_EQ(result.Action(), NativeA32HostAction::Fault);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(fs.LastEventName(),
                  std::string("SendSyncRequest:") + c.session + ":Unserved:unwritable-command-buffer");
        EXPECT_EQ(fs.Services().SvcEvents().back().detail, 0xD9604400u);
        EXPECT_EQ(fs.Services().RuntimeProfile().fs_unserved_requests, 1u);
    }
}

TEST(FsService, UnservedLinesAreRateLimited) {
    FsTestSession fs;
    // Capture begins after the session is set up, so only output from the requests below is
    // collected.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) {
        fs.Send(fs.FsHandle(), {0x12340000});
    }
    fs.Services().WriteFsRequestSummary();
    const std::string output = testing::internal::GetCapturedStderr();

    std::vector<int> counts;
    std::istringstream lines(output);
    const std::string prefix = "KESTROWE_FS_REQUEST_UNSERVED count=";
    for (std::string line; std::getline(lines, line);) {
        // rfind with start position 0 can match only at the beginning, making it a prefix test.
        if (line.rfind(prefix, 0) == 0) {
            counts.push_back(std::stoi(line.substr(prefix.size())));
        }
    }
    // The first eight failures are each logged, then only counts that are powers of two: 40
    // requests give 16 and 32 but not yet 64.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 16, 32}));
    // The handle is formatted from the live session since its value is assigned at run time; the
    // other fields are fixed.
    EXPECT_NE(output.find("KESTROWE_FS_REQUEST_UNSERVED count=1 session=client_session:fs:USER header=0x12340000 "
                          "handle=0x" +
                          WexorNativeGame::LowerHex(fs.FsHandle()) +
                          " pc=0x100040 thread=0 path=\"\" offset=0 length=0 size=0 result=0xd8c047f4 "
                          "reason=unsupported-fs-command request=\"SendSyncRequest:fs:USER\"\n"),
              std::string::npos)
        << output;
    // The summary counts the suppressed failures too, so its total is 40 although ten lines were
    // written.
    EXPECT_NE(output.find("KESTROWE_FS_REQUEST_SUMMARY unserved=40\n"), std::string::npos);
    EXPECT_EQ(fs.Services().RuntimeProfile().fs_unserved_requests, 40u);
}

TEST(FsService, FailureLinesNameThePathTheRequestAskedFor) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    testing::internal::CaptureStderr();
    // The name contains a quote and a backslash, which the log must escape to keep its quoted
    // fields readable. The size -5 is logged unsigned, as 2^64 - 5 = 18446744073709551611.
    fs.CreateFile(archive, Text("q\"uo\\te"), -5);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find(R"( path="char:q\"uo\\te" offset=0 length=18446744073709551611 size=0 result=0xe0e046c1)"
                          R"( reason=create-file-failed request="SendSyncRequest:fs:USER:CreateFile:char:q\"uo\\te")"
                          "\n"),
              std::string::npos)
        << output;
}

}  // namespace
