/*
 * Decides, call by call, which of three shadow layouts is displayed, which older one is fading out
 * and which is being built as the light direction moves. Begin comes first: it measures the
 * motion, then either cuts to a fresh layout in slot 0 or advances the blend, starts a
 * construction and sets its page budget. EndConstruction follows with the number of pages still
 * pending and rotates the finished layout into display. Both return the same stored result object,
 * which the next call overwrites.
 */
#include "frelk/wexor/shadows/virtual/VirtualShadowKeyframes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Frelk::RendererDuomar {

namespace {

// Frames a construction over that many resident pages is expected to need before it may draw everything.
double ConstructionAllowance(const VirtualShadowKeyframeParameters& parameters, std::uint32_t pages) {
    // With 1000 pages, a minimum budget of 64 and a length factor of 2, this gives 2 * ceil(15.6)
    // = 32 frames.
    return parameters.lengthFactor * std::ceil(static_cast<double>(pages) / parameters.minimumBudget);
}

}  // namespace

std::uint32_t VirtualShadowConstructionBudget(const VirtualShadowKeyframeParameters& parameters, double speed,
                                              std::uint32_t residentPages) {
    const double pages = static_cast<double>(std::max(residentPages, 1u));
    // Faster light asks for more pages per frame: speed 0.5, 100 pages, rate factor 0.5 and
    // divisor 0.125 give 200 before clamping. A NaN ends up at the minimum budget.
    const double budget = std::ceil(speed * pages * parameters.rateFactor / parameters.speedDivisor);
    // Clamped in double so that a huge or non-finite speed cannot overflow the conversion.
    const double clamped = std::clamp(std::isnan(budget) ? 0.0 : budget, static_cast<double>(parameters.minimumBudget),
                                      static_cast<double>(parameters.maximumBudget));
    return static_cast<std::uint32_t>(clamped);
}

double VirtualShadowKeyframes::AngleDegrees(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const double ax = a[0], ay = a[1], az = a[2];
    const double bx = b[0], by = b[1], bz = b[2];
    const double cx = ay * bz - az * by;
    const double cy = az * bx - ax * bz;
    const double cz = ax * by - ay * bx;
    const double cross = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double dot = ax * bx + ay * by + az * bz;
    // Both arguments scale with the two lengths, so the inputs need not be normalised. atan2 also
    // stays accurate at the tiny angles between successive frames, where an arc cosine of the dot
    // product loses precision.
    return std::atan2(cross, dot) * 180.0 / std::numbers::pi;
}

void VirtualShadowKeyframes::Reset() {
    *this = VirtualShadowKeyframes(parameters_);
}

float VirtualShadowKeyframes::Weight() const {
    // Without an older layout the displayed one counts fully, which also avoids dividing by zero.
    // Otherwise its share grows with each Begin: progress 2 of 8 gives 0.25.
    if (older_ < 0 || blendLength_ == 0) {
        return 1.0f;
    }
    return static_cast<float>(blendProgress_) / static_cast<float>(blendLength_);
}

void VirtualShadowKeyframes::ReturnSlots() {
    result_.displayed = displayed_;
    result_.older = older_;
    result_.construction = construction_;
    result_.weight = Weight();
}

// Returns the lowest of slots 0 to 2 that is neither displayed nor older. It ignores
// construction_, so it may only be called when nothing is being built.
std::int32_t VirtualShadowKeyframes::FreeSlot() const {
    if (displayed_ == 0) {
        return older_ == 1 ? 2 : 1;
    }
    if (older_ == 0) {
        return displayed_ == 1 ? 2 : 1;
    }
    return 0;
}

