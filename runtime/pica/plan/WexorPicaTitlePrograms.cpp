/*
 * The native functions forward to the title ones, so a list returned there reaches callers of
 * both.
 */
#include "runtime/pica/plan/WexorPicaTitlePrograms.h"

namespace WexorNativeGame {

std::span<const Frelk::RendererDuomar::PicaVertexArtifact> TitleVertexArtifacts() {
    // A span owns nothing, so entries returned here must outlive the call.
    return {};
}

std::span<const Frelk::Renderer::PassShaderArtifact> TitlePassArtifacts() {
    return {};
}

std::span<const Frelk::RendererDuomar::PicaVertexArtifact> NativePicaVertexProgramFamily() {
    return TitleVertexArtifacts();
}

std::span<const Frelk::Renderer::PassShaderArtifact> NativePicaTitlePassPrograms() {
    return TitlePassArtifacts();
}

}  // namespace WexorNativeGame
