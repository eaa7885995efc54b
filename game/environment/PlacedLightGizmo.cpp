/*
 * Turns the placed lights into coloured world-space lines: a figure showing each light's shape and
 * direction, plus long axes and rotation rings for the selected one. BuildPlacedLightGizmo first
 * counts the lines to reserve room, then gives each light a GizmoFrame, which holds its resolved
 * form and a basis, and passes it to DrawFigure. DrawOverlay runs last for the selected light.
 * Both append through Builder to the one line set that is returned. The two count functions mirror
 * the two draw functions, so a change to a figure must be made in both.
 */
#include "game/environment/PlacedLightGizmo.h"

#include <algorithm>
#include <cmath>

#include "game/environment/SceneEnvironmentResolution.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaPlacedLight;
using Frelk::RendererDuomar::PicaPlacedLightKind;
using Frelk::Wexor::WorldDebugLine;
using Frelk::Wexor::WorldDebugLineSet;
using Vec3 = std::array<float, 3>;
using Color = std::array<float, 4>;

// The axis colours double as ring colours: the yaw ring turns about Y and uses kAxisY, while the
// pitch and roll rings share a colour with their own axes.
constexpr Color kAxisX{1.0f, 0.3f, 0.3f, 1.0f};
constexpr Color kAxisY{0.35f, 1.0f, 0.35f, 1.0f};
constexpr Color kAxisZ{0.4f, 0.6f, 1.0f, 1.0f};
constexpr Color kPitch{1.0f, 0.6f, 0.15f, 1.0f};
constexpr Color kRoll{0.3f, 1.0f, 1.0f, 1.0f};
constexpr Color kBeam{1.0f, 1.0f, 0.6f, 1.0f};

