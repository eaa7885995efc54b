/*
 * Turns the files of a texture pack into PBR materials keyed by texture hash, and writes a
 * material back out as descriptor text. Indexing has two passes: every path is classified by its
 * name alone and gathered into one candidate per hash, then each candidate is finished by reading
 * its JSON descriptor, resolving its maps and filling in the parameters. The helpers report bad
 * input by throwing, and the indexer turns the exception into the error text of that one material,
 * so the other hashes are still indexed. Descriptor and texture paths pass through the sandbox
 * check before the file behind them is examined or read.
 */
#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "frelk/wexor/texture_packs/VavareTextureHash.h"
#include "vuri/resource/BoundedJson.h"

namespace Wexor::Renderer {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Frelk::RendererDuomar::PicaPbrMaterialParameters;

constexpr std::string_view kSchema = "kestrowe.pbr-material";
constexpr std::string_view kShading = "metallic_roughness";
constexpr std::string_view kBoundTexture = "bound_texture";

// These lists are allow-lists for Fields, which throws on a key that is not in them. A newly
// supported field has to be added here as well as to the code that reads it, or every descriptor
// using it is refused.
constexpr std::string_view kRootKeys[] = {
    "schema",       "version", "shading",     "baseColor",     "normal",         "orm",
    "emissive",     "height",  "textureSlot", "specularLevel", "specularWeight", "screenSpaceReflectionWeight",
    "seamSoftening"};
constexpr std::string_view kBaseColorKeys[] = {"source", "factor", "texture"};
constexpr std::string_view kNormalKeys[] = {"texture", "scale", "convention"};
constexpr std::string_view kOrmKeys[] = {"texture",        "occlusionStrength",  "roughnessFactor",
                                         "metallicFactor", "glossinessStrength", "minimumRoughness"};
constexpr std::string_view kEmissiveKeys[] = {"texture", "factor"};
constexpr std::string_view kHeightKeys[] = {"texture", "scale"};
constexpr std::string_view kSeamKeys[] = {"enabled", "strength", "width", "channels"};
// The seam channels by bit.
constexpr std::string_view kSeamChannelKeys[] = {"normal", "occlusion", "roughness", "metallic", "emissive", "height"};

// The map sections in the order they are resolved, by PbrMapKind.
struct MapSection {
    std::string_view name;
    std::span<const std::string_view> keys;
};
// Looked up with the same index as Candidate's per-kind arrays, so the rows must stay in the
// numeric order of PbrMapKind.
constexpr MapSection kMapSections[kPbrMapKinds] = {
    {"normal", kNormalKeys}, {"orm", kOrmKeys}, {"emissive", kEmissiveKeys}, {"height", kHeightKeys}};

constexpr float kMinimumRoughness = 0.045f;
constexpr float kMinimumSeamWidth = 0.001f;

// Folds only ASCII letters and leaves other bytes alone, so the result does not depend on the
// locale and multi-byte characters in file names survive.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a shorter text the subtraction would wrap and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::size_t Index(PbrMapKind kind) {
    return static_cast<std::size_t>(kind);
}

// Stands in for a missing descriptor, so Finish can run the same lookups and get their fallbacks.
// It is static because callers keep the reference.
const json& EmptyObject() {
    static const json empty = json::object();
    return empty;
}

// A non-empty path text with no NUL, no root name and no root directory.
bool IsRelativePath(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    // A text such as "../other.png" passes here. Staying inside the pack is settled later by
    // Sandboxed, once the path is joined to the descriptor's folder.
    const fs::path path(text);
    return !path.has_root_name() && !path.has_root_directory();
}

bool HasPngExtension(const fs::path& path) {
    return Lower(path.extension().string()) == ".png";
}

