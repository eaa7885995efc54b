#pragma once
// The scene frame's private state, shared by its source files (lifecycle and accessors, recording, the
// catalogs).
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/scene/PicaNativeStateCache.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/scene/PicaSceneDistinctValues.h"
#include "frelk/wexor/scene/PicaUniformHashMemo.h"
#include "runtime/pica/memory/WexorPicaByteLanes.h"

namespace Frelk::Wexor {

// The stage and shader key a program is interned under.
struct PicaSceneShaderKey {
    RendererDuomar::PicaSceneShaderStage stage = RendererDuomar::PicaSceneShaderStage::Vertex;
    std::uint64_t identity = 0;

    bool operator==(const PicaSceneShaderKey&) const = default;
};

// FNV-1a 64 from the basis XOR the stage, over the key's eight bytes, least significant first.
struct PicaSceneShaderKeyHash {
    std::size_t operator()(const PicaSceneShaderKey& key) const noexcept;
};

struct PicaSceneCachedShader {
    std::unique_ptr<RendererDuomar::PicaSceneShaderProgram> program;
    RendererDuomar::PicaShaderSourceIdentity sourceIdentity;
    // `program->vertexHookLayout.ValidFor(program->source)`, set again whenever the layout is.
    bool vertexLayoutValid = false;
};

// An identity the catalog checks a text by instead of comparing the text: every part of it present.
inline bool PicaSceneShaderIdentityComplete(const RendererDuomar::PicaShaderSourceIdentity& identity) {
    return identity.source_id != 0 && identity.secondary_hash != 0 && identity.source_size != 0;
}

// Whether `ResolveShader` called for (key, text, identity) of a stage without a layout, after a call for
// (canonicalKey, some text, canonicalIdentity) of that stage returned a program, returns that program and
// leaves the catalog as it was (calls for other stages or keys in between change nothing of that entry). It
// does when the keys are equal and so are the identities, complete and of this text's length: the catalog
// checks such an identity against the one of the entry the first call found (which it matched) or made (from
// the first text, which it matched), not the text, so another copy of the same text is answered alike.
inline bool PicaSceneShaderResolvesAsBefore(std::uint64_t key, std::string_view text,
                                            const RendererDuomar::PicaShaderSourceIdentity& identity,
                                            std::uint64_t canonicalKey,
                                            const RendererDuomar::PicaShaderSourceIdentity& canonicalIdentity) {
    return key == canonicalKey && identity == canonicalIdentity && identity.source_size == text.size() &&
           PicaSceneShaderIdentityComplete(identity);
}

// The per-frame counters, in the order of the statistics.
enum class PicaSceneCounter : std::size_t {
    ShadowCasters,
    ShadowCastersWithLitReceivers,
    NativeLightingStates,
    NativeFragmentLightingStates,
    FragmentLightingEnabled,
    FogStates,
    TransformStates,
    PreviousTransformStates,
    SkeletonStates,
    PreviousSkeletonStates,
    RejectedDraws,
    BoundTextures,
    Count,
};

// What a record slot holds of the decoded states (see `drawStateVersions`).
struct PicaSceneSlotStates {
    std::uint64_t version = 0;
    PicaNativeStateCache::Hint hint;
};

struct PicaSceneFrame::Impl {
    bool active = false;
    std::uint32_t frameSlot = 0;
    std::uint64_t frameId = 0;
    std::uint64_t submittedCount = 0;
    RendererDuomar::PicaFrameTemporalSample temporalSample = FreshTemporalSample();
    // The frame's records are the first `drawCount` of `drawStorage`. The slots past them are last frames'
    // records, kept so that a frame refills them in place instead of constructing every 2.7 KB record anew;
    // their light snapshots are released when a frame begins, as destroying them would, and nothing reads
    // a slot before `Record` has set every member of it again.
    std::vector<RendererDuomar::PicaResolvedDrawRecord> drawStorage;
    std::size_t drawCount = 0;
    // For each slot, the version of the decoded states its native lighting, fog and vertex state were
    // copied from (0: none), and where the state cache found them. A slot refilled from states of that same
    // version already holds them: a frame that draws what the last one drew copies none of their 1.3 KB
    // again, and finds them without a look-up.
    std::vector<PicaSceneSlotStates> drawStateVersions;
    std::vector<RendererDuomar::PicaSceneVertexBufferBinding> bindingList;
    std::vector<std::uint8_t> directionalShadowCasters;
    std::unordered_map<PicaSceneShaderKey, PicaSceneCachedShader, PicaSceneShaderKeyHash> shaderCatalog;
    std::unordered_map<std::uint64_t, std::vector<std::unique_ptr<RendererDuomar::PicaResolvedVertexLayout>>>
        vertexLayoutCatalog;
    std::array<std::uint32_t, static_cast<std::size_t>(PicaSceneCounter::Count)> counters{};
    std::uint64_t vertexLayoutsCreated = 0;
    // The number of the layout catalog, which the tokens it gives out carry: new with every catalog
    // (every frame's first and each one `Reset` leaves), so no other catalog's token matches.
    std::uint64_t layoutCatalog = NextLayoutCatalog();
    static std::uint64_t NextLayoutCatalog();
    // The layout the last draw resolved to: consecutive draws mostly share one, and equal content is what
    // the catalog answers by, so an equal layout needs neither its hash nor the catalog.
    const RendererDuomar::PicaResolvedVertexLayout* lastVertexLayout = nullptr;
    // The bytes of the lists `lastVertexLayout` was last found for. The members are integers, so lists with
    // these bytes hold the same members and resolve to it after one comparison of their bytes instead of one
    // of every member; lists that differ only in the room between members are compared member by member.
    std::vector<unsigned char> lastVertexBindingBytes;
    std::vector<unsigned char> lastVertexAttributeBytes;
    // `lastVertexLayout` when the lists hold the bytes it was last found for, else null. Inline: nearly every
    // record is answered here, and a call would cost more than the two comparisons.
    [[gnu::always_inline]] const RendererDuomar::PicaResolvedVertexLayout* LastVertexLayoutFor(
        std::span<const RendererDuomar::PicaNriPackedVertexBinding> bindings,
        std::span<const RendererDuomar::PicaNriPackedVertexAttribute> attributes) const {
        if (lastVertexLayout != nullptr && SameListBytes(lastVertexBindingBytes, bindings) &&
            SameListBytes(lastVertexAttributeBytes, attributes)) {
            return lastVertexLayout;
        }
        return nullptr;
    }
    // The list's bytes (room between members included) are the kept ones. A draw's lists mostly fit the
    // inline comparison of short runs.
    template <typename T>
    static bool SameListBytes(const std::vector<unsigned char>& kept, std::span<const T> list) {
        static_assert(std::is_trivially_copyable_v<T>);
        return kept.size() == list.size_bytes() &&
               (list.empty() || WexorNativeGame::WexorPicaSameBytes(kept.data(), list.data(), list.size_bytes()));
    }
    // The distinct canonical pipelines and register states of the frame's records (only their numbers are
    // read).
    PicaSceneDistinctValues canonicalPipelines;
    PicaSceneDistinctValues canonicalRegisterStates;
    // The catalog entries of recently found programs: a draw resolves four, the next draw mostly the same
    // four, and a catalog entry stays where it is until the catalog is destroyed. Only the look-up is
    // saved; every check against the entry still runs.
    struct RecentShader {
        PicaSceneShaderKey key;
        PicaSceneCachedShader* cached = nullptr;
    };
    static constexpr unsigned kRecentShaderBits = 4;
    std::array<RecentShader, std::size_t{1} << kRecentShaderBits> recentShaders{};
    // The catalog entry of `key`, or null when it has none; a slot of the small table indexed by the key's
    // top bits is tried first, and an entry the catalog gives takes that slot. The few programs a run of
    // draws resolves rarely share a slot, and one that does is found in the catalog as before.
    RecentShader& RecentShaderSlot(const PicaSceneShaderKey& key) {
        return recentShaders[((key.identity ^ static_cast<std::uint64_t>(key.stage)) * 0x9e3779b97f4a7c15ull) >>
                             (64 - kRecentShaderBits)];
    }
    [[gnu::always_inline]] PicaSceneCachedShader* FindShader(const PicaSceneShaderKey& key) {
        RecentShader& recent = RecentShaderSlot(key);
        if (recent.cached != nullptr && recent.key == key) {
            return recent.cached;
        }
        if (const auto found = shaderCatalog.find(key); found != shaderCatalog.end()) {
            recent = {key, &found->second};
            return &found->second;
        }
        return nullptr;
    }
    PicaNativeCameraCache cameras;      // the draws' shared cameras, inverted once
    PicaNativeStateCache nativeStates;  // decoded states by uniform hashes, across frames
    // The three uniform hashes of the records, found again for blocks that did not change.
    PicaUniformHashMemo vertexUniformHashes;
    PicaUniformHashMemo previousVertexUniformHashes;
    PicaUniformHashMemo fragmentUniformHashes;