constexpr float kPi = 3.14159265f;
constexpr float kAxisHalfLength = 20000.0f;  // the selected light's axes reach across any scene
constexpr Vec3 kUnitX{1.0f, 0.0f, 0.0f};
constexpr Vec3 kUnitY{0.0f, 1.0f, 0.0f};
constexpr Vec3 kUnitZ{0.0f, 0.0f, 1.0f};

Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Scale(const Vec3& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Length(const Vec3& a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

Vec3 NormalizedOr(const Vec3& a, const Vec3& fallback) {
    // A near-zero vector has no usable direction, and dividing by its length would give huge or
    // infinite components. The fallback is returned as it is, so it must already have unit length.
    const float length = Length(a);
    return length > 0.000001f ? Scale(a, 1.0f / length) : fallback;
}

// The world axis least parallel to d among Y and X, from which perpendiculars are built.
Vec3 ReferenceAxis(const Vec3& d) {
    // For a unit d, once |d.y| reaches 0.9 the X component is at most about 0.44, so the cross
    // product in PerpendicularOf stays well away from zero. For d = (0, -1, 0) the reference is X
    // and the perpendicular comes out as (0, 0, 1).
    return std::fabs(d[1]) < 0.9f ? kUnitY : kUnitX;
}

Vec3 PerpendicularOf(const Vec3& d) {
    return NormalizedOr(Cross(d, ReferenceAxis(d)), kUnitX);
}

Color Faded(Color color, float factor) {
    color[3] *= factor;
    return color;
}

// cos and sin of k pi/32, k = 0..64, computed once: every circle and ring of every frame uses the same
// 65 angles.
struct CircleAngles {
    std::array<float, 65> cos{};
    std::array<float, 65> sin{};
};

const CircleAngles& Angles() {
    // A function-local static is filled on the first call only, and the language makes that
    // initialization thread-safe.
    static const CircleAngles angles = [] {
        constexpr float kStep = kPi / 32.0f;
        CircleAngles table;
        // The 65th entry, at a full turn, lets Circle close its loop without wrapping the index.
        for (std::size_t k = 0; k < table.cos.size(); ++k) {
            const float theta = static_cast<float>(k) * kStep;
            table.cos[k] = std::cos(theta);
            table.sin[k] = std::sin(theta);
        }
        return table;
    }();
    return angles;
}

class Builder {
public:
    explicit Builder(WorldDebugLineSet& set) : set_(set) {}

    void Line(const Vec3& from, const Vec3& to, const Color& color) { set_.lines.push_back({from, to, color}); }

    // Sixty-four segments around center; u and v span the plane and are taken as given.
    void Circle(const Vec3& center, const Vec3& u, const Vec3& v, float radius, const Color& color) {
        const CircleAngles& angles = Angles();
        // This is the point at angle 0, so the loop starts at k = 1 and draws exactly 64 lines.
        // The result is a true circle only if u and v are perpendicular unit vectors; otherwise it
        // is skewed or stretched.
        Vec3 previous = Add(center, Scale(u, radius));
        for (std::size_t k = 1; k <= 64; ++k) {
            const Vec3 next = Add(Add(center, Scale(u, radius * angles.cos[k])), Scale(v, radius * angles.sin[k]));
            Line(previous, next, color);
            previous = next;
        }
    }

    // The shaft, then four head lines from the tip; direction is taken as given.
    void Arrow(const Vec3& origin, const Vec3& direction, float length, float head, const Color& color) {
        const Vec3 tip = Add(origin, Scale(direction, length));
        Line(origin, tip, color);
        // With a unit direction, u and v are perpendicular unit vectors, so the four head lines
        // spread evenly around the shaft. For length 2.5 and head 0.5 the head starts 2.0 along
        // the shaft and its ends lie 0.2 to the side.
        const Vec3 u = PerpendicularOf(direction);
        const Vec3 v = Cross(direction, u);
        const Vec3 base = Sub(tip, Scale(direction, head));
        const float w = 0.4f * head;
        Line(tip, Add(base, Scale(u, w)), color);
        Line(tip, Sub(base, Scale(u, w)), color);
        Line(tip, Add(base, Scale(v, w)), color);
        Line(tip, Sub(base, Scale(v, w)), color);
    }

    void Axis(const Vec3& center, const Vec3& direction, const Color& color) {
        Line(Sub(center, Scale(direction, kAxisHalfLength)), Add(center, Scale(direction, kAxisHalfLength)), color);
    }

private:
    // Held by reference, so the set must outlive the builder.
    WorldDebugLineSet& set_;
};

// What one light's figure and overlay are drawn from.
struct GizmoFrame {
    PicaPlacedLight resolved;
    Vec3 p;
    float handleScale;
    Vec3 a;  // emission axis
    Vec3 u;  // perpendicular to a
    Vec3 w;  // width axis
    Vec3 v;  // a x w
};

GizmoFrame FrameOf(const PlacedLight& light, const Vec3& eye) {
    GizmoFrame frame;
    frame.resolved = ResolvePlacedLight(light, light.id);
    frame.p = frame.resolved.positionWorld;
    // Growing with distance from the eye keeps the handles at about the same size on screen. At
    // distance 100 the scale is 8; at 12.5 or nearer it stays at 1, so a figure does not shrink to
    // nothing when the eye is at the light.
    frame.handleScale = std::max(1.0f, 0.08f * Length(Sub(frame.p, eye)));
    // A light without a usable emission axis is drawn pointing straight down.
    frame.a = NormalizedOr(frame.resolved.emissionAxisWorld, {0.0f, -1.0f, 0.0f});
    frame.u = PerpendicularOf(frame.a);
    frame.w = NormalizedOr(frame.resolved.widthAxisWorld, frame.u);
    // Has unit length only when the width axis is perpendicular to a. The basis is not corrected
    // here, so a slanted width axis would flatten the circles and rectangles drawn on (w, v).
    frame.v = Cross(frame.a, frame.w);
    return frame;
}

// The brightest component becomes 1, so the figure shows the hue whatever the intensity; black is white.
Color LightColor(const PlacedLight& light, float alpha) {
    // The 0.001 floor keeps the divisor above zero and also marks black: if no component exceeds
    // it, m equals the floor and white is returned. A colour of (2, 1, 0.5) gives m = 2 and
    // becomes (1, 0.5, 0.25).
    const float m = std::max({light.color[0], light.color[1], light.color[2], 0.001f});
    if (m > 0.001f) {
        return {light.color[0] / m, light.color[1] / m, light.color[2] / m, alpha};
    }
    return {1.0f, 1.0f, 1.0f, alpha};
}

// A circle of the cone at distance g along every ray from the apex, on the basis (w, v).
void ConeCircle(Builder& builder, const GizmoFrame& f, float g, float cosHalfAngle, const Color& color,
                bool raysToApex) {
    // Rounding can push a cosine slightly past 1, where acos returns NaN, hence the clamp.
    const float half = std::acos(std::clamp(cosHalfAngle, -1.0f, 1.0f));
    // The circle's points lie g from the apex, not its centre. With g = 10 and a cosine of 0.5 the
    // half angle is 60 degrees, so the centre is 5 along the axis and the radius is about 8.66.
    const Vec3 center = Add(f.p, Scale(f.a, g * std::cos(half)));
    const float radius = g * std::sin(half);
    builder.Circle(center, f.w, f.v, radius, color);
    if (!raysToApex) {
        return;
    }
    for (int j = 0; j < 8; ++j) {
        const float phi = static_cast<float>(j) * (2.0f * kPi / 8.0f);
        builder.Line(f.p, Add(Add(center, Scale(f.w, radius * std::cos(phi))), Scale(f.v, radius * std::sin(phi))),
                     color);
    }
}

void DrawFigure(Builder& builder, const GizmoFrame& f, const Color& color) {
    const float s = f.handleScale;
    const PicaPlacedLight& r = f.resolved;
    // A sun is drawn as five parallel arrows, one in the middle and four fainter ones around it,
    // sized by handleScale alone. It returns before the centre cross and the reach are used.
    if (r.kind == PicaPlacedLightKind::Sun) {
        builder.Arrow(f.p, f.a, 2.5f * s, 0.5f * s, color);
        const Color side = Faded(color, 0.7f);
        for (const Vec3& offset : {f.w, Scale(f.w, -1.0f), f.v, Scale(f.v, -1.0f)}) {
            builder.Arrow(Add(f.p, Scale(offset, 0.6f * s)), f.a, 2.5f * s, 0.4f * s, side);
        }
        return;
    }
    for (const Vec3& e : {kUnitX, kUnitY, kUnitZ}) {
        builder.Line(Sub(f.p, Scale(e, 0.3f * s)), Add(f.p, Scale(e, 0.3f * s)), color);
    }
    // A light with little or no reach still gets a figure of radius or length 1.
    const float g = std::max(1.0f, r.reach);
    const auto facingArrows = [&] {
        const Color faded = Faded(color, 0.7f);
        builder.Arrow(f.p, f.a, g, 0.5f * s, faded);
        if (r.twoSided) {
            builder.Arrow(f.p, Scale(f.a, -1.0f), g, 0.5f * s, faded);
        }
    };
    switch (r.kind) {
        case PicaPlacedLightKind::Omni:
        case PicaPlacedLightKind::Point:
            builder.Circle(f.p, kUnitX, kUnitY, g, color);
            builder.Circle(f.p, kUnitY, kUnitZ, g, color);
            builder.Circle(f.p, kUnitX, kUnitZ, g, color);
            break;
        case PicaPlacedLightKind::Spot:
            ConeCircle(builder, f, g, r.cosBeamHalfAngle, color, true);
            // A larger cosine means a narrower cone, so the core is drawn only when it is clearly
            // inside the beam. With a beam of 60 degrees (0.5) and a core of 30 degrees (0.866)
            // both circles appear; when the two are equal, the second would just cover the first.
            // FigureLineCount repeats this test and must keep the same margin.
            if (r.cosCoreHalfAngle > r.cosBeamHalfAngle + 0.0001f) {
                ConeCircle(builder, f, g, r.cosCoreHalfAngle, Faded(color, 0.5f), false);
            }
            break;
        case PicaPlacedLightKind::Rectangle: {
            const float hx = r.halfExtents[0];
            const float hy = r.halfExtents[1];
            // The corners run round the edge as (-w, -v), (+w, -v), (+w, +v) and (-w, +v). Joining
            // neighbours therefore gives the four sides, and k1-k3 and k2-k4 are the diagonals.
            const Vec3 k1 = Sub(Sub(f.p, Scale(f.w, hx)), Scale(f.v, hy));
            const Vec3 k2 = Sub(Add(f.p, Scale(f.w, hx)), Scale(f.v, hy));
            const Vec3 k3 = Add(Add(f.p, Scale(f.w, hx)), Scale(f.v, hy));
            const Vec3 k4 = Add(Sub(f.p, Scale(f.w, hx)), Scale(f.v, hy));
            builder.Line(k1, k2, color);
            builder.Line(k2, k3, color);
            builder.Line(k3, k4, color);
            builder.Line(k4, k1, color);
            const Color diagonal = Faded(color, 0.4f);
            builder.Line(k1, k3, diagonal);
            builder.Line(k2, k4, diagonal);
            facingArrows();
            break;
        }
        case PicaPlacedLightKind::Disc:
            // The first half extent is the disc's radius; the second is not used.
            builder.Circle(f.p, f.w, f.v, r.halfExtents[0], color);
            facingArrows();
            break;
        case PicaPlacedLightKind::Sun:
            break;
    }
}

// The lines DrawFigure and DrawOverlay append.
std::size_t FigureLineCount(const PicaPlacedLight& r) {
    // An arrow is 5 lines, a circle 64 and the centre cross 3. A sun is thus 5 arrows, or 25
    // lines, and a one-sided disc is 3 + 64 + 5 = 72.
    switch (r.kind) {
        case PicaPlacedLightKind::Sun:
            return 25;
        case PicaPlacedLightKind::Omni:
        case PicaPlacedLightKind::Point:
            return 3 + 192;
        case PicaPlacedLightKind::Spot:
            return 3 + 64 + 8 + (r.cosCoreHalfAngle > r.cosBeamHalfAngle + 0.0001f ? 64 : 0);
        case PicaPlacedLightKind::Rectangle:
            return 3 + 6 + (r.twoSided ? 10 : 5);
        case PicaPlacedLightKind::Disc:
            return 3 + 64 + (r.twoSided ? 10 : 5);
    }
    return 0;
}

// The terms follow the order in DrawOverlay. A spot has three axes, the yaw ring, the pitch axis,
// the pitch ring and the beam line: 133 lines.
std::size_t OverlayLineCount(PlacedLightType type) {
    switch (type) {
        case PlacedLightType::Point:
        case PlacedLightType::Omni:
            return 3;
        case PlacedLightType::Spot:
            return 3 + 64 + 1 + 64 + 1;
        case PlacedLightType::Surface:
            return 3 + 64 + 1 + 64 + 1 + 64;
        case PlacedLightType::Sun:
            return 1 + 64 + 1 + 64 + 1;
    }
    return 0;
}

// The selected light's axes and rings; the profile type decides, not the resolved kind.
void DrawOverlay(Builder& builder, const PlacedLight& light, const GizmoFrame& f) {
    const float s = f.handleScale;
    // A sun gets only the vertical world axis, the others all three. Point and omni lights stop
    // there, since they have no direction to turn.
    if (light.type == PlacedLightType::Sun) {
        builder.Axis(f.p, kUnitY, kAxisY);
    } else {
        builder.Axis(f.p, kUnitX, kAxisX);
        builder.Axis(f.p, kUnitY, kAxisY);
        builder.Axis(f.p, kUnitZ, kAxisZ);
        if (light.type == PlacedLightType::Point || light.type == PlacedLightType::Omni) {
            return;
        }
    }
    const float yaw = SceneEnvironmentRadians(light.rotation[0]);
    builder.Circle(f.p, kUnitX, kUnitZ, s, kAxisY);
    // The pitch axis turns with the yaw. At yaw 0 it is +X and b is -Z; at a quarter turn it is -Z
    // and b is -X. The two stay perpendicular, so the ring on b and Y circles the pitch axis.
    builder.Axis(f.p, {std::cos(yaw), 0.0f, -std::sin(yaw)}, kPitch);
    const Vec3 b = NormalizedOr({-std::sin(yaw), 0.0f, -std::cos(yaw)}, kUnitX);
    builder.Circle(f.p, b, kUnitY, s, kPitch);
    if (light.type == PlacedLightType::Surface) {
        builder.Axis(f.p, f.a, kRoll);
        // The roll ring lies in the plane across the emission axis, and its factor of 1.2 keeps it
        // from overlapping the yaw and pitch rings of radius s.
        const Vec3 e1 = NormalizedOr(f.resolved.widthAxisWorld, PerpendicularOf(f.a));
        builder.Circle(f.p, e1, Cross(f.a, e1), 1.2f * s, kRoll);
    } else {
        // Drawn one way only, from the light along its emission, unlike the axes, which run both
        // ways.
        builder.Line(f.p, Add(f.p, Scale(f.a, kAxisHalfLength)), kBeam);
    }
}

}  // namespace

WorldDebugLineSet BuildPlacedLightGizmo(const std::vector<PlacedLight>& lights, std::uint32_t selectedId,
                                        const std::array<float, 3>& eye) {
    WorldDebugLineSet set;
    set.width = 2.0f;
    set.hidden_opacity = 0.35f;
    // Must come before lights.front() below, which is undefined on an empty vector.
    if (lights.empty()) {
        return set;
    }
    const bool selectionExists =
        std::any_of(lights.begin(), lights.end(), [&](const PlacedLight& light) { return light.id == selectedId; });
    // An unknown id selects the first light, so a non-empty list always has one highlighted.
    const std::uint32_t selected = selectionExists ? selectedId : lights.front().id;

    // A first pass counts the lines, so the set is allocated once and nothing else is.
    std::size_t lineCount = 0;
    const PlacedLight* selectedLight = nullptr;
    for (const PlacedLight& light : lights) {
        lineCount += FigureLineCount(ResolvePlacedLight(light, light.id));
        if (light.id == selected) {
            // If several lights share the id, the last one gets the overlay, though all of them
            // are drawn at full opacity.
            selectedLight = &light;
        }
    }
    if (selectedLight != nullptr) {
        lineCount += OverlayLineCount(selectedLight->type);
    }
    // For a point light and a selected spot with a narrower core this is 195 + 139 + 133 = 467.
    // Too low a count would not lose lines, only make the vector grow while drawing.
    set.lines.reserve(lineCount);

    Builder builder(set);
    for (const PlacedLight& light : lights) {
        // Selection outranks visibility: a selected light is fully opaque even when it is switched
        // off, and the others get 0.55 or, if not visible, 0.3.
        const float alpha = light.id == selected ? 1.0f : (light.visible ? 0.55f : 0.3f);
        DrawFigure(builder, FrameOf(light, eye), LightColor(light, alpha));
    }
    if (selectedLight != nullptr) {
        DrawOverlay(builder, *selectedLight, FrameOf(*selectedLight, eye));
    }
    return set;
}

}  // namespace WexorNativeGame
