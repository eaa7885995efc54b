/*
 * Bakes the two images that image-based reflections read: a six-face cube of a sky, horizon and
 * ground gradient, blurred more at each smaller mip, and a table of BRDF terms over view angle and
 * roughness. Both are written by compute shaders assembled here from a shared sampling block.
 * Initialize creates the pipelines, images and descriptor sets; Execute then records a bake when
 * an image is not baked yet or the profile's signature has changed, and otherwise records nothing.
 * The baked flags and signature live in Impl, which Shutdown resets, so a new Initialize starts
 * from unbaked images. A test script, when set, answers most entry points before Impl is
 * consulted.
 */
#include "frelk/wexor/passes/ReflectionIblPass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/passes/EffectPassKit.h"

namespace Frelk::Wexor {

namespace {

using Vec3 = std::array<float, 3>;

float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The 32-bit bit reversal of i scaled to 0..1: the second coordinate of the sample sequence.
float RadicalInverse(std::uint32_t i) {
    std::uint32_t bits = i;
    // Swapping halves, then neighbouring bits, pairs, nibbles and bytes reverses the word. Index 1
    // becomes 0x80000000 and so 0.5, index 2 gives 0.25 and index 3 gives 0.75.
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    // The multiplier is 2 to the power of -32. A float cannot hold 32 significant bits, so the
    // product is formed in double and rounded once, at the end.
    return static_cast<float>(static_cast<double>(bits) * 2.3283064365386963e-10);
}

// The shadowing factor for one direction, equal to the shader's wexor_brdf_g1. It is 1 at x = 1
// and falls toward grazing angles: x = 0.5 with k = 0.5 gives 0.5 / 0.75, about 0.67. The floor on
// the divisor keeps x = 0 with k = 0 from dividing zero by zero.
float SchlickGgx(float x, float k) {
    return x / std::max(x * (1.0f - k) + k, 0.000001f);
}

// The low-discrepancy sequence and GGX half vectors both kernels sample with. The tangent frame's up
// vector leaves the z axis near the poles, where the cross product would vanish.
constexpr const char* kSampling = R"glsl(
const float WEXOR_PI = 3.14159265358979;

vec2 wexor_reflection_sequence(uint i, uint count) {
    return vec2((float(i) + 0.5) / float(count), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

vec3 wexor_ggx_half_vector(vec2 xi, vec3 normal, float alpha) {
    float a2 = alpha * alpha;
    float cos_theta = sqrt(max((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y), 0.0));
    float sin_theta = sqrt(max(1.0 - cos_theta * cos_theta, 0.0));
    float phi = 2.0 * WEXOR_PI * xi.x;
    vec3 up = abs(normal.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(up, normal));
    vec3 bitangent = cross(normal, tangent);
    return normalize(tangent * (sin_theta * cos(phi)) + bitangent * (sin_theta * sin(phi)) + normal * cos_theta);
}
)glsl";

// The push constant block must match ReflectionEnvironmentState, since Execute sends that struct
// whole: three vec4 colours and four uints, 64 bytes. The image is declared as an array rather
// than a cube, so one dispatch can write the six faces as layers. Its rgba16f qualifier has to
// agree with kEnvironmentFormat.
constexpr const char* kEnvironmentHeader = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, rgba16f) uniform writeonly image2DArray environment_output;
layout(push_constant) uniform EnvironmentState {
    vec4 sky;
    vec4 horizon;
    vec4 ground;
    uint extent;
    uint mip_level;
    uint mip_count;
    uint sample_count;
} state;
)glsl";

// Roughness is the mip's position in the chain: with six mips, mip 1 gets 1 / 5 = 0.2 and an alpha
// of 0.04, and the last mip gets 1. Mip 0 stores the gradient directly. Rougher mips average
// lookups around the normal, taking the view direction as equal to it, and divide by the summed
// n_dot_l weights, so a uniform environment keeps its colour. Invocations outside the extent
// return early because the dispatch rounds up to whole groups of 8.
constexpr const char* kEnvironmentMain = R"glsl(
// Layers in cube face order: +x, -x, +y, -y, +z, -z.
vec3 wexor_cube_face_direction(uint face, vec2 uv) {
    vec2 p = uv * 2.0 - 1.0;
    vec3 d;
    if (face == 0u) {
        d = vec3(1.0, -p.y, -p.x);
    } else if (face == 1u) {
        d = vec3(-1.0, -p.y, p.x);
    } else if (face == 2u) {
        d = vec3(p.x, 1.0, p.y);
    } else if (face == 3u) {
        d = vec3(p.x, -1.0, -p.y);
    } else if (face == 4u) {
        d = vec3(p.x, -p.y, 1.0);
    } else {
        d = vec3(-p.x, -p.y, -1.0);
    }
    return normalize(d);
}

vec3 wexor_environment_lookup(vec3 d) {
    float up = clamp(d.y, 0.0, 1.0);
    float down = clamp(-d.y, 0.0, 1.0);
    vec3 upper = mix(state.horizon.rgb, state.sky.rgb, smoothstep(0.0, 1.0, up));
    return mix(upper, state.ground.rgb, smoothstep(0.0, 1.0, down));
}

void main() {
    uvec3 id = gl_GlobalInvocationID;
    if (id.x >= state.extent || id.y >= state.extent || id.z >= 6u) {
        return;
    }
    vec3 normal = wexor_cube_face_direction(id.z, (vec2(id.xy) + 0.5) / float(state.extent));
    float roughness = state.mip_count > 1u ? float(state.mip_level) / float(state.mip_count - 1u) : 0.0;
    vec3 color;
    if (roughness <= 0.0001) {
        color = wexor_environment_lookup(normal);
    } else {
        uint count = max(state.sample_count, 1u);
        float alpha = roughness * roughness;
        vec3 sum = vec3(0.0);
        float weight = 0.0;
        for (uint i = 0u; i < count; ++i) {
            vec3 h = wexor_ggx_half_vector(wexor_reflection_sequence(i, count), normal, alpha);
            vec3 l = reflect(-normal, h);
            float n_dot_l = dot(normal, l);
            if (n_dot_l > 0.0) {
                sum += wexor_environment_lookup(l) * n_dot_l;
                weight += n_dot_l;
            }
        }
        color = sum / max(weight, 0.0001);
    }
    imageStore(environment_output, ivec3(id), vec4(color, 1.0));
}
)glsl";

