// The fire emitters of the listed actor kinds: one table from kind to handler, shared by the kind test and
// the capture, so that no kind is listed twice. Every guest offset is summed in 64 bits; a sum past the
// 32-bit guest space fails its read instead of wrapping into low memory.
#include "game/environment/probe/NativeFireEmitters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "game/environment/probe/NativeLightGuestReads.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaScenePointLight;
using probe::ReadByte;
using probe::ReadFloat;
using probe::ReadS16;
using probe::ReadU16;
using probe::ReadU32;
using wexor::recomp::a32::MemoryBus;
using Vec3 = std::array<float, 3>;

// Full-strength colours. Add multiplies them by an intensity capped at 1, so a listed light is
// never brighter than its constant.
constexpr Vec3 kFire{1.0f, 0.6f, 0.25f};
constexpr Vec3 kBlueFire{0.35f, 0.7f, 1.0f};
constexpr Vec3 kWarpCrystal{0.5f, 0.8f, 1.0f};
constexpr Vec3 kLightRing{0.6f, 0.9f, 1.0f};

// The same offset ReadCommon reads the position from, so the low half of an identity is the guest
// address of the actor's position.
constexpr std::uint32_t kIdentityOffset = 0x28;

// Reads of one actor's fields.
struct Reader {
    MemoryBus& bus;
    std::uint32_t actor;

    // Actor 0xFFFFFFF0 with offset 0x28 gives 0x100000018 here, where a 32-bit sum would give
    // 0x18.
    std::uint64_t At(std::uint64_t offset) const { return std::uint64_t{actor} + offset; }
    bool V(std::uint64_t offset, Vec3& out) const { return probe::ReadPosition(bus, At(offset), out); }
    bool U8(std::uint64_t offset, std::uint8_t& out) const { return ReadByte(bus, At(offset), &out); }
    bool U16(std::uint64_t offset, std::uint16_t& out) const { return ReadU16(bus, At(offset), &out); }
    bool S16(std::uint64_t offset, std::int16_t& out) const { return ReadS16(bus, At(offset), &out); }
    bool U32(std::uint64_t offset, std::uint32_t& out) const { return ReadU32(bus, At(offset), &out); }
    bool F32(std::uint64_t offset, float& out) const { return ReadFloat(bus, At(offset), &out); }
    // A failed read counts as zero, so a gate built on this closes when the field cannot be read.
    // Equals32 treats a failed read as a mismatch in the same way.
    bool Nonzero32(std::uint64_t offset) const {
        std::uint32_t value = 0;
        return U32(offset, value) && value != 0;
    }
    bool Equals32(std::uint64_t offset, std::uint32_t expected) const {
        std::uint32_t value = 0;
        return U32(offset, value) && value == expected;
    }
};

// The candidates of one actor, identified by the actor and the emitter's index.
struct Emitter {
    // The caller's list; emitters are appended to it and its existing entries stay.
    std::vector<PicaScenePointLight>& out;
    std::uint32_t actor;

    // The index fills the upper 32 bits: index 1 of actor 0x08001000 gives 0x0000000108001028. An
    // emitter must keep its index when a sibling is skipped, or its identity would pass to another
    // flame.
    std::uint64_t Id(std::uint32_t index) const {
        return (std::uint64_t{index} << 32) | (std::uint64_t{actor} + kIdentityOffset);
    }
    // Stores the light without checks. A caller that does not come through Add must test the
    // position for non-finite values itself, as Kind68 does.
    void Append(std::uint32_t index, const Vec3& position, float radius, const Vec3& colour) const {
        PicaScenePointLight light;
        light.sourceIdentity = Id(index);
        light.positionWorld = position;
        light.color = colour;
        light.radius = radius;
        light.group = 2;
        light.flag = true;
        out.push_back(light);
    }
    void Add(std::uint32_t index, const Vec3& position, float radius, float intensity, const Vec3& colour) const {
        // The negated comparisons also reject NaN, and one non-finite term makes the whole sum
        // non-finite. The cap comes after this test, so an infinite intensity drops the light
        // instead of becoming 1, while 2.5 is accepted and lit at 1. Handlers rely on this to
        // discard faded-out flames.
        if (!(radius > 0.0f) || !(intensity > 0.0f) ||
            !std::isfinite(radius + intensity + position[0] + position[1] + position[2])) {
            return;
        }
        intensity = std::min(intensity, 1.0f);
        Append(index, position, radius, {colour[0] * intensity, colour[1] * intensity, colour[2] * intensity});
    }
};

