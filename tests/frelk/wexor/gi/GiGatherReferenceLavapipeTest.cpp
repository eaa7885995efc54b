// The plain and the hierarchy-accelerated gather kernels on lavapipe against the single-precision CPU
// gather over the same frames: counts and done markers exactly, continuous values within a small
// tolerance. Pixels where the double and the float CPU gathers disagree on a counter sit on a rounding tie
// (a position or a sector centre on a boundary) and are left out; their share is printed. A kernel's
// angles and divisions need not be correctly rounded (lavapipe's differ from the CPU's by up to about
// 1e-6), so the plain kernel may also put a piece bound lying that near a sector centre on the other side;
// a differing pixel whose float candidates have such a bound is counted apart, as a kernel tie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiKernelLayouts.h"
#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/NoiseMask.h"
#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"
#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"
#include "frelk/wexor/gi/plan/PassSettings.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PixelGather.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/reference/SectionCandidates.h"
#include "tests/frelk/wexor/gi/support/GatherScenes.h"
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiComputeDevice;
using wexor::test::gi::GiComputeRunner;
using wexor::test::gi::GiDispatch;
using wexor::test::vulkan::CompileGlsl;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

struct Size {
    std::uint32_t width, height;
};
const std::vector<Size> kSizes = {{64, 36}, {97, 61}};

// Compiled once per source: every run of a kernel uses the same words.
const std::vector<std::uint32_t>& Spirv(const std::string& source, const char* name) {
    static std::map<std::string, std::vector<std::uint32_t>> compiled;
    const auto found = compiled.find(source);
    if (found != compiled.end()) {
        return found->second;
    }
    const auto result = CompileGlsl(source, ShaderStage::Compute, name, TargetEnvironment::Vulkan1_2);
    EXPECT_TRUE(result.ok) << result.log;
    return compiled.emplace(source, result.words).first->second;
}

std::uint32_t Groups(std::uint32_t pixels) {
    return (pixels + 7) / 8;
}

// The kernels' buffers for a frame: the encoded depths, classes, radiance, and the normals the float
// preparation computes (what the normal kernel writes), so that the gathers alone are compared.
struct FrameBuffers {
    std::vector<float> depth;
    std::vector<std::uint32_t> classes;
    std::vector<float> radiance;
    std::vector<float> normals;
    std::vector<float> shading;

    explicit FrameBuffers(const GatherInput& input) {
        const std::size_t n = input.Depth.size();
        depth = input.Depth;
        classes.assign(input.Classes.begin(), input.Classes.end());
        radiance.assign(4 * n, 0.0f);
        normals.assign(4 * n, 0.0f);
        shading.assign(4 * n, 0.0f);
        const PreparedGeometry prepared = PrepareGeometryF32(input);
        for (std::size_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                radiance[4 * i + c] = input.Radiance[3 * i + c];
            }
            const Vec3& v = prepared.Normals[i];
            if (v.x != 0 || v.y != 0 || v.z != 0) {
                normals[4 * i] = static_cast<float>(v.x);
                normals[4 * i + 1] = static_cast<float>(v.y);
                normals[4 * i + 2] = static_cast<float>(v.z);
                normals[4 * i + 3] = 1.0f;
            }
        }
    }
};

struct KernelOutput {
    bool ok = false;
    std::vector<float> results;  // J, A
    std::vector<float> aux;      // confidence, done, scheduled, occupied sectors
    std::vector<float> records;  // luminance, density, phi, bin bits per pixel and section
};

// What the accelerated gather reads besides the frame; null or false for a path left dormant.
struct M4Extras {
    const GuideTable* guide = nullptr;
    const NoiseMask* noise = nullptr;
    bool records = false;
};