// These 16 bytes of push constants must match ReflectionBrdfState, and rg16f must match
// kBrdfFormat. Red holds the scale and green the bias applied to a surface's reflectance at normal
// incidence.
constexpr const char* kBrdfHeader = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, rg16f) uniform writeonly image2D brdf_output;
layout(push_constant) uniform BrdfState {
    uvec2 extent;
    uint sample_count;
    uint reserved;
} state;
)glsl";

// The x axis is n_dot_v and the y axis is one minus roughness, so the first row is the roughest. A
// reader has to look up (n_dot_v, 1 - roughness), as the material resolve shader does. Samples
// below the horizon add nothing but still count in the divisor, which is the full sample count. A
// change to this integral belongs in IntegrateReflectionBrdf too, which repeats it on the CPU.
constexpr const char* kBrdfMain = R"glsl(
float wexor_brdf_g1(float x, float k) {
    return x / max(x * (1.0 - k) + k, 0.000001);
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= state.extent.x || p.y >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(p) + 0.5) / vec2(state.extent);
    float n_dot_v = max(uv.x, 0.0001);
    float roughness = clamp(1.0 - uv.y, 0.0, 1.0);
    uint count = max(state.sample_count, 1u);
    float alpha = roughness * roughness;
    float k = roughness * roughness / 2.0;
    vec3 normal = vec3(0.0, 0.0, 1.0);
    vec3 view = vec3(sqrt(max(1.0 - n_dot_v * n_dot_v, 0.0)), 0.0, n_dot_v);
    vec2 sum = vec2(0.0);
    for (uint i = 0u; i < count; ++i) {
        vec3 h = wexor_ggx_half_vector(wexor_reflection_sequence(i, count), normal, alpha);
        vec3 l = reflect(-view, h);
        float n_dot_l = l.z;
        float n_dot_h = h.z;
        if (n_dot_l > 0.0 && n_dot_h > 0.0) {
            float v_dot_h = max(dot(view, h), 0.0);
            float g = wexor_brdf_g1(n_dot_v, k) * wexor_brdf_g1(n_dot_l, k);
            float visibility = g * v_dot_h / max(n_dot_h * n_dot_v, 0.000001);
            float fc = pow(1.0 - v_dot_h, 5.0);
            sum += vec2((1.0 - fc) * visibility, fc * visibility);
        }
    }
    imageStore(brdf_output, ivec2(p), vec4(sum / float(count), 0.0, 0.0));
}
)glsl";

}  // namespace