// The fields every kind reads.
struct Common {
    Vec3 p{};      // position
    Vec3 scale{};  // sx, sy, sz
    float offset = 0.0f;
    Vec3 origin{};  // the position raised by sy times the vertical offset
};

// Gives nothing when a read fails or the word at 0x140 is zero, and the actor then emits no light
// whatever its kind. With y 100, sy 0.01 and a vertical offset of 1500, the origin lies at y 115.
std::optional<Common> ReadCommon(const Reader& r) {
    Common c;
    if (!r.V(0x28, c.p) || !r.V(0x54, c.scale) || !r.F32(0xC4, c.offset) || !r.Nonzero32(0x140)) {
        return std::nullopt;
    }
    c.origin = {c.p[0], c.p[1] + c.scale[1] * c.offset, c.p[2]};
    return c;
}

// A full turn is 65536 units, so 0x4000 becomes pi/2. The product is formed in double and narrowed
// once at the end.
float AngleRadians(std::int32_t units) {
    return static_cast<float>(static_cast<double>(units) * 2.0 * std::numbers::pi / 65536.0);
}

// Keeps an angle sum within one signed turn: yaw -30000 less 6000 is -36000, which wraps to 29536,
// the same direction.
std::int16_t Wrap16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

// Floor division and modulo, so negative lengths round towards minus infinity.
std::int32_t FloorDiv(std::int32_t a, std::int32_t b) {
    // C++ division truncates towards zero, so -1 / 2 gives 0 with remainder -1; the signs differ
    // and the quotient is lowered to -1. The divisor must not be zero.
    std::int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}
// For a positive divisor the result stays in 0..b-1: FloorMod(-1, 9) is -1 + 9 = 8, where the %
// operator would give -1.
std::int32_t FloorMod(std::int32_t a, std::int32_t b) {
    return a - FloorDiv(a, b) * b;
}

// Borrows the reader, emitter and common fields from the stack of CaptureNativeFireEmitters, so a
// handler must not keep it past its call.
struct Context {
    const Reader& r;
    const Emitter& e;
    const Common& c;
    std::uint32_t base;
    std::uint16_t params;
};

using Handler = void (*)(const Context&);

// One light whose brightness follows the counter t: it ramps up over low counts, holds, and falls
// off above a limit. The charge is a gate and does not scale the light.
void Kind0(const Context& x) {
    std::uint8_t state = 0;
    std::int16_t t = 0;
    float charge = 0.0f;
    Vec3 position{};
    if (!x.r.U8(0x1A9, state) || state != 6 || !x.r.S16(0x2248, t) || t < 1 || !x.r.F32(0x2244, charge) ||
        !(charge > 0.0f) || !x.r.V(0x22A8, position)) {
        return;
    }
    // Stays 1 when either read fails or the value is not positive, so the divisions by it below
    // are never by zero.
    std::int32_t rate = 1;
    std::uint32_t object = 0;
    std::int16_t value = 0;
    if (ReadU32(x.r.bus, 0x51B2F4, &object) && ReadS16(x.r.bus, std::uint64_t{object} + 0x110, &value) && value > 0) {
        rate = value;
    }
    const auto rounded = [rate](double numerator) { return static_cast<std::int32_t>(numerator / rate + 0.5); };
    const std::int32_t a = rounded(600.0);
    float e = 1.0f;
    // With rate 3 the limits are a = 200, d = 10 and d2 = 20. A count of 205 gives (200 - 205 +
    // 10) / 10 = 0.5, and 10 gives 10 / 20 = 0.5. From 210 up the result is zero or negative; the
    // clamp makes it 0 and Add drops the light.
    if (a < t) {
        const std::int32_t d = rounded(30.0);
        e = static_cast<float>(a - t + d) / static_cast<float>(std::max(d, 1));
    } else {
        const std::int32_t d2 = rounded(60.0);
        if (t < d2) {
            e = static_cast<float>(t) / static_cast<float>(std::max(d2, 1));
        }
    }
    x.e.Add(0, position, 250.0f, 0.6f * std::clamp(e, 0.0f, 1.0f), kFire);
}

