/*
 * Reads the manifest's list of hash pairs into a checked vector and gives it to two consumers: the
 * interface hash list behind InterfaceTextureMutex and the texture-pack runtime. Each entry is
 * parsed before either consumer is touched, so a manifest that fails to parse leaves both earlier
 * lists as they were. A manifest without the list is no error and replaces both with an empty one.
 */
#include "game/ui/frontend/SolvaneFrontendTextureAliases.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "vuri/resource/BoundedJson.h"

namespace SolvaneFrontend {

namespace {

std::uint64_t ReadHash(const nlohmann::json& entry, const char* name, std::size_t index) {
    // The JSON library stores non-negative integers as unsigned, so 5 passes while -5 and 5.0 are
    // rejected; a missing member already throws here.
    const nlohmann::json& value = entry.at(name);
    // A negative or fractional hash would convert silently into some other texture's hash.
    if (!value.is_number_unsigned()) {
        throw std::runtime_error("Invalid texture compatibility manifest: \"" + std::string(name) + "\" of alias " +
                                 std::to_string(index) + " is not an unsigned 64-bit integer");
    }
    return value.get<std::uint64_t>();
}

}  // namespace

void PublishInterfaceTextureHashes(const std::vector<TextureHashAlias>& aliases) {
    std::vector<std::uint64_t> hashes;
    for (const TextureHashAlias& alias : aliases) {
        if (alias.native != 0) {
            hashes.push_back(alias.native);
        }
    }
    // The new list is complete before the lock is taken, so the mutex is held just for the move.
    const std::lock_guard lock(InterfaceTextureMutex);
    InterfaceTextureHashes = std::move(hashes);
}

void LoadTextureAliases(const std::filesystem::path& manifestPath) {
    std::ifstream file(manifestPath, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Cannot read process manifest: " + manifestPath.string());
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const nlohmann::json document = Vuri::ParseBoundedJson(text, false);
    std::vector<TextureHashAlias> aliases;
    if (document.is_object() && document.contains("texture_hash_aliases")) {
        const nlohmann::json& list = document["texture_hash_aliases"];
        if (!list.is_array() || list.size() > kMaxTextureHashAliases) {
            throw std::runtime_error("Invalid texture compatibility manifest");
        }
        aliases.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const nlohmann::json& entry = list[i];
            TextureHashAlias alias;
            alias.native = ReadHash(entry, "native", i);
            alias.original = ReadHash(entry, "original", i);
            // Needs a JSON boolean; a number such as 1 throws a type error.
            alias.modern = entry.at("modern").get<bool>();
            aliases.push_back(alias);
        }
    }
    // Must come before the next line, which moves the vector away.
    PublishInterfaceTextureHashes(aliases);
    Wexor::Renderer::VavareTexturePackRuntime::Instance().SetHashAliases(std::move(aliases));
}

}  // namespace SolvaneFrontend
