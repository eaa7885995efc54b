// The save-data archive keeps a complete save when a writer dies or a replacement fails.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/services/fs/FsSaveArchive.h"
#include "runtime/services/fs/FsSaveFile.h"
#include "tests/services/fs/support/FsTestSession.h"

namespace {

using namespace fs_test;
namespace fs = std::filesystem;

using WexorNativeGame::FsSaveArchive;
using WexorNativeGame::FsSaveChange;

std::shared_ptr<FsSaveArchive> MakeArchive(const fs::path& root) {
    return std::make_shared<FsSaveArchive>(root, std::uint64_t{1} << 30);
}

// A write made durable at once, as a session's write followed by its Flush.
bool WriteNow(FsSaveArchive& archive, const fs::path& host, std::uint64_t offset, std::span<const std::uint8_t> data,
              std::uint64_t* size) {
    const std::shared_ptr<WexorNativeGame::FsSaveFile> file = archive.File(host);
    return file && file->Write(offset, data, size) == FsSaveChange::Ok && file->Commit();
}

// Each write replaces the whole content with one repeated byte, so a torn write shows as a mix.
bool UniformContent(const std::string& bytes, char* value) {
    if (bytes.empty()) {
        return false;
    }
    *value = bytes.front();
    return bytes.find_first_not_of(bytes.front()) == std::string::npos;
}

TEST(FsSaveArchive, AWriterKilledMidWriteLeavesACompleteSave) {
    TemporaryFolder folder;
    const std::shared_ptr<FsSaveArchive> shared_archive = MakeArchive(folder.Path() / "save");
    FsSaveArchive& archive = *shared_archive;
    ASSERT_TRUE(archive.PrepareRoot());
    constexpr std::size_t kSaveSize = 64u << 20;
    ASSERT_EQ(archive.CreateFile("big.sav", kSaveSize), WexorNativeGame::FsSaveResult::Ok);
    const fs::path host = archive.Root() / "big.sav";
    WriteHostFile(host, std::string(kSaveSize, 'A'));

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: announces each round, then rewrites the whole save with the next letter.
        ::close(pipe_fds[0]);
        std::vector<std::uint8_t> content(kSaveSize);
        for (int i = 0;; ++i) {
            const char round = static_cast<char>('B' + i % 25);
            std::fill(content.begin(), content.end(), static_cast<std::uint8_t>(round));
            if (::write(pipe_fds[1], &round, 1) != 1) {
                ::_exit(2);
            }
            std::uint64_t size = 0;
            if (!WriteNow(archive, host, 0, content, &size)) {
                ::_exit(3);
            }
        }
    }
    // The writer never stops by itself; make sure it is gone whatever happens below.
    struct KillOnExit {
        pid_t pid;
        ~KillOnExit() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) {
                ::waitpid(pid, nullptr, 0);
            }
        }
    } guard{child};
    ::close(pipe_fds[1]);
    // Kill it once its third write has visibly begun (the save or its folder changed); the earlier
    // writes gave complete saves.
    char round = 0;
    while (round < 'D' && ::read(pipe_fds[0], &round, 1) == 1) {
    }
    ASSERT_EQ(round, 'D') << "the writer stopped early";
    const int save_fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(save_fd, 0);
    int status = 0;
    bool reaped = false;
    for (;;) {
        char first = 0;
        const bool save_changed = ::pread(save_fd, &first, 1, 0) != 1 || first != 'C';
        const auto entries = std::distance(fs::directory_iterator(archive.Root()), fs::directory_iterator());
        if (save_changed || entries > 1) {
            break;
        }
        if (::waitpid(child, &status, WNOHANG) == child) {
            reaped = true;
            break;
        }
        std::this_thread::yield();
    }
    ::close(save_fd);
    if (!reaped) {
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    guard.pid = 0;
    ::close(pipe_fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed a write: exit status " << WEXITSTATUS(status);

    const std::string content = ReadHostFile(host);
    ASSERT_EQ(content.size(), kSaveSize);
    char value = 0;
    EXPECT_TRUE(UniformContent(content, &value)) << "the save holds a mix of two writes";
    EXPECT_NE(value, 'A');  // the writes before the killed one are complete
    // What the killed writer left is only its temporary file, never a changed save.
    for (const auto& entry : fs::directory_iterator(archive.Root())) {
        if (entry.path().filename() != "big.sav") {
            EXPECT_EQ(entry.path().filename().string().rfind(".wexor-save-", 0), 0u) << entry.path();
        }
    }
}

TEST(FsSaveArchive, AFailedReplacementKeepsTheOldContent) {
    TemporaryFolder folder;
    const std::shared_ptr<FsSaveArchive> shared_archive = MakeArchive(folder.Path() / "save");
    FsSaveArchive& archive = *shared_archive;
    ASSERT_TRUE(archive.PrepareRoot());
    const fs::path host = archive.Root() / "slot.sav";
    WriteHostFile(host, "old content");
    // An offset no file can reach makes the write fail after the copy was started.
    const std::vector<std::uint8_t> data = {1, 2, 3};
    std::uint64_t size = 0;
    EXPECT_FALSE(WriteNow(archive, host, std::uint64_t{1} << 62, data, &size));
    EXPECT_EQ(ReadHostFile(host), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(archive.Root()), fs::directory_iterator()), 1);
}