void Kind12(const Context& x) {
    // A vertical scale of 0.1 is a full flame. At 0.025, g is 0.25: the light sits 10 above the
    // origin with radius 500 and intensity 0.25. The root makes the reach shrink more slowly than
    // the brightness.
    const float g = std::clamp(x.c.scale[1] / 0.1f, 0.0f, 1.0f);
    x.e.Add(0, {x.c.p[0], x.c.origin[1] + 40.0f * g, x.c.p[2]}, 1000.0f * std::sqrt(g), g, kFire);
}

void Kind18(const Context& x) {
    float f = 0.0f;
    std::int16_t angle = 0;
    // Both comparisons must match and f must lie in 29..43. Outside that span there is no light,
    // so it starts and ends abruptly instead of fading to zero.
    if (!x.r.Equals32(0x97C, 0x3DC074) || !x.r.Equals32(0x978, 3) || !x.r.F32(0x1E0, f) || !(f >= 29.0f) ||
        !(f <= 43.0f) || !x.r.S16(0x36, angle)) {
        return;
    }
    const float a = AngleRadians(angle);
    // Truncation dims the light in whole steps: f = 36.5 gives step 7 and intensity 185 / 255, and
    // the last step, 14, still leaves 115 / 255.
    const float step = std::trunc(f - 29.0f);  // 0..14
    x.e.Add(0, {x.c.p[0] + 70.0f * std::sin(a), x.c.p[1] + 22.0f, x.c.p[2] + 70.0f * std::cos(a)}, 400.0f,
            (255.0f - 10.0f * step) / 255.0f, kFire);
}