// The header goes first because GLSL wants the version directive ahead of other code, and the
// sampling helpers must precede the main part that calls them.
std::string BuildReflectionEnvironmentComputeShader() {
    return std::string(kEnvironmentHeader) + kSampling + kEnvironmentMain;
}

// Shares the sampling block with the environment shader, so an edit to kSampling changes both
// bakes.
std::string BuildReflectionBrdfComputeShader() {
    return std::string(kBrdfHeader) + kSampling + kBrdfMain;
}

// Computes one entry of the BRDF table on the CPU with the shader's sequence, half vectors and
// weights, and returns scale and bias. Inputs are clamped: n_dot_v to at least 0.0001 so it can be
// a divisor, roughness to 0..1, and a zero sample count to one. At roughness 0 the half vectors
// equal the normal, so n_dot_v = 0.5 gives a Fresnel power of 0.5 to the fifth, 0.03125, and a
// result of about (0.969, 0.031).
std::pair<float, float> IntegrateReflectionBrdf(float n_dot_v, float roughness, std::uint32_t sample_count) {
    const float nv = std::clamp(n_dot_v, 0.0001f, 1.0f);
    const float r = std::clamp(roughness, 0.0f, 1.0f);
    const std::uint32_t count = std::max(sample_count, 1u);
    const float alpha = r * r;
    const float k = r * r / 2.0f;
    const Vec3 view{std::sqrt(std::max(1.0f - nv * nv, 0.0f)), 0.0f, nv};
    // Normal (0, 0, 1) with the tangent frame from the up vector (1, 0, 0): tangent = cross(up, normal) =
    // (0, -1, 0), bitangent = cross(normal, tangent) = (1, 0, 0).
    double scale = 0.0;
    // Summing in double keeps the rounding error of many small additions low when the sample count
    // is large.
    double bias = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const float v = RadicalInverse(i);
        // Inverts the GGX distribution for the squared cosine of the half vector's angle. With
        // alpha 0 the numerator and divisor are both 1 - v, so the cosine is 1 and the lobe
        // collapses onto the normal; with alpha 1 the value is 1 - v.
        const float cosSquared = std::max((1.0f - v) / (1.0f + (alpha * alpha - 1.0f) * v), 0.0f);
        // A half vector lying in the surface plane would fail the nh test below as well, so this
        // just skips the trigonometry. The sample still counts in the final division.
        if (cosSquared <= 0.0f) {
            continue;
        }
        const float cosTheta = std::sqrt(cosSquared);
        const float sinTheta = std::sqrt(std::max(1.0f - cosSquared, 0.0f));
        const float phi = 2.0f * std::numbers::pi_v<float> * u;
        // Tangent times cos(phi) plus bitangent times sin(phi) in the frame above, which is why
        // the sine lands in x and the negated cosine in y.
        const Vec3 half{sinTheta * std::sin(phi), -sinTheta * std::cos(phi), cosTheta};
        const float viewHalf = Dot(view, half);
        // The view vector mirrored about the half vector, 2 (v.h) h - v, which is what the
        // shader's reflect(-view, h) yields.
        const Vec3 light{2.0f * viewHalf * half[0] - view[0], 2.0f * viewHalf * half[1] - view[1],
                         2.0f * viewHalf * half[2] - view[2]};
        const float nl = light[2];
        const float nh = half[2];
        if (nl <= 0.0f || nh <= 0.0f) {
            continue;
        }
        const float vh = std::max(viewHalf, 0.0f);
        const float g = SchlickGgx(nv, k) * SchlickGgx(nl, k);
        // The distribution term and the cosine nl cancel against the density the half vectors were
        // drawn with, which leaves G times vh over nh times nv.
        const float visibility = g * vh / std::max(nh * nv, 0.000001f);
        const float fc = std::pow(1.0f - vh, 5.0f);
        // Schlick's Fresnel F0 + (1 - F0) * fc is split into the part that multiplies F0 and the
        // part that does not, so one table serves surfaces of differing F0.
        scale += (1.0f - fc) * visibility;
        bias += fc * visibility;
    }
    return {static_cast<float>(scale / count), static_cast<float>(bias / count)};
}

