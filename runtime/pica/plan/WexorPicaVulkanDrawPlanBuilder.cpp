// One plan-building algorithm over three payload policies: consuming (payloads move out of the
// submission), sharing (payloads are shared or copied, the submission stays as it was) and none (the
// pipeline plan, which stops before the geometry contract and the textures).

#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "runtime/pica/plan/WexorPicaDrawPlanHeadMemo.h"
#include "runtime/pica/plan/WexorPicaGeometryContract.h"
#include "runtime/pica/plan/WexorPicaTextureContentIdentity.h"
#include "runtime/pica/vertex/WexorPicaVertexShaderStateKey.h"

namespace WexorNativeGame {

namespace {

constexpr std::size_t kMaxBindings = 16;
constexpr std::size_t kInputRegisters = 16;
constexpr std::uint8_t kFloatFormat = 3;
constexpr std::array<std::uint32_t, 4> kElementSize = {1, 1, 2, 4};

bool UberDiagnosticsEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_UBER_DIAGNOSTICS");
        return value != nullptr && value[0] == '1';
    }();
    return enabled;
}

// How a snapshot's payload reaches the plan. Sharing: the shared buffer is shared, an owned vector
// copied. Consuming: both are taken over, leaving the snapshot empty.
template <bool Consume>
struct Payloads {
    using Submission = std::conditional_t<Consume, WexorPicaDrawSubmission, const WexorPicaDrawSubmission>;
    using Snapshot = std::conditional_t<Consume, WexorPicaResourceSnapshot, const WexorPicaResourceSnapshot>;
    static constexpr bool kCarriesData = true;

    static void Take(Snapshot& snapshot, std::vector<std::uint8_t>& owned,
                     std::shared_ptr<const std::vector<std::uint8_t>>& shared) {
        if constexpr (Consume) {
            if (snapshot.shared_bytes) {
                shared = std::move(snapshot.shared_bytes);
            } else {
                owned = std::move(snapshot.bytes);
            }
        } else {
            if (snapshot.shared_bytes) {
                shared = snapshot.shared_bytes;
            } else {
                owned = snapshot.bytes;
            }
        }
    }

    static void TakeCopyReferences(Snapshot& snapshot,
                                   std::vector<Frelk::RendererDuomar::PicaTextureCopyReference>& out) {
        if constexpr (Consume) {
            out = std::move(snapshot.copy_references);
        } else {
            out = snapshot.copy_references;
        }
    }

    // The first snapshot of the kind with the number, or null.
    static Snapshot* Find(Submission& submission, WexorPicaResourceKind kind, std::uint8_t number) {
        for (Snapshot& snapshot : submission.resources) {
            if (snapshot.kind == kind && snapshot.slot == number) {
                return &snapshot;
            }
        }
        return nullptr;
    }
};

// The pipeline plan's policy: no snapshot is looked at and no binding carries data.
struct NoPayloads {
    using Submission = const WexorPicaDrawSubmission;
    using Snapshot = const WexorPicaResourceSnapshot;
    static constexpr bool kCarriesData = false;
};

void BuildIdentity(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                   WexorPicaVulkanShaderSourceCache* cache, std::uint64_t& vertexKey) {
    const WexorPicaDrawPacket& packet = submission.packet;
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    if (cache == nullptr) {
        plan.canonicalIdentity = BuildWexorPicaCanonicalDrawIdentity(packet, state);
        return;
    }
    const WexorPicaVulkanVertexStructuralStateKey key = BuildWexorPicaVulkanVertexStructuralStateKey(packet);
    auto found = cache->vertexStructuralStates.find(key);
    if (found == cache->vertexStructuralStates.end()) {
        const WexorPicaVulkanCachedVertexStructuralState computed{
            ComputeWexorPicaVertexShaderStateKey(packet), BuildWexorPicaCanonicalVertexProgramId(packet, state)};
        found = cache->vertexStructuralStates.emplace(key, computed).first;
    }
    vertexKey = found->second.vertexShaderKey;
    plan.canonicalIdentity = BuildWexorPicaCanonicalDrawIdentity(packet, state, found->second.vertexProgramId);
}

bool BuildShadersWithoutCache(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                              std::string* error) {
    const WexorPicaDrawPacket& packet = submission.packet;
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    return GenerateWexorPicaVertexShader(packet, state, plan.vertexShader, error) &&
           GenerateWexorPicaFragmentShader(packet, state, plan.fragmentShader, error, WexorPicaShaderBuildPurpose::Draw,
                                           WexorPicaTevMode::Specialized);
}

