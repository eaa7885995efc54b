// The pass's temporal and filter kernels against the reference's TemporalAccumulator and FilterImage in
// single precision, stage by stage: each frame the reference is fed the GPU's own raw J and A and receiver
// geometry (read back through Buffer), runs in lock-step with the pass over the same camera motion,
// motion vectors, pre-exposure and resets, and must give the same reset reasons and parameter block, the
// same flags and counts, and within tolerance the same accumulated J and A, variance, diagnostics,
// history and filter levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/gi/reference/FilterImage.h"
#include "frelk/wexor/gi/reference/TemporalAccumulator.h"
#include "frelk/wexor/gi/reference/TemporalFrame.h"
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

    PassFrame Frame(std::uint64_t index, const FrameSpec& spec) const {
        PassFrame f;
        f.camera = {DepthEncoding::Linear, kNear, kFar, 1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
        f.normalSource = GeometricNormalSource::RendererFaceNormals;
        f.frameIndex = index;
        f.motionDirection = f.motionUnits = f.jitterConvention = 1;
        f.reprojection = FlowAndDepth;
        f.cameraToPrevious.translation = {spec.step, 0.0, 0.0};
        f.preExposure = spec.preExposure;
        f.resetHistory = spec.reset;
        return f;
    }

    // The scene's inputs, with motion vectors in image units pointing from each pixel to where the camera
    // step (and, on the box, the box's own step) puts it in the previous frame.
    void WriteInputs(const FrameSpec& spec) {
        const std::size_t n = std::size_t{kW} * kH;
        std::vector<float> depth(n);
        std::vector<std::array<float, 4>> radiance(n);
        std::vector<std::array<float, 4>> normal(n, {0.0f, 0.0f, 1.0f, 1.0f});
        std::vector<std::array<float, 2>> motion(n);
        const float tilt = std::sqrt(0.9f * 0.9f + 0.436f * 0.436f);
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::size_t i = std::size_t{y} * kW + x;
                const std::int32_t sx = static_cast<std::int32_t>(x);
                const bool box = sx >= spec.boxX && sx < spec.boxX + 6 && y >= 5 && y < 12;
                const bool wall = x >= 24;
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
                double mx = spec.step / (1.6 * z);
                if (box) {
                    mx -= static_cast<double>(spec.boxStep) / kW;
                }
                motion[i] = {static_cast<float>(mx), 0.0f};
            }
        }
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
    for (const FrameSpec& spec : frames) {
        SCOPED_TRACE(spec.name);
        WriteInputs(spec);
        Execute(Frame(index++, spec));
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
        std::printf("%s: accepted %llu moving %llu responsive %llu largest variance %g\n", spec.name,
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
    }
    // The fixture reached the paths it is meant to: accepted history and moving surfaces.
    EXPECT_GT(acceptedSeen, 1000u);
    EXPECT_GT(movingSeen, 10u);
}

}  // namespace
