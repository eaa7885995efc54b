#pragma once
// The records of what a run used and the manifest that drives pipeline prewarming.
//
// The effective shader inventory and the graphics pipeline inventory collect, while the game runs, every
// generated shader text and every graphics pipeline that draws used, and write them once, at shutdown, as
// JSON documents ("wexor_pica_effective_shader_inventory_v1" and a "wexor_pica_pipeline_manifest_v2"
// manifest). Observations never fail: inconsistent ones are dropped or remembered, and a remembered
// inconsistency makes Finish refuse. A failed Finish leaves the inventory collecting and may be retried;
// Finish never throws. Documents replace their file atomically (a temporary beside it, renamed over it), so
// a failed write keeps the file an earlier run wrote.
//
// The pipeline manifest is the loaded document a later run prewarms from; Load reads it under bounds on
// size, nesting and values, checks every member and every id, and leaves the manifest empty on any failure,
// with a message naming the file and the member.
//
// No object here takes a lock: observations and Finish come from one thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "frelk/wexor/shaders/PicaGraphicsPipelineManifestEntry.h"

namespace Frelk::Wexor {

class PicaEffectiveShaderInventory {
public:
    struct Entry {
        PicaAotShaderStage stage = PicaAotShaderStage::Vertex;
        PicaAotShaderSourceIdentity identity;
        std::string source;
        std::uint64_t observation_count = 0;
        std::set<std::uint64_t> canonical_pipeline_ids;
        std::set<std::uint64_t> effective_shader_keys;
        std::set<std::uint64_t> settings_revisions;
    };

    bool Configure(const std::filesystem::path& path, std::string* error);
    void Clear();
    bool Enabled() const { return !path_.empty() && !written_; }
    void Observe(PicaAotShaderStage stage, std::string_view source, std::uint32_t descriptorSchemaVersion,
                 std::uint64_t canonicalPipelineId, std::uint64_t effectiveShaderKey, std::uint64_t settingsRevision);
    bool Finish(std::string* error);
    std::size_t EntryCount() const { return entries_.size(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    // Ordered by stage, then source id, unsigned.
    using Key = std::pair<std::uint32_t, std::uint64_t>;

    std::filesystem::path path_;
    std::map<Key, Entry> entries_;
    std::uint32_t descriptorSchemaVersion_ = 0;
    bool schemaInvalid_ = false;
    bool written_ = false;
};

class PicaGraphicsPipelineInventory {
public:
    bool Configure(const std::filesystem::path& path, std::string* error);
    void Clear();
    bool Enabled() const { return !path_.empty() && !written_; }
    void Observe(PicaGraphicsPipelineManifestEntry entry, std::uint64_t canonicalPipelineId,
                 std::uint64_t settingsRevision);
    bool Finish(std::string* error);
    std::size_t EntryCount() const { return entries_.size(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    PicaGraphicsPipelineEntryMap entries_;
    std::uint32_t descriptorSchemaVersion_ = 0;
    bool schemaConflict_ = false;
    bool structureConflict_ = false;
    bool written_ = false;
};

// Writes the entries, merged by structural id and in ascending id order, as one manifest of the given
// descriptor schema; every entry must be valid and of that schema.
bool WritePicaGraphicsPipelineManifest(const std::filesystem::path& path, std::uint32_t descriptorSchemaVersion,
                                       std::span<const PicaGraphicsPipelineManifestEntry> entries, std::string* error);

class PicaGraphicsPipelineManifest {
public:
    // Replaces whatever was loaded; on failure the manifest is empty.
    bool Load(const std::filesystem::path& path, std::string* error);
    // Load's checks over a document already in memory; `path` names it in messages and becomes Path().
    bool Parse(std::string_view document, const std::filesystem::path& path, std::string* error);
    void Clear();
    bool Loaded() const { return !path_.empty() && !entries_.empty(); }
    std::uint32_t DescriptorSchemaVersion() const { return descriptorSchemaVersion_; }
    std::span<const PicaGraphicsPipelineManifestEntry> Entries() const { return entries_; }
    std::size_t EntryCount() const { return entries_.size(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::uint32_t descriptorSchemaVersion_ = 0;
    std::vector<PicaGraphicsPipelineManifestEntry> entries_;
};

}  // namespace Frelk::Wexor
