// The surface lighting library: its texts inside a minimal host that declares exactly the host symbols
// (with a point-shadow stub and with the point shadow receiver) through shaderc and spirv-val, and its
// functions on lavapipe against CPU transcriptions of the same steps: the reach window and disc overlap,
// every placed-light kind, the rim, the four primary-colour branches, the baked response under a grazing
// light, water detection, the downhill and limited flows, the rings and the debug colours.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace surface_lighting_test {
namespace {

namespace Pieces = Frelk::RendererDuomar::PicaSurfaceLightingPieces;
using Frelk::RendererDuomar::PicaSurfaceLightingBody;
using Frelk::RendererDuomar::PicaSurfaceLightingDeclarations;
using Frelk::RendererDuomar::PicaSurfaceLightingWaterMarker;
using Frelk::RendererDuomar::PicaSurfaceLightingWaterShading;
using Frelk::RendererDuomar::PointShadowReceiverShader;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;
namespace vk = wexor::test::vulkan;

// The constant differs from pi by about 4e-9, far less than the tightest tolerance used below
// (1e-6), so the transcriptions lose nothing measurable by it.
constexpr double kPi = 3.14159265;

// ---- the block as the CPU writes it (std140 offsets of `PicaSurfaceLighting`) ----

constexpr std::size_t kBlockBytes = 2992;
// These sixteen bytes hold four unsigned integers, not floats, so they are written through
// Block::Control and not through Set.
constexpr std::size_t kControl = 48;
constexpr std::size_t kViewToWorld = 64;
constexpr std::size_t kLights = 112;  // 48 bytes each: direction_enabled, diffuse, position_radius
constexpr std::size_t kMaterialDiffuse = 0;
constexpr std::size_t kResolvedAmbient = 32;
constexpr std::size_t kEnvironmentParameters = 256;
constexpr std::size_t kEnvironmentDirections = 288;
constexpr std::size_t kEnvironmentColors = 320;
constexpr std::size_t kSceneDirections = 352;
constexpr std::size_t kSceneDirectionalColors = 384;
// The 1024 bytes from here to kWaterViewTranslation are room for sixteen entries of 64 bytes. The
// tests fill entry 0.
constexpr std::size_t kPlaced = 1488;  // 64 bytes each: position_reach, color, axis_kind, tangent_shape
constexpr std::size_t kWaterViewTranslation = 2512;
constexpr std::size_t kWaterFootprints = 2528;
constexpr std::size_t kWaterHeights = 2592;
constexpr std::size_t kWaterOptics = 2608;
constexpr std::size_t kWaterRipples = 2624;
constexpr std::size_t kWaterFlow = 2640;
// One vec4 per ring: x and z of its centre, birth time and strength. The 256 bytes up to kRim
// leave room for sixteen, and a ring with strength 0 adds nothing.
constexpr std::size_t kWaterRings = 2656;
constexpr std::size_t kRim = 2912;
constexpr std::size_t kRimColor = 2928;
constexpr std::size_t kRimDirection = 2944;
constexpr std::size_t kBakedUp = 2960;
// The last vec4 of the block: 2976 + 16 gives exactly kBlockBytes, so nothing may be written past
// it.
constexpr std::size_t kBakedKey = 2976;

using Vec4 = std::array<float, 4>;

// The uniform block as raw bytes, filled at the offsets above. Each case owns its copy, so a case
// can start from another one's block and change a few fields.
struct Block {
    // The vector starts zeroed, so whatever a test doesn't set stays 0. The tests rely on that to
    // keep the rim, environment, water and light inputs they don't mention switched off.
    std::vector<std::byte> bytes = std::vector<std::byte>(kBlockBytes);

    Block() {
        // The view is the world: the rows of the view-to-world part are the identity.
        Set(kViewToWorld, {1, 0, 0, 0});
        Set(kViewToWorld + 16, {0, 1, 0, 0});
        Set(kViewToWorld + 32, {0, 0, 1, 0});
    }
    // Offset plus 16 must not pass kBlockBytes, because the copy has no bounds check. Returning
    // the block lets a case chain its fields.
    Block& Set(std::size_t offset, Vec4 v) {
        std::memcpy(bytes.data() + offset, v.data(), sizeof(v));
        return *this;
    }
    // Copies the integers bit for bit. Sent through Set they would become floats first, and the
    // shader would see 256 as 0x43800000 instead of a word with bit 8 set.
    Block& Control(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
        const std::array<std::uint32_t, 4> v{x, y, z, w};
        std::memcpy(bytes.data() + kControl, v.data(), sizeof(v));
        return *this;
    }
};

// One case of a probe: its block, and the view vector, normal (w: a grey tint, 0 for white) and arguments
// the host shader reads for it.
struct ProbeCase {
    // The inputs are vec4s even where three components would do, because std140 gives array
    // elements a stride of 16 bytes and Run copies them straight into those arrays.
    Block block;
    Vec4 view{0, 0, 1, 0};
    Vec4 normal{0, 0, 1, 0};
    Vec4 args{};
};

// The array lengths in the shader's SurfaceProbe block repeat this number, and Run derives the
// byte offsets of its arrays from it. All of them have to change together.
constexpr std::size_t kProbeCases = 16;

// The host: the library's pieces without the stage inputs (the runner's triangle has no outputs), the
// host symbols as globals, a white directional shadow and a point shadow of 0.25 for any light with a
// slot, so a test sees whether a light takes it. Each case covers a 2 x 2 quad, so derivatives stay
// within it.
std::string ProbeShader(std::string_view statements) {
    // The host symbols come first because the library pieces read them, and GLSL needs a name
    // declared before its use. They are plain globals here, so a probe's statements can also
    // overwrite them, as the flow test does with pica_view.
    std::string text =
        "#version 450\n"
        "layout(location=0) out vec4 probe_result;\n"
        "layout(set=0,binding=3,std140) uniform SurfaceProbe { vec4 view[16]; vec4 normal[16]; vec4 args[16]; } "
        "probe;\n"
        "vec3 pica_view = vec3(0.0);\n"
        "vec3 pica_surface_normal = vec3(0.0, 0.0, 1.0);\n"
        "vec4 pica_surface_tint = vec4(1.0);\n"
        "vec2 pica_texcoord0 = vec2(0.0);\n"
        "vec3 byteround3(vec3 value) { return floor(value * 255.0 + 0.5) * (1.0 / 255.0); }\n";
    // The order is that of the declarations with kInputs left out, since the globals above take
    // the place of the stage inputs. Later pieces may use names from earlier ones, so a new piece
    // has to be added at the same place as in the library.
    for (std::string_view piece : {Pieces::kBlock, Pieces::kWaterState, Pieces::kShadowPrototypes, Pieces::kBasic,
                                   Pieces::kRim, Pieces::kLights, Pieces::kAccumulators, Pieces::kBaked,
                                   Pieces::kGiDirect, Pieces::kPrimary, Pieces::kWater, Pieces::kWaterShade}) {
        text.append(piece);
    }
    // The two shadow functions can be defined after the pieces because kShadowPrototypes has
    // already declared them. In main, column 5 has its centre at x = 5.5, so int(5.5) / 2 picks
    // case 2. Taking two columns per case off gl_FragCoord leaves p.x at 0.5 or 1.5 in every case.
    text +=
        "vec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n"
        "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return slot >= 0.0 ? 0.25 : "
        "1.0; }\n"
        "void main() {\n"
        "    int probe_case = int(gl_FragCoord.x) / 2;\n"
        "    pica_view = probe.view[probe_case].xyz;\n"
        "    pica_surface_normal = probe.normal[probe_case].xyz;\n"
        "    pica_surface_tint = vec4(probe.normal[probe_case].w == 0.0 ? vec3(1.0) : "
        "vec3(probe.normal[probe_case].w), 1.0);\n"
        "    vec4 a = probe.args[probe_case];\n"
        "    vec4 p = gl_FragCoord - vec4(float(probe_case * 2), 0.0, 0.0, 0.0);\n";
    // The statements run inside main, after the inputs are loaded. They see the case's arguments
    // as a and the position within its quad as p, and have to write probe_result.
    text.append(statements);
    text += "}\n";
    return text;
}

// Owns one offscreen runner for the length of a test. Run can be called several times on it, each
// call compiling its own shader and drawing its cases side by side.
class Probe {
public:
    Probe() {
        std::string error;
        // A failed creation is recorded here but doesn't stop the constructor. The pointer stays
        // null, and both Run and the destructor test it before use.
        runner_ = vk::OffscreenVulkanRunner::Create(&error);
        EXPECT_NE(runner_, nullptr) << error;
    }
    ~Probe() {
        if (runner_) {
            // The check sits in the destructor so that it covers every draw of the test, whichever
            // assertion ended it.
            EXPECT_TRUE(runner_->Messages().empty());
        }
    }
    // The result of every case (the pixel at the top left of its quad).
    std::vector<Vec4> Run(std::string_view statements, const std::vector<ProbeCase>& cases) {
        // Stays empty on each failure path. Callers therefore assert the size of the result before
        // they index into it.
        std::vector<Vec4> results;
        // More than sixteen cases would write past the probe arrays and make the shader index
        // beyond them, so such a call fails before anything is drawn.
        if (!runner_ || cases.empty() || cases.size() > kProbeCases) {
            ADD_FAILURE() << "no runner or " << cases.size() << " cases";
            return results;
        }
        vk::OffscreenDraw draw;
        const auto compiled = CompilesToValidSpirv(ProbeShader(statements), ShaderStage::Fragment,
                                                   "surface_lighting_probe.frag", &draw.fragment_spirv);
        // An ASSERT macro can't be used here: it returns without a value, and this function
        // returns a vector. The failure is recorded with EXPECT and the function leaves by hand.
        EXPECT_TRUE(compiled);
        if (!compiled) return results;
        // Two columns per case and two rows in all, so seven cases make an image of 14 x 2 pixels.
        draw.width = static_cast<std::uint32_t>(cases.size() * 2);
        draw.height = 2;
        // Float channels bring back negative directions and radiances above 1 unchanged. A
        // normalised format would clamp them and hide differences.
        draw.format = vk::ColorFormat::Rgba32F;
        draw.uniform_binding = 16;
        // Three arrays of sixteen vec4s make 768 bytes, bound at 3 to match the shader. The
        // surface block of each part goes to the separate binding set just above.
        vk::OffscreenUniformBuffer probe{3, std::vector<std::byte>(3 * kProbeCases * 16)};
        // The arrays lie one after the other. For case 2 the view goes to byte 32, the normal to
        // 256 + 32 = 288 and the arguments to 512 + 32 = 544.
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::memcpy(probe.data.data() + i * 16, cases[i].view.data(), 16);
            std::memcpy(probe.data.data() + (kProbeCases + i) * 16, cases[i].normal.data(), 16);
            std::memcpy(probe.data.data() + (2 * kProbeCases + i) * 16, cases[i].args.data(), 16);
            vk::OffscreenDrawPart part;
            // Each part brings its own block and covers just its two columns. Cases with different
            // lights or water settings can therefore share one image and one compiled shader.
            part.uniform_data = cases[i].block.bytes;
            part.x = static_cast<std::uint32_t>(i * 2);
            part.width = 2;
            part.height = 2;
            draw.parts.push_back(std::move(part));
        }
        draw.extra_uniforms.push_back(std::move(probe));
        vk::OffscreenImage image;
        std::string error;
        EXPECT_TRUE(runner_->Draw(draw, image, &error)) << error;
        if (image.pixels.empty()) return results;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto x = static_cast<std::uint32_t>(i * 2);
            // Reads column 2i of row 0. The other three pixels of the quad exist for the
            // derivatives and aren't compared.
            results.push_back({image.Float(x, 0, 0), image.Float(x, 0, 1), image.Float(x, 0, 2), image.Float(x, 0, 3)});
        }
        return results;
    }

