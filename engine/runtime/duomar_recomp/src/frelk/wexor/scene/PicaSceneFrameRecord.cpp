// Recording one draw into the scene frame: the checks in their order, then the record.
#include <array>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

#include "frelk/wexor/scene/PicaSceneFrameImpl.h"
#include "frelk/wexor/scene/PicaSceneInternedShader.h"
#include "runtime/pica/memory/WexorPicaPrefetch.h"

namespace Frelk::Wexor {

using namespace RendererDuomar;

namespace {

constexpr std::uint64_t kMaximumBindings = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kTextureUnits = 3;

bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    return offset <= total && size <= total - offset;
}

bool UniformsValid(const PicaSceneDrawRecordDesc& desc) {
    const std::uint64_t total = desc.uniformBufferSize;
    const auto optional = [&](const PicaSceneUniformRange& range) {
        return range.size == 0 || Inside(range.offset, range.size, total);
    };
    if (desc.uniformBuffer == nullptr || desc.vertexUniformRange.size == 0 ||
        !Inside(desc.vertexUniformRange.offset, desc.vertexUniformRange.size, total)) {
        return false;
    }
    if (desc.hasPreviousVertexUniforms) {
        const PicaSceneUniformRange& previous = desc.previousVertexUniformRange;
        if (previous.size == 0 || !Inside(previous.offset, previous.size, total) ||
            previous.size != desc.previousVertexUniformBytes.size()) {
            return false;
        }
    }
    return optional(desc.fragmentUniformRange) && optional(desc.auxiliaryUniformRange);
}

bool GeometryValid(const PicaSceneDrawRecordDesc& desc) {
    const std::uint64_t total = desc.vertexBufferSize;
    if (desc.vertexBuffer == nullptr || desc.vertexBufferBindings.empty() || desc.elementCount == 0) {
        return false;
    }
    for (const PicaSceneVertexBufferBinding& binding : desc.vertexBufferBindings) {
        if (binding.size == 0 || binding.stride == 0 || !Inside(binding.offset, binding.size, total)) {
            return false;
        }
    }
    return !desc.indexed || Inside(desc.indexOffset, std::uint64_t{desc.elementCount} * 2, total);
}

bool TextureImageValid(const PicaSceneTextureBinding& texture) {
    return texture.image != nullptr && texture.imageWidth != 0 && texture.imageHeight != 0 && texture.mipLevels != 0;
}

// The draw's texture bindings by unit, found in the one walk that checks them.
struct TextureUnits {
    std::array<const PicaSceneTextureBinding*, kTextureUnits> byUnit{};  // null: the unit has none
    std::uint8_t units = 0;                                              // the units that have one
    std::uint32_t bound = 0;                                             // bindings whose bound byte is set
};

// Whether every texture binding of the draw is valid with a unit of its own; `found` holds them.
bool FindTextureUnits(const PicaSceneDrawRecordDesc& desc, TextureUnits& found) {
    for (const PicaSceneTextureBinding& texture : desc.textureBindings) {
        if (texture.unit >= kTextureUnits || (found.units & (1u << texture.unit)) != 0 || !TextureImageValid(texture)) {
            return false;
        }
        found.units = static_cast<std::uint8_t>(found.units | (1u << texture.unit));
        found.byUnit[texture.unit] = &texture;
        found.bound += texture.bound != 0 ? 1u : 0u;
    }
    const PicaSceneTextureBinding& auxiliary = desc.auxiliaryTexture;
    return auxiliary.bound == 0 || (TextureImageValid(auxiliary) && auxiliary.r32Uint != 0);
}

PicaSceneRecordStatus CheckDescription(const PicaSceneDrawRecordDesc& desc, std::size_t bindingsInFrame) {
    if (desc.vertexShaderSource.empty() || desc.fragmentShaderSource.empty() ||
        desc.effectiveVertexShaderSource.empty() || desc.effectiveFragmentShaderSource.empty()) {
        return PicaSceneRecordStatus::EmptyShaderSource;
    }
    if (desc.packedBindings.empty() || desc.packedAttributes.empty()) {
        return PicaSceneRecordStatus::EmptyVertexInput;
    }
    if (desc.resolvedRasterState.kind != kPicaSceneStateResolved) {
        return PicaSceneRecordStatus::NoResolvedRasterState;
    }
    if (desc.resolvedRenderTargetState.kind != kPicaSceneStateResolved) {
        return PicaSceneRecordStatus::NoResolvedRenderTargetState;
    }
    if (desc.resolvedMaterialState.kind != kPicaSceneStateResolved) {
        return PicaSceneRecordStatus::NoResolvedMaterialState;
    }
    if (!UniformsValid(desc)) {
        return PicaSceneRecordStatus::InvalidUniformRange;
    }
    if (!GeometryValid(desc)) {
        return PicaSceneRecordStatus::InvalidGeometry;
    }
    const std::uint64_t count = desc.vertexBufferBindings.size();
    if (count > kMaximumBindings || count > kMaximumBindings - bindingsInFrame) {
        return PicaSceneRecordStatus::BindingListFull;
    }
    return PicaSceneRecordStatus::Recorded;
}

// The programs a record names, resolved before it is made.
struct RecordPrograms {
    const PicaSceneShaderProgram* canonicalVertex = nullptr;
    const PicaSceneShaderProgram* canonicalFragment = nullptr;
    const PicaSceneShaderProgram* effectiveVertex = nullptr;
    const PicaSceneShaderProgram* effectiveFragment = nullptr;
};

// A new member must be set by FillSceneRecord below: a refilled slot still holds an earlier frame's record.
static_assert(sizeof(PicaResolvedDrawRecord) == 2784, "set the new member in FillSceneRecord");

// Sets every member of `record` before the decoded native state, in declaration order, to what a
// value-initialised record with the description's members copied holds; the slot may hold an earlier
// frame's record (with its snapshots released), so absent parts are reset rather than skipped, unless that
// record shows them empty already. The three uniform hashes are found again for unchanged blocks, in the
// order the memos expect.
void FillSceneRecord(const PicaSceneDrawRecordDesc& desc, PicaSceneLightSnapshots* snapshots,
                     const RecordPrograms& programs, const PicaResolvedVertexLayout* layout, std::uint32_t firstBinding,
                     const TextureUnits& textures, PicaUniformHashMemo& vertexHashes,
                     PicaUniformHashMemo& previousHashes, PicaUniformHashMemo& fragmentHashes,
                     PicaResolvedDrawRecord& record) {
    record.drawId = desc.drawId;
    record.commandListAddress = desc.commandListAddress;
    record.commandListOffsetWords = desc.commandListOffsetWords;
    CopyPicaCompositionTags(desc, record);
    record.staticShadowActor = desc.staticShadowActor;
    record.worldToView = desc.worldToView;
    record.worldToViewValid = desc.worldToViewValid;
    if (snapshots != nullptr) {
        record.lightSnapshots = std::move(*snapshots);
    } else {
        record.lightSnapshots = desc.lightSnapshots;
    }
    record.lightSelection = desc.LightSelection();
    record.shadowCaster = desc.shadowCaster;
    record.resolvedRasterState = desc.resolvedRasterState;
    record.resolvedRenderTargetState = desc.resolvedRenderTargetState;
    record.canonicalIdentity = desc.canonicalIdentity;
    record.geometryIdentity = desc.geometryIdentity;
    record.geometryContentVersion = desc.geometryContentVersion;
    record.shadowCasterPromoted = false;
    record.geometryIdentityAvailable = desc.geometryIdentityAvailable;
    record.canonicalVertexProgram = programs.canonicalVertex;
    record.canonicalFragmentProgram = programs.canonicalFragment;
    record.effectiveVertexProgram = programs.effectiveVertex;
    record.effectiveFragmentProgram = programs.effectiveFragment;
    record.vertexLayout = layout;
    record.resolvedMaterialState = desc.resolvedMaterialState;
    record.uniformBuffer = desc.uniformBuffer;
    record.uniformBufferSize = desc.uniformBufferSize;
    record.vertexUniformRange = desc.vertexUniformRange;
    record.vertexUniformHash = vertexHashes.Hash(desc.vertexUniformBytes, desc.vertexUniformKey);
    record.hasPreviousVertexUniforms = desc.hasPreviousVertexUniforms;
    if (desc.hasPreviousVertexUniforms) {
        record.previousVertexUniformRange = desc.previousVertexUniformRange;
        record.previousVertexUniformHash = previousHashes.Hash(desc.previousVertexUniformBytes);
    } else {
        record.previousVertexUniformRange = {};
        record.previousVertexUniformHash = 0;
    }
    record.fragmentUniformRange = desc.fragmentUniformRange;
    record.fragmentUniformHash = fragmentHashes.Hash(desc.fragmentUniformBytes, desc.fragmentUniformKey);
    record.auxiliaryUniformRange = desc.auxiliaryUniformRange;
    record.vertexBuffer = desc.vertexBuffer;
    record.vertexBufferSize = desc.vertexBufferSize;
    record.firstVertexBinding = firstBinding;
    record.vertexBindingCount = static_cast<std::uint32_t>(desc.vertexBufferBindings.size());
    record.indexed = desc.indexed;
    record.indexOffset = desc.indexOffset;
    record.elementCount = desc.elementCount;
    record.baseVertex = desc.baseVertex;
    // Every slot is set once: to the unit's one binding (FindTextureUnits saw the units distinct), else empty.
    // Only this function writes the slots, the mask and the shadow texture, so a slot whose bit the record's
    // last filling left clear is empty already (a new record's mask is 0 and its slots empty), as is a
    // shadow texture whose bound byte is 0: most draws bind fewer units than there are, and their empty
    // slots are not written again frame after frame. The three slots one after another, without a loop to
    // count.
    const std::uint8_t wasBound = record.boundTextureMask;
    const auto fillSlot = [&](std::size_t unit) {
        if (const PicaSceneTextureBinding* texture = textures.byUnit[unit]; texture != nullptr) {
            record.textureSlots[unit] = *texture;
        } else if ((wasBound & (1u << unit)) != 0) {
            record.textureSlots[unit] = {};
        }
    };
    static_assert(kTextureUnits == 3);
    fillSlot(0);
    fillSlot(1);
    fillSlot(2);
    record.boundTextureMask = textures.units;
    if (desc.auxiliaryTexture.bound != 0) {
        record.auxiliaryTexture = desc.auxiliaryTexture;
    } else if (record.auxiliaryTexture.bound != 0) {
        record.auxiliaryTexture = {};
    }
    record.perspective = desc.perspective;
    record.sequenceFirst = desc.sequenceFirst;
    record.sequenceCount = desc.sequenceCount;
}

// The step after the record's members are copied: the decoded native lighting, fog and camera of the draw
// (found by the record's uniform hashes when an earlier draw had the same blocks; not copied again when the
// slot's version shows it holds them). Returns the states the record now holds.
// `hooksValid` is `desc.VertexHooks().ValidFor(desc.vertexShaderSource)`. A valid layout is the one the
// canonical vertex program adopted (ResolveShader answers valid only for a layout equal to the program's
// valid one), and an adopted valid layout is never replaced while the program lives: the catalog and the
// state cache are cleared together, so the cache may take the program's layout as fixed.
const PicaNativeDecodedStates& DecodeNativeState(const PicaSceneDrawRecordDesc& desc, bool hooksValid,
                                                 PicaNativeStateCache& cache, PicaNativeCameraCache& cameras,
                                                 PicaResolvedDrawRecord& record, PicaSceneSlotStates& slot) {
    const PicaNativeDecodedStates& states = cache.Decode(
        desc, record.vertexUniformHash, record.previousVertexUniformHash, record.fragmentUniformHash, hooksValid,
        cameras, slot.hint, hooksValid ? &record.canonicalVertexProgram->vertexHookLayout : nullptr);
    if (slot.version != states.version) {
        record.nativeLighting = states.lighting;
        record.nativeFog = states.fog;
        record.nativeVertexState = states.vertex;
        slot.version = states.version;
    }
    return states;
}

// The counters of the decoded states' parts, in the order of `PicaNativeDecodedStates::present`; they
// follow one another, so the parts are counted into them as one array.
constexpr std::array<PicaSceneCounter, kPicaNativeStateParts> kPartCounters = {
    PicaSceneCounter::NativeLightingStates,    PicaSceneCounter::NativeFragmentLightingStates,
    PicaSceneCounter::FragmentLightingEnabled, PicaSceneCounter::FogStates,
    PicaSceneCounter::TransformStates,         PicaSceneCounter::PreviousTransformStates,
    PicaSceneCounter::SkeletonStates,          PicaSceneCounter::PreviousSkeletonStates};

constexpr bool PartCountersFollowOneAnother() {
    for (std::size_t part = 0; part < kPartCounters.size(); ++part) {
        if (static_cast<std::size_t>(kPartCounters[part]) != static_cast<std::size_t>(kPartCounters[0]) + part) {
            return false;
        }
    }
    return true;
}
static_assert(PartCountersFollowOneAnother());

// Whether the draw casts a directional shadow, with `states` its record's decoded states.
bool CastsDirectionalShadow(const PicaSceneDrawRecordDesc& desc, const PicaResolvedDrawRecord& record,
                            const PicaNativeDecodedStates& states) {
    const PicaSceneShaderProgram& program = *record.canonicalVertexProgram;
    return desc.directionalShadowEligible && desc.perspective && program.VertexHooksAvailable() &&
           (program.vertexHookLayout.flags & kPicaVertexHookViewVector) != 0 && states.vertex.viewInverseValid;
}

}  // namespace

