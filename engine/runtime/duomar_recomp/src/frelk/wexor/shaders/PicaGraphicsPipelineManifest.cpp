// The pipeline manifest document: its writer and its reader. Both merge by structural id through the one
// merge the pipeline inventory uses, so the three can never disagree about which entries are one pipeline.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shaders/PicaShaderInventories.h"
#include "frelk/wexor/shaders/ShaderRecordDocument.h"
#include "runtime/guest/common/DocumentReader.h"
#include "vuri/resource/BoundedJson.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

constexpr const char* kFormat = "wexor_pica_pipeline_manifest_v2";
// The writer and the reader share this limit, so the writer cannot produce a document that the
// reader refuses for its number of entries. The refusal text in ReadHeader spells the number out
// and has to follow a change here.
constexpr std::size_t kMaxPipelines = 65536;
// 65,536 entries of about 3 KiB each fit well inside.
constexpr std::uintmax_t kMaxDocumentBytes = std::uintmax_t{256} << 20;

constexpr const char* kHeaderInvalid = "PICA pipeline manifest header is invalid";
constexpr const char* kEntryInvalid = "PICA pipeline manifest entry is invalid";
constexpr const char* kCollision = "PICA pipeline manifest identity collision";

// ---- writing ----

json SourceObject(const PicaAotShaderSourceIdentity& identity) {
    // Ids are written as strings and the size as a number. ParseId is the counterpart that turns
    // such a string back into 64 bits.
    return {{"secondary_hash", FormatPicaAotShaderId(identity.secondary_hash)},
            {"source_id", FormatPicaAotShaderId(identity.source_id)},
            {"source_size", identity.source_size}};
}

json OutputsObject(const PicaFragmentInstrumentationOutputLayout& o) {
    // Any nonzero value is written as true and comes back as 1. StructuralId hashes some of these
    // fields as raw bytes, so a field has to hold 0 or 1 for its entry to keep the same id through
    // a write and a read.
    return {{"scene_domain_albedo_overlay", o.scene_domain_albedo_overlay != 0},
            {"scene_domain_ambient_overlay", o.scene_domain_ambient_overlay != 0},
            {"scene_domain_blended_overlay", o.scene_domain_blended_overlay != 0},
            {"scene_domain_normal_overlay", o.scene_domain_normal_overlay != 0},
            {"scene_domain_transparent_depth_overlay", o.scene_domain_transparent_depth_overlay != 0},
            {"writes_ambient_guide", o.writes_ambient_guide != 0},
            {"writes_diffuse_albedo_guide", o.writes_diffuse_albedo_guide != 0},
            {"writes_face_normal_guide", o.writes_face_normal_guide != 0},
            {"writes_fog_guide", o.writes_fog_guide != 0},
            {"writes_outline_geometry_guide", o.writes_outline_geometry_guide != 0}};
}

// Returns the bindings and hands the attributes back through the second parameter, replacing what
// it held. Both arrays keep the entry's own order, because StructuralId hashes the elements in
// sequence and a sorted copy would give another id when read back.
json VertexInput(const PicaGraphicsPipelineManifestEntry& e, json& attributes) {
    json bindings = json::array();
    for (const auto& b : e.vertex_bindings) {
        bindings.push_back({{"binding", b.binding}, {"byte_stride", b.byte_stride}, {"per_instance", b.per_instance}});
    }
    attributes = json::array();
    for (const auto& a : e.vertex_attributes) {
        attributes.push_back({{"binding", a.binding},
                              {"byte_offset", a.byte_offset},
                              {"component_count", a.component_count},
                              {"format", a.format},
                              {"location", a.location}});
    }
    return bindings;
}