private:
    std::unique_ptr<vk::OffscreenVulkanRunner> runner_;
};

// ---- CPU transcriptions, in double precision ----

using D3 = std::array<double, 3>;

D3 Add(D3 a, D3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
D3 Sub(D3 a, D3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
D3 Scale(D3 a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Dot(D3 a, D3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The order of the operands matters to the caller: axis (0, -1, 0) crossed with tangent (1, 0, 0)
// gives (0, 0, 1), the bitangent along which a rectangle's half height is measured.
D3 Cross(D3 a, D3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(D3 a) {
    return std::sqrt(Dot(a, a));
}
// A vector shorter than 1e-10 becomes zero instead of being divided by its length, so a light
// exactly at the fragment gives no NaN.
D3 Unit(D3 a) {
    const double q = Dot(a, a);
    return q > 1e-20 ? Scale(a, 1.0 / std::sqrt(q)) : D3{0, 0, 0};
}
D3 Xyz(Vec4 v) {
    return {v[0], v[1], v[2]};
}
double Smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A window that stays close to 1 over most of the range and falls to 0 at the reach. At half the
// reach, r to the fourth is 0.0625 and the result is 0.9375 squared, about 0.879. Beyond the reach
// the clamp holds it at 0.
double ReachWindow(double d, double reach) {
    const double r = d / std::max(reach, 1e-3);
    const double w = std::clamp(1.0 - r * r * r * r, 0.0, 1.0);
    return w * w;
}

// Area shared by two discs of radii a and b whose centres are d apart. The two early returns take
// the disjoint and the contained case, and the rest is a lens: two circular sectors less the kite
// between the centres and the crossing points.
double DiscOverlap(double a, double b, double d) {
    if (d >= a + b) return 0.0;
    // This has to come before the divisions below. It catches d = 0 and, together with the line
    // above, a radius of 0, so both denominators are positive afterwards. Radii 3 and 1 at
    // distance 1.5 return pi, the whole smaller disc.
    if (d <= std::abs(a - b)) return kPi * std::min(a, b) * std::min(a, b);
    // Law of cosines for the half angle of each sector. Rounding can push a nearly touching pair
    // just outside -1 to 1, where acos gives NaN, hence the clamp.
    const double ca = std::clamp((d * d + a * a - b * b) / (2 * d * a), -1.0, 1.0);
    const double cb = std::clamp((d * d + b * b - a * a) / (2 * d * b), -1.0, 1.0);
    // Heron's formula without its division: k is sixteen times the squared area of the triangle
    // with sides a, b and d. Half its root is twice that area, which is the kite.
    const double k = (-d + a + b) * (d + a - b) * (d - a + b) * (d + a + b);
    return a * a * std::acos(ca) + b * b * std::acos(cb) - 0.5 * std::sqrt(std::max(k, 0.0));
}

// The four vec4s follow the order of a 64-byte entry at kPlaced. The w of color is the shadow
// slot, with a negative value for none. tangent_shape depends on the kind: half-width vector and
// half height for a rectangle, a vector as long as the radius for a disc, the two cone cosines for
// a spot.
struct PlacedLight {
    Vec4 position_reach{};
    Vec4 color{1, 1, 1, -1};
    Vec4 axis_kind{};
    Vec4 tangent_shape{};
};

// The defaults are what an unlit fragment returns: radiance 0 and a placeholder direction. A
// direction means something only when the radiance is above 0.
struct LightResult {
    D3 direction{0, 0, 1};
    double radiance = 0;  // the light's colour is white
};

// The placed light with the view as the world; `point_shadow` is the host stub's answer for its slot.
LightResult PlacedLightCpu(const PlacedLight& light, D3 view) {
    // The code travels as a float, so it is rounded to the nearest integer, with negatives taken
    // as 0. Bits 0 to 2 are the kind, bit 3 is two-sided and the rest is the straightening in
    // degrees: 2411 is 150 x 16 + 8 + 3, a two-sided rectangle straightened by 150.
    const auto code = static_cast<std::uint32_t>(std::max<double>(light.axis_kind[3], 0.0) + 0.5);
    const bool two_sided = (code & 8u) != 0;
    const std::uint32_t kind = code & 7u;
    const double straightening = code >> 4;
    const D3 axis = Xyz(light.axis_kind);
    LightResult out;
    double radiance = light.color[0];
    // Kind 5 has a direction but no position, so it leaves before the distance, the reach window
    // and the shadow factor at the end.
    if (kind == 5) {
        out.direction = Unit(Scale(axis, -1));
        out.radiance = radiance;
        return out;
    }
    const double reach = light.position_reach[3];
    // The position is relative to the camera and the fragment lies at -view, so light minus
    // fragment is position plus view.
    const D3 to_light = Add(Xyz(light.position_reach), view);
    const double d = Length(to_light);
    if (kind == 3 || kind == 4) {
        const D3 from_centre = Scale(to_light, -1);
        const double side = Dot(from_centre, axis);
        // A one-sided light gives nothing to a fragment behind it or exactly in its plane. A
        // two-sided one goes on with the absolute height, which treats both sides alike.
        if (!two_sided && side <= 0) return out;
        const double height = std::abs(side);
        // The spread is 180 degrees less the straightening, and the footprint is the radius of
        // that cone where it meets the light's plane. At height 40 a spread of 30 gives 40 x tan
        // 15, about 10.7. The value -1 marks a light without straightening, so the tests below use
        // >= 0 and let a footprint of 0 count as real.
        const double footprint =
            straightening > 0 ? height * std::tan((180.0 - straightening) * kPi / 180.0 * 0.5) : -1.0;
        D3 closest;
        D3 centre{0, 0, 0};
        double shape_area;
        double area;
        if (kind == 3) {
            // The half width is stored as the length of the tangent vector. The floor of 1e-6 lets
            // a zero vector through without a division by zero.
            const double hw = Length(Xyz(light.tangent_shape));
            const D3 tangent = Scale(Xyz(light.tangent_shape), 1.0 / std::max(hw, 1e-6));
            const D3 bitangent = Cross(axis, tangent);
            const double hh = light.tangent_shape[3];
            const double px = Dot(from_centre, tangent);
            const double py = Dot(from_centre, bitangent);
            // The closest point is given relative to the light's centre, like from_centre, so
            // their difference further down is the vector from the fragment to the light's
            // surface.
            closest = Add(Scale(tangent, std::clamp(px, -hw, hw)), Scale(bitangent, std::clamp(py, -hh, hh)));
            shape_area = 4 * hw * hh;
            area = shape_area;
            if (footprint >= 0) {
                const double s = footprint * 0.886226925;
                // The footprint is taken as a square of half side s around the fragment's
                // projection and clipped to the rectangle. For the fragment 12 units to the side,
                // s is about 9.5: the square spans 2.5 to 21.5, the rectangle ends at 5, and the
                // part left is 2.5 by 6, about 15 of the 60 square units.
                const double lx = std::max(-hw, px - s), ly = std::max(-hh, py - s);
                const double hx = std::min(hw, px + s), hy = std::min(hh, py + s);
                // Without a shared part the upper bound falls below the lower one. Clamping each
                // side at 0 keeps two negative lengths from multiplying into a positive area.
                area = std::max(hx - lx, 0.0) * std::max(hy - ly, 0.0);
                centre = Add(Scale(tangent, 0.5 * (lx + hx)), Scale(bitangent, 0.5 * (ly + hy)));
            }
        } else {
            const double rho = Length(Xyz(light.tangent_shape));
            const D3 planar = Sub(from_centre, Scale(axis, side));
            const double p = Length(planar);
            // Inside the radius the projection itself is the closest point. The division happens
            // only for p above rho, so a fragment on the axis never divides by 0.
            closest = p > rho ? Scale(planar, rho / p) : planar;
            shape_area = kPi * rho * rho;
            area = shape_area;
            if (footprint >= 0) {
                area = DiscOverlap(rho, footprint, p);
                // Extent of the shared part along the line from the disc's centre to the
                // projection; its middle stands for the centre of the part that lights the
                // fragment. With radius 8, p = 10 and a footprint of 7.05 it runs from 2.95 to 8,
                // so the middle is at about 5.47.
                const double near = std::max(-rho, p - footprint);
                const double far = std::min(rho, p + footprint);
                // Near the axis the planar vector has no usable direction, and the shared part is
                // centred on the light anyway, so the offset is 0.
                centre = p > 1e-3 ? Scale(planar, 0.5 * (near + far) / p) : D3{0, 0, 0};
            }
        }
        const D3 to_surface = Sub(closest, from_centre);
        // Cosine at the light towards the fragment. It is measured from the centre of the reached
        // part when there is a footprint, and from the light's own centre otherwise.
        const double cos_light = height / std::max(footprint >= 0 ? Length(Sub(centre, from_centre)) : d, 1e-3);
        // With the area also in the denominator the result stays bounded: close to the surface the
        // squared distance vanishes and the form tends to the cosine, where a plain inverse square
        // would grow without limit.
        double form = area * cos_light / (kPi * Dot(to_surface, to_surface) + area);
        if (footprint >= 0) {
            // Straightening narrows the light but mustn't dim it straight ahead. When the
            // footprint lies wholly inside the shape and the fragment is on the axis, the form
            // above is reached / (spread + reached), and this factor turns it into shape_area /
            // (spread + shape_area), the value of the unstraightened light.
            const double reached = std::min(shape_area, kPi * footprint * footprint);
            const double spread = kPi * height * height;
            form *= shape_area / (spread + shape_area) * (spread + reached) / std::max(reached, 1e-12);
        }
        out.direction = Unit(to_surface);
        radiance *= form * ReachWindow(d, reach);
    } else {
        out.direction = Unit(to_light);
        double attenuation;
        // A separate falloff without the reach window: at 30 units of a reach of 100 it is 1 -
        // 0.09 = 0.91, and past the reach the maximum with 0 stops it from turning negative.
        if (kind == 0) {
            attenuation = std::max(0.0, 1.0 - d * d / (reach * reach));
        } else {
            // Inverse square, equal to 1 at 100 units before the window. The divisor stops
            // shrinking at 10 units, so the near point at 5 units gets a factor of 100 and not
            // 400.
            attenuation = 10000.0 / std::max(d * d, 100.0) * ReachWindow(d, reach);
            if (kind == 2) {
                const double lo = light.tangent_shape[0];
                // Equal cosines would give the smoothstep an edge of width 0 and a division by 0,
                // so the inner one is kept at least 1e-4 above the outer one.
                const double hi = std::max<double>(light.tangent_shape[1], lo + 1e-4);
                // The vector is turned round to run from the light to the fragment, because the
                // axis points the way the light shines. The cosine is then 1 on the axis and drops
                // towards the edge of the cone.
                attenuation *= Smoothstep(lo, hi, Dot(Scale(to_light, -1.0 / std::max(d, 1e-3)), axis));
            }
        }
        radiance *= attenuation;
    }
    // The same 0.25 as the host's pica_point_shadow. Slot 0 is a valid slot, so the test is >= 0.
    out.radiance = radiance * (light.color[3] >= 0 ? 0.25 : 1.0);
    return out;
}

// Puts the light into entry 0, the one the probes ask for by index, and moves the fragment with
// the view vector while the camera stays at the origin.
ProbeCase PlacedCase(const PlacedLight& light, Vec4 view) {
    ProbeCase c;
    c.block.Control(0, 0, 0, 1u << 8);
    c.block.Set(kPlaced, light.position_reach);
    c.block.Set(kPlaced + 16, light.color);
    c.block.Set(kPlaced + 32, light.axis_kind);
    c.block.Set(kPlaced + 48, light.tangent_shape);
    c.view = view;
    return c;
}

// The inverse of the decoding in PlacedLightCpu. The kind has to stay below 8 or it would spill
// into the two-sided bit. The codes are small integers, which a float holds exactly.
float Code(std::uint32_t kind, bool two_sided = false, std::uint32_t straightening = 0) {
    return static_cast<float>(kind | (two_sided ? 8u : 0u) | (straightening << 4));
}

// ---- compile matrix ----

// Exactly the host symbols the library reads, around its four texts at their places.
std::string MinimalHost(std::string_view point_shadow) {
    // The opposite of ProbeShader: the host symbols are real stage inputs and outputs here, and
    // the library's complete texts are used, kInputs included.
    std::string text =
        "#version 450\n"
        "layout(location=1) in vec2 pica_texcoord0;\n"
        "layout(location=6) in vec3 pica_view;\n"
        "layout(location=0) in vec4 pica_primary_color;\n"
        "layout(location=0) out vec4 pica_color;\n"
        "layout(location=2) out vec4 pica_material_guide;\n"
        "layout(set=0,binding=4,std140) uniform PicaFragmentUniforms { vec4 fog_color; } fragment_uniforms;\n"
        "vec3 byteround3(vec3 value) { return floor(value * 255.0 + 0.5) * (1.0 / 255.0); }\n";
    text.append(PicaSurfaceLightingDeclarations());
    text += "vec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n";
    // The shadow definition follows the declarations, so it is compiled against the library's
    // prototype for it. A changed signature shows up as a compile failure here.
    text.append(point_shadow);
    text +=
        "void main() {\n"
        "    vec4 rounded_primary_color = pica_primary_color;\n";
    // The body works on rounded_primary_color, so that variable has to exist before it. Likewise
    // combiner_output precedes the water shading and pica_material_guide is written before the
    // marker.
    text.append(PicaSurfaceLightingBody());
    text += "    vec4 combiner_output = rounded_primary_color;\n";
    text.append(PicaSurfaceLightingWaterShading());
    text += "    pica_material_guide = vec4(0.0);\n";
    text.append(PicaSurfaceLightingWaterMarker());
    text +=
        "    pica_color = combiner_output + vec4(pica_surface_gi_direct(pica_surface_unit(pica_surface_normal)), "
        "0.0);\n}\n";
    return text;
}

TEST(PicaSurfaceLightingShaders, TheTextsCompileInAMinimalHostWithEitherPointShadow) {
    // The parameter list has to match the prototype in kShadowPrototypes and the receiver used in
    // the second check, so either text can be put into the same host.
    const std::string stub =
        "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n";
    EXPECT_TRUE(CompilesToValidSpirv(MinimalHost(stub), ShaderStage::Fragment, "surface_lighting_stub.frag"));
    EXPECT_TRUE(
        CompilesToValidSpirv(MinimalHost(PointShadowReceiverShader()), ShaderStage::Fragment, "surface_lighting.frag"));
}

TEST(PicaSurfaceLightingShaders, TheDeclarationsAreThePiecesInOrder) {
    std::string joined;
    // Unlike the list in ProbeShader, this one begins with kInputs. A piece added to the library
    // but not here makes the joined text differ.
    for (std::string_view piece : {Pieces::kInputs, Pieces::kBlock, Pieces::kWaterState, Pieces::kShadowPrototypes,
                                   Pieces::kBasic, Pieces::kRim, Pieces::kLights, Pieces::kAccumulators, Pieces::kBaked,
                                   Pieces::kGiDirect, Pieces::kPrimary, Pieces::kWater, Pieces::kWaterShade}) {
        EXPECT_FALSE(piece.empty());
        joined.append(piece);
    }
    EXPECT_EQ(PicaSurfaceLightingDeclarations(), joined);
    // Only prototypes of the two host functions: a definition would clash with the host's.
    const std::string_view declarations = PicaSurfaceLightingDeclarations();
    // Searches for the prototype with its semicolon, then for the same signature with an opening
    // brace. The first must be present and the second absent.
    EXPECT_NE(declarations.find("vec3 pica_surface_shadow(int slot);"), std::string_view::npos);
    EXPECT_EQ(declarations.find("pica_surface_shadow(int slot) {"), std::string_view::npos);
    EXPECT_EQ(declarations.find(Frelk::RendererDuomar::kPicaPointShadowHeader), std::string_view::npos);
}

// ---- lavapipe probes ----

TEST(PicaSurfaceLightingLavapipe, ReachWindowAndDiscOverlapMatchTheirTranscriptions) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    // args: a, b, d (discs; also the reach window's distance), reach.
    const std::vector<Vec4> cases = {
        {3, 2, 6, 10},     // disjoint
        {3, 2, 5, 5},      // touching: no overlap; at the reach
        {3, 1, 1.5f, 20},  // contained
        {1, 3, 0, 0},      // concentric, the smaller inside; reach 0 is guarded
        {3, 2, 2.5f, 4},   // lens
        {2, 2, 1, 1.2f},   // lens of equal discs
        {5, 0.5f, 4.7f, 100},
    };
    std::vector<ProbeCase> probes;
    for (const Vec4& args : cases) {
        ProbeCase c;
        c.args = args;
        probes.push_back(c);
    }
    // Both functions are checked in one draw: the overlap in the first channel, the window in the
    // second. The third argument serves as the distance for both.
    const auto results = probe.Run(
        "    probe_result = vec4(pica_surface_disc_overlap(a.x, a.y, a.z), pica_surface_reach_window(a.z, a.w), "
        "0.0, 1.0);\n",
        probes);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Vec4& a = cases[i];
        // The lens area is a small difference of terms of the radii squared: float rounding scales with them.
        EXPECT_NEAR(results[i][0], DiscOverlap(a[0], a[1], a[2]), 2e-4 * (1 + a[0] * a[0] + a[1] * a[1])) << i;
        EXPECT_NEAR(results[i][1], ReachWindow(a[2], a[3]), 1e-5) << i;
    }
    // Compared exactly because the disjoint case returns a literal 0. The window at its reach
    // below is exact too, as 5 / 5 is exactly 1.
    EXPECT_EQ(results[0][0], 0.0f);
    EXPECT_NEAR(results[2][0], kPi, 1e-5);
    EXPECT_EQ(results[1][1], 0.0f);
}

TEST(PicaSurfaceLightingLavapipe, EachPlacedLightKindMatchesItsTranscription) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    struct Case {
        const char* name;
        PlacedLight light;
        Vec4 view;                // fragment to camera; the camera is at the origin
        float tolerance = 1e-4f;  // relative; a 1e-4 wide edge magnifies float rounding
    };
    // An area light facing down (-y) from 40 units above the origin, 10 x 6 units.
    const auto rectangle = [](bool two_sided, std::uint32_t straightening) {
        return PlacedLight{{0, 40, 0, 300}, {1, 1, 1, -1}, {0, -1, 0, Code(3, two_sided, straightening)}, {5, 0, 0, 3}};
    };
    const auto disc = [](std::uint32_t straightening) {
        // The radius is the length of the first three components, here 8, and the fourth isn't
        // read for a disc.
        return PlacedLight{{0, 40, 0, 300}, {1, 1, 1, -1}, {0, -1, 0, Code(4, false, straightening)}, {8, 0, 0, 0}};
    };
    // The equal-cosine spot is placed so that its cosine, 50 / 55.5525, is about 0.90005: halfway
    // through the edge from 0.9 to 0.9001. A tiny rounding difference moves the result visibly
    // there, so this case alone has a wider tolerance. The checks after the loop address cases by
    // position, so new ones belong at the end.
    const std::vector<Case> cases = {
        {"omni inside its reach", {{10, 0, 0, 100}, {1, 1, 1, -1}, {0, 0, 0, Code(0)}, {}}, {20, 0, 0, 0}},
        {"omni beyond its reach", {{10, 0, 0, 100}, {1, 1, 1, -1}, {0, 0, 0, Code(0)}, {}}, {-120, 0, 0, 0}},
        {"point with a shadow slot", {{0, 50, 0, 200}, {1, 1, 1, 0}, {0, 0, 0, Code(1)}, {}}, {0, 0, 0, 0}},
        {"near point", {{0, 5, 0, 200}, {1, 1, 1, -1}, {0, 0, 0, Code(1)}, {}}, {0, 0, 0, 0}},
        {"spot inside its cone",
         {{0, 50, 0, 200}, {1, 1, 1, -1}, {0, -1, 0, Code(2)}, {0.8f, 0.9f, 0, 0}},
         {-5, 0, 0, 0}},
        {"spot with equal cosines on its edge",
         {{0, 50, 0, 200}, {1, 1, 1, -1}, {0, -1, 0, Code(2)}, {0.9f, 0.9f, 0, 0}},
         {-24.20902f, 0, 0, 0},
         0.05f},
        {"spread 180 rectangle", rectangle(false, 0), {-3, 0, 2, 0}},
        {"spread 30 rectangle beside its edge", rectangle(false, 150), {-12, 0, 0, 0}},
        {"one-sided rectangle from behind", rectangle(false, 0), {0, -80, 0, 0}},
        {"two-sided rectangle from behind", rectangle(true, 0), {0, -80, 0, 0}},
        {"spread 180 disc off its rim", disc(0), {-15, 0, 0, 0}},
        {"spread 20 disc, its footprint across the rim", disc(160), {-10, 0, 0, 0}},
        {"sun far beyond its reach, with a shadow slot",
         {{0, 0, 0, 1}, {1, 1, 1, 0}, {0.6f, -0.8f, 0, Code(5)}, {}},
         {500, 0, 0, 0}},
    };
    std::vector<ProbeCase> probes;
    for (const Case& c : cases)
        probes.push_back(PlacedCase(c.light, c.view));
    const auto results = probe.Run(
        "    vec3 direction;\n    vec3 radiance;\n    pica_surface_placed_light(0, direction, radiance);\n"
        "    probe_result = vec4(direction, radiance.r);\n",
        probes);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const LightResult cpu = PlacedLightCpu(cases[i].light, Xyz(cases[i].view));
        EXPECT_NEAR(results[i][3], cpu.radiance, cases[i].tolerance * (1 + cpu.radiance));
        // For unlit fragments the direction has no meaning and the transcription leaves its
        // default, so it isn't compared.
        if (cpu.radiance > 0) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(results[i][c], cpu.direction[c], 1e-4) << c;
        }
    }
    EXPECT_GT(results[0][3], 0.0f);
    EXPECT_EQ(results[1][3], 0.0f);
    // Being above 0 here and below the wide cone's value further down shows that the result lies
    // on the edge itself, neither fully dark nor fully lit.
    EXPECT_GT(results[5][3], 0.0f);  // the 1e-4 edge of a spot with equal cosines
    // With cosines 0.5 and 0.6 the same fragment, at 0.90005, is well inside the cone. This gives
    // the full radiance against which the edge is judged.
    PlacedLight wide = cases[5].light;
    wide.tangent_shape = {0.5f, 0.6f, 0, 0};
    EXPECT_LT(results[5][3], 0.9 * PlacedLightCpu(wide, Xyz(cases[5].view)).radiance);  // an edge, not the full light
    EXPECT_EQ(results[8][3], 0.0f);                                                     // one-sided, seen from behind
    EXPECT_GT(results[9][3], 0.0f);                                                     // the same light, two-sided
    // The sun keeps its colour: neither its reach nor its shadow slot touches it.
    EXPECT_NEAR(results[12][3], 1.0f, 1e-6);
    // The direction points to the light, so it is the axis (0.6, -0.8, 0) reversed.
    EXPECT_NEAR(results[12][0], -0.6f, 1e-5);
    EXPECT_NEAR(results[12][1], 0.8f, 1e-5);
}

