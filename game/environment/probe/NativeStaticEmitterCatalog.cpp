/*
 * Reads a JSON catalog of fixed emitters, checks it strictly and turns the emitters of loaded
 * rooms into point lights. FromEnvironment calls LoadFile, which bounds the file's size and calls
 * Parse, which checks the root and lets ReadRooms fill the catalog. A fault comes back along the
 * same path as a null pointer and a message. CaptureStaticEmitters is the consumer: it finds each
 * loaded room by scene, room number and fingerprint, and where a registry is given scales the
 * light by the strength of its surfaces.
 */
#include "game/environment/probe/NativeStaticEmitterCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shadows/PicaSurfaceEmission.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaScenePointLight;
using nlohmann::json;

constexpr std::string_view kNotACatalog = "not a kestrowe.scene-lights version 1 catalog";
// The catalog is a user's file: one far larger than any authored catalog is refused before it is read.
constexpr std::uintmax_t kCatalogFileLimit = std::uintmax_t{16} << 20;

struct CategoryName {
    std::string_view name;
    NativeStaticEmitterCategory category;
};
// Keep the array size equal to the number of entries: a spare slot would have an empty name, which
// is also what ReadString returns for a missing category, and would let such an emitter through.
constexpr std::array<CategoryName, 6> kCategories{{
    {"fire-lava", NativeStaticEmitterCategory::FireLava},
    {"window-lamp", NativeStaticEmitterCategory::WindowLamp},
    {"light-shaft", NativeStaticEmitterCategory::LightShaft},
    {"magic-glow", NativeStaticEmitterCategory::MagicGlow},
    {"lamp", NativeStaticEmitterCategory::Lamp},
    {"doorway", NativeStaticEmitterCategory::Doorway},
}};

// A missing key and a value of another type both give an empty string, so the caller cannot tell
// them apart.
std::string ReadString(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts exactly 16 lowercase hexadecimal digits, which fill the 64 bits without loss; uppercase
// digits and a 0x prefix are refused. The output is written on success alone.
bool ReadFingerprint(const json& value, std::uint64_t& out) {
    if (!value.is_string()) {
        return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 16) {
        return false;
    }
    std::uint64_t result = 0;
    for (const char c : text) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            return false;
        }
        // Each digit moves the earlier ones up by four bits: after "1f" the result is (1 << 4) |
        // 15 = 31.
        result = (result << 4) | digit;
    }
    out = result;
    return true;
}

// A JSON number as a 32-bit float, or nothing when it is not finite after the conversion. A double
// beyond the float range is out of range rather than converted, which would be undefined.
std::optional<float> FiniteFloat(const json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(number);
}

// On failure the output may already hold the first components, so a caller must discard it, as
// ReadRooms does by rejecting the whole catalog.
bool ReadTriple(const json& value, std::array<float, 3>& out) {
    if (!value.is_array() || value.size() != 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<float> component = FiniteFloat(value[i]);
        if (!component) {
            return false;
        }
        out[i] = *component;
    }
    return true;
}

// A missing key fails just as a bad number does, which makes radius and gain mandatory.
bool ReadFinite(const json& object, const char* key, float& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return false;
    }
    const std::optional<float> number = FiniteFloat(*it);
    if (!number) {
        return false;
    }
    out = *number;
    return true;
}

// A JSON integer (not a float such as 5.0) within 0..limit.
std::optional<std::int64_t> ReadBoundedInteger(const json& object, const char* key, std::int64_t limit) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // The parser keeps non-negative integers as unsigned. Comparing them unsigned refuses a value
    // above the signed 64-bit range, which could turn negative if it were read as signed first.
    if (it->is_number_unsigned()) {
        const std::uint64_t value = it->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(limit) ? std::optional<std::int64_t>(value) : std::nullopt;
    }
    const std::int64_t value = it->get<std::int64_t>();
    return value >= 0 && value <= limit ? std::optional<std::int64_t>(value) : std::nullopt;
}

