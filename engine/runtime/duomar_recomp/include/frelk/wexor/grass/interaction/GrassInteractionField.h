#pragma once
// The bend of the grass around the focus actor: a scrolling square grid of 2-D bend vectors, one damped
// spring per cell, stamped by the actors' swept colliders. The pass updates it once per prepared frame and
// samples it per blade root. Only the active column range of each row is integrated and scrolled, so an
// untouched field costs next to nothing.
//
// Used by the render thread only; holds no lock.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

// A quiet NaN (0x7FC00000): the cell carries no interaction, and height-gated samples skip it.
inline constexpr float kNoInteractionHeight = std::bit_cast<float>(std::uint32_t{0x7FC00000});

class GrassInteractionField {
public:
    struct ColumnRange {
        std::uint32_t first = 0;
        std::uint32_t end = 0;  // half-open; first == end means none
    };
    struct CellValue {
        std::array<float, 2> value{};
        std::array<float, 2> velocity{};
        float height = 0;
    };

    static constexpr std::uint32_t kMinimumResolution = 8;
    static constexpr std::uint32_t kMaximumResolution = 512;

    GrassInteractionField(std::uint32_t resolution, float extent);

    void Configure(std::uint32_t resolution, float extent);
    void Reset();
    void ClearValues();
    void ClearActiveColumns();
    bool AtRest(std::size_t index) const;

    void ShiftTo(const std::array<float, 2>& center);
    void UpdateActors(float dt, const GrassInteractionSettings& settings, std::span<const GrassInteractor> actors);
    // The same for at most one actor; a teleported one resets the field first.
    void Update(float dt, const GrassInteractionSettings& settings, const std::optional<GrassInteractor>& actor);
    void Stamp(const GrassInteractionSettings& settings, const GrassInteractor& actor);

    std::array<float, 2> Sample(float x, float z) const;
    // Ignores cells whose stamping collider stood more than max(margin, 0) above or below y.
    std::array<float, 2> Sample(float x, float z, float y, float margin) const;
    bool Contains(float x, float z) const;

    std::uint32_t Resolution() const { return mResolution; }
    float Extent() const { return mExtent; }
    float CellSize() const { return 2.0f * mExtent / static_cast<float>(mResolution); }
    const std::array<float, 2>& Center() const { return mCenter; }
    bool Centered() const { return mCentered; }
    std::span<const std::array<float, 2>> Values() const { return mValues; }
    std::span<const std::array<float, 2>> Velocities() const { return mVelocities; }
    std::span<const float> Heights() const { return mHeights; }
    std::span<const ColumnRange> ActiveColumns() const { return mActiveColumns; }

private:
    void ClearCell(std::size_t index);
    void WidenRow(std::uint32_t row, std::uint32_t first, std::uint32_t end);
    void Integrate(float dt, const GrassInteractionSettings& settings);
    std::array<float, 2> SampleCorners(float x, float z, const float* y, float margin) const;

    std::uint32_t mResolution = 0;
    float mExtent = 0;
    std::array<float, 2> mCenter{};
    bool mCentered = false;
    std::vector<GrassInteractor> mPreviousActors;
    std::vector<std::array<float, 2>> mValues;
    std::vector<std::array<float, 2>> mVelocities;
    std::vector<float> mHeights;
    std::vector<ColumnRange> mActiveColumns;  // one per row
    std::vector<std::pair<std::size_t, CellValue>> mMoves;
};

}  // namespace Frelk::Wexor
