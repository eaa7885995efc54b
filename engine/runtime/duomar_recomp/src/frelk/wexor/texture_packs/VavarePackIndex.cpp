/*
 * Finds a texture pack on disk and maps texture hashes to its replacement files. Resolving the
 * configuration gives the load and dump folders, scanning lists the files below the load folder in
 * sorted order, and indexing joins those files with the hashes from pack.json and from file names.
 * Aliases then add further hashes for textures already indexed. Preparing the dump folder is a
 * separate path, which settles the hash mode and writes a default pack.json.
 */
#include "frelk/wexor/texture_packs/VavarePackIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "frelk/wexor/texture_packs/VavarePackState.h"
#include "frelk/wexor/texture_packs/VavareTextureDump.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"

namespace Wexor::Renderer {
namespace {

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so it cannot replace a folder with an empty path.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// The whole text as an unsigned hexadecimal number (leading blanks and "0x" allowed); a sign is refused,
// since the C conversion would turn "-1" into all ones.
std::optional<std::uint64_t> WholeHex(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos || text[first] == '-' || text[first] == '+') {
        return std::nullopt;
    }
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // error would look like a failure.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    // Without digits strtoull sets end back to the start of the text: "zz" fails the second test,
    // and "  zz" the third, as end then points at a blank. "0x1F" gives 31, while "1F " is refused
    // for its trailing blank.
    if (errno != 0 || end == text.c_str() + first || *end != '\0') {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Changes ASCII letters only, whatever the locale, so the bytes of other characters in a name
    // stay as they are.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension;
}

// Must lower names exactly as the pack.json reader does, because the result is looked up among the
// keys that reader stored.
std::string LowerFileName(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return name;
}

// The lexically normal form without a trailing separator, so that "p/x/.." and "p" name one folder.
std::filesystem::path Normal(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    // "p/" has an empty file name and becomes "p"; a bare root such as "/" has no relative part
    // and stays.
    if (normal.has_relative_path() && normal.filename().empty()) {
        normal = normal.parent_path();
    }
    return normal;
}

bool Inside(const std::filesystem::path& root, const std::filesystem::path& candidate) {
    // Compares whole path components, so "/pack2/a" is not inside "/pack". Both paths must already
    // be resolved, since ".." is not interpreted here.
    const auto mismatch = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
    return mismatch.first == root.end();
}

}  // namespace

VavareResolvedConfiguration ResolveVavareTexturePackConfiguration(VavareTexturePackConfiguration configuration) {
    // A configured user directory wins over the environment, while for the load folder, the dump
    // folder and the title the environment wins over the configuration.
    if (configuration.userDirectory.empty()) {
        if (const auto user = Environment("WEXOR_VAVARE_USER_DIRECTORY")) {
            configuration.userDirectory = *user;
        } else if (const auto data = Environment("XDG_DATA_HOME")) {
            configuration.userDirectory = std::filesystem::path(*data) / "vavare";
        } else if (const auto home = Environment("HOME")) {
            configuration.userDirectory = std::filesystem::path(*home) / ".local/share/vavare";
        } else {
            std::error_code code;
            std::filesystem::path current = std::filesystem::current_path(code);
            if (code || current.empty()) {
                current = ".";
            }
            configuration.userDirectory = current / "Vavare";
        }
    }
    configuration.userDirectory = Normal(configuration.userDirectory);
    if (const auto load = Environment("WEXOR_VAVARE_LOAD_DIRECTORY")) {
        configuration.loadDirectory = *load;
    }
    if (const auto dump = Environment("WEXOR_VAVARE_DUMP_DIRECTORY")) {
        configuration.dumpDirectory = *dump;
    }
    if (!configuration.loadDirectory.empty()) {
        configuration.loadDirectory = Normal(configuration.loadDirectory);
    }
    if (!configuration.dumpDirectory.empty()) {
        configuration.dumpDirectory = Normal(configuration.dumpDirectory);
    }
    if (const auto title = Environment("WEXOR_VAVARE_TITLE_ID")) {
        // Text that is not a whole hexadecimal number leaves the configured title in place.
        if (const auto value = WholeHex(*title)) {
            configuration.titleId = *value;
        }
    }
    VavareResolvedConfiguration resolved;
    const std::string titleFolder = Hex16(configuration.titleId);
    resolved.loadPath = !configuration.loadDirectory.empty()
                            ? configuration.loadDirectory
                            : configuration.userDirectory / "load" / "textures" / titleFolder;
    resolved.dumpPath = !configuration.dumpDirectory.empty()
                            ? configuration.dumpDirectory
                            : configuration.userDirectory / "dump" / "textures" / titleFolder;
    // Moved last, because both paths above are still built from its fields.
    resolved.configuration = std::move(configuration);
    return resolved;
}

std::vector<std::filesystem::path> ScanVavarePack(const std::filesystem::path& loadDirectory) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(loadDirectory, code);
    // A folder that does not exist is no error and gives an empty list; other failures, such as a
    // denied access, throw.
    if (code && code != std::errc::no_such_file_or_directory && code != std::errc::not_a_directory) {
        throw std::runtime_error("unable to inspect Vavare texture pack: " + code.message());
    }
    std::vector<std::filesystem::path> files;
    if (code || !std::filesystem::exists(status)) {
        return files;
    }
    // File links count only when they stay in the pack: a pack must not make the worker read elsewhere.
    std::filesystem::path root = std::filesystem::weakly_canonical(loadDirectory, code);
    if (code) {
        throw std::runtime_error("unable to inspect Vavare texture pack: " + code.message());
    }
    // Links to directories are not entered, since the option to follow them is not set, so a link
    // cycle cannot keep the walk going.
    std::filesystem::recursive_directory_iterator walk(
        loadDirectory, std::filesystem::directory_options::skip_permission_denied, code);
    const auto fail = [](const std::error_code& error) {
        throw std::runtime_error("unable to scan Vavare texture pack: " + error.message());
    };
    if (code) {
        fail(code);
    }
    for (; walk != std::filesystem::recursive_directory_iterator(); walk.increment(code)) {
        if (code) {
            fail(code);
        }
        const std::filesystem::directory_entry& entry = *walk;
        std::error_code typeCode;
        // Asked separately, because is_regular_file follows links and would not tell a link from a
        // plain file.
        const bool link = entry.is_symlink(typeCode);
        if (!entry.is_regular_file(typeCode)) {
            continue;
        }
        if (link) {
            std::error_code realCode;
            const std::filesystem::path real = std::filesystem::canonical(entry.path(), realCode);
            // A link that cannot be resolved, or that leads out of the pack, is passed over
            // without failing the scan.
            if (realCode || !Inside(root, real)) {
                continue;
            }
        }
        // Tested before adding, so exactly kVavarePackMaxFiles files still pass. Each regular file
        // counts, whether it is a texture or not.
        if (files.size() == kVavarePackMaxFiles) {
            throw std::runtime_error("unable to scan Vavare texture pack: more than 1000000 files");
        }
        files.push_back(entry.path());
    }
    // A failed increment also turns the iterator into the end iterator, so the loop stops before
    // its own check and the error is reported here.
    if (code) {
        fail(code);
    }
    // Directory order varies between systems. BuildVavareTextureIndex keeps the first file for a
    // hash, so sorting makes the winner predictable.
    std::sort(files.begin(), files.end());
    return files;
}