// A cached vertex shader into the plan's fresh shader, with the uniform record of the draw's packet.
void ApplyVertexHit(const WexorPicaVulkanCachedShaderSource& source, std::uint64_t key,
                    WexorPicaSharedVertexUniforms uniforms, WexorPicaVulkanDrawPlan& plan,
                    WexorPicaVulkanShaderSourceCache& cache) {
    WexorPicaGeneratedVertexShader& shader = plan.vertexShader;
    shader.key = key;
    plan.sharedVertexSource = source.source;
    shader.source_identity = source.sourceIdentity;
    if (const auto program = cache.temporalPrograms.find(key); program != cache.temporalPrograms.end()) {
        shader.temporal_program = program->second;
    }
    shader.uniforms = std::move(uniforms);
    ++cache.vertexHits;
}

bool BuildCachedVertexShader(const WexorPicaDrawSubmission& submission, std::uint64_t key,
                             WexorPicaVulkanDrawPlan& plan, std::string* error,
                             WexorPicaVulkanShaderSourceCache& cache) {
    WexorPicaGeneratedVertexShader& shader = plan.vertexShader;
    if (const auto hit = cache.vertexSources.find(key); hit != cache.vertexSources.end()) {
        ApplyVertexHit(hit->second, key, cache.vertexUniforms.Build(submission.packet), plan, cache);
        return true;
    }
    // The generator takes no TEV mode: its vertex text is the same for both fragment modes.
    if (!GenerateWexorPicaVertexShader(submission.packet, submission.decoded_state, shader, error)) {
        return false;
    }
    shader.uniforms = cache.vertexUniforms.Intern(*shader.uniforms);
    plan.sharedVertexSource = std::make_shared<const std::string>(std::exchange(shader.source, {}));
    cache.vertexSources[key] = {plan.sharedVertexSource, shader.source_identity};
    if (shader.temporal_program) {
        cache.temporalPrograms[key] = shader.temporal_program;
    }
    ++cache.vertexMisses;
    return true;
}

// Every member of a generated fragment shader but its text and uniforms: what the cache keeps of it, and
// what a hit copies into a plan's fresh shader (copying the record whole would also copy its 6 KiB of
// unused uniforms over the plan's own, which are default as well or written right after).
void CopyInterface(const WexorPicaGeneratedFragmentShader& shader, WexorPicaGeneratedFragmentShader& record) {
    record.state_key = shader.state_key;
    record.source_identity = shader.source_identity;
    record.interface_version = shader.interface_version;
    record.text_size = shader.text_size;
    record.main_declaration_offset = shader.main_declaration_offset;
    record.main_body_offset = shader.main_body_offset;
    record.lighting_extension_offset = shader.lighting_extension_offset;
    record.alpha_test_end_offset = shader.alpha_test_end_offset;
    record.fog_end_offset = shader.fog_end_offset;
    record.output_end_offset = shader.output_end_offset;
    record.combiner_end_offset = shader.combiner_end_offset;
    record.feature_flags = shader.feature_flags;
    record.texture_mask = shader.texture_mask;
    record.texture_inputs = shader.texture_inputs;
    record.output_contract = shader.output_contract;
}

// The record of a generated fragment shader without its text and uniforms, as the cache keeps it.
WexorPicaVulkanCachedFragmentInterface InterfaceOf(const WexorPicaGeneratedFragmentShader& shader) {
    WexorPicaVulkanCachedFragmentInterface record;
    CopyInterface(shader, record);
    return record;
}

// A cached fragment shader into the plan's fresh shader, with the uniform record of the draw's packet.
void ApplyFragmentHit(const WexorPicaVulkanCachedShaderSource& source, std::uint64_t key,
                      WexorPicaSharedFragmentUniforms uniforms, WexorPicaVulkanDrawPlan& plan,
                      WexorPicaVulkanShaderSourceCache& cache) {
    WexorPicaGeneratedFragmentShader& shader = plan.fragmentShader;
    if (const auto record = cache.fragmentInterfaces.find(key); record != cache.fragmentInterfaces.end()) {
        CopyInterface(record->second, shader);
    }
    shader.state_key = key;
    plan.sharedFragmentSource = source.source;
    shader.source_identity = source.sourceIdentity;
    shader.uniforms = std::move(uniforms);
    ++cache.fragmentHits;
}

