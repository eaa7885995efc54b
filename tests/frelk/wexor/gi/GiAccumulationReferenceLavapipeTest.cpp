// The pass's temporal and filter kernels against the reference's TemporalAccumulator and FilterImage in
// single precision, stage by stage: each frame the reference is fed the GPU's own raw J and A and receiver
// geometry (read back through Buffer), runs in lock-step with the pass over the same camera motion,
// motion vectors, pre-exposure and resets, and must give the same reset reasons and parameter block, the
// same flags and counts, and within tolerance the same accumulated J and A, variance, diagnostics,
// history and filter levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PixelGather.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/reference/FilterImage.h"
#include "frelk/wexor/gi/reference/TemporalAccumulator.h"
#include "frelk/wexor/gi/reference/TemporalFrame.h"
#include "tests/frelk/wexor/gi/support/GatherScenes.h"
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"
#include "tests/frelk/wexor/gi/support/GiPassHarness.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiOutputImages;
using wexor::test::gi::GiPassHarness;

constexpr double kNear = 0.1;
constexpr double kFar = 100.0;
constexpr std::uint32_t kW = 32;
constexpr std::uint32_t kH = 18;

// lavapipe's fused operations and transcendental functions differ from glibc's in the last bits.
bool Close(double gpu, double cpu, double scale = 1.0) {
    if (std::isnan(gpu) || std::isnan(cpu)) {
        return std::isnan(gpu) && std::isnan(cpu);
    }
    if (std::isinf(gpu) || std::isinf(cpu)) {
        return gpu == cpu;
    }
    return std::fabs(gpu - cpu) <= scale * (1e-6 + 1e-4 * std::fabs(cpu));
}