const VirtualShadowKeyframeResult& VirtualShadowKeyframes::Begin(const std::array<float, 3>& direction,
                                                                 std::uint64_t lightingKey, std::uint64_t settingsKey,
                                                                 std::uint32_t residentPages) {
    result_.cut = false;
    result_.rotation = false;
    result_.started = false;
    result_.unbounded = false;
    result_.budget = 0;
    result_.age = 0;

    double step = 0.0;
    if (previousValid_) {
        step = AngleDegrees(previousDirection_, direction);
        // Smoothed degrees per call: a speed of 0.4 and a step of 0.8 give 0.5. The first step
        // after a cut is taken whole.
        speed_ = speedValid_ ? 0.25 * step + 0.75 * speed_ : step;
        speedValid_ = true;
    }
    previousDirection_ = direction;
    previousValid_ = true;

    bool cut =
        displayed_ < 0 || lightingKey != lightingKey_ || settingsKey != settingsKey_ || step > parameters_.cutAngle;
    if (!cut && !parameters_.keyframeMode) {
        // Outside keyframe mode no layout is built in the background, so drift from the displayed
        // direction is answered by a cut. The index is valid because a negative displayed_ has
        // already set `cut`.
        cut = AngleDegrees(slotDirections_[displayed_], direction) >= parameters_.driftThreshold;
    }
    if (cut) {
        // A cut drops any blend and any unfinished construction. Clearing the speed keeps the jump
        // itself out of later budgets.
        lightingKey_ = lightingKey;
        settingsKey_ = settingsKey;
        displayed_ = 0;
        slotDirections_[0] = direction;
        older_ = -1;
        construction_ = -1;
        blendProgress_ = 0;
        blendLength_ = 0;
        speed_ = 0.0;
        speedValid_ = false;
        result_.cut = true;
        ReturnSlots();
        return result_;
    }

    lightingKey_ = lightingKey;
    settingsKey_ = settingsKey;
    if (older_ >= 0 && ++blendProgress_ >= blendLength_) {
        older_ = -1;
    }

    if (parameters_.keyframeMode && construction_ < 0 &&
        AngleDegrees(slotDirections_[displayed_], direction) >= parameters_.constructionThreshold) {
        construction_ = FreeSlot();
        // The slot keeps this direction while its pages are drawn, even as the light moves on.
        slotDirections_[construction_] = direction;
        constructionAge_ = 0;
        measuredLength_ = 0;
        result_.started = true;
    }

    if (construction_ >= 0) {
        const std::uint32_t pages = std::max(residentPages, 1u);
        result_.budget = VirtualShadowConstructionBudget(parameters_, speed_, pages);
        ++constructionAge_;
        const double allowance = ConstructionAllowance(parameters_, pages);
        // The first age that exceeds the allowance: 32 gives 33. The clamp keeps the conversion in
        // range.
        expectedLength_ = static_cast<std::uint32_t>(std::clamp(allowance, 0.0, 1e9)) + 1;
        // The limit is lifted only when no blend is running, since a finished layout could not
        // rotate in before the blend ends anyway.
        if (older_ < 0 && static_cast<double>(constructionAge_) > allowance) {
            result_.budget = kVirtualShadowUnboundedBudget;
            result_.unbounded = true;
        }
        result_.age = constructionAge_;
    }
    ReturnSlots();
    return result_;
}

const VirtualShadowKeyframeResult& VirtualShadowKeyframes::EndConstruction(std::uint32_t pendingPages) {
    if (construction_ < 0) {
        return result_;
    }
    if (pendingPages > 0) {
        ReturnSlots();
        return result_;
    }
    // Recorded once, on the first call with nothing pending, so time spent waiting for a blend
    // does not count. Finishing at age 40 with 33 expected records 33.
    if (measuredLength_ == 0) {
        measuredLength_ = constructionAge_;
        if (expectedLength_ != 0 && expectedLength_ < constructionAge_) {
            measuredLength_ = expectedLength_;
        }
    }
    if (older_ >= 0) {
        // The previous blend is still running: the finished layout waits for it, and a later call rotates.
        ReturnSlots();
        return result_;
    }
    const std::int32_t previous = displayed_;
    displayed_ = construction_;
    older_ = previous;
    construction_ = -1;
    blendProgress_ = 0;
    // The blend lasts in proportion to the build: a length of 33 and a rate factor of 0.5 give 17
    // frames. The minimum of 1 ensures that the older layout is released by a later Begin.
    blendLength_ = std::max(static_cast<std::uint32_t>(std::ceil(parameters_.rateFactor * measuredLength_)), 1u);
    result_.rotation = true;
    result_.displayed = displayed_;
    result_.older = older_;
    result_.construction = construction_;
    // The new layout starts at weight 0, so the picture does not jump on the frame of the
    // rotation.
    result_.weight = previous < 0 ? 1.0f : 0.0f;
    return result_;
}

}  // namespace Frelk::RendererDuomar