// The id is the key under which the merge filed the entry. ReadEntry computes the id again from
// the members written here, so a structural field left out of this object would make the reader
// refuse the entry.
json EntryObject(std::uint64_t id, const PicaGraphicsPipelineManifestEntry& e) {
    json ids = json::array();
    for (const std::uint64_t canonical : e.canonical_pipeline_ids) {
        ids.push_back(FormatPicaAotShaderId(canonical));
    }
    json attributes;
    json bindings = VertexInput(e, attributes);
    const auto& b = e.blend;
    const auto& s = e.stencil;
    // The entry's descriptor schema version is not among the members, as the document header holds
    // it once for all entries. The source of an unavailable NRI variant is written as null, and
    // the reader insists on finding exactly that.
    json object = {
        {"alpha_test_enabled", e.alpha_test_enabled},
        {"applied_instrumentation_features", e.applied_instrumentation_features},
        {"attachment_requirements_key", e.attachment_requirements_key},
        {"blend",
         {{"dest_alpha", b.dest_alpha},
          {"dest_rgb", b.dest_rgb},
          {"enabled", b.enabled},
          {"equation_alpha", b.equation_alpha},
          {"equation_rgb", b.equation_rgb},
          {"source_alpha", b.source_alpha},
          {"source_rgb", b.source_rgb}}},
        {"canonical_pipeline_ids", std::move(ids)},
        {"color_write_mask", e.color_write_mask},
        {"cull_mode", e.cull_mode},
        {"depth_compare", e.depth_compare},
        {"depth_test_enabled", e.depth_test_enabled},
        {"depth_write_enabled", e.depth_write_enabled},
        {"domain", e.domain},
        {"fragment_operation_mode", e.fragment_operation_mode},
        {"fragment_shader_key", FormatPicaAotShaderId(e.fragment_shader_key)},
        {"fragment_source", SourceObject(e.fragment_source)},
        {"framebuffer_flipped", e.framebuffer_flipped},
        {"logic_operation", e.logic_operation},
        {"nri_fragment_available", e.nri_fragment_available},
        {"nri_fragment_source", e.nri_fragment_available ? SourceObject(e.nri_fragment_source) : json(nullptr)},
        {"observation_count", e.observation_count},
        {"outline_occlusion_only", e.outline_occlusion_only},
        {"pipeline_id", FormatPicaAotShaderId(id)},
        {"requested_instrumentation_features", e.requested_instrumentation_features},
        {"sample_count", e.sample_count},
        {"settings_revisions", json(e.settings_revisions)},
        {"shader_outputs", OutputsObject(e.shader_outputs)},
        {"stencil",
         {{"compare", s.compare},
          {"compare_mask", s.compare_mask},
          {"depth_fail", s.depth_fail},
          {"enabled", s.enabled},
          {"fail", s.fail},
          {"pass", s.pass},
          {"reference", s.reference},
          {"write_mask", s.write_mask}}},
        {"topology", e.topology},
        {"vertex_attributes", std::move(attributes)},
        {"vertex_bindings", std::move(bindings)},
        {"vertex_shader_key", FormatPicaAotShaderId(e.vertex_shader_key)},
        {"vertex_source", SourceObject(e.vertex_source)},
        {"writes_reactive_mask", e.writes_reactive_mask},
    };
    return object;
}

// ---- reading ----

// One refused member: the Part's message, then where in the document and why.
struct Refusal {
    // Kept as a bare pointer, so it has to name text that outlives the throw, such as the string
    // constants above.
    const char* message;
    std::string detail;
};

// The thrown type does not derive from std::exception, so Parse needs a handler of its own for it.
// Being noreturn, the call lets the checks below use a value straight after testing it, without an
// else branch.
[[noreturn]] void Refuse(const char* message, std::string detail) {
    throw Refusal{message, std::move(detail)};
}

// An id string: 1 to 16 hexadecimal digits of either case, optionally after "0x" or "0X", nothing else.
bool ParseId(const json& value, std::uint64_t* id) {
    if (!value.is_string()) {
        return false;
    }
    // The view looks into the string held by the json value, so nothing is copied and the view is
    // good only while that value lives.
    std::string_view text = value.get_ref<const std::string&>();
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // A bare "0x" is empty by now and fails here. Sixteen digits of four bits each fill the 64-bit
    // result exactly, so the shift below cannot push a digit out.
    if (text.empty() || text.size() > 16) {
        return false;
    }
    std::uint64_t result = 0;
    for (const char c : text) {
        // The cast matters because the character functions are undefined for negative values,
        // which a plain char can hold for bytes above 127.
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
        const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        // For "0x1F" the digits are 1 and 15, so the result goes from 0 to 1 and then to 1 * 16 +
        // 15 = 31.
        result = (result << 4) | static_cast<std::uint64_t>(digit);
    }
    *id = result;
    return true;
}

