// The first stage of the process entry: from the bundle's launcher to its native program.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/bootstrap/NativeGameBootstrap.h"
#include "platform/AppSupport.h"
#include "platform/ExecutablePath.h"

namespace fs = std::filesystem;

namespace WexorNativeGame {

namespace {

constexpr const char* kBootstrapMarker = "SOLVANE_MAC_BOOTSTRAPPED";
constexpr const char* kLaunchProfileOption = "--launch-profile";

// The working folder and the arguments of the native program.
struct FirstStagePlan {
    fs::path workingFolder;
    std::vector<std::string> arguments;
};

}  // namespace

int RunNativeGameFirstStage(int argc, char** argv) {
    if (std::getenv(kBootstrapMarker) != nullptr) {
        return SolvaneMacNativeMain(argc, argv);
    }

    const std::string executable = wexor::platform::ExecutablePath();
    if (executable.empty()) {
        return 1;
    }
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(executable, error);
    if (error) {
        return 1;
    }
    // Contents/MacOS/<program>: the bundle folder is Contents.
    const fs::path bundle = resolved.parent_path().parent_path();

    // Required for every start, also when nothing below needs it.
    if (std::getenv("HOME") == nullptr) {
        return 1;
    }

    FirstStagePlan plan;
    const std::string support = wexor::platform::ApplicationSupportDirectory();
    const fs::path dataFolder = support.empty() ? fs::path() : fs::path(support) / kNativeGameDataFolderName;
    // The last profile's path, made absolute; empty when the arguments name none.
    fs::path lastAbsolute;
    if (argc <= 1) {
        if (dataFolder.empty()) {
            return 1;
        }
        plan.workingFolder = dataFolder;
        plan.arguments = {kLaunchProfileOption, (plan.workingFolder / kNativeGameDataProfileName).string()};
    } else {
        plan.workingFolder = fs::current_path(error);
        if (error) {
            return 1;
        }
        plan.arguments.assign(argv + 1, argv + argc);
        // Each "--launch-profile" takes the next argument as its path; the last one wins: its path is made
        // absolute and its folder becomes the working one. Earlier pairs keep their paths as given.
        std::size_t lastPath = 0;
        for (std::size_t i = 0; i < plan.arguments.size(); ++i) {
            if (plan.arguments[i] != kLaunchProfileOption) {
                continue;
            }
            if (i + 1 == plan.arguments.size()) {
                std::fputs("Missing launch profile path.\n", stderr);
                return 2;
            }
            lastAbsolute = fs::absolute(plan.arguments[i + 1], error);
            if (error) {
                return 1;
            }
            plan.workingFolder = lastAbsolute.parent_path();
            lastPath = ++i;
        }
        if (lastPath != 0) {
            plan.arguments[lastPath] = lastAbsolute.string();
        }
    }

    // Only the data folder is made here, for the data folder's own profile, which the first-run setup then
    // prepares. A profile anywhere else must already exist, so a folder that does not cannot hold it: the
    // start is refused before anything is created, as the second stage refuses a missing profile.
    const bool namesOtherProfile =
        !lastAbsolute.empty() &&
        (dataFolder.empty() ||
         lastAbsolute.lexically_normal() != (dataFolder / kNativeGameDataProfileName).lexically_normal());
    if (namesOtherProfile && !fs::is_directory(plan.workingFolder, error)) {
        std::fprintf(stderr, "wexor_native_game: launch profile not found: %s\n", lastAbsolute.c_str());
        return 1;
    }
    fs::create_directories(plan.workingFolder, error);
    if (error) {
        return 1;
    }
    fs::current_path(plan.workingFolder, error);
    if (error) {
        return 1;
    }

    // The Vulkan driver description is exported only when the bundle carries one; otherwise the system's
    // own drivers stay in force.
    const fs::path icd = bundle / "Resources/vulkan/icd.d/MoltenVK_icd.json";
    if (fs::is_regular_file(icd, error)) {
        ::setenv("VK_ICD_FILENAMES", icd.c_str(), 1);
    }
    ::setenv("DYLD_LIBRARY_PATH", (bundle / "Frameworks").c_str(), 1);
    ::setenv(kBootstrapMarker, "1", 1);

    const std::string program = (bundle / "MacOS/solvane-native").string();
    std::vector<char*> vector;
    vector.reserve(plan.arguments.size() + 2);
    vector.push_back(const_cast<char*>(program.c_str()));
    for (std::string& argument : plan.arguments) {
        vector.push_back(argument.data());
    }
    vector.push_back(nullptr);
    ::execv(program.c_str(), vector.data());
    std::perror("Could not start Velloru SolVane");
    return 1;
}

}  // namespace WexorNativeGame
