// The fuzz driver of FrontendManifestFuzzDriver.h.

#include "tests/game/ui/frontend/support/FrontendManifestFuzzDriver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <mutex>
#include <vector>
#include <system_error>

#include <nlohmann/json.hpp>

#include "game/ui/frontend/SolvaneFrontendManifest.h"
#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "game/ui/frontend/SolvaneFrontendTextureAliases.h"
#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "vuri/resource/BoundedJson.h"

namespace frontend_manifest_fuzz {

namespace {

// One manifest file per process, removed at exit.
struct ManifestFile {
    // The process id in the name keeps fuzz processes that run side by side from overwriting one
    // another's input.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("frontend-manifest-fuzz-" + std::to_string(getpid()) + ".json");
    ~ManifestFile() {
        // The overload with an error code reports a missing file or a failed removal without
        // throwing. A throw from this destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::filesystem::path& ManifestPath() {
    // A function-local static is built on the first call and destroyed at a normal exit, which is
    // when the file goes. std::abort skips static destructors, so after an abort the last input
    // stays on disk.
    static const ManifestFile file;
    return file.path;
}

// Returns "" both when the block keeps its rules and when the text holds no block to judge.
std::string CheckBlock(std::string_view text) {
    nlohmann::json document;
    try {
        document = Vuri::ParseBoundedJson(text, false);
    } catch (const std::exception&) {
        return "";  // not JSON: the manifest side covers the refusal
    }
    // The subscript below needs an object that has the member. A string key on an array would
    // throw, and a missing key on an object would be added as null and then read as if the input
    // had held it.
    if (!document.is_object() || !document.contains("Oxbrim")) {
        return "";
    }
    SolvaneFrontend::SavedOxbrimSettings saved;
    try {
        // This read stands alone in its try, so that a throw here counts as a refusal. A throw
        // from the later steps is a broken property and goes on to the caller's catch.
        saved = SolvaneFrontend::ReadOxbrimBlock(document["Oxbrim"]);
    } catch (const std::exception& refusal) {
        return std::string(refusal.what()).empty() ? "a refused block gave no message" : "";
    }
    // The manual jump is kept beside the option values, not among them, so its range of 0 to 2
    // needs its own test.
    if (!SolvaneFrontend::ValidOptionValues(saved.values) || saved.manualJump < 0 || saved.manualJump > 2) {
        return "a read block holds a value out of its range";
    }
    // Writes the accepted values out as a block and reads that block again. There is no try here:
    // values that were once accepted must not be refused on the way back.
    const SolvaneFrontend::SavedOxbrimSettings again =
        SolvaneFrontend::ReadOxbrimBlock(SolvaneFrontend::OxbrimBlock(saved.values, saved.manualJump));
    if (again.values != saved.values || again.manualJump != saved.manualJump) {
        return "a saved block reads back different";
    }
    return "";
}

// The screen probe's member: a refusal names itself, an accepted one reads the same twice.
std::string CheckPresentation(std::string_view text) {
    SolvaneFrontend::PresentationManifest first;
    try {
        first = SolvaneFrontend::ParsePresentationManifest(text);
    } catch (const std::exception& refusal) {
        return std::string(refusal.what()).empty() ? "a refused presentation gave no message" : "";
    }
    // Parses the same text again, outside the try, so a refusal on the second pass surfaces as an
    // escaped exception.
    const SolvaneFrontend::PresentationManifest again = SolvaneFrontend::ParsePresentationManifest(text);
    if (first.schema != again.schema || first.getMode != again.getMode || first.trySetMode != again.trySetMode) {
        return "a presentation member reads differently twice";
    }
    return "";
}

// The alias list: a refusal names itself; an accepted list is at most 256 long and its non-zero native
// hashes, in order, are the interface set.
std::string CheckAliases() {
    try {
        // Loads from the file, not from the text, so the input must already have been written.
        // What was loaded is then read back from the runtime's single instance.
        SolvaneFrontend::LoadTextureAliases(ManifestPath());
    } catch (const std::exception& refusal) {
        return std::string(refusal.what()).empty() ? "a refused alias list gave no message" : "";
    }
    const std::vector<SolvaneFrontend::TextureHashAlias> aliases =
        Wexor::Renderer::VavareTexturePackRuntime::Instance().HashAliases();
    if (aliases.size() > SolvaneFrontend::kMaxTextureHashAliases) {
        return "more aliases than the limit were accepted";
    }
    std::vector<std::uint64_t> expected;
    for (const SolvaneFrontend::TextureHashAlias& alias : aliases) {
        // Zero hashes are left out but order and repeats are kept: natives 5, 0, 9, 5 must give
        // the set 5, 9, 5.
        if (alias.native != 0) {
            expected.push_back(alias.native);
        }
    }
    // The interface list is a global guarded by this mutex. The lock lasts until the comparison in
    // the return has been made.
    const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
    return expected == SolvaneFrontend::InterfaceTextureHashes ? "" : "the interface set differs from the aliases";
}

}  // namespace

std::string RunFrontendManifestFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        {
            // The inner scope closes the stream, and so flushes it, before anything reads the
            // file. Truncation drops the tail of a longer earlier input, and binary mode keeps the
            // bytes unchanged.
            std::ofstream file(ManifestPath(), std::ios::binary | std::ios::trunc);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        SolvaneFrontend::Settings settings;
        settings.Initialize(ManifestPath());
        // Exactly one of the two must hold: initialised, or an error text. Equal flags are the
        // good case, since an empty error text must go with success.
        if (settings.Initialized() != settings.Error().empty()) {
            return settings.Initialized() ? "initialised with an error text" : "uninitialised without an error text";
        }
        // The checks run one after another and the first broken property is the one returned.
        const std::string presentation = CheckPresentation(text);
        if (!presentation.empty()) {
            return presentation;
        }
        const std::string aliases = CheckAliases();
        if (!aliases.empty()) {
            return aliases;
        }
        return CheckBlock(text);
    } catch (const std::exception& exception) {
        // Refusals were caught closer to their source, so whatever arrives here got out of a step
        // that had to succeed.
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
}

}  // namespace frontend_manifest_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = frontend_manifest_fuzz::RunFrontendManifestFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "frontend manifest fuzz: %s\n", broken.c_str());
        // libFuzzer takes the abort as a crash and keeps the input that caused it, so the reason
        // is printed first.
        std::abort();
    }
    return 0;
}
#endif
