#pragma once
// A frame host over the recording rendering API and the fake window backend. The window's calls are
// also written into the API's call list (as "Window.<call>"), so one list shows the order across both.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interpreter/Interpreter.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"

namespace wexor::test {

class SharedLogWindow : public FakeGfxWindowBackend {
public:
    explicit SharedLogWindow(std::vector<std::string>* log) : log_(log) {}

    void Init(const char* gameName, const char* gfxApiName, bool startFullscreen, std::uint32_t width,
              std::uint32_t height, std::int32_t posX, std::int32_t posY) override {
        FakeGfxWindowBackend::Init(gameName, gfxApiName, startFullscreen, width, height, posX, posY);
        // With the texts rather than their addresses.
        log_->push_back("Window." + CallText("Init", std::string(gameName), std::string(gfxApiName), startFullscreen,
                                             width, height, posX, posY));
    }
    void SwapBuffersBegin() override {
        FakeGfxWindowBackend::SwapBuffersBegin();
        log_->push_back("Window." + calls.back());
    }
    void SwapBuffersEnd() override {
        FakeGfxWindowBackend::SwapBuffersEnd();
        log_->push_back("Window." + calls.back());
    }
    void Destroy() override {
        FakeGfxWindowBackend::Destroy();
        log_->push_back("Window." + calls.back());
    }

private:
    std::vector<std::string>* log_;
};

class FrameHostTest : public testing::Test {
protected:
    // Game framebuffer 1 and MSAA resolve framebuffer 2, at 1280 x 960 (four times the native 320 x 240).
    void Start(std::uint32_t width = 1280, std::uint32_t height = 960) {
        interpreter_->Init(&window_, &api_, "Velloru", false, width, height, 10, 20);
        api_.calls.clear();
    }

    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls = std::move(api_.calls);
        api_.calls.clear();
        return calls;
    }

    RecordingGfxRenderingAPI api_;
    SharedLogWindow window_{&api_.calls};
    std::shared_ptr<Frelk::Interpreter> interpreter_ = std::make_shared<Frelk::Interpreter>();
};

}  // namespace wexor::test
