// The two levels of the PICA shader pipeline cache: audited canonical entries and per-frame variants.
#include "frelk/wexor/shaders/PicaShaderPipelineCache.h"

#include <array>
#include <bit>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"
#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaVertexVariant.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaFragmentDepthOutput;
using RendererDuomar::PicaFragmentOutputContract;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderSourceIdentity;
using Feature = PicaShaderInstrumentationFeature;

constexpr std::uint32_t Bit(Feature feature) {
    return static_cast<std::uint32_t>(feature);
}

// An identity with a zero field was not supplied.
bool Present(const PicaShaderSourceIdentity& identity) {
    return identity.source_id != 0 && identity.secondary_hash != 0 && identity.source_size != 0;
}

// Only location 0, the colour there, and an analysed depth output.
bool NativeOutputs(const PicaFragmentOutputContract& outputs) {
    return outputs.valid && outputs.output_mask == 1 && outputs.primary_location == 0 &&
           !outputs.location_out_of_range && !outputs.duplicate_location &&
           outputs.depth_output != PicaFragmentDepthOutput::NotAnalysed;
}

// Two separate analyses of the text have to agree: the output contract and the hook layout.
// ValidFor ties the layout to this very source, without which its offsets would point into other
// text.
bool CanonicallyNative(const PicaFragmentOutputContract& analysed, const PicaShaderHookLayout& layout,
                       std::string_view fragment) {
    return NativeOutputs(analysed) && layout.ValidFor(fragment) && layout.outputs.output_mask == 1 &&
           layout.outputs.primary_location == 0 && layout.outputs.depth_output == analysed.depth_output;
}

// Typed hooks met after an analysed entry must describe the same outputs; offsets differ by design.
bool TypedHooksAgree(const PicaShaderHookLayout& stored, const PicaShaderHookLayout& typed) {
    const PicaFragmentOutputContract& s = stored.outputs;
    return s.valid && s.output_mask == typed.outputs.output_mask &&
           s.primary_location == typed.outputs.primary_location && s.depth_output == typed.outputs.depth_output &&
           !s.location_out_of_range && !s.duplicate_location;
}

// Levels outside the three named ones, Off among them, give strength 0.
float ReliefStrength(AoReliefLevel level) {
    switch (level) {
        case AoReliefLevel::Subtle:
            return 1.0f;
        case AoReliefLevel::Medium:
            return 2.0f;
        case AoReliefLevel::Strong:
            return 3.0f;
        default:
            return 0.0f;
    }
}

}  // namespace