namespace {

constexpr const char* kIblNotInitialized = "reflection IBL pass is not initialized";
constexpr VkFormat kEnvironmentFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kBrdfFormat = VK_FORMAT_R16G16_SFLOAT;
// Samples per texel for the blurred mips. Mip 0 ignores the count because it takes a single
// lookup.
constexpr std::uint32_t kEnvironmentSamples = 64;
// Layer count of the cube and also the dispatch's z group count, which works because the shader's
// group is one invocation deep.
constexpr std::uint32_t kFaces = 6;

// Widens a colour to the vec4 of the push constant block. The shader reads rgb, so the last
// element is padding.
void CopyColour(const std::array<float, 3>& colour, float (&out)[4]) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = 1.0f;
}

}  // namespace

// Holds the pass's GPU objects and bake state. CreateImages has to run before CreateSets, which
// writes views of those images into the sets. Either may throw halfway; image and view fields that
// were not reached stay null, and Release tests for that.
struct ReflectionIblPass::Impl {
    // Two layouts and pipelines: `environment` and `brdf` share the device, context and core.
    EffectPassDeviceObjects environment;
    EffectPassDeviceObjects brdf;
    nri::DescriptorPool* pool = nullptr;
    // One set per mip, bound to that mip's view. The sets are written once, so Execute can bind
    // them one after another in a command buffer without rewriting a set that recorded work uses.
    std::array<nri::DescriptorSet*, kReflectionEnvironmentMips> environmentSets{};
    nri::DescriptorSet* brdfSet = nullptr;
    // Mip 0's storage view is the context's; mips 1 to 5 are the pass's own.
    std::array<nri::Descriptor*, kReflectionEnvironmentMips> mipViews{};
    NriOwnedTexture2D cube;
    NriOwnedTexture2D table;
    // Remembers the state of both images between calls, so the next bake's barrier starts from the
    // state the last one left.
    ResourceStateTracker tracker;
    // Meaningful only while environmentBaked is true, because the starting value 0 could equal a
    // real profile's signature.
    std::uint64_t bakedSignature = 0;
    bool available = false;
    bool environmentBaked = false;
    bool brdfBaked = false;
    bool barriersOwnedByNri = false;
    // Barriers recorded by the latest Execute, and empty after a call that found both images
    // already baked.
    EffectPassBarrierExecution execution;
    bool profileUpdatedLastExecute = false;
    bool picaDerivedLastExecute = false;
    std::string reason = kIblNotInitialized;

    // Returns false so that callers can store the reason and leave in one statement. It does not
    // touch available, so a failed Execute can be tried again.
    bool Fail(const char* message) {
        reason = message;
        return false;
    }

    // Moves every image in `images` to `access` on the pass's own tracker, one barrier each.
    bool Transition(std::uint32_t frameSlot, std::initializer_list<VkImage> images, ResourceAccess access) {
        for (VkImage image : images) {
            const ResourceTransition transition =
                tracker.PlanTransition(reinterpret_cast<std::uint64_t>(image), {access, 0});
            // The commit below waits for this barrier to be recorded, so after a failure the
            // tracker still describes the state the image was left in.
            if (!NriInteropAccess::CmdTextureBarrier(*environment.context, frameSlot, image, transition, 0, 0)) {
                return false;
            }
            execution.RecordPrivateTransition(transition);
            tracker.Commit(transition);
        }
        return true;
    }