// Reads the members of one object; `where` names the object in messages ("pipelines[3].blend").
class MemberReader {
public:
    // Only a reference to the object is kept, so the json document has to outlive each reader made
    // from it. The check here lets the lookups below assume an object.
    MemberReader(const json& object, std::string where) : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) {
            Refuse(kEntryInvalid, where_ + " is not an object");
        }
    }

    // Null stands for an absent member only. A member that is present with the JSON value null
    // gives a pointer to that value, which the typed readers then refuse.
    const json* Find(const char* key) const {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }
    const json& Get(const char* key) const {
        const json* value = Find(key);
        if (value == nullptr) {
            Refuse(kEntryInvalid, Name(key) + " is missing");
        }
        return *value;
    }
    // The maximum is inclusive and defaults to the largest value of T. A smaller one is given
    // where the field is a code with a known range.
    template <typename T>
    T Number(const char* key, std::uint64_t maximum = std::numeric_limits<T>::max()) const {
        return NumberOf<T>(Get(key), Name(key), maximum);
    }
    bool Bool(const char* key) const { return BoolOf(Get(key), Name(key)); }
    // An absent member reads as false, but a present one must still be a bool. The members read
    // this way are the ones StructuralId feeds through Flag, which adds nothing for false, so a
    // document without the member and one that says false give the same id.
    bool OptionalBool(const char* key) const {
        const json* value = Find(key);
        return value != nullptr && BoolOf(*value, Name(key));
    }
    std::uint64_t Id(const char* key) const { return IdOf(Get(key), Name(key)); }
    PicaAotShaderSourceIdentity Source(const char* key) const;
    // The child's name extends this one, so a refusal deep inside reads like
    // "pipelines[3].blend.enabled is missing".
    MemberReader Object(const char* key) const { return MemberReader(Get(key), Name(key)); }
    // The size is tested before the caller touches any element, so an oversized array is refused
    // without being read.
    const json& Array(const char* key, std::size_t maximum = std::numeric_limits<std::size_t>::max()) const {
        const json& value = Get(key);
        if (!value.is_array()) {
            Refuse(kEntryInvalid, Name(key) + " is not an array");
        }
        if (value.size() > maximum) {
            Refuse(kEntryInvalid, Name(key) + " has more than " + std::to_string(maximum) + " elements");
        }
        return value;
    }
    std::string Name(const char* key) const { return where_ + "." + key; }
    const std::string& Where() const { return where_; }

    // Static, like the two helpers after it, because array elements have no key: their callers
    // build the name with an index and pass the value directly. The maximum is cast to T, so it
    // has to fit in T.
    template <typename T>
    static T NumberOf(const json& value, const std::string& name, std::uint64_t maximum) {
        T number{};
        switch (WexorNativeGame::CheckDocumentInteger<T>(value, &number, T{0}, static_cast<T>(maximum))) {
            case WexorNativeGame::DocumentNumberFault::None:
                return number;
            // There is no break after this refusal or the next one because Refuse does not return.
            case WexorNativeGame::DocumentNumberFault::OutOfRange:
                Refuse(kEntryInvalid, name + " is out of range (at most " + std::to_string(maximum) + ")");
            case WexorNativeGame::DocumentNumberFault::Negative:
                Refuse(kEntryInvalid, name + " is negative");
            case WexorNativeGame::DocumentNumberFault::NotInteger:
                // Leaves the switch for the refusal below it, which also keeps the function from
                // reaching its end without a value.
                break;
        }
        Refuse(kEntryInvalid, name + " is not an unsigned integer");
    }
    static bool BoolOf(const json& value, const std::string& name) {
        if (!value.is_boolean()) {
            Refuse(kEntryInvalid, name + " is not a bool");
        }
        return value.get<bool>();
    }
    static std::uint64_t IdOf(const json& value, const std::string& name) {
        std::uint64_t id = 0;
        if (!ParseId(value, &id)) {
            Refuse(kEntryInvalid, name + " is not an id string");
        }
        return id;
    }

private:
    const json& object_;
    std::string where_;
};

