#pragma once

// An engine context with a resource manager over archives made in a temporary folder, for resource tests.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Vuri {
class ArchiveManager;
class ResourceManager;
}  // namespace Vuri

namespace VuriTest {

// A temporary folder and an engine context whose resource manager serves archives made in it. The
// context is a process-wide singleton: Start replaces any existing one and the destructor removes it.
class ResourceTestEnvironment {
public:
    ResourceTestEnvironment();
    ~ResourceTestEnvironment();
    ResourceTestEnvironment(const ResourceTestEnvironment&) = delete;
    ResourceTestEnvironment& operator=(const ResourceTestEnvironment&) = delete;

    const std::filesystem::path& Root() const { return mRoot; }
    // Root() / relative as a string.
    std::string PathOf(const std::string& relative) const;
    // Writes bytes at Root() / relative, creating folders on the way; returns the full path.
    std::string WriteFile(const std::string& relative, std::string_view bytes) const;
    std::string ReadFile(const std::string& relative) const;

    // Builds a zip at Root() / zipRelative with the `zip` tool from (entry name, bytes) pairs, staged
    // in a scratch folder. Entries ending in '/' become directory entries. Returns the zip's path.
    std::string MakeZip(const std::string& zipRelative,
                        const std::vector<std::pair<std::string, std::string>>& entries) const;

    // Creates a fresh engine context and initialises its resource manager over the given paths.
    std::shared_ptr<Vuri::ResourceManager> Start(const std::vector<std::string>& archivePaths,
                                                 const std::unordered_set<std::uint32_t>& validGameVersions = {},
                                                 std::uint32_t reservedThreadCount = 1);
    std::shared_ptr<Vuri::ResourceManager> Manager() const;
    std::shared_ptr<Vuri::ArchiveManager> Archives() const;

private:
    std::filesystem::path mRoot;
};

// The 64-byte binary resource header followed by the payload.
std::string MakeResource(const char (&type)[5], std::uint32_t version, std::string_view payload,
                         std::uint8_t byteOrder = 0, std::uint8_t custom = 0, std::uint64_t id = 0);

// Runs a shell command; true when it exited with 0.
bool RunCommand(const std::string& command);

}  // namespace VuriTest
