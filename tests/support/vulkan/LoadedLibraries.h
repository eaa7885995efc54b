#pragma once
// The loader unloads the driver and the layers with the last instance; leak reports about them would
// then name no module and could not be told apart from ours. Tests note the libraries loaded before
// they create an instance and afterwards keep the new ones loaded for the life of the process, so the
// leak suppressions can name them.
#include <set>
#include <string>

namespace wexor::test::vulkan {

std::set<std::string> LoadedLibraries();
void PinLibrariesLoadedSince(const std::set<std::string>& before);

}  // namespace wexor::test::vulkan