PicaAotShaderSourceIdentity MemberReader::Source(const char* key) const {
    const MemberReader source = Object(key);
    PicaAotShaderSourceIdentity identity;
    identity.source_id = source.Id("source_id");
    identity.secondary_hash = source.Id("secondary_hash");
    identity.source_size = source.Number<std::uint64_t>("source_size");
    // Only the size is tested for zero here, with a message that names it. A zero source_id or
    // secondary_hash passes this point and is refused later by the entry's Valid.
    if (identity.source_size == 0) {
        Refuse(kEntryInvalid, source.Name("source_size") + " is 0");
    }
    return identity;
}

void ReadShaders(const MemberReader& r, PicaGraphicsPipelineManifestEntry& e) {
    e.domain = r.Number<std::uint8_t>("domain", 1);
    e.vertex_shader_key = r.Id("vertex_shader_key");
    e.fragment_shader_key = r.Id("fragment_shader_key");
    e.vertex_source = r.Source("vertex_source");
    e.fragment_source = r.Source("fragment_source");
    e.nri_fragment_available = r.Bool("nri_fragment_available");
    // The member must be present in both cases: an object with the variant, null without it.
    // Without the variant the entry's source keeps its default, which matters because
    // StructurallyEquivalent compares that field even when the variant is unavailable.
    if (e.nri_fragment_available) {
        e.nri_fragment_source = r.Source("nri_fragment_source");
    } else if (!r.Get("nri_fragment_source").is_null()) {
        Refuse(kEntryInvalid, r.Name("nri_fragment_source") + " is not null without the NRI variant");
    }
    e.requested_instrumentation_features = r.Number<std::uint32_t>("requested_instrumentation_features", 0x3FFFF);
    e.applied_instrumentation_features = r.Number<std::uint32_t>("applied_instrumentation_features", 0x3FFFF);
    // This number and the sample count may be any byte here. Valid narrows them afterwards, to
    // below 128 and to 1, 2, 4 or 8.
    e.attachment_requirements_key = r.Number<std::uint8_t>("attachment_requirements_key");
    e.sample_count = r.Number<std::uint8_t>("sample_count");
    e.writes_reactive_mask = r.Bool("writes_reactive_mask");
    e.outline_occlusion_only = r.OptionalBool("outline_occlusion_only");
    // The first four outputs are required and the other six may be absent. Making a required one
    // optional would blur a missing member with a false one.
    const MemberReader outputs = r.Object("shader_outputs");
    auto& o = e.shader_outputs;
    o.scene_domain_blended_overlay = outputs.Bool("scene_domain_blended_overlay");
    o.scene_domain_normal_overlay = outputs.Bool("scene_domain_normal_overlay");
    o.scene_domain_ambient_overlay = outputs.Bool("scene_domain_ambient_overlay");
    o.writes_ambient_guide = outputs.Bool("writes_ambient_guide");
    o.scene_domain_transparent_depth_overlay = outputs.OptionalBool("scene_domain_transparent_depth_overlay");
    o.writes_fog_guide = outputs.OptionalBool("writes_fog_guide");
    o.writes_outline_geometry_guide = outputs.OptionalBool("writes_outline_geometry_guide");
    o.writes_face_normal_guide = outputs.OptionalBool("writes_face_normal_guide");
    o.writes_diffuse_albedo_guide = outputs.OptionalBool("writes_diffuse_albedo_guide");
    o.scene_domain_albedo_overlay = outputs.OptionalBool("scene_domain_albedo_overlay");
}

// Elements are appended in document order, which is part of the structural id. Whether binding
// numbers repeat, or an attribute points at a missing binding, is left to Valid, since that needs
// the whole list.
void ReadVertexInput(const MemberReader& r, PicaGraphicsPipelineManifestEntry& e) {
    const json& bindings = r.Array("vertex_bindings", kPicaGraphicsPipelineMaxVertexBindings);
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const MemberReader b(bindings[i], r.Name("vertex_bindings") + "[" + std::to_string(i) + "]");
        // The values are matched to the struct's fields by position, so their order here has to
        // follow the order of its declaration. The attributes below depend on the same rule.
        e.vertex_bindings.push_back(
            {b.Number<std::uint8_t>("binding"), b.Number<std::uint16_t>("byte_stride"), b.Bool("per_instance")});
    }
    const json& attributes = r.Array("vertex_attributes", kPicaGraphicsPipelineMaxVertexAttributes);
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const MemberReader a(attributes[i], r.Name("vertex_attributes") + "[" + std::to_string(i) + "]");
        e.vertex_attributes.push_back({a.Number<std::uint8_t>("location"), a.Number<std::uint8_t>("binding"),
                                       a.Number<std::uint8_t>("format", 3), a.Number<std::uint8_t>("component_count"),
                                       a.Number<std::uint16_t>("byte_offset")});
    }
}

