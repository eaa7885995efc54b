/*
 * Reads the options and file hashes of a pack.json and writes a default one where none exists.
 * ReadPackState loads the text under a size limit and hands it to ParsePackState, which turns
 * exceptions into an error text plus the legacy state. A missing file gives the same state without
 * an error text, and that is how callers tell the two cases apart. Writing goes through a
 * temporary file and never replaces what is already there.
 */
#include "frelk/wexor/texture_packs/VavarePackState.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "vuri/resource/BoundedJson.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace Wexor::Renderer {
namespace {

std::string LowerFileName(const std::string& text) {
    // Drops the folder part: "Sub/Wall.PNG" becomes "wall.png", so equal names from different
    // folders share one key.
    std::string name = std::filesystem::path(text).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return name;
}

void CopyBoolean(const nlohmann::json& options, const char* key, bool& field) {
    const auto found = options.find(key);
    // A missing option or one of another type, such as the number 1, keeps the value the field
    // already has.
    if (found != options.end() && found->is_boolean()) {
        field = found->get<bool>();
    }
}

PackState ParseOrThrow(std::string_view text) {
    const nlohmann::json root = Vuri::ParseBoundedJson(text, false);
    if (!root.is_object()) {
        throw std::runtime_error("pack.json root is not an object");
    }
    PackState state;
    // Set only once the root is known to be an object; the dump preparation uses it to tell an
    // existing pack.json from none.
    state.hasPackJson = true;
    const auto options = root.find("options");
    if (options != root.end() && options->is_object()) {
        CopyBoolean(*options, "skip_mipmap", state.skipMipmap);
        CopyBoolean(*options, "flip_png_files", state.flipPngFiles);
        CopyBoolean(*options, "use_new_hash", state.useNewHash);
    }
    const auto textures = root.find("textures");
    if (textures == root.end() || !textures->is_object()) {
        // A pack without a texture table is valid; its files can still be matched by the hashes in
        // their names.
        return state;
    }
    for (const auto& [name, value] : textures->items()) {
        // A name that is no number at all, or too large, fails the whole read; one with trailing text
        // is skipped.
        std::size_t consumed = 0;
        // The key is read as hexadecimal. "12ab" is used up whole and counts, "12ab_x" stops after
        // four of six characters, and "zz" throws, which ParsePackState catches.
        const std::uint64_t hash = std::stoull(name, &consumed, 16);
        if (consumed != name.size()) {
            continue;
        }
        const auto add = [&](const nlohmann::json& file) {
            if (!file.is_string()) {
                return;
            }
            const std::string lower = LowerFileName(file.get<std::string>());
            if (!lower.empty()) {
                // Hashes gather per file: with "0a" for "Wall.png" and "0b" for "wall.png" and
                // "x.png", the first file gets 0xa and 0xb, the second 0xb.
                state.fileHashes[lower].push_back(hash);
            }
        };
        if (value.is_array()) {
            for (const nlohmann::json& file : value) {
                add(file);
            }
        } else {
            add(value);
        }
    }
    return state;
}

}  // namespace

PackState LegacyPackState() {
    // The fields not set here keep the defaults of PackState, just as options absent from a
    // pack.json do.
    PackState state;
    state.skipMipmap = true;
    state.useNewHash = false;
    return state;
}

// error must not be null, as it is written on failure. It is left alone on success, so the caller
// should pass an empty string and test it afterwards.
PackState ParsePackState(std::string_view text, const std::filesystem::path& path, std::string* error) {
    try {
        return ParseOrThrow(text);
    } catch (const std::exception& failure) {
        *error = "unable to parse " + path.string() + ": " + failure.what();
        return LegacyPackState();
    }
}

PackState ReadPackState(const std::filesystem::path& path, std::string* error) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    // A path whose status cannot be read is treated like a missing file, with no error text.
    if (code || !std::filesystem::exists(status)) {
        return LegacyPackState();
    }
    std::string text;
    try {
        // Opened at the end so that tellg gives the size; the seek to 0 below is needed before
        // reading.
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        if (!std::filesystem::is_regular_file(status) || !file) {
            throw std::runtime_error("unable to open pack.json");
        }
        const std::streamoff size = file.tellg();
        if (size < 0) {
            throw std::runtime_error("unable to open pack.json");
        }
        // Checked before the resize, so an oversized file costs no memory.
        if (static_cast<std::uint64_t>(size) > kVavarePackJsonMaxBytes) {
            throw std::runtime_error("pack.json exceeds 64 MiB");
        }
        text.resize(static_cast<std::size_t>(size));
        file.seekg(0);
        // Fails too if the file has become shorter since its size was taken, so a partial text
        // never reaches the parser.
        if (!file.read(text.data(), size)) {
            throw std::runtime_error("unable to open pack.json");
        }
    } catch (const std::exception& failure) {
        *error = "unable to parse " + path.string() + ": " + failure.what();
        return LegacyPackState();
    }
    return ParsePackState(text, path, error);
}

std::string DefaultVavarePackJson(bool useNewHash) {
    // The ordered variant writes keys as inserted here; the plain json type would sort them by
    // name.
    nlohmann::ordered_json document;
    document["author"] = "vavare";
    document["version"] = "1.0.0";
    document["description"] = "A graphics pack";
    nlohmann::ordered_json options;
    options["skip_mipmap"] = false;
    options["flip_png_files"] = true;
    options["use_new_hash"] = useNewHash;
    document["options"] = options;
    return document.dump(4);
}

void WriteDefaultVavarePackJson(const std::filesystem::path& path, bool useNewHash) {
    std::error_code code;
    // Does not follow links, so a dangling link counts as present and is kept.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, code);
    if (code && code != std::errc::no_such_file_or_directory) {
        throw std::runtime_error("unable to inspect Vavare pack.json: " + code.message());
    }
    if (!code && std::filesystem::exists(status)) {
        return;  // whatever is there, of any type, stays
    }
    // Published under the final name only if nothing appeared there meanwhile, and never half-written.
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(
        path, DefaultVavarePackJson(useNewHash), Vuri::ProcessTemporaryName, Vuri::AtomicPublish::KeepExisting);
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            return;
        case Vuri::AtomicWriteStage::Resolve:
        case Vuri::AtomicWriteStage::Open:
            throw std::runtime_error("unable to create Vavare pack.json");
        case Vuri::AtomicWriteStage::Replace:
            // Another writer published a pack.json after the check above. That file stays and the
            // call counts as a success; other errors at this stage go on to the throw.
            if (outcome.error == std::errc::file_exists) {
                return;
            }
            [[fallthrough]];
        default:
            throw std::runtime_error("unable to write Vavare pack.json");
    }
}

}  // namespace Wexor::Renderer