void Kind19(const Context& x) {
    std::uint8_t lit = 0;
    std::uint32_t draw = 0;
    if (!x.r.U8(0x250, lit) || lit != 1 || !x.r.U32(0x140, draw)) {
        return;
    }
    // Actors with this value at 0x140 need a further nonzero byte, read relative to base and not
    // to the actor.
    if (draw == 0x2A3F04) {
        std::uint8_t enabled = 0;
        if (!ReadByte(x.r.bus, std::uint64_t{x.base} + 0x208F, &enabled) || enabled == 0) {
            return;
        }
    }
    // The origin is the fallback; the midpoint of the two stored points, raised by 5, replaces it
    // when both can be read and it lies close enough.
    Vec3 position = x.c.origin;
    Vec3 a{};
    Vec3 b{};
    if (x.r.V(0x1A4, a) && x.r.V(0x1B0, b)) {
        const Vec3 m{(a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f + 5.0f, (a[2] + b[2]) / 2.0f};
        float distance = 0.0f;
        for (std::size_t i = 0; i < 3; ++i) {
            distance += (m[i] - position[i]) * (m[i] - position[i]);
        }
        // The distance is squared, so the limit is 100 units. Stored points farther off are
        // ignored.
        if (distance < 10000.0f) {
            position = m;
        }
    }
    x.e.Add(0, position, 300.0f, 1.0f, kFire);
}

void Kind56(const Context& x) {
    float v = 0.0f;
    if (!x.r.F32(0x46C, v)) {
        return;
    }
    // At v = 0.3, g is 0.5, giving radius 250 and intensity 0.5. There is no upper limit here: v =
    // 0.9 gives radius 750, while Add holds the intensity at 1.
    const float g = std::max(v / 0.6f, 0.0f);
    x.e.Add(0, {x.c.p[0], (x.c.scale[1] - 0.013f) * 1000.0f + x.c.p[1] + 20.0f * g, x.c.p[2]}, 500.0f * g, g, kFire);
}

// Two lights on opposite sides of the actor, each at the weighted centre of four points along a
// curved arm. Points farther out weigh more and pull the centre outwards.
void Kind68(const Context& x) {
    std::int16_t yaw = 0;
    std::int16_t p = 0;
    if (!x.r.S16(0xBE, yaw) || !x.r.S16(0x1BC, p)) {
        return;
    }
    // p = 3 gives f = 0 and p = 0 gives f = 1, which moves the three points one whole step
    // outwards.
    const float f = (3.0f - static_cast<float>(p)) / 3.0f;
    const float a4 = AngleRadians(Wrap16(yaw - 6000));
    for (std::uint32_t index = 0; index < 2; ++index) {
        const float side = index == 0 ? 1.0f : -1.0f;
        Vec3 sum{};
        float weight = 0.0f;
        for (std::int32_t k = 1; k <= 3; ++k) {
            const float m = f + static_cast<float>(k);
            const float s = 0.7f * m + 0.5f;
            const float d = m * 10.0f * s + 20.0f;
            const float a = AngleRadians(Wrap16(yaw - 1500 * k));
            sum[0] += s * (x.c.p[0] + side * d * std::sin(a));
            sum[1] += s * (x.c.p[1] + 0.7f * m + 30.0f);
            sum[2] += s * (x.c.p[2] + side * d * std::cos(a));
            weight += s;
        }
        // The fixed fourth point is the loop's formula at k = 4 with f = 0: m = 4, s = 0.7 * 4 +
        // 0.5 = 3.3, d = 4 * 10 * 3.3 + 20 = 152, height 2.8 + 30 = 32.8 and turn 1500 * 4 = 6000.
        // Change the loop's constants and these must change too.
        sum[0] += 3.3f * (x.c.p[0] + side * 152.0f * std::sin(a4));
        sum[1] += 3.3f * (x.c.p[1] + 32.8f);
        sum[2] += 3.3f * (x.c.p[2] + side * 152.0f * std::cos(a4));
        weight += 3.3f;
        const Vec3 position{sum[0] / weight, sum[1] / weight, sum[2] / weight};
        // Append makes no checks, so the test Add would make is repeated here; 401 is the radius
        // 400 plus intensity 1.
        if (!std::isfinite(position[0] + position[1] + position[2] + 401.0f)) {
            return;
        }
        x.e.Append(index, position, 400.0f, kFire);
    }
}

void Kind69(const Context& x) {
    std::int16_t yaw = 0;
    std::int16_t q = 0;
    if (!x.r.S16(0xBE, yaw) || !x.r.S16(0x1C8, q)) {
        return;
    }
    const bool four = x.params != 0;
    const std::uint32_t jets = four ? 4 : 2;
    for (std::uint32_t i = 0; i < jets; ++i) {
        std::uint16_t length = 0;
        // Four jets have a length each, at 0x1C0 to 0x1C6; two jets share the one at 0x1C0. A
        // failed read skips one jet, and the others keep their index and so their identity.
        if (!x.r.U16(four ? 0x1C0 + 2 * i : 0x1C0, length)) {
            continue;
        }
        // Four jets stand a quarter turn apart; two stand an eighth of a turn to either side of
        // the yaw.
        const std::int32_t turn = four ? static_cast<std::int32_t>(i) * 0x4000 : (i == 0 ? 0x2000 : -0x2000);
        const NativeJetFlame jet = SekizouJet(x.c.p, Wrap16(yaw + turn), length, q);
        // A jet with no lit points has zero weight, and dividing by it would give NaN. With phase
        // 4 and three points the weight is 1.44 + 3.61 + 6.76 = 11.81, so the intensity is about
        // 0.95; phase 0 gives 21.26, which Add caps at 1.
        if (jet.weight > 0.0f) {
            x.e.Add(i, {jet.sum[0] / jet.weight, jet.sum[1] / jet.weight, jet.sum[2] / jet.weight}, 450.0f,
                    std::sqrt(jet.weight / 13.0f), kFire);
        }
    }
}

void Kind70(const Context& x) {
    std::int16_t angle = 0;
    std::int16_t w = 0;
    if (x.params == 0 || !x.r.Equals32(0x1BC, 0x3DFD44) || !x.r.S16(0x36, angle) || !x.r.S16(0x1C0, w)) {
        return;
    }
    // Turned by half a turn, so the flames run out opposite to the stored angle.
    const float a = AngleRadians(Wrap16(angle - 0x8000));
    const float s = std::sin(a);
    const float c = std::cos(a);
    // The counter w first lowers the start index and later the end. w = 0 gives the empty range
    // 3..3, w = 4 gives 1..3 and w = 88 gives 0..1. Past 90 the end goes negative, which is why
    // last is clamped below.
    const std::int32_t i0 = std::max(3 - FloorDiv(w, 2), 0);
    const std::int32_t end = std::min(FloorDiv(90 - w, 2), 3);
    Vec3 sum{};
    float weight = 0.0f;
    float largest = 0.0f;
    const auto point = [&](float distance, float b) {
        sum[0] += b * (x.c.p[0] + distance * s);
        sum[1] += b * (x.c.p[1] + 40.0f);
        sum[2] += b * (x.c.p[2] + distance * c);
        weight += b;
        largest = std::max(largest, b);
    };
    for (std::int32_t i = i0; i < end; ++i) {
        point(static_cast<float>(4 * (9 - FloorMod(w, 9)) + 25 * i + 80), 0.4f * static_cast<float>(i + 1) + 1.0f);
    }
    const std::int32_t last = std::max(end, 0);
    // Added outside the loop, so there is at least one point with weight 1 or more and the
    // division by weight is defined. At w = 0 it is the sole point, at distance 155 with weight
    // 2.2, which gives the full radius of 450.
    point(static_cast<float>(25 * last + 80), 0.4f * static_cast<float>(last) + 1.0f);
    x.e.Add(0, {sum[0] / weight, sum[1] / weight, sum[2] / weight}, 450.0f * std::clamp(largest / 2.2f, 0.5f, 1.0f),
            1.0f, kFire);
}

void Kind73(const Context& x) {
    std::uint8_t alpha = 0;
    if (!x.r.Nonzero32(0x208) || !x.r.U8(0x1AB, alpha) || alpha == 0) {
        return;
    }
    // A scale of 0.09 is full size: at 0.045 on both axes the lift is 20 and the radius 300.
    // Height follows sy and radius follows sx; a zero or negative sx is dropped by Add.
    x.e.Add(0, {x.c.p[0], x.c.origin[1] + 40.0f * x.c.scale[1] / 0.09f, x.c.p[2]}, 600.0f * x.c.scale[0] / 0.09f,
            static_cast<float>(alpha) / 255.0f, kFire);
}

void Kind74(const Context& x) {
    std::uint32_t mode = 0;
    float level = 0.0f;
    if (x.params != 0xFFFF || !ReadU32(x.r.bus, 0x588E40, &mode) || mode == 12 ||
        !ReadFloat(x.r.bus, 0x5135B4, &level)) {
        return;
    }
    const float g = level / 0.008f;
    if (!std::isfinite(g)) {
        return;
    }
    // Both positions are fixed in the world and do not depend on the actor's; the actor supplies
    // the identity alone. A level of 0.004 lights both at 0.5.
    x.e.Add(0, {260.0f, 168.0f, 690.0f}, 500.0f, g, kFire);
    x.e.Add(1, {-260.0f, 168.0f, 690.0f}, 500.0f, g, kFire);
}

void Kind93(const Context& x) {
    float v = 0.0f;
    if (x.params != 0xFFFE || !x.r.F32(0x478, v) || !(v > 0.0f)) {
        return;
    }
    // Peaks at half strength: v = 102 gives 0.5 * 0.4 = 0.2, and values above 255 add nothing.
    x.e.Add(0, {x.c.p[0], x.c.p[1] + 40.0f, x.c.p[2]}, 250.0f, 0.5f * std::min(v / 255.0f, 1.0f), kWarpCrystal);
}

void Kind139(const Context& x) {
    // The upper byte of the parameters is ignored, so 0x0307 counts as variant 7.
    const std::uint16_t variant = x.params & 0xFF;
    std::uint8_t alpha = 0;
    if ((variant != 7 && variant != 16 && variant != 17) || !x.r.Equals32(0x2A0, 0x262D34) || !x.r.Nonzero32(0x2A8) ||
        !x.r.U8(0x28A, alpha) || alpha == 0) {
        return;
    }
    x.e.Add(0, x.c.p, 400.0f, 0.5f * static_cast<float>(alpha) / 255.0f, kLightRing);
}

void Kind141(const Context& x) {
    float h0 = 0.0f;
    std::int16_t yaw = 0;
    const float sx = x.c.scale[0];
    const float sy = x.c.scale[1];
    // A positive sy keeps h above zero, which both the clamp's bounds and the division g / h need.
    if (!x.r.Nonzero32(0x204) || !x.r.F32(0xC, h0) || !x.r.S16(0xBE, yaw) || !(sy > 0.0f)) {
        return;
    }
    const float h = 2400.0f * sy;
    // The part of the column that stands above h0. With h = 240, origin y -60 and h0 = 0, g is 180
    // and the share 0.75; at sx = 0.1 the radius is about 433 and the lights sit at y 90, halfway
    // up that part.
    const float g = std::clamp(h + x.c.origin[1] - h0, 0.0f, h);
    const float share = g / h;
    const float radius = 500.0f * (sx / 0.1f) * std::sqrt(share);
    const float a = AngleRadians(yaw);
    const float offsets[] = {-2640.0f * sx, 0.0f, 2640.0f * sx};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The offsets run along (cos, -sin), at right angles to the yaw direction, so the three
        // lights form a row across it, 264 apart at sx = 0.1.
        x.e.Add(i, {x.c.p[0] + std::cos(a) * offsets[i], h0 + g / 2.0f, x.c.p[2] - std::sin(a) * offsets[i]}, radius,
                share, kFire);
    }
}