    std::span<const RendererDuomar::PicaResolvedDrawRecord> Draws() const {
        return std::span<const RendererDuomar::PicaResolvedDrawRecord>(drawStorage.data(), drawCount);
    }
    // Ends the frame's records: they are no longer read, and the snapshots they share are let go.
    void ReleaseDraws() {
        for (std::size_t i = 0; i < drawCount; ++i) {
            drawStorage[i].lightSnapshots = {};
        }
        drawCount = 0;
    }

    void Count(PicaSceneCounter counter) { ++counters[static_cast<std::size_t>(counter)]; }
    std::uint32_t Counter(PicaSceneCounter counter) const { return counters[static_cast<std::size_t>(counter)]; }

    // A new frame's sample: multiplier 1 and alpha 1, nothing else.
    static RendererDuomar::PicaFrameTemporalSample FreshTemporalSample() {
        RendererDuomar::PicaFrameTemporalSample sample;
        sample.multiplier = 1;
        sample.alpha = 1.0f;
        return sample;
    }
    // The sample `BeginFrame` and `Reset` leave: multiplier 1 and presentation interval 1, nothing else.
    static RendererDuomar::PicaFrameTemporalSample EmptyTemporalSample() {
        RendererDuomar::PicaFrameTemporalSample sample;
        sample.multiplier = 1;
        sample.presentationInterval = 1.0f;
        return sample;
    }
};

}  // namespace Frelk::Wexor