KernelOutput RunPlain(const GatherInput& input, const GatherSettings& settings) {
    KernelOutput out;
    GiComputeRunner runner;
    if (!runner.Valid()) {
        return out;
    }
    const FrameBuffers frame(input);
    const GatherShaderParams params = MakeGatherShaderParams(input, settings);
    const VkDeviceSize texels = frame.depth.size() * 16;
    for (std::size_t b = 0; b < kGatherTypes.size(); ++b) {
        const VkDescriptorType type = kGatherTypes[b];
        runner.AddBuffer(type, b == 0 ? sizeof(params) : (type != kStorage ? 256 : texels));
    }
    runner.Upload(0, &params, sizeof(params));
    runner.Upload(1, frame.depth);
    runner.Upload(2, frame.classes);
    runner.Upload(3, frame.radiance);
    runner.Upload(4, frame.normals);
    runner.Upload(13, frame.shading);
    out.ok = runner.Run({Spirv(BuildDiffuseGiGatherShader(), "gather")},
                        {{0, Groups(input.ViewportWidth), Groups(input.ViewportHeight), {0}}});
    out.results = runner.Read<float>(5);
    out.aux = runner.Read<float>(6);
    return out;
}

// The level-0 kernel, one reduce dispatch per further level and the accelerated gather, in one submission,
// on `device` when given (see GiComputeRunner).
KernelOutput RunM4(const GatherInput& input, const GatherSettings& settings, const HierarchySettings& hierarchy,
                   const M4Extras& extras = {}, GiComputeDevice* device = nullptr) {
    KernelOutput out;
    GiComputeRunner runner(device);
    if (!runner.Valid()) {
        return out;
    }
    const FrameBuffers frame(input);
    const std::uint32_t w = input.ViewportWidth, h = input.ViewportHeight;
    const GatherShaderParams gather = MakeGatherShaderParams(input, settings);
    const M4ShaderParams base =
        MakeM4ShaderParams(input, settings, hierarchy, extras.guide, nullptr, extras.noise, extras.records);
    const std::uint32_t levels = base.features[2];
    const std::uint64_t cells = HierarchyCellCount(w, h, levels);
    const VkDeviceSize stride = std::max<VkDeviceSize>(runner.UniformOffsetAlignment(), sizeof(M4ShaderParams));
    const VkDeviceSize texels = frame.depth.size() * 16;
    for (std::size_t b = 0; b < kGatherTypes.size(); ++b) {
        VkDeviceSize size = texels;
        VkDeviceSize range = 0;
        if (b == 0) {
            size = sizeof(gather);
        } else if (b == 7) {
            size = stride * levels;
            range = sizeof(M4ShaderParams);
        } else if (b == 8) {
            size = cells * 48;
        } else if (b == 9) {
            const std::uint64_t coefficients = (std::uint64_t{base.features[3]} + 1) * (base.features[3] + 1);
            size = std::max<VkDeviceSize>(64, cells * coefficients * 16);
        } else if (b == 10) {
            size = std::max<VkDeviceSize>(64, extras.guide != nullptr ? PackGuideTable(*extras.guide).size() * 4 : 0);
        } else if (b == 12) {
            size = std::max<VkDeviceSize>(64, extras.noise != nullptr ? extras.noise->Ranks.size() * 4 : 0);
        } else if (b == 11) {
            size = texels * settings.Sections;
        }
        runner.AddBuffer(kGatherTypes[b], size, range);
    }
    runner.Upload(0, &gather, sizeof(gather));
    for (std::uint32_t l = 0; l < levels; ++l) {
        M4ShaderParams p = base;
        p.build[0] = l;
        runner.Upload(7, &p, sizeof(p), l * stride);
    }
    runner.Upload(1, frame.depth);
    runner.Upload(2, frame.classes);
    runner.Upload(3, frame.radiance);
    runner.Upload(4, frame.normals);
    runner.Upload(13, frame.shading);
    if (extras.guide != nullptr) {
        runner.Upload(10, PackGuideTable(*extras.guide));
    }
    if (extras.noise != nullptr) {
        runner.Upload(12, extras.noise->Ranks);
    }
    std::vector<GiDispatch> dispatches = {{0, Groups(w), Groups(h), {0}}};
    for (std::uint32_t l = 1; l < levels; ++l) {
        dispatches.push_back(
            {1, Groups(base.level[l][0]), Groups(base.level[l][1]), {static_cast<std::uint32_t>(l * stride)}});
    }
    dispatches.push_back({2, Groups(w), Groups(h), {0}});
    out.ok = runner.Run({Spirv(BuildDiffuseGiHierarchyLevel0Shader(true), "level0"),
                         Spirv(BuildDiffuseGiHierarchyReduceShader(true), "reduce"),
                         Spirv(BuildDiffuseGiGatherM4Shader(true), "gather_m4")},
                        dispatches);
    out.results = runner.Read<float>(5);
    out.aux = runner.Read<float>(6);
    out.records = runner.Read<float>(11);
    return out;
}

