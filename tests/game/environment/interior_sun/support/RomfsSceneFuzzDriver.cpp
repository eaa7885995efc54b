// The fuzz driver of RomfsSceneFuzzDriver.h.

#include "tests/game/environment/interior_sun/support/RomfsSceneFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "game/environment/interior_sun/FileMemory.h"
#include "game/environment/interior_sun/Romfs.h"
#include "game/environment/rooms/NativeSunHeader.h"

namespace romfs_scene_fuzz {
namespace {

// The image file of this process for one input, removed after it (a fuzzer may end without running the
// destructors of statics).
class ImageFile {
public:
    // The process id keeps parallel fuzzers apart. Inputs within one process share the path, so
    // they must run one after another.
    ImageFile()
        : path_(std::filesystem::temp_directory_path() /
                ("romfs-scene-fuzz-" + std::to_string(::getpid()) + ".romfs")) {}
    ~ImageFile() {
        // The overload with an error code keeps the destructor from throwing, also when the file
        // was never created.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string Check(const std::filesystem::path& path, std::uint64_t imageSize) {
    std::optional<WexorNativeGame::Romfs> romfs;
    try {
        // File system errors derive from std::runtime_error too, so they count as a refusal here.
        romfs.emplace(path);
    } catch (const std::runtime_error&) {
        return "";  // refused, as a malformed image must be
    }
    if (romfs->files.empty() || romfs->files.size() > WexorNativeGame::Romfs::kMaxFiles) {
        return "an index of no or more than 4,096 files";
    }
    for (const auto& [name, file] : romfs->files) {
        // The offset is tested first so that the subtraction cannot wrap. In an image of 100
        // bytes, offset 90 leaves 10, and a size of 20 is reported.
        if (file.path != path || file.offset > imageSize || file.size > imageSize - file.offset) {
            return "an indexed file outside the image: " + name;
        }
        std::vector<std::uint8_t> bytes;
        try {
            bytes = romfs->Read(name);
        } catch (const std::runtime_error&) {
            continue;
        }
        // The size tests come before the magic, so the first four bytes exist when they are looked
        // at.
        if (bytes.size() != file.size || bytes.size() < 144 || bytes.size() > (64u << 20) || bytes[0] != 'Q' ||
            bytes[1] != 'R' || bytes[2] != 'M' || bytes[3] != 1) {
            return "a read that is not a QRM file: " + name;
        }
        WexorNativeGame::FileMemory memory(std::move(bytes));
        // The results are dropped; what counts is that no setup value makes the walk crash or
        // throw.
        for (std::uint32_t setup = 0; setup <= 16; ++setup) {
            (void)WexorNativeGame::ReadNativeSunHeader(16, setup, memory);
        }
    }
    return "";
}

}  // namespace

std::string RunRomfsSceneFuzzInput(const std::uint8_t* data, std::size_t size) {
    // Declared outside the try block, so the file outlives the check and is removed on every
    // return.
    const ImageFile image;
    try {
        {
            // The inner block closes the stream, which flushes the last bytes before the reader
            // opens the same path.
            std::ofstream out(image.Path(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
            if (!out) {
                return "cannot write the image file";
            }
        }
        return Check(image.Path(), size);
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

}  // namespace romfs_scene_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = romfs_scene_fuzz::RunRomfsSceneFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "romfs scene index fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
