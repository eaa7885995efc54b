// The fuzz driver of TopScreenTexturePackFuzzDriver.h.

#include "tests/game/topscreen/runtimes/support/TopScreenTexturePackFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"

namespace topscreen_texture_pack_fuzz {

namespace {

using WexorNativeGame::TopScreenTextureOverrideHash;
using WexorNativeGame::TopScreenTextureOverridePack;

// The records the pack holds before each input, so a refusal that clears them shows.
TopScreenTextureOverridePack EarlierPack() {
    TopScreenTextureOverridePack pack;
    pack.entries.push_back({1, 2, {3}});
    pack.profile_textures.push_back({"earlier", 1, 1, 0, {4}});
    return pack;
}

}  // namespace

std::string RunTexturePackFuzzInput(const std::uint8_t* data, std::size_t size) {
    try {
        TopScreenTextureOverridePack pack = EarlierPack();
        std::string error;
        // The span borrows the caller's bytes without copying them, so they must stay valid for
        // the whole call.
        if (!pack.LoadBytes(std::span<const std::uint8_t>(data, size), &error)) {
            if (error.empty()) {
                return "a refused pack gave no message";
            }
            // A refusal must leave exactly one entry and the texture named "earlier"; a loader
            // that cleared or appended entries before finding the damage would show up here.
            if (pack.entries.size() != 1 || pack.FindProfileTexture("earlier") == nullptr) {
                return "a refused pack changed the loaded records: " + error;
            }
            // A refusal is an ordinary outcome for arbitrary bytes, so it counts as a pass once
            // its message and the earlier records are in order.
            return "";
        }
        for (const auto& entry : pack.entries) {
            // The hash is recomputed from the replacement bytes, so a stored hash that was merely
            // copied from the input is not taken at its word.
            if (TopScreenTextureOverrideHash(entry.replacement) != entry.replacement_hash) {
                return "an accepted entry's replacement does not match its hash";
            }
        }
        for (const auto& texture : pack.profile_textures) {
            if (texture.semantic.empty() || texture.width == 0 || texture.height == 0) {
                return "an accepted profile texture has no name or no size";
            }
        }
    } catch (const std::exception& exception) {
        // The exception becomes a returned message, so a test caller can report it like every
        // other broken rule.
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
    return "";
}

}  // namespace topscreen_texture_pack_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = topscreen_texture_pack_fuzz::RunTexturePackFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "texture pack fuzz: %s\n", broken.c_str());
        // libFuzzer takes the abort as a crash and keeps the input; returning 0 means the input
        // was handled normally.
        std::abort();
    }
    return 0;
}
#endif
