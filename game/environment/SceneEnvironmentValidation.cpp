/*
 * Runs a profile through a fixed sequence of tests and collects one path and message for each test
 * that fails. The validating function owns the result vector; a small collector borrows it and
 * turns failed range and enumeration tests into entries, so their order follows the order of the
 * calls. Placed lights also share a map of the ids met so far, which is why they are checked in
 * ascending index order. No failed test ends the run, and the describing function later reduces
 * the list to its first entry and a count.
 */
#include "game/environment/SceneEnvironmentValidation.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace WexorNativeGame {
namespace {

// Highest accepted number of each enumeration, inclusive: 4 admits the five values 0 to 4. Values
// are tested only against this upper end, so an enumeration has to run from 0 without gaps. A new
// last enumerator is refused until its constant is raised, and raising one without extending the
// matching name table makes the writer's lookup throw.
constexpr std::uint8_t kLastRimLightSource = 1;
constexpr std::uint8_t kLastRimLightScope = 1;
constexpr std::uint8_t kLastKeyLightDirection = 2;
constexpr std::uint8_t kLastShadowCasterFaces = 2;
constexpr std::uint8_t kLastPlacedLightType = 4;
constexpr std::uint8_t kLastPlacedLightShape = 1;

// Strict UTF-8 as the JSON library reads and writes it: shortest forms only, no surrogate halves, nothing
// above U+10FFFF. A name cut inside a character by an editor field fails here instead of inside Save.
bool ValidUtf8(std::string_view text) {
    // Each turn consumes one whole character, and `index` stands on a lead byte at the top of the
    // loop. Empty text passes.
    std::size_t index = 0;
    while (index < text.size()) {
        // Plain char may be signed; without the cast a byte such as 0xE2 could be negative and
        // pass the ASCII test below.
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = 0;
        std::uint32_t low = 0;  // smallest code point of this length, to refuse overlong forms
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Leads 0xC0 and 0xC1 are left out because two bytes starting with them could only
            // spell code points below 0x80.
            length = 2;
            low = 0x80;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // Some bad sequences get past the lead test here and are caught by the final code
            // point test: E0 80 80 decodes to 0, below 0x800, and ED A0 80 decodes to the
            // surrogate 0xD800.
            length = 3;
            low = 0x800;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // Lead 0xF4 can still reach beyond Unicode: F4 90 80 80 decodes to 0x110000, which the
            // upper limit below refuses.
            length = 4;
            low = 0x10000;
            code = lead & 0x07u;
        } else {
            // A continuation byte (0x80 to 0xBF) without a lead ends here, as do 0xC0, 0xC1 and
            // 0xF5 to 0xFF.
            return false;
        }
        // Has to come before the continuation bytes are read, or a character cut off at the end
        // would be read past the text. `index` is below the size here, so the subtraction cannot
        // wrap.
        if (text.size() - index < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[index + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
            // 0x20AC.
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

// Keeps a reference to the caller's vector, which must outlive this object.
class Findings {
public:
    explicit Findings(std::vector<SceneEnvironmentDiagnostic>& out) : out_(out) {}

    void Add(std::string path, std::string message) { out_.push_back({std::move(path), std::move(message)}); }

    // Both bounds are accepted. The test is written as "not inside" so that NaN, for which every
    // ordered comparison is false, counts as a failure.
    void Range(const std::string& path, float value, float low, float high) {
        if (!(std::isfinite(value) && low <= value && value <= high)) {
            Add(path, "must be " + SceneEnvironmentRangeText(low, high));
        }
    }

    // Components are tested one by one, so a colour with two bad channels gives two findings, such
    // as "/ambientColor/0" and "/ambientColor/2".
    void Range3(const std::string& path, const std::array<float, 3>& values, float low, float high) {
        for (std::size_t index = 0; index < values.size(); ++index) {
            Range(path + "/" + std::to_string(index), values[index], low, high);
        }
    }

    // The number is unsigned after the cast, so the upper end is the only bound to test.
    template <typename Enumeration>
    void Known(const std::string& path, Enumeration value, std::uint8_t last) {
        if (static_cast<std::uint8_t>(value) > last) {
            Add(path, "is unknown");
        }
    }

private:
    std::vector<SceneEnvironmentDiagnostic>& out_;
};

// The earliest lights of each id, at most as many as a profile may hold: a light names every earlier
// light with its id while the profile is within the light limit, and no more than that many beyond it, so
// a long list of equal ids (a file of 64 KiB holds thousands) gives findings in proportion to its length,
// not to its square.
using EarlierLights = std::unordered_map<std::uint32_t, std::vector<std::size_t>>;

// Checks one light and then enters it in `earlierLights`. The caller must pass the same map for
// the whole list and go through it in order, since a repeated id is reported at the later light
// and names the earlier ones.
void CheckPlacedLight(Findings& findings, const std::vector<PlacedLight>& lights, std::size_t index,
                      EarlierLights& earlierLights) {
    const PlacedLight& light = lights[index];
    const std::string path = "/placedLights/" + std::to_string(index);
    // Zero is refused and never enters the map, so two lights with id 0 each get this finding but
    // no finding about a repeat.
    if (light.id == 0) {
        findings.Add(path + "/id", "must be a whole number within 1..4294967295");
    } else {
        // The lookup creates an empty list for a new id. With id 7 at indexes 0, 1 and 2, light 1
        // gets one finding naming 0, and light 2 gets two, naming 0 and 1.
        std::vector<std::size_t>& earlier = earlierLights[light.id];
        for (const std::size_t other : earlier) {
            findings.Add(path + "/id", "repeats the id of /placedLights/" + std::to_string(other));
        }
        // Appended after the loop above, so a light never reports itself as its own duplicate.
        if (earlier.size() < Frelk::RendererDuomar::kPicaPlacedLightLimit) {
            earlier.push_back(index);
        }
    }
    // The limit counts bytes, not characters: a name made of two-byte characters reaches it with
    // half as many. A name can fail both this test and the next.
    if (light.name.size() > kPlacedLightNameLimit) {
        findings.Add(path + "/name", "is longer than " + std::to_string(kPlacedLightNameLimit) + " bytes");
    }
    if (!ValidUtf8(light.name)) {
        findings.Add(path + "/name", "is not valid UTF-8");
    }
    findings.Known(path + "/type", light.type, kLastPlacedLightType);
    findings.Known(path + "/shape", light.shape, kLastPlacedLightShape);
    findings.Range3(path + "/color", light.color, 0.0f, 1.0f);
    findings.Range(path + "/intensity", light.intensity, 0.0f, 16.0f);
    findings.Range3(path + "/position", light.position, -100000.0f, 100000.0f);
    // The middle angle has half the span of the other two, so the three cannot share one `Range3`
    // call.
    findings.Range(path + "/rotation/0", light.rotation[0], -180.0f, 180.0f);
    findings.Range(path + "/rotation/1", light.rotation[1], -90.0f, 90.0f);
    findings.Range(path + "/rotation/2", light.rotation[2], -180.0f, 180.0f);
    findings.Range(path + "/radius", light.radius, 1.0f, 20000.0f);
    findings.Range(path + "/width", light.width, 1.0f, 20000.0f);
    findings.Range(path + "/height", light.height, 1.0f, 20000.0f);
    findings.Range(path + "/range", light.range, 1.0f, 20000.0f);
    findings.Range(path + "/beamAngle", light.beamAngle, 1.0f, 179.0f);
    findings.Range(path + "/beamSoftness", light.beamSoftness, 0.0f, 1.0f);
    findings.Range(path + "/spread", light.spread, 1.0f, 180.0f);
}

}  // namespace

std::string SceneEnvironmentRangeText(float low, float high) {
    char text[64];
    std::snprintf(text, sizeof(text), "a number within %g..%g", static_cast<double>(low), static_cast<double>(high));
    return text;
}

// An empty result means the profile passed. The order of the calls below decides which finding the
// user sees first, so moving a check can change the displayed line.
std::vector<SceneEnvironmentDiagnostic> ValidateSceneEnvironment(const SceneEnvironmentProfile& profile) {
    std::vector<SceneEnvironmentDiagnostic> out;
    Findings findings(out);
    findings.Range("/nativeDirectStrength", profile.nativeDirectStrength, 0.0f, 2.0f);
    findings.Range("/nativeLocalStrength", profile.nativeLocalStrength, 0.0f, 2.0f);
    findings.Range("/nativeAmbientStrength", profile.nativeAmbientStrength, 0.0f, 2.0f);
    findings.Range("/ambientIntensity", profile.ambientIntensity, 0.0f, 2.0f);
    findings.Range("/fogStrength", profile.fogStrength, 0.0f, 1.0f);

    const PicaRimLightSettings& rim = profile.rimLight;
    findings.Range("/rimLight/intensity", rim.intensity, 0.0f, 8.0f);
    findings.Range("/rimLight/sharpness", rim.sharpness, 1.0f, 16.0f);
    findings.Range("/rimLight/azimuth", rim.azimuth, -180.0f, 180.0f);
    findings.Range("/rimLight/coverage", rim.coverage, 0.0f, 1.0f);
    findings.Range3("/rimLight/color", rim.color, 0.0f, 1.0f);
    findings.Known("/rimLight/source", rim.source, kLastRimLightSource);
    findings.Known("/rimLight/scope", rim.scope, kLastRimLightScope);

    findings.Range3("/ambientColor", profile.ambientColor, 0.0f, 1.0f);
    // The index becomes part of the path, so the second light's azimuth is reported as
    // "/directionalLights/1/azimuth".
    for (std::size_t index = 0; index < profile.directionalLights.size(); ++index) {
        const SceneDirectionalLight& light = profile.directionalLights[index];
        const std::string path = "/directionalLights/" + std::to_string(index);
        findings.Range(path + "/azimuth", light.azimuth, -180.0f, 180.0f);
        findings.Range(path + "/elevation", light.elevation, -90.0f, 90.0f);
        findings.Range(path + "/intensity", light.intensity, 0.0f, 4.0f);
        findings.Range3(path + "/color", light.color, 0.0f, 1.0f);
    }
    findings.Range("/keyLightAzimuthOffset", profile.keyLightAzimuthOffset, -180.0f, 180.0f);
    findings.Range("/keyLightElevationOffset", profile.keyLightElevationOffset, -90.0f, 90.0f);
    findings.Known("/keyLightDirection", profile.keyLightDirection, kLastKeyLightDirection);
    findings.Known("/shadowCasterFaces", profile.shadowCasterFaces, kLastShadowCasterFaces);

    for (std::size_t index = 0; index < profile.pointLights.size(); ++index) {
        const PicaScenePointLightSettings& group = profile.pointLights[index];
        const std::string path = "/pointLights/" + std::to_string(index);
        findings.Range(path + "/intensity", group.intensity, 0.0f, 8.0f);
        // Unlike the intensity, the scale may not be 0; the smallest accepted value is 0.1.
        findings.Range(path + "/radiusScale", group.radiusScale, 0.1f, 8.0f);
        findings.Range3(path + "/colorTint", group.colorTint, 0.0f, 1.0f);
    }

    // The count finding does not stop the per-light checks: every light is reported, also beyond the
    // sixteenth and whatever its type or visibility.
    const std::size_t count = profile.placedLights.size();
    if (count > Frelk::RendererDuomar::kPicaPlacedLightLimit) {
        findings.Add("/placedLights", "has " + std::to_string(count) + " lights; at most " +
                                          std::to_string(Frelk::RendererDuomar::kPicaPlacedLightLimit));
    }
    // Starts empty on each call, so ids must be unique within one profile only; two separate
    // profiles may use the same id.
    EarlierLights earlierLights;
    for (std::size_t index = 0; index < count; ++index) {
        CheckPlacedLight(findings, profile.placedLights, index, earlierLights);
    }
    return out;
}

// With three findings of which the first is an ambient intensity of 3, the line reads
// "/ambientIntensity: must be a number within 0..2 (and 2 more)".
std::string DescribeSceneEnvironmentErrors(const std::vector<SceneEnvironmentDiagnostic>& findings) {
    if (findings.empty()) {
        return {};
    }
    // The return above is needed because `front` on an empty vector is undefined.
    const SceneEnvironmentDiagnostic& first = findings.front();
    std::string line = (first.path.empty() ? std::string("document") : first.path) + ": " + first.message;
    if (findings.size() > 1) {
        line += " (and " + std::to_string(findings.size() - 1) + " more)";
    }
    return line;
}

}  // namespace WexorNativeGame
