// The probe's once-per-frame capture: the directional environment lights from the game's light node list,
// the point-light candidates from the actor lists, their selection, the water boxes, the publication of
// changed snapshots and the scene-light and selection traces.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "frelk/wexor/shadows/PicaSurfaceEmission.h"
#include "game/environment/probe/NativeA32LightingProbe.h"
#include "game/environment/probe/NativeFireEmitters.h"
#include "game/environment/probe/NativeStaticEmitterCatalog.h"
#include "game/environment/rooms/NativeLoadedRooms.h"
#include "game/environment/probe/NativeLightGuestReads.h"
#include "game/environment/probe/NativeSkyDirection.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaSceneDirectionalLight;
using Frelk::RendererDuomar::PicaSceneDirectionalLights;
using Frelk::RendererDuomar::PicaScenePointLight;
using Frelk::RendererDuomar::PicaScenePointLights;
using Frelk::RendererDuomar::PicaSceneWaterBodies;
using probe::GuestOffset;
using probe::ReadByte;
using probe::ReadFloat;
using probe::ReadPosition;
using probe::ReadU16;
using probe::ReadU32;
using wexor::recomp::a32::MemoryBus;

// The play state's fields.
constexpr std::uint32_t kSceneOffset = 0x104;
// This is an absolute guest address, read without adding the play state base, unlike the offsets
// around it.
constexpr std::uint32_t kClockAddress = 0x587964;
constexpr std::uint32_t kLightModeOffset = 0x31B0;
constexpr std::uint32_t kBlendingOffset = 0x3234;
constexpr std::uint32_t kSettingOffset = 0x3235;
constexpr std::uint32_t kPreviousOffset = 0x3236;
constexpr std::uint32_t kOverrideOffset = 0x3237;
constexpr std::uint32_t kWeightOffset = 0x3258;
// One past the weight float (0x3258 + 4). Checking base plus this value once shows that the lower
// play state offsets cannot pass the 32-bit space either.
constexpr std::uint32_t kEnvironmentEnd = 0x325C;
// In both environment light records the type byte is at +0, three signed direction bytes at +4 to
// +6 and three colour bytes at +7 to +9.
constexpr std::uint32_t kEnvironmentLightA = 0x31BC;
constexpr std::uint32_t kEnvironmentLightB = 0x31D4;
// The last colour byte of the second record: 0x31D4 + 4 + 5 = 0x31DD.
constexpr std::uint32_t kEnvironmentLightsEnd = 0x31DD;
constexpr std::uint32_t kLightNodeListOffset = 0xA70;
// Bounds the walk over the node list, so links that form a loop in guest memory cannot hang the
// capture.
constexpr std::uint32_t kLightNodeLimit = 32;
constexpr std::uint32_t kActorListsOffset = 0x2098;
// Lies beyond the twelve 8-byte list entries, which stop at 0x20F8, and also beyond the two switch
// words at 0x2228 and 0x222C that CaptureFlameEmitter reads, so one range check covers them all.
constexpr std::uint32_t kActorListsEnd = 0x2298;
constexpr std::uint32_t kActorListCount = 12;
constexpr std::uint32_t kActorsPerListLimit = 255;
constexpr std::uint32_t kWaterOffset = 0xA98;

// The actor's fields.
constexpr std::uint32_t kActorEnd = 0x9D1;
constexpr std::uint32_t kActorCategory = 0x02;
constexpr std::uint32_t kActorParams = 0x1C;
constexpr std::uint32_t kActorPosition = 0x28;
constexpr std::uint32_t kActorScale = 0x54;
constexpr std::uint32_t kActorNext = 0x130;
// An actor whose word here is zero gives no lights. The player's position is still taken as the
// reference without this test.
constexpr std::uint32_t kActorUpdate = 0x13C;
constexpr std::uint32_t kActorDraw = 0x140;

constexpr std::uint16_t kPlayerKind = 0;
constexpr std::uint16_t kFlameKind = 8;
constexpr std::uint16_t kLightCarrierKind = 0x18;
constexpr std::uint16_t kTorchKind = 94;
constexpr std::uint16_t kSwitchedFlameKind = 261;

constexpr std::uint32_t kSelectionTracePeriod = 30;

