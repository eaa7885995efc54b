// The shared libraries of the process, and keeping new ones loaded for the leak checker.

#include "tests/support/vulkan/LoadedLibraries.h"

#include <dlfcn.h>
#include <link.h>

namespace wexor::test::vulkan {

std::set<std::string> LoadedLibraries() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            }
            return 0;
        },
        &names);
    return names;
}

void PinLibrariesLoadedSince(const std::set<std::string>& before) {
    for (const std::string& name : LoadedLibraries()) {
        if (before.count(name) == 0) {
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }
}

}  // namespace wexor::test::vulkan