template <class T>
std::vector<T> AsValues(const std::vector<std::uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// One frame of the fixture: a floor plane with a nearer box whose left edge is at boxX, the camera
// translated by `step` since the previous frame, the box moved by boxStep pixels.
struct FrameSpec {
    const char* name;
    double step = 0.0;
    std::int32_t boxX = 10;
    std::int32_t boxStep = 0;
    double preExposure = 1.0;
    bool reset = false;
};

class GiLavapipeReferenceStages : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Valid());
        ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
        images = &h.MakeOutputs(kW, kH, true);
        extent = MakeWorkScaleExtent(kW, kH, 1);
        settings = DefaultPassSettings();
        ASSERT_TRUE(pass.Configure(extent, settings, {}, GiPassHarness::Outputs(*images))) << pass.UnavailableReason();
    }

    template <class T>
    void Write(PassResourceId id, const std::vector<T>& values) {
        const DiffuseGiBuffer buffer = pass.Buffer(id);
        ASSERT_NE(buffer.buffer, VK_NULL_HANDLE);
        ASSERT_EQ(buffer.size, values.size() * sizeof(T)) << static_cast<int>(id);
        h.WriteBuffer(buffer.buffer, values.data(), buffer.size);
    }

    template <class T>
    std::vector<T> Read(PassResourceId id) {
        const DiffuseGiBuffer buffer = pass.Buffer(id);
        EXPECT_NE(buffer.buffer, VK_NULL_HANDLE) << static_cast<int>(id);
        return AsValues<T>(h.ReadBuffer(buffer.buffer, buffer.size));
    }

    PassFrame Frame(std::uint64_t index, const FrameSpec& frameCase) const {
        PassFrame f;
        f.camera = {DepthEncoding::Linear, kNear, kFar, 1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
        f.normalSource = GeometricNormalSource::RendererFaceNormals;
        f.frameIndex = index;
        f.motionDirection = f.motionUnits = f.jitterConvention = 1;
        f.reprojection = FlowAndDepth;
        f.cameraToPrevious.translation = {frameCase.step, 0.0, 0.0};
        f.preExposure = frameCase.preExposure;
        f.resetHistory = frameCase.reset;
        return f;
    }

    // The scene's inputs, with motion vectors in image units pointing from each pixel to where the camera
    // step (and, on the box, the box's own step) puts it in the previous frame.
    // A work grid of width x height (the fixture's own by default).
    void WriteInputs(const FrameSpec& frameCase, std::uint32_t width = kW, std::uint32_t height = kH) {
        const std::size_t n = std::size_t{width} * height;
        std::vector<float> depth(n);
        std::vector<std::array<float, 4>> radiance(n);
        std::vector<std::array<float, 4>> normal(n, {0.0f, 0.0f, 1.0f, 1.0f});
        std::vector<std::array<float, 2>> motion(n);
        const float tilt = std::sqrt(0.9f * 0.9f + 0.436f * 0.436f);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t i = std::size_t{y} * width + x;
                const std::int32_t sx = static_cast<std::int32_t>(x);
                const bool box =
                    sx >= frameCase.boxX && sx < frameCase.boxX + 6 && y >= height / 4 && y < height * 2 / 3;
                const bool wall = x >= width * 3 / 4;
                const double z = box ? 4.2 : (wall ? 4.6 : 5.0);
                depth[i] = static_cast<float>((z - kNear) / (kFar - kNear));
                // A floor of strongly varying light, a bright box on it and a bright wall turned towards it.
                float grey = 0.5f + 0.25f * static_cast<float>((x * 7 + y * 3) % 11);
                if (box) {
                    grey = 3.0f;
                } else if (wall) {
                    grey = 4.0f;
                    normal[i] = {-0.9f / tilt, 0.0f, 0.436f / tilt, 1.0f};
                }
                radiance[i] = {grey, grey * 0.8f, grey * 0.6f, 1.0f};
                // cameraToPrevious adds step to x: a point at depth z lay step / (1.6 z) of the image
                // further right in the previous frame. The box moved right, so it lay further left.
                double mx = frameCase.step / (1.6 * z);
                if (box) {
                    mx -= static_cast<double>(frameCase.boxStep) / width;
                }
                motion[i] = {static_cast<float>(mx), 0.0f};
            }
        }
        written.depth = depth;
        written.radiance = radiance;
        written.normal = normal;
        Write(PassResourceId::Depth, depth);
        Write(PassResourceId::Class, std::vector<std::uint32_t>(n, 1u));
        Write(PassResourceId::Radiance, radiance);
        Write(PassResourceId::Normal, normal);
        Write(PassResourceId::Motion, motion);
    }

    void Execute(const PassFrame& frame) {
        PassOutputAccess access;
        access.illuminationLayout = access.accessibilityLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        access.illuminationStage = access.accessibilityStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
        access.illuminationAccess = access.accessibilityAccess = VK_ACCESS_TRANSFER_READ_BIT;
        bool ok = false;
        PassBarrierRecord record;
        h.Submit([&](VkCommandBuffer cmd) { ok = pass.Execute(cmd, frame, j, a, access, record); });
        ASSERT_TRUE(ok) << pass.UnavailableReason();
    }

    // The reference's frame: the plan's temporal state with the GPU's raw J and A, receiver geometry and
    // the motion the pass read.
    TemporalFrame ReferenceFrame() {
        const PassFramePlan& plan = pass.LastFrame();
        const TemporalFrameState& s = plan.state;
        TemporalFrame f;
        f.width = s.width;
        f.height = s.height;
        f.frameIndex = s.frameIndex;
        f.viewId = s.viewId;
        f.resetHistory = s.resetHistory;
        f.invalidateHistory = s.invalidateHistory;
        f.preExposure = s.preExposure;
        f.transportKey = s.transportKey;
        f.viewX = s.viewX;
        f.viewY = s.viewY;
        f.jitter = s.jitter;
        f.cameraToPrevious = s.cameraToPrevious;
        f.motionDirection = s.motionDirection;
        f.motionUnits = s.motionUnits;
        f.jitterConvention = s.jitterConvention;
        f.reprojection = s.reprojection;
        const std::vector<float> raw = Read<float>(PassResourceId::RawJA);
        const std::vector<float> geometry = Read<float>(PassResourceId::ReceiverGeometry);
        const std::vector<float> motion = Read<float>(PassResourceId::Motion);
        const std::size_t n = std::size_t{f.width} * f.height;
        EXPECT_EQ(raw.size(), 4 * n);
        EXPECT_EQ(geometry.size(), 4 * n);
        f.raw.assign(raw.begin(), raw.end());
        f.motion.assign(motion.begin(), motion.end());
        f.depth.resize(n);
        f.normals.resize(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            f.normals[3 * i] = geometry[4 * i];
            f.normals[3 * i + 1] = geometry[4 * i + 1];
            f.normals[3 * i + 2] = geometry[4 * i + 2];
            f.depth[i] = geometry[4 * i + 3];
        }
        return f;
    }

    // The output stage: OutputTexelF32 over the given final colour (four floats a pixel) and the receiver
    // geometry against the output images. Exact: J as the half the image stores (either neighbour, as
    // Vulkan allows), A within 1e-6 + 1e-4 |A|. Loose (the whole pass): J within 1.5e-3 |J| + 1e-5, about
    // one and a half half-precision steps, and A within 1e-4. Returns the texels that differ.
    int CompareOutputs(const std::vector<float>& finalColour, const std::vector<float>& geometry, bool exact,
                       const std::vector<bool>* exempt) {
        const std::vector<float> jImage =
            h.ReadImage(images->illumination, VK_FORMAT_R16G16B16A16_SFLOAT, images->width, images->height);
        const std::vector<float> aImage =
            h.ReadImage(images->accessibility, VK_FORMAT_R32_SFLOAT, images->width, images->height);
        const OutputShaderParams& params = pass.LastFrame().outputParams;
        int wrong = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::size_t i = std::size_t{y} * kW + x;
                if (exempt != nullptr && (*exempt)[i]) {
                    continue;
                }
                const TexelOutput cpu = OutputTexelF32(params, x, y, finalColour.data(), geometry.data());
                const double da = std::fabs(aImage[i] - cpu.a);
                bool same = exact ? da <= 1e-6 + 1e-4 * std::fabs(cpu.a) : da <= 1e-4;
                for (std::size_t k = 0; k < 4; ++k) {
                    const double dj = std::fabs(jImage[4 * i + k] - cpu.j[k]);
                    same = same && (exact ? wexor::test::gi::StoredAsHalf(jImage[4 * i + k], cpu.j[k])
                                          : dj <= 1.5e-3 * std::fabs(cpu.j[k]) + 1e-5);
                }
                if (!same && ++wrong <= 6) {
                    ADD_FAILURE() << "texel " << x << ", " << y << ": gpu J " << jImage[4 * i] << " A " << aImage[i]
                                  << ", cpu J " << cpu.j[0] << " A " << cpu.a;
                }
            }
        }
        return wrong;
    }

    struct Written {
        std::vector<float> depth;
        std::vector<std::array<float, 4>> radiance;
        std::vector<std::array<float, 4>> normal;
    } written;
    GiPassHarness h;
    DiffuseGiPass pass;
    const GiOutputImages* images = nullptr;
    PassExtent extent;
    PassSettings settings;
    PassImageState j;
    PassImageState a;
};

