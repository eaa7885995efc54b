#pragma once
// Publishing the JSON documents of the shader records (the effective shader inventory, the pipeline
// manifest): members in ascending key order, an indentation of 2, non-ASCII text unescaped and one final
// newline, written through the engine's atomic file replacement so a failed write keeps the old file.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace Frelk::Wexor {

// The caller's wording of each failure; the system's message follows the directory and publish texts.
struct ShaderRecordMessages {
    const char* createDirectory;
    const char* write;
    const char* publish;
};

// Never throws: a document that cannot be serialised fails with the write message and the reason.
bool PublishShaderRecordDocument(const std::filesystem::path& path, const nlohmann::json& document,
                                 const ShaderRecordMessages& messages, std::string* error);

// Stores the message (when asked for) and returns false.
bool FailShaderRecord(std::string* error, std::string message);

}  // namespace Frelk::Wexor