// Gathers the draw facts that can change a variant. The canonical id stands for the sources and
// hooks. Apart from the feature mask, effect settings are not in the key although BuildVariant
// reads them, so they have to stay the same within a frame. A new request field used by
// BuildVariant needs a place here too.
InstrumentationKey MakeInstrumentationKey(std::uint64_t canonical_id, const PicaShaderPipelineRequest& request,
                                          std::uint32_t requested_features) {
    namespace D = PicaInstrumentationDrawBit;
    InstrumentationKey key;
    key.canonical_id = canonical_id;
    // The floats are compared by their bits. Without a reflection the fields keep their defaults,
    // so leftover values in the request cannot split equal draws, and the ReflectionPresent bit
    // tells absence from a material with those same values.
    if (request.reflection_present != 0) {
        key.reflectivity_bits = std::bit_cast<std::uint32_t>(request.reflection.reflectivity);
        key.roughness_bits = std::bit_cast<std::uint32_t>(request.reflection.roughness);
    }
    key.requested_features = requested_features;
    key.framebuffer_width = request.framebuffer_width;
    key.framebuffer_height = request.framebuffer_height;
    const auto& layout = request.vertex_hooks.hook_layout;
    std::uint16_t bits = 0;
    const std::pair<bool, std::uint16_t> facts[] = {
        {request.depth_test != 0, D::DepthTest},
        {request.depth_write != 0, D::DepthWrite},
        {request.blend.enabled != 0, D::BlendEnabled},
        {request.perspective != 0, D::Perspective},
        {request.temporal_motion != 0, D::TemporalMotion},
        {request.reflection_present != 0, D::ReflectionPresent},
        {request.isolated_lighting != 0, D::IsolatedLighting},
        {PicaTemporalVertexViewValid(request), D::TemporalVertexViewValid},
        {layout.surface.Available(), D::SurfaceLayoutAvailable},
        {layout.transform.Available(), D::TransformLayoutAvailable},
    };
    for (const auto& [on, bit] : facts)
        if (on) bits |= bit;
    key.draw_bits = bits;
    const PicaShaderBlendState& blend = request.blend;
    // Equations take three bits each and factors four, 22 bits in all, so larger values would run
    // into their neighbours. Equations 1 and 2 with a first factor of 3 and the rest 0 give 1 + 16
    // + 192 = 209.
    key.blend_bits = std::uint32_t{blend.equation[0]} | std::uint32_t{blend.equation[1]} << 3 |
                     std::uint32_t{blend.factors[0]} << 6 | std::uint32_t{blend.factors[1]} << 10 |
                     std::uint32_t{blend.factors[2]} << 14 | std::uint32_t{blend.factors[3]} << 18;
    key.fragment_mode = request.fragment_mode;
    key.color_mask = request.color_mask;
    key.domain = request.domain;
    key.depth_compare = request.depth_compare;
    // PBR options count only when PBR was requested; otherwise draws that differ just in unused
    // options share a variant. Slot 2 with native lighting and seams on packs to 2 + 4 + 16 = 22.
    if ((requested_features & Bit(Feature::PbrSurface)) != 0) {
        const PicaPbrShaderOptions& pbr = request.pbr;
        key.pbr_bits = static_cast<std::uint8_t>(pbr.texture_slot | pbr.native_lighting << 2 |
                                                 pbr.native_attenuation << 3 | pbr.seams << 4);
    }
    // 255 marks relief as unused. It cannot meet a real value, because the resolver requests
    // relief only for values up to 2.
    key.relief = (requested_features & Bit(Feature::TextureRelief)) != 0 ? request.relief : std::uint8_t{255};
    return key;
}

// Holds both levels. Canonical entries last until Clear, variants only until the next frame
// begins, and each variant key refers to its entry by number, not by address.
struct PicaShaderPipelineCache::Impl {
    explicit Impl(PicaSourceIdentityFunction function) : identity(function) {
        canonical.max_load_factor(1.0f);
        variants.max_load_factor(1.0f);
    }

    PicaSourceIdentityFunction identity;
    bool frame_open = false;
    std::uint64_t next_canonical_id = 1;
    // The entries are held by pointer, so they keep their address when a list grows or the map
    // rehashes. The recent slots and the references handed out depend on that.
    std::unordered_map<CanonicalKey, std::vector<std::unique_ptr<CanonicalEntry>>, CanonicalKeyHash> canonical;
    std::unordered_map<InstrumentationKey, PicaShaderPipelineResult, InstrumentationKeyHash> variants;
    PicaShaderPipelineCacheStats stats;
    // The entries found last, by a few bits of their keys: a frame's draws come back to a few shader
    // pairs over and over, and this spares them the hash and the map's walk. An entry is the first of its
    // key's list, which only Clear shortens, and stays where it is until then; Clear empties these too.
    struct RecentEntry {
        CanonicalKey key;
        CanonicalEntry* entry = nullptr;
    };
    static constexpr unsigned kRecentSlotBits = 6;
    static constexpr std::size_t kRecentEntries = std::size_t{1} << kRecentSlotBits;
    std::array<RecentEntry, kRecentEntries> recent{};

    // The slot comes from the two shader keys alone, without the identities, so different pairs
    // can share one. The lookup therefore compares the full key before it uses the slot.
    static std::size_t RecentSlot(const CanonicalKey& key) {
        return RendererDuomar::PicaShaderPairSlot(key.vertex_key, key.fragment_key, kRecentSlotBits);
    }

    CanonicalEntry& FindOrBuild(const PicaShaderPipelineRequest& request, bool& hit);
    void Upgrade(CanonicalEntry& entry, const PicaShaderHookLayout& typed);
    std::unique_ptr<CanonicalEntry> Build(const PicaShaderPipelineRequest& request, const CanonicalKey& key);
    PicaShaderPipelineResult BuildVariant(const CanonicalEntry& entry, const PicaShaderPipelineRequest& request,
                                          const EffectsSettings& effects, std::uint32_t features) const;
};

