// The data-folder lock across processes: one holder, a killed holder, a missing folder, and whatever a user
// left at the lock file's name.

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/vuri/support/TempDir.h"
#include "vuri/utils/DataFolderLock.h"

namespace {

using vuri_test::TempDir;

// What a second process gets when it asks for the folder: 0 when it took the lock, 1 when it was
// refused with a message naming the folder, 2 otherwise.
int AcquireInAnotherProcess(const TempDir& dir) {
    const pid_t child = fork();
    if (child == 0) {
        std::string error;
        const auto lock = Vuri::DataFolderLock::Acquire(dir.Path(), &error);
        const bool named = error.find("Unable to lock the data folder " + dir.Path().string() +
                                      ": another runtime is already using it (process ") != std::string::npos;
        _exit(lock != nullptr ? 0 : named ? 1 : 2);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(DataFolderLockTest, OneHolderPerFolderAcrossProcesses) {
    TempDir dir;
    std::string error;
    auto lock = Vuri::DataFolderLock::Acquire(dir.Path(), &error);
    ASSERT_NE(lock, nullptr) << error;
    EXPECT_EQ(lock->Folder(), dir.Path());

    EXPECT_EQ(AcquireInAnotherProcess(dir), 1);
    // A second holder in the same process is refused as well.
    EXPECT_EQ(Vuri::DataFolderLock::Acquire(dir.Path(), &error), nullptr);
    EXPECT_NE(error.find("(process " + std::to_string(getpid()) + ")"), std::string::npos) << error;

    lock.reset();
    EXPECT_EQ(AcquireInAnotherProcess(dir), 0);
    EXPECT_NE(Vuri::DataFolderLock::Acquire(dir.Path(), nullptr), nullptr);
}

// A runtime that dies without an orderly exit leaves the lock file, but not the lock.
TEST(DataFolderLockTest, AKilledHolderFreesTheFolder) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const auto lock = Vuri::DataFolderLock::Acquire(dir.Path(), nullptr);
        const char held = lock != nullptr ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 'y');

    std::string error;
    EXPECT_EQ(Vuri::DataFolderLock::Acquire(dir.Path(), &error), nullptr);
    EXPECT_NE(error.find("(process " + std::to_string(holder) + ")"), std::string::npos) << error;

    kill(holder, SIGKILL);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / Vuri::DataFolderLock::kFileName));
    EXPECT_NE(Vuri::DataFolderLock::Acquire(dir.Path(), &error), nullptr) << error;
}

TEST(DataFolderLockTest, MissingFolderIsReportedByName) {
    TempDir dir;
    std::string error;
    EXPECT_EQ(Vuri::DataFolderLock::Acquire(dir.Path() / "missing", &error), nullptr);
    EXPECT_EQ(error.rfind("Unable to lock the data folder " + (dir.Path() / "missing").string() + ": cannot open ", 0),
              0u)
        << error;
}

// Something other than a regular file at "runtime.lock" is the user's: a link is never followed (its
// target keeps its bytes, a dangling one creates nothing), and the start ends with a message naming it.
TEST(DataFolderLockTest, ALinkOrFolderAtTheLockFileIsRefusedByName) {
    struct Row {
        const char* name;
        const char* ending;  // of the message, after the lock file's path
    };
    const Row rows[] = {
        {"link to a user's file", " is a symbolic link; remove it"},
        {"dangling link", " is a symbolic link; remove it"},
        {"folder", " is a folder; remove it"},
        {"fifo", " is not a regular file; remove it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::filesystem::path lockFile = dir.Path() / Vuri::DataFolderLock::kFileName;
        const std::filesystem::path notes = dir.Path() / "notes.txt";
        const std::string name = row.name;
        if (name == "link to a user's file") {
            vuri_test::WriteFile(notes, "the user's notes\n");
            std::filesystem::create_symlink(notes, lockFile);
        } else if (name == "dangling link") {
            std::filesystem::create_symlink(notes, lockFile);
        } else if (name == "folder") {
            std::filesystem::create_directory(lockFile);
        } else {
            ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0);
        }
        std::string error;
        EXPECT_EQ(Vuri::DataFolderLock::Acquire(dir.Path(), &error), nullptr);
        EXPECT_EQ(error,
                  "Unable to lock the data folder " + dir.Path().string() + ": " + lockFile.string() + row.ending);
        if (name == "link to a user's file") {
            EXPECT_EQ(vuri_test::ReadFile(notes), "the user's notes\n");
        } else {
            std::error_code ignored;
            EXPECT_FALSE(std::filesystem::exists(notes, ignored));
        }
    }
}

}  // namespace
