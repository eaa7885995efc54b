// The renderer GUI on the Metal backend id with the real Metal backend over the recording device, in headless
// frames: the backend starts with the GUI, every GUI frame starts a Metal ImGui frame on the screen's pass, and
// the draw data reaches ImGui's Metal renderer only when the drawable has the display's size.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "tests/frelk/gui/support/RastelGuiFixture.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/metal/RecordingMetalDevice.h"

namespace frelk_gui_test {
namespace {

class RastelGuiMetal : public RastelGuiFixture {
protected:
    void Open(Frelk::MetalSize output) {
        FrelkTest::RecordingMetalDevice::Switches switches;
        switches.output_size = output;
        auto recording = std::make_unique<FrelkTest::RecordingMetalDevice>(switches);
        device_ = recording.get();
        api_ = std::make_unique<Frelk::GfxRenderingAPIMetal>(std::move(recording));
        interpreter_ = std::make_shared<Frelk::Interpreter>();
        interpreter_->Init(&windowBackend_, api_.get(), "Velloru", false, 640, 480, 0, 0);
        Frelk::GfxSetInstance(interpreter_);
        OpenGui(Frelk::GuiBackendId::Metal);
    }

    // One GUI frame inside a backend frame whose screen encoder is open, as the frame host orders them.
    void MetalFrame() {
        api_->StartFrame();
        api_->NewFrame();
        api_->StartDrawToFramebuffer(0, 0.0f);
        Frame();
        api_->EndFrame();
    }

    std::size_t CallCount(const std::string& name) const {
        const std::vector<std::string> names = device_->CallNames();
        return static_cast<std::size_t>(
            std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(name); }));
    }

    void TearDown() override {
        RastelGuiFixture::TearDown();
        interpreter_.reset();
        for (const std::string& fault : device_ != nullptr ? device_->Faults() : std::vector<std::string>{}) {
            ADD_FAILURE() << fault;
        }
        api_.reset();
    }

    wexor::test::FakeGfxWindowBackend windowBackend_;
    FrelkTest::RecordingMetalDevice* device_ = nullptr;
    std::unique_ptr<Frelk::GfxRenderingAPIMetal> api_;
    std::shared_ptr<Frelk::Interpreter> interpreter_;
};

TEST_F(RastelGuiMetal, InitNewFrameAndDrawDataReachImGuisMetalRenderer) {
    Open({1280, 800});
    EXPECT_EQ(CallCount("ImGuiInit"), 1u);
    EXPECT_EQ(CallCount("RendererLayer"), 1u);
    EXPECT_TRUE(api_->Textures()[0].sampler) << "the device part of Init ran once MetalInit bound the device";
    MetalFrame();
    MetalFrame();
    // Each GUI frame starts one ImGui Metal frame besides the backend's own NewFrame above.
    EXPECT_EQ(CallCount("ImGuiNewFrame with depth"), 4u);
    EXPECT_EQ(device_->ImGuiDrawCount(), 2u);
    EXPECT_NE(device_->LastImGuiDrawData(), nullptr);
}

TEST_F(RastelGuiMetal, ADrawableOfAnotherSizeDrawsNothing) {
    Open({640, 400});
    MetalFrame();
    EXPECT_EQ(CallCount("ImGuiNewFrame"), 2u);
    EXPECT_EQ(device_->ImGuiDrawCount(), 0u);
}

}  // namespace
}  // namespace frelk_gui_test