// The trace switches, read once per process.
struct TraceSettings {
    bool sceneLights = false;
    bool selection = false;
    bool selectionLights = false;  // the variable is exactly "2"
    // Counted in frames. It must never be zero, because CaptureSceneLights uses it as a divisor.
    std::uint32_t selectionPeriod = kSelectionTracePeriod;
};

// The whole text must be a decimal number, or the default applies: "60" gives 60, while "", "12x"
// and "+5" give 30. Zero, one and negative numbers give 1, which traces every frame.
std::uint32_t ParseTracePeriod(const char* text) {
    if (text == nullptr) {
        return kSelectionTracePeriod;
    }
    const std::string_view view(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The error covers text without a number and values too large for long long; the end test
    // rejects trailing characters.
    if (error != std::errc{} || end != view.data() + view.size()) {
        return kSelectionTracePeriod;
    }
    if (value < 2) {
        return 1;
    }
    // Clamped before the narrowing cast, so 5000000000 becomes 4294967295 instead of wrapping to a
    // small period.
    return static_cast<std::uint32_t>(std::min<long long>(value, 0xFFFFFFFFll));
}

const TraceSettings& Traces() {
    // Initialised on the first call, so later changes to the environment variables have no effect
    // in this process.
    static const TraceSettings settings = [] {
        TraceSettings s;
        s.sceneLights = std::getenv("KESTROWE_SCENE_LIGHT_TRACE") != nullptr;
        const char* selection = std::getenv("KESTROWE_LIGHT_SELECTION_TRACE");
        s.selection = selection != nullptr;
        // Compared before the next getenv call, which is allowed to overwrite the returned text.
        s.selectionLights = selection != nullptr && std::strcmp(selection, "2") == 0;
        s.selectionPeriod = ParseTracePeriod(std::getenv("KESTROWE_LIGHT_SELECTION_TRACE_EVERY"));
        return s;
    }();
    return settings;
}

// All or nothing: one failed read, or a weight that is not finite, gives no state at all, so
// callers never mix fresh fields with zeroed ones.
std::optional<NativeEnvironmentState> ReadNativeEnvironmentState(std::uint32_t base, MemoryBus& bus) {
    if (base == 0 || !GuestOffset(base, kEnvironmentEnd)) {
        return std::nullopt;
    }
    // Widened to 64 bits so that the sums below cannot wrap before the read helpers check them.
    const std::uint64_t b = base;
    NativeEnvironmentState state;
    if (!ReadU16(bus, b + kSceneOffset, &state.scene) || !ReadU16(bus, kClockAddress, &state.clock) ||
        !ReadByte(bus, b + kLightModeOffset, &state.lightMode) ||
        !ReadByte(bus, b + kOverrideOffset, &state.lightOverride) ||
        !ReadByte(bus, b + kSettingOffset, &state.setting) || !ReadByte(bus, b + kPreviousOffset, &state.previous) ||
        !ReadByte(bus, b + kBlendingOffset, &state.blending) || !ReadFloat(bus, b + kWeightOffset, &state.weight)) {
        return std::nullopt;
    }
    return state;
}

// The game's two environment lights, in the order of its light node list.
PicaSceneDirectionalLights ReadDirectionalLights(std::uint32_t base, MemoryBus& bus) {
    PicaSceneDirectionalLights lights;
    // The early returns hand back an empty set, which CaptureSceneLights treats like a list
    // without environment lights.
    if (base == 0 || !GuestOffset(base, kEnvironmentLightsEnd)) {
        return lights;
    }
    std::uint32_t node = 0;
    if (!ReadU32(bus, std::uint64_t{base} + kLightNodeListOffset, &node)) {
        return lights;
    }
    // Each node holds the address of its light record at +0 and the next node at +8. A null or
    // unreadable node ends the walk and keeps the lights found so far.
    for (std::uint32_t visited = 0; visited < kLightNodeLimit; ++visited) {
        std::uint32_t info = 0;
        std::uint32_t next = 0;
        if (node == 0 || !GuestOffset(node, 9) || !ReadU32(bus, node, &info) ||
            !ReadU32(bus, std::uint64_t{node} + 8, &next)) {
            break;
        }
        // Only nodes that point at one of the two records inside the play state count; other
        // lights in the list are passed over. The 32-bit sums cannot wrap, because the range was
        // checked on entry.
        if (info == base + kEnvironmentLightA || info == base + kEnvironmentLightB) {
            std::uint8_t type = 0;
            std::array<std::uint8_t, 6> bytes{};
            // A record of another type is skipped even when it is linked. Once a read fails, the
            // loop below stops, so a light is never built from partly read bytes.
            bool read = ReadByte(bus, info, &type) && type == 1;
            for (std::uint32_t i = 0; read && i < 6; ++i) {
                read = ReadByte(bus, std::uint64_t{info} + 4 + i, &bytes[i]);
            }
            // The address of the direction bytes serves as the identity. It stays the same from
            // frame to frame as long as the play state does not move.
            const std::uint64_t id = std::uint64_t{info} + 4;
            // Testing the first slot is enough: once two lights are stored, the count test already
            // refuses more. A record linked twice therefore gives one light.
            const bool duplicate = lights.count == 1 && lights.lights[0].sourceIdentity == id;
            if (read && lights.count < 2 && !duplicate) {
                PicaSceneDirectionalLight& light = lights.lights[lights.count++];
                light.sourceIdentity = id;
                for (std::uint32_t c = 0; c < 3; ++c) {
                    // The byte is signed: 127 gives 1.0 and 0x81 gives -1.0, while 0x80 gives
                    // about -1.008. The vector is not normalised here.
                    light.directionTowardSource[c] = static_cast<float>(static_cast<std::int8_t>(bytes[c])) / 127.0f;
                    light.color[c] = static_cast<float>(bytes[3 + c]) / 255.0f;
                }
            }
        }
        node = next;
    }
    return lights;
}

// Nothing is filtered here, so a light of radius 0 is appended as well and reaches the selector as
// a candidate.
void AppendLight(std::vector<PicaScenePointLight>& out, std::uint64_t id, const std::array<float, 3>& position,
                 const std::array<float, 3>& colour, float radius, std::uint32_t group) {
    PicaScenePointLight light;
    light.sourceIdentity = id;
    light.positionWorld = position;
    light.color = colour;
    light.radius = radius;
    light.group = group;
    light.flag = true;
    out.push_back(light);
}

// The two light records a light-carrying actor embeds.
void CaptureCarriedLights(MemoryBus& bus, std::uint32_t actor, std::uint16_t params,
                          std::vector<PicaScenePointLight>& out) {
    // The two records are handled independently: a failure in one skips only that one.
    for (const std::uint32_t offset : {0x948u, 0x964u}) {
        const std::uint64_t record = std::uint64_t{actor} + offset;
        std::uint32_t node = 0;
        std::uint32_t back = 0;
        std::array<float, 3> position{};
        std::array<float, 3> colour{};
        std::int16_t radius = 0;
        // The record names its list node at +0x18, and the first word of that node must point back
        // at the record. A record whose node is null or now belongs to another light is skipped.
        if (!ReadU32(bus, record + 0x18, &node) || node == 0 || !ReadU32(bus, node, &back) || back != record ||
            !ReadPosition(bus, record + 4, position) || !probe::ReadColor(bus, record + 16, colour) ||
            !probe::ReadS16(bus, record + 20, &radius)) {
            continue;
        }
        // A negative radius becomes 0, but the light is still appended.
        float lightRadius = static_cast<float>(std::max<int>(radius, 0));
        // Tests the radius as read, so a negative one does not start the glow. The second record
        // never takes this path.
        if (offset == 0x948 && params != 0 && radius == 0) {
            // A carrier whose first light is off glows with its own colour while it is drawn.
            std::uint32_t draw = 0;
            std::uint16_t state = 0;
            std::uint16_t flags = 0;
            float scale = 0.0f;
            float a = 0.0f;
            float b = 0.0f;
            // Read into separate variables, so that a condition failing halfway leaves the
            // record's own position and colour intact.
            std::array<float, 3> p{};
            std::array<float, 3> c{};
            // The checks run in order and stop at the first failure; the light then keeps radius
            // 0.
            if (ReadU32(bus, std::uint64_t{actor} + kActorDraw, &draw) && draw != 0 &&
                ReadU16(bus, std::uint64_t{actor} + 0x9A8, &state) && state != 8 &&
                ReadU16(bus, std::uint64_t{actor} + 0x9C4, &flags) && (flags & 0x8) == 0 &&
                ReadFloat(bus, std::uint64_t{actor} + kActorScale, &scale) && scale != 0.0f &&
                ReadFloat(bus, std::uint64_t{actor} + 0x924, &a) && a > 0.0f &&
                ReadFloat(bus, std::uint64_t{actor} + 0x934, &b) && b > 0.0f &&
                ReadPosition(bus, std::uint64_t{actor} + kActorPosition, p) &&
                ReadPosition(bus, std::uint64_t{actor} + 0x928, c)) {
                // The factor lies above 0 and at most 1, since both inputs were tested positive.
                // For example, a = 0.5 and b = 127.5 give 0.5 * 0.5 = 0.25, and a colour component
                // of 255 then becomes 0.25.
                const float k = std::min(a, 1.0f) * std::min(b / 255.0f, 1.0f);
                position = p;
                for (std::uint32_t i = 0; i < 3; ++i) {
                    colour[i] = std::clamp(c[i] / 255.0f, 0.0f, 1.0f) * k;
                }
                lightRadius = 100.0f;
            }
        }
        // The identity is the same for the record's own light and for the glow, so switching
        // between them does not look like a new light. Carriers with non-zero params go into group
        // 1, the others into group 0.
        AppendLight(out, record + 4, position, colour, lightRadius, params != 0 ? 1 : 0);
    }
}

// The three inline flame kinds: switched flames (261), flames (8) and torches (94).
bool CaptureFlameEmitter(MemoryBus& bus, std::uint32_t base, std::uint32_t actor, std::uint16_t kind,
                         std::uint16_t params, PicaScenePointLight& light) {
    std::array<float, 3> position{};
    float scale = 0.0f;
    // ReadFloat has already refused values that are not finite, so the last test drops actors with
    // a scale of zero or below.
    if (!ReadPosition(bus, std::uint64_t{actor} + kActorPosition, position) ||
        !ReadFloat(bus, std::uint64_t{actor} + kActorScale, &scale) || !(scale > 0.0f)) {
        return false;
    }
    // Filled before the checks of each kind have passed, so the caller must ignore the light when
    // this returns false.
    light = {};
    light.sourceIdentity = std::uint64_t{actor} + kActorPosition;
    light.positionWorld = position;
    light.group = 2;
    light.flag = true;
    switch (kind) {
        case kSwitchedFlameKind: {
            static constexpr std::array<std::array<float, 3>, 4> kColours = {{
                {1.0f, 0.67f, 1.0f},
                {1.0f, 0.78f, 0.0f},
                {0.0f, 0.67f, 1.0f},
                {0.67f, 1.0f, 0.0f},
            }};
            std::uint32_t switches = 0;
            std::uint8_t flame = 0;
            // The 64 switches lie in two words, and params picks the bit: 37 reads the word at
            // 0x222C and tests bit 5. The range test comes first, as larger params have no switch
            // here.
            if (params > 63 || !ReadU32(bus, std::uint64_t{base} + (params < 32 ? 0x2228 : 0x222C), &switches) ||
                (switches & (1u << (params % 32))) == 0 || !ReadByte(bus, std::uint64_t{actor} + 0x1A4, &flame)) {
                return false;
            }
            // The mask keeps the index inside the four colours: a byte of 6 picks entry 2.
            light.color = kColours[flame & 3];
            light.positionWorld[1] += 90.0f;
            light.radius = 600.0f;
            return true;
        }
        case kFlameKind: {
            // One factor drives both height and radius. A scale of 0.0075 gives 1, so 40 up and
            // radius 1400; 0.003 gives 0.4, so 16 up and radius 560. The clamp limits the radius
            // to between 280 and 4200, however small or large the scale.
            const float k = std::clamp(scale / 0.0075f, 0.2f, 3.0f);
            light.positionWorld[1] += 40.0f * k;
            light.radius = 1400.0f * k;
            // Only the low four bits choose the colour, so params 0x12 and 0x02 look the same.
            switch (params & 0xF) {
                case 2:
                    light.color = {0.35f, 0.7f, 1.0f};
                    break;
                case 3:
                    light.color = {0.65f, 1.0f, 0.3f};
                    break;
                default:
                    light.color = {1.0f, 0.62f, 0.28f};
                    break;
            }
            return true;
        }
        case kTorchKind: {
            std::uint16_t lit = 0;
            // A failed read and a zero value both count as unlit.
            if (!ReadU16(bus, std::uint64_t{actor} + 0x27C, &lit) || lit == 0) {
                return false;
            }
            light.positionWorld[1] += 55.0f;
            light.color = {1.0f, 0.6f, 0.25f};
            light.radius = 500.0f;
            return true;
        }
        default:
            return false;
    }
}

struct PointLightCandidates {
    std::vector<PicaScenePointLight> lights;
    std::optional<std::array<float, 3>> reference;  // the player's position
};

// Lights come out in list order, category by category, so the order changes only when the game's
// lists do. No player, or one with an unreadable position, leaves the reference empty.
PointLightCandidates ReadPointLightCandidates(std::uint32_t base, MemoryBus& bus) {
    PointLightCandidates out;
    if (base == 0 || !GuestOffset(base, kActorListsEnd)) {
        return out;
    }
    // Only avoids regrowth; more than 256 lights can still be appended.
    out.lights.reserve(256);
    for (std::uint32_t category = 0; category < kActorListCount; ++category) {
        std::uint32_t count = 0;
        std::uint32_t actor = 0;
        // An entry is a count followed by the address of the first actor, 8 bytes in all. Category
        // 3, for example, lies at base + 0x20B0.
        const std::uint64_t list = std::uint64_t{base} + kActorListsOffset + 8 * category;
        // A list that is empty or unreadable is skipped, and the remaining categories are still
        // searched.
        if (!ReadU32(bus, list, &count) || !ReadU32(bus, list + 4, &actor) || actor == 0) {
            continue;
        }
        // The stored count and the null link both end the walk, so neither a wrong count nor a
        // looping link can run it past 255 actors.
        const std::uint32_t visits = std::min(count, kActorsPerListLimit);
        for (std::uint32_t visited = 0; visited < visits && actor != 0; ++visited) {
            std::uint16_t kind = 0;
            std::uint8_t actorCategory = 0;
            std::uint32_t next = 0;
            std::uint32_t update = 0;
            // The stored category must equal the index of the list being walked. A mismatch means
            // the link has left this list, so the walk stops there and keeps the lights of the
            // earlier actors.
            if (!GuestOffset(actor, kActorEnd) || !ReadU16(bus, actor, &kind) ||
                !ReadByte(bus, std::uint64_t{actor} + kActorCategory, &actorCategory) ||
                !ReadU32(bus, std::uint64_t{actor} + kActorNext, &next) ||
                !ReadU32(bus, std::uint64_t{actor} + kActorUpdate, &update) || actorCategory != category) {
                break;
            }
            std::uint16_t params = 0;
            // Carriers read params here on their own; if that read fails, the actor adds no
            // carried lights but the walk goes on.
            if (kind == kLightCarrierKind && update != 0) {
                if (ReadU16(bus, std::uint64_t{actor} + kActorParams, &params)) {
                    CaptureCarriedLights(bus, actor, params, out.lights);
                }
            }
            // The first player with a readable position wins; later ones do not replace it.
            if (kind == kPlayerKind && !out.reference) {
                std::array<float, 3> position{};
                if (ReadPosition(bus, std::uint64_t{actor} + kActorPosition, position)) {
                    out.reference = position;
                }
            }
            // The player is also a fire kind: it sets the reference and runs its own emitter row.
            const bool inlineFlame = kind == kFlameKind || kind == kTorchKind || kind == kSwitchedFlameKind;
            if ((inlineFlame || IsNativeFireEmitterActor(kind)) && update != 0 &&
                ReadU16(bus, std::uint64_t{actor} + kActorParams, &params)) {
                PicaScenePointLight light;
                if (!inlineFlame) {
                    // The table-driven emitters append straight to the list because one actor may
                    // add several lights, while an inline flame gives at most one and is pushed
                    // only on success.
                    CaptureNativeFireEmitters(bus, base, actor, kind, params, out.lights);
                } else if (CaptureFlameEmitter(bus, base, actor, kind, params, light)) {
                    out.lights.push_back(light);
                }
            }
            actor = next;
        }
    }
    return out;
}

// Follows the play state to a header, and the header to a table of boxes. A null or unreadable
// step gives no water, which CaptureSceneLights then publishes as no snapshot.
PicaSceneWaterBodies CaptureNativeWaterBodies(std::uint32_t base, MemoryBus& bus) {
    PicaSceneWaterBodies bodies;
    std::uint32_t header = 0;
    std::uint16_t count = 0;
    std::uint32_t boxes = 0;
    if (base == 0 || !GuestOffset(base, kWaterOffset) || !ReadU32(bus, std::uint64_t{base} + kWaterOffset, &header) ||
        header == 0 || !GuestOffset(header, 0x2D) || !ReadU16(bus, std::uint64_t{header} + 0x14, &count) ||
        count == 0 || !ReadU32(bus, std::uint64_t{header} + 0x28, &boxes) || boxes == 0 || !GuestOffset(boxes, 0x401)) {
        return bodies;
    }
    // The guest count is capped by the capacity of the output, which also keeps the writes below
    // within the array.
    const std::uint32_t n = std::min<std::uint32_t>(count, Frelk::RendererDuomar::kPicaSceneWaterBodyCapacity);
    for (std::uint32_t i = 0; i < n; ++i) {
        // A box takes 16 bytes: five signed 16-bit values from +0 to +9 and the properties word at
        // +12.
        const std::uint64_t box = std::uint64_t{boxes} + 16 * i;
        std::uint32_t properties = 0;
        std::array<std::int16_t, 5> v{};  // x, y, z, x length, z length
        bool read = ReadU32(bus, box + 12, &properties);
        for (std::uint32_t k = 0; read && k < v.size(); ++k) {
            read = probe::ReadS16(bus, box + 2 * k, &v[k]);
        }
        if (!read) {
            // A box table that cannot be read whole is not trusted at all.
            return {};
        }
        // A box without a positive length on both axes is left out and uses no slot, so the final
        // count can be smaller than n.
        if (v[3] >= 1 && v[4] >= 1) {
            auto& body = bodies.bodies[bodies.count++];
            body.minX = static_cast<float>(v[0]);
            body.minZ = static_cast<float>(v[2]);
            // The sum is formed in int, so a corner of 32000 with length 2000 gives 34000 instead
            // of wrapping at 16 bits.
            body.maxX = static_cast<float>(v[0] + v[3]);
            body.maxZ = static_cast<float>(v[2] + v[4]);
            body.height = static_cast<float>(v[1]);
            body.properties = properties;
        }
    }
    return bodies;
}

// Keeps the current snapshot when the new content equals it, so unchanged frames share one object.
template <typename T>
void Publish(std::shared_ptr<const T>& current, const T& next, bool empty) {
    // An empty result is published as a null pointer, not as an object with a count of zero.
    if (empty) {
        current.reset();
    } else if (!current || !(*current == next)) {
        // A new object replaces the old one rather than changing it, so anyone still holding the
        // earlier snapshot keeps consistent content.
        current = std::make_shared<const T>(next);
    }
}

bool SameWater(const PicaSceneWaterBodies& a, const PicaSceneWaterBodies& b) {
    // The whole array is compared, unused slots included, which works because each capture starts
    // from a fresh value.
    return a.count == b.count && a.bodies == b.bodies;
}

}  // namespace