// Swaps the hooks found by text analysis for typed ones that arrived with a later request. A
// contradiction throws before the entry is touched, so it stays usable as it was.
void PicaShaderPipelineCache::Impl::Upgrade(CanonicalEntry& entry, const PicaShaderHookLayout& typed) {
    if (!TypedHooksAgree(entry.result.fragment_hooks, typed)) {
        ++stats.contract_violations;
        throw std::logic_error("typed PICA fragment hooks contradict audited native outputs");
    }
    entry.result.fragment_hooks = typed;
    entry.result.typed_hooks = 1;
    entry.result.typed_hooks_used = 1;
    entry.result.texture_unit0 = typed.sampled_units & 1u;
    // Variants made from the analysed hooks must never be found again.
    entry.canonical_id = next_canonical_id++;
}

// Checks the sources of a new pair and makes its entry without storing it. A failed check throws,
// and the caller's map gets no entry from it.
std::unique_ptr<CanonicalEntry> PicaShaderPipelineCache::Impl::Build(const PicaShaderPipelineRequest& request,
                                                                     const CanonicalKey& key) {
    // A supplied identity is recomputed from the text only here, once per build; later lookups
    // compare just its size. An identity that was not supplied needs no check, since FindOrBuild
    // computed it from the same text.
    if (Present(request.canonical_vertex)) {
        ++stats.identity_checks;
        if (identity(request.vertex_source) != request.canonical_vertex) {
            ++stats.identity_mismatches;
            throw std::logic_error("canonical PICA vertex source identity mismatch");
        }
    }
    if (Present(request.canonical_fragment)) {
        ++stats.identity_checks;
        if (identity(request.fragment_source) != request.canonical_fragment) {
            ++stats.identity_mismatches;
            throw std::logic_error("canonical PICA fragment source identity mismatch");
        }
    }
    // Counted before the contract is checked, so builds that fail below are included in both
    // numbers.
    ++stats.canonical_builds;
    ++stats.output_contract_analyses;
    const PicaFragmentOutputContract analysed = AnalyzePicaFragmentOutputContract(request.fragment_source);
    // Hooks made for another text are ignored, not rejected; the source is then analysed and the
    // entry can be upgraded later.
    const bool typed = request.fragment_hooks.ValidFor(request.fragment_source);
    PicaShaderHookLayout layout = request.fragment_hooks;
    if (!typed) {
        layout = AnalyzePicaFragmentShaderHooks(request.fragment_source);
        ++stats.hook_analyses;
    }
    if (!CanonicallyNative(analysed, layout, request.fragment_source)) {
        ++stats.contract_violations;
        throw std::logic_error("canonical PICA fragment shader violates native color/depth output ownership");
    }
    auto entry = std::make_unique<CanonicalEntry>();
    // Taken after the checks that throw, so a rejected shader uses up no id.
    entry->canonical_id = next_canonical_id++;
    PicaShaderPipelineResult& r = entry->result;
    // The entry outlives the request, so it keeps its own copies of both texts.
    r.vertex_source = std::string(request.vertex_source);
    r.vertex_key = key.vertex_key;
    r.vertex_identity = key.vertex_identity;
    r.fragment_source = std::string(request.fragment_source);
    r.fragment_key = key.fragment_key;
    r.fragment_identity = key.fragment_identity;
    r.fragment_hooks = layout;
    r.typed_hooks = typed ? 1 : 0;
    r.typed_hooks_used = r.typed_hooks;
    // Bit 0 of the mask stands for texture unit 0.
    r.texture_unit0 = layout.sampled_units & 1u;
    return entry;
}

