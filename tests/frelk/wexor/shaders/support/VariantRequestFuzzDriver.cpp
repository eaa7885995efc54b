// The variant request loader over a file of any bytes: a refusal names the file and leaves the session
// as it was; an accepted session's requests name known effects, and every effects record and request
// encodes again to a line that decodes to the same values.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaVariantRequestSession.h"
#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"

namespace Frelk::Testing {
namespace {

// One file per process, its path worked out once and then reused by each input. The process id
// keeps fuzzers running side by side from overwriting each other's input.
const std::filesystem::path& InputPath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wexor-variant-requests-fuzz-" + std::to_string(getpid()) + ".jsonl");
    return path;
}

// Aborts in every build type, unlike assert, so a broken promise stops the fuzzer and the tests
// alike.
void Require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

void RequireEncodesAgain(const Wexor::PicaVariantRequestSession& session) {
    for (const auto& [id, effects] : session.effects_by_id) {
        const nlohmann::json encoded = Wexor::EncodePicaVariantEffects(effects, {});
        Wexor::EffectsSettings decoded;
        Require(Wexor::DecodePicaVariantEffects(encoded, decoded, nullptr));
        // The round trip is judged on the encoded form: encode, decode into a fresh object, encode
        // again, and the two JSON values must be equal.
        Require(Wexor::EncodePicaVariantEffects(decoded, {}) == encoded);
    }
    for (const Wexor::PicaVariantRequestRecord& record : session.requests) {
        // A request refers to its effects by id, so a loaded session may not hold an id without
        // its effects record.
        Require(session.effects_by_id.contains(record.effects));
        const nlohmann::json encoded = Wexor::EncodePicaVariantRequest(record.pipeline_id, record.effects,
                                                                       record.revision, record.request, record.witness);
        Wexor::PicaVariantRequestRecord decoded;
        Require(Wexor::DecodePicaVariantRequest(encoded, decoded, nullptr));
        Require(decoded.witness == record.witness);
        Require(Wexor::EncodePicaVariantRequest(decoded.pipeline_id, decoded.effects, decoded.revision, decoded.request,
                                                decoded.witness) == encoded);
    }
}

}  // namespace

bool RunVariantRequestFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& path = InputPath();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Wexor::PicaVariantRequestSession session;
    // A marker request is planted before loading. After a refusal it must still be the only one,
    // which shows that the loader left no partial result.
    session.requests.resize(1);
    session.requests[0].pipeline_id = 0x5E5E;
    std::string error;
    const bool loaded = Wexor::LoadPicaVariantRequests(path, session, &error);
    // Removed before the checks, so that an abort in them leaves no file behind.
    std::filesystem::remove(path);
    if (!loaded) {
        Require(error.rfind(path.string() + ":", 0) == 0);
        Require(session.requests.size() == 1 && session.requests[0].pipeline_id == 0x5E5E);
        return false;
    }
    RequireEncodesAgain(session);
    return true;
}

}  // namespace Frelk::Testing

#ifdef WEXOR_LIBFUZZER_ENTRY
// Zero is returned for refused inputs too, so libFuzzer may keep them in its corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Frelk::Testing::RunVariantRequestFuzzInput(data, size);
    return 0;
}
#endif