bool BuildCachedFragmentShader(const WexorPicaDrawSubmission& submission, std::uint64_t key,
                               WexorPicaVulkanDrawPlan& plan, std::string* error,
                               WexorPicaVulkanShaderSourceCache& cache) {
    const auto mode = static_cast<WexorPicaTevMode>(cache.tevMode == 1 ? 1 : 0);
    WexorPicaGeneratedFragmentShader& shader = plan.fragmentShader;
    if (const auto hit = cache.fragmentSources.find(key); hit != cache.fragmentSources.end()) {
        ApplyFragmentHit(hit->second, key, cache.fragmentUniforms.Build(submission.packet), plan, cache);
        return true;
    }
    if (!GenerateWexorPicaFragmentShader(submission.packet, submission.decoded_state, shader, error,
                                         WexorPicaShaderBuildPurpose::Draw, mode)) {
        return false;
    }
    shader.uniforms = cache.fragmentUniforms.Intern(*shader.uniforms);
    plan.sharedFragmentSource = std::make_shared<const std::string>(std::exchange(shader.source, {}));
    cache.fragmentSources[key] = {plan.sharedFragmentSource, shader.source_identity};
    cache.fragmentHookLayouts[key] = WexorPicaFragmentShaderHookLayout(shader);
    cache.fragmentInterfaces[key] = InterfaceOf(shader);
    ++cache.fragmentMisses;
    return true;
}

// A cached parametric base fragment shader into the plan, when it could be generated.
void ApplyUberFragment(const WexorPicaVulkanCachedUberFragment& entry, WexorPicaVulkanDrawPlan& plan) {
    if (entry.available) {
        CopyInterface(entry.shader, plan.uberFragmentShader);
        plan.uberFragmentShader.state_key = entry.key;
        plan.uberFragmentShader.source_identity = entry.sourceIdentity;
        plan.sharedUberFragmentSource = entry.source;
    }
}

// The parametric base fragment shader of the fragment key. Its failure never fails the build: the draw
// then simply has no uber fragment.
void AttachUberFragment(const WexorPicaDrawSubmission& submission, std::uint64_t key, WexorPicaVulkanDrawPlan& plan,
                        WexorPicaVulkanShaderSourceCache& cache) {
    auto found = cache.uberFragments.find(key);
    if (found == cache.uberFragments.end()) {
        WexorPicaGeneratedFragmentShader scratch;
        std::string scratchError;
        WexorPicaVulkanCachedUberFragment entry;
        entry.available =
            GenerateWexorPicaFragmentShader(submission.packet, submission.decoded_state, scratch, &scratchError,
                                            WexorPicaShaderBuildPurpose::Draw, WexorPicaTevMode::Parametric);
        if (!entry.available && UberDiagnosticsEnabled()) {
            std::fprintf(stderr, "KESTROWE_UBER_NO_PARAMETRIC key=%016llx error=%s\n",
                         static_cast<unsigned long long>(key), scratchError.c_str());
        }
        if (entry.available) {
            entry.key = scratch.state_key;
            entry.sourceIdentity = scratch.source_identity;
            entry.hookLayout = WexorPicaFragmentShaderHookLayout(scratch);
            entry.shader = InterfaceOf(scratch);
            entry.source = std::make_shared<const std::string>(std::move(scratch.source));
        }
        found = cache.uberFragments.emplace(key, std::move(entry)).first;
    }
    ApplyUberFragment(found->second, plan);
}

bool BuildShaders(const WexorPicaDrawSubmission& submission, std::uint64_t vertexKey, WexorPicaVulkanDrawPlan& plan,
                  std::string* error, WexorPicaVulkanShaderSourceCache* cache, std::uint64_t& fragmentKeyOut) {
    if (cache == nullptr) {
        return BuildShadersWithoutCache(submission, plan, error);
    }
    if (!BuildCachedVertexShader(submission, vertexKey, plan, error, *cache)) {
        return false;
    }
    const auto mode = static_cast<WexorPicaTevMode>(cache->tevMode == 1 ? 1 : 0);
    const std::uint64_t fragmentKey =
        ComputeWexorPicaFragmentShaderStateKey(submission.packet, submission.decoded_state, mode);
    fragmentKeyOut = fragmentKey;
    if (!BuildCachedFragmentShader(submission, fragmentKey, plan, error, *cache)) {
        return false;
    }
    if (cache->parametricUber) {
        AttachUberFragment(submission, fragmentKey, plan, *cache);
    }
    return true;
}

void CopyHeader(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan) {
    const WexorPicaDrawPacket& packet = submission.packet;
    const WexorPicaCompositionAttribution& c = packet.composition;
    plan.submissionId = submission.submission_id;
    plan.commandListAddress = packet.command_list_address;
    plan.commandListOffsetWords = packet.command_list_offset_words;
    plan.domain = static_cast<std::uint8_t>(packet.composition_domain);
    plan.layer = static_cast<std::uint8_t>(c.layer);
    plan.provenance = static_cast<std::uint8_t>(c.provenance);
    plan.sourcePc = c.source_pc;
    plan.nativeValue = c.native_value;
    plan.nativeProjectedShadow = c.projected_shadow;
    plan.nativeActorGeometry = c.actor_geometry;
    plan.nativeActorIdentity = c.native_actor_identity;
    plan.isolatedLighting = c.isolated_lighting;
    const WexorPicaTemporalInstance& t = c.temporal_instance;
    plan.temporalIdentity = {t.owner, t.instance, t.part, t.slot, t.lifetime};
    // This capture's packets carry no header word; the plan keeps the member for stored and matched plans.
    plan.headerWord = 0;
    plan.lightBinding = packet.light_binding;
    plan.lightingLuts = packet.lighting_luts;
    plan.drawState = submission.decoded_state;
}