TEST(PicaSurfaceLightingLavapipe, ASpreadOf180LightsLikeAPlainDiffuseAreaLight) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    // The plain diffuse area light: the closest point of the rectangle, its area and the cosine at the light.
    const PlacedLight light{{0, 40, 0, 1000}, {1, 1, 1, -1}, {0, -1, 0, Code(3)}, {5, 0, 0, 3}};
    // One fragment below the centre, one 20 units out along x, and one at (3, 0, 7), which is
    // within the rectangle's width but beyond its half height of 3. The closest point is thus
    // inside, on the short edge and on the long edge.
    const std::vector<Vec4> views = {{0, 0, 0, 0}, {-20, 0, 0, 0}, {-3, 0, -7, 0}};
    std::vector<ProbeCase> probes;
    for (const Vec4& v : views)
        probes.push_back(PlacedCase(light, v));
    const auto results = probe.Run(
        "    vec3 direction;\n    vec3 radiance;\n    pica_surface_placed_light(0, direction, radiance);\n"
        "    probe_result = vec4(direction, radiance.r);\n",
        probes);
    ASSERT_EQ(results.size(), views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        // The expected value is worked out afresh in world axes instead of through PlacedLightCpu,
        // so a mistake shared by the shader and that transcription would still show.
        const D3 fragment = Scale(Xyz(views[i]), -1);
        const D3 centre{0, 40, 0};
        const D3 from_centre = Sub(fragment, centre);
        const D3 closest{std::clamp(from_centre[0], -5.0, 5.0), 0, std::clamp(from_centre[2], -3.0, 3.0)};
        const D3 to_surface = Sub(closest, from_centre);
        const double area = 4 * 5 * 3;
        const double cos_light = 40.0 / Length(from_centre);
        // Below the centre this is 60 / (pi x 1600 + 60), about 0.0118. The reach of 1000 keeps
        // the window close to 1.
        const double plain =
            area * cos_light / (kPi * Dot(to_surface, to_surface) + area) * ReachWindow(Length(from_centre), 1000);
        EXPECT_NEAR(results[i][3], plain, 1e-5 * (1 + plain)) << i;
    }
}

