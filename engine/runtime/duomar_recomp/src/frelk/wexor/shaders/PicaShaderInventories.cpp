#include "frelk/wexor/shaders/PicaShaderInventories.h"

#include <atomic>

namespace Frelk::Wexor {
namespace {

std::atomic<std::uint32_t> testManifestSchema{0};

}  // namespace

bool UnavailableShaderRecordFile::Refuse(std::string* error) const {
    if (error != nullptr) {
        *error = std::string(what_) + " are not available in this build";
    }
    return false;
}

bool PicaGraphicsPipelineManifest::Load(const std::filesystem::path& path, std::string* error) {
    Clear();
    const std::uint32_t schema = testManifestSchema.load();
    if (schema == 0) {
        return Refuse(error);
    }
    SetPath(path);
    schema_ = schema;
    return true;
}

void SetPicaGraphicsPipelineManifestSchemaForTesting(std::uint32_t schema) {
    testManifestSchema.store(schema);
}

}  // namespace Frelk::Wexor
