// A draw submission allocates nothing: its uniform blocks and view arrays live on the submitting call's
// stack and every span points into the plan or the overrides. This binary replaces the global operator new
// to count allocations, which is why it is a binary of its own.

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

void* Allocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using namespace WexorNativeGame;

// Takes every draw and looks at what it points at, as a backend reading the view would.
class NullBackend : public Frelk::RendererDuomar::PicaRenderBackend {
public:
    bool SubmitPicaDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string*) override {
        touched += draw.vertexUniformBytes[4] + draw.fragmentUniformBytes[124] + draw.vertexBindings.size() +
                   draw.vertexAttributes.size() + draw.textures.size() + draw.vertexShaderSource.size();
        return true;
    }
    bool PreparePicaSequenceDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) override {
        return SubmitPicaDraw(draw, error);
    }
    bool SubmitPicaDisplayTransfer(const Frelk::RendererDuomar::PicaDisplayTransferView&, std::string*) override {
        return true;
    }
    bool ClearPicaRenderTarget(unsigned long long, unsigned int, std::string*) override { return true; }
    bool SubmitPicaMemoryFill(const Frelk::RendererDuomar::PicaMemoryFillView&, std::string*) override { return true; }

    std::uint64_t touched = 0;
};

// A plan with everything a view points into: three loader bindings and the constant one, sixteen
// attributes, two textures with a copy reference, shared texts, lighting tables and a temporal program.
WexorPicaVulkanDrawPlan FullPlan() {
    WexorPicaVulkanDrawPlan plan;
    plan.submissionId = 3;
    plan.drawState.width = 400;
    plan.drawState.height = 240;
    plan.drawState.flipped = true;
    plan.nativeActorGeometry = true;
    plan.nativeActorIdentity = std::uint64_t{57} << 32;
    for (std::uint8_t b = 0; b < 4; ++b) {
        WexorPicaVulkanVertexBinding& binding = plan.vertexBindings.emplace_back();
        binding.binding = b;
        binding.stride = 16;
        binding.inputRate = b == 3 ? 1 : 0;
        binding.sharedBytes = std::make_shared<const std::vector<std::uint8_t>>(16 * 64, b);
    }
    for (std::uint8_t r = 0; r < 16; ++r) {
        plan.vertexAttributes.push_back({r, static_cast<std::uint8_t>(r % 4), 3, 4, 0});
    }
    for (std::uint8_t unit = 0; unit < 2; ++unit) {
        WexorPicaVulkanTextureBinding& texture = plan.textures.emplace_back();
        texture.unit = unit;
        texture.state.enabled = true;
        texture.state.width = 64;
        texture.state.height = 64;
        texture.sharedBytes = std::make_shared<const std::vector<std::uint8_t>>(64 * 64 * 4, unit);
        texture.copyReferences.push_back({9, 2, 0x20000000, 0x100});
    }
    plan.indexed = true;
    plan.sharedIndexBytes = std::make_shared<const std::vector<std::uint8_t>>(72, 1);
    plan.sharedVertexSource = std::make_shared<const std::string>(4000, 'v');
    plan.sharedFragmentSource = std::make_shared<const std::string>(6000, 'f');
    plan.sharedUberFragmentSource = std::make_shared<const std::string>(8000, 'u');
    plan.uberFragmentShader.state_key = 5;
    plan.uberFragmentShader.interface_version = 10;
    plan.fragmentShader.interface_version = 10;
    auto program = std::make_shared<WexorPicaTemporalVertexProgram>();
    program->previous_program_source = std::string(500, 'p');
    program->previous_main_source = std::string(500, 'm');
    plan.vertexShader.temporal_program = program;
    auto luts = std::make_shared<WexorPicaLightingLutState>();
    luts->content_hash = 7;
    luts->content_hash_valid = true;
    plan.lightingLuts = luts;
    return plan;
}

TEST(WexorPicaDrawSubmissionAllocation, SubmissionsAllocateNothing) {
    const WexorPicaVulkanDrawPlan plan = FullPlan();
    const WexorPicaVertexUniformState vertexUniforms = plan.vertexShader.uniforms;
    const std::vector<WexorPicaVulkanVertexBinding> bindings = plan.vertexBindings;
    const Frelk::RendererDuomar::PicaNativeLightBinding light;
    WexorPicaVulkanDrawOverrides overrides;
    overrides.vertexUniforms = &vertexUniforms;
    overrides.vertexBindings = &bindings;
    overrides.lightBinding = &light;
    NullBackend backend;
    WexorPicaVulkanDrawBridgeTiming timing;
    WexorPicaVulkanDrawViewScratch scratch;
    std::string error;
    error.reserve(128);

    // The first submission reads the process-wide switches once.
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, &error, 1, nullptr, &timing));
    const std::uint64_t before = g_allocations.load();
    bool all = true;
    for (int i = 0; i < 100; ++i) {
        all = SubmitWexorPicaVulkanDrawPlan(backend, plan, &error, 1, nullptr, &timing) && all;
        all = SubmitWexorPicaVulkanDrawPlan(backend, plan, &error, 1, &overrides, nullptr) && all;
        all = PrepareWexorPicaVulkanSequenceDraw(backend, plan, &error, 1, &overrides) && all;
        // A scratch alternating between two bindings copies them, which moves reference counts only.
        all = SubmitWexorPicaVulkanDrawPlan(backend, plan, &error, 1, nullptr, nullptr, &scratch) && all;
        all = SubmitWexorPicaVulkanDrawPlan(backend, plan, &error, 1, &overrides, nullptr, &scratch) && all;
    }
    const std::uint64_t during = g_allocations.load() - before;
    EXPECT_TRUE(all);
    EXPECT_EQ(during, 0u);
    EXPECT_GT(backend.touched, 0u);

    // The counter counts: a refusal's message is written into the error string.
    std::string fresh;
    std::vector<WexorPicaVulkanVertexBinding> many(17);
    overrides.vertexBindings = &many;
    const std::uint64_t refused = g_allocations.load();
    EXPECT_FALSE(SubmitWexorPicaVulkanDrawPlan(backend, plan, &fresh, 1, &overrides, nullptr));
    EXPECT_GT(g_allocations.load() - refused, 0u);
}

}  // namespace
