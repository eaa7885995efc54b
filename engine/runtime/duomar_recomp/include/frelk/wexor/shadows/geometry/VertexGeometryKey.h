#pragma once
// Identities of CPU geometry built from a draw: the FNV-1a step over one 64-bit value, and the key of one
// native geometry at one placement, which both the shadow caster cache and the instance builder's placement
// signature use, so the two agree for the same key and matrix.
#include <array>
#include <cstdint>
#include <optional>

#include "frelk/wexor/shadows/geometry/VertexGeometryMatrix.h"

namespace Frelk::RendererDuomar::VertexGeometry {

inline constexpr std::uint64_t kGeometryHashBasis = 0x14650fb0739d0383ull;

// FNV-1a over the eight bytes of value, low byte first, starting from seed.
std::uint64_t Hash(std::uint64_t seed, std::uint64_t value);

// Hash(basis, key), then every matrix element quantised (the linear part to 1/65,536, the translation and
// the last row to 1/64, halves away from zero) and hashed in order; 0 becomes 1. Absent when an element is
// not finite or quantises beyond 9e15 while `rangeChecked`; without the check such elements saturate
// instead (the anchor path only hashes matrices within a small tolerance of one that passed).
std::optional<std::uint64_t> PlacementKey(std::uint64_t key, const Matrix4& matrix, bool rangeChecked = true);

// PlacementKey in its two steps, for callers that keep the quantised elements of a placement they hashed:
// two matrices that quantise alike have the same key, so the hash (most of the key's cost) need not run
// again. QuantisePlacement is absent or saturates as PlacementKey does.
using QuantisedPlacement = std::array<std::int64_t, 16>;
std::optional<QuantisedPlacement> QuantisePlacement(const Matrix4& matrix, bool rangeChecked = true);
std::uint64_t HashPlacement(std::uint64_t key, const QuantisedPlacement& quantised);

}  // namespace Frelk::RendererDuomar::VertexGeometry
