// The placement file loader's properties over arbitrary bytes.

#include "tests/frelk/wexor/grass/cache/support/GrassPlacementFileFuzzDriver.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "frelk/wexor/grass/cache/grass_persistent_placement_cache.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementComparison.h"

namespace Frelk::Wexor {
namespace {

struct Folder {
    std::filesystem::path path;
    // On failure the path stays empty, which the caller checks before it writes anything.
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "grass-placement-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string RunGrassPlacementFileFuzzInput(const std::uint8_t* data, std::size_t size) {
    // The key is the one the bytes name, so that a file with a whole header reaches the arrays.
    GrassPlacementDiskKey key;
    // The key's two halves are read from bytes 16 to 23 and 24 to 31, copied because the input may
    // not be aligned. Shorter input keeps the default key.
    if (size >= 32) {
        std::memcpy(&key.first, data + 16, 8);
        std::memcpy(&key.second, data + 24, 8);
    }
    Folder input;
    // A second folder makes sure that the later Load reads the file written by Store and not the
    // input.
    Folder output;
    if (input.path.empty() || output.path.empty()) {
        return "no scratch folder";
    }
    const GrassPersistentPlacementCache from{input.path, 1ull << 30, 128};
    // The temporary stream closes at the end of this statement, so all bytes are in the file
    // before Load opens it. Empty input still creates a file, which must then be rejected.
    std::ofstream(from.Path(key), std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    bool rejected = false;
    const std::shared_ptr<GrassWorldPlacement> loaded = from.Load(key, &rejected);
    // Since the file exists, a null result has to come with the rejected flag. A rejection is a
    // valid outcome and ends the check.
    if (!loaded) {
        return rejected ? std::string{} : "an existing file was neither used nor rejected";
    }
    if (rejected) {
        return "a used file was reported rejected";
    }
    if (!Validate(*loaded)) {
        return "a loaded placement fails the structural check";
    }
    const GrassPersistentPlacementCache to{output.path, 1ull << 30, 128};
    if (!to.Store(key, *loaded)) {
        return "a loaded placement does not store";
    }
    // No flag is needed here, because any failure to load a file just stored breaks the property.
    const std::shared_ptr<GrassWorldPlacement> again = to.Load(key, nullptr);
    // The comparison covers the arrays and mid-range figures but leaves out the world, version and
    // frame stamps.
    if (!again || !GrassPlacementFileFixtures::SameContent(*loaded, *again)) {
        return "the stored placement loads to other arrays";
    }
    return {};
}

}  // namespace Frelk::Wexor

#ifdef WEXOR_LIBFUZZER_ENTRY
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The macro holds the name of the property function, so defining it both switches this entry
    // on and selects what runs.
    const std::string violation = Frelk::Wexor::WEXOR_LIBFUZZER_ENTRY(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "placement file property broken: %s\n", violation.c_str());
        // Aborting is how libFuzzer learns of a failure, and it then keeps the input that caused
        // it.
        std::abort();
    }
    return 0;
}
#endif
