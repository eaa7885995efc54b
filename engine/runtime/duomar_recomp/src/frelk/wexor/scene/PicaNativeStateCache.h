#pragma once
// The decoded native lighting, fog and transform state of recent draws, found again by the three uniform
// hashes every record computes anyway. Static geometry and unchanged materials submit the same uniform
// blocks frame after frame, and decoding them again (lights, the fog table and its hash, two matrix
// inversions per uniform set) costs far more than a look-up. An entry is used only when every other
// input of the decoders is equal too (the block lengths, the fragment feature view's decoded members and
// the vertex hook layout), so the states are the ones the decoders would return.
#include <cstdint>
#include <span>
#include <unordered_map>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaNativeVertexState.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"

namespace Frelk::Wexor {

struct PicaNativeDecodedStates {
    PicaNativeLightingState lighting;
    PicaNativeFogState fog;
    PicaNativeVertexState vertex;  // default unless the vertex state was decoded
    // Unique to the decode that wrote these states, in this cache's whole life (Clear included): a copy
    // made under the same version still holds these values.
    std::uint64_t version = 0;
};

class PicaNativeStateCache {
public:
    // The states of the description, decoded or found; the vertex state is decoded only when
    // `decodeVertexState` (the hook layout is valid for the canonical vertex text). The hashes are the
    // record's `HashPicaUniformBytes` of the three blocks (0 for an absent previous block).
    const PicaNativeDecodedStates& Decode(const PicaSceneDrawRecordDesc& desc, std::uint64_t vertexHash,
                                          std::uint64_t previousHash, std::uint64_t fragmentHash,
                                          bool decodeVertexState, PicaNativeCameraCache& cameras);
    void Clear() {
        entries_.clear();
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

        bool operator==(const Inputs&) const = default;
    };
    struct Entry {
        Inputs inputs;
        PicaNativeDecodedStates states;
    };

    static Inputs InputsOf(const PicaSceneDrawRecordDesc& desc, std::uint64_t vertexHash, std::uint64_t previousHash,
                           std::uint64_t fragmentHash, bool decodeVertexState);

    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t decoded_ = 0;
    std::uint64_t lastVersion_ = 0;  // never reset
};

}  // namespace Frelk::Wexor
