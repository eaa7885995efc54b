#pragma once

// The start-up preparation of native PICA programs and its progress. A pure interface: callers reach it
// by a dynamic_cast from the rendering API and treat a null result as "not supported" (then programs
// are not always available and nothing waits for preparation). PreparationStatus may be called from the
// main thread while preparation runs; everything else runs on the render command thread.

#include <cstdint>
#include <span>

namespace Frelk::Renderer {
// A pre-built pass shader of the game.
struct PassShaderArtifact;
}  // namespace Frelk::Renderer

namespace Frelk::RendererDuomar {

// A pre-built vertex program of the game.
struct PicaVertexArtifact;

struct PicaPreparationStatus {
    std::uint64_t total_programs = 0;
    std::uint64_t prepared_programs = 0;  // never above total_programs
    bool programs_ready = false;          // every program is prepared
    bool upscaler_ready = false;          // the upscaler's own preparation has finished
};

class PicaProgramPreparationBackend {
public:
    virtual ~PicaProgramPreparationBackend() = default;

    // Starts preparing the native pipelines of the given vertex programs in the background.
    virtual void PrepareNativePicaPrograms(std::span<const PicaVertexArtifact> programs) = 0;
    // The backend needs every program from the start, so its programs are prepared at start-up anyway.
    virtual bool UsesAlwaysAvailablePrograms() const = 0;
    // Hands the game's pre-built pass shaders to the backend's pass-shader compiler.
    virtual void RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact> programs) = 0;
    virtual PicaPreparationStatus PreparationStatus() const = 0;
};

}  // namespace Frelk::RendererDuomar