// The room a change needs follows what the game did to its files without reading them again: a commit
// that grew a save counts at its new size, a deletion frees its room, a save removed behind the archive's
// back frees its room once a change would otherwise be refused, and among hundreds of saves the room is
// what they take, to the byte.
TEST(FsSaveArchive, TheRoomFollowsTheGamesFiles) {
    using WexorNativeGame::FsSaveResult;
    TemporaryFolder folder;
    constexpr std::uint64_t kCapacity = 64 * 1024;
    auto archive = std::make_shared<FsSaveArchive>(folder.Path() / "save", kCapacity);
    ASSERT_TRUE(archive->PrepareRoot());
    ASSERT_EQ(archive->CreateFile("a.sav", 16 * 1024), FsSaveResult::Ok);
    std::uint64_t size = 0;
    const std::vector<std::uint8_t> bytes(40 * 1024, 0x41);
    ASSERT_TRUE(WriteNow(*archive, archive->Root() / "a.sav", 0, bytes, &size));  // grown to 40 KiB, committed
    const struct {
        const char* name;
        const char* file;
        std::uint64_t size;
        FsSaveResult result;
    } steps[] = {
        {"one byte past the room", "b.sav", 24 * 1024 + 1, FsSaveResult::OutOfSpace},
        {"the room exactly", "b.sav", 24 * 1024, FsSaveResult::Ok},
        {"nothing left", "c.sav", 1, FsSaveResult::OutOfSpace},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(archive->CreateFile(step.file, step.size), step.result);
    }
    EXPECT_EQ(archive->DeleteFile("b.sav"), FsSaveResult::Ok);
    EXPECT_EQ(archive->CreateFile("c.sav", 24 * 1024), FsSaveResult::Ok);
    fs::remove(archive->Root() / "a.sav");  // by the user, while the game runs
    EXPECT_EQ(archive->CreateFile("d.sav", 40 * 1024), FsSaveResult::Ok);
    EXPECT_EQ(archive->UsedBytes({}), std::optional<std::uint64_t>(64 * 1024));

    TemporaryFolder many;
    constexpr std::uint64_t kSaves = 300;
    auto crowded = std::make_shared<FsSaveArchive>(many.Path(), kSaves * 16 + 100);
    ASSERT_TRUE(crowded->PrepareRoot());
    for (std::uint64_t k = 0; k < kSaves; ++k) {
        ASSERT_EQ(crowded->CreateFile("save" + std::to_string(k) + ".sav", 16), FsSaveResult::Ok) << k;
    }
    EXPECT_EQ(crowded->CreateFile("last.sav", 101), FsSaveResult::OutOfSpace);
    EXPECT_EQ(crowded->CreateFile("last.sav", 100), FsSaveResult::Ok);
    EXPECT_EQ(crowded->UsedBytes({}), std::optional<std::uint64_t>(kSaves * 16 + 100));
}

// Two archives of one process writing one folder would each keep a working copy of a save, and the later
// commit would drop the other's acknowledged writes: the second is refused while the first lives, by
// whatever path it names the folder; another folder, and the same one once the first is gone, are not.
TEST(FsSaveArchive, ASecondWriterOfAFolderIsRefusedWhileTheFirstLives) {
    TemporaryFolder folder;
    const fs::path root = folder.Path() / "save";
    fs::create_directories(root);
    fs::create_directory_symlink(root, folder.Path() / "link");
    auto first = MakeArchive(root);
    ASSERT_TRUE(first->PrepareRoot());
    EXPECT_TRUE(first->PrepareRoot());  // again by the same archive
    const struct {
        const char* name;
        fs::path root;
        bool prepared;
    } cases[] = {
        {"the same folder", root, false},
        {"the same folder by another spelling", root / "." / ".." / "save", false},
        {"the same folder through a link", folder.Path() / "link", false},
        {"another folder", folder.Path() / "other", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto second = MakeArchive(c.root);
        std::error_code error;
        EXPECT_EQ(second->PrepareRoot(&error), c.prepared);
        EXPECT_EQ(error == std::errc::device_or_resource_busy, !c.prepared) << error.message();
    }
    first.reset();
    auto after = MakeArchive(root);
    EXPECT_TRUE(after->PrepareRoot());
}

}  // namespace