// Reads a vector of `count` floats in 0..maximum into `out`, element by element, so a failure leaves the
// elements before it written.
void ReadVector(const json& value, std::span<float> out, float maximum) {
    if (!value.is_array() || value.size() != out.size()) {
        throw std::runtime_error("factor has the wrong vector size");
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!value[i].is_number()) {
            throw std::runtime_error("factor must contain numbers");
        }
        // The range test applies to the narrowed value, so 1.00000001 rounds to 1.0f and is
        // accepted for a maximum of 1.
        const auto element = static_cast<float>(value[i].get<double>());
        if (!std::isfinite(element) || element < 0.0f || element > maximum) {
            throw std::runtime_error("factor is outside its supported range");
        }
        out[i] = element;
    }
}

std::string ReadDescriptorText(const fs::path& path) {
    // file_size throws when the file is missing or its size cannot be read, and the indexer
    // records that like any other failure.
    if (fs::file_size(path) > kPbrMaterialJsonMaxBytes) {
        throw std::runtime_error("material JSON exceeds 1 MiB");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("unable to open material JSON");
    }
    // One byte past the limit, so a file that grew after its size was taken is still refused.
    std::string text(kPbrMaterialJsonMaxBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, so gcount, not the buffer size, gives
    // the length of the text.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kPbrMaterialJsonMaxBytes) {
        throw std::runtime_error("material JSON exceeds 1 MiB");
    }
    return text;
}

// The descriptor's schema, version and shading model.
void CheckHeader(const json& root) {
    // at() throws when the key is missing, which makes schema and version mandatory, while an
    // absent shading falls back to the one supported model. The version must be an integer in the
    // JSON: 1 passes, 1.0 does not.
    const json& schema = root.at("schema");
    const json& version = root.at("version");
    const std::string shading = root.value("shading", std::string(kShading));
    if (!schema.is_string() || schema.get<std::string>() != kSchema || !version.is_number_integer() || version != 1 ||
        shading != kShading) {
        throw std::runtime_error("unsupported material schema, version or shading model");
    }
}

// Step a of a map section: the descriptor's own choice of map, replacing whatever the file names gave.
void SelectMap(const json& descriptor, const fs::path& directory, std::size_t kind, Candidate& candidate) {
    const MapSection& section = kMapSections[kind];
    const auto found = descriptor.find(section.name);
    if (found == descriptor.end()) {
        return;
    }
    // The two flags are dropped together with the path, so an explicit choice in JSON settles a
    // clash between files that ResolveMap would otherwise refuse.
    const auto clear = [&] {
        candidate.material.maps[kind].clear();
        candidate.duplicateMap[kind] = false;
        candidate.vavareNamedMap[kind] = false;
    };
    if (found->is_null()) {
        clear();
        return;
    }
    Fields(*found, section.keys);
    const auto texture = found->find("texture");
    if (texture == found->end()) {
        return;
    }
    clear();
    if (texture->is_null()) {
        return;
    }
    if (!texture->is_string()) {
        throw std::runtime_error("texture must be a relative PNG path or null");
    }
    const std::string text = texture->get<std::string>();
    if (!IsRelativePath(text)) {
        throw std::runtime_error("texture must be a relative PNG path inside the pack");
    }
    // Relative to the folder of the descriptor, not to the pack root: a descriptor in "a/b" naming
    // "x.png" selects "a/b/x.png".
    candidate.material.maps[kind] = directory / text;
}

// Checks the map left by SelectMap and replaces it with its canonical path. The flags are tested
// before the path because both describe how the map was found, and SelectMap has already cleared
// them if the descriptor decided. An empty path is valid and means the material lacks this map.
void ResolveMap(const fs::path& root, std::size_t kind, Candidate& candidate) {
    if (candidate.duplicateMap[kind]) {
        throw std::runtime_error("ambiguous " + std::string(kMapSections[kind].name) +
                                 " maps; select one explicitly in JSON");
    }
    if (candidate.vavareNamedMap[kind]) {
        throw std::runtime_error("PBR suffixes require HASH_n/orm/e/h.png, not tex1_..._n/orm/e/h.png");
    }
    fs::path& map = candidate.material.maps[kind];
    if (map.empty()) {
        return;
    }
    // The tests below see the canonical path, so for a symbolic link it is the target that must
    // end in .png and be a regular file.
    map = Sandboxed(root, map);
    if (!HasPngExtension(map)) {
        throw std::runtime_error("PBR maps currently require PNG files");
    }
    if (!fs::is_regular_file(map)) {
        throw std::runtime_error("material texture does not exist: " + map.string());
    }
}