TEST(PicaSurfaceLightingLavapipe, RimWeightAndIndependentRimMatchTheirTranscriptions) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    struct Case {
        // x is the intensity, y the exponent of the falloff, z the mode (1 independent, 2 driven
        // by the scene's lights) and w how much of the independent rim remains on the side turned
        // away.
        Vec4 rim;
        D3 n;
        D3 v;
        D3 l;
    };
    const D3 side = Unit({1, 0.2, 0.3});
    const std::vector<Case> cases = {
        {{1.5f, 3, 2, 0.5f}, side, {0, 0, 1}, {0.5, 0.1, -1}},             // scene-lights rim, light behind
        {{1.5f, 3, 2, 0.5f}, side, {0, 0, 1}, {0.3, 0.1, 1}},              // light in front: no back term
        {{1.5f, 3, 1, 0.25f}, side, {0, 0, 1}, {-0.3, 0.1, -1}},           // independent rim
        {{1.5f, 3, 1, 0.0f}, Unit({-1, 0.1, 0.2}), {0, 0, 1}, {0, 0, 1}},  // turned away from the rim direction
        {{0.0f, 3, 2, 0.5f}, side, {0, 0, 1}, {-0.3, 0.1, -1}},            // no intensity
        {{1.0f, 2, 1, 1.0f}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},             // straight on: no rim
    };
    const Vec4 rim_color{0.9f, 0.6f, 0.3f, 0};
    const double azimuth = 0.7;
    std::vector<ProbeCase> probes;
    for (const Case& c : cases) {
        ProbeCase p;
        p.block.Set(kRim, c.rim).Set(kRimColor, rim_color);
        p.block.Set(kRimDirection,
                    {static_cast<float>(std::sin(azimuth)), static_cast<float>(std::cos(azimuth)), 0, 0});
        p.normal = {static_cast<float>(c.n[0]), static_cast<float>(c.n[1]), static_cast<float>(c.n[2]), 0};
        p.view = {static_cast<float>(c.v[0]), static_cast<float>(c.v[1]), static_cast<float>(c.v[2]), 0};
        p.args = {static_cast<float>(c.l[0]), static_cast<float>(c.l[1]), static_cast<float>(c.l[2]), 0};
        probes.push_back(p);
    }
    // One pixel carries both functions: the weight in x and the independent colour in the other
    // three. A mode that should silence one of them is checked in the same case as the other.
    const auto results = probe.Run(
        "    vec3 n = pica_surface_normal;\n    vec3 v = pica_surface_unit(pica_view);\n"
        "    probe_result = vec4(pica_surface_rim_weight(n, v, a.xyz), pica_surface_rim_independent(n, v));\n",
        probes);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const D3 v = Unit(c.v);
        // The absolute value makes faces turned away from the viewer behave like those turned
        // towards it. Facing straight on the base is 0, edge on it is 1.
        const double fresnel = std::pow(std::clamp(1 - std::abs(Dot(c.n, v)), 0.0, 1.0), c.rim[1]);
        double weight = 0;
        D3 independent{0, 0, 0};
        if (c.rim[0] > 0 && c.rim[2] == 2) {
            const D3 l = Unit(c.l);
            // The middle factor asks for a light behind the surface as seen from the viewer: it is
            // 0 until -dot(l, v) passes -0.25 and full from 0.5. The last factor wraps round the
            // surface, from 0 at a cosine of -0.5 to 1 at a cosine of 1.
            weight = c.rim[0] * fresnel * Smoothstep(-0.25, 0.5, -Dot(l, v)) *
                     std::clamp((Dot(c.n, l) + 0.5) / 1.5, 0.0, 1.0);
        }
        if (c.rim[0] > 0 && c.rim[2] == 1) {
            // Squared length of the normal's part in the screen plane. A normal pointing straight
            // at the viewer has no azimuth there, so the directional part is 0 instead of 0
            // divided by 0.
            const double p = c.n[0] * c.n[0] + c.n[1] * c.n[1];
            const double s =
                p > 1e-8
                    ? Smoothstep(-0.25, 0.75, (c.n[0] * std::sin(azimuth) + c.n[1] * std::cos(azimuth)) / std::sqrt(p))
                    : 0.0;
            // Blends between rim[3] on the far side and 1 on the side facing the rim direction.
            // With rim[3] = 0 the far side gets nothing, with 1 the direction has no effect.
            const double coverage = s + (1 - s) * c.rim[3];
            for (int k = 0; k < 3; ++k)
                independent[k] = rim_color[k] * c.rim[0] * fresnel * coverage;
        }
        EXPECT_NEAR(results[i][0], weight, 1e-5) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(results[i][k + 1], independent[k], 1e-5) << i << " " << k;
    }
    EXPECT_GT(results[0][0], 0.0f);
    EXPECT_GT(results[2][1], 0.0f);
    // The coverage is 1 in this case, so the exact 0 comes from the falloff alone.
    EXPECT_EQ(results[5][1], 0.0f);
}

