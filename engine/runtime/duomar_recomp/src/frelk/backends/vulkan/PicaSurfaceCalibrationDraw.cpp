// Classification, class line and detailed row of one draw in a surface-calibration frame.
#include "frelk/backends/vulkan/PicaSurfaceCalibrationDraw.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <optional>
#include <sstream>

#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/PicaTevColorSourceMask.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace Frelk::RendererDuomar {

namespace {

// Float register n starts at byte 80 + 16 * n of the vertex uniform block.
constexpr std::size_t kFloatRegisterOffset = 80;
constexpr std::size_t kRegisterBytes = 16;
constexpr std::size_t kGlobalAmbientOffset = 2080;
constexpr std::size_t kTevProgramOffset = 2112;
// Six stages and one control entry of 16 bytes each follow the start: 2112 + 7 * 16 = 2224.
constexpr std::size_t kTevProgramEnd = 2224;
constexpr std::size_t kTevStageCount = 6;
constexpr std::uint8_t kSceneDomain = 1;
constexpr std::uint8_t kOpaqueWorldPass = 1;
constexpr std::uint8_t kTransparentWorldPass = 2;
constexpr std::uint8_t kShadowFragmentOperation = 3;
constexpr std::uint8_t kPerPixelMode = 1;
constexpr std::uint8_t kPerPixelPbrMode = 2;
constexpr std::uint8_t kAuthoredKeyDirection = 0;
constexpr float kWholeWaterValue = 8.0f;

// A value past the end of the list becomes "unknown" instead of an out-of-range read. The names
// are string literals, so the returned view outlives the list.
std::string_view NameOf(std::uint8_t value, std::initializer_list<std::string_view> names) {
    return value < names.size() ? names.begin()[value] : std::string_view("unknown");
}

std::string_view DomainName(std::uint8_t value) {
    return NameOf(value, {"unknown", "scene", "ui", "screen"});
}
std::string_view PassName(std::uint8_t value) {
    return NameOf(value, {"unknown", "opaque-world", "transparent-world", "atmosphere", "ui"});
}
std::string_view LightingModeName(std::uint8_t value) {
    return NameOf(value, {"Native", "PerPixel", "PerPixelPBR", "NativePBR"});
}
std::string_view KeyDirectionName(std::uint8_t value) {
    return NameOf(value, {"authored", "scene-main", "scene-ambient"});
}

// Copies the bytes, so the offset need not be aligned for T. There is no bounds check: callers
// must first make sure that offset + sizeof(T) fits.
template <typename T>
T ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Everything the reasons, the class line and the row derive from the draw.
struct Derived {
    // Tells a boolean word that is really zero from one that could not be read.
    bool booleansKnown = false;
    std::uint32_t booleans = 0;
    // Starts at register 0, past the head of the block, and is empty when the block is shorter
    // than 80 bytes. It borrows the draw view's bytes.
    std::span<const std::uint8_t> floats;
    bool hooksValid = false;
    // Empty when the boolean word is missing or the reader returns nothing, so test it before use.
    std::optional<PicaNativeSurfaceLighting> native;
    const PicaSceneDirectionalLights* scene = nullptr;
    std::uint32_t usedLights = 0;
    // Starts true, so a draw without a scene light snapshot counts as having no directionals.
    bool noSceneDirectionals = true;
    // Bit 0 stands for the first scene light and bit 1 for the second.
    std::uint32_t skyMask = 0;
    bool surfaceFeature = false;
    bool pbr = false;
    bool calibrationUniform = false;
    // whole and perFragment exclude each other, and both stay false for a PBR draw or one without
    // a block.
    bool whole = false;
    bool perFragment = false;
};

// Depends only on its arguments, so the class line and the row of one draw get the same values
// although each derives them anew. The result points into the view and must not outlive it.
Derived Derive(const PicaDrawView& view, const PicaSurfaceCalibrationDrawInputs& inputs) {
    Derived d;
    const std::span<const std::uint8_t> bytes = view.vertexUniformBytes;
    d.booleansKnown = bytes.size() >= sizeof(std::uint32_t);
    d.booleans = d.booleansKnown ? ReadAt<std::uint32_t>(bytes, 0) : 0;
    if (bytes.size() >= kFloatRegisterOffset) {
        d.floats = bytes.subspan(kFloatRegisterOffset);
    }
    const PicaVertexShaderHookLayout& hooks = view.temporalVertexProgram.hook_layout;
    d.hooksValid = hooks.surface.Available();  // the thirteen surface indices, each inside its file
    if (d.booleansKnown) {
        d.native = ReadPicaNativeSurfaceLighting(hooks, d.booleans, d.floats);
    }
    d.scene = view.lightBinding.sceneDirectionalLights.get();
    if (d.scene != nullptr) {
        // Only the first two lights are reported: a count of 4 gives 2, and a count of 1 stays 1.
        d.usedLights = std::min<std::uint32_t>(d.scene->count, 2);
        d.noSceneDirectionals = d.scene->count == 0;
    }
    if (!d.noSceneDirectionals) {
        // The second light is read only when the count includes it. If just the second one is a
        // sky light, the mask is 2.
        d.skyMask =
            (d.scene->lights[0].skyLight ? 1u : 0u) | (d.scene->count >= 2 && d.scene->lights[1].skyLight ? 2u : 0u);
    }
    d.surfaceFeature = (inputs.features & (kPicaSurfacePbrGgxFeature | kPicaSurfacePlainFeature)) != 0;
    d.pbr = (inputs.features & kPicaSurfacePbrGgxFeature) != 0;
    if (inputs.block != nullptr) {
        // The fourth component serves as a flag beside the direction; any non-zero value sets it.
        d.calibrationUniform = inputs.block->baked_reference_up[3] != 0.0f;
        // Without PBR, a value of 8 or more bypasses the whole draw, 3 bypasses per fragment, and
        // 0 or less bypasses nothing.
        const float water = inputs.block->water_view_translation[3];
        d.whole = !d.pbr && water >= kWholeWaterValue;
        d.perFragment = !d.pbr && water > 0.0f && water < kWholeWaterValue;
    }
    return d;
}

// admitted defaults to false, so a return that gives just a name is a refusal.
struct Reason {
    std::string_view name;
    bool admitted = false;
};

// Returns the first reason that applies, so the order of the tests is part of the result. Moving
// one changes which name a draw with several obstacles gets, and so the class it is counted in.
Reason ReasonOf(const PicaDrawView& view, const PicaSurfaceCalibrationDrawInputs& inputs,
                const PicaSurfaceCalibrationSettings& settings, const Derived& d) {
    // Admission is judged first and from the uniforms alone. A draw that meets it is reported as
    // admitted even if one of the tests below would also match.
    if (inputs.block != nullptr && d.calibrationUniform && d.surfaceFeature && !d.whole) {
        return {d.perFragment ? "admitted-nonwater-fragments" : "admitted", true};
    }
    const bool worldPass = view.layer == kOpaqueWorldPass || view.layer == kTransparentWorldPass;
    if (inputs.replaysNativeMemory) {
        return {"native-memory"};
    }
    if (settings.nativeFidelity) {
        return {"native-fidelity"};
    }
    if (settings.lightingMode != kPerPixelMode && settings.lightingMode != kPerPixelPbrMode) {
        return {"native-mode"};
    }
    if (view.domain != kSceneDomain) {
        return {"domain-not-scene"};
    }
    // Perspective is asked only of world passes, so a UI layer in the scene domain is reported as
    // "pass-not-world" and not as lacking perspective.
    if (worldPass && !inputs.perspective) {
        return {"no-perspective"};
    }
    if (!worldPass) {
        return {"pass-not-world"};
    }
    if (view.fragmentOperationMode == kShadowFragmentOperation) {
        return {"fragment-operation"};
    }
    if (inputs.authoredAppearance) {
        return {"authored-appearance"};
    }
    if (!d.hooksValid) {
        return {"no-surface-hooks"};
    }
    // The later reads through d.native depend on this return.
    if (!d.native) {
        return {"invalid-native-uniforms"};
    }
    if (view.temporalVertexProgram.hook_layout.TransformProgram() == nullptr) {
        return {"no-transform-hooks"};
    }
    // A missing block is explained by the view matrix: with one known the builder refused the
    // draw, and without one the cause stays open between the two.
    if (inputs.block == nullptr) {
        return {view.lightBinding.hasWorldToView ? "uniform-builder-rejected" : "no-view-or-builder-rejected"};
    }
    if (inputs.isolated) {
        return {"isolated-lighting"};
    }
    if (view.fragmentFeatures.lightingEnabled) {
        return {"native-fragment-lighting"};
    }
    if (d.native->directMask != 0) {
        return {"direct-native-response"};
    }
    if (d.noSceneDirectionals) {
        return {"no-scene-directionals"};
    }
    // A block exists by now but admission failed. The feature bit, whole-draw water and the
    // calibration flag are the remaining causes, so once the first two are excluded the flag must
    // be off.
    if (d.skyMask != 0) {
        if (!d.surfaceFeature) {
            return {"shader-fallback"};
        }
        return {d.whole ? "water-native-appearance" : "uniform-not-admitted"};
    }
    return {"no-sky-light"};
}

// The enabled test precedes the mask, so a draw with lighting off is "unlit" whatever its direct
// mask holds.
std::string_view NativeStateName(const std::optional<PicaNativeSurfaceLighting>& native) {
    if (!native) {
        return "unknown";
    }
    if (native->enabled == 0) {
        return "unlit";
    }
    return native->directMask == 0 ? "ambient-only" : "direct-lit";
}

// Takes the same branches as NativeStateName but names the formula behind the primary colour; a
// new state needs a case in both.
std::string_view NativePrimarySourceName(const std::optional<PicaNativeSurfaceLighting>& native) {
    if (!native) {
        return "unknown";
    }
    if (native->enabled == 0) {
        return "vertex-unlit-output";
    }
    return native->directMask == 0 ? "native-ambient-times-tint" : "native-diffuse-plus-ambient-times-tint";
}

// The index must be below 32, since a larger shift of a 32-bit value is undefined.
int BooleanBit(std::uint32_t booleans, std::uint8_t index) {
    return static_cast<int>((booleans >> index) & 1u);
}

// The trace groups draws by this exact text. Values that vary from draw to draw, such as
// identities or element counts, belong in the row, as here they would split a class into single
// draws.
std::string ClassLine(const PicaDrawView& view, const PicaSurfaceCalibrationDrawInputs& inputs, const Derived& d,
                      const Reason& reason) {
    std::ostringstream out;
    // The classic locale fixes the decimal point and leaves digits ungrouped, whatever the global
    // locale is.
    out.imbue(std::locale::classic());
    // Prints -1 when the bit cannot be known, which keeps it apart from a real 0.
    const int vertexLit =
        d.booleansKnown && d.hooksValid
            ? BooleanBit(d.booleans, view.temporalVertexProgram.hook_layout.surface.tint_boolean_uniform)
            : -1;
    out << "domain=" << DomainName(view.domain) << " pass=" << PassName(view.layer)
        << " replay=" << (inputs.replaysNativeMemory ? "native-memory" : "presentation")
        << " native=" << NativeStateName(d.native) << " vertexLit=" << vertexLit
        << " fragmentLit=" << view.fragmentFeatures.lightingEnabled << " path="
        << (d.pbr                                               ? "PBR-GGX"
            : (inputs.features & kPicaSurfacePlainFeature) != 0 ? "plain"
                                                                : "native")
        << " candidate=" << inputs.candidate << " uniforms=" << (inputs.block != nullptr)
        << " calibrationUniform=" << d.calibrationUniform << " admitted=" << reason.admitted
        << " reason=" << reason.name;
    return out.str();
}

// A block that is too short gives 0, the same as an empty mask; the row prints tevKnown beside it
// to tell them apart.
std::uint16_t TevColorSources(std::span<const std::uint8_t> fragment) {
    if (fragment.size() < kTevProgramEnd) {
        return 0;
    }
    std::array<PicaTevStageWords, kTevStageCount> stages{};
    for (std::size_t i = 0; i < kTevStageCount; ++i) {
        stages[i] = ReadAt<PicaTevStageWords>(fragment, kTevProgramOffset + i * kRegisterBytes);
    }
    // The control entry follows the six stages, at 2112 + 6 * 16 = 2208.
    const auto control = ReadAt<PicaTevStageWords>(fragment, kTevProgramOffset + kTevStageCount * kRegisterBytes);
    return PicaTevColorSourceMask(stages, control);
}

void Indexed(std::ostream& out, std::string_view name, std::size_t index, const std::array<float, 3>& values) {
    Vector(out, std::string(name) + std::to_string(index), values);
}
void Indexed(std::ostream& out, std::string_view name, std::size_t index, const std::array<float, 4>& values) {
    Vector(out, std::string(name) + std::to_string(index), values);
}

// The caller must have found the hooks valid, because the surface indices are used here without
// another check.
void WriteHookGroup(std::ostream& out, const PicaDrawView& view, const Derived& d) {
    const PicaVertexSurfaceLayout& s = view.temporalVertexProgram.hook_layout.surface;
    out << " diffuseUniform=" << unsigned{s.tint_first_uniform} << " ambientUniform=" << unsigned{s.tint_second_uniform}
        << " tintInput=" << unsigned{s.inner_input}
        << " tintEnabled=" << (d.booleansKnown ? BooleanBit(d.booleans, s.inner_boolean_uniform) : -1);
    // The offset counts from register 0, because d.floats already leaves out the block head.
    // Uniform 5, component 2 is at 5 * 16 + 2 * 4 = 88. If the float does not fit, the row has no
    // tintScale at all.
    const std::size_t at = kRegisterBytes * s.inner_scale.uniform + sizeof(float) * s.inner_scale.component;
    if (at + sizeof(float) <= d.floats.size()) {
        out << " tintScale=" << ReadAt<float>(d.floats, at);
    }
}

void WriteNativeGroup(std::ostream& out, const PicaNativeSurfaceLighting& native) {
    out << " nativeDirectSlotMask=" << native.directMask;
    Vector(out, "nativeMaterialDiffuse", native.materialDiffuse);
    Vector(out, "nativeMaterialAmbient", native.materialAmbient);
    Vector(out, "nativeResolvedAmbient", native.resolvedAmbient);
    // Every light slot is written, also those outside the direct mask, so that slot numbers in the
    // row match the native ones.
    for (std::size_t i = 0; i < native.lights.size(); ++i) {
        Indexed(out, "nativeDirection", i, native.lights[i].direction_enabled);
        Indexed(out, "nativeDiffuse", i, native.lights[i].diffuse);
    }
}

// Needs a scene snapshot; the caller tests the pointer. The epoch, caster and up direction appear
// even when the snapshot holds no lights.
void WriteSceneGroup(std::ostream& out, const Derived& d) {
    out << " sceneEpoch=" << d.scene->continuityEpoch << " shadowCaster=" << d.scene->shadowCasterIdentity;
    Vector(out, "worldUp", d.scene->referenceDirection);
    if (d.noSceneDirectionals) {
        return;
    }
    for (std::size_t i = 0; i < d.usedLights; ++i) {
        const PicaSceneDirectionalLight& light = d.scene->lights[i];
        out << " source" << i << '=' << light.sourceIdentity << " sourceSky" << i << '=' << light.skyLight;
        Indexed(out, "sourceDirection", i, light.directionTowardSource);
        Indexed(out, "sourceColor", i, light.color);
    }
}

void WriteBlockGroup(std::ostream& out, const PicaSurfaceLightingUniforms& block) {
    out << " control=[" << block.control[0] << ',' << block.control[1] << ',' << block.control[2] << ','
        << block.control[3] << ']';
    Vector(out, "referenceUp", block.baked_reference_up);
    Vector(out, "referenceKey", block.baked_reference_key);
    Vector(out, "resolvedAmbient", block.resolved_ambient);
    Vector(out, "environmentParameters", block.environment_parameters);
    Vector(out, "environmentAmbient", block.environment_ambient);
    for (std::size_t i = 0; i < block.environment_directions.size(); ++i) {
        Indexed(out, "profileDirection", i, block.environment_directions[i]);
        Indexed(out, "profileRadiance", i, block.environment_colors[i]);
    }
    // control[2] acts as the number of scene lights in use. At 1, index 0 passes since 1 >= 1 and
    // index 1 stops the loop, so unused entries are not printed.
    for (std::size_t i = 0; i < block.scene_directions.size() && block.control[2] >= i + 1; ++i) {
        Indexed(out, "sceneDirection", i, block.scene_directions[i]);
        Indexed(out, "sceneRadiance", i, block.scene_directional_colors[i]);
    }
    Vector(out, "giSources", block.gi_sources);
    Vector(out, "rim", block.rim);
}

}  // namespace