// The weighted centre of an actor's particle records, lit with their normalised colour.
struct ParticleCentre {
    // Position and colour hold weighted sums until Emit divides them by the weight.
    Vec3 position{};
    Vec3 colour{};
    float weight = 0.0f;
    float largest = 0.0f;

    void Record(float w, float strength, const Vec3& at, const std::array<std::uint8_t, 3>& bytes) {
        for (std::size_t i = 0; i < 3; ++i) {
            position[i] += at[i] * w;
            colour[i] += static_cast<float>(bytes[i]) / 255.0f * w;
        }
        weight += w;
        // Keeps the strongest single record rather than a total, so the light's intensity does not
        // grow with the number of particles.
        largest = std::max(largest, strength);
    }
    void Emit(const Emitter& e, float radius, float factor) const {
        if (!(weight > 0.0f)) {
            return;
        }
        Vec3 mean{colour[0] / weight, colour[1] / weight, colour[2] / weight};
        // Scales the brightest channel to 1, so a mean of (0.4, 0.2, 0.1) becomes (1, 0.5, 0.25)
        // and brightness comes from the strength alone. The floor of 0.001 avoids dividing by zero
        // for black particles.
        const float brightest = std::max(std::max({mean[0], mean[1], mean[2]}), 0.001f);
        for (float& channel : mean) {
            channel /= brightest;
        }
        e.Add(0, {position[0] / weight, position[1] / weight, position[2] / weight}, radius, largest * factor, mean);
    }
};