    // Allocates the cube with its mip chain and the single-mip table, then gathers one storage
    // view per cube mip. Failures are thrown and end in Initialize's catch block, which releases
    // what was made before them.
    void CreateImages() {
        NriInteropContext& context = *environment.context;
        const std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        if (!context.CreateOwnedTexture2D(
                {kReflectionEnvironmentExtent, kReflectionEnvironmentExtent, kEnvironmentFormat, usage,
                 kReflectionEnvironmentMips, kFaces, VK_SAMPLE_COUNT_1_BIT, true},
                cube)) {
            // Clears the struct so that Release does not try to destroy an image whose creation
            // failed.
            cube = {};
            throw std::runtime_error("reflection environment cube allocation failed");
        }
        if (!context.CreateOwnedTexture2D(
                {kReflectionBrdfExtent, kReflectionBrdfExtent, kBrdfFormat, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false},
                table)) {
            table = {};
            throw std::runtime_error("reflection BRDF LUT allocation failed");
        }
        nri::Texture* texture = NriInteropAccess::Texture(context, cube.image);
        mipViews[0] = NriInteropAccess::TextureView(context, cube.image, true);
        if (texture == nullptr || mipViews[0] == nullptr) {
            mipViews[0] = nullptr;
            throw std::runtime_error("reflection environment views are unavailable");
        }
        for (std::uint32_t mip = 1; mip < kReflectionEnvironmentMips; ++mip) {
            nri::Texture2DViewDesc desc;
            desc.texture = texture;
            // GLSL's imageStore takes no mip argument, so each level needs a view of its own. The
            // view spans six layers to match the shader's image2DArray.
            desc.viewType = nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY;
            desc.mipOffset = static_cast<std::uint16_t>(mip);
            desc.mipNum = 1;
            desc.layerOffset = 0;
            desc.layerNum = kFaces;
            if (environment.core->CreateTexture2DView(desc, mipViews[mip]) != nri::Result::SUCCESS ||
                mipViews[mip] == nullptr) {
                // Null tells Release that there is no view to destroy at this index.
                mipViews[mip] = nullptr;
                throw std::runtime_error("reflection environment mip view creation failed");
            }
        }
    }

    // Reads mipViews and the table's image, so CreateImages must have succeeded. Each set holds a
    // single storage texture, which is why both pool limits are the mip count plus one for the
    // table.
    void CreateSets() {
        const nri::CoreInterface& core = *environment.core;
        nri::DescriptorPoolDesc desc;
        desc.descriptorSetMaxNum = kReflectionEnvironmentMips + 1;
        desc.storageTextureMaxNum = kReflectionEnvironmentMips + 1;
        if (core.CreateDescriptorPool(*NriInteropAccess::Device(*environment.context), desc, pool) !=
            nri::Result::SUCCESS) {
            pool = nullptr;
            throw std::runtime_error("reflection IBL descriptor pool creation failed");
        }
        // A null set in the returned array counts as a failure even when the call reports success.
        if (core.AllocateDescriptorSets(*pool, *environment.layout, 0, environmentSets.data(),
                                        kReflectionEnvironmentMips) != nri::Result::SUCCESS ||
            std::find(environmentSets.begin(), environmentSets.end(), nullptr) != environmentSets.end()) {
            throw std::runtime_error("reflection environment descriptor allocation failed");
        }
        if (core.AllocateDescriptorSets(*pool, *brdf.layout, 0, &brdfSet, 1) != nri::Result::SUCCESS ||
            brdfSet == nullptr) {
            throw std::runtime_error("reflection BRDF descriptor allocation failed");
        }
        for (std::uint32_t mip = 0; mip < kReflectionEnvironmentMips; ++mip) {
            const nri::Descriptor* view = mipViews[mip];
            const nri::DescriptorRangeUpdateDesc update{&view, 1, 0};
            core.UpdateDescriptorRanges(*environmentSets[mip], 0, 1, &update);
        }
        const nri::Descriptor* tableView = NriInteropAccess::TextureView(*environment.context, table.image, true);
        if (tableView == nullptr) {
            throw std::runtime_error("reflection BRDF descriptor allocation failed");
        }
        const nri::DescriptorRangeUpdateDesc update{&tableView, 1, 0};
        core.UpdateDescriptorRanges(*brdfSet, 0, 1, &update);
    }

