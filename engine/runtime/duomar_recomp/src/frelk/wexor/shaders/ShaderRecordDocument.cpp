#include "frelk/wexor/shaders/ShaderRecordDocument.h"

#include <exception>
#include <system_error>
#include <utility>

#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace Frelk::Wexor {

bool FailShaderRecord(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

bool PublishShaderRecordDocument(const std::filesystem::path& path, const nlohmann::json& document,
                                 const ShaderRecordMessages& messages, std::string* error) {
    std::string text;
    try {
        text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
        text += '\n';
    } catch (const std::exception& failure) {
        return FailShaderRecord(error, std::string(messages.write) + ": " + failure.what());
    }
    if (path.has_parent_path()) {
        std::error_code code;
        std::filesystem::create_directories(path.parent_path(), code);
        if (code) {
            return FailShaderRecord(error, std::string(messages.createDirectory) + code.message());
        }
    }
    // A temporary of this process's own ("<path>.tmp.<pid>.<n>"): a leftover of a crashed run never
    // blocks the next write, and the old file is never removed before the new one is in place.
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(path, text, Vuri::ProcessTemporaryName);
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            return true;
        case Vuri::AtomicWriteStage::Replace:
            return FailShaderRecord(error, std::string(messages.publish) + outcome.error.message());
        default:
            return FailShaderRecord(error, messages.write);
    }
}

}  // namespace Frelk::Wexor
