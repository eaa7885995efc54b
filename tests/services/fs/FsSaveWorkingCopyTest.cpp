// Save files worked on through a working copy: changes reach the save only at commit points, a crash
// leaves the previous save, sessions on one file share their changes, the archive's capacity holds,
// holes stay holes and stale temporaries go.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/services/kernel/NativeA32DmrHostConfig.h"
#include "tests/services/fs/support/FsTestSession.h"

namespace {

using namespace fs_test;
namespace fs = std::filesystem;
using WexorNativeGame::NativeA32DmrHostConfig;

// The result for a write, a resize or a file creation that would need more room than the archive
// has.
constexpr std::uint32_t kOutOfSpace = 0xC86044D2;

// Builds the configuration change that points a session at a given folder. The values are captured
// by copy because the returned function outlives the parameters. A capacity of 0 keeps the
// default, which is 128 MiB.
services_harness::ServicesHarness::ConfigEdit SaveFolder(const fs::path& folder, std::uint64_t capacity = 0) {
    return [folder, capacity](NativeA32DmrHostConfig& config) {
        config.save_data_directory = folder;
        if (capacity != 0) {
            config.save_data_capacity = capacity;
        }
    };
}

// Sends an archive commit request with the 64-bit archive handle split into two words, low half
// first. Both descriptors, 0xA and 0xC, carry size 0, so no data passes through the buffer.
// Returns the result word of the reply.
std::uint32_t CommitArchive(FsTestSession& fs, std::uint64_t archive) {
    fs.Send(fs.FsHandle(), {0x080D0144, static_cast<std::uint32_t>(archive), static_cast<std::uint32_t>(archive >> 32),
                            0, 0, 0, 0xA, kBufferAddress, 0xC, kBufferAddress});
    return fs.Reply(2)[1];
}

// Lists everything below the folder, subfolders included, by relative path. The sort is needed
// because directory iteration has no fixed order, and the tests compare whole lists.
std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FsSaveWorkingCopy, ChangesReachTheSaveAtEachCommitPointAndNotBefore) {
    struct Case {
        const char* name;
        // Reaches the commit point (given the services, the archive and the writing session).
        std::function<void(std::unique_ptr<FsTestSession>&, std::uint64_t, std::uint32_t)> commit;
    };
    const std::vector<Case> cases = {
        {"Flush", [](auto& fs, std::uint64_t, std::uint32_t file) { fs->Flush(file); }},
        {"Close", [](auto& fs, std::uint64_t, std::uint32_t file) { fs->Close(file); }},
        {"archive commit", [](auto& fs, std::uint64_t archive, std::uint32_t) { CommitArchive(*fs, archive); }},
        {"orderly exit", [](auto& fs, std::uint64_t, std::uint32_t) { fs.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder and session, so one commit point cannot profit from
        // another.
        TemporaryFolder folder;
        const fs::path host = folder.Path() / "slot.sav";
        WriteHostFile(host, "previous");
        auto fs = std::make_unique<FsTestSession>(SaveFolder(folder.Path()));
        const std::uint64_t archive = fs->OpenArchive();
        const OpenResult writer = fs->OpenFile(archive, Text("slot.sav"), 3);
        // Opened before the write, so the reader has to share the writer's working copy to see the
        // change; reading the host file would still give "previous".
        const OpenResult reader = fs->OpenFile(archive, Text("slot.sav"), 1);
        ASSERT_EQ(writer.result, 0u);
        ASSERT_EQ(reader.result, 0u);

        // Twelve characters from offset 4 replace the end of the 8-byte "previous" and grow the
        // file to 4 + 12 = 16 bytes.
        fs->Write(writer.handle, 4, "IOUS-CHANGED");
        EXPECT_EQ(fs->Reply(3)[1], 0u);
        // The write was acknowledged but no commit point has been reached, so the save on disk
        // must be untouched.
        EXPECT_EQ(ReadHostFile(host), "previous");
        // Every session on the file sees the change at once.
        fs->Read(reader.handle, 0, 16);
        EXPECT_EQ(fs->Reply(3)[2], 16u);
        EXPECT_EQ(fs->GuestBytes(kBufferAddress, 16), "prevIOUS-CHANGED");
        fs->GetSize(reader.handle);
        EXPECT_EQ(fs->Reply(3)[2], 16u);

        c.commit(fs, archive, writer.handle);
        EXPECT_EQ(ReadHostFile(host), "prevIOUS-CHANGED");
        // After a flush or an archive commit both sessions are still open, yet the working copy is
        // already gone: it lasts no longer than the changes it holds.
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"slot.sav"}) << "a temporary stayed behind";
    }
}

