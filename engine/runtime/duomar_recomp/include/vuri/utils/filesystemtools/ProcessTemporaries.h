#pragma once
// The temporaries ProcessTemporaryName gives ("<target>.tmp.<pid>.<n>") once their writer is gone: a writer
// killed between creating its temporary and renaming it over the target leaves it for good, hidden from
// whatever lists the targets. The owner of a folder sweeps them when it starts.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace Vuri {

// The writer's process id when `name` is "<target>.tmp.<pid>.<n>", with the target's name in `target`.
std::optional<long long> ProcessTemporaryWriter(std::string_view name, std::string_view* target = nullptr);

// Removes from `folder` itself (nothing below it) the regular files, never links, named as temporaries of
// a target `ours` accepts whose writer is neither this process nor a running one. Each removal is one log
// line; returns how many went.
std::size_t RemoveStaleProcessTemporaries(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view target)>& ours);

}  // namespace Vuri