    // Tears down users before what they use: the pool with its sets, the pass's mip views, the
    // images, then the pipelines and device objects. Shutdown also runs this on an Impl that was
    // never initialized, hence the null tests.
    void Release() {
        NriInteropContext* context = environment.context;
        environment.DestroyPool(pool);
        environmentSets = {};
        brdfSet = nullptr;
        // A context that was shut down first took the cube, and the device, with it.
        const bool cubeAlive = context != nullptr && cube.image != VK_NULL_HANDLE && context->OwnsTexture(cube.image);
        // Index 0 is skipped because that view was handed out by the context and is not the pass's
        // to destroy.
        for (std::uint32_t mip = 1; mip < kReflectionEnvironmentMips; ++mip) {
            if (cubeAlive && mipViews[mip] != nullptr) {
                environment.core->DestroyDescriptor(mipViews[mip]);
            }
        }
        mipViews = {};
        if (context != nullptr) {
            for (VkImage image : {cube.image, table.image}) {
                if (image != VK_NULL_HANDLE) {
                    context->DestroyOwnedTexture(image);
                }
            }
        }
        cube = {};
        table = {};
        brdf.Destroy();
        environment.Destroy();
    }
};

ReflectionIblPass::ReflectionIblPass() : impl_(std::make_unique<Impl>()) {}

// Unless Shutdown already ran, the context object given to Initialize must still exist here,
// because releasing the images calls into it.
ReflectionIblPass::~ReflectionIblPass() {
    Shutdown();
}

// Begins with Shutdown, so it can be called again on a live pass. Creation steps report failure by
// throwing, and the catch block turns that into a false return with the exception's text as the
// reason.
bool ReflectionIblPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    if (script_.Scripted()) {
        return script_.ScriptAvailable();
    }
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.environment.Begin(device, context, impl.reason) || !impl.brdf.Begin(device, context, impl.reason)) {
        return false;
    }
    try {
        constexpr const char* kFormats = "reflection IBL storage formats are unavailable";
        RequireEffectPassStorageFormat(physicalDevice, kEnvironmentFormat, true, kFormats);
        RequireEffectPassStorageFormat(physicalDevice, kBrdfFormat, true, kFormats);
        impl.environment.RequireDevice("reflection IBL NRI device is unavailable");
        impl.brdf.RequireDevice("reflection IBL NRI device is unavailable");
        // Both layouts have one storage texture at binding 0 and differ in the size of their push
        // constants.
        constexpr std::array<nri::DescriptorType, 1> kBindings = {nri::DescriptorType::STORAGE_TEXTURE};
        constexpr const char* kLayout = "reflection IBL pipeline layout creation failed";
        impl.environment.CreateLayout(kBindings, sizeof(ReflectionEnvironmentState), kLayout);
        impl.brdf.CreateLayout(kBindings, sizeof(ReflectionBrdfState), kLayout);
        constexpr const char* kPipeline = "reflection IBL compute pipeline creation failed";
        impl.environment.CreatePipeline(BuildReflectionEnvironmentComputeShader(), kReflectionEnvironmentShaderName,
                                        kPipeline);
        impl.brdf.CreatePipeline(BuildReflectionBrdfComputeShader(), kReflectionBrdfShaderName, kPipeline);
        impl.CreateImages();
        impl.CreateSets();
    } catch (const std::exception& error) {
        // Copied first and stored last, because Shutdown puts the default reason back.
        const std::string message = error.what();
        Shutdown();
        impl.reason = message;
        return false;
    }
    // Set after the last creation step, so Execute refuses to run on a half-built pass.
    impl.available = true;
    impl.reason.clear();
    return true;
}

