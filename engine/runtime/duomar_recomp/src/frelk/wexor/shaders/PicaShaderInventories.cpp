// The two inventories of a run and the variant request recorder's stand-in.
#include "frelk/wexor/shaders/PicaShaderInventories.h"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shaders/ShaderRecordDocument.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// The set is ordered and free of duplicates, so the strings come out in the same order for the
// same ids.
json IdStrings(const std::set<std::uint64_t>& ids) {
    json strings = json::array();
    for (const std::uint64_t id : ids) {
        strings.push_back(FormatPicaAotShaderId(id));
    }
    return strings;
}

// Hashes and ids are written as text because many JSON readers hold numbers as doubles, which are
// exact only up to 2 to the power 53. Counts, sizes and settings revisions stay numbers.
json ShaderObject(const PicaEffectiveShaderInventory::Entry& entry) {
    return {{"canonical_pipeline_ids", IdStrings(entry.canonical_pipeline_ids)},
            {"effective_shader_keys", IdStrings(entry.effective_shader_keys)},
            {"observation_count", entry.observation_count},
            {"secondary_hash", FormatPicaAotShaderId(entry.identity.secondary_hash)},
            {"settings_revisions", json(entry.settings_revisions)},
            {"source", entry.source},
            {"source_id", FormatPicaAotShaderId(entry.identity.source_id)},
            {"source_size", entry.identity.source_size},
            {"stage", PicaAotShaderStageName(entry.stage)}};
}

}  // namespace

// Clears before it checks the path, so a failed call also drops earlier observations and leaves no
// path for Finish.
bool PicaEffectiveShaderInventory::Configure(const std::filesystem::path& path, std::string* error) {
    Clear();
    if (path.empty()) {
        return FailShaderRecord(error, "effective shader inventory path is empty");
    }
    path_ = path;
    return true;
}

void PicaEffectiveShaderInventory::Clear() {
    path_.clear();
    entries_.clear();
    descriptorSchemaVersion_ = 0;
    schemaInvalid_ = false;
    written_ = false;
}

// Folds one sighting of a shader into the entry for its stage and source id. The same text used in
// two stages gives two entries.
void PicaEffectiveShaderInventory::Observe(PicaAotShaderStage stage, std::string_view source,
                                           std::uint32_t descriptorSchemaVersion, std::uint64_t canonicalPipelineId,
                                           std::uint64_t effectiveShaderKey, std::uint64_t settingsRevision) {
    if (!Enabled() || source.empty()) {
        return;
    }
    // Zero is not a valid version and also stands for none seen yet. Versions 3 and then 4 set the
    // flag, which holds until Clear. The observation is still recorded, but Finish will refuse to
    // write.
    if (descriptorSchemaVersion == 0) {
        schemaInvalid_ = true;
    } else if (descriptorSchemaVersion_ == 0) {
        descriptorSchemaVersion_ = descriptorSchemaVersion;
    } else if (descriptorSchemaVersion != descriptorSchemaVersion_) {
        schemaInvalid_ = true;
    }
    const PicaAotShaderSourceIdentity identity = IdentifyPicaAotShaderSource(source);
    const Key key{static_cast<std::uint32_t>(stage), identity.source_id};
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        Entry created;
        created.stage = stage;
        created.identity = identity;
        created.source = std::string(source);
        // Equal source ids are not taken as proof of equal text: the second hash, the size and the
        // whole source are compared too.
        found = entries_.emplace(key, std::move(created)).first;
    } else if (found->second.identity.secondary_hash != identity.secondary_hash ||
               found->second.identity.source_size != identity.source_size || found->second.source != source) {
        return;  // another text under the same source id: never counted as this one
    }
    Entry& entry = found->second;
    ++entry.observation_count;
    if (canonicalPipelineId != 0) {
        entry.canonical_pipeline_ids.insert(canonicalPipelineId);
    }
    if (effectiveShaderKey != 0) {
        entry.effective_shader_keys.insert(effectiveShaderKey);
    }
    // Unlike the two ids above, a settings revision of zero is recorded.
    entry.settings_revisions.insert(settingsRevision);
}

