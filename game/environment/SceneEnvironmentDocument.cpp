#include "game/environment/SceneEnvironmentDocument.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentJson.h"
#include "game/environment/SceneEnvironmentReader.h"
#include "game/environment/SceneEnvironmentValidation.h"

namespace WexorNativeGame {
namespace {

using SceneEnvironmentJson::Reader;
using Json = nlohmann::json;

constexpr std::string_view kSchema = "kestrowe.scene-environment";
const std::string kRoot;

// The index of the name a required string member holds. A string that names no value is reported with
// the names allowed; a value that is no string has only the reader's own report.
template <std::size_t Count>
std::optional<std::size_t> ReadName(Reader& reader, const Json& object, const std::string& path, std::string_view name,
                                    const std::array<std::string_view, Count>& names) {
    // Callers cast the returned index straight to an enumeration, so each name table has to list
    // its names in the order of the enumerators. An empty result tells the caller to keep the
    // value it already has.
    const std::optional<std::string> text = reader.String(object, path, name);
    if (!text) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < Count; ++index) {
        if (names[index] == *text) {
            return index;
        }
    }
    // Builds the list with a comma before every name but the first. For the text "x" and the names
    // "a" and "b" it reads: is "x"; must be one of "a", "b".
    std::string message = "is \"" + *text + "\"; must be one of ";
    for (std::size_t index = 0; index < Count; ++index) {
        message += index == 0 ? "\"" : ", \"";
        message += names[index];
        message += '"';
    }
    reader.Error(Reader::Join(path, name), std::move(message));
    return std::nullopt;
}

// Whether the document is a group standard is known from "groupId" alone; its checks, or those of a
// scene's id otherwise.
void ReadIdentity(Reader& reader, const Json& document, std::uint64_t version,
                  std::optional<std::uint16_t> expectedSceneId, SceneEnvironmentDocument& out) {
    // The mere presence of the member decides the kind of document. A bad group id therefore still
    // gets the group checks, and no scene id is taken from such a document.
    if (document.contains("groupId")) {
        const std::optional<std::string> id = reader.String(document, kRoot, "groupId");
        // A value that is no string skips the loop, leaves the group empty and so gets the report
        // below as well. The index becomes the enumerator, so the id table must follow the
        // enumeration's order.
        for (std::size_t index = 0; id && index < kEnvironmentGroupIds.size(); ++index) {
            if (kEnvironmentGroupIds[index] == *id) {
                out.group = static_cast<SceneEnvironmentGroup>(index);
            }
        }
        if (!out.group) {
            reader.Error("/groupId", "must name a supported environment group");
        }
        // A version that could not be used arrives here as 0 and is reported by this check too.
        if (version != 6) {
            reader.Error("/version", "group profiles require version 6");
        }
        if (document.contains("sceneId")) {
            reader.Error("/sceneId", "group profiles must not name a scene");
        }
        if (expectedSceneId) {
            reader.Error("/groupId", "a scene file cannot contain a group standard");
        }
        return;
    }
    if (const Json* member = reader.Member(document, kRoot, "sceneId")) {
        // The bounds are those of a 16-bit number, so the cast can't cut anything off.
        if (const std::optional<std::uint64_t> id = Reader::WholeNumber(*member, 0, 65535)) {
            out.sceneId = static_cast<std::uint16_t>(*id);
        } else {
            reader.Error("/sceneId", "must be a whole number within 0..65535");
        }
    }
}

void ReadTimeOfDay(Reader& reader, const Json& document, std::optional<bool> expectedNight,
                   SceneEnvironmentDocument& out) {
    // The member may be absent, which leaves the flag at false, that is day.
    const auto found = document.find("timeOfDay");
    if (found != document.end()) {
        if (found->is_string() && (*found == "day" || *found == "night")) {
            out.night = *found == "night";
        } else {
            reader.Error("/timeOfDay", "must be \"day\" or \"night\"");
        }
    }
    // This compares the outcome, not the text. In a night slot both an absent member and an
    // unusable one count as day and are reported here; without an expectation either time is
    // accepted.
    if (expectedNight && *expectedNight != out.night) {
        reader.Error("/timeOfDay", *expectedNight ? "must be \"night\" in a night profile"
                                                  : "must be \"day\" (or absent) in a scene's own profile");
    }
}

void ReadDirectionalLights(Reader& reader, const Json& document, SceneEnvironmentProfile& profile) {
    const Json* lights = reader.Member(document, kRoot, "directionalLights");
    if (lights == nullptr) {
        return;
    }
    // The size must match exactly, which also keeps the index into the JSON array within bounds
    // below. If the array is unusable, both lights keep the profile's defaults.
    if (!lights->is_array() || lights->size() != profile.directionalLights.size()) {
        reader.Error("/directionalLights", "must be an array of two lights: the key light and the fill light");
        return;
    }
    for (std::size_t index = 0; index < profile.directionalLights.size(); ++index) {
        const Json& element = (*lights)[index];
        const std::string path = Reader::Join("/directionalLights", index);
        if (!element.is_object()) {
            reader.Error(path, "must be an object");
            // One unusable element does not hide the problems of the other light.
            continue;
        }
        SceneDirectionalLight& light = profile.directionalLights[index];
        light.azimuth = reader.Scalar(element, path, "azimuth", -180.0f, 180.0f, light.azimuth);
        light.elevation = reader.Scalar(element, path, "elevation", -90.0f, 90.0f, light.elevation);
        light.intensity = reader.Scalar(element, path, "intensity", 0.0f, 4.0f, light.intensity);
        light.color = reader.Triple(element, path, "color", 0.0f, 1.0f);
    }
}

void ReadShadowCasterFaces(Reader& reader, const Json& document, SceneEnvironmentProfile& profile) {
    // The newer member wins by being present: when it is there, the older flag is not looked at,
    // even if the newer one's value is bad. With neither member the profile keeps its default.
    if (document.contains("shadowCasterFaces")) {
        const std::optional<std::string> text = reader.String(document, kRoot, "shadowCasterFaces");
        for (std::size_t index = 0; text && index < kShadowCasterFacesNames.size(); ++index) {
            if (kShadowCasterFacesNames[index] == *text) {
                profile.shadowCasterFaces = static_cast<ShadowCasterFaces>(index);
                return;
            }
        }
        // Reached only when no name matched, since a match returns from inside the loop.
        reader.Error("/shadowCasterFaces", "must be native, both or interiorShells");
    } else if (document.contains("shadowCasterCulling")) {
        // The older flag: culling kept the game's own faces, no culling cast from both sides.
        profile.shadowCasterFaces = reader.Boolean(document, kRoot, "shadowCasterCulling") ? ShadowCasterFaces::Native
                                                                                           : ShadowCasterFaces::Both;
    }
}

void ReadPointLights(Reader& reader, const Json& document, SceneEnvironmentProfile& profile) {
    const Json* groups = reader.Member(document, kRoot, "pointLights");
    if (groups == nullptr) {
        return;
    }
    // Two groups are the least a file may give, and the upper bound keeps the index inside the
    // profile's array. Groups past the end of a shorter array keep their defaults: with two
    // elements, flames and architecture stay as the profile starts them.
    if (!groups->is_array() || groups->size() < 2 || groups->size() > profile.pointLights.size()) {
        reader.Error("/pointLights", "must be an array of 2 or " + std::to_string(profile.pointLights.size()) +
                                         " point-light groups (Lumo, fairies, flames, architecture)");
        return;
    }
    for (std::size_t index = 0; index < groups->size(); ++index) {
        const Json& element = (*groups)[index];
        const std::string path = Reader::Join("/pointLights", index);
        if (!element.is_object()) {
            reader.Error(path, "must be an object");
            continue;
        }
        PicaScenePointLightSettings& group = profile.pointLights[index];
        group.enabled = reader.Boolean(element, path, "enabled");
        group.intensity = reader.Scalar(element, path, "intensity", 0.0f, 8.0f, group.intensity);
        group.radiusScale = reader.Scalar(element, path, "radiusScale", 0.1f, 8.0f, group.radiusScale);
        group.colorTint = reader.Triple(element, path, "colorTint", 0.0f, 1.0f);
    }
}

void ReadRimLight(Reader& reader, const Json& document, SceneEnvironmentProfile& profile) {
    const auto found = document.find("rimLight");
    // A document without a rim light is valid at any version and keeps the default rim.
    if (found == document.end()) {
        return;
    }
    const std::string path = "/rimLight";
    const Json& object = *found;
    if (!object.is_object()) {
        reader.Error(path, "must be an object");
        return;
    }
    PicaRimLightSettings& rim = profile.rimLight;
    rim.enabled = reader.Boolean(object, path, "enabled");
    rim.intensity = reader.Scalar(object, path, "intensity", 0.0f, 8.0f, rim.intensity);
    rim.sharpness = reader.Scalar(object, path, "sharpness", 1.0f, 16.0f, rim.sharpness);
    if (object.contains("ambient")) {
        // Older files kept an ambient share of the rim; it is checked and then dropped.
        reader.Scalar(object, path, "ambient", 0.0f, 0.25f, 0.0f);
    }
    // The members guarded by a presence test, from here to the coverage, may be missing; the
    // profile's default then stays.
    if (object.contains("source")) {
        if (const auto source = ReadName(reader, object, path, "source", kRimSourceNames)) {
            rim.source = static_cast<RimLightSource>(*source);
        }
    }
    if (object.contains("color")) {
        rim.color = reader.Triple(object, path, "color", 0.0f, 1.0f);
    }
    if (object.contains("azimuth")) {
        rim.azimuth = reader.Scalar(object, path, "azimuth", -180.0f, 180.0f, rim.azimuth);
    }
    if (object.contains("coverage")) {
        rim.coverage = reader.Scalar(object, path, "coverage", 0.0f, 1.0f, rim.coverage);
    }
    if (const auto scope = ReadName(reader, object, path, "scope", kRimScopeNames)) {
        rim.scope = static_cast<RimLightScope>(*scope);
    }
    // Must name every rim member read above, including the dropped ambient share. A member that is
    // read but not listed here would be reported as unknown, and any report costs the document its
    // profile.
    static constexpr std::array<std::string_view, 9> kKnown{"enabled", "intensity", "sharpness", "ambient", "source",
                                                            "color",   "azimuth",   "coverage",  "scope"};
    // The rim object is closed, so a misspelt optional member can't pass unnoticed: "azimut" would
    // skip the presence test above, and this loop reports it at /rimLight/azimut.
    for (const auto& member : object.items()) {
        bool known = false;
        for (const std::string_view name : kKnown) {
            known = known || member.key() == name;
        }
        if (!known) {
            reader.Error(Reader::Join(path, member.key()), "is unknown");
        }
    }
}

// The light that stands in for an element the reader could not use. Its id is 0, which validation reports
// only at the light's own path (already reported) and never as a repeat: a stand-in never makes another
// light's id look repeated, and a long array of unusable elements gives no findings for every pair.
PlacedLight StandInPlacedLight() {
    PlacedLight light;
    light.id = 0;
    return light;
}

PlacedLight ReadPlacedLight(Reader& reader, const Json& object, const std::string& path) {
    PlacedLight light = StandInPlacedLight();
    if (const Json* id = reader.Member(object, path, "id")) {
        if (const std::optional<std::uint64_t> whole = Reader::WholeNumber(*id, 1, 4294967295u)) {
            light.id = static_cast<std::uint32_t>(*whole);
        } else {
            reader.Error(Reader::Join(path, "id"), "must be a whole number within 1..4294967295");
        }
    }
    light.name = reader.String(object, path, "name").value_or(std::string());
    if (const auto type = ReadName(reader, object, path, "type", kPlacedLightTypeNames)) {
        light.type = static_cast<PlacedLightType>(*type);
    }
    light.visible = reader.Boolean(object, path, "visible");
    light.color = reader.Triple(object, path, "color", 0.0f, 1.0f);
    light.intensity = reader.Scalar(object, path, "intensity", 0.0f, 16.0f, light.intensity);
    light.position = reader.Triple(object, path, "position", -100000.0f, 100000.0f);
    // The pitch's narrower range is validation's: the reader takes any angle.
    light.rotation = reader.Triple(object, path, "rotation", -180.0f, 180.0f);
    // From here on the shape, beam and size members are read whatever the light's type is, so a
    // bad beam angle is reported even on a light that is no spot.
    light.castShadows = reader.Boolean(object, path, "castShadows");
    light.radius = reader.Scalar(object, path, "radius", 1.0f, 20000.0f, light.radius);
    light.width = reader.Scalar(object, path, "width", 1.0f, 20000.0f, light.width);
    light.height = reader.Scalar(object, path, "height", 1.0f, 20000.0f, light.height);
    if (const auto shape = ReadName(reader, object, path, "shape", kPlacedLightShapeNames)) {
        light.shape = static_cast<PlacedLightShape>(*shape);
    }
    light.twoSided = reader.Boolean(object, path, "twoSided");
    if (object.contains("spread")) {
        light.spread = reader.Scalar(object, path, "spread", 1.0f, 180.0f, light.spread);
    }
    light.beamAngle = reader.Scalar(object, path, "beamAngle", 1.0f, 179.0f, light.beamAngle);
    light.beamSoftness = reader.Scalar(object, path, "beamSoftness", 0.0f, 1.0f, light.beamSoftness);
    light.range = reader.Scalar(object, path, "range", 1.0f, 20000.0f, light.range);
    return light;
}

void ReadPlacedLights(Reader& reader, const Json& document, SceneEnvironmentProfile& profile) {
    const auto found = document.find("placedLights");
    // The list is optional and not tied to a version; without it the profile has no lights added.
    if (found == document.end()) {
        return;
    }
    if (!found->is_array()) {
        reader.Error("/placedLights", "must be an array");
        return;
    }
    // At most one light per value of the parsed document, which the bounded parser has already limited.
    profile.placedLights.reserve(found->size());
    for (std::size_t index = 0; index < found->size(); ++index) {
        const Json& element = (*found)[index];
        const std::string path = Reader::Join("/placedLights", index);
        if (!element.is_object()) {
            reader.Error(path, "must be an object");
            // Keeps light n of the profile in step with element n of the document. If element 1
            // were left out, element 2 would be validated as light 1, and its findings would be
            // taken for repeats of the report on element 1.
            profile.placedLights.push_back(StandInPlacedLight());
            continue;
        }
        profile.placedLights.push_back(ReadPlacedLight(reader, element, path));
    }
}

// A finding at or below a path the reader reported only repeats that report: the value validation saw
// there is the reader's stand-in. Looked up by the finding's path and each of its leading parts, so the
// merge stays linear however many reports a long document has.
bool Covered(const std::unordered_set<std::string>& reported, const std::string& path) {
    // An exact match is tried first because the loop below tests only parts that end before a
    // slash.
    if (reported.count(path) != 0) {
        return true;
    }
    // For /placedLights/3/range this tries /placedLights and /placedLights/3 among others. Cutting
    // only at slashes keeps a report on /placedLights/1 from covering /placedLights/12.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (reported.count(path.substr(0, slash)) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

SceneEnvironmentDocument DecodeSceneEnvironment(const nlohmann::json& document,
                                                std::optional<std::uint16_t> expectedSceneId,
                                                std::optional<bool> expectedNight,
                                                std::optional<SceneEnvironmentGroup> expectedGroup) {
    SceneEnvironmentDocument out;
    // Nothing below makes sense without members, so this is the one problem that ends the decode
    // at once.
    if (!document.is_object()) {
        out.diagnostics.push_back({"", "must be a JSON object"});
        return out;
    }
    Reader reader;

    const std::optional<std::string> schema = reader.String(document, kRoot, "schema");
    // A schema that is no string came back empty, and an empty optional differs from any text, so
    // it gets this message too. A missing schema does not.
    if (document.contains("schema") && schema != kSchema) {
        reader.Error("/schema", "must be \"kestrowe.scene-environment\"");
    }

    // An unusable version reads none of the members later versions added.
    std::uint64_t version = 0;
    if (const Json* member = reader.Member(document, kRoot, "version")) {
        // Valid versions start at 1, which leaves 0 free to mean unusable; each minimum-version
        // test below then fails.
        version = Reader::WholeNumber(*member, 1, 6).value_or(0);
        if (version == 0) {
            reader.Error("/version", "must be a whole number within 1..6");
        }
    }

    ReadIdentity(reader, document, version, expectedSceneId, out);
    // Needs both ids: without an expected scene any id is accepted, and an id that could not be
    // read has had its own report.
    if (out.sceneId && expectedSceneId && *out.sceneId != *expectedSceneId) {
        reader.Error("/sceneId", "names scene " + std::to_string(*out.sceneId) + "; the file is scene " +
                                     std::to_string(*expectedSceneId) + "'s");
    }
    // A scene document has no group and so differs from any expected one. It is reported here when
    // the file's name promises a group standard.
    if (expectedGroup && out.group != expectedGroup) {
        reader.Error("/groupId", "must match the group named by the file");
    }
    ReadTimeOfDay(reader, document, expectedNight, out);

    // Starts from the defaults of the type. Members that an older version lacks, or that can't be
    // used, are left to these.
    SceneEnvironmentProfile profile;
    profile.enabled = reader.Boolean(document, kRoot, "enabled");
    // Below version 4 the setting is off, even if the document happens to contain the member.
    profile.preserveSceneBrightness = version >= 4 ? reader.Boolean(document, kRoot, "preserveSceneBrightness") : false;
    // Has to be read before the local strength, which copies it in older documents: a version 2
    // file with 0.6 here gets 0.6 for its local lights as well.
    profile.nativeDirectStrength =
        reader.Scalar(document, kRoot, "nativeDirectStrength", 0.0f, 2.0f, profile.nativeDirectStrength);
    // Before version 3 local lights used the direct strength.
    profile.nativeLocalStrength =
        version >= 3 ? reader.Scalar(document, kRoot, "nativeLocalStrength", 0.0f, 2.0f, profile.nativeLocalStrength)
                     : profile.nativeDirectStrength;
    profile.nativeAmbientStrength =
        reader.Scalar(document, kRoot, "nativeAmbientStrength", 0.0f, 2.0f, profile.nativeAmbientStrength);
    profile.ambientColor = reader.Triple(document, kRoot, "ambientColor", 0.0f, 1.0f);
    profile.ambientIntensity = reader.Scalar(document, kRoot, "ambientIntensity", 0.0f, 2.0f, profile.ambientIntensity);
    profile.fogStrength = reader.Scalar(document, kRoot, "fogStrength", 0.0f, 1.0f, profile.fogStrength);
    ReadDirectionalLights(reader, document, profile);
    // Documents below version 5 keep the default direction mode and offsets, and these members are
    // not looked at if they do appear.
    if (version >= 5) {
        if (const auto direction = ReadName(reader, document, kRoot, "keyLightDirection", kKeyLightDirectionNames)) {
            profile.keyLightDirection = static_cast<KeyLightDirection>(*direction);
        }
        profile.keyLightAzimuthOffset =
            reader.Scalar(document, kRoot, "keyLightAzimuthOffset", -180.0f, 180.0f, profile.keyLightAzimuthOffset);
        profile.keyLightElevationOffset =
            reader.Scalar(document, kRoot, "keyLightElevationOffset", -90.0f, 90.0f, profile.keyLightElevationOffset);
    }
    // Read at every version, because the older culling flag is still accepted in place of the
    // newer member.
    ReadShadowCasterFaces(reader, document, profile);
    // A version 1 document keeps the default point-light groups.
    if (version >= 2) {
        ReadPointLights(reader, document, profile);
    }
    ReadRimLight(reader, document, profile);
    ReadPlacedLights(reader, document, profile);

    // Runs even after reader reports, so that problems in the parts that were read correctly show
    // up in the same pass.
    std::vector<SceneEnvironmentDiagnostic> findings = ValidateSceneEnvironment(profile);
    // With no reader reports there is nothing to filter, so the findings are handed on as they
    // are. This is the only place that sets the profile.
    if (reader.Diagnostics().empty()) {
        if (findings.empty()) {
            out.profile = std::move(profile);
        }
        out.diagnostics = std::move(findings);
        return out;
    }
    out.diagnostics = reader.TakeDiagnostics();
    // Filled from the reader's reports alone and before any finding is added, so one validation
    // finding can't suppress another at the same path.
    std::unordered_set<std::string> reported;
    for (const SceneEnvironmentDiagnostic& report : out.diagnostics) {
        reported.insert(report.path);
    }
    for (SceneEnvironmentDiagnostic& finding : findings) {
        // With a report at /rimLight, a finding at /rimLight/azimuth is dropped while one at
        // /fogStrength is kept. The profile stays empty on this route even if every finding is
        // dropped.
        if (!Covered(reported, finding.path)) {
            out.diagnostics.push_back(std::move(finding));
        }
    }
    return out;
}

}  // namespace WexorNativeGame