// Records the bakes that are due into the frame slot's command buffer: images to storage access,
// dispatches, then images to shader read. A call with nothing due succeeds without recording, so
// it can be made every frame.
bool ReflectionIblPass::Execute(std::uint32_t frameSlot, const ReflectionEnvironmentProfile& profile) {
    if (script_.Scripted()) {
        return script_.Execute(script_.ScriptAvailable(), false);
    }
    Impl& impl = *impl_;
    impl.profileUpdatedLastExecute = false;
    // Reset ahead of the early returns, so an idle or failed call does not report the previous
    // call's barriers.
    impl.execution = {};
    if (!impl.available) {
        return false;
    }
    NriInteropContext& context = *impl.environment.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commandBuffer == nullptr) {
        return impl.Fail("reflection IBL NRI command buffer is unavailable");
    }
    // The signature stands in for the whole profile: colours changed under an unchanged signature
    // are not picked up. The table does not depend on the profile, so one bake lasts until
    // Shutdown.
    const bool bakeCube = !impl.environmentBaked || impl.bakedSignature != profile.signature;
    const bool bakeTable = !impl.brdfBaked;
    if (!bakeCube && !bakeTable) {
        // Follows the profile of the latest successful call, whether or not that call baked.
        impl.picaDerivedLastExecute = profile.pica_derived;
        impl.reason.clear();
        return true;
    }
    // Holds just the images about to be written, so a new profile leaves the finished table in its
    // shader-read state.
    std::vector<VkImage> baked;
    if (bakeCube) {
        baked.push_back(impl.cube.image);
    }
    if (bakeTable) {
        baked.push_back(impl.table.image);
    }
    const auto transition = [&](ResourceAccess access) {
        for (VkImage image : baked) {
            if (!impl.Transition(frameSlot, {image}, access)) {
                return false;
            }
        }
        return true;
    };
    if (!transition(ResourceAccess::ComputeStorage)) {
        return impl.Fail("reflection IBL write transition failed");
    }
    const nri::CoreInterface& core = *impl.environment.core;
    core.CmdSetDescriptorPool(*commandBuffer, *impl.pool);
    if (bakeCube) {
        core.CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::COMPUTE, *impl.environment.layout);
        core.CmdSetPipeline(*commandBuffer, *impl.environment.pipeline);
        ReflectionEnvironmentState state;
        CopyColour(profile.sky, state.sky);
        CopyColour(profile.horizon, state.horizon);
        CopyColour(profile.ground, state.ground);
        state.mip_count = kReflectionEnvironmentMips;
        state.sample_count = kEnvironmentSamples;
        // No barrier is needed between these dispatches, because each writes its own mip and the
        // shader reads no image.
        for (std::uint32_t mip = 0; mip < kReflectionEnvironmentMips; ++mip) {
            state.extent = kReflectionEnvironmentExtent >> mip;
            state.mip_level = mip;
            core.CmdSetDescriptorSet(*commandBuffer, 0, *impl.environmentSets[mip]);
            core.CmdSetRootConstants(*commandBuffer, 0, &state, sizeof(state));
            // Rounds up so that small mips still get a group: extent 4 gives 11 / 8 = 1, where
            // plain division would give 0 and leave the mip unwritten.
            const std::uint32_t groups = (state.extent + 7) / 8;
            core.CmdDispatch(*commandBuffer, {groups, groups, kFaces});
        }
    }
    if (bakeTable) {
        // The pool bound above serves this set too, but the layout and pipeline must be switched
        // before the table's set and constants are recorded.
        core.CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::COMPUTE, *impl.brdf.layout);
        core.CmdSetPipeline(*commandBuffer, *impl.brdf.pipeline);
        core.CmdSetDescriptorSet(*commandBuffer, 0, *impl.brdfSet);
        // The struct's default member values supply the extent and sample count.
        const ReflectionBrdfState state;
        core.CmdSetRootConstants(*commandBuffer, 0, &state, sizeof(state));
        // Unlike the cube's group count this does not round up, so the table's extent has to be a
        // multiple of 8 for its last rows and columns to be written.
        core.CmdDispatch(*commandBuffer, {kReflectionBrdfExtent / 8, kReflectionBrdfExtent / 8, 1});
    }
    if (!transition(ResourceAccess::ShaderRead)) {
        return impl.Fail("reflection IBL read transition failed");
    }
    // Reached once both transitions are recorded. An earlier return leaves the flags alone, so an
    // unfinished table is baked again on the next call. If the cube was not due, its signature
    // already equals the profile's and storing it changes nothing.
    impl.environmentBaked = impl.environmentBaked || bakeCube;
    impl.brdfBaked = impl.brdfBaked || bakeTable;
    impl.bakedSignature = profile.signature;
    impl.profileUpdatedLastExecute = bakeCube;
    impl.picaDerivedLastExecute = profile.pica_derived;
    impl.barriersOwnedByNri = true;
    impl.reason.clear();
    return true;
}

