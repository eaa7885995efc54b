#pragma once
// The CPU decode of a world blade's packed fields, for the instances the pass builds itself when the GPU
// compaction cannot run: the same values the compaction program decodes (unpackSnorm2x16 and its
// octahedral fold), so that both instance sources agree.
#include <array>
#include <cstdint>
#include <span>

namespace Frelk::Wexor {

// (max(lo / 32767, -1), max(hi / 32767, -1)) of the two signed 16-bit halves, low half first.
std::array<float, 2> UnpackGrassDirection(std::uint32_t packed);

// The unit normal of an octahedral pair u, v (the halves as above): z = 1 - |u| - |v|; below the
// equator u and v move towards zero by -z (a sign of 0 counting positive); then normalised.
std::array<float, 3> UnpackGrassNormal(std::uint32_t packed);

// The two decodes above of min(packed, out) words at once, value for value (bit for bit) the same: the
// instance fill decodes its blades in blocks, several lanes per instruction where the processor has them.
void UnpackGrassDirections(std::span<const std::uint32_t> packed, std::span<std::array<float, 2>> directions);
void UnpackGrassNormals(std::span<const std::uint32_t> packed, std::span<std::array<float, 3>> normals);

}  // namespace Frelk::Wexor
