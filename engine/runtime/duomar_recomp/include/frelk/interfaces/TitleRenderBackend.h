#pragma once

// The game-specific side of a rendering backend: overlay preparation, presentation settings, the
// frame's scene view and the reset of title-side state. A pure interface: callers reach it by a
// dynamic_cast from the rendering API and treat a null result as "not supported". Every operation runs
// on the render command thread.

#include <cstdint>
#include <string>
#include <utility>

namespace Frelk::Wexor {

// The presentation part of the graphics settings.
struct TitlePresentationSettingsView;
// The scene camera of a frame and the identity of its scene.
struct TitleSceneViewSubmission;

class TitleRenderBackend {
public:
    virtual ~TitleRenderBackend() = default;

    // Width and height in pixels of the output image the overlay is drawn over.
    virtual std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const = 0;
    // Makes the overlay target current for UI drawing; refused with a message outside an active frame.
    virtual bool PrepareOverlay(std::string* error) = 0;
    virtual bool ApplyPresentationSettings(const TitlePresentationSettingsView& settings, std::string* error) = 0;
    virtual void SetPresentationSettingsHeld(bool held) = 0;
    virtual bool PublishSceneView(const TitleSceneViewSubmission& view) = 0;
    // Drops every title-side scene state; an exception inside becomes false with its message.
    virtual bool ResetTitleState(std::string* error) = 0;
};

}  // namespace Frelk::Wexor