// A section that is present and not null, or nothing.
const json* Section(const json& descriptor, std::string_view name) {
    const auto found = descriptor.find(name);
    return found == descriptor.end() || found->is_null() ? nullptr : &*found;
}

// Unlike the map sections, a null baseColor is not treated as absent: it reaches Fields and
// throws. The texture has no file name form, so it can come only from the descriptor, and leaving
// it out or null keeps the field untouched.
void ReadBaseColor(const fs::path& root, const json& baseColor, const fs::path& directory, Candidate& candidate) {
    Fields(baseColor, kBaseColorKeys);
    if (baseColor.value("source", std::string(kBoundTexture)) != kBoundTexture) {
        throw std::runtime_error("baseColor.source must be bound_texture");
    }
    PicaPbrMaterialParameters& parameters = candidate.material.parameters;
    if (const auto factor = baseColor.find("factor"); factor != baseColor.end()) {
        ReadVector(*factor, parameters.baseColorFactor, 1.0f);
        // The fourth element is still required by the vector size but may only be 1, so [0.5, 0.5,
        // 0.5, 1] is accepted and [1, 1, 1, 0.5] is refused.
        if (parameters.baseColorFactor[3] != 1.0f) {
            throw std::runtime_error("PBR factors cannot change native alpha");
        }
    }
    const auto texture = baseColor.find("texture");
    if (texture == baseColor.end() || texture->is_null()) {
        return;
    }
    if (!texture->is_string()) {
        throw std::runtime_error("baseColor.texture must be a relative PNG path or null");
    }
    const std::string text = texture->get<std::string>();
    if (!IsRelativePath(text)) {
        throw std::runtime_error("baseColor.texture must be a relative PNG path inside the pack");
    }
    candidate.material.baseColorTexture = Sandboxed(root, directory / text);
    if (!HasPngExtension(candidate.material.baseColorTexture) ||
        !fs::is_regular_file(candidate.material.baseColorTexture)) {
        throw std::runtime_error("baseColor.texture must name an existing PNG inside the pack");
    }
}

// A section that is present without "enabled" sets softening to off. Strength and width are then
// still read and checked, so a bad value is refused even when the effect is disabled.
void ReadSeamSoftening(const json& seams, PicaPbrMaterialParameters& parameters) {
    Fields(seams, kSeamKeys);
    parameters.seamSofteningEnabled = seams.value("enabled", false);
    parameters.seamStrength = Number(seams, "strength", 1.0f, 1.0f);
    parameters.seamWidth = Number(seams, "width", 0.05f, 0.25f);
    // Number only enforces 0 to 0.25, so the lower limit needs its own test: a width of 0 gets
    // through Number and is refused here.
    if (parameters.seamWidth < kMinimumSeamWidth) {
        throw std::runtime_error("seam width must be at least 0.001");
    }
    const auto channels = seams.find("channels");
    if (channels == seams.end()) {
        return;
    }
    Fields(*channels, kSeamChannelKeys);
    for (std::size_t bit = 0; bit < std::size(kSeamChannelKeys); ++bit) {
        const std::uint32_t mask = std::uint32_t{1} << bit;
        // A channel that is not listed keeps its current bit. With seamChannels at binary 000011,
        // {"occlusion": false} uses bit 1, mask 2, and leaves 000001.
        const bool on = channels->value(kSeamChannelKeys[bit], (parameters.seamChannels & mask) != 0);
        parameters.seamChannels = on ? parameters.seamChannels | mask : parameters.seamChannels & ~mask;
    }
}

// Null rather than a missing key, because SelectMap reads null as "no map" but a missing key as
// "keep the map found by file name".
json Texture(const std::string& path) {
    return path.empty() ? json(nullptr) : json(path);
}