bool SameCounters(const PixelGather& a, const PixelGather& b) {
    const GatherCounters& p = a.Counters;
    const GatherCounters& q = b.Counters;
    return a.Valid == b.Valid && a.OccupiedSectors == b.OccupiedSectors && p.Scheduled == q.Scheduled &&
           p.Valid == q.Valid && p.Sky == q.Sky && p.Hidden == q.Hidden && p.OutsideRadius == q.OutsideRadius &&
           p.NearReceiver == q.NearReceiver && p.BackFacing == q.BackFacing && p.MissingNormal == q.MissingNormal &&
           p.Duplicates == q.Duplicates && p.Covering == q.Covering && p.Coarse == q.Coarse &&
           p.Refinements == q.Refinements && p.ContactClamped == q.ContactClamped;
}

bool Close(float gpu, double cpu) {
    return std::fabs(static_cast<double>(gpu) - cpu) <= 1e-6 + 1e-4 * std::fabs(cpu);
}

// Every pixel the CPU gathers agree on has the kernel's counts, done marker and values.
// Whether a piece bound of the pixel's float candidates (sections of the plain kernel's fixed rotation)
// lies within 4e-6 of a sector centre, where the kernel's angle may fall on the other side.
bool CentreTie(const GatherInput& input, const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    const float step = 6.2831855f / static_cast<float>(settings.Sectors);
    const auto sector = [&](float bound) { return std::ceil((bound + 3.1415927f) / step - 0.5f); };
    const auto moves = [&](float bound) { return sector(bound - 4e-6f) != sector(bound + 4e-6f); };
    const float rotation = static_cast<float>(settings.Rotation);
    for (std::uint32_t s = 0; s < settings.Sections; ++s) {
        const float phi = 3.1415927f * (rotation + static_cast<float>(s)) / static_cast<float>(settings.Sections);
        for (const Candidate& c : BuildSectionF32(input, x, y, phi, settings).Candidates) {
            for (std::uint32_t k = 0; k < c.Pieces; ++k) {
                if (moves(static_cast<float>(c.Lo[k])) || moves(static_cast<float>(c.Hi[k]))) {
                    return true;
                }
            }
        }
    }
    return false;
}

struct CompareOptions {
    bool plain = false;                                 // kernel ties are looked for (fixed rotation, no hierarchy)
    bool counts = true;                                 // the scheduled count and the confidence are compared
    const std::vector<GuideSample>* records = nullptr;  // the CPU's records, compared with the kernel's
};