PicaSceneRecordStatus PicaSceneFrame::Record(const PicaSceneDrawRecordDesc& desc) {
    return RecordDescription(desc, nullptr);
}

PicaSceneRecordStatus PicaSceneFrame::Record(PicaSceneDrawRecordDesc&& desc) {
    return RecordDescription(desc, &desc.lightSnapshots);
}

PicaSceneRecordStatus PicaSceneFrame::RecordDescription(const PicaSceneDrawRecordDesc& desc,
                                                        PicaSceneLightSnapshots* snapshots) {
    Impl& frame = *impl_;
    const auto reject = [&](PicaSceneRecordStatus status) {
        frame.Count(PicaSceneCounter::RejectedDraws);
        return status;
    };
    if (!frame.active) {
        return reject(PicaSceneRecordStatus::NoActiveFrame);
    }
    if (const PicaSceneRecordStatus status = CheckDescription(desc, frame.bindingList.size());
        status != PicaSceneRecordStatus::Recorded) {
        return reject(status);
    }
    TextureUnits textures;
    if (!FindTextureUnits(desc, textures)) {
        return reject(PicaSceneRecordStatus::InvalidTextureBinding);
    }
    PicaSceneRecordStatus status = PicaSceneRecordStatus::Recorded;
    bool hooksValid = false;
    // The canonical programs are `ResolveShader`'s answers, with the checks against an interned program
    // made here rather than in a call per program.
    const PicaSceneShaderProgram* canonicalVertex =
        FindOrInternShader(PicaSceneShaderStage::Vertex, desc.vertexShaderKey, desc.vertexShaderSource,
                           desc.vertexSourceIdentity, &desc.VertexHooks(), nullptr, status, &hooksValid);
    const PicaSceneShaderProgram* canonicalFragment =
        canonicalVertex == nullptr
            ? nullptr
            : FindOrInternShader(PicaSceneShaderStage::Fragment, desc.fragmentShaderKey, desc.fragmentShaderSource,
                                 desc.fragmentSourceIdentity, nullptr, &desc.FragmentHooks(), status, nullptr);
    // A pipeline mostly runs the canonical shaders under copies of their texts: those resolve to the canonical
    // programs without asking the catalog again.
    const PicaSceneShaderProgram* effectiveVertex =
        canonicalFragment == nullptr ? nullptr
        : PicaSceneShaderResolvesAsBefore(desc.effectiveVertexShaderKey, desc.effectiveVertexShaderSource,
                                          desc.effectiveVertexSourceIdentity, desc.vertexShaderKey,
                                          desc.vertexSourceIdentity)
            ? canonicalVertex
            : ResolveShader(PicaSceneShaderStage::Vertex, desc.effectiveVertexShaderKey,
                            desc.effectiveVertexShaderSource, desc.effectiveVertexSourceIdentity, nullptr, nullptr,
                            status, nullptr);
    const PicaSceneShaderProgram* effectiveFragment =
        effectiveVertex == nullptr ? nullptr
        : PicaSceneShaderResolvesAsBefore(desc.effectiveFragmentShaderKey, desc.effectiveFragmentShaderSource,
                                          desc.effectiveFragmentSourceIdentity, desc.fragmentShaderKey,
                                          desc.fragmentSourceIdentity)
            ? canonicalFragment
            : ResolveShader(PicaSceneShaderStage::Fragment, desc.effectiveFragmentShaderKey,
                            desc.effectiveFragmentShaderSource, desc.effectiveFragmentSourceIdentity, nullptr, nullptr,
                            status, nullptr);
    if (effectiveFragment == nullptr) {
        return reject(status);
    }

    // The record is made in its slot: a slot an earlier frame filled is refilled, a new one appended.
    const std::size_t slot = frame.drawCount;
    if (slot == frame.drawStorage.size()) {
        if (frame.drawStateVersions.size() <= slot) {
            frame.drawStateVersions.resize(slot + 1);
        }
        frame.drawStorage.emplace_back();
    }
    PicaResolvedDrawRecord& record = frame.drawStorage[slot];
    // The layout a token of this catalog carries (the caller vouches the lists are the ones it was given
    // for); else mostly the last draw's layout, found inline; any other is resolved (asking that first check
    // again).
    const PicaResolvedVertexLayout* layout =
        desc.vertexLayoutToken.catalog == frame.layoutCatalog
            ? desc.vertexLayoutToken.layout
            : frame.LastVertexLayoutFor(desc.packedBindings, desc.packedAttributes);
    if (layout == nullptr) {
        layout = ResolveVertexLayout(desc.packedBindings, desc.packedAttributes);
    }
    FillSceneRecord(desc, snapshots, {canonicalVertex, canonicalFragment, effectiveVertex, effectiveFragment}, layout,
                    static_cast<std::uint32_t>(frame.bindingList.size()), textures, frame.vertexUniformHashes,
                    frame.previousVertexUniformHashes, frame.fragmentUniformHashes, record);
    frame.drawCount = slot + 1;
    frame.counters[static_cast<std::size_t>(PicaSceneCounter::BoundTextures)] += textures.bound;
    // The record holds these states (copied now or by the frame that last filled the slot), so they are read
    // here rather than the record's copies, out of the caches when the slot kept them.
    const PicaNativeDecodedStates& states =
        DecodeNativeState(desc, hooksValid, frame.nativeStates, frame.cameras, record, frame.drawStateVersions[slot]);
    const bool caster = CastsDirectionalShadow(desc, record, states);
    const PicaNativeLightingState& lighting = states.lighting;
    // All eight parts' counters take the draw's 0 or 1 in one addition of the two arrays.
    const std::array<std::uint32_t, kPicaNativeStateParts> present = states.present;
    std::uint32_t* parts = frame.counters.data() + static_cast<std::size_t>(kPartCounters[0]);
    for (std::size_t part = 0; part < kPicaNativeStateParts; ++part) {
        parts[part] += present[part];
    }
    // Each remaining counter takes the draw's 0 or 1, without a branch to mispredict per counter.
    const auto count = [&](bool counted, PicaSceneCounter counter) {
        frame.counters[static_cast<std::size_t>(counter)] += counted ? 1u : 0u;
    };
    count(caster, PicaSceneCounter::ShadowCasters);
    count(caster && lighting.vertexLightingPresent && lighting.vertexLightingEnabled && lighting.vertexLightCount != 0,
          PicaSceneCounter::ShadowCastersWithLitReceivers);
    frame.directionalShadowCasters.push_back(caster ? 1 : 0);
    frame.bindingList.insert(frame.bindingList.end(), desc.vertexBufferBindings.begin(),
                             desc.vertexBufferBindings.end());
    frame.canonicalPipelines.Insert(desc.canonicalIdentity.pipeline);
    frame.canonicalRegisterStates.Insert(desc.canonicalIdentity.full_register_state);
    // Asks for the lines of the slot the next draw's record goes into, with the intent to write them. The
    // slot holds a record of the last frame, long out of the caches; fetched now, its misses overlap the work
    // the draw path does before the next draw is recorded instead of stalling that record's stores. Only the
    // lines the record writes are asked for: its members before the decoded native states, and the sequence
    // after them. The states (about twenty lines) are copied only when the slot's version differs, which a
    // frame drawing what the last one drew does not meet. The hints are made here, not in a helper of their
    // own: g++ drops the calls of a function that only prefetches.
    if (frame.drawCount < frame.drawStorage.size()) {
        const PicaResolvedDrawRecord& next = frame.drawStorage[frame.drawCount];
        static_assert(std::is_standard_layout_v<PicaResolvedDrawRecord>);
        static_assert(offsetof(PicaResolvedDrawRecord, sequenceCount) ==
                              offsetof(PicaResolvedDrawRecord, sequenceFirst) + sizeof(std::uint32_t) &&
                          offsetof(PicaResolvedDrawRecord, sequenceCount) + sizeof(std::uint32_t) + 8 >
                              sizeof(PicaResolvedDrawRecord),
                      "the sequence must stay last, or a member after the native states be asked for here");
        WexorNativeGame::PrefetchWexorPicaBytes<offsetof(PicaResolvedDrawRecord, nativeLighting),
                                                WexorNativeGame::WexorPicaPrefetchIntent::Write>(&next);
        WexorNativeGame::PrefetchWexorPicaBytes<2 * sizeof(std::uint32_t),
                                                WexorNativeGame::WexorPicaPrefetchIntent::Write>(&next.sequenceFirst);
    }
    return PicaSceneRecordStatus::Recorded;
}

}  // namespace Frelk::Wexor