bool ReadBytes3(const Reader& r, std::uint64_t offset, std::array<std::uint8_t, 3>& bytes) {
    return r.U8(offset, bytes[0]) && r.U8(offset + 1, bytes[1]) && r.U8(offset + 2, bytes[2]);
}

void Kind153(const Context& x) {
    float v = 0.0f;
    if (!x.r.F32(0x628, v)) {
        return;
    }
    const float k = std::clamp(v / 255.0f, 0.0f, 1.0f);
    ParticleCentre centre;
    for (std::uint64_t j = 0; j < 100; ++j) {
        // Records are 60 bytes apart and r addresses a record's position; its other fields lie at
        // negative offsets from there, beginning with the type 0x14 bytes before.
        const std::uint64_t r = 0xE6C + 60 * j;
        std::uint8_t type = 0;
        std::uint8_t alpha = 0;
        float size = 0.0f;
        Vec3 at{};
        std::array<std::uint8_t, 3> bytes{};
        if (!x.r.U8(r - 0x14, type) || type != 2 || !x.r.U8(r - 5, alpha) || alpha == 0 || !x.r.F32(r - 0x10, size) ||
            !(size > 0.0f) || !x.r.V(r, at) || !ReadBytes3(x.r, r - 8, bytes)) {
            continue;
        }
        const float strength = k * static_cast<float>(alpha) / 255.0f;
        // Weighted by the square of the size, so large particles dominate the centre; Kind374
        // weighs by size to the first power.
        const float w = size * size * strength;
        if (w > 0.0f) {
            centre.Record(w, strength, at, bytes);
        }
    }
    centre.Emit(x.e, 500.0f, 0.7f);
}

void Kind159(const Context& x) {
    std::int16_t lit = 0;
    float v = 0.0f;
    const float sx = x.c.scale[0];
    if (!x.r.S16(0x208, lit) || lit < 1 || !x.r.Nonzero32(0x210) || !x.r.F32(0x1FC, v) || !(sx > 0.0f)) {
        return;
    }
    x.e.Add(0, x.c.origin, 1000.0f * sx, std::clamp(v, 0.0f, 1.0f), kFire);
}

void Kind163(const Context& x) {
    float g = 0.0f;
    if (!x.r.Nonzero32(0x210) || !x.r.F32(0x204, g) || !(g > 0.0f)) {
        return;
    }
    // g = 3 is the full flame: 1.5 gives radius 175 and intensity 0.5, while 6 doubles the radius
    // to 700 and the intensity stays capped at 1. The top parameter bit selects the blue colour.
    x.e.Add(0, x.c.p, 350.0f * g / 3.0f, g / 3.0f, (x.params & 0x8000) != 0 ? kBlueFire : kFire);
}