// The index scalars every plan has, data or not.
bool BuildIndexScalars(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan, std::string* error) {
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    plan.indexed = state.indexed;
    plan.indicesAre16Bit = state.indices_are_16_bit;
    plan.vertexCount = state.vertex_count;
    const auto smallest = static_cast<std::int32_t>(submission.minimum_vertex_index);
    if (smallest < 0) {
        return Fail(error, "native PICA Vulkan base vertex exceeds signed range");
    }
    plan.baseVertex = state.indexed ? -smallest : 0;
    return true;
}

template <bool Consume>
bool BuildIndexData(typename Payloads<Consume>::Submission& submission, WexorPicaVulkanDrawPlan& plan,
                    std::string* error) {
    if (!submission.decoded_state.indexed) {
        return true;
    }
    auto* snapshot = Payloads<Consume>::Find(submission, WexorPicaResourceKind::IndexBuffer, 0);
    if (snapshot == nullptr) {
        return Fail(error, "native PICA Vulkan draw has no index snapshot");
    }
    plan.indexPhysicalAddress = snapshot->physical_address;
    plan.indexContentIdentity = snapshot->content_version.value_or(0);
    plan.indexContentIdentityValid = snapshot->content_version.has_value();
    Payloads<Consume>::Take(*snapshot, plan.indexBytes, plan.sharedIndexBytes);
    return true;
}

// The attribute table by input register while the loaders are walked.
using AttributeTable = std::array<std::optional<WexorPicaVulkanVertexAttribute>, kInputRegisters>;

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Walks one loader's components into the table; the loader's binding is the next binding number.
bool WalkLoader(const WexorPicaDecodedDrawState& state, const WexorPicaVertexLoader& loader, std::uint8_t binding,
                AttributeTable& table, bool& recorded, std::string* error) {
    std::uint32_t offset = 0;
    const std::size_t count = std::min<std::size_t>(loader.component_count, loader.components.size());
    for (std::size_t c = 0; c < count; ++c) {
        const std::uint8_t code = loader.components[c];
        if (code >= 12) {
            offset = AlignUp(offset, 4) + (code - 11u) * 4u;
            continue;
        }
        const WexorPicaVertexAttribute& attribute = state.attributes[code];
        if (attribute.type > 3) {
            return Fail(error, "native PICA vertex format is invalid");
        }
        const std::uint8_t location = state.vertex_shader_input_map[code];
        const std::uint32_t element = kElementSize[attribute.type];
        offset = AlignUp(offset, element);
        if (location >= kInputRegisters || offset >= 65536) {
            return Fail(error, "native PICA vertex attribute is invalid");
        }
        table[location] = WexorPicaVulkanVertexAttribute{location, binding, attribute.type, attribute.component_count,
                                                         static_cast<std::uint16_t>(offset)};
        recorded = true;
        offset += element * attribute.component_count;
    }
    if (offset > loader.stride) {
        return Fail(error, "native PICA vertex loader exceeds its stride");
    }
    return true;
}

// How a build comes by its vertex layout: walked and computed (recorded into `record` when one is given,
// for a head about to be kept), or taken from the layout of a kept head whose inputs matched (`kept`).
struct LayoutSource {
    const WexorPicaKeptVertexLayout* kept = nullptr;
    WexorPicaKeptVertexLayout* record = nullptr;
};