// Looks in the recent slot, then in the map, and builds as a last resort. The hit flag is also
// true when a found entry was upgraded on the way.
CanonicalEntry& PicaShaderPipelineCache::Impl::FindOrBuild(const PicaShaderPipelineRequest& request, bool& hit) {
    const bool vertex_present = Present(request.canonical_vertex);
    const bool fragment_present = Present(request.canonical_fragment);
    // A cheap check made on every call, before the supplied identity is used as part of the key.
    if ((vertex_present && request.canonical_vertex.source_size != request.vertex_source.size()) ||
        (fragment_present && request.canonical_fragment.source_size != request.fragment_source.size())) {
        ++stats.identity_mismatches;
        throw std::logic_error("canonical PICA shader source identity size mismatch");
    }
    CanonicalKey key;
    key.vertex_key = request.vertex_key;
    key.fragment_key = request.fragment_key;
    // Without a supplied identity the function runs over the whole source at each lookup, even
    // when the entry is already cached.
    key.vertex_identity = vertex_present ? request.canonical_vertex : identity(request.vertex_source);
    key.fragment_identity = fragment_present ? request.canonical_fragment : identity(request.fragment_source);
    RecentEntry& recentEntry = recent[RecentSlot(key)];
    // Another pair may have taken the slot. That costs a map lookup and nothing more, since a
    // mismatch counts as not found.
    CanonicalEntry* found = recentEntry.entry != nullptr && recentEntry.key == key ? recentEntry.entry : nullptr;
    std::vector<std::unique_ptr<CanonicalEntry>>* list = nullptr;
    if (found == nullptr) {
        // Creates an empty list for a new key. The pointer stays good through Build, which does
        // not touch this map.
        list = &canonical[key];
        for (const std::unique_ptr<CanonicalEntry>& entry : *list) {
            const PicaShaderPipelineResult& r = entry->result;
            if (r.vertex_key == key.vertex_key && r.fragment_key == key.fragment_key &&
                r.vertex_identity == key.vertex_identity && r.fragment_identity == key.fragment_identity) {
                found = entry.get();
                recentEntry = {key, found};
                break;
            }
        }
    }
    if (found != nullptr) {
        // Typed hooks may turn up only after the entry was built from analysis. The upgrade
        // happens once, as it sets typed_hooks.
        if (found->result.typed_hooks == 0 && request.fragment_hooks.ValidFor(request.fragment_source))
            Upgrade(*found, request.fragment_hooks);
        ++stats.canonical_hits;
        stats.identities_reused += (vertex_present ? 1u : 0u) + (fragment_present ? 1u : 0u);
        hit = true;
        return *found;
    }
    // Built before it is stored: a failed build leaves the list empty for the next call to retry.
    std::unique_ptr<CanonicalEntry> built = Build(request, key);
    list->push_back(std::move(built));
    ++stats.canonical_entries;
    recentEntry = {key, list->back().get()};
    hit = false;
    return *list->back();
}