// Every float is exact as a double, so the written number narrows back to the same float when
// read. 0.05f appears as 0.05000000074505806 in the text.
double Wide(float value) {
    return static_cast<double>(value);
}

}  // namespace

// Reads 1 to 16 hexadecimal digits of either case, with no prefix. Sixteen digits fill 64 bits
// exactly, so the shift cannot lose a digit. "1f" gives 1 * 16 + 15 = 31, and so does "001f",
// which means differently spelled names can share a hash.
std::optional<std::uint64_t> ParseHash(std::string_view text) {
    if (text.empty() || text.size() > 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Classifies a path from its name only, without touching the disk. The forms are tried in turn:
// descriptor, ".norm" map, then underscore suffix. A name that fits none of them, or that has a
// suffix but no hash, keeps its default kind and is passed over by the indexer.
PbrFileDescription Describe(const fs::path& path) {
    PbrFileDescription description;
    const std::string name = Lower(path.filename().string());
    constexpr std::string_view kMaterialJson = ".material.json";
    // "1F.material.json" has 16 characters; removing the 14 of the ending leaves "1f", hash 31. A
    // name with this ending returns here even when the rest is not a hash, so it is never
    // considered as a map.
    if (name.size() >= 14 && EndsWith(name, kMaterialJson)) {
        if (const auto hash = ParseHash(std::string_view(name).substr(0, name.size() - kMaterialJson.size()))) {
            description.hash = *hash;
            description.hashValid = true;
            description.isMaterialJson = true;
        }
        return description;
    }
    const std::string stem = Lower(path.stem().string());
    if (stem.size() >= 5 && EndsWith(stem, ".norm")) {
        description.kind = static_cast<std::int32_t>(PbrMapKind::Normal);
        // Kind and flag are set even when no hash can be read from the name, because the indexer
        // can still find the hashes through the pack's file list.
        description.legacyNormSuffix = true;
        if (const auto hash = ParseVavareTextureFilenameHash(fs::path(stem))) {
            description.hash = *hash;
            description.hashValid = true;
        }
        return description;
    }
    if (stem.size() < 2) {
        return description;
    }
    struct Suffix {
        std::string_view text;
        PbrMapKind kind;
    };
    // No suffix is the ending of another, so the order of this table does not affect the result.
    static constexpr Suffix kSuffixes[] = {{"_n", PbrMapKind::Normal},
                                           {"_orm", PbrMapKind::Orm},
                                           {"_e", PbrMapKind::Emissive},
                                           {"_h", PbrMapKind::Height}};
    for (const Suffix& suffix : kSuffixes) {
        if (!EndsWith(stem, suffix.text)) {
            continue;
        }
        // "1f_orm.png" leaves "1f" and becomes the ORM map of hash 31. If the part before the
        // suffix is not purely a hash, the whole name is tried as a texture file name.
        if (const auto hash = ParseHash(std::string_view(stem).substr(0, stem.size() - suffix.text.size()))) {
            description.hash = *hash;
            description.hashValid = true;
            description.kind = static_cast<std::int32_t>(suffix.kind);
        } else if (const auto named = ParseVavareTextureFilenameHash(path)) {
            description.hash = *named;
            description.hashValid = true;
            // Such a file is kept rather than skipped so that ResolveMap can refuse it with a
            // message explaining the expected name, unless the descriptor picks a map itself.
            description.vavareNamed = true;
            description.kind = static_cast<std::int32_t>(suffix.kind);
        }
        break;
    }
    return description;
}

// Returns the canonical form of a path, or throws if it lies outside the root. Links and ".." are
// resolved before the comparison, and the path need not exist, so callers test for the file
// themselves.
fs::path Sandboxed(const fs::path& root, const fs::path& path) {
    fs::path canonicalRoot = fs::weakly_canonical(root);
    // A root given with a trailing separator ends in an empty element that names the same folder.
    if (!canonicalRoot.empty() && canonicalRoot.filename().empty()) {
        canonicalRoot = canonicalRoot.parent_path();
    }
    fs::path candidate = fs::weakly_canonical(path);
    auto inside = candidate.begin();
    // Compared element by element and not as text: with the root /packs/a, the path
    // /packs/ab/x.png shares the leading characters but differs at the second name and is refused.
    for (const fs::path& element : canonicalRoot) {
        if (inside == candidate.end() || *inside != element) {
            throw std::runtime_error("material path escapes the pack directory");
        }
        ++inside;
    }
    return candidate;
}

// Also guarantees to the caller that the value is an object, which the value() lookups afterwards
// need since they throw on other types. A misspelled key is reported instead of silently leaving
// its default in place.
void Fields(const json& value, std::span<const std::string_view> allowed) {
    if (!value.is_object()) {
        throw std::runtime_error("material section must be an object");
    }
    for (const auto& [key, member] : value.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw std::runtime_error("unknown material field: " + key);
        }
    }
}

// Accepts 0 to maximum, both included. The fallback is returned unchecked, and a key that is
// present but null counts as not numeric and throws.
float Number(const json& object, std::string_view key, float fallback, float maximum) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if (!found->is_number()) {
        throw std::runtime_error(std::string(key) + " must be numeric");
    }
    // Narrowed first, so a value beyond the float range is infinite and refused.
    const auto value = static_cast<float>(found->get<double>());
    if (!std::isfinite(value) || value < 0.0f || value > maximum) {
        throw std::runtime_error(std::string(key) + " is outside its supported range");
    }
    return value;
}

