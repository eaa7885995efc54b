// The resource test environment: a temporary folder, an engine context and archive builders.

#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "vuri/Context.h"
#include "vuri/resource/ResourceManager.h"

namespace VuriTest {

namespace {

// Makes one shell word in single quotes. A quote inside the text closes the word, adds an escaped
// quote and reopens it, so a'b becomes 'a'\''b'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Appends the low bytes of value in the chosen order. 0x0102 over 4 bytes gives 02 01 00 00 in
// little-endian and 00 00 01 02 in big-endian.
void Put(std::string& out, std::uint64_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; i++) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

}  // namespace

ResourceTestEnvironment::ResourceTestEnvironment() {
    static std::atomic<int> counter{0};
    // The process id separates test processes running at once, the counter separates environments
    // within one process.
    mRoot = std::filesystem::temp_directory_path() /
            ("vuri-resource-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // A process id can be reused, so leftovers under the same name are cleared first.
    std::filesystem::remove_all(mRoot);
    std::filesystem::create_directories(mRoot);
}

ResourceTestEnvironment::~ResourceTestEnvironment() {
    // The context goes before the folder because its archives may lie below mRoot. This ends the
    // current global context, whichever code created it.
    Vuri::Context::DestroyInstance();
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(mRoot, ignored);
}

std::string ResourceTestEnvironment::PathOf(const std::string& relative) const {
    return (mRoot / relative).string();
}

std::string ResourceTestEnvironment::WriteFile(const std::string& relative, std::string_view bytes) const {
    const std::filesystem::path path = mRoot / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since writing to a failed stream leaves it
    // failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ResourceTestEnvironment::ReadFile(const std::string& relative) const {
    std::ifstream in(mRoot / relative, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Builds the entries as real files in a staging folder, then runs the zip command there so that
// the stored names are relative to it. A name ending in a slash becomes a directory entry and its
// bytes are ignored.
std::string ResourceTestEnvironment::MakeZip(const std::string& zipRelative,
                                             const std::vector<std::pair<std::string, std::string>>& entries) const {
    static std::atomic<int> counter{0};
    const std::filesystem::path staging = mRoot / (".zip-staging-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(staging);
    std::string names;
    for (const auto& [name, bytes] : entries) {
        if (!name.empty() && name.back() == '/') {
            std::filesystem::create_directories(staging / name);
        } else {
            const std::filesystem::path path = staging / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        names += " " + Quote(name);
    }
    const std::filesystem::path zipPath = mRoot / zipRelative;
    std::filesystem::create_directories(zipPath.parent_path());
    // -D would drop directory entries; they are kept so the archive has to skip them itself.
    const bool ok = RunCommand("cd " + Quote(staging.string()) + " && zip -q -X " + Quote(zipPath.string()) + names);
    // Removed before the result is checked, so a failed zip leaves no staging folder behind.
    std::filesystem::remove_all(staging);
    if (!ok) {
        throw std::runtime_error("zip failed for " + zipPath.string());
    }
    return zipPath.string();
}

// Replaces the global context, so a second call in one test starts with a new resource manager.
// Files written below mRoot stay in place between calls.
std::shared_ptr<Vuri::ResourceManager> ResourceTestEnvironment::Start(
    const std::vector<std::string>& archivePaths, const std::unordered_set<std::uint32_t>& validGameVersions,
    std::uint32_t reservedThreadCount) {
    Vuri::Context::DestroyInstance();
    Vuri::Context* context =
        Vuri::Context::CreateUninitializedInstance("resource-tests", "resource-tests", PathOf("settings.json"));
    std::vector<std::string> paths = archivePaths;
    if (paths.empty()) {
        // An empty list would make the context fall back to the application folder.
        std::filesystem::create_directories(mRoot / "empty");
        paths.push_back(PathOf("empty"));
    }
    context->InitResourceManager(paths, validGameVersions, reservedThreadCount, true);
    return context->GetResourceManager();
}

// Looks the context up on each call instead of storing the manager, so the answer follows a later
// Start and is null once no context exists.
std::shared_ptr<Vuri::ResourceManager> ResourceTestEnvironment::Manager() const {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? context->GetResourceManager() : nullptr;
}

std::shared_ptr<Vuri::ArchiveManager> ResourceTestEnvironment::Archives() const {
    const auto manager = Manager();
    return manager != nullptr ? manager->GetArchiveManager() : nullptr;
}

// Lays out a 64-byte header followed by the payload: order byte, custom flag, two zero bytes, type
// at 4, version at 8, id at 12, then zeros. A 7-byte payload thus gives 71 bytes. The array
// parameter admits only four-character literals plus their terminator.
std::string MakeResource(const char (&type)[5], std::uint32_t version, std::string_view payload, std::uint8_t byteOrder,
                         std::uint8_t custom, std::uint64_t id) {
    const bool big = byteOrder != 0;
    std::string out;
    out.push_back(static_cast<char>(byteOrder));
    out.push_back(static_cast<char>(custom));
    out.append(2, '\0');
    // The first character lands in the highest byte, so "NEST" becomes 0x4E455354 and is stored as
    // 54 53 45 4E in little-endian. Casting through uint8_t keeps characters above 0x7F from
    // sign-extending into the other bytes.
    const std::uint32_t code = (static_cast<std::uint32_t>(static_cast<std::uint8_t>(type[0])) << 24) |
                               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(type[1])) << 16) |
                               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(type[2])) << 8) |
                               static_cast<std::uint32_t>(static_cast<std::uint8_t>(type[3]));
    Put(out, code, 4, big);
    Put(out, version, 4, big);
    Put(out, id, 8, big);
    // 20 bytes are written by now, so this adds 44 zeros.
    out.append(64 - out.size(), '\0');
    out.append(payload);
    return out;
}

bool RunCommand(const std::string& command) {
    // The parentheses make the redirection cover the whole command; without them, in a chain such
    // as cd && zip, only the last part would be silenced.
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace VuriTest