void Kind181(const Context& x) {
    std::uint16_t state = 0;
    const float sx = x.c.scale[0];
    if (!x.r.U16(0x1E4, state) || (state != 0 && state != 3 && state != 6) || !(sx > 0.0f)) {
        return;
    }
    // The size changes the radius alone, between 120 and 800, with 400 at sx = 0.03; the intensity
    // stays at 1.
    x.e.Add(0, x.c.p, 400.0f * std::clamp(sx / 0.03f, 0.3f, 2.0f), 1.0f, kFire);
}

void Kind225(const Context& x) {
    std::uint16_t n = 0;
    Vec3 position{};
    // The limit on n keeps the lookup below within six positions of 12 bytes each.
    if (!x.r.Nonzero32(0x258) || !x.r.U16(0x1B6, n) || n > 5) {
        return;
    }
    // Each step of n costs 0.2: at sx = 1 and n = 3, g is 0.4, the radius 160 and the position is
    // read from 0x1B8 + 36.
    const float g = x.c.scale[0] - 0.2f * static_cast<float>(n);
    if (!(g >= 0.1f) || !x.r.V(0x1B8 + 12 * std::uint64_t{n}, position)) {
        return;
    }
    x.e.Add(0, position, 400.0f * g, g, kFire);
}

void Kind266(const Context& x) {
    std::uint32_t parent = 0;
    std::uint32_t action = 0;
    std::uint16_t t = 0;
    std::uint8_t alpha = 0;
    std::int16_t b = 0;
    if (!x.r.U32(0x124, parent) || parent == 0 || !x.r.Nonzero32(0x1C4) || !x.r.U32(0x1B8, action) ||
        !x.r.U16(0x1BE, t) || t > 254 || !x.r.U8(0x1C0, alpha) || alpha == 0 || !x.r.S16(0x1BC, b)) {
        return;
    }
    const Reader owner{x.r.bus, parent};
    if (!owner.Nonzero32(0x13C)) {
        return;
    }
    Vec3 position = x.c.p;
    std::uint8_t flags = 0;
    // The actor's own position is used when the parent's flag bit is set. A clear bit or an
    // unreadable flag byte selects the parent's position, and if that cannot be read there is no
    // light.
    if (!owner.U8(0x305, flags) || (flags & 0x2) == 0) {
        if (!owner.V(0x28, position)) {
            return;
        }
    }
    float intensity = static_cast<float>(alpha) / 255.0f;
    float radius = 250.0f;
    if (action == 0x10ECE4) {
        // The radius peaks at 600 when t = 8 and is back at 250 from t = 32; t = 20 gives phase
        // 0.5 and 250 + 350 * 0.75 = 512.5.
        const float phase = (static_cast<float>(t) - 8.0f) / 24.0f;
        radius = 250.0f + 350.0f * std::clamp(1.0f - phase * phase, 0.0f, 1.0f);
    } else if (action == 0x3F2F1C) {
        // Shrinks and dims together: b = 5 halves both radius and intensity, and b = 0 leaves
        // nothing for Add to accept.
        const float k = std::clamp(static_cast<float>(b) / 10.0f, 0.0f, 1.0f);
        intensity *= k;
        radius = 250.0f * k;
    }
    x.e.Add(0, position, radius, intensity, kFire);
}

void Kind284(const Context& x) {
    if (x.params != 1 && x.params != 2) {
        return;
    }
    const float sx = x.c.scale[0];
    // The spans put full intensity at sx = 0.004 for parameter 1 and at 0.0048 for parameter 2. At
    // 0.0001 or below the intensity is 0 and no light is added.
    const float span = x.params == 1 ? 0.0039f : 0.0047f;
    x.e.Add(0, {x.c.p[0], x.c.origin[1] + 20.0f * sx / 0.004f, x.c.p[2]}, 500.0f * sx / 0.004f,
            std::clamp((sx - 0.0001f) / span, 0.0f, 1.0f), kFire);
}