TEST(FsSaveWorkingCopy, ACrashBeforeACommitLeavesThePreviousSaveAndTheNextStartSweepsItsTemporary) {
    TemporaryFolder folder;
    const fs::path host = folder.Path() / "slot.sav";
    WriteHostFile(host, "complete save");
    {
        // The block ends this session before the next one starts. Two archives cannot use one
        // folder at the same time, and the second would be refused while this one lives.
        FsTestSession fs(SaveFolder(folder.Path()));
        const std::uint64_t archive = fs.OpenArchive();
        const OpenResult file = fs.OpenFile(archive, Text("slot.sav"), 3);
        ASSERT_EQ(file.result, 0u);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The game writes, then the process dies before any commit point.
            fs.Write(file.handle, 0, "half-written");
            ::_exit(fs.Reply(2)[1] == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadHostFile(host), "complete save");
        // The save plus the temporary made by the child. The parent has written nothing, so it has
        // no working copy of its own.
        EXPECT_EQ(FolderNames(folder.Path()).size(), 2u) << "the dead writer's working copy";
    }
    FsTestSession next(SaveFolder(folder.Path()));
    // Opening the archive does the sweep, which is possible because the process that made the
    // temporary no longer exists.
    next.OpenArchive();
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"slot.sav"});
    EXPECT_EQ(ReadHostFile(host), "complete save");
}

// Two sessions write one file in turns, committing and reopening at their own pace: every write that
// was answered with success is in the save at the end.
TEST(FsSaveWorkingCopy, TwoSessionsOnOneFileLoseNoAcknowledgedWrite) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    std::uint32_t sessions[2] = {fs.OpenFile(archive, Text("shared.sav"), 3).handle,
                                 fs.OpenFile(archive, Text("shared.sav"), 3).handle};
    constexpr int kWrites = 600;
    for (int i = 0; i < kWrites; ++i) {
        std::uint32_t& session = sessions[i % 2];
        // The numbers 1000 to 1599 all have four digits, so write i owns bytes 4 * i to 4 * i + 3
        // and a lost write can be named exactly.
        const std::string value = std::to_string(1000 + i);
        fs.Write(session, 4 * static_cast<std::uint64_t>(i), value);
        ASSERT_EQ(fs.Reply(3)[1], 0u) << "write " << i;
        // Seven is odd, so the flushes fall on both sessions in turn: writes 0, 7, 14 and so on.
        // Each one commits while the other session may hold acknowledged writes too.
        if (i % 7 == 0) {
            fs.Flush(session);
        }
        // This holds for i = 49, 99 and so on up to 599, which are odd, so it is the second
        // session that closes and reopens while the first stays open throughout.
        if (i % 50 == 49) {
            fs.Close(session);
            session = fs.OpenFile(archive, Text("shared.sav"), 3).handle;
        }
    }
    // Closing commits what is still pending, so the host file is complete once both are closed.
    fs.Close(sessions[0]);
    fs.Close(sessions[1]);
    const std::string saved = ReadHostFile(fs.SaveDir() / "shared.sav");
    ASSERT_EQ(saved.size(), 4u * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        ASSERT_EQ(saved.substr(4 * static_cast<std::size_t>(i), 4), std::to_string(1000 + i)) << "write " << i;
    }
}