std::uint32_t FlagsOf(const TemporalPixel& p) {
    return (p.receiver ? 1u : 0u) | (p.written ? 2u : 0u) | (p.historyAccepted ? 4u : 0u) | (p.moving ? 8u : 0u) |
           (p.currentValid ? 16u : 0u) | (p.responsive ? 32u : 0u);
}

TEST_F(GiLavapipeReferenceStages, TemporalAndFilterKernelsMatchTheReferenceFrameByFrame) {
    const FrameSpec frames[] = {
        {"first", 0.0, 10, 0},
        {"static", 0.0, 10, 0},
        {"camera step", 0.04, 10, 0},
        {"camera step and box", 0.04, 11, 1},
        {"box", 0.0, 12, 1},
        {"pre-exposure", 0.0, 12, 0, 1.5},
        {"reset", 0.0, 12, 0, 1.5, true},
        {"after the reset", 0.0, 12, 0, 1.5},
    };
    TemporalAccumulator reference(Precision::Float);
    std::uint64_t index = 0;
    std::uint32_t movingSeen = 0, acceptedSeen = 0;
    for (const FrameSpec& frameCase : frames) {
        SCOPED_TRACE(frameCase.name);
        WriteInputs(frameCase);
        Execute(Frame(index++, frameCase));
        const PassFramePlan& plan = pass.LastFrame();
        const TemporalFrame frame = ReferenceFrame();
        ASSERT_STREQ(ValidateTemporalFrame(frame), "");
        const TemporalResult cpu = reference.Process(frame, settings.temporal);
        ASSERT_EQ(cpu.pixels.size(), std::size_t{kW} * kH);
        EXPECT_EQ(cpu.reasons, plan.reasons);
        EXPECT_EQ(std::memcmp(&reference.LastShaderParams(), &plan.temporalParams, sizeof(TemporalParams)), 0);
        movingSeen += static_cast<std::uint32_t>(cpu.moving);
        acceptedSeen += static_cast<std::uint32_t>(cpu.accepted);

        const std::vector<float> colour = Read<float>(PassResourceId::AccumulatedJA);
        const std::vector<float> variance = Read<float>(PassResourceId::Variance);
        const std::vector<float> diag = Read<float>(PassResourceId::TemporalDiagnostics);
        const std::vector<float> diag2 = Read<float>(PassResourceId::TemporalDiagnostics2);
        const std::vector<float> history =
            Read<float>(pass.LatestHistory() == 0 ? PassResourceId::HistoryA : PassResourceId::HistoryB);
        const std::vector<double> cpuHistory = reference.History();
        ASSERT_EQ(history.size(), cpuHistory.size());
        int wrong = 0;
        for (std::size_t i = 0; i < cpu.pixels.size(); ++i) {
            const TemporalPixel& p = cpu.pixels[i];
            const auto report = [&](const char* what, double gpu, double cpuValue) {
                if (++wrong <= 8) {
                    ADD_FAILURE() << "pixel " << i % kW << ", " << i / kW << " " << what << ": gpu " << gpu << " cpu "
                                  << cpuValue;
                }
            };
            const std::uint32_t flags = static_cast<std::uint32_t>(diag2[4 * i + 3]);
            if (flags != FlagsOf(p)) {
                report("flags", flags, FlagsOf(p));
                continue;
            }
            const double pairs[][2] = {
                {colour[4 * i], p.colour.r},     {colour[4 * i + 1], p.colour.g}, {colour[4 * i + 2], p.colour.b},
                {colour[4 * i + 3], p.a},        {variance[2 * i], p.varianceJ},  {variance[2 * i + 1], p.varianceA},
                {diag[4 * i], p.alphaJ},         {diag[4 * i + 1], p.alphaA},     {diag[4 * i + 2], p.samplesJ},
                {diag[4 * i + 3], p.samplesA},   {diag2[4 * i], p.changeJ},       {diag2[4 * i + 1], p.changeA},
                {diag2[4 * i + 2], p.confidence}};
            static const char* const names[] = {"J r",     "J g", "J b", "A",  "var J", "var A",     "alpha J",
                                                "alpha A", "N",   "NA",  "zJ", "zA",    "confidence"};
            for (std::size_t k = 0; k < std::size(pairs); ++k) {
                // Change scores divide by a square root of small variances: a looser bound.
                if (!Close(pairs[k][0], pairs[k][1], k >= 10 ? 50.0 : 1.0)) {
                    report(names[k], pairs[k][0], pairs[k][1]);
                }
            }
            for (std::size_t k = 0; k < 16; ++k) {
                if (!Close(history[16 * i + k], cpuHistory[16 * i + k])) {
                    report("history", history[16 * i + k], cpuHistory[16 * i + k]);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        double largestVariance = 0.0;
        for (const TemporalPixel& p : cpu.pixels) {
            largestVariance = std::max(largestVariance, p.varianceJ);
        }
        std::printf("%s: accepted %llu moving %llu responsive %llu largest variance %g\n", frameCase.name,
                    static_cast<unsigned long long>(cpu.accepted), static_cast<unsigned long long>(cpu.moving),
                    static_cast<unsigned long long>(cpu.responsive), largestVariance);

        // The filter levels of this frame from the GPU's accumulated result: with four levels ping holds
        // level 3 and pong level 4 (levels alternate ping, pong, ping, pong).
        ASSERT_EQ(plan.filterLevels, 4u);
        FilterInput input;
        input.width = frame.width;
        input.height = frame.height;
        input.viewX = frame.viewX;
        input.viewY = frame.viewY;
        input.depth = frame.depth;
        input.normals = frame.normals;
        const std::size_t n = cpu.pixels.size();
        input.colour.resize(3 * n);
        input.a.resize(n);
        input.varianceJ.resize(n);
        input.varianceA.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                input.colour[3 * i + k] = colour[4 * i + k];
            }
            input.a[i] = colour[4 * i + 3];
            input.varianceJ[i] = variance[2 * i];
            input.varianceA[i] = variance[2 * i + 1];
        }
        const std::vector<float> ping = Read<float>(PassResourceId::FilterPing);
        const std::vector<float> pong = Read<float>(PassResourceId::FilterPong);
        const std::vector<float> pingVariance = Read<float>(PassResourceId::FilterPingVariance);
        const std::vector<float> pongVariance = Read<float>(PassResourceId::FilterPongVariance);
        for (const std::uint32_t levels : {3u, 4u}) {
            FilterSettings filter = settings.filter;
            filter.levels = levels;
            const std::vector<FilteredPixel> out = FilterImage(input, filter, Precision::Float);
            ASSERT_EQ(out.size(), n);
            const std::vector<float>& gpu = levels == 3 ? ping : pong;
            const std::vector<float>& gpuVariance = levels == 3 ? pingVariance : pongVariance;
            int filterWrong = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (!out[i].valid) {
                    continue;
                }
                const double pairs[][2] = {
                    {gpu[4 * i], out[i].colour.r},          {gpu[4 * i + 1], out[i].colour.g},
                    {gpu[4 * i + 2], out[i].colour.b},      {gpu[4 * i + 3], out[i].a},
                    {gpuVariance[2 * i], out[i].varianceJ}, {gpuVariance[2 * i + 1], out[i].varianceA}};
                for (const auto& pair : pairs) {
                    if (!Close(pair[0], pair[1], 10.0) && ++filterWrong <= 6) {
                        ADD_FAILURE() << "level " << levels << " pixel " << i % kW << ", " << i / kW << ": gpu "
                                      << pair[0] << " cpu " << pair[1];
                    }
                }
            }
            EXPECT_EQ(filterWrong, 0) << "levels " << levels;
        }
        // The output stage over the last level's colour.
        std::vector<float> geometry(4 * n);
        for (std::size_t i = 0; i < n; ++i) {
            geometry[4 * i] = static_cast<float>(frame.normals[3 * i]);
            geometry[4 * i + 1] = static_cast<float>(frame.normals[3 * i + 1]);
            geometry[4 * i + 2] = static_cast<float>(frame.normals[3 * i + 2]);
            geometry[4 * i + 3] = static_cast<float>(frame.depth[i]);
        }
        EXPECT_EQ(CompareOutputs(pong, geometry, true, nullptr), 0);
    }
    // The fixture reached the paths it is meant to: accepted history and moving surfaces.
    EXPECT_GT(acceptedSeen, 1000u);
    EXPECT_GT(movingSeen, 10u);
}