void Compare(const char* name, const GatherInput& input, const GatherSettings& settings, const KernelOutput& gpu,
             const std::vector<PixelGather>& cpu, const std::vector<PixelGather>& reference,
             const CompareOptions& options = {}) {
    ASSERT_TRUE(gpu.ok);
    const std::size_t pixels = std::size_t{input.ViewportWidth} * input.ViewportHeight;
    ASSERT_EQ(cpu.size(), pixels);
    ASSERT_GE(gpu.results.size(), 4 * pixels);
    std::size_t exempt = 0, gathered = 0, failures = 0, kernelTies = 0;
    for (std::size_t i = 0; i < pixels && failures < 20; ++i) {
        if (!SameCounters(cpu[i], reference[i])) {
            ++exempt;
            continue;
        }
        const PixelGather& c = cpu[i];
        const float* r = &gpu.results[4 * i];
        const float* a = &gpu.aux[4 * i];
        gathered += c.Valid ? 1 : 0;
        bool ok = a[1] == (c.Valid ? 1.0f : 0.0f) && a[3] == static_cast<float>(c.OccupiedSectors) &&
                  Close(r[0], c.Indirect.r) && Close(r[1], c.Indirect.g) && Close(r[2], c.Indirect.b) &&
                  Close(r[3], c.Visibility);
        if (options.counts) {
            ok = ok && a[2] == static_cast<float>(c.Counters.Scheduled) && Close(a[0], c.Confidence);
        }
        for (std::uint32_t s = 0; options.records != nullptr && s < settings.Sections; ++s) {
            const GuideSample& expected = (*options.records)[i * settings.Sections + s];
            const float* g = &gpu.records[4 * (i * settings.Sections + s)];
            std::uint32_t bin = 0;
            std::memcpy(&bin, &g[3], sizeof(bin));
            const bool same = Close(g[0], expected.Luminance) && Close(g[1], expected.Density) &&
                              Close(g[2], expected.Phi) && bin == expected.Bin;
            if (!same) {
                std::printf("%s pixel %zu section %u: gpu record (%g, %g, %g, %u), cpu (%g, %g, %g, %u)\n", name, i, s,
                            g[0], g[1], g[2], bin, expected.Luminance, expected.Density, expected.Phi, expected.Bin);
            }
            ok = ok && same;
        }
        const std::uint32_t x = static_cast<std::uint32_t>(i % input.ViewportWidth);
        const std::uint32_t y = static_cast<std::uint32_t>(i / input.ViewportWidth);
        if (!ok && options.plain && CentreTie(input, settings, x, y)) {
            ++kernelTies;
        } else if (!ok) {
            ++failures;
            ADD_FAILURE() << name << " pixel (" << x << ", " << y << "): gpu J (" << r[0] << ", " << r[1] << ", "
                          << r[2] << ") A " << r[3] << " aux (" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3]
                          << "); cpu J (" << c.Indirect.r << ", " << c.Indirect.g << ", " << c.Indirect.b << ") A "
                          << c.Visibility << " confidence " << c.Confidence << " scheduled " << c.Counters.Scheduled
                          << " occupied " << c.OccupiedSectors << " valid " << c.Valid;
        }
    }
    std::printf(
        "%s %ux%u: %zu of %zu pixels exempt as tie-sensitive (%.2f%%), %zu gathered compared, %zu kernel ties\n", name,
        input.ViewportWidth, input.ViewportHeight, exempt, pixels, 100.0 * exempt / pixels, gathered, kernelTies);
    EXPECT_LT(kernelTies * 100, pixels) << name;
    EXPECT_LT(exempt * 10, pixels) << name;
    EXPECT_GT(gathered * 2, pixels) << name;
}

// The plain kernel walks the every-texel and the radial schedules (the M4 one it walks like the radial
// one, so that is not compared here).
TEST(GiLavapipeGatherReference, PlainKernelMatchesTheFloatGather) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    for (const Size size : kSizes) {
        const GatherInput input = wexor::test::gi::SteppedWall(size.width, size.height);
        ASSERT_STREQ(ValidateGatherInput(input), "");
        for (const RadialSchedule schedule : {RadialSchedule::EveryTexel, RadialSchedule::Radial}) {
            GatherSettings settings;
            settings.Sections = 4;
            settings.Sectors = 32;
            settings.Radius = 1.5;
            settings.Rotation = 0.25;
            settings.Schedule = schedule;
            settings.Candidates = 16;
            settings.Threads = 8;
            ASSERT_STREQ(ValidateGatherSettings(settings), "");
            const std::string name = "plain schedule " + std::to_string(static_cast<int>(schedule));
            SCOPED_TRACE(name);
            Compare(name.c_str(), input, settings, RunPlain(input, settings), GatherImageF32(input, settings),
                    GatherImage(input, settings), {.plain = true});
        }
    }
}

