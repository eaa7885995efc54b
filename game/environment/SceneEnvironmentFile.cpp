/*
 * Turns a path into a decoded profile or a list of diagnostics, in stages that each return early
 * on failure: status, size, bounded read, JSON parse, decode. The result is filled as the stages
 * pass: exists after the status, text after the read, and the remaining members from the decoder.
 * The decoder's diagnostics replace the list as a whole, which loses nothing because every earlier
 * failure has already returned.
 */
#include "game/environment/SceneEnvironmentFile.h"

#include <exception>
#include <fstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentDocument.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {
namespace {

void Fail(SceneEnvironmentFile& file, std::string message) {
    file.diagnostics.push_back({"", std::move(message)});
}

}  // namespace

SceneEnvironmentFile LoadSceneEnvironmentFile(const std::filesystem::path& path,
                                              std::optional<std::uint16_t> expectedSceneId,
                                              std::optional<bool> expectedNight,
                                              std::optional<SceneEnvironmentGroup> expectedGroup) {
    SceneEnvironmentFile file;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, because a missing path may set that too and would then be
    // reported as a file that cannot be inspected.
    if (status.type() == std::filesystem::file_type::not_found) {
        Fail(file, "does not exist");
        return file;
    }
    file.exists = true;
    if (error) {
        Fail(file, "cannot inspect file: " + error.message());
        return file;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        Fail(file, "cannot be read");
        return file;
    }
    if (size > kSceneEnvironmentFileLimit) {
        Fail(file, "exceeds 64 KiB");
        return file;
    }

    // At most one byte past the limit is read, so a file that grew after its size was taken is refused
    // the same way instead of being read whole.
    std::ifstream stream(path, std::ios::binary);
    std::string bytes(kSceneEnvironmentFileLimit + 1, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Asking for more bytes than the file holds sets the fail and end-of-file bits together, so a
    // short read is the normal case. Failure without end of file means a real error, including a
    // stream that did not open.
    if (!stream && !stream.eof()) {
        Fail(file, "cannot be read");
        return file;
    }
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    if (bytes.size() > kSceneEnvironmentFileLimit) {
        Fail(file, "exceeds 64 KiB");
        return file;
    }
    // Stored before parsing, so the text survives a syntax error.
    file.text = std::move(bytes);

    nlohmann::json document;
    try {
        document = Vuri::ParseBoundedJson(file.text, false);
    } catch (const std::exception& exception) {
        Fail(file, std::string("is not valid JSON: ") + exception.what());
        return file;
    }
    SceneEnvironmentDocument decoded = DecodeSceneEnvironment(document, expectedSceneId, expectedNight, expectedGroup);
    file.profile = std::move(decoded.profile);
    file.sceneId = decoded.sceneId;
    file.night = decoded.night;
    file.group = decoded.group;
    file.diagnostics = std::move(decoded.diagnostics);
    return file;
}

}  // namespace WexorNativeGame
