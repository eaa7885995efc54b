#pragma once
// The decoded native lighting, fog and transform state of recent draws, found again by the three uniform
// hashes every record computes anyway. Static geometry and unchanged materials submit the same uniform
// blocks frame after frame, and decoding them again (lights, the fog table and its hash, two matrix
// inversions per uniform set) costs far more than a look-up. An entry is used only when every other
// input of the decoders is equal too (the block lengths, the fragment feature view's decoded members and
// the vertex hook layout), so the states are the ones the decoders would return.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaNativeVertexState.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/scene/PicaSceneLayoutEquality.h"

namespace Frelk::Wexor {

// How many of the states' parts are counted per record (see PicaNativeDecodedStates::present).
inline constexpr std::size_t kPicaNativeStateParts = 8;

struct PicaNativeDecodedStates {
    PicaNativeLightingState lighting;
    PicaNativeFogState fog;
    PicaNativeVertexState vertex;  // default unless the vertex state was decoded
    // Unique to the decode that wrote these states, in this cache's whole life (Clear included): a copy
    // made under the same version still holds these values.
    std::uint64_t version = 0;
    // 1 for each part these states hold, else 0: vertex lighting, fragment lighting, enabled fragment
    // lighting, fog, transform, previous transform, skeleton and previous skeleton. Found once with the
    // states, beside the version every record reads, so that a record counts its parts in one addition
    // without reading its copies of the states.
    std::array<std::uint32_t, kPicaNativeStateParts> present{};
};

class PicaNativeStateCache {
    struct Entry;

public:
    // The states of the description, decoded or found; the vertex state is decoded only when
    // `decodeVertexState` (the hook layout is valid for the canonical vertex text). The hashes are the
    // record's `HashPicaUniformBytes` of the three blocks (0 for an absent previous block).
    // `hint` is where the caller keeps what the last call for the same draw position found (a scene frame
    // keeps one per record slot): when that entry is still here with equal inputs it is the one the look-up
    // would find, so neither the key nor the table is needed. Updated to the entry returned.
    // `fixedHookLayout`, when given with `decodeVertexState`, equals `desc.VertexHooks()` and keeps its
    // value until this cache is next cleared (a scene frame gives its program's adopted layout, which never
    // changes again before the catalog and this cache are cleared together): an entry once found equal to it
    // is not compared with the description's 192 bytes again.
    struct Hint {
        Entry* entry = nullptr;
        std::uint64_t epoch = 0;
    };
    // The hinted entry is asked inline (nearly every record is answered by it); the look-up by key and the
    // decoding are out of line.
    [[gnu::always_inline]] const PicaNativeDecodedStates& Decode(
        const PicaSceneDrawRecordDesc& desc, std::uint64_t vertexHash, std::uint64_t previousHash,
        std::uint64_t fragmentHash, bool decodeVertexState, PicaNativeCameraCache& cameras, Hint& hint,
        const RendererDuomar::PicaVertexShaderHookLayout* fixedHookLayout = nullptr) {
        const RendererDuomar::PicaVertexShaderHookLayout* fixed = decodeVertexState ? fixedHookLayout : nullptr;
        if (hint.entry != nullptr && hint.epoch == epoch_) {
            Entry& hinted = *hint.entry;
            if (Matches(hinted, desc, vertexHash, previousHash, fragmentHash, decodeVertexState, fixed)) {
                // Equal to the description's layout, so to the fixed one as well.
                if (fixed != nullptr) {
                    hinted.hookLayoutEqualTo = fixed;
                }
                return hinted.states;
            }
        }
        return DecodeByKey(desc, vertexHash, previousHash, fragmentHash, decodeVertexState, cameras, hint, fixed);
    }
    void Clear() {
        entries_.clear();
        ++epoch_;
        decoded_ = 0;
    }
    // Descriptions decoded rather than found since the cache was made.
    std::uint64_t Decoded() const { return decoded_; }

private:
    // Everything the decoders read besides the block contents.
    struct Inputs {
        std::uint64_t vertexHash = 0;
        std::uint64_t previousHash = 0;
        std::uint64_t fragmentHash = 0;
        std::uint64_t vertexSize = 0;
        std::uint64_t previousSize = 0;
        std::uint64_t fragmentSize = 0;
        bool hasPrevious = false;
        bool decodeVertexState = false;
        std::uint32_t schema = 0;
        bool lightingEnabled = false;
        bool fogEnabled = false;
        bool fogDepthFlipped = false;
        std::uint8_t fogMode = 0;
        RendererDuomar::PicaFragmentLightingLayout lightingLayout;
        RendererDuomar::PicaVertexShaderHookLayout hookLayout;  // meaningful with decodeVertexState