// The limits given here repeat those in FixedFunctionCodesInRange. Checking them while reading
// lets the refusal name the member, where Valid can only reject the entry as a whole, so the two
// sets have to change together.
void ReadFixedFunction(const MemberReader& r, PicaGraphicsPipelineManifestEntry& e) {
    e.topology = r.Number<std::uint8_t>("topology", 3);
    e.cull_mode = r.Number<std::uint8_t>("cull_mode", 2);
    e.framebuffer_flipped = r.Bool("framebuffer_flipped");
    e.color_write_mask = r.Number<std::uint8_t>("color_write_mask");
    e.fragment_operation_mode = r.Number<std::uint8_t>("fragment_operation_mode");
    e.logic_operation = r.Number<std::uint8_t>("logic_operation", 15);
    const MemberReader blend = r.Object("blend");
    // Filled by position: the enable flag, both equations, then source and destination for colour
    // and the same pair for alpha. Swapping two of these would still compile, as they share a
    // type.
    e.blend = {blend.Bool("enabled"),
               blend.Number<std::uint8_t>("equation_rgb", 4),
               blend.Number<std::uint8_t>("equation_alpha", 4),
               blend.Number<std::uint8_t>("source_rgb", 14),
               blend.Number<std::uint8_t>("dest_rgb", 14),
               blend.Number<std::uint8_t>("source_alpha", 14),
               blend.Number<std::uint8_t>("dest_alpha", 14)};
    e.alpha_test_enabled = r.Bool("alpha_test_enabled");
    e.depth_test_enabled = r.Bool("depth_test_enabled");
    e.depth_write_enabled = r.Bool("depth_write_enabled");
    e.depth_compare = r.Number<std::uint8_t>("depth_compare", 7);
    const MemberReader stencil = r.Object("stencil");
    e.stencil = {stencil.Bool("enabled"),
                 stencil.Number<std::uint8_t>("compare", 7),
                 stencil.Number<std::uint8_t>("reference"),
                 stencil.Number<std::uint8_t>("compare_mask"),
                 stencil.Number<std::uint8_t>("write_mask"),
                 stencil.Number<std::uint8_t>("fail", 7),
                 stencil.Number<std::uint8_t>("depth_fail", 7),
                 stencil.Number<std::uint8_t>("pass", 7)};
}

// One element of "pipelines", checked against its own "pipeline_id".
PicaGraphicsPipelineManifestEntry ReadEntry(const json& element, std::size_t index, std::uint32_t schema) {
    const MemberReader r(element, "pipelines[" + std::to_string(index) + "]");
    PicaGraphicsPipelineManifestEntry e;
    // Has to be set before the id is compared, because the descriptor schema version is part of
    // the hash.
    e.descriptor_schema_version = schema;
    const std::uint64_t id = r.Id("pipeline_id");
    // The count, the canonical ids and the settings revisions are not hashed, so the id comparison
    // at the end says nothing about them. They may differ between two entries for the same
    // pipeline.
    e.observation_count = r.Number<std::uint64_t>("observation_count");
    const json& ids = r.Array("canonical_pipeline_ids");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        e.canonical_pipeline_ids.insert(
            MemberReader::IdOf(ids[i], r.Name("canonical_pipeline_ids") + "[" + std::to_string(i) + "]"));
    }
    const json& revisions = r.Array("settings_revisions");
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        e.settings_revisions.insert(MemberReader::NumberOf<std::uint64_t>(
            revisions[i], r.Name("settings_revisions") + "[" + std::to_string(i) + "]",
            std::numeric_limits<std::uint64_t>::max()));
    }
    ReadShaders(r, e);
    ReadVertexInput(r, e);
    ReadFixedFunction(r, e);
    // Runs once all members are in, as it tests rules that span several of them, such as the
    // domain against the applied features.
    if (!e.Valid()) {
        Refuse(kEntryInvalid, r.Where() + " breaks the rules of a pipeline entry");
    }
    // Ties the stored id to the content: changing cull_mode from 1 to 2 in the document without
    // also changing pipeline_id ends here.
    if (e.StructuralId() != id) {
        Refuse(kEntryInvalid, r.Name("pipeline_id") + " does not match the entry's structure");
    }
    return e;
}