bool ReadCategory(const json& object, NativeStaticEmitterCategory& out) {
    const std::string name = ReadString(object, "category");
    const auto it = std::find_if(kCategories.begin(), kCategories.end(),
                                 [&](const CategoryName& entry) { return entry.name == name; });
    if (it == kCategories.end()) {
        return false;
    }
    out = it->category;
    return true;
}

// Returns null so that a caller can record the message and leave in one statement; a caller that
// passed no string loses the message.
std::shared_ptr<const NativeStaticEmitterCatalog> Fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return nullptr;
}

bool IsCatalogRoot(const json& root) {
    if (!root.is_object()) {
        return false;
    }
    const auto schema = root.find("schema");
    const auto version = root.find("version");
    const auto rooms = root.find("rooms");
    // The order of the tests matters: each value's presence and type are checked before it is
    // read, since get_ref throws on another type. The version is compared as a double, so both 1
    // and 1.0 are accepted.
    return schema != root.end() && schema->is_string() &&
           schema->get_ref<const std::string&>() == "kestrowe.scene-lights" && version != root.end() &&
           version->is_number() && version->get<double>() == 1.0 && rooms != root.end() && rooms->is_array();
}

// The rooms of a well-formed root; a message on the first fault.
std::optional<std::string> ReadRooms(const json& list, NativeStaticEmitterCatalog& catalog) {
    // Fills the catalog as it goes, so after a fault it holds the rooms read so far; Parse then
    // drops it and returns the message.
    for (const json& entry : list) {
        std::uint64_t fingerprint = 0;
        if (!entry.is_object()) {
            return "a room is malformed";
        }
        // These limits also make the later casts to the key's narrower types lossless.
        const std::optional<std::int64_t> scene = ReadBoundedInteger(entry, "scene", 65535);
        const std::optional<std::int64_t> room = ReadBoundedInteger(entry, "room", 127);
        const auto fingerprintValue = entry.find("fingerprint");
        const auto emitters = entry.find("emitters");
        if (!scene || !room || fingerprintValue == entry.end() || !ReadFingerprint(*fingerprintValue, fingerprint) ||
            emitters == entry.end() || !emitters->is_array()) {
            return "a room is malformed";
        }
        const std::string label = "scene " + std::to_string(*scene) + " room " + std::to_string(*room);
        // The fingerprint is part of the key, so one room number may be listed several times for
        // different builds; only the same triple twice is a fault. A room without emitters still
        // takes its key.
        const auto [slot, inserted] = catalog.rooms.try_emplace(
            {static_cast<std::uint16_t>(*scene), static_cast<std::int32_t>(*room), fingerprint});
        if (!inserted) {
            return label + " is listed twice";
        }
        for (const json& item : *emitters) {
            NativeStaticEmitter emitter;
            const auto position = item.is_object() ? item.find("position") : item.end();
            const auto colour = item.is_object() ? item.find("colour") : item.end();
            // The object test comes first because both iterators are plain end iterators for any
            // other type and must not be followed.
            if (!item.is_object() || position == item.end() || !ReadTriple(*position, emitter.position) ||
                colour == item.end() || !ReadTriple(*colour, emitter.colour) || !ReadCategory(item, emitter.category) ||
                !ReadFinite(item, "radius", emitter.radius) || !ReadFinite(item, "gain", emitter.gain)) {
                return label + " has a malformed emitter";
            }
            // A radius of 0 is refused but a gain of 0 is allowed. Both tests are written as a
            // negated range, so a value that compares false is refused as well.
            if (!(emitter.radius > 0.0f && emitter.radius <= 100000.0f) ||
                !(emitter.gain >= 0.0f && emitter.gain <= 4.0f)) {
                return label + " has an emitter out of range";
            }
            // Colour is the one value that is corrected instead of refused: a component of 1.5
            // becomes 1.
            for (float& component : emitter.colour) {
                component = std::clamp(component, 0.0f, 1.0f);
            }
            // Surfaces are optional: without the key both slots stay 0, and the emitter then
            // shines at full strength whatever the registry says.
            const auto surfaces = item.find("surfaces");
            if (surfaces != item.end()) {
                if (!surfaces->is_array() || surfaces->size() > 2) {
                    return label + " has malformed emitter surfaces";
                }
                for (std::size_t i = 0; i < surfaces->size(); ++i) {
                    if (!ReadFingerprint((*surfaces)[i], emitter.surfaces[i])) {
                        return label + " has malformed emitter surfaces";
                    }
                }
            }
            // File order is kept on purpose of identity: CaptureStaticEmitters builds a light's id
            // from its index in this list, so reordering a room's emitters in the catalog changes
            // their ids.
            slot->second.push_back(emitter);
            ++catalog.emitterCount;
        }
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const NativeStaticEmitterCatalog> NativeStaticEmitterCatalog::Parse(std::string_view text,
                                                                                    std::string* error) {
    json root;
    try {
        // A breached depth or value bound reads as a syntax error.
        root = Vuri::ParseBoundedJson(text, false);
    } catch (const std::exception&) {
        return Fail(error, std::string(kNotACatalog));
    }
    // ReadRooms relies on this test, as it iterates over the rooms without checking again that
    // they are an array.
    if (!IsCatalogRoot(root)) {
        return Fail(error, std::string(kNotACatalog));
    }
    try {
        // The catalog is mutable only while it is filled here; the return converts the pointer to
        // one to const.
        auto catalog = std::make_shared<NativeStaticEmitterCatalog>();
        if (std::optional<std::string> message = ReadRooms(root["rooms"], *catalog)) {
            return Fail(error, std::move(*message));
        }
        return catalog;
    } catch (const std::exception& exception) {
        return Fail(error, std::string("malformed catalog: ") + exception.what());
    }
}

std::shared_ptr<const NativeStaticEmitterCatalog> NativeStaticEmitterCatalog::LoadFile(
    const std::filesystem::path& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Fail(error, "cannot open " + path.string());
    }
    // The overload with an error code does not throw. If the size cannot be found out, reading
    // goes on and the loop below enforces the limit alone.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > kCatalogFileLimit) {
        return Fail(error, path.string() + ": malformed catalog: file larger than 16 MiB");
    }
    // Read in pieces, so a file that grows after the size check is still refused at the limit.
    std::string text;
    std::array<char, 65536> piece{};
    // The last read usually comes up short and fails, yet has delivered bytes, hence the test of
    // gcount: 100000 bytes arrive as 65536 and then 34464, and the next read delivers 0 and ends
    // the loop.
    while (file.read(piece.data(), piece.size()) || file.gcount() > 0) {
        text.append(piece.data(), static_cast<std::size_t>(file.gcount()));
        if (text.size() > kCatalogFileLimit) {
            return Fail(error, path.string() + ": malformed catalog: file larger than 16 MiB");
        }
    }
    // A local string takes the message so that the path can be put in front of it, even when the
    // caller passed no string.
    std::string message;
    auto catalog = Parse(text, &message);
    if (!catalog) {
        return Fail(error, path.string() + ": " + message);
    }
    return catalog;
}

