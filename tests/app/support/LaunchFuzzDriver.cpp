// The fuzz drivers of LaunchFuzzDriver.h.

#include "tests/app/support/LaunchFuzzDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

#include "game/language/GameLanguageDetection.h"
#include "app/launch/NativeGameLaunchProfile.h"

namespace launch_fuzz {

namespace {

// The input as a file in the temporary folder, removed at scope exit.
class InputFile {
public:
    // The process id in the name keeps parallel fuzzing processes apart. Within one process the
    // same kind reuses the same path, so two objects of one kind must not be alive together;
    // truncation drops the bytes of an earlier input.
    InputFile(const char* kind, const uint8_t* data, size_t size) {
        mPath = std::filesystem::temp_directory_path() /
                (std::string("wexor-") + kind + "-" + std::to_string(getpid()) + ".bin");
        // The stream is local, so it is flushed and closed when the constructor ends, before
        // anyone reads the file through Path.
        std::ofstream out(mPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ~InputFile() {
        // The overload with an error code does not throw when the file cannot be removed, as suits
        // a destructor.
        std::error_code ignored;
        std::filesystem::remove(mPath, ignored);
    }
    // A copy would remove the file while the other object still names it.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

}  // namespace

// An exception derived from std::exception counts as a proper refusal and gives an empty text;
// anything else thrown passes through to the caller.
std::string RunLaunchProfileFuzzInput(const uint8_t* data, size_t size) {
    const InputFile file("profile", data, size);
    try {
        const std::vector<std::string> arguments =
            WexorNativeGame::LoadNativeGameLaunchProfile(file.Path(), std::string("/runtime"));
        if (arguments.empty()) {
            return "a profile without arguments was accepted";
        }
        if (std::find(arguments.begin(), arguments.end(), "--launch-profile") != arguments.end()) {
            return "a nested launch profile was accepted";
        }
    } catch (const std::exception&) {
    }
    return "";
}

// Only std::runtime_error counts as a refusal here, so another type, such as std::out_of_range,
// escapes and shows up as a crash under the fuzzer.
std::string RunGameLanguageFuzzInput(const uint8_t* data, size_t size) {
    const InputFile file("romfs", data, size);
    try {
        const std::vector<WexorNativeGame::GameLanguage> languages =
            WexorNativeGame::DetectGameLanguages(file.Path(), 0, 0);
        std::set<std::string> codes;
        for (const WexorNativeGame::GameLanguage& language : languages) {
            // Code, label and system id must all match the same table row; a right code with a
            // wrong label is not known.
            const bool known =
                std::any_of(WexorNativeGame::kGameLanguageRows.begin(), WexorNativeGame::kGameLanguageRows.end(),
                            [&](const WexorNativeGame::GameLanguageRow& row) {
                                return row.code == language.code && row.label == language.label &&
                                       row.system_id == language.system_id;
                            });
            // The insertion reports false for a code already seen, which catches duplicates in the
            // same test as unknown rows.
            if (!known || !codes.insert(language.code).second) {
                return "a language outside the table or twice: " + language.code;
            }
        }
        if (languages.empty()) {
            return "an empty language list was returned";
        }
    } catch (const std::runtime_error&) {
    }
    return "";
}

}  // namespace launch_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
// The entry point libFuzzer calls for each input; the build's macro picks which of the two checks
// it runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(WEXOR_FUZZ_LAUNCH_PROFILE)
    const std::string broken = launch_fuzz::RunLaunchProfileFuzzInput(data, size);
#else
    const std::string broken = launch_fuzz::RunGameLanguageFuzzInput(data, size);
#endif
    if (!broken.empty()) {
        std::fprintf(stderr, "launch fuzz: %s\n", broken.c_str());
        // Aborting makes libFuzzer treat the broken rule as a crash and keep the input that caused
        // it.
        std::abort();
    }
    return 0;
}
#endif