// Starts from a copy of the canonical result and replaces the parts that instrumentation changes,
// so the entry itself stays untouched. The vertex stage is done first, because the fragment stage
// has to know which outputs it will receive.
PicaShaderPipelineResult PicaShaderPipelineCache::Impl::BuildVariant(const CanonicalEntry& entry,
                                                                     const PicaShaderPipelineRequest& request,
                                                                     const EffectsSettings& effects,
                                                                     std::uint32_t features) const {
    PicaShaderPipelineResult r = entry.result;
    r.requested_instrumentation_features = features;
    std::uint32_t passed = features;
    const auto& vertex_layout = request.vertex_hooks.hook_layout;
    // The normal guide uses vertex data only when both layouts are available. If they are not, the
    // guide bit still goes on to the fragment step.
    const bool surface_guide = (features & Bit(Feature::NormalGuide)) != 0 && vertex_layout.surface.Available() &&
                               vertex_layout.transform.Available();
    const bool temporal = (features & Bit(Feature::TemporalVertexMotion)) != 0;
    const bool surface_lighting = (features & Bit(Feature::SurfaceLighting)) != 0;
    if (temporal || surface_lighting || surface_guide) {
        const PicaVertexVariant v =
            BuildPicaVertexInstrumentation(entry.result.vertex_source, entry.result.vertex_key, request.vertex_hooks,
                                           temporal, surface_guide || surface_lighting);
        r.vertex_motion_outputs = v.temporal ? 1 : 0;
        // Motion outputs alone are not enough: readiness also requires that the vertex pieces were
        // placed by the hook layout.
        r.temporal_motion_ready = temporal && v.from_hook_layout ? 1 : 0;
        // When nothing was applied, the canonical vertex text and key copied above stay in place.
        if (v.applied) {
            r.vertex_source = v.source;
            r.vertex_key = v.key;
        }
        if (v.temporal) {
            r.applied_instrumentation_features |= Bit(Feature::TemporalVertexMotion);
            r.instrumented = 1;
        }
        r.vertex_surface_ready = v.surface ? 1 : 0;
        // Surface lighting and PBR read the surface normal only the vertex pieces write.
        if (!v.surface) passed &= ~(Bit(Feature::SurfaceLighting) | Bit(Feature::PbrSurface));
    }
    PicaFragmentInstrumentationRequest f;
    // The fragment step gets the canonical text and key. The request holds pointers into the
    // entry, the draw request and the effects, so it must not be kept beyond this function.
    f.source = entry.result.fragment_source;
    f.key = entry.result.fragment_key;
    f.features = passed;
    f.framebuffer_width = request.framebuffer_width;
    f.framebuffer_height = request.framebuffer_height;
    f.fragment_mode = request.fragment_mode;
    f.depth_test = request.depth_test;
    f.depth_write = request.depth_write;
    f.blend = request.blend;
    f.color_mask = request.color_mask;
    f.domain = request.domain;
    f.depth_compare = request.depth_compare;
    f.perspective = request.perspective;
    f.isolated_lighting = request.isolated_lighting;
    f.scene_domain.ambient = effects.AO.Mode != AmbientOcclusionMode::Off ? 1 : 0;
    f.scene_domain.normal = effects.Toon.Mode != ToonMode::Off && effects.Toon.OutlineEnabled ? 1 : 0;
    f.scene_domain.albedo = effects.GlobalIllumination.Mode != GlobalIlluminationMode::Off ? 1 : 0;
    f.reflection = request.reflection_present != 0 ? &request.reflection : nullptr;
    f.hook_layout = &entry.result.fragment_hooks;
    f.toon_mode = effects.Toon.Mode;
    f.toon_style = &effects.Toon;
    f.pbr = request.pbr;
    f.vertex_surface_ready = r.vertex_surface_ready;
    f.relief_unit = request.relief;
    f.relief_strength = ReliefStrength(effects.AO.TextureRelief);
    f.vertex_motion_outputs = r.vertex_motion_outputs;
    PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(f);
    r.directional_shadow_status = v.directional_shadow_status;
    r.ambient_guide_kind = v.ambient_guide_kind;
    r.occlusion_kind = v.occlusion_kind;
    r.reflection_eligibility = v.reflection_eligibility;
    r.toon_eligibility = v.toon_eligibility;
    r.toon_style = v.toon_style;
    r.reactive_coverage = v.reactive_coverage;
    r.reactive_mask_written = v.reactive_mask_written;
    r.rigid_motion_guide_written = v.rigid_motion_guide_written;
    // If no feature was applied the canonical fragment is used, so no normal guide may be reported
    // for it.
    r.typed_normal_guide = v.applied_features != 0 ? v.typed_normal_guide : 0;
    r.typed_hooks_used = entry.result.typed_hooks != 0 ? v.typed_hooks : 0;
    r.output_layout = v.output_layout;
    r.effect_decisions = v.effect_decisions;
    // The text and the key change together or not at all; otherwise one key could name two
    // different shaders.
    if (v.applied_features != 0) {
        r.fragment_source = std::move(v.source);
        r.fragment_key = v.key;
        r.applied_instrumentation_features |= v.applied_features;
        r.instrumented = 1;
    }
    // Computed last, from the final texts, since either stage may have been replaced above.
    r.vertex_identity = identity(r.vertex_source);
    r.fragment_identity = identity(r.fragment_source);
    return r;
}

PicaShaderPipelineCache::PicaShaderPipelineCache() : PicaShaderPipelineCache(nullptr) {}

// A null function selects the standard identity computation, which is how the default constructor
// gets it.
PicaShaderPipelineCache::PicaShaderPipelineCache(PicaSourceIdentityFunction identity)
    : impl_(std::make_unique<Impl>(identity != nullptr ? identity
                                                       : static_cast<PicaSourceIdentityFunction>(
                                                             &RendererDuomar::ComputePicaShaderSourceIdentity))) {}