void Kind374(const Context& x) {
    ParticleCentre centre;
    for (std::uint64_t j = 0; j < 100; ++j) {
        // Offset of a 76-byte record. A failed or inactive record is skipped and the rest still
        // count towards the centre.
        const std::uint64_t r = 76 * j;
        std::uint8_t active = 0;
        std::int16_t life = 0;
        float size = 0.0f;
        Vec3 at{};
        std::array<std::uint8_t, 3> bytes{};
        if (!x.r.U8(r + 0x1E8, active) || active == 0 || !x.r.S16(r + 0x1EA, life) || life < 1 ||
            !x.r.F32(r + 0x1B8, size) || !(size > 0.0f) || !x.r.V(r + 0x1C4, at) ||
            !ReadBytes3(x.r, r + 0x1F0, bytes)) {
            continue;
        }
        const float strength = std::min(static_cast<float>(life) / 255.0f, 1.0f);
        centre.Record(strength * size, strength, at, bytes);
    }
    centre.Emit(x.e, 800.0f, 0.6f);
}

struct KindRule {
    std::uint16_t kind;
    Handler handler;
};

// A new kind needs its row here and a larger array size. Kinds must stay unique, because the
// search stops at the first match; the order of the rows is otherwise free.
constexpr std::array<KindRule, 21> kRules{{
    {0, Kind0},     {12, Kind12},   {18, Kind18},   {19, Kind19},   {56, Kind56},   {68, Kind68},   {69, Kind69},
    {70, Kind70},   {73, Kind73},   {74, Kind74},   {93, Kind93},   {139, Kind139}, {141, Kind141}, {153, Kind153},
    {159, Kind159}, {163, Kind163}, {181, Kind181}, {225, Kind225}, {266, Kind266}, {284, Kind284}, {374, Kind374},
}};

Handler FindHandler(std::uint16_t kind) {
    const auto it = std::find_if(kRules.begin(), kRules.end(), [kind](const KindRule& r) { return r.kind == kind; });
    return it == kRules.end() ? nullptr : it->handler;
}

}  // namespace

// True means a handler exists; the capture may still add no light for the actor's present state.
bool IsNativeFireEmitterActor(std::uint16_t kind) {
    return FindHandler(kind) != nullptr;
}

// Looks the handler up before touching guest memory, so an unlisted kind costs no reads. The
// shared fields come next, then the handler, which appends between zero and four lights to out.
void CaptureNativeFireEmitters(MemoryBus& bus, std::uint32_t base, std::uint32_t actor, std::uint16_t kind,
                               std::uint16_t params, std::vector<PicaScenePointLight>& out) {
    const Handler handler = FindHandler(kind);
    if (handler == nullptr) {
        return;
    }
    const Reader reader{bus, actor};
    const std::optional<Common> common = ReadCommon(reader);
    if (!common) {
        return;
    }
    const Emitter emitter{out, actor};
    handler(Context{reader, emitter, *common, base, params});
}

// Returns weighted sums, not a position: the caller divides by the weight and must first check
// that it is above zero.
NativeJetFlame SekizouJet(const std::array<float, 3>& position, std::int16_t yaw, std::int32_t length,
                          std::int32_t phase) {
    NativeJetFlame jet;
    if (length < 1) {
        return jet;
    }
    const float a = AngleRadians(yaw);
    const float s = std::sin(a);
    const float c = std::cos(a);
    // Phase 4 gives 0 and phase 0 gives 1, moving the points one step outwards as the phase falls.
    const float f = (4.0f - static_cast<float>(phase)) / 4.0f;
    // 64-bit bounds: a length near the top of the range must not overflow 5 - n or 54 - n.
    const std::int64_t first = std::max<std::int64_t>(1, 5 - std::int64_t{length});
    // The length selects which of the points 1..3 burn: 2 leaves just the third, 4 to 51 give all
    // three, 53 leaves the first. Lengths of 1 or from 54 up give an empty range and zero weight.
    const std::int64_t last = std::min<std::int64_t>(3, 54 - std::int64_t{length});
    for (std::int64_t k = first; k <= last; ++k) {
        const float m = f + static_cast<float>(k);
        const float sk = 0.7f * m + 0.5f;
        const float d = m * 10.0f * sk + 20.0f;
        const float w = sk * sk;
        jet.sum[0] += w * (position[0] + s * d);
        jet.sum[1] += w * (position[1] + 0.7f * m + 30.0f);
        jet.sum[2] += w * (position[2] + c * d);
        jet.weight += w;
        jet.largest = std::max(jet.largest, w);
    }
    return jet;
}

}  // namespace WexorNativeGame