TEST(FsSaveWorkingCopy, ChangesBeyondTheArchiveCapacityAreRefusedAndChangeNothing) {
    EXPECT_EQ(NativeA32DmrHostConfig{}.save_data_capacity, std::uint64_t{128} << 20);

    constexpr std::uint64_t kCapacity = 64 * 1024;
    TemporaryFolder folder;
    WriteHostFile(folder.Path() / "other.sav", std::string(32 * 1024, 'o'));  // half the archive
    FsTestSession fs(SaveFolder(folder.Path(), kCapacity));
    const std::uint64_t archive = fs.OpenArchive();
    // A save of the game's counts once the game has reached it, as on every start that reads its saves.
    fs.Close(fs.OpenFile(archive, Text("other.sav"), 1).handle);
    const OpenResult file = fs.OpenFile(archive, Text("slot.sav"), 3);
    fs.Write(file.handle, 0, "abc");
    // Puts "abc" in the host file, as the state that every refused change below must leave behind.
    fs.Flush(file.handle);

    struct Refused {
        const char* name;
        std::function<void()> request;
        std::vector<std::uint32_t> reply;
        const char* reason;
    };
    // The room for slot.sav is 32 * 1024 bytes, so one byte at offset 32 * 1024 would make it one
    // byte too large. The 2^40 cases are far beyond the room but still fit a signed 64-bit value,
    // so they are refused for space and not as an overflow.
    const std::vector<Refused> refused = {
        {"a byte at 2^40",
         [&] { fs.Write(file.handle, std::uint64_t{1} << 40, "x"); },
         {0x08030082, kOutOfSpace, 0, (1u << 4) | 0xA, kBufferAddress},
         "out-of-space"},
        {"a byte just past the room",
         [&] { fs.Write(file.handle, 32 * 1024, "x"); },
         {0x08030082, kOutOfSpace, 0, (1u << 4) | 0xA, kBufferAddress},
         "out-of-space"},
        {"a size of 2^40",
         [&] { fs.SetSize(file.handle, std::uint64_t{1} << 40); },
         {0x08050040, kOutOfSpace},
         "out-of-space"},
        {"a size just past the room",
         [&] { fs.SetSize(file.handle, 32 * 1024 + 1); },
         {0x08050040, kOutOfSpace},
         "out-of-space"},
        {"a new file larger than the room",
         [&] { fs.CreateFile(archive, Text("new.sav"), 32 * 1024 + 1); },
         {0x08080040, kOutOfSpace},
         "create-file-failed"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        r.request();
        // The length of the expected reply decides how many words are compared: five for a write,
        // two for a resize or a creation.
        EXPECT_EQ(fs.Reply(r.reply.size()), r.reply);
        EXPECT_TRUE(fs.LastEventName().ends_with(std::string(":Unserved:") + r.reason)) << fs.LastEventName();
        fs.GetSize(file.handle);
        EXPECT_EQ(fs.Reply(3)[2], 3u);
        // Commits after the refusal, so a change that was refused but still got into the working
        // copy would show up in the host file.
        fs.Flush(file.handle);
        EXPECT_EQ(ReadHostFile(folder.Path() / "slot.sav"), "abc");
        EXPECT_FALSE(fs::exists(folder.Path() / "new.sav"));
    }

    // Up to the room exactly is fine, by a write or a new size; shrinking frees room again.
    fs.Write(file.handle, 32 * 1024 - 1, "z");
    EXPECT_EQ(fs.Reply(3)[1], 0u);
    fs.SetSize(file.handle, 32 * 1024);
    EXPECT_EQ(fs.Reply(2)[1], 0u);
    EXPECT_EQ(fs.CreateFile(archive, Text("new.sav"), 1), kOutOfSpace);
    // There is no flush between these steps, so the room is reckoned with the pending size: at 16
    // bytes, slot.sav leaves enough for a new file of 1024.
    fs.SetSize(file.handle, 16);
    EXPECT_EQ(fs.CreateFile(archive, Text("new.sav"), 1024), 0u);
}

// What the game never made takes none of the room: a user's backup larger than the archive, beside the
// saves or in a folder of its own, and our own temporaries and lock. The game's own files do count, and
// the first refused change says which folder is full and by how much, once.
TEST(FsSaveWorkingCopy, OnlyTheGamesFilesTakeTheArchivesRoom) {
    constexpr std::uint64_t kCapacity = 64 * 1024;
    TemporaryFolder folder;
    // At 100 KiB this file alone exceeds the 64 KiB capacity, so if it were counted the first
    // creation below would fail.
    WriteHostFile(folder.Path() / "backup.tar", std::string(100 * 1024, 'b'));
    fs::create_directories(folder.Path() / "old");
    // It has the same name as the game's save but sits in another folder, so counting by file name
    // alone would go wrong here.
    WriteHostFile(folder.Path() / "old" / "slot.sav", std::string(100 * 1024, 'c'));
    WriteHostFile(folder.Path() / "runtime.lock", "123\n");
    FsTestSession fs(SaveFolder(folder.Path(), kCapacity));
    const std::uint64_t archive = fs.OpenArchive();

    EXPECT_EQ(fs.CreateFile(archive, Text("slot.sav"), 16 * 1024), 0u);
    const OpenResult file = fs.OpenFile(archive, Text("slot.sav"), 3);
    // Grows the file from 16 KiB to 40 KiB; after the flush it counts with its new size.
    fs.Write(file.handle, 0, std::string(40 * 1024, 's'));
    EXPECT_EQ(fs.Reply(3)[1], 0u);
    fs.Flush(file.handle);
    EXPECT_EQ(ReadHostFile(folder.Path() / "slot.sav"), std::string(40 * 1024, 's'));

    // The game's 40 KiB leave 24 KiB: one byte more than that is refused, and said once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fs.CreateFile(archive, Text("more.sav"), 24 * 1024 + 1), kOutOfSpace);
    // A second refusal, for a different file and amount. It must not print the folder's report
    // again.
    fs.SetSize(file.handle, kCapacity + 1);
    EXPECT_EQ(fs.Reply(2)[1], kOutOfSpace);
    const std::string said = testing::internal::GetCapturedStderr();
    // The figures follow from the steps above: 40 * 1024 = 40960 bytes taken of 64 * 1024 = 65536,
    // and 24 * 1024 + 1 = 24577 needed by the first refused change.
    const std::string line = "save data folder " + folder.Path().string() +
                             " is full: the game's files take 40960 of its 65536 bytes and a change needs 24577 more; "
                             "the game could not save\n";
    // The service's own request lines come too; the folder's report comes once.
    EXPECT_EQ(said.rfind("save data folder "), said.find("save data folder ")) << said;
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(fs.CreateFile(archive, Text("more.sav"), 24 * 1024), 0u);
}

TEST(FsSaveWorkingCopy, HolesOfASparseSaveStayHoles) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    const OpenResult file = fs.OpenFile(archive, Text("sparse.sav"), 3);
    constexpr std::uint64_t kFar = std::uint64_t{100} << 20;
    // Asks for the space really taken on disk, not the file size; st_blocks counts units of 512
    // bytes. It is measured anew on each call, because a commit may put another file under this
    // name.
    const auto allocated = [&] {
        struct stat info {};
        EXPECT_EQ(::stat((fs.SaveDir() / "sparse.sav").c_str(), &info), 0);
        return static_cast<std::uint64_t>(info.st_blocks) * 512;
    };
    fs.Write(file.handle, kFar, "far");
    fs.Flush(file.handle);
    // Three bytes at 100 MiB need very little space if the hole is kept. Taking 1 MiB or more here
    // means the file system filled it, and then the rest of the test would say nothing about the
    // copying.
    if (allocated() >= (std::uint64_t{1} << 20)) {
        GTEST_SKIP() << "this folder's file system does not keep holes";
    }
    // The next change starts a new working copy from the sparse save.
    fs.Write(file.handle, 0, "near");
    fs.Flush(file.handle);
    // A working copy made by copying every byte would have written the 100 MiB of zeros and filled
    // the hole.
    EXPECT_LT(allocated(), std::uint64_t{1} << 20);
    fs.GetSize(file.handle);
    EXPECT_EQ(fs.Reply(3)[2], static_cast<std::uint32_t>(kFar + 3));
    // Reads the start, the middle of the hole and the far end: a kept hole must still read as
    // zeros, and both writes must have survived the second commit.
    for (const auto& [offset, expected] :
         {std::pair{std::uint64_t{0}, std::string("near")}, std::pair{kFar / 2, std::string(4, '\0')},
          std::pair{kFar, std::string("far")}}) {
        fs.Read(file.handle, offset, static_cast<std::uint32_t>(expected.size()));
        EXPECT_EQ(fs.GuestBytes(kBufferAddress, expected.size()), expected) << offset;
    }
}

