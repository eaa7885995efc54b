#pragma once
// The optional records of what a run used and the manifest that drives pipeline prewarming: the
// effective shader inventory, the graphics pipeline inventory, the pipeline manifest and the variant
// request recorder. Their file formats are not part of this build: configuring or loading one fails with
// a text saying so, so a run that asks for one stops at start-up instead of silently writing nothing;
// an unconfigured record is disabled, empty and writes nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace Frelk::Wexor {

// The shared shape of a record file this build cannot produce or read.
class UnavailableShaderRecordFile {
public:
    void Clear() { path_.clear(); }
    bool Enabled() const { return false; }
    std::size_t EntryCount() const { return 0; }
    const std::filesystem::path& Path() const { return path_; }

protected:
    explicit UnavailableShaderRecordFile(const char* what) : what_(what) {}
    bool Refuse(std::string* error) const;
    void SetPath(const std::filesystem::path& path) { path_ = path; }

private:
    const char* what_;
    std::filesystem::path path_;
};

class PicaEffectiveShaderInventory : public UnavailableShaderRecordFile {
public:
    PicaEffectiveShaderInventory() : UnavailableShaderRecordFile("effective shader inventories") {}
    bool Configure(const std::filesystem::path&, std::string* error) { return Refuse(error); }
    bool Finish(std::string* error) { return Refuse(error); }
};

class PicaGraphicsPipelineInventory : public UnavailableShaderRecordFile {
public:
    PicaGraphicsPipelineInventory() : UnavailableShaderRecordFile("pipeline inventories") {}
    bool Configure(const std::filesystem::path&, std::string* error) { return Refuse(error); }
    bool Finish(std::string* error) { return Refuse(error); }
};

class PicaGraphicsPipelineManifest : public UnavailableShaderRecordFile {
public:
    PicaGraphicsPipelineManifest() : UnavailableShaderRecordFile("pipeline manifests") {}
    // Refuses, unless a test stands in a loaded manifest (below).
    bool Load(const std::filesystem::path& path, std::string* error);
    void Clear() {
        UnavailableShaderRecordFile::Clear();
        schema_ = 0;
    }
    bool Loaded() const { return schema_ != 0; }
    std::uint32_t DescriptorSchemaVersion() const { return schema_; }

private:
    std::uint32_t schema_ = 0;
};

// Makes every later Load succeed with no entries and this descriptor schema version, so tests reach what
// the renderer checks of a loaded manifest; 0 restores the refusal.
void SetPicaGraphicsPipelineManifestSchemaForTesting(std::uint32_t schema);

class PicaVariantRequestRecorder : public UnavailableShaderRecordFile {
public:
    PicaVariantRequestRecorder() : UnavailableShaderRecordFile("variant request records") {}
    bool Configure(const std::filesystem::path&, std::string* error) { return Refuse(error); }
};

}  // namespace Frelk::Wexor