// Completes one candidate in place. The order matters: the descriptor is loaded first, the maps
// are resolved next, and only then are defaults chosen that depend on which maps exist, before the
// sections override them. A throw leaves the values written so far in the material.
void Finish(const fs::path& root, Candidate& candidate) {
    if (candidate.duplicateJson) {
        throw std::runtime_error("multiple material JSON files declare the same hash");
    }
    IndexedVavarePbrMaterial& material = candidate.material;
    PicaPbrMaterialParameters& parameters = material.parameters;
    json document;
    fs::path directory;
    if (!material.materialJson.empty()) {
        const fs::path descriptor = Sandboxed(root, material.materialJson);
        document = Vuri::ParseBoundedJson(ReadDescriptorText(descriptor), false);
        Fields(document, kRootKeys);
        CheckHeader(document);
        // Taken from the canonical path, so a descriptor reached through a link finds its textures
        // beside the link's target.
        directory = descriptor.parent_path();
    }
    const json& descriptor = document.is_object() ? document : EmptyObject();

    for (std::size_t kind = 0; kind < kPbrMapKinds; ++kind) {
        SelectMap(descriptor, directory, kind, candidate);
        ResolveMap(root, kind, candidate);
    }
    // The default follows the resolved map: 1 with an ORM map and 0 without. A descriptor with
    // "orm": {"texture": null} therefore gets 0 even if a file name had supplied a map. The value
    // is the fallback for metallicFactor below, so this must stay ahead of the orm section.
    parameters.metallicFactor = material.maps[Index(PbrMapKind::Orm)].empty() ? 0.0f : 1.0f;
    if (!material.maps[Index(PbrMapKind::Emissive)].empty()) {
        parameters.emissiveFactor = {1.0f, 1.0f, 1.0f};
    }

    if (const auto baseColor = descriptor.find("baseColor"); baseColor != descriptor.end()) {
        ReadBaseColor(root, *baseColor, directory, candidate);
    }
    if (const json* normal = Section(descriptor, "normal")) {
        parameters.normalScale = Number(*normal, "scale", 1.0f, 8.0f);
        const std::string convention = normal->value("convention", std::string("+Y"));
        if (convention != "+Y" && convention != "-Y") {
            throw std::runtime_error("normal convention must be +Y or -Y");
        }
        // Stored as a sign, which CanonicalPbrMaterialDescriptor turns back into "-Y" for a
        // negative value and "+Y" otherwise.
        parameters.normalConvention = convention == "+Y" ? 1.0f : -1.0f;
    }
    if (const json* orm = Section(descriptor, "orm")) {
        parameters.occlusionStrength = Number(*orm, "occlusionStrength", 1.0f, 1.0f);
        parameters.roughnessFactor = Number(*orm, "roughnessFactor", 1.0f, 1.0f);
        parameters.metallicFactor = Number(*orm, "metallicFactor", parameters.metallicFactor, 1.0f);
        parameters.glossinessStrength = Number(*orm, "glossinessStrength", 1.0f, 2.0f);
        parameters.minimumRoughness = Number(*orm, "minimumRoughness", kMinimumRoughness, 1.0f);
        if (parameters.minimumRoughness < kMinimumRoughness) {
            throw std::runtime_error("minimumRoughness must be at least 0.045");
        }
    }
    if (const json* emissive = Section(descriptor, "emissive")) {
        if (const auto factor = emissive->find("factor"); factor != emissive->end()) {
            // Emissive factors may go far above 1, unlike the base colour.
            ReadVector(*factor, parameters.emissiveFactor, 65504.0f);
        }
    }
    if (const json* height = Section(descriptor, "height")) {
        parameters.heightScale = Number(*height, "scale", 0.02f, 0.1f);
    }
    // These three sit at the root of the descriptor and are assigned for every material: without a
    // descriptor the lookup runs on the empty object and each becomes 1.
    parameters.specularLevel = Number(descriptor, "specularLevel", 1.0f, 2.0f);
    parameters.specularWeight = Number(descriptor, "specularWeight", 1.0f, 1.0f);
    parameters.screenSpaceReflectionWeight = Number(descriptor, "screenSpaceReflectionWeight", 1.0f, 2.0f);
    if (const auto seams = descriptor.find("seamSoftening"); seams != descriptor.end()) {
        ReadSeamSoftening(*seams, parameters);
    }
    if (const auto slot = descriptor.find("textureSlot"); slot != descriptor.end()) {
        // The range is checked on the JSON number before narrowing, since 256 would become 0 in
        // eight bits. A fractional form such as 1.0 is refused, and so is null.
        if (!slot->is_number_integer() || *slot < 0 || *slot > 2) {
            throw std::runtime_error("textureSlot must be 0, 1 or 2");
        }
        parameters.textureSlot = slot->get<std::uint8_t>();
    }
}

