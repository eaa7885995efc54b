// The fuzz driver of SceneEnvironmentFuzzDriver.h.

#include "tests/game/environment/support/SceneEnvironmentFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentDocument.h"
#include "game/environment/SceneEnvironmentValidation.h"
#include "game/environment/SceneEnvironmentWriter.h"
#include "vuri/resource/BoundedJson.h"

namespace scene_environment_fuzz {
namespace {

using WexorNativeGame::SceneEnvironmentDocument;

std::string CheckDocument(const SceneEnvironmentDocument& decoded) {
    // Exactly one of profile and diagnostics must be present. A profile with a report compares
    // true with true, and neither of them compares false with false, so both are caught.
    if (decoded.profile.has_value() == !decoded.diagnostics.empty()) {
        return decoded.profile ? "a document with a report has a profile" : "a document without reports has none";
    }
    if (!decoded.profile) {
        return "";
    }
    if (!WexorNativeGame::ValidateSceneEnvironment(*decoded.profile).empty()) {
        return "a decoded profile fails validation";
    }
    // A document with a group is written as a group file, any other as a scene file. A scene id
    // that was not given is written as 0.
    const nlohmann::json written =
        decoded.group
            ? WexorNativeGame::EncodeGroupEnvironment(*decoded.profile, *decoded.group, decoded.night)
            : WexorNativeGame::EncodeSceneEnvironment(*decoded.profile, decoded.sceneId.value_or(0), decoded.night);
    // Going through the formatted text instead of decoding the JSON value directly puts number
    // printing and string escaping under the check as well.
    const nlohmann::json reread = Vuri::ParseBoundedJson(WexorNativeGame::FormatSceneEnvironment(written), false);
    const SceneEnvironmentDocument again =
        WexorNativeGame::DecodeSceneEnvironment(reread, decoded.sceneId, decoded.night, decoded.group);
    // The missing profile is tested first, as the comparison dereferences it.
    if (!again.profile || !(*again.profile == *decoded.profile)) {
        return "a written profile reads back different";
    }
    return "";
}

}  // namespace

std::string RunSceneEnvironmentFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        nlohmann::json document;
        // This inner try covers the parsing of the input alone. If the text written in
        // CheckDocument failed to parse, the exception would reach the outer handler and count as
        // a break.
        try {
            document = Vuri::ParseBoundedJson(text, false);
        } catch (const std::exception&) {
            return "";  // not JSON, or beyond the parser's bounds: the loader's report
        }
        // Once as nothing is expected, once as scene 82's day file.
        std::string broken =
            CheckDocument(WexorNativeGame::DecodeSceneEnvironment(document, std::nullopt, std::nullopt, std::nullopt));
        // The second decoding runs only when the first held, so the first break found is the one
        // returned.
        if (broken.empty()) {
            broken = CheckDocument(WexorNativeGame::DecodeSceneEnvironment(document, 82, false, std::nullopt));
        }
        return broken;
    } catch (const std::exception& exception) {
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        // Catches thrown values that do not derive from std::exception and so carry no message.
        return "an exception escaped";
    }
}

}  // namespace scene_environment_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = scene_environment_fuzz::RunSceneEnvironmentFuzzInput(data, size);
    // The abort marks the input as failing for libFuzzer, which ignores the text itself.
    if (!broken.empty()) {
        std::fprintf(stderr, "scene environment fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
