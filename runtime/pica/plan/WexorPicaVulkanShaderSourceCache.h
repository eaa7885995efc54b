#pragma once

// The generated shader texts of a session's draws, kept so that a draw whose shader state was seen before
// costs a key computation and a lookup instead of a generation. Owned by the window session and filled by
// the draw plan builders on the main thread only (no lock); entries are only added, never evicted, and
// their texts are shared with the plans that use them, which keep them alive on their own.
//
// The vertex side is keyed twice: by the vertex program's structural inputs (the identities of the
// program blocks the packet carries and the registers the translation reads), which gives the vertex
// shader key and the canonical vertex program id without hashing program words, and then by that key.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentUniformStore.h"
#include "runtime/pica/plan/WexorPicaVertexUniformStore.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/vertex/WexorPicaTemporalVertexProgram.h"

namespace WexorNativeGame {

// Everything the translation of a draw's vertex program depends on. Equal keys mean an equal vertex
// shader key and an equal canonical vertex program id.
struct WexorPicaVulkanVertexStructuralStateKey {
    // Mutation identities of the vertex program, its operand descriptors and the same two of the geometry
    // stage; equal identities mean equal contents.
    std::array<std::uint64_t, 4> programIdentities{};
    std::array<std::uint64_t, 4> loadedWordCounts{};
    // Output map total and O0..O6, the geometry-stage configuration, the vertex input count, entry point,
    // input permutation and output mask.
    std::array<std::uint32_t, 14> registers{};

    bool operator==(const WexorPicaVulkanVertexStructuralStateKey&) const = default;
};

struct WexorPicaVulkanVertexStructuralStateKeyHash {
    std::size_t operator()(const WexorPicaVulkanVertexStructuralStateKey& key) const;
};

WexorPicaVulkanVertexStructuralStateKey BuildWexorPicaVulkanVertexStructuralStateKey(const WexorPicaDrawPacket& packet);

struct WexorPicaVulkanCachedVertexStructuralState {
    std::uint64_t vertexShaderKey = 0;
    std::uint64_t vertexProgramId = 0;
};

struct WexorPicaVulkanCachedShaderSource {
    std::shared_ptr<const std::string> source;
    Frelk::RendererDuomar::PicaShaderSourceIdentity sourceIdentity;
};

// The generated fragment shader record without its text: the interface fields (offsets, features,
// sampled units, output contract) a plan's shader carries beside the shared text.
using WexorPicaVulkanCachedFragmentInterface = WexorPicaGeneratedFragmentShader;

// The parametric base fragment shader of one fragment key; not `available` when its generation failed.
struct WexorPicaVulkanCachedUberFragment {
    bool available = false;
    std::uint64_t key = 0;
    std::shared_ptr<const std::string> source;
    Frelk::RendererDuomar::PicaShaderSourceIdentity sourceIdentity;
    Frelk::RendererDuomar::PicaShaderHookLayout hookLayout;
    WexorPicaVulkanCachedFragmentInterface shader;  // without text and uniforms
};

struct WexorPicaVulkanShaderSourceCache {
    // Passed to the fragment key and both generators: 1 asks for parametric fragment shaders.
    std::uint32_t tevMode = 0;
    // Every plan also gets the parametric base fragment shader of its fragment key.
    bool parametricUber = false;
    std::unordered_map<std::uint64_t, WexorPicaVulkanCachedUberFragment> uberFragments;
    std::unordered_map<std::uint64_t, WexorPicaVulkanCachedShaderSource> vertexSources;
    std::unordered_map<std::uint64_t, WexorPicaVulkanCachedShaderSource> fragmentSources;
    std::unordered_map<std::uint64_t, std::shared_ptr<const WexorPicaTemporalVertexProgram>> temporalPrograms;
    std::unordered_map<std::uint64_t, Frelk::RendererDuomar::PicaShaderHookLayout> fragmentHookLayouts;
    // The fragment shader records by fragment key, for the interface fields a hit restores.
    std::unordered_map<std::uint64_t, WexorPicaVulkanCachedFragmentInterface> fragmentInterfaces;
    std::unordered_map<WexorPicaVulkanVertexStructuralStateKey, WexorPicaVulkanCachedVertexStructuralState,
                       WexorPicaVulkanVertexStructuralStateKeyHash>
        vertexStructuralStates;
    // The plans' fragment uniform records, interned so that draws with equal records share one.
    WexorPicaFragmentUniformStore fragmentUniforms;
    // The plans' vertex uniform records, interned alike: a frame's draws run few programs with few uniform sets.
    WexorPicaVertexUniformStore vertexUniforms;
    std::uint64_t vertexHits = 0;
    std::uint64_t vertexMisses = 0;
    std::uint64_t fragmentHits = 0;
    std::uint64_t fragmentMisses = 0;
};

}  // namespace WexorNativeGame
