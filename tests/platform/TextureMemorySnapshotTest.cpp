// The memory figures of the texture budget read from small kernel texts: the keys the budget needs,
// the unit, and files that cannot be read.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/TextureMemorySnapshot.h"

namespace {

namespace fs = std::filesystem;
using SolvaneFrontend::ParseKernelKilobytes;
using SolvaneFrontend::ReadTextureMemorySnapshot;
using SolvaneFrontend::TextureMemorySnapshot;
using SolvaneFrontend::TextureMemorySources;

// Feeds small texts in the form of the kernel's memory files to the parser and to the snapshot
// reader, then reads the real machine once. The temporary folder holds the texts, and its Write
// returns the path that is handed on as a source. Sources that cannot be read are made from a
// missing name and from the folder itself.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "wexor-memory-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path Write(const std::string& name, const std::string& text) const {
        const fs::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// An empty optional in `bytes` means the text must yield no figure, which is different from a
// figure of 0.
struct ParseCase {
    const char* text;
    const char* key;
    std::optional<std::uint64_t> bytes;
};

TEST(TextureMemorySnapshotTest, KernelLinesGiveBytesOnlyForTheExactKeyWithKilobytes) {
    const ParseCase cases[] = {
        {"MemTotal:  2048 kB\nMemFree: 100 kB\nMemAvailable:  153600 kB\n", "MemAvailable", 153600ull * 1024},
        {"VmPeak:\t  9000 kB\nVmRSS:\t    512 kB\n", "VmRSS", 512ull * 1024},
        {"MemAvailable: 7 kB\r\n", "MemAvailable", 7ull * 1024},
        {"MemAvailableX: 7 kB\n", "MemAvailable", std::nullopt},  // a longer key is another key
        {"XMemAvailable: 7 kB\n", "MemAvailable", std::nullopt},
        {"MemAvailable: 7 MB\n", "MemAvailable", std::nullopt},
        {"MemAvailable: 7\n", "MemAvailable", std::nullopt},
        {"MemAvailable: kB\n", "MemAvailable", std::nullopt},
        {"MemAvailable: -7 kB\n", "MemAvailable", std::nullopt},
        {"MemAvailable: 18014398509481984 kB\n", "MemAvailable", std::nullopt},  // bytes above 2^64
        {"MemFree: 100 kB\n", "MemAvailable", std::nullopt},
        {"", "VmRSS", std::nullopt},
    };
    // The overflow row sits on the boundary: 18014398509481984 is 2^54, and times 1024 that is
    // 2^64, one more than 64 bits can hold, so the parser must refuse it and not wrap to 0.
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseKernelKilobytes(c.text, c.key), c.bytes) << c.text;
    }
}

TEST(TextureMemorySnapshotTest, ReadsTheFiguresAndKeepsTheUnknownValuesOfUnreadableFiles) {
    const Folder folder;
    const fs::path meminfo = folder.Write("meminfo", "MemTotal: 4096 kB\nMemAvailable: 150 kB\n");
    const fs::path status = folder.Write("status", "Name: runtime\nVmRSS: 50 kB\n");
    const fs::path missing = folder.Path() / "missing";

    const TextureMemorySnapshot read = ReadTextureMemorySnapshot(TextureMemorySources{1u << 30, meminfo, status});
    // The physical size is passed in with the sources and comes back unchanged; the 4096 kB of
    // MemTotal in the text do not replace it.
    EXPECT_EQ(read.physicalBytes, 1u << 30);
    EXPECT_EQ(read.availableBytes, 150u * 1024);
    EXPECT_EQ(read.footprintBytes, 50u * 1024);
    // Budgetable memory is what is available plus what the process already occupies: 150 kB + 50
    // kB = 200 kB.
    EXPECT_EQ(read.budgetableBytes, 200u * 1024);

    // Unknown available memory is all ones: the budgetable sum saturates instead of wrapping.
    const TextureMemorySnapshot unread = ReadTextureMemorySnapshot(TextureMemorySources{0, missing, status});
    EXPECT_EQ(unread.physicalBytes, 0u);
    EXPECT_EQ(unread.availableBytes, TextureMemorySnapshot::kUnknownAvailable);
    // The status file is readable here, so 50 kB are added to the all-ones value; a wrapping sum
    // would come out as 51199 bytes.
    EXPECT_EQ(unread.budgetableBytes, TextureMemorySnapshot::kUnknownAvailable);

    const TextureMemorySnapshot noStatus =
        ReadTextureMemorySnapshot(TextureMemorySources{1u << 30, meminfo, folder.Path()});  // a directory
    // An unreadable footprint counts as 0, so the budgetable figure falls back to the available
    // 150 kB alone.
    EXPECT_EQ(noStatus.footprintBytes, 0u);
    EXPECT_EQ(noStatus.budgetableBytes, 150u * 1024);
}

TEST(TextureMemorySnapshotTest, ThisMachineReportsItsMemory) {
    const TextureMemorySnapshot snapshot = ReadTextureMemorySnapshot();
    EXPECT_GT(snapshot.physicalBytes, 0u);
    // An unreadable status file would give 0, so this also shows that the default source was found
    // and parsed.
    EXPECT_GT(snapshot.footprintBytes, 0u);
    // The all-ones value for unknown memory would exceed any real physical size, so this bound
    // catches a failed read as well.
    EXPECT_LE(snapshot.availableBytes, snapshot.physicalBytes);
}

}  // namespace