// Payload policy P decides whether each binding needs its loader's snapshot and takes its data; without
// data a binding keeps no bytes, address or identity. A kept layout says which loaders are in use and which
// of them record attributes; there is then no table (null), as the constant binding takes the kept records
// whole.
template <class P>
bool BuildLoaderBindings(typename P::Submission& submission, WexorPicaVulkanDrawPlan& plan, AttributeTable* table,
                         std::string* error, LayoutSource layout = {}) {
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    static_assert(std::tuple_size_v<decltype(state.loaders)> <= 16);
    // The loaders in use, by index: a kept layout's, or found here (no step has effects before the loop's).
    std::uint32_t active = 0;
    if (layout.kept != nullptr) {
        active = layout.kept->activeLoaders;
    } else {
        for (std::size_t index = 0; index < state.loaders.size(); ++index) {
            const WexorPicaVertexLoader& loader = state.loaders[index];
            if (loader.InUse()) {
                active |= 1u << index;
            }
        }
    }
    // A recording build writes every member over the last draw's layout: the loaders' bits here, the records
    // and the constant binding in BuildConstantBinding, the contract when it is finalised.
    static_assert(sizeof(WexorPicaKeptVertexLayout) == 320);
    if (layout.record != nullptr) {
        layout.record->activeLoaders = static_cast<std::uint16_t>(active);
        layout.record->recordedLoaders = 0;
    }
    for (; active != 0; active &= active - 1) {
        const auto index = static_cast<std::size_t>(std::countr_zero(active));
        const WexorPicaVertexLoader& loader = state.loaders[index];
        [[maybe_unused]] typename P::Snapshot* snapshot = nullptr;
        if constexpr (P::kCarriesData) {
            snapshot = P::Find(submission, WexorPicaResourceKind::VertexLoader, static_cast<std::uint8_t>(index));
            if (snapshot == nullptr) {
                return Fail(error, "native PICA Vulkan draw has no vertex snapshot");
            }
        }
        if (plan.vertexBindings.size() >= kMaxBindings - 1) {
            return Fail(error, "native PICA Vulkan draw exceeds binding limit");
        }
        const auto number = static_cast<std::uint8_t>(plan.vertexBindings.size());
        bool recorded = false;
        if (layout.kept != nullptr) {
            recorded = (layout.kept->recordedLoaders >> index & 1u) != 0;
        } else if (!WalkLoader(state, loader, number, *table, recorded, error)) {
            return false;
        }
        if (layout.record != nullptr && recorded) {
            layout.record->recordedLoaders |= static_cast<std::uint16_t>(1u << index);
        }
        if (!recorded) {
            continue;
        }
        WexorPicaVulkanVertexBinding& binding = plan.vertexBindings.emplace_back();
        binding.binding = number;
        binding.stride = loader.stride;
        binding.inputRate = 0;
        if constexpr (P::kCarriesData) {
            binding.physicalAddress = snapshot->physical_address;
            binding.contentIdentity = snapshot->content_version.value_or(0);
            binding.contentIdentityValid = snapshot->content_version.has_value();
            P::Take(*snapshot, binding.bytes, binding.sharedBytes);
        }
    }
    return true;
}

// The per-instance binding of the fixed attribute values, then the full table of 16 attributes: every
// input nobody feeds reads the binding's first vector (0, 0, 0, 1). The values are gathered on the stack and
// the binding is made in the plan, so its bytes are one copy into one block instead of an append per value.
// With a kept layout its bytes, identity and records are taken over (and there is no table); a layout being
// recorded shares the bytes the build made.
bool BuildConstantBinding(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                          AttributeTable* table, std::string* error, LayoutSource layout = {}) {
    if (plan.vertexBindings.size() >= kMaxBindings) {
        return Fail(error, "native PICA Vulkan draw has no fixed binding slot");
    }
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    const auto number = static_cast<std::uint8_t>(plan.vertexBindings.size());
    const std::size_t count = std::min<std::size_t>(state.attribute_count, state.attributes.size());
    std::array<WexorPicaVec4, std::tuple_size_v<decltype(state.attributes)> + 1> values;
    values[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::size_t used = 1;
    static_assert(sizeof(WexorPicaVec4) == 4 * sizeof(float));
    if (const WexorPicaKeptVertexLayout* kept = layout.kept; kept != nullptr) {
        WexorPicaVulkanVertexBinding& constant = plan.vertexBindings.emplace_back();
        constant.binding = number;
        constant.inputRate = 1;
        constant.sharedBytes = kept->constantBytes;
        constant.stride = static_cast<std::uint16_t>(constant.sharedBytes->size());
        constant.physicalAddress = 0;
        constant.contentIdentity = kept->constantIdentity;
        constant.contentIdentityValid = true;
        static_assert(std::tuple_size_v<decltype(kept->attributes)> == kInputRegisters);
        plan.vertexAttributes.append_range(kept->attributes);
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!state.attributes[i].fixed) {
            continue;
        }
        const std::uint8_t location = state.vertex_shader_input_map[i];
        if (location >= kInputRegisters) {
            return Fail(error, "native PICA default attribute location is invalid");
        }
        if ((*table)[location]) {
            continue;
        }
        (*table)[location] = WexorPicaVulkanVertexAttribute{location, number, kFloatFormat, 4,
                                                            static_cast<std::uint16_t>(used * sizeof(WexorPicaVec4))};
        values[used++] = submission.packet.default_attributes[i];
    }
    const auto* raw = reinterpret_cast<const std::uint8_t*>(values.data());
    WexorPicaVulkanVertexBinding& constant = plan.vertexBindings.emplace_back();
    constant.binding = number;
    constant.inputRate = 1;
    if (layout.record != nullptr) {
        constant.sharedBytes =
            std::make_shared<const std::vector<std::uint8_t>>(raw, raw + used * sizeof(WexorPicaVec4));
    } else {
        constant.bytes.assign(raw, raw + used * sizeof(WexorPicaVec4));
    }
    constant.stride = static_cast<std::uint16_t>(constant.Bytes().size());
    constant.physicalAddress = 0;
    constant.contentIdentity = HashWexorPicaCanonicalBytes(constant.Bytes());
    constant.contentIdentityValid = true;
    const std::size_t first = plan.vertexAttributes.size();
    plan.vertexAttributes.resize(first + kInputRegisters);
    WexorPicaVulkanVertexAttribute* attributes = plan.vertexAttributes.data() + first;
    for (std::size_t r = 0; r < kInputRegisters; ++r) {
        attributes[r] = (*table)[r]
                            ? *(*table)[r]
                            : WexorPicaVulkanVertexAttribute{static_cast<std::uint8_t>(r), number, kFloatFormat, 4, 0};
    }
    if (WexorPicaKeptVertexLayout* record = layout.record; record != nullptr) {
        std::copy(attributes, attributes + kInputRegisters, record->attributes.begin());
        record->constantIdentity = constant.contentIdentity;
        record->constantBytes = constant.sharedBytes;
    }
    return true;
}