// Makes the next Execute bake the cube again whatever signature it brings. Clearing the flag is
// what guarantees that, since a zero signature could match a profile. The images and the BRDF
// table are kept.
void ReflectionIblPass::InvalidateProfile() {
    Impl& impl = *impl_;
    impl.bakedSignature = 0;
    impl.environmentBaked = false;
    impl.profileUpdatedLastExecute = false;
}

// Release must come first, because assigning a fresh Impl drops the handles. The assignment also
// forgets tracked image states, baked flags and the reason.
void ReflectionIblPass::Shutdown() {
    script_.Invalidate();
    Impl& impl = *impl_;
    impl.Release();
    impl = Impl{};
}

bool ReflectionIblPass::Available() const {
    return script_.Scripted() ? script_.ScriptAvailable() : impl_->available;
}
// Stricter than Available, as it also checks that both pipelines and the pool exist.
bool ReflectionIblPass::ComputeOwnedByNri() const {
    if (script_.Scripted()) {
        return script_.ScriptAvailable();
    }
    const Impl& impl = *impl_;
    return impl.available && impl.environment.pipeline != nullptr && impl.brdf.pipeline != nullptr &&
           impl.pool != nullptr;
}
// Without a script, this turns true with the first completed bake and stays true through later
// idle or failed calls until Shutdown.
bool ReflectionIblPass::BarriersOwnedByNri() const {
    return script_.Scripted() ? script_.Output().has_value() : impl_->barriersOwnedByNri;
}
const EffectPassBarrierExecution& ReflectionIblPass::LastBarrierExecution() const {
    return script_.Scripted() ? script_.Barriers() : impl_->execution;
}
// Empty after a successful Initialize or Execute. The reference is to a live member, so copy the
// text before calling methods that change it.
const std::string& ReflectionIblPass::UnavailableReason() const {
    return script_.Scripted() ? script_.Script()->reason : impl_->reason;
}
VkImage ReflectionIblPass::EnvironmentImage() const {
    return script_.Scripted() ? VK_NULL_HANDLE : impl_->cube.image;
}
VkImage ReflectionIblPass::BrdfImage() const {
    return script_.Scripted() ? VK_NULL_HANDLE : impl_->table.image;
}
// Asks the context instead of testing the handle alone, so the answer turns false once the context
// no longer holds the cube.
bool ReflectionIblPass::EnvironmentOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.environment.context != nullptr && impl.cube.image != VK_NULL_HANDLE &&
           impl.environment.context->OwnsTexture(impl.cube.image);
}
bool ReflectionIblPass::BrdfOwnedByNri() const {
    const Impl& impl = *impl_;
    return impl.environment.context != nullptr && impl.table.image != VK_NULL_HANDLE &&
           impl.environment.context->OwnsTexture(impl.table.image);
}
// True after an Execute that completed a cube bake. Baking the table alone, an idle call and
// InvalidateProfile leave it false.
bool ReflectionIblPass::ProfileUpdatedLastExecute() const {
    return impl_->profileUpdatedLastExecute;
}
bool ReflectionIblPass::PicaDerivedLastExecute() const {
    return impl_->picaDerivedLastExecute;
}
// While a script is set, Initialize and Execute return its answers without touching the device.
void ReflectionIblPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    script_.Set(std::move(script));
}

}  // namespace Frelk::Wexor