// The pass's own tuning: one section, M4 distances, a tiled rotation sequence at the frame's index, five
// levels with mean cells from footprint level 4.
TEST(GiLavapipeGatherReference, AcceleratedKernelMatchesTheFloatGatherWithTheFloatHierarchy) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const PassSettings pass = DefaultPassSettings();
    for (const Size size : kSizes) {
        const GatherInput input = wexor::test::gi::SteppedWall(size.width, size.height);
        for (const std::uint64_t frame : {3u}) {
            GatherSettings settings = pass.gather;
            settings.Sequence.Frame = frame;
            settings.Threads = 8;
            ASSERT_STREQ(ValidateGatherSettings(settings), "");
            const PreparedGeometry geometry = PrepareGeometry(input);
            const DepthHierarchy single = BuildDepthHierarchy(input, geometry, pass.hierarchy, true);
            const DepthHierarchy precise = BuildDepthHierarchy(input, geometry, pass.hierarchy, false);
            GatherAcceleration floatAcceleration;
            floatAcceleration.Hierarchy = &single;
            GatherAcceleration doubleAcceleration;
            doubleAcceleration.Hierarchy = &precise;
            ASSERT_STREQ(ValidateGatherAcceleration(input, settings, floatAcceleration), "");
            const std::string name = "m4 frame " + std::to_string(frame);
            SCOPED_TRACE(name);
            Compare(name.c_str(), input, settings, RunM4(input, settings, pass.hierarchy),
                    GatherImageF32(input, settings, floatAcceleration),
                    GatherImage(input, settings, doubleAcceleration));
        }
    }
}

// The paths the pass leaves off, switched on with kernel parameters built here: guide records, guided
// sections with and without a uniform visibility section, blue-noise rotations and the SH cache.
TEST(GiLavapipeGatherReference, DormantAcceleratedPathsMatchTheirCpuTwins) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const PassSettings pass = DefaultPassSettings();
    const Size size = kSizes[0];
    const GatherInput input = wexor::test::gi::SteppedWall(size.width, size.height);
    const PreparedGeometry geometry = PrepareGeometry(input);
    const GuideTable guide = wexor::test::gi::UnevenGuide(size.width, size.height, 3, 8);
    NoiseMask mask;
    mask.Width = 8;
    mask.Height = 8;
    mask.Depth = 2;
    mask.Ranks.resize(128);
    std::iota(mask.Ranks.begin(), mask.Ranks.end(), 0u);
    std::shuffle(mask.Ranks.begin(), mask.Ranks.end(), std::mt19937(3));
    // The paths differ in the kernels' parameters only: the runs share one device, on which lavapipe
    // translates the kernels once instead of once per run (about 2.5 s for the gather kernel).
    GiComputeDevice device;

    struct Case {
        const char* name;
        bool guided, guidedVisibility, noise, sh;
    };
    for (const Case& c : {Case{"records", false, false, false, false}, Case{"guided", true, true, false, false},
                          Case{"guided with a uniform visibility section", true, false, false, false},
                          Case{"blue noise", false, false, true, false}, Case{"sh cache", false, false, false, true}}) {
        SCOPED_TRACE(c.name);
        GatherSettings settings = pass.gather;
        settings.Sections = 2;
        settings.Sequence.Frame = 3;
        settings.Threads = 8;
        settings.Guiding = c.guided;
        settings.GuidedVisibility = c.guidedVisibility;
        if (c.noise) {
            settings.Sequence.Kind = RotationKind::BlueNoise;
        }
        HierarchySettings hierarchy = pass.hierarchy;
        if (c.sh) {
            settings.Cache = CacheMode::Sh;
            hierarchy.ShOrder = 2;
        }
        const DepthHierarchy single = BuildDepthHierarchy(input, geometry, hierarchy, true);
        const DepthHierarchy precise = BuildDepthHierarchy(input, geometry, hierarchy, false);
        std::vector<GuideSample> records, preciseRecords;
        const GatherAcceleration floatAcceleration{&single, &guide, c.noise ? &mask : nullptr, &records};
        const GatherAcceleration doubleAcceleration{&precise, &guide, c.noise ? &mask : nullptr, &preciseRecords};
        ASSERT_STREQ(ValidateGatherAcceleration(input, settings, floatAcceleration), "");
        const std::vector<PixelGather> cpu = GatherImageF32(input, settings, floatAcceleration);
        const std::vector<PixelGather> reference = GatherImage(input, settings, doubleAcceleration);
        const KernelOutput gpu = RunM4(input, settings, hierarchy, {&guide, c.noise ? &mask : nullptr, true}, &device);
        // The kernel runs the uniform visibility section without counting its events; the reference counts
        // them, so there the scheduled counts and confidences differ by design.
        CompareOptions options;
        options.counts = !(c.guided && !c.guidedVisibility);
        options.records = &records;
        Compare(c.name, input, settings, gpu, cpu, reference, options);
    }
}

}  // namespace