template <bool Consume>
bool BuildTextures(typename Payloads<Consume>::Submission& submission, WexorPicaVulkanDrawPlan& plan,
                   std::string* error) {
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    for (std::uint8_t unit = 0; unit < state.textures.size(); ++unit) {
        if (!state.textures[unit].enabled) {
            continue;
        }
        auto* snapshot = Payloads<Consume>::Find(submission, WexorPicaResourceKind::Texture, unit);
        if (snapshot == nullptr) {
            return Fail(error, "native PICA Vulkan draw has no texture snapshot");
        }
        // Made where the plan keeps it: a binding built beside the list and moved in cost a construction,
        // a move of every member and a destruction per texture. A refused one leaves the list as it was.
        WexorPicaVulkanTextureBinding& binding = plan.textures.emplace_back();
        binding.unit = unit;
        binding.state = state.textures[unit];
        if (snapshot->payload_width != 0 && snapshot->payload_height != 0) {
            binding.state.width = snapshot->payload_width;
            binding.state.height = snapshot->payload_height;
        }
        Payloads<Consume>::Take(*snapshot, binding.bytes, binding.sharedBytes);
        binding.contentIdentity = snapshot->content_hash.value_or(0);
        binding.contentIdentityValid = snapshot->content_hash.has_value();
        binding.baseLevelIdentity = snapshot->base_level_hash.value_or(0);
        binding.baseLevelIdentityValid = snapshot->base_level_hash.has_value();
        Payloads<Consume>::TakeCopyReferences(*snapshot, binding.copyReferences);
        if (!ResolveWexorPicaTextureContentIdentity(binding, error)) {
            plan.textures.pop_back();
            return false;
        }
    }
    return true;
}

// A default plan in place of the last, without a second plan of some 20 KiB built beside it and copied
// over: the old one is destroyed and a default one constructed where it was. Its two vectors of records
// keep their room (emptied first), so a builder filling the same plan draw after draw does not allocate
// them again; the attribute records live in the plan itself.
void ResetPlan(WexorPicaVulkanDrawPlan& plan) {
    std::vector<WexorPicaVulkanVertexBinding> bindings = std::move(plan.vertexBindings);
    std::vector<WexorPicaVulkanTextureBinding> textures = std::move(plan.textures);
    bindings.clear();
    textures.clear();
    std::destroy_at(&plan);
    std::construct_at(&plan);
    plan.vertexBindings = std::move(bindings);
    plan.textures = std::move(textures);
    plan.vertexBindings.reserve(kMaxBindings);
    plan.textures.reserve(3);
}

