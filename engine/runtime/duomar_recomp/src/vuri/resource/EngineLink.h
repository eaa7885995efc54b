#pragma once

// How the resource layer reaches the engine context without including it everywhere.

#include <memory>

namespace Vuri {

class ArchiveManager;
class ResourceLoader;
class ResourceManager;

// The resource services of the running engine context, or empty pointers when there is no
// context or it has no resource manager yet. Archives and the loader reach their neighbours
// through these.
std::shared_ptr<ResourceManager> ContextResourceManager();
std::shared_ptr<ArchiveManager> ContextArchiveManager();
std::shared_ptr<ResourceLoader> ContextResourceLoader();

}  // namespace Vuri