PicaShaderPipelineCache::~PicaShaderPipelineCache() = default;

// Drops the variants of the previous frame, and with them the references Resolve returned for
// them. Canonical entries stay.
void PicaShaderPipelineCache::BeginFrame(std::uint64_t frame) {
    Impl& s = *impl_;
    // A repeated call with the same number changes nothing, so variants built earlier in the frame
    // are still found.
    if (s.frame_open && frame == s.stats.frame) return;
    if (s.frame_open) ++s.stats.frames_cleared;
    if (!s.variants.empty()) s.variants.clear();
    s.stats.instrumentation_entries = 0;
    s.stats.frame = frame;
    s.frame_open = true;
}

// Finds the canonical entry, works out the features and returns either that entry or a variant of
// it. A variant's reference holds until a new frame or Clear, a canonical one until Clear, though
// an upgrade can change its hooks in place.
const PicaShaderPipelineResult& PicaShaderPipelineCache::Resolve(const PicaShaderPipelineRequest& request,
                                                                 const EffectsSettings& effects, bool* hit) {
    Impl& s = *impl_;
    bool found = false;
    CanonicalEntry& entry = s.FindOrBuild(request, found);
    if (hit != nullptr) *hit = found;
    const std::uint32_t features = ResolvePicaDrawInstrumentationFeatures(request, effects);
    if (request.temporal_motion != 0 && request.domain == 1 && !PicaTemporalVertexViewValid(request))
        ++s.stats.temporal_views_missing;
    // Native fidelity accepts only draws that need no features; it throws instead of quietly
    // dropping them. The canonical result is counted before that throw.
    if (request.native_fidelity != 0 || features == 0) {
        ++s.stats.canonical_results;
        if (features != 0) {
            ++s.stats.native_fidelity_rejections;
            throw std::logic_error("Native Fidelity does not permit PICA shader instrumentation");
        }
        return entry.result;
    }
    const InstrumentationKey key = MakeInstrumentationKey(entry.canonical_id, request, features);
    if (const auto at = s.variants.find(key); at != s.variants.end()) {
        ++s.stats.instrumentation_hits;
        // A variant in which nothing could be applied is cached as well, but counts as a canonical
        // result.
        ++(at->second.instrumented != 0 ? s.stats.instrumented_results : s.stats.canonical_results);
        // From here on the flag speaks for the variant, replacing the canonical answer set above.
        // A known shader pair with a new variant thus reports a miss.
        if (hit != nullptr) *hit = true;
        return at->second;
    }
    ++s.stats.instrumentation_builds;
    PicaShaderPipelineResult built = s.BuildVariant(entry, request, effects, features);
    // An unordered_map keeps its elements in place when it rehashes, so references returned
    // earlier in the frame survive this insertion.
    const auto at = s.variants.emplace(key, std::move(built)).first;
    ++s.stats.instrumentation_entries;
    ++(at->second.instrumented != 0 ? s.stats.instrumented_results : s.stats.canonical_results);
    if (hit != nullptr) *hit = false;
    return at->second;
}

PicaShaderPipelineCacheStats PicaShaderPipelineCache::Stats() const {
    return impl_->stats;
}

// Empties both levels and ends every reference handed out. Frame, entry and identity counters go
// back to zero, while hits, builds and violations keep counting.
void PicaShaderPipelineCache::Clear() {
    Impl& s = *impl_;
    if (s.frame_open || !s.variants.empty()) ++s.stats.frames_cleared;
    s.variants.clear();
    s.canonical.clear();
    // These slots point into the entries just destroyed, so they have to be emptied together with
    // them.
    s.recent = {};
    // Numbering can start over only because the variants that carry the old ids are gone too.
    s.next_canonical_id = 1;
    s.stats.canonical_entries = 0;
    s.stats.instrumentation_entries = 0;
    s.stats.frame = 0;
    s.frame_open = false;
    s.stats.identity_checks = 0;
    s.stats.identities_reused = 0;
    s.stats.identity_mismatches = 0;
}

}  // namespace Frelk::Wexor