// Keeps no state and needs no trace, so the same inputs always lead to the same class and reason.
PicaSurfaceCalibrationClass ClassifyPicaSurfaceCalibrationDraw(const PicaDrawView& view,
                                                               const PicaSurfaceCalibrationDrawInputs& inputs,
                                                               const PicaSurfaceCalibrationSettings& settings) {
    const Derived d = Derive(view, inputs);
    const Reason reason = ReasonOf(view, inputs, settings, d);
    return {ClassLine(view, inputs, d, reason), reason.name, reason.admitted};
}

// The class line comes in from the caller, so a row starts with the very text its draw was counted
// under.
std::string BuildPicaSurfaceCalibrationRow(const PicaDrawView& view, const PicaSurfaceCalibrationDrawInputs& inputs,
                                           const PicaSurfaceCalibrationSettings& settings, std::string_view classLine) {
    const Derived d = Derive(view, inputs);
    const std::span<const std::uint8_t> fragment = view.fragmentUniformBytes;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // std::hex stays in force until std::dec, so a new field takes the base of the place where it
    // is inserted. Identities, keys and addresses are in hex, sizes and counts in decimal. The
    // unsigned{} wrappers make small integers print as numbers and not as characters.
    out << classLine << " program=" << (inputs.uber ? "uber" : "specialized") << " submission=" << view.drawId
        << " elements=" << view.vertexCount << " indexed=" << view.indexed << " indexBytes=" << view.indexBytes.size()
        << std::hex << " geometry=" << view.geometryIdentity << " vertexProgram=" << view.vertexShaderKey
        << " fragmentProgram=" << view.fragmentShaderKey << " sourcePc=" << view.sourcePc
        << " nativeValue=" << view.nativeValue << " target=" << view.colorPhysicalAddress
        << " targetNamespace=" << view.namespaceId << std::dec << " targetSize=" << view.framebufferWidth << 'x'
        << view.framebufferHeight << " provenance=" << unsigned{view.provenance}
        << " actor=" << view.nativeActorGeometry << " actorIdentity=" << view.nativeActorIdentity
        << " isolated=" << inputs.isolated << " perspective=" << inputs.perspective << " blend=" << view.blendEnabled
        << " alphaTest=" << view.alphaTestEnabled << " depthWrite=" << view.depthWriteEnabled
        << " fog=" << view.fragmentFeatures.fogEnabled << " viewKnown=" << view.lightBinding.hasWorldToView
        << " waterBypass="
        << (d.whole         ? "whole"
            : d.perFragment ? "per-fragment"
                            : "none")
        << " fragmentLightCount=" << unsigned{view.fragmentFeatures.lightingLayout.light_count}
        << " booleans=" << std::hex << d.booleans << std::dec << " booleansKnown=" << d.booleansKnown
        << " sceneCount=" << (d.scene != nullptr ? d.scene->count : 0) << " skyMask=" << d.skyMask
        << " tevKnown=" << (fragment.size() >= kTevProgramEnd) << " tevColorSources=" << std::hex
        << TevColorSources(fragment) << std::dec;
    for (const PicaTextureView& texture : view.textures) {
        out << " texture" << unsigned{texture.unit} << '=';
        // The hash is optional, and "unknown" keeps the texture's entry and its size in the row
        // when none can be resolved.
        if (const std::optional<std::uint64_t> hash = Frelk::ResolveNativeTextureBaseLevelContentHash(texture)) {
            out << std::hex << *hash << std::dec;
        } else {
            out << "unknown";
        }
        out << ':' << texture.width << 'x' << texture.height;
    }
    out << " nativePrimarySource=" << NativePrimarySourceName(d.native);
    // The groups from here on appear only when their data exists, so a reader of the rows must
    // look fields up by name and not by position.
    if (d.hooksValid) {
        WriteHookGroup(out, view, d);
    }
    if (d.native) {
        WriteNativeGroup(out, *d.native);
    }
    // Reading the ambient needs 2080 + 16 = 2096 bytes, less than the stage program does, so it
    // can appear in a row with tevKnown=0.
    if (fragment.size() >= kGlobalAmbientOffset + kRegisterBytes) {
        Vector(out, "fragmentGlobalAmbient", ReadAt<std::array<float, 4>>(fragment, kGlobalAmbientOffset));
    }
    // Isolated draws print profile=0 even when the setting is on.
    const bool profile = settings.profile && !inputs.isolated;
    // Both sources are chosen by the first match. With the profile active and an authored
    // direction, the key colour is "authored" even if scene lights exist; otherwise the fallback
    // name marks a draw without any.
    out << " profile=" << profile << " profileScope=" << settings.profileScope << " preserve=" << settings.preserve
        << " keyDirection=" << KeyDirectionName(settings.keyDirection) << " keySource="
        << (!d.surfaceFeature ? "native-draw"
            : profile         ? "profile"
            : d.skyMask != 0  ? "native-sun-moon"
                              : "native-static")
        << " keyColorSource="
        << (profile && settings.keyDirection == kAuthoredKeyDirection ? "authored"
            : d.noSceneDirectionals                                   ? "authored-fallback"
                                                                      : "scene-main");
    if (d.scene != nullptr) {
        WriteSceneGroup(out, d);
    }
    if (inputs.block != nullptr) {
        WriteBlockGroup(out, *inputs.block);
    }
    return out.str();
}

