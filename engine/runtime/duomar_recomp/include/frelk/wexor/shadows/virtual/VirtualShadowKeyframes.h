#pragma once
// Up to three light-space layouts of one directional shadow target: the displayed one, an older one being
// faded out, and one under construction for the light's new direction. A slowly turning light then draws
// a limited number of pages per frame instead of every page; when a construction has no pages left it is
// displayed and the previous layout blends out over a time proportional to how long it took. Jumps of the
// light, a new lighting context or changed settings cut straight to one fresh layout. Without keyframe
// mode (the device cannot hold three layouts side by side) any drift of 0.25 degrees re-renders the one
// layout. Pure state, driven once per execution by the directional shadow pass: Begin before any layout is
// prepared, EndConstruction after the construction layout was drawn.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

struct VirtualShadowKeyframeParameters {
    bool keyframeMode = false;             // constructions allowed
    double driftThreshold = 0.25;          // degrees: without keyframe mode, cut past this drift
    double constructionThreshold = 0.002;  // degrees: with keyframe mode, start a construction past this
    double speedDivisor = 0.5;
    double cutAngle = 8.0;             // degrees moved in one frame that cut
    std::uint32_t minimumBudget = 16;  // pages; also the page rate of the expected construction length
    std::uint32_t maximumBudget = 64;  // pages
    double rateFactor = 1.25;
    double lengthFactor = 2.0;
};

inline constexpr std::uint32_t kVirtualShadowUnboundedBudget = 0xFFFFFFFFu;

// What the last Begin or EndConstruction decided; slots are 0..2, -1 for none.
struct VirtualShadowKeyframeResult {
    bool cut = false;       // the keyframes were reset by this Begin
    bool rotation = false;  // a construction became the displayed layout in this EndConstruction
    bool started = false;   // a construction started in this Begin
    std::int32_t displayed = -1;
    std::int32_t older = -1;  // being faded out
    std::int32_t construction = -1;
    std::uint32_t budget = 0;  // pages the construction may draw this frame; kVirtualShadowUnboundedBudget
    std::uint32_t age = 0;     // frames since the construction started
    bool unbounded = false;    // the construction took longer than expected and may draw everything
    float weight = 1.0f;       // blend weight of the displayed layout (1: the older one is not visible)
};

class VirtualShadowKeyframes {
public:
    VirtualShadowKeyframes() = default;
    explicit VirtualShadowKeyframes(const VirtualShadowKeyframeParameters& parameters) : parameters_(parameters) {}

    // `lightingKey` identifies the scene's directional lights (0 without), `settingsKey` the layout's
    // resolution and distance; `residentPages` is the displayed layout's resident page count.
    const VirtualShadowKeyframeResult& Begin(const std::array<float, 3>& direction, std::uint64_t lightingKey,
                                             std::uint64_t settingsKey, std::uint32_t residentPages);
    // `pendingPages` are the construction's pages still to draw after this frame.
    const VirtualShadowKeyframeResult& EndConstruction(std::uint32_t pendingPages);
    // Back to the state of a fresh history: the next Begin cuts.
    void Reset();

    // The angle between two directions of any length, in degrees, computed in double precision.
    static double AngleDegrees(const std::array<float, 3>& a, const std::array<float, 3>& b);

    // The direction each layout slot is built for.
    const std::array<std::array<float, 3>, 3>& SlotDirections() const { return slotDirections_; }
    const VirtualShadowKeyframeParameters& Parameters() const { return parameters_; }
    const VirtualShadowKeyframeResult& LastResult() const { return result_; }
    std::uint32_t ExpectedConstructionLength() const { return expectedLength_; }
    std::uint32_t MeasuredConstructionLength() const { return measuredLength_; }
    std::uint32_t BlendLength() const { return blendLength_; }

private:
    float Weight() const;
    void ReturnSlots();
    std::int32_t FreeSlot() const;

    VirtualShadowKeyframeParameters parameters_;
    std::array<std::array<float, 3>, 3> slotDirections_{};
    std::int32_t displayed_ = -1;
    std::int32_t older_ = -1;
    std::int32_t construction_ = -1;
    std::uint64_t lightingKey_ = 0;
    std::uint64_t settingsKey_ = 0;
    std::uint32_t blendProgress_ = 0;
    std::uint32_t blendLength_ = 0;
    double speed_ = 0.0;  // smoothed angular speed, degrees per frame
    bool speedValid_ = false;
    std::array<float, 3> previousDirection_{};
    bool previousValid_ = false;
    std::uint32_t constructionAge_ = 0;
    std::uint32_t measuredLength_ = 0;
    std::uint32_t expectedLength_ = 0;
    VirtualShadowKeyframeResult result_;
};

// Pages a construction may draw in one frame at that angular speed (degrees per frame) over that many
// resident pages (0 counts as 1): proportional to both, clamped to the parameters' budget range.
std::uint32_t VirtualShadowConstructionBudget(const VirtualShadowKeyframeParameters& parameters, double speed,
                                              std::uint32_t residentPages);

}  // namespace Frelk::RendererDuomar