// The header's checks; answers the descriptor schema version.
std::uint32_t ReadHeader(const json& root) {
    if (!root.is_object()) {
        Refuse(kHeaderInvalid, "the document is not an object");
    }
    const auto format = root.find("format");
    // The type is tested first because get_ref throws its own exception on a value that is not a
    // string, and the caller would then get a less exact message.
    if (format != root.end() && !format->is_string()) {
        Refuse(kHeaderInvalid, "format is not a string");
    }
    if (format == root.end() || format->get_ref<const std::string&>() != kFormat) {
        Refuse(kHeaderInvalid, std::string("format is not ") + kFormat);
    }
    const auto schema = root.find("schema_version");
    // A value written as 2.0 is a floating-point number to the json library and is refused.
    if (schema == root.end() || !schema->is_number_integer() || schema->get<std::int64_t>() != 2) {
        Refuse(kHeaderInvalid, "schema_version is not 2");
    }
    const auto descriptor = root.find("descriptor_schema_version");
    const auto count = root.find("pipeline_count");
    const auto pipelines = root.find("pipelines");
    std::uint32_t version = 0;
    std::uint32_t declared = 0;
    if (descriptor == root.end() ||
        WexorNativeGame::CheckDocumentInteger(*descriptor, &version) != WexorNativeGame::DocumentNumberFault::None) {
        Refuse(kHeaderInvalid, "descriptor_schema_version is not an unsigned 32-bit integer");
    }
    if (count == root.end() ||
        WexorNativeGame::CheckDocumentInteger(*count, &declared) != WexorNativeGame::DocumentNumberFault::None) {
        Refuse(kHeaderInvalid, "pipeline_count is not an unsigned integer");
    }
    if (pipelines == root.end() || !pipelines->is_array() || pipelines->size() > kMaxPipelines) {
        Refuse(kHeaderInvalid, "pipelines is not an array of at most 65536 elements");
    }
    // Compared with the raw array, before merging. Elements that share an id are legal and are
    // merged later, so the loaded manifest can hold fewer entries than this count.
    if (declared != pipelines->size()) {
        Refuse(kHeaderInvalid, "pipeline_count is not the number of pipelines");
    }
    if (version == 0) {
        Refuse("PICA pipeline descriptor schema is invalid", "descriptor_schema_version is 0");
    }
    return version;
}