// A new plan is already what the reset makes, save for the room its lists get: as much as the draw can
// use, a binding per loader in use with the constant binding and a texture per enabled unit. Room for all 16
// bindings would be a block past the allocator's small sizes, and a slower path per plan. The two blocks are
// asked for together here: the texture list's block asked for later, when its units are walked, cost more.
// A plan in the place of a recycled one usually brings that room already, and asks for nothing.
void StartPlan(WexorPicaVulkanDrawPlan& plan, WexorPicaPlanStart start, const WexorPicaDecodedDrawState& state) {
    if (start == WexorPicaPlanStart::Used) {
        ResetPlan(plan);
        return;
    }
    std::size_t bindings = 1;
    for (const WexorPicaVertexLoader& loader : state.loaders) {
        bindings += loader.InUse() ? 1 : 0;
    }
    std::size_t textures = 0;
    for (const auto& texture : state.textures) {
        textures += texture.enabled ? 1 : 0;
    }
    plan.vertexBindings.reserve(std::min(bindings, kMaxBindings));
    plan.textures.reserve(textures);
}

// The keys the head looked its shaders up by.
struct HeadKeys {
    std::uint64_t vertex = 0;
    std::uint64_t fragment = 0;
};

// The refusals of draws that can never be drawn.
bool CheckDrawable(const WexorPicaDecodedDrawState& state, std::string* error) {
    if (state.uses_geometry_shader) {
        return Fail(error, "native PICA Vulkan draw uses a geometry shader");
    }
    // Such a draw can never be drawn, and its target would make the schedule refuse the whole frame.
    if (state.width == 0 || state.height == 0) {
        return Fail(error, "native PICA framebuffer dimensions are zero");
    }
    return true;
}

// Everything up to the vertex data that a pipeline depends on: reset, identity, fragment features, the
// refusals of draws that can never be drawn, shaders, header and the index scalars.
bool BuildPipelineHead(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan, std::string* error,
                       WexorPicaVulkanShaderSourceCache* cache, HeadKeys& keys,
                       WexorPicaPlanStart start = WexorPicaPlanStart::Used) {
    StartPlan(plan, start, submission.decoded_state);
    BuildIdentity(submission, plan, cache, keys.vertex);
    plan.fragmentFeatures = AnalyzeWexorPicaFragmentFeatures(submission.packet, submission.decoded_state);
    if (!CheckDrawable(submission.decoded_state, error) ||
        !BuildShaders(submission, keys.vertex, plan, error, cache, keys.fragment)) {
        return false;
    }
    CopyHeader(submission, plan);
    return BuildIndexScalars(submission, plan, error);
}

enum class KeptHead : std::uint8_t { NotUsable, Built, Refused };

// The head of a draw whose last build kept its head (see WexorPicaDrawPlanHeadMemo.h): with equal inputs
// the identity, features, keys and uniform records are what the fresh steps would compute, so they are
// taken over; every other step runs as in BuildPipelineHead, the cache's look-ups and hit counts included,
// so the texts and their identities are the cache's current ones. A key the cache no longer holds makes
// the kept head unusable: the fresh build then regenerates what it must.
KeptHead BuildKeptPipelineHead(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                               std::string* error, WexorPicaVulkanShaderSourceCache& cache, WexorPicaKeptPlanHead& kept,
                               WexorPicaPlanStart start) {
    if (!kept.valid || !MatchWexorPicaKeptPlanHeadInputs(kept, submission, cache.tevMode)) {
        return KeptHead::NotUsable;
    }
    const auto vertex = cache.vertexSources.find(kept.vertexKey);
    const auto fragment = cache.fragmentSources.find(kept.fragmentKey);
    // The uber fragment entry found here is the one AttachUberFragment would find: nothing adds to the
    // cache between the two.
    const auto uber = cache.parametricUber ? cache.uberFragments.find(kept.fragmentKey) : cache.uberFragments.end();
    if (vertex == cache.vertexSources.end() || fragment == cache.fragmentSources.end() ||
        (cache.parametricUber && uber == cache.uberFragments.end())) {
        return KeptHead::NotUsable;
    }
    StartPlan(plan, start, submission.decoded_state);
    plan.canonicalIdentity = kept.canonicalIdentity;
    plan.fragmentFeatures = kept.fragmentFeatures;
    if (!CheckDrawable(submission.decoded_state, error)) {
        return KeptHead::Refused;
    }
    ApplyVertexHit(vertex->second, kept.vertexKey, kept.vertexUniforms, plan, cache);
    ApplyFragmentHit(fragment->second, kept.fragmentKey, kept.fragmentUniforms, plan, cache);
    if (cache.parametricUber) {
        ApplyUberFragment(uber->second, plan);
    }
    CopyHeader(submission, plan);
    return BuildIndexScalars(submission, plan, error) ? KeptHead::Built : KeptHead::Refused;
}

