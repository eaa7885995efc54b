#include "frelk/wexor/DlssModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace Frelk::Wexor {

namespace {

constexpr const char* kModuleFile = "libkestrowe_dlss.so";

struct LoadedModule {
    const DlssModuleDescriptor* module = nullptr;
    std::string reason;
};

// Whoever can write the module can run code inside the renderer, so it is loaded only when nobody but
// this process's user (or root) could have changed it: owned by one of them, not writable by its group
// or by others. The file that is opened is the one tested (the test follows a symbolic link as dlopen does).
bool TrustedFile(const std::filesystem::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    const bool owner = status.st_uid == geteuid() || status.st_uid == 0;
    return owner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

LoadedModule Load() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.parent_path().empty()) {
        return {nullptr, "the runtime directory is unknown"};
    }
    const fs::path directory = executable.parent_path();
    fs::path chosen;
    for (const fs::path& candidate : {directory / kModuleFile, directory / "lib" / kModuleFile}) {
        std::error_code statusError;
        if (fs::is_regular_file(candidate, statusError) && !statusError) {
            chosen = candidate;
            break;
        }
    }
    if (chosen.empty()) {
        return {nullptr, "the DLSS module (libkestrowe_dlss.so) is not installed"};
    }
    if (!TrustedFile(chosen)) {
        return {nullptr, "the DLSS module (libkestrowe_dlss.so) is writable by other users"};
    }
    void* library = dlopen(chosen.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (library == nullptr) {
        return {nullptr, "the DLSS module could not be loaded"};
    }
    using Entry = const DlssModuleDescriptor* (*)(std::uint32_t interfaceVersion);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "kestrowe_dlss_module"));
    const DlssModuleDescriptor* module = entry != nullptr ? entry(1) : nullptr;
    if (module == nullptr || module->interfaceVersion != 1) {
        dlclose(library);
        return {nullptr, "the DLSS module does not implement this interface version"};
    }
    return {module, {}};
}

const LoadedModule& Loaded() {
    static const LoadedModule loaded = Load();
    return loaded;
}

}  // namespace

const DlssModuleDescriptor* DlssModule() {
    return Loaded().module;
}

const std::string& DlssModuleUnavailableReason() {
    return Loaded().reason;
}

}  // namespace Frelk::Wexor
