// The interior-sun tool's command line.

#include "game/environment/InteriorSunTool.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/environment/interior_sun/InteriorSunPrebuild.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace WexorNativeGame {
namespace {

constexpr const char* kUsage =
    "usage: --prebuild-interior-sun --romfs PATH --renderer-cache-directory PATH --manifest PATH "
    "[--mask-table PATH] [--export-mask-table PATH]";

// Indexes both kOptionNames and OptionValues, so the names below must stay in this order.
// kOptionCount comes last, so it is the array size and also the result for a name that matches
// nothing.
enum Option : std::size_t { kRomfs, kCacheDirectory, kManifest, kMaskTable, kExportMaskTable, kOptionCount };

constexpr std::array<std::string_view, kOptionCount> kOptionNames = {
    "--romfs", "--renderer-cache-directory", "--manifest", "--mask-table", "--export-mask-table"};

using OptionValues = std::array<std::string, kOptionCount>;

OptionValues ParseOptions(int argc, char** argv) {
    if (argc < 3) {
        throw std::runtime_error(kUsage);
    }
    OptionValues values;
    // Entries 0 and 1 are the program and the mode, so pairs begin at 2. With "--romfs A
    // --manifest" after them argc is 5: the pair at 2 is stored, then at 4 the value would be
    // entry 5, and the call throws.
    for (int at = 2; at < argc; at += 2) {
        if (at + 1 >= argc) {
            throw std::runtime_error("missing interior-sun tool argument");
        }
        const std::string_view name = argv[at];
        std::size_t option = 0;
        // The bound is tested first, so kOptionNames is not read past its end.
        while (option < kOptionCount && kOptionNames[option] != name) {
            ++option;
        }
        // An empty value counts as not given, so a later pair may still set it.
        if (option == kOptionCount || !values[option].empty()) {
            throw std::runtime_error("unknown or repeated interior-sun tool argument");
        }
        values[option] = argv[at + 1];
    }
    // Only these three are required; either mask table path may stay empty and is passed on that
    // way.
    if (values[kRomfs].empty() || values[kCacheDirectory].empty() || values[kManifest].empty()) {
        throw std::runtime_error(kUsage);
    }
    return values;
}

}  // namespace

int InteriorSunToolMain(int argc, char** argv) {
    const OptionValues values = ParseOptions(argc, argv);
    const nlohmann::json manifest =
        PrebuildInteriorSun(values[kRomfs], values[kCacheDirectory], values[kMaskTable], values[kExportMaskTable]);
    const std::string text = manifest.dump(2, ' ', false) + "\n";
    // A failed write comes back as a result, and ignoring it would return 0 with no manifest
    // written.
    if (!Vuri::WriteFileAtomically(values[kManifest], text, Vuri::ProcessTemporaryName).Succeeded()) {
        throw std::runtime_error("cannot write interior-sun manifest");
    }
    return 0;
}

}  // namespace WexorNativeGame