// Nothing is cached: each call reads the variable and loads the file again.
std::shared_ptr<const NativeStaticEmitterCatalog> NativeStaticEmitterCatalog::FromEnvironment() {
    const char* value = std::getenv("KESTROWE_SCENE_LIGHT_CATALOG");
    if (value == nullptr || *value == '\0') {
        return nullptr;
    }
    std::string error;
    auto catalog = LoadFile(value, &error);
    if (catalog) {
        std::fprintf(stderr, "KESTROWE_SCENE_LIGHT_CATALOG loaded=%zu path=%s\n", catalog->emitterCount, value);
    } else {
        std::fprintf(stderr, "KESTROWE_SCENE_LIGHT_CATALOG rejected: %s\n", error.c_str());
    }
    return catalog;
}

// The span views the vector inside the map, so it is valid only while the catalog lives; a caller
// must hold the shared pointer as long as it uses the span.
std::span<const NativeStaticEmitter> NativeStaticEmitterCatalog::Room(std::uint16_t scene, std::int32_t room,
                                                                      std::uint64_t fingerprint) const {
    const auto it = rooms.find({scene, room, fingerprint});
    if (it == rooms.end()) {
        return {};
    }
    return it->second;
}

// Lights are appended and the output is not cleared, so the caller decides what it already holds.
// Loaded rooms whose triple is not in the catalog add nothing.
void CaptureStaticEmitters(const NativeStaticEmitterCatalog& catalog, std::uint16_t scene,
                           std::span<const NativeLoadedRoom> rooms, std::vector<PicaScenePointLight>& out,
                           Frelk::RendererDuomar::PicaSurfaceEmissionRegistry* registry) {
    std::vector<std::uint64_t> followed;
    // NaN reads as no emission.
    const auto strengthOf = [registry](std::uint64_t surface) {
        const float strength = registry->Strength(surface);
        return strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
    };
    for (const NativeLoadedRoom& room : rooms) {
        const auto entry = catalog.rooms.find({scene, room.room, room.fingerprint});
        if (entry == catalog.rooms.end()) {
            continue;
        }
        const std::vector<NativeStaticEmitter>& emitters = entry->second;
        for (std::size_t index = 0; index < emitters.size(); ++index) {
            const NativeStaticEmitter& emitter = emitters[index];
            float strength = 1.0f;
            // The second slot is looked at only when the first is filled. Of two surfaces the
            // stronger counts: strengths 0.2 and 0.7 give 0.7.
            if (registry != nullptr && emitter.surfaces[0] != 0) {
                // Noted before the darkness test below, so a surface at zero strength is still
                // followed and its light can come back in a later call.
                followed.push_back(emitter.surfaces[0]);
                strength = strengthOf(emitter.surfaces[0]);
                if (emitter.surfaces[1] != 0) {
                    followed.push_back(emitter.surfaces[1]);
                    strength = std::max(strength, strengthOf(emitter.surfaces[1]));
                }
            }
            if (strength <= 0.0f) {
                continue;
            }
            PicaScenePointLight light;
            // Packs a fixed tag into bits 56 to 63, the scene into 40 to 55, the room into 32 to
            // 39 and the index below: scene 2, room 3, index 5 give 0xA500020300000005. The index
            // counts skipped emitters too, so a dark one does not shift the ids of the others, by
            // which the selector keeps its fades.
            light.sourceIdentity = (std::uint64_t{0xA5} << 56) | (std::uint64_t{scene} << 40) |
                                   (std::uint64_t{static_cast<std::uint32_t>(room.room) & 0xFFu} << 32) |
                                   static_cast<std::uint32_t>(index);
            light.positionWorld = emitter.position;
            for (std::size_t c = 0; c < 3; ++c) {
                // The limit of 4 applies before the dimming: colour 0.8 with gain 3 is 2.4, and
                // strength 0.5 makes it 1.2, so components above 1 can leave here.
                light.color[c] = std::clamp(emitter.colour[c] * emitter.gain, 0.0f, 4.0f) * strength;
            }
            light.radius = emitter.radius;
            // Being above 1, this group makes NativeSceneLightSelector rank and fade the light
            // instead of always taking it.
            light.group = 3;
            light.flag = emitter.category == NativeStaticEmitterCategory::WindowLamp ||
                         emitter.category == NativeStaticEmitterCategory::Doorway;
            out.push_back(light);
        }
    }
    // Called even with an empty list, so that surfaces of rooms no longer loaded are not kept from
    // an earlier call.
    if (registry != nullptr) {
        registry->Follow(followed);
    }
}

}  // namespace WexorNativeGame