// The whole pass against the CPU chain over several frames: the float gather with the float hierarchy, the
// float accumulator, the float filter and the output twin. Deviations of the gather compound through the
// temporal and filter stages, so the bound is looser (CompareOutputs); measured on lavapipe the largest
// deviation of J is 0.9e-3 relative (mostly the half-precision store), of A 1e-5. Pixels whose double and
// float CPU gathers disagree on validity or a counter sit on a rounding tie; they and every pixel of the
// same surface their light can reach through the filter (2 x (1 + 2 + 4 + 8) pixels) are exempt, and
// their share is printed.
TEST_F(GiLavapipeReferenceStages, WholePassMatchesTheCpuChainOverFrames) {
    const FrameSpec frames[] = {
        {"first", 0.0, 10, 0}, {"static", 0.0, 10, 0}, {"box", 0.0, 11, 1}, {"static again", 0.0, 11, 0}};
    TemporalAccumulator accumulator(Precision::Float);
    std::uint64_t index = 0;
    const std::size_t n = std::size_t{kW} * kH;
    std::vector<bool> tie(n, false);
    for (const FrameSpec& frameCase : frames) {
        SCOPED_TRACE(frameCase.name);
        WriteInputs(frameCase);
        Execute(Frame(index, frameCase));
        const PassFramePlan& plan = pass.LastFrame();

        GatherInput input;
        input.BufferWidth = input.ViewportWidth = kW;
        input.BufferHeight = input.ViewportHeight = kH;
        input.Camera = plan.camera;
        input.NormalSource = GeometricNormalSource::RendererFaceNormals;
        input.Depth = written.depth;
        input.Classes.assign(n, 1);
        input.Radiance.resize(3 * n);
        input.FaceNormals.resize(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                input.Radiance[3 * i + k] = written.radiance[i][k];
                input.FaceNormals[3 * i + k] = written.normal[i][k];
            }
        }
        ASSERT_STREQ(ValidateGatherInput(input), "");
        GatherSettings gather = settings.gather;
        gather.Sequence.Frame = index;
        gather.Threads = 8;
        const PreparedGeometry single = PrepareGeometryF32(input);
        const PreparedGeometry precise = PrepareGeometry(input);
        const DepthHierarchy singleHierarchy = BuildDepthHierarchy(input, single, settings.hierarchy, true);
        const DepthHierarchy preciseHierarchy = BuildDepthHierarchy(input, precise, settings.hierarchy, false);
        GatherAcceleration floatAcceleration;
        floatAcceleration.Hierarchy = &singleHierarchy;
        GatherAcceleration doubleAcceleration;
        doubleAcceleration.Hierarchy = &preciseHierarchy;
        ASSERT_STREQ(ValidateGatherAcceleration(input, gather, floatAcceleration), "");
        const std::vector<PixelGather> gathered = GatherImageF32(input, gather, floatAcceleration);
        const std::vector<PixelGather> twin = GatherImage(input, gather, doubleAcceleration);
        for (std::size_t i = 0; i < n; ++i) {
            if (gathered[i].Valid != twin[i].Valid ||
                wexor::test::gi::CounterSum(gathered[i].Counters) != wexor::test::gi::CounterSum(twin[i].Counters) ||
                gathered[i].Counters.Valid != twin[i].Counters.Valid) {
                tie[i] = true;
            }
        }
        ++index;

        TemporalFrame frame = MakeTemporalFrame(input, single, gathered);
        const TemporalFrameState& s = plan.state;
        frame.frameIndex = s.frameIndex;
        frame.resetHistory = s.resetHistory;
        frame.preExposure = s.preExposure;
        frame.transportKey = s.transportKey;
        frame.viewX = s.viewX;
        frame.viewY = s.viewY;
        frame.cameraToPrevious = s.cameraToPrevious;
        const std::vector<float> motion = Read<float>(PassResourceId::Motion);
        frame.motion.assign(motion.begin(), motion.end());
        ASSERT_STREQ(ValidateTemporalFrame(frame), "");
        const TemporalResult accumulated = accumulator.Process(frame, settings.temporal);
        EXPECT_EQ(accumulated.reasons, plan.reasons);
        const std::vector<FilteredPixel> filtered =
            FilterImage(MakeFilterInput(frame, accumulated), settings.filter, Precision::Float);
        ASSERT_EQ(filtered.size(), n);
        std::vector<float> finalColour(4 * n);
        std::vector<float> geometry(4 * n);
        for (std::size_t i = 0; i < n; ++i) {
            finalColour[4 * i] = static_cast<float>(filtered[i].colour.r);
            finalColour[4 * i + 1] = static_cast<float>(filtered[i].colour.g);
            finalColour[4 * i + 2] = static_cast<float>(filtered[i].colour.b);
            finalColour[4 * i + 3] = static_cast<float>(filtered[i].a);
            for (std::size_t k = 0; k < 3; ++k) {
                geometry[4 * i + k] = static_cast<float>(frame.normals[3 * i + k]);
            }
            geometry[4 * i + 3] = static_cast<float>(frame.depth[i]);
        }
        // A tie's light spreads over the filter's reach on its own surface.
        std::vector<bool> exempt(n, false);
        const int reach = 2 * (1 + 2 + 4 + 8);
        for (std::size_t t = 0; t < n; ++t) {
            if (!tie[t]) {
                continue;
            }
            const int tx = static_cast<int>(t % kW), ty = static_cast<int>(t / kW);
            for (std::size_t i = 0; i < n; ++i) {
                const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
                if (std::abs(x - tx) <= reach && std::abs(y - ty) <= reach && frame.depth[i] == frame.depth[t]) {
                    exempt[i] = true;
                }
            }
        }
        const std::size_t exempted = static_cast<std::size_t>(std::count(exempt.begin(), exempt.end(), true));
        std::printf("%s: %zu tie pixels, %.1f%% of the texels exempt\n", frameCase.name,
                    static_cast<std::size_t>(std::count(tie.begin(), tie.end(), true)), 100.0 * exempted / n);
        EXPECT_LT(exempted, n / 2) << "the fixture should leave most texels to compare";
        EXPECT_EQ(CompareOutputs(finalColour, geometry, false, &exempt), 0);
    }
}

