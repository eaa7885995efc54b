#pragma once

// The rain grid's arithmetic shared by the model's files: cells of 40 units in the x-z plane, the 24 × 24
// cache slots and their tile tags, the plane height of a cached cell and the camera's look direction. All
// single precision, as the game computes its rain.

#include <array>
#include <cmath>
#include <cstdint>

#include "game/topscreen/rain/TopScreenRainRuntime.h"

namespace WexorNativeGame::TopScreenRainGeometry {

inline constexpr float kCellSize = 40.0f;
inline constexpr float kCellScale = 0.025f;
inline constexpr float kCoordinateLimit = 1000000.0f;
inline constexpr float kStreakLook = 50.0f;
inline constexpr float kSplashLook = 280.0f;

inline int FloorDiv(int value, int divisor) {
    const int quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

inline int FloorMod(int value, int divisor) {
    const int rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

// Callers bound the coordinate first (±1,000,000 and a little), so the cell index fits.
inline int CellIndex(float coordinate) {
    return static_cast<int>(std::floor(coordinate * kCellScale));
}

inline int SlotOf(int cx, int cz) {
    return FloorMod(cz, kTopScreenRainCacheSide) * kTopScreenRainCacheSide + FloorMod(cx, kTopScreenRainCacheSide);
}

inline std::int8_t TileOf(int c) {
    return static_cast<std::int8_t>(FloorDiv(c, kTopScreenRainCacheSide));
}

inline float CellCentre(int c) {
    return kCellSize * static_cast<float>(c) + 20.0f;
}

inline float PlaneHeight(const TopScreenRainCell& cell, int cx, int cz, float x, float z) {
    return static_cast<float>(cell.height) + ((x - CellCentre(cx)) * static_cast<float>(cell.slopeX) +
                                              (z - CellCentre(cz)) * static_cast<float>(cell.slopeZ)) /
                                                 64.0f;
}

inline bool FiniteWithin(float value) {
    return std::isfinite(value) && std::fabs(value) <= kCoordinateLimit;
}

// Eye and target finite within ±1,000,000, intensity and hero height finite.
inline bool InputGeometryValid(const TopScreenRainInput& input) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!FiniteWithin(input.eye[axis]) || !FiniteWithin(input.target[axis])) {
            return false;
        }
    }
    return std::isfinite(input.intensity) && std::isfinite(input.heroHeight);
}

// (target − eye) normalised; zero when the two are within 0.001.
inline std::array<float, 3> LookDirection(const TopScreenRainInput& input) {
    const float dx = input.target[0] - input.eye[0];
    const float dy = input.target[1] - input.eye[1];
    const float dz = input.target[2] - input.eye[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > 0.001f)) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {dx / length, dy / length, dz / length};
}

// The point `distance` units along the look direction from the eye.
inline std::array<float, 3> LookPoint(const TopScreenRainInput& input, float distance) {
    const std::array<float, 3> d = LookDirection(input);
    return {input.eye[0] + distance * d[0], input.eye[1] + distance * d[1], input.eye[2] + distance * d[2]};
}

inline std::uint32_t NextXorshift(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

inline float XorshiftUnit(std::uint32_t& state) {
    return static_cast<float>(NextXorshift(state) >> 8) / 16777216.0f;
}

}  // namespace WexorNativeGame::TopScreenRainGeometry