TEST(PicaSurfaceLightingLavapipe, ThePrimaryColourTakesEachOfItsFourBranches) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    const D3 native{0.3, 0.5, 0.7};
    const D3 n = Unit({0.3, 0.4, 1});
    const double tint = 0.8;
    const D3 key = Unit({0.2, 1, 0.5});
    std::vector<ProbeCase> probes(7);
    // All seven cases share one normal, grey tint and native colour, so differences between the
    // results come from their blocks.
    for (ProbeCase& p : probes) {
        p.normal = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                    static_cast<float>(tint)};
        p.args = {0.3f, 0.5f, 0.7f, 0};
    }
    // 0: all-zero control with the environment off keeps the native colour.
    // 1: native lighting: one directional light of the game, ambient and material diffuse.
    probes[1]
        .block.Control(1, 0, 0, 0)
        .Set(kLights, {0, 0, 1, 1})
        .Set(kLights + 16, {0.8f, 0.6f, 0.4f, -1})
        .Set(kMaterialDiffuse, {0.5f, 0.5f, 0.5f, 1})
        .Set(kResolvedAmbient, {0.1f, 0.1f, 0.1f, 0});
    // 2: the environment without preserved brightness: the native response alone (key light and ambient).
    probes[2]
        .block.Control(0, 0, 0, 0)
        .Set(kEnvironmentParameters, {1, 1, 0, 1})
        .Set(kEnvironmentDirections, {0.2f, 1, 0.5f, 0.5f})
        .Set(kEnvironmentColors, {1, 0.9f, 0.8f, 0})
        .Set(kResolvedAmbient, {0.05f, 0.05f, 0.05f, 0});
    // 3: the same with preserved brightness: added to the native colour.
    probes[3].block = probes[2].block;
    // Bit 0 of the last control word is the sole difference from case 2.
    probes[3].block.Control(0, 0, 0, 1);
    // 4: no native lighting, no environment, one scene directional light.
    probes[4]
        .block.Control(0, 0, 1, 0)
        .Set(kSceneDirections, {0.2f, 1, 0.5f, 0})
        .Set(kSceneDirectionalColors, {0.4f, 0.3f, 0.2f, 0});
    // 5: the baked path with that light: the native colour redistributed against the horizontal reference.
    probes[5].block = probes[4].block;
    // The 1 in the w of kBakedUp turns the baked path on. The environment itself stays off, but
    // the second parameter still supplies the ambient level of 1 that appears in both the response
    // and the reference.
    probes[5].block.Set(kBakedUp, {0, 1, 0, 1}).Set(kEnvironmentParameters, {0, 1, 0, 0});
    // 6: the same with a native colour that the addition saturates.
    probes[6].block = probes[4].block;
    probes[6].block.Set(kSceneDirectionalColors, {4, 4, 4, 0});
    const auto results =
        probe.Run("    probe_result = vec4(pica_surface_primary(a.rgb, pica_surface_normal), 1.0);\n", probes);
    ASSERT_EQ(results.size(), probes.size());
    // Cosine between the normal and the common direction of the key light and the scene light,
    // about 0.756. Several of the expected values below use it.
    const double nk = std::max(Dot(n, key), 0.0);
    std::array<D3, 7> expected{};
    expected[0] = native;
    const std::array<double, 3> light{0.8, 0.6, 0.4};
    for (int c = 0; c < 3; ++c) {
        // For red this is (0.894 x 0.8 x 0.5 + 0.1) x 0.8, about 0.366: the material scales the
        // light but not the ambient, and the tint scales both.
        expected[1][c] = std::min((std::max(n[2], 0.0) * light[c] * 0.5 + 0.1) * tint, 1.0);
        const std::array<double, 3> key_color{1, 0.9, 0.8};
        // The factor 0.5 is the key's gain, stored in the w of its direction.
        const double response = 0.05 + nk * key_color[c] * 0.5;
        expected[2][c] = std::min(response * tint, 1.0);
        expected[3][c] = std::min(native[c] + response * tint, 1.0);
        const std::array<double, 3> scene{0.4, 0.3, 0.2};
        expected[4][c] = std::min(native[c] + nk * scene[c] * tint, 1.0);
        const double up_l = key[1];
        // The surface cosine is capped at the cosine a horizontal surface would have, 0.88 here.
        // For red the response is 1.302 and the reference 1.352, so the native 0.3 becomes about
        // 0.289.
        const double baked = 1.0 + scene[c] * std::min(nk, up_l);
        const double reference = 1.0 + scene[c] * up_l;
        expected[5][c] = std::clamp(native[c] * baked / reference, 0.0, 1.0);
        expected[6][c] = std::min(native[c] + nk * 4 * tint, 1.0);
    }
    for (std::size_t i = 0; i < probes.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(results[i][c], expected[i][c], 1e-5) << "case " << i << " " << c;
    }
    // Equality is exact because this branch has to return the native colour unchanged; any
    // arithmetic on the way, such as an added zero light with rounding, would risk the last bit.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(results[0][c], static_cast<float>(native[c]));
}