VavareTextureIndex BuildVavareTextureIndex(const std::vector<std::filesystem::path>& files, const PackState& pack) {
    VavareTextureIndex index;
    for (const std::filesystem::path& file : files) {
        const std::string extension = LowerExtension(file);
        if (extension != ".png" && extension != ".dds" && extension != ".ktx") {
            continue;
        }
        if (IsVavarePbrSidecar(file)) {
            continue;
        }
        std::vector<std::uint64_t> hashes;
        // Looked up by file name alone, so an entry in pack.json applies to files of that name in
        // any folder of the pack.
        if (const auto listed = pack.fileHashes.find(LowerFileName(file)); listed != pack.fileHashes.end()) {
            hashes = listed->second;
        }
        if (const auto named = ParseVavareTextureFilenameHash(file)) {
            // The hash in the name is added to the listed ones, not put in their place: listed A
            // and B with a name giving C yields A, B and C, and a name giving B changes nothing.
            if (std::find(hashes.begin(), hashes.end(), *named) == hashes.end()) {
                hashes.push_back(*named);
            }
        }
        if (hashes.empty()) {
            continue;
        }
        if (extension != ".png") {
            // Counts files, not hashes, and leaves them out of the map; only PNG files become
            // textures.
            ++index.compressedCount;
            continue;
        }
        for (const std::uint64_t hash : hashes) {
            // The first file for a hash stays: with "a/x.png" and "b/x.png" under one hash, the
            // one in "a" is used.
            index.textures.try_emplace(hash, IndexedTexture{file, pack.flipPngFiles});
        }
    }
    return index;
}

void ApplyVavareTextureHashAliases(std::unordered_map<std::uint64_t, IndexedTexture>& textures,
                                   const std::vector<TextureHashAlias>& aliases, bool useNewHash) {
    // Lookups go to the state before any alias was applied, so aliases do not chain. If only 1 is
    // indexed, an alias from 1 to 2 adds 2, but one from 2 to 3 adds nothing.
    const std::unordered_map<std::uint64_t, IndexedTexture> snapshot = textures;
    for (const TextureHashAlias& alias : aliases) {
        if (alias.modern != useNewHash || alias.native == 0 || alias.original == 0) {
            continue;
        }
        const auto original = snapshot.find(alias.original);
        if (original != snapshot.end()) {
            // A texture indexed directly under the native hash keeps its place; the alias only
            // fills a gap.
            textures.try_emplace(alias.native, original->second);
        }
    }
}

bool PrepareVavareDumpDirectory(const std::filesystem::path& dumpDirectory) {
    std::string error;
    const PackState existing = ReadPackState(dumpDirectory / "pack.json", &error);
    // Stops before anything is created, so a broken pack.json is neither replaced nor dumped
    // beside in a guessed hash mode.
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    // A fresh folder starts with the new hash. hasPackJson has to be asked first, because a
    // missing file reads as the legacy state, where useNewHash is false.
    const bool newHash = !existing.hasPackJson || existing.useNewHash;
    std::error_code code;
    std::filesystem::create_directories(dumpDirectory, code);
    if (code) {
        throw std::runtime_error("unable to create Vavare dump directory: " + code.message());
    }
    WriteDefaultVavarePackJson(dumpDirectory / "pack.json", newHash);
    RemoveStaleVavareDumpTemporaries(dumpDirectory);
    return newHash;
}

}  // namespace Wexor::Renderer
