// The no-replace rename: a free name takes the file, an existing one is never replaced.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/NoReplaceRename.h"

namespace {

namespace fs = std::filesystem;

// Runs the rename in a fresh temporary folder against a taken name, a free name and a missing
// source, and checks both the returned result and what the files hold afterwards. The folder is
// created by the constructor and removed with its content by the destructor, so each test leaves
// nothing for the next.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "wexor-rename-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
        // buffer, not a literal.
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

void Write(const fs::path& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text can be read back at once.
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

TEST(NoReplaceRename, MovesToAFreeNameAndRefusesATakenOne) {
    Folder folder;
    const fs::path from = folder.Path() / "new";
    const fs::path free_name = folder.Path() / "free";
    const fs::path taken = folder.Path() / "taken";
    Write(from, "new content");
    Write(taken, "old content");

    std::error_code error;
    EXPECT_FALSE(wexor::platform::RenameNoReplace(from, taken, error));
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(Read(taken), "old content");
    // A refused rename must leave the source in place too, and the next step still needs it.
    EXPECT_EQ(Read(from), "new content");

    EXPECT_TRUE(wexor::platform::RenameNoReplace(from, free_name, error)) << error.message();
    // The same error object still holds file_exists from the refusal above, so success has to
    // clear it.
    EXPECT_FALSE(error);
    EXPECT_EQ(Read(free_name), "new content");
    EXPECT_FALSE(fs::exists(from));

    EXPECT_FALSE(wexor::platform::RenameNoReplace(folder.Path() / "missing", folder.Path() / "other", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