TEST(PicaSurfaceLightingLavapipe, TheBakedResponseNeverExceedsTheHorizontalReferenceForAGrazingLight) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    // A light 6 degrees above the horizon, the environment key and a scene light; walls facing it.
    const D3 light = Unit({1, 0.105, 0});
    std::vector<ProbeCase> probes;
    // A wall facing the light, the same wall slightly tilted, a wall turned sideways, and level
    // ground.
    for (const D3 n : {D3{1, 0, 0}, Unit({1, 0.1, 0.1}), Unit({0.7, 0.05, -0.7}), D3{0, 1, 0}}) {
        ProbeCase p;
        // The control word enables one scene light, which shares its direction with the
        // environment key. Both are therefore subject to the cap at once.
        p.block.Control(0, 0, 1, 0)
            .Set(kBakedUp, {0, 1, 0, 1})
            .Set(kEnvironmentParameters, {1, 0.2f, 0, 1})
            .Set(kEnvironmentDirections, {static_cast<float>(light[0]), static_cast<float>(light[1]), 0, 2})
            .Set(kEnvironmentColors, {1, 0.8f, 0.6f, 0})
            .Set(kSceneDirections, {static_cast<float>(light[0]), static_cast<float>(light[1]), 0, 0})
            .Set(kSceneDirectionalColors, {0.5f, 0.5f, 0.5f, 0});
        // The key's reference colour is its own at unit gain: the reference stays below the response only
        // if the response is bounded by the horizontal cosine.
        p.block.Set(kBakedKey, {2, 1.6f, 1.2f, 0});
        p.normal = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]), 0};
        probes.push_back(p);
    }
    // The function hands back the reference through its second parameter. The difference fills the
    // colour channels, and the response itself goes into w for the absolute check at the end.
    const auto results = probe.Run(
        "    vec3 reference;\n    vec3 response = pica_surface_baked_response(pica_surface_normal, reference);\n"
        "    probe_result = vec4(response - reference, response.r);\n",
        probes);
    ASSERT_EQ(results.size(), probes.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(results[i][c], 1e-6f) << i << " " << c;
    }
    // The wall facing the light gets exactly the horizontal reference; the ground gets it too.
    for (int c = 0; c < 3; ++c) {
        // The wall's own cosine is 0.99 but it is capped at the light's height, 0.104, which is
        // also the ground's cosine. Both therefore end at the reference.
        EXPECT_NEAR(results[0][c], 0.0f, 1e-6);
        EXPECT_NEAR(results[3][c], 0.0f, 1e-6);
    }
    // Ambient 0.2, plus the key at gain 2 and the scene light at 0.5, both times 0.104: about
    // 0.461. Without the cap the wall would get about 2.7.
    EXPECT_NEAR(results[0][3], 0.2 + (2 + 0.5) * light[1], 1e-5);
}

