#include "frelk/wexor/effects/PluginModuleLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Frelk::Wexor {

namespace {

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

std::string Named(const PluginModuleName& name, const char* what) {
    return std::string("the ") + name.displayName + " module " + what;
}

}  // namespace

LoadedPluginModule LoadPluginModule(const PluginModuleName& name, const std::string& executablePath) {
    namespace fs = std::filesystem;
    const fs::path executable(executablePath);
    // A relative directory would be resolved against the working directory, which anyone may choose.
    if (executablePath.empty() || !executable.is_absolute() || executable.parent_path().empty()) {
        return {nullptr, "the runtime directory is unknown"};
    }
    const fs::path directory = executable.parent_path();
    fs::path chosen;
    for (const fs::path& candidate : {directory / name.fileName, directory / "lib" / name.fileName}) {
        std::error_code statusError;
        if (fs::is_regular_file(candidate, statusError) && !statusError) {
            chosen = candidate;
            break;
        }
    }
    const std::string file = std::string("(") + name.fileName + ")";
    if (chosen.empty()) {
        return {nullptr, Named(name, (file + " is not installed").c_str())};
    }
    if (!TrustedFile(chosen)) {
        return {nullptr, Named(name, (file + " is writable by other users").c_str())};
    }
    void* library = dlopen(chosen.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (library == nullptr) {
        return {nullptr, Named(name, "could not be loaded")};
    }
    using Entry = const void* (*)(std::uint32_t interfaceVersion);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, name.entryPoint));
    const void* table = entry != nullptr ? entry(1) : nullptr;
    std::uint32_t version = 0;
    if (table != nullptr) {
        std::memcpy(&version, table, sizeof(version));
    }
    if (version != 1) {
        dlclose(library);
        return {nullptr, Named(name, "does not implement this interface version")};
    }
    return {table, {}};
}

}  // namespace Frelk::Wexor