void NativeA32LightingProbe::TraceSceneLights(std::uint32_t base, MemoryBus& bus) {
    // Without a readable environment nothing is printed and the cached state stays as it was.
    const std::optional<NativeEnvironmentState> environment = ReadNativeEnvironmentState(base, bus);
    if (!environment) {
        return;
    }
    TraceCache now;
    now.environment = *environment;
    for (std::uint32_t r = 0; r < 2; ++r) {
        const std::uint64_t record = std::uint64_t{base} + (r == 0 ? kEnvironmentLightA : kEnvironmentLightB);
        std::uint8_t type = 0;
        bool read = ReadByte(bus, record, &type);
        for (std::uint32_t i = 0; i < 6; ++i) {
            // The read comes before the && so that all six bytes are fetched even after a failure;
            // unreadable ones are stored as 0. The light's flag is still withheld.
            read = ReadByte(bus, record + 4 + i, &now.records[r][i]) && read;
        }
        if (read && type == 1) {
            now.flags |= 1u << r;
        }
    }
    // A line appears only when the state differs from the last one printed, which keeps steady
    // frames silent.
    if (now == traceCache_) {
        return;
    }
    traceCache_ = now;
    const auto direction = [&](std::uint32_t r) {
        // These are the raw signed components, not divided by 127 as in ReadDirectionalLights.
        return std::array<float, 3>{static_cast<float>(static_cast<std::int8_t>(now.records[r][0])),
                                    static_cast<float>(static_cast<std::int8_t>(now.records[r][1])),
                                    static_cast<float>(static_cast<std::int8_t>(now.records[r][2]))};
    };
    // The directions are compared with the clock only when both records are present, which is when
    // both flag bits are set and the flags equal 3.
    const bool clockMatch = now.flags == 3 && NativeSkyDirectionsMatch(environment->clock, direction(0), direction(1));
    // The mode is printed as "time" only when the override is 0xFF and the light mode is 0; any
    // other pair prints "settings".
    const bool settings = environment->lightOverride != 0xFF || environment->lightMode != 0;
    std::fprintf(stderr,
                 "KESTROWE_SCENE_LIGHT_TRACE frame=%llu scene=%04x mode=%s light_mode=%u override=%u setting=%u "
                 "previous=%u blending=%u weight=%.4f clock=%04x clock_match=%d",
                 static_cast<unsigned long long>(frame_), static_cast<unsigned>(environment->scene),
                 settings ? "settings" : "time", static_cast<unsigned>(environment->lightMode),
                 static_cast<unsigned>(environment->lightOverride), static_cast<unsigned>(environment->setting),
                 static_cast<unsigned>(environment->previous), static_cast<unsigned>(environment->blending),
                 static_cast<double>(environment->weight), static_cast<unsigned>(environment->clock),
                 clockMatch ? 1 : 0);
    // Continues the line begun above; the newline is written after both lights.
    for (std::uint32_t r = 0; r < 2; ++r) {
        if ((now.flags & (1u << r)) == 0) {
            std::fprintf(stderr, " L%u=none", r);
            continue;
        }
        const auto& bytes = now.records[r];
        std::fprintf(stderr, " L%u=%d,%d,%d/%u,%u,%u", r, static_cast<int>(static_cast<std::int8_t>(bytes[0])),
                     static_cast<int>(static_cast<std::int8_t>(bytes[1])),
                     static_cast<int>(static_cast<std::int8_t>(bytes[2])), static_cast<unsigned>(bytes[3]),
                     static_cast<unsigned>(bytes[4]), static_cast<unsigned>(bytes[5]));
    }
    std::fputc('\n', stderr);
}