// Every hash that a file was filed under gets an entry, including those that failed, which carry
// the reason in error. The keys of fileHashes must be lower-case file names, as the lookup folds
// its name to lower case and drops the folder.
std::unordered_map<std::uint64_t, IndexedVavarePbrMaterial> IndexVavarePbrMaterials(
    const fs::path& root, std::span<const fs::path> files,
    const std::map<std::string, std::vector<std::uint64_t>>& fileHashes) {
    std::unordered_map<std::uint64_t, Candidate> candidates;
    for (const fs::path& file : files) {
        const PbrFileDescription description = Describe(file);
        if (!description.isMaterialJson && description.kind < 0) {
            continue;
        }
        std::vector<std::uint64_t> hashes;
        if (description.hashValid) {
            hashes.push_back(description.hash);
        }
        if (description.legacyNormSuffix) {
            // The replacement the ".norm" map belongs to, as pack.json names it.
            const std::string base = Lower(file.stem().stem().string() + file.extension().string());
            if (const auto listed = fileHashes.find(base); listed != fileHashes.end()) {
                for (const std::uint64_t hash : listed->second) {
                    // The hash from the name may also be listed. Filing the same map twice under
                    // one hash would find its own path already set and mark it as a duplicate.
                    if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end()) {
                        hashes.push_back(hash);
                    }
                }
            }
        }
        for (const std::uint64_t hash : hashes) {
            Candidate& candidate = candidates[hash];
            if (description.isMaterialJson) {
                // The flag must be worked out before the path is overwritten, since a path already
                // present is the sign of a second descriptor. Once set it stays set.
                candidate.duplicateJson = candidate.duplicateJson || !candidate.material.materialJson.empty();
                candidate.material.materialJson = file;
                continue;
            }
            const auto kind = static_cast<std::size_t>(description.kind);
            // Two files of one kind clash however they are named: "1f_n.png" and a ".norm" map
            // filed under hash 31 both claim the normal map. The last path is kept, but ResolveMap
            // refuses it unless the descriptor chooses.
            candidate.duplicateMap[kind] = candidate.duplicateMap[kind] || !candidate.material.maps[kind].empty();
            candidate.vavareNamedMap[kind] = candidate.vavareNamedMap[kind] || description.vavareNamed;
            candidate.material.maps[kind] = file;
        }
    }
    std::unordered_map<std::uint64_t, IndexedVavarePbrMaterial> index;
    index.reserve(candidates.size());
    for (auto& [hash, candidate] : candidates) {
        // Caught per hash, so one broken material does not stop the rest of the pack.
        try {
            Finish(root, candidate);
        } catch (const std::exception& failure) {
            candidate.material.error = failure.what();
        }
        index.emplace(hash, std::move(candidate.material));
    }
    return index;
}