TEST(PicaSurfaceLightingLavapipe, WaterDetectionFollowsTheModeTheBodiesAndTheFace) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    struct Case {
        const char* name;
        // The value 8 makes the whole draw water. With 1, a fragment has to lie over the one body
        // set below, under its surface and on a suitable face.
        float mode;
        Vec4 face;
        Vec4 view;
        bool water;
        // Set for the level face seen from above alone: walls, slopes and the ceiling are still
        // water in a whole-water draw but aren't traced.
        bool traced;
        float up_y;
    };
    // The expected up vector turns towards the viewer: the same level face has up 1 with the
    // camera above it and -1 with the camera below. The last body case shows that a wall is
    // rejected although its position would pass.
    const std::vector<Case> cases = {
        {"whole water, level face", 8, {0, 1, 0, 0}, {0, 50, 0, 0}, true, true, 1},
        {"whole water, wall", 8, {1, 0, 0, 0}, {0, 50, 0, 0}, true, false, 0},
        {"whole water, slope", 8, {0, 0.6f, 0.8f, 0}, {0, 50, 0, 0}, true, false, 0.6f},
        {"whole water, ceiling seen from below", 8, {0, 1, 0, 0}, {0, -50, 0, 0}, true, false, -1},
        {"no mode", 0, {0, 1, 0, 0}, {0, 50, 0, 0}, false, false, 1},
        {"a body under the fragment", 1, {0, 1, 0, 0}, {-10, 2, -20, 0}, true, true, 1},
        {"a body, fragment beside it", 1, {0, 1, 0, 0}, {-60, 2, -20, 0}, false, false, 1},
        {"a body, fragment above its height", 1, {0, 1, 0, 0}, {-10, -8, -20, 0}, false, false, 1},
        {"a body, wall", 1, {1, 0, 0, 0}, {-10, 2, -20, 0}, false, false, 1},
    };
    std::vector<ProbeCase> probes;
    for (const Case& c : cases) {
        ProbeCase p;
        p.block.Set(kWaterViewTranslation, {0, 0, 0, c.mode})
            .Set(kWaterFootprints, {0, 0, 40, 40})
            .Set(kWaterHeights, {0, 0, 0, 0});
        p.view = c.view;
        p.args = c.face;
        probes.push_back(p);
    }
    // A fragment at -view in the world (the view translation is zero): the second body case sits at
    // (10, -2, 20), 2 units under the body's surface height 0.
    const auto results = probe.Run(
        "    bool water = pica_surface_water(a.xyz);\n"
        "    probe_result = vec4(water ? 1.0 : 0.0, pica_surface_water_traced ? 1.0 : 0.0, pica_surface_water_up.y, "
        "dot(pica_surface_water_tangent, pica_surface_water_up) + dot(pica_surface_water_bitangent, "
        "pica_surface_water_up));\n",
        probes);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i][0], cases[i].water ? 1.0f : 0.0f);
        EXPECT_EQ(results[i][1], cases[i].traced ? 1.0f : 0.0f);
        if (cases[i].water) {
            EXPECT_NEAR(results[i][2], cases[i].up_y, 1e-6);
        }
        EXPECT_NEAR(results[i][3], 0.0f, 1e-6);  // the frame stays orthogonal to its up
    }
}

TEST(PicaSurfaceLightingLavapipe, SteepFacesFlowDownhillAndMeasuredFlowsAreLimitedTo400) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    // The body over a plane through the world whose screen derivatives are the pixel steps `a.xyz` (x) and
    // (0, -1, 0) rotated as given (y); whole-water draws detect every face.
    std::vector<ProbeCase> body(3);
    // The first three components are the world step of one pixel in x. The fourth picks the y
    // step: 0 goes straight down and makes a vertical wall, 1 goes down and back and makes the
    // slope.
    const std::array<Vec4, 3> planes = {Vec4{1, 0, 0, 0}, Vec4{0.6f, 0, 0.8f, 0}, Vec4{1, 0, 0, 1}};
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Mode 8 leaves out the body test, and the zero kWaterFlow means that the texture scroll
        // is unknown. The flow therefore has to come from the slope of the face.
        body[i].block.Set(kWaterViewTranslation, {0, 0, 0, 8});
        body[i].args = planes[i];
    }
    // The third: a 45-degree slope (the y step tilts toward -z).
    const auto flows = probe.Run(
        "    vec3 step_y = a.w == 0.0 ? vec3(0.0, -1.0, 0.0) : vec3(0.0, -0.70710678, -0.70710678);\n"
        "    pica_view = -(vec3(0.0, 100.0, -30.0) + a.xyz * p.x + step_y * p.y);\n"
        "    pica_texcoord0 = p.xy * 0.01;\n"
        "    vec4 rounded_primary_color = vec4(0.2);\n" +
            std::string(PicaSurfaceLightingBody()) +
            "    vec3 flow = pica_surface_water_tangent * pica_surface_water_flow.x + pica_surface_water_bitangent * "
            "pica_surface_water_flow.y;\n"
            "    probe_result = vec4(pica_surface_water_fragment ? flow : vec3(-1.0), "
            "pica_surface_water_textured ? 1.0 : 0.0);\n",
        body);
    ASSERT_EQ(flows.size(), body.size());
    for (std::size_t i = 0; i < flows.size(); ++i) {
        const D3 flow{flows[i][0], flows[i][1], flows[i][2]};
        // A fragment not taken for water writes (-1, -1, -1), whose length is 1.7, so this check
        // also proves the detection. The speed is the same on the walls and on the slope.
        EXPECT_NEAR(Length(flow), 150.0, 1e-3) << i;
        EXPECT_LT(flow[1], 0.0f) << i;
        EXPECT_EQ(flows[i][3], 0.0f) << i;
    }
    // Vertical walls flow straight down.
    EXPECT_NEAR(flows[0][1], -150.0f, 1e-3);
    EXPECT_NEAR(flows[1][1], -150.0f, 1e-3);
    // Measured flows: a texture scroll through identity screen derivatives; above 400 units per second the
    // flow keeps its direction at 400.
    const std::vector<Vec4> scrolls = {{300, 400, 1, 0}, {30, 40, 1, 0}, {3000, -4000, 1, 0}, {300, 400, 0, 0}};
    std::vector<ProbeCase> measured;
    for (const Vec4& s : scrolls) {
        ProbeCase p;
        p.block.Set(kWaterFlow, s);
        measured.push_back(p);
    }
    // Both texture derivatives lie along u, (1, 0) and (2, 0), so the mapping has no inverse and
    // no flow can be derived from it. The scroll itself is known, which sets this case apart from
    // the one before it.
    ProbeCase singular;
    singular.block.Set(kWaterFlow, {300, 400, 1, 0});
    singular.args = {1, 0, 0, 0};
    measured.push_back(singular);
    // The last two arguments are steps of the view vector, which runs opposite to the position. A
    // scroll of (30, 40) comes out as a world flow of (-30, 0, -40).
    const auto limited = probe.Run(
        "    vec2 uv_dy = a.x == 0.0 ? vec2(0.0, 1.0) : vec2(2.0, 0.0);\n"
        "    vec3 flow = pica_surface_water_flow_world(vec2(1.0, 0.0), uv_dy, vec3(-1.0, 0.0, 0.0), "
        "vec3(0.0, 0.0, -1.0));\n"
        "    probe_result = vec4(flow, length(flow));\n",
        measured);
    ASSERT_EQ(limited.size(), measured.size());
    // The scroll (300, 400) has a length of 500, so it is scaled by 0.8 to (-240, 0, -320). The
    // third case has a length of 5000 and is scaled by 0.08, which gives the same magnitudes with
    // the z sign turned.
    EXPECT_NEAR(limited[0][3], 400.0f, 1e-3);
    EXPECT_NEAR(limited[0][0], -240.0f, 1e-3);
    EXPECT_NEAR(limited[0][2], -320.0f, 1e-3);
    EXPECT_NEAR(limited[1][0], -30.0f, 1e-4);
    EXPECT_NEAR(limited[1][2], -40.0f, 1e-4);
    EXPECT_NEAR(limited[2][3], 400.0f, 1e-3);
    EXPECT_NEAR(limited[2][0], -240.0f, 1e-3);
    EXPECT_NEAR(limited[2][2], 320.0f, 1e-3);
    // Exact zeros in all four channels: a division by the zero determinant would show up here as
    // an infinity or a NaN.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(limited[3][c], 0.0f) << "unknown scroll";
        EXPECT_EQ(limited[4][c], 0.0f) << "singular texture mapping";
    }
}