// What a fresh head gave, kept for the draw's next build; only a head whose shaders both came from the
// cache is kept, so that its uniform records are the ones a cache hit builds.
void KeepHead(const WexorPicaDrawSubmission& submission, const WexorPicaVulkanDrawPlan& plan,
              const WexorPicaVulkanShaderSourceCache& cache, const HeadKeys& keys, WexorPicaKeptPlanHead& kept) {
    KeepWexorPicaPlanHeadInputs(kept, submission, cache.tevMode);
    kept.canonicalIdentity = plan.canonicalIdentity;
    kept.fragmentFeatures = plan.fragmentFeatures;
    kept.vertexKey = keys.vertex;
    kept.fragmentKey = keys.fragment;
    kept.vertexUniforms = plan.vertexShader.uniforms;
    kept.fragmentUniforms = plan.fragmentShader.uniforms;
    kept.valid = true;
}

template <bool Consume>
bool BuildPlan(typename Payloads<Consume>::Submission& submission, WexorPicaVulkanDrawPlan& plan, std::string* error,
               WexorPicaVulkanShaderSourceCache* cache, WexorPicaKeptPlanHead* kept = nullptr,
               WexorPicaPlanStart start = WexorPicaPlanStart::Used) {
    // A kept head that is not usable leaves the plan as it came, so the fresh head starts it instead.
    const KeptHead reuse = kept != nullptr && cache != nullptr
                               ? BuildKeptPipelineHead(submission, plan, error, *cache, *kept, start)
                               : KeptHead::NotUsable;
    HeadKeys keys;
    const std::uint64_t missesBefore = cache != nullptr ? cache->vertexMisses + cache->fragmentMisses : 0;
    const bool headBuilt = reuse == KeptHead::Built || (reuse == KeptHead::NotUsable &&
                                                        BuildPipelineHead(submission, plan, error, cache, keys, start));
    // A head taken over brings its build's vertex layout; a fresh one that may be kept records its own (into
    // the entry, which stays invalid unless the head is kept).
    LayoutSource layout;
    if (reuse == KeptHead::Built) {
        layout.kept = &kept->vertexLayout;
    } else if (kept != nullptr && cache != nullptr) {
        layout.record = &kept->vertexLayout;
    }
    // Only a walk of the loaders fills a table: a build taking a kept layout over needs none made.
    std::optional<AttributeTable> table;
    if (layout.kept == nullptr) {
        table.emplace();
    }
    AttributeTable* walked = table ? &*table : nullptr;
    const bool built = headBuilt && BuildIndexData<Consume>(submission, plan, error) &&
                       BuildLoaderBindings<Payloads<Consume>>(submission, plan, walked, error, layout) &&
                       BuildConstantBinding(submission, plan, walked, error, layout);
    // A taken-over layout gives the attribute records of the plan whose contract the entry recorded, so
    // that contract serves wherever the snapshots are the same. A layout is recorded only by a build that,
    // once its constant binding is made (the last step of recording), records its contract too.
    if (built && (layout.kept != nullptr || layout.record != nullptr)) {
        FinalizeWexorPicaGeometryContract(plan, kept->vertexLayout.geometry, layout.kept != nullptr);
    } else if (built) {
        FinalizeWexorPicaGeometryContract(plan);
    }
    const bool complete = built && BuildTextures<Consume>(submission, plan, error);
    if (kept != nullptr && cache != nullptr && reuse != KeptHead::Built) {
        kept->valid = false;
        if (complete && cache->vertexMisses + cache->fragmentMisses == missesBefore) {
            KeepHead(submission, plan, *cache, keys, *kept);
        }
    } else if (kept != nullptr && !complete) {
        kept->valid = false;
    }
    return complete;
}

}  // namespace

bool BuildWexorPicaVulkanDrawPlanAndConsumeResources(WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                                     std::string* error, WexorPicaVulkanShaderSourceCache* cache,
                                                     WexorPicaPlanStart start) {
    return BuildPlan<true>(submission, plan, error, cache, nullptr, start);
}

bool BuildWexorPicaVulkanDrawPlanAndConsumeResources(WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                                     std::string* error, WexorPicaVulkanShaderSourceCache* cache,
                                                     WexorPicaKeptPlanHead& kept, WexorPicaPlanStart start) {
    return BuildPlan<true>(submission, plan, error, cache, &kept, start);
}

bool BuildWexorPicaVulkanDrawPlan(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                  std::string* error, WexorPicaVulkanShaderSourceCache* cache) {
    return BuildPlan<false>(submission, plan, error, cache);
}

bool BuildWexorPicaVulkanPipelinePlan(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                      std::string* error, WexorPicaVulkanShaderSourceCache* cache) {
    AttributeTable table{};
    HeadKeys keys;
    return BuildPipelineHead(submission, plan, error, cache, keys) &&
           BuildLoaderBindings<NoPayloads>(submission, plan, &table, error) &&
           BuildConstantBinding(submission, plan, &table, error);
}

}  // namespace WexorNativeGame