// Moves the entries out in the map's own order and leaves the map with emptied values, so it suits
// only a map that is about to be dropped.
std::vector<PicaGraphicsPipelineManifestEntry> Values(PicaGraphicsPipelineEntryMap& kept) {
    std::vector<PicaGraphicsPipelineManifestEntry> entries;
    entries.reserve(kept.size());
    for (auto& [id, entry] : kept) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

bool WritePicaGraphicsPipelineManifest(const std::filesystem::path& path, std::uint32_t descriptorSchemaVersion,
                                       std::span<const PicaGraphicsPipelineManifestEntry> entries, std::string* error) {
    // An empty list is refused here, although the reader accepts a document with a count of 0 and
    // an empty array.
    if (descriptorSchemaVersion == 0 || path.empty() || entries.empty() || entries.size() > kMaxPipelines) {
        return FailShaderRecord(error, "PICA pipeline manifest input is invalid");
    }
    try {
        PicaGraphicsPipelineEntryMap kept;
        for (const PicaGraphicsPipelineManifestEntry& entry : entries) {
            // The document stores one descriptor schema version for all entries, so an entry with
            // another version could not be represented and its id would not match on reading.
            if (!entry.Valid() || entry.descriptor_schema_version != descriptorSchemaVersion) {
                return FailShaderRecord(error, "PICA pipeline manifest entry is invalid");
            }
            // Entries for the same pipeline are folded into one, with their observation counts
            // added up. Nothing has been written yet, so a collision leaves the target path
            // untouched.
            if (MergePicaGraphicsPipelineEntry(kept, entry) == PicaGraphicsPipelineMerge::Collision) {
                return FailShaderRecord(error, kCollision);
            }
        }
        json pipelines = json::array();
        for (const auto& [id, entry] : kept) {
            pipelines.push_back(EntryObject(id, entry));
        }
        // The count is taken after merging. Five entries of which two describe the same pipeline
        // give 4 here, equal to the array length that ReadHeader checks.
        const json document = {{"descriptor_schema_version", descriptorSchemaVersion},
                               {"format", kFormat},
                               {"pipeline_count", kept.size()},
                               {"pipelines", std::move(pipelines)},
                               {"schema_version", 2}};
        return PublishShaderRecordDocument(
            path, document,
            {"could not create pipeline manifest directory: ", "could not write PICA pipeline manifest",
             "could not publish PICA pipeline manifest: "},
            error);
    } catch (const std::exception& failure) {
        return FailShaderRecord(error, std::string("could not write PICA pipeline manifest: ") + failure.what());
    }
}

void PicaGraphicsPipelineManifest::Clear() {
    path_.clear();
    descriptorSchemaVersion_ = 0;
    entries_.clear();
}

bool PicaGraphicsPipelineManifest::Load(const std::filesystem::path& path, std::string* error) {
    // Clearing first means that a failed load leaves an empty manifest and not the entries of an
    // earlier one.
    Clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return FailShaderRecord(error, "could not open PICA pipeline manifest: " + path.string());
    }
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. A
    // size that cannot be determined takes the same exit.
    if (code || size > kMaxDocumentBytes) {
        return FailShaderRecord(
            error, "could not parse PICA pipeline manifest: " + path.string() + " is not a file of at most 256 MiB");
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that shrank after its size was taken gives a short read, which sets the stream's fail
    // state and is refused.
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        return FailShaderRecord(error, "could not open PICA pipeline manifest: " + path.string());
    }
    return Parse(text, path, error);
}

// Works on text already in memory. The path is not opened here: it goes into error messages and is
// remembered on success.
bool PicaGraphicsPipelineManifest::Parse(std::string_view document, const std::filesystem::path& path,
                                         std::string* error) {
    Clear();
    // Declared outside both try blocks because the readers made while parsing entries hold
    // references into it.
    json root;
    try {
        root = Vuri::ParseBoundedJson(document, false);
    } catch (const std::exception& failure) {
        return FailShaderRecord(
            error, std::string("could not parse PICA pipeline manifest: ") + failure.what() + " in " + path.string());
    }
    try {
        const std::uint32_t schema = ReadHeader(root);
        PicaGraphicsPipelineEntryMap kept;
        const json& pipelines = root.at("pipelines");
        for (std::size_t index = 0; index < pipelines.size(); ++index) {
            // Entries are read and merged one at a time, so a repeated pipeline adds to the one
            // already kept. A collision means the same id with a different structure, and it
            // refuses the whole document.
            if (MergePicaGraphicsPipelineEntry(kept, ReadEntry(pipelines[index], index, schema)) ==
                PicaGraphicsPipelineMerge::Collision) {
                Refuse(kCollision, "pipelines[" + std::to_string(index) + "]");
            }
        }
        // The members are set only after each element has passed, so a refused document never
        // shows up half loaded.
        entries_ = Values(kept);
        descriptorSchemaVersion_ = schema;
        path_ = path;
        return true;
    } catch (const Refusal& refusal) {
        Clear();
        return FailShaderRecord(error, std::string(refusal.message) + ": " + path.string() + ": " + refusal.detail);
    } catch (const std::exception& failure) {
        // Takes the remaining failures, such as a failed allocation, and reports them under the
        // header message.
        Clear();
        return FailShaderRecord(error, std::string(kHeaderInvalid) + ": " + path.string() + ": " + failure.what());
    }
}

}  // namespace Frelk::Wexor