TEST(PicaSurfaceLightingLavapipe, RingsAddOnlyWhileTheyLive) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    // Waves off (slope gain 0); one ring at (10, 20) born at 5 s of strength 0.8; the fragment 64 units
    // east of it. args: time, ring birth, strength.
    const std::vector<Vec4> cases = {{6, 5, 0.8f, 0},    {7.5f, 5, 0.8f, 0}, {8.5f, 5, 0.8f, 0},
                                     {4.9f, 5, 0.8f, 0}, {6, 5, 0, 0},       {8, 5, 0.8f, 0}};
    std::vector<ProbeCase> probes;
    for (const Vec4& c : cases) {
        ProbeCase p;
        // The ring goes into slot 3 with the earlier slots left at strength 0, so the loop over
        // the rings has to step past empty slots and not stop at the first one.
        p.block.Set(kWaterRipples, {c[0], 0, 1, 0}).Set(kWaterRings + 16 * 3, {10, 20, c[1], c[2]});
        probes.push_back(p);
    }
    const auto results = probe.Run(
        "    pica_surface_water_world = vec3(74.0, 0.0, 20.0);\n"
        "    probe_result = vec4(pica_surface_water_slope(), 0.0, 1.0);\n",
        probes);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const double age = cases[i][0] - cases[i][1];
        double expected = 0;
        // Both ends of the life count as alive. The last case has an age of exactly 3 and so is
        // still computed by the formula, not taken as 0.
        if (cases[i][2] > 0 && age >= 0 && age <= 3) {
            // Distance of the fragment from the crest, which starts at 6 units and travels 55 per
            // second. After one second the crest is at 61 and the fragment 3 units ahead of it;
            // the packet, 6 units wide at birth, has widened to 11.
            const double front = 64.0 - (6 + 55 * age);
            const double width = 6 + 5 * age;
            expected = 0.9 * cases[i][2] * std::exp(-1.2 * age) * std::exp(-0.5 * front * front / (width * width)) *
                       std::sin(0.5236 * front);
        }
        EXPECT_NEAR(results[i][0], expected, 1e-5) << i;
        // The fragment lies due east of the centre, so the slope has no part along z.
        EXPECT_NEAR(results[i][1], 0.0f, 1e-6) << i;
    }
    // Guards against a comparison of zeros: at an age of 1 the slope is about 0.21, so the ring
    // really contributes.
    EXPECT_GT(std::abs(results[0][0]), 1e-3f);
    EXPECT_EQ(results[2][0], 0.0f);  // older than 3 s
    EXPECT_EQ(results[3][0], 0.0f);  // not yet born
    EXPECT_EQ(results[4][0], 0.0f);  // no strength
}

TEST(PicaSurfaceLightingLavapipe, WaterDebugCodesGiveTheirColours) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_surface_lighting_lavapipe");
    Probe probe;
    struct Case {
        // The code goes into the w of kWaterOptics. The cases show -1 as a flat colour, -2 as the
        // slope around mid grey, and -3 as the flow: green when unknown, blue when known and
        // still, red when known and fast.
        float code;
        float flow_known;
        float flow_speed;  // the fragment's flow along the tangent
        float ring_strength;
        Vec4 colour;
    };
    const std::vector<Case> cases = {
        {-1, 0, 0, 0, {1, 0, 1, 0}},    {-2, 0, 0, 0, {0.5f, 0.5f, 0.5f, 0}}, {-3, 0, 0, 0, {0.2f, 1, 0.2f, 0}},
        {-3, 1, 0, 0, {0, 0.3f, 1, 0}}, {-3, 1, 100, 0, {1, 0.2f, 0, 0}},     {-2, 0, 0, 0.8f, {}},
    };
    std::vector<ProbeCase> probes;
    for (const Case& c : cases) {
        ProbeCase p;
        p.block.Set(kWaterOptics, {0.02f, 0.1f, 0.5f, c.code})
            .Set(kWaterFlow, {0, 0, c.flow_known, 0})
            .Set(kWaterRipples, {6, 0, 1, 0})
            .Set(kWaterRings, {10, 20, 5, c.ring_strength});
        p.view = {0, 10, 1, 0};
        p.args = {c.flow_speed, 0, 0, 0};
        probes.push_back(p);
    }
    const auto results = probe.Run(
        "    pica_surface_water_world = vec3(74.0, 0.0, 20.0);\n"
        "    pica_surface_water_flow = vec2(a.x, 0.0);\n"
        "    probe_result = vec4(pica_surface_water_shade(vec3(0.1, 0.2, 0.3), vec3(0.7)), 1.0);\n",
        probes);
    ASSERT_EQ(results.size(), cases.size());
    // The last case is left out because its colour depends on the ring's slope; it is computed
    // after the loop, and its entry in the table is empty.
    for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(results[i][c], cases[i].colour[c], 1e-6) << i << " " << c;
    }
    // The slope code shows the ring's slope: 0.5 + 2.5 x slope.
    const double age = 1;
    // Time 6 less birth 5 is an age of 1, so the crest is at 6 + 55 = 61 units.
    const double front = 64.0 - 61.0;
    const double slope =
        0.9 * 0.8 * std::exp(-1.2 * age) * std::exp(-0.5 * front * front / (11.0 * 11.0)) * std::sin(0.5236 * front);
    // The slope is about 0.209, so red is about 1.022. A value above 1 shows that the code writes
    // the slope without clamping it.
    EXPECT_NEAR(results[5][0], 0.5 + 2.5 * slope, 1e-5);
    EXPECT_NEAR(results[5][1], 0.5f, 1e-6);
    EXPECT_NEAR(results[5][2], 0.5f, 1e-5);
}

}  // namespace
}  // namespace surface_lighting_test