void NativeA32LightingProbe::TraceSelection(const PicaScenePointLights& output,
                                            std::span<const PicaScenePointLight> candidates,
                                            std::span<const NativeLoadedRoom> rooms) const {
    std::array<std::uint32_t, 4> groups{};
    for (const PicaScenePointLight& light : candidates) {
        // Groups 3 and above share the last counter, so an unexpected group cannot index past the
        // array.
        ++groups[std::min<std::uint32_t>(light.group, 3)];
    }
    // A slot without a loaded room prints -1.
    const auto roomNumber = [&](std::size_t slot) { return slot < rooms.size() ? rooms[slot].room : -1; };
    std::fprintf(stderr,
                 "[light-selection] scene=%u rooms=%d,%d catalog=%zu candidates=%u/%u/%u/%u selected=%u fading=%u "
                 "snapshot=%u light@tavik=%.3f exposure=%.3f\n",
                 static_cast<unsigned>(selectorScene_), roomNumber(0), roomNumber(1),
                 catalog_ ? catalog_->emitterCount : std::size_t{0}, groups[0], groups[1], groups[2], groups[3],
                 selector_.Selected(), selector_.Fading(), output.count,
                 static_cast<double>(selector_.EnergyAtReference()),
                 static_cast<double>(selector_.PublishedExposure()));
    if (!Traces().selectionLights) {
        return;
    }
    // These are the lights that came out of the selection, whereas the four counts above cover the
    // candidates that went in.
    for (std::uint32_t i = 0; i < output.count; ++i) {
        const PicaScenePointLight& light = output.lights[i];
        std::fprintf(stderr,
                     "[light-selection]   group=%u id=%016llx at=%.0f,%.0f,%.0f radius=%.0f colour=%.3f,%.3f,%.3f "
                     "shadow=%d\n",
                     light.group, static_cast<unsigned long long>(light.sourceIdentity),
                     static_cast<double>(light.positionWorld[0]), static_cast<double>(light.positionWorld[1]),
                     static_cast<double>(light.positionWorld[2]), static_cast<double>(light.radius),
                     static_cast<double>(light.color[0]), static_cast<double>(light.color[1]),
                     static_cast<double>(light.color[2]), light.flag ? 1 : 0);
    }
}