TEST(FsSaveWorkingCopy, DeletingAFileDropsItsPendingChanges) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    const OpenResult file = fs.OpenFile(archive, Text("gone.sav"), 3);
    // Left without a flush on purpose, so the deletion meets a working copy with changes in it.
    fs.Write(file.handle, 0, "pending");
    EXPECT_EQ(fs.DeleteFile(archive, Text("gone.sav")), 0u);
    // The session outlives the file, and this request would commit its changes if they were still
    // there.
    fs.Send(file.handle, {0x08090000});  // no commit brings the file back
    EXPECT_FALSE(fs::exists(fs.SaveDir() / "gone.sav"));
    // An empty folder shows that the temporary of the working copy went as well, not just the
    // save.
    EXPECT_TRUE(fs::is_empty(fs.SaveDir()));
}

TEST(FsSaveWorkingCopy, StaleTemporariesGoWhenTheArchiveOpensAndLiveOnesStay) {
    TemporaryFolder folder;
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    // The child has to be reaped. Until then it remains as a zombie, its process number still
    // exists, and its temporaries could pass for those of a live writer.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string dead_pid = std::to_string(dead);
    const std::string own_pid = std::to_string(::getpid());
    fs::create_directories(folder.Path() / "sub");
    // The name without a process number counts as stale and goes. Process 1 exists as long as the
    // system runs, so its file has to stay.
    for (const char* name : {".wexor-save-AbC123", "slot.sav", ".wexor-save-1-keep01"}) {
        WriteHostFile(folder.Path() / name, "x");
    }
    WriteHostFile(folder.Path() / (".wexor-save-" + dead_pid + "-dead01"), "x");
    // The sweep has to reach subfolders too, while the folder itself remains.
    WriteHostFile(folder.Path() / "sub" / (".wexor-save-" + dead_pid + "-dead02"), "x");
    // Carries the number of the running test process, which is alive, so it must survive.
    WriteHostFile(folder.Path() / (".wexor-save-" + own_pid + "-mine01"), "x");

    FsTestSession fs(SaveFolder(folder.Path()));
    fs.OpenArchive();
    std::vector<std::string> expected = {".wexor-save-" + own_pid + "-mine01", ".wexor-save-1-keep01", "slot.sav",
                                         "sub"};
    // The order of the names depends on the digits of the process number, so the expected list is
    // sorted the same way as the listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(folder.Path()), expected);
}

}  // namespace