        // Every member equal (the hook layout by its bytes, which is the same answer).
        bool operator==(const Inputs& other) const;
    };
    struct Entry {
        Inputs inputs;
        // `PicaLightingScalesAreNumbers(inputs.lightingLayout)`, found when the inputs were kept.
        bool lightingScalesAreNumbers = false;
        // A fixed layout (see Decode) found equal to `inputs.hookLayout` since the inputs were kept, or null.
        const RendererDuomar::PicaVertexShaderHookLayout* hookLayoutEqualTo = nullptr;
        PicaNativeDecodedStates states;
    };

    // `entry.inputs == InputsOf(desc, ...)`, without making the second.
    // A fixed layout the entry was found equal to stands for the description's layout, which equals it.
    // Inlined into Decode, whose slot hint asks it for nearly every record.
    [[gnu::always_inline]] static bool Matches(const Entry& entry, const PicaSceneDrawRecordDesc& desc,
                                               std::uint64_t vertexHash, std::uint64_t previousHash,
                                               std::uint64_t fragmentHash, bool decodeVertexState,
                                               const RendererDuomar::PicaVertexShaderHookLayout* fixedHookLayout) {
        const Inputs& inputs = entry.inputs;
        const RendererDuomar::PicaFragmentFeatureView& features = desc.resolvedMaterialState.fragmentFeatures;
        return inputs.vertexHash == vertexHash && inputs.previousHash == previousHash &&
               inputs.fragmentHash == fragmentHash && inputs.vertexSize == desc.vertexUniformBytes.size() &&
               inputs.previousSize == desc.previousVertexUniformBytes.size() &&
               inputs.fragmentSize == desc.fragmentUniformBytes.size() &&
               inputs.hasPrevious == desc.hasPreviousVertexUniforms && inputs.decodeVertexState == decodeVertexState &&
               inputs.schema == features.schema && inputs.lightingEnabled == features.lightingEnabled &&
               inputs.fogEnabled == features.fogEnabled && inputs.fogDepthFlipped == features.fogDepthFlipped &&
               inputs.fogMode == features.fogMode &&
               SamePicaFragmentLightingLayoutAsKept(inputs.lightingLayout, entry.lightingScalesAreNumbers,
                                                    features.lightingLayout) &&
               ((decodeVertexState && fixedHookLayout != nullptr && entry.hookLayoutEqualTo == fixedHookLayout) ||
                SamePicaVertexHookLayout(inputs.hookLayout, decodeVertexState ? desc.VertexHooks() : NoHookLayout()));
    }
    // The layout an entry that decodes no vertex state keeps.
    static const RendererDuomar::PicaVertexShaderHookLayout& NoHookLayout();
    // `Decode` past the hint: the entry of the inputs' key, or the states decoded into a new one.
    // `fixed` is the fixed layout when `decodeVertexState`, else null.
    [[gnu::noinline]] const PicaNativeDecodedStates& DecodeByKey(
        const PicaSceneDrawRecordDesc& desc, std::uint64_t vertexHash, std::uint64_t previousHash,
        std::uint64_t fragmentHash, bool decodeVertexState, PicaNativeCameraCache& cameras, Hint& hint,
        const RendererDuomar::PicaVertexShaderHookLayout* fixed);
    static Inputs InputsOf(const PicaSceneDrawRecordDesc& desc, std::uint64_t vertexHash, std::uint64_t previousHash,
                           std::uint64_t fragmentHash, bool decodeVertexState);

    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t decoded_ = 0;
    std::uint64_t lastVersion_ = 0;  // never reset
    // Counts the times the table was emptied: a hint of an earlier count may name a destroyed entry. An
    // entry stays where it is otherwise, its inputs replaced only when its key is reused.
    std::uint64_t epoch_ = 1;
};

}  // namespace Frelk::Wexor