// Does nothing unless the trace is active, so untraced frames skip the formatting work.
void TracePicaSurfaceCalibrationDraw(PicaSurfaceCalibrationTrace& trace, const PicaDrawView& view,
                                     const PicaSurfaceCalibrationDrawInputs& inputs,
                                     const PicaSurfaceCalibrationSettings& settings) {
    if (!trace.active) {
        return;
    }
    const PicaSurfaceCalibrationClass drawClass = ClassifyPicaSurfaceCalibrationDraw(view, inputs, settings);
    // Counting comes before the filter below, so class totals include native-memory replays, other
    // domains and draws too small for a row.
    trace.Count(drawClass.line, view.vertexCount);
    // Only a row that can enter the largest rows is built: the long text is for candidates alone.
    if (!inputs.replaysNativeMemory && view.domain == kSceneDomain && trace.WouldKeep(view.vertexCount)) {
        trace.Keep(view.vertexCount, BuildPicaSurfaceCalibrationRow(view, inputs, settings, drawClass.line));
    }
}

// Only the fields assigned here come from the effects; the others, such as profile, the gains and
// the fog strength, keep the defaults of the struct.
PicaSurfaceCalibrationSettings PicaSurfaceCalibrationSettingsOf(const Wexor::EffectsSettings& effects,
                                                                bool nativeFidelity) {
    PicaSurfaceCalibrationSettings settings;
    // ReasonOf compares this number with the per-pixel constants and LightingModeName uses it as
    // an index, so renumbering the enum means changing both.
    settings.lightingMode = static_cast<std::uint8_t>(effects.SurfaceLighting);
    settings.nativeFidelity = nativeFidelity;
    settings.ao = static_cast<std::uint32_t>(effects.AO.Mode);
    settings.aoStrength = effects.AO.Strength;
    settings.gi = static_cast<std::uint32_t>(effects.GlobalIllumination.Mode);
    settings.reflections = static_cast<std::uint32_t>(effects.Reflections.Mode);
    return settings;
}

// Stays on one line without a newline. Vector puts a space before each name, so the two colours
// can follow the last field directly.
std::string FormatPicaSurfaceCalibrationSettings(const PicaSurfaceCalibrationSettings& s) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "mode=" << LightingModeName(s.lightingMode) << " fidelity=" << s.nativeFidelity << " profile=" << s.profile
        << " profileScope=" << s.profileScope << " preserve=" << s.preserve
        << " nativeDirectGain=" << s.nativeDirectGain << " nativeLocalGain=" << s.nativeLocalGain
        << " nativeAmbientGain=" << s.nativeAmbientGain << " ambientIntensity=" << s.ambientIntensity
        << " keyIntensity=" << s.keyIntensity << " keyDirection=" << KeyDirectionName(s.keyDirection) << " ao=" << s.ao
        << " aoStrength=" << s.aoStrength << " gi=" << s.gi << " reflections=" << s.reflections << " grass=" << s.grass
        << " fogStrength=" << s.fogStrength;
    Vector(out, "keyTint", s.keyTint);
    Vector(out, "ambientColor", s.ambientColor);
    return out.str();
}

}  // namespace Frelk::RendererDuomar
