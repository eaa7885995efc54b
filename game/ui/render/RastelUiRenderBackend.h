#pragma once

// The UI renderer's drawing side on the renderer host's rendering API. Drawing the UI's primitives is not
// part of this build, so the backend only keeps the API it would draw through.

namespace Frelk {
class GfxRenderingAPI;
}

namespace wexor::ui {

class RastelUiRenderBackend {
public:
    explicit RastelUiRenderBackend(Frelk::GfxRenderingAPI& api) : mApi(&api) {}

    Frelk::GfxRenderingAPI& RenderingApi() const { return *mApi; }

private:
    Frelk::GfxRenderingAPI* mApi;
};

}  // namespace wexor::ui
