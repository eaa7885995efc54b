#pragma once

// The game's pre-built programs that the window session hands to a backend's program preparation at
// start-up: the vertex programs worth preparing before the first draw and the pass shaders the backend's
// pass compiler may take instead of compiling. This build carries no pre-built title programs, so every
// span is empty and backends compile what they meet.

#include <span>

#include "frelk/wexor/shader_artifacts/PassShaderArtifact.h"
#include "frelk/wexor/shader_artifacts/PicaVertexArtifact.h"

namespace WexorNativeGame {

std::span<const Frelk::RendererDuomar::PicaVertexArtifact> TitleVertexArtifacts();
std::span<const Frelk::Renderer::PassShaderArtifact> TitlePassArtifacts();

// What the session prepares: the title's vertex programs and its pass shaders.
std::span<const Frelk::RendererDuomar::PicaVertexArtifact> NativePicaVertexProgramFamily();
std::span<const Frelk::Renderer::PassShaderArtifact> NativePicaTitlePassPrograms();

}  // namespace WexorNativeGame