// At work scale 2 the upsample kernel writes the output images: against UpsampleTexelF32 over the GPU's
// final colour source (the last filter level) and receiver geometry, with the output guide written here.
TEST_F(GiLavapipeReferenceStages, UpsampleMatchesItsTwinAtWorkScaleTwo) {
    const GiOutputImages& outputs = h.MakeOutputs(kW, kH, true);
    extent = MakeWorkScaleExtent(kW, kH, 2);
    ASSERT_TRUE(pass.Configure(extent, settings, {}, GiPassHarness::Outputs(outputs))) << pass.UnavailableReason();
    images = &outputs;
    const std::uint32_t w = extent.width, hgt = extent.height;
    for (std::uint64_t index = 0; index < 2; ++index) {
        const FrameSpec frameCase{"box", 0.0, 4, 0};
        WriteInputs(frameCase, w, hgt);
        // Each output texel's nearest work pixel: its view depth and the normal code.
        const OutputExtent out = PassOutputExtent(extent);
        ASSERT_EQ(out.width, kW);
        std::vector<std::array<std::uint32_t, 2>> guide(std::size_t{out.width} * out.height);
        for (std::uint32_t y = 0; y < out.height; ++y) {
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const std::size_t wi = std::size_t{std::min(y / 2, hgt - 1)} * w + std::min(x / 2, w - 1);
                const float z = static_cast<float>(written.depth[wi] * (kFar - kNear) + kNear);
                const std::array<float, 4>& nrm = written.normal[wi];
                guide[std::size_t{y} * out.width + x] = {std::bit_cast<std::uint32_t>(z),
                                                         DiffuseGiEncodeNormalF32({nrm[0], nrm[1], nrm[2]})};
            }
        }
        Write(PassResourceId::OutputGuide, guide);
        Execute(Frame(index, frameCase));
        const std::vector<float> colour = Read<float>(PassResourceId::FilterPong);
        const std::vector<float> geometry = Read<float>(PassResourceId::ReceiverGeometry);
        const std::vector<float> jImage =
            h.ReadImage(images->illumination, VK_FORMAT_R16G16B16A16_SFLOAT, images->width, images->height);
        const std::vector<float> aImage =
            h.ReadImage(images->accessibility, VK_FORMAT_R32_SFLOAT, images->width, images->height);
        const UpsampleShaderParams& params = pass.LastFrame().upsampleParams;
        int wrong = 0, lit = 0;
        for (std::uint32_t y = 0; y < out.height; ++y) {
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const std::size_t i = std::size_t{y} * out.width + x;
                const TexelOutput cpu =
                    UpsampleTexelF32(params, x, y, colour.data(), geometry.data(), &guide[0][0], nullptr, nullptr);
                bool same = std::fabs(aImage[i] - cpu.a) <= 1e-6 + 1e-4 * std::fabs(cpu.a);
                for (std::size_t k = 0; k < 4; ++k) {
                    same = same && wexor::test::gi::StoredAsHalf(jImage[4 * i + k], cpu.j[k]);
                }
                lit += cpu.j[0] > 0.01f ? 1 : 0;
                if (!same && ++wrong <= 6) {
                    ADD_FAILURE() << "texel " << x << ", " << y << ": gpu J " << jImage[4 * i] << " A " << aImage[i]
                                  << ", cpu J " << cpu.j[0] << " A " << cpu.a;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "frame " << index;
        EXPECT_GT(lit, 20) << "frame " << index;
    }
}

}  // namespace