void NativeA32LightingProbe::CaptureSceneLights(std::uint32_t base, MemoryBus& bus) {
    // Counted before any trace, so the first captured frame is 1 and the default period prints on
    // frames 30, 60 and so on.
    ++frame_;
    if (Traces().sceneLights) {
        TraceSceneLights(base, bus);
    }

    PicaSceneDirectionalLights directional = ReadDirectionalLights(base, bus);
    // Runs before the emptiness test below, so what is published is the set as it stands after
    // this call.
    ContinueSceneLights(directional, base, ReadNativeEnvironmentState(base, bus));
    Publish(directionalLights_, directional, directional.count == 0);

    PointLightCandidates candidates = ReadPointLightCandidates(base, bus);

    const std::optional<NativeEnvironmentState> environment = ReadNativeEnvironmentState(base, bus);
    // An unreadable environment counts as scene 0xFFFF, so losing it or getting it back registers
    // as a scene change for the selector.
    const std::uint16_t scene = environment ? environment->scene : 0xFFFF;
    const bool shells = environment && RoomShadowShellsEnabled();

    // The catalog is looked up once per run; a missing or rejected one is not retried.
    if (!catalogLoaded_) {
        catalog_ = NativeStaticEmitterCatalog::FromEnvironment();
        catalogLoaded_ = true;
    }
    std::vector<NativeLoadedRoom> rooms;
    // The rooms are gathered only when the catalog, the selection trace or the shells need them;
    // otherwise the list stays empty.
    if (environment && (catalog_ || Traces().selection || shells)) {
        rooms = NativeLoadedRooms(base, bus);
    }
    // The frame's draws carry the shells that are ready; the service copies new rooms and builds elsewhere.
    roomShadowShells_ =
        shells ? roomShadowShellService_.Capture(true, (std::uint64_t{base} << 16) | scene, rooms, bus, base) : nullptr;
    // Catalog lights join the same list as the actors' lights, so this has to come before the
    // selection for them to compete with each other.
    if (catalog_ && environment) {
        CaptureStaticEmitters(*catalog_, scene, rooms, candidates.lights,
                              &Frelk::RendererDuomar::PicaSurfaceEmissionRegistry::Instance());
    }

    // Compared before the two members are overwritten; in the other order a change would never be
    // seen.
    const bool changed = base != selectorBase_ || scene != selectorScene_;
    selectorBase_ = base;
    selectorScene_ = scene;
    PicaScenePointLights output;
    selector_.Select(candidates.lights, candidates.reference, changed, output);
    // Must follow Select, because the trace prints the selector's state from this frame's
    // selection.
    if (Traces().selection && frame_ % Traces().selectionPeriod == 0) {
        TraceSelection(output, candidates.lights, rooms);
    }
    Publish(pointLights_, output, output.count == 0);

    const PicaSceneWaterBodies water = CaptureNativeWaterBodies(base, bus);
    // Follows the same rules as Publish, with SameWater deciding equality: no water clears the
    // pointer, and equal content keeps the current object.
    if (water.count == 0) {
        waterBodies_.reset();
    } else if (!waterBodies_ || !SameWater(*waterBodies_, water)) {
        waterBodies_ = std::make_shared<const PicaSceneWaterBodies>(water);
    }
}

}  // namespace WexorNativeGame