// Writes the document once. With no path set it returns false and leaves the error untouched.
bool PicaEffectiveShaderInventory::Finish(std::string* error) {
    if (path_.empty()) {
        return false;
    }
    // After a success, further calls return true without writing, so later observations do not
    // reach the file.
    if (written_) {
        return true;
    }
    if (entries_.empty()) {
        return FailShaderRecord(error, "effective shader inventory is empty");
    }
    if (descriptorSchemaVersion_ == 0 || schemaInvalid_) {
        return FailShaderRecord(error, "effective shader inventory descriptor schema is invalid");
    }
    try {
        json shaders = json::array();
        for (const auto& [key, entry] : entries_) {
            shaders.push_back(ShaderObject(entry));
        }
        // An nlohmann::json object keeps its keys sorted, so the layout does not depend on the
        // order written here.
        const json document = {{"descriptor_schema_version", descriptorSchemaVersion_},
                               {"format", "wexor_pica_effective_shader_inventory_v1"},
                               {"shader_count", entries_.size()},
                               {"shaders", std::move(shaders)}};
        if (!PublishShaderRecordDocument(
                path_, document,
                {"could not create shader inventory directory: ", "could not write effective shader inventory",
                 "could not publish effective shader inventory: "},
                error)) {
            return false;
        }
    } catch (const std::exception& failure) {
        return FailShaderRecord(error, std::string("could not write effective shader inventory: ") + failure.what());
    }
    // Set only after publishing has succeeded, so a failed Finish can be called again with the
    // entries still in place.
    written_ = true;
    return true;
}

bool PicaGraphicsPipelineInventory::Configure(const std::filesystem::path& path, std::string* error) {
    Clear();
    if (path.empty()) {
        return FailShaderRecord(error, "PICA pipeline inventory path is empty");
    }
    path_ = path;
    return true;
}

void PicaGraphicsPipelineInventory::Clear() {
    path_.clear();
    entries_.clear();
    descriptorSchemaVersion_ = 0;
    schemaConflict_ = false;
    structureConflict_ = false;
    written_ = false;
}

// Takes the entry by value because its count and id sets are adjusted before it is moved into the
// merge.
void PicaGraphicsPipelineInventory::Observe(PicaGraphicsPipelineManifestEntry entry, std::uint64_t canonicalPipelineId,
                                            std::uint64_t settingsRevision) {
    if (!Enabled() || !entry.Valid()) {
        return;
    }
    if (descriptorSchemaVersion_ == 0) {
        // The first valid entry fixes the version for the run. A later entry with another version
        // is dropped, whereas the shader inventory above still records it; both then refuse to
        // finish.
        descriptorSchemaVersion_ = entry.descriptor_schema_version;
    } else if (entry.descriptor_schema_version != descriptorSchemaVersion_) {
        schemaConflict_ = true;
        return;
    }
    // Whatever count the caller passed, one call stands for one observation.
    entry.observation_count = 1;
    if (canonicalPipelineId != 0) {
        entry.canonical_pipeline_ids.insert(canonicalPipelineId);
    }
    entry.settings_revisions.insert(settingsRevision);
    // A collision is remembered until Clear, so one such entry keeps the whole manifest from being
    // written.
    if (MergePicaGraphicsPipelineEntry(entries_, std::move(entry)) == PicaGraphicsPipelineMerge::Collision) {
        structureConflict_ = true;
    }
}

bool PicaGraphicsPipelineInventory::Finish(std::string* error) {
    if (path_.empty()) {
        return false;
    }
    if (written_) {
        return true;
    }
    if (entries_.empty()) {
        return FailShaderRecord(error, "PICA pipeline inventory is empty");
    }
    if (descriptorSchemaVersion_ == 0 || schemaConflict_ || structureConflict_) {
        return FailShaderRecord(error, "PICA pipeline inventory contract is invalid");
    }
    try {
        // The manifest writer gets a list without the map's keys, so the entries are copied and
        // the inventory stays intact if writing fails.
        std::vector<PicaGraphicsPipelineManifestEntry> entries;
        entries.reserve(entries_.size());
        for (const auto& [id, entry] : entries_) {
            entries.push_back(entry);
        }
        if (!WritePicaGraphicsPipelineManifest(path_, descriptorSchemaVersion_, entries, error)) {
            return false;
        }
    } catch (const std::exception& failure) {
        return FailShaderRecord(error, std::string("could not write PICA pipeline manifest: ") + failure.what());
    }
    written_ = true;
    return true;
}

}  // namespace Frelk::Wexor