// Writes every section in full, with null for missing textures, so reading the text back does not
// depend on defaults or on maps found by file name. The JSON library keeps object keys sorted, so
// equal input gives identical text.
std::string CanonicalPbrMaterialDescriptor(const PicaPbrMaterialParameters& parameters,
                                           const std::array<std::string, kPbrDescriptorTextureSlots>& textures) {
    const auto& p = parameters;
    json channels = json::object();
    for (std::size_t bit = 0; bit < std::size(kSeamChannelKeys); ++bit) {
        channels[std::string(kSeamChannelKeys[bit])] = (p.seamChannels >> bit & 1u) != 0;
    }
    // The library reads a braced list as an object when every item is a pair starting with a
    // string, and as an array otherwise. That is why the factor lists become arrays while the
    // sections become objects.
    json document = {
        {"schema", kSchema},
        {"version", 1},
        {"shading", kShading},
        {"baseColor",
         {{"source", kBoundTexture},
          {"factor",
           {Wide(p.baseColorFactor[0]), Wide(p.baseColorFactor[1]), Wide(p.baseColorFactor[2]),
            Wide(p.baseColorFactor[3])}},
          {"texture", Texture(textures[kPbrBaseColorTextureSlot])}}},
        {"normal",
         {{"texture", Texture(textures[Index(PbrMapKind::Normal)])},
          {"scale", Wide(p.normalScale)},
          {"convention", p.normalConvention < 0.0f ? "-Y" : "+Y"}}},
        {"orm",
         {{"texture", Texture(textures[Index(PbrMapKind::Orm)])},
          {"occlusionStrength", Wide(p.occlusionStrength)},
          {"roughnessFactor", Wide(p.roughnessFactor)},
          {"metallicFactor", Wide(p.metallicFactor)},
          {"glossinessStrength", Wide(p.glossinessStrength)},
          {"minimumRoughness", Wide(p.minimumRoughness)}}},
        {"emissive",
         {{"texture", Texture(textures[Index(PbrMapKind::Emissive)])},
          {"factor", {Wide(p.emissiveFactor[0]), Wide(p.emissiveFactor[1]), Wide(p.emissiveFactor[2])}}}},
        {"height", {{"texture", Texture(textures[Index(PbrMapKind::Height)])}, {"scale", Wide(p.heightScale)}}},
        {"specularLevel", Wide(p.specularLevel)},
        {"specularWeight", Wide(p.specularWeight)},
        {"screenSpaceReflectionWeight", Wide(p.screenSpaceReflectionWeight)},
        {"seamSoftening",
         {{"enabled", p.seamSofteningEnabled},
          {"strength", Wide(p.seamStrength)},
          {"width", Wide(p.seamWidth)},
          {"channels", std::move(channels)}}},
    };
    // A slot above 2 is left out, as Finish would refuse a descriptor that contained it.
    if (p.textureSlot <= 2) {
        document["textureSlot"] = p.textureSlot;
    }
    // dump throws if a texture name is not valid UTF-8.
    return document.dump(2) + "\n";
}

}  // namespace Wexor::Renderer
