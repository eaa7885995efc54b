#pragma once

// The layout analysis of a generated vertex shader: from the loaded program words and the semantic-source
// table it finds where the game's vertex programs keep texture-coordinate routes, transform matrices,
// skeleton and surface data, and publishes each layout record (with its capability flag) only when its
// `Available()` check passes. The texture-coordinate stage stands alone; the skeleton and surface stages run
// only after the transform was found; an inconsistent idiom aborts every stage still to run. Never fails:
// what is not recognised stays in its not-found state. Pure over its arguments.

#include <cstdint>
#include <optional>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "runtime/pica/vertex/WexorPicaVertexRecognisers.h"
#include "runtime/pica/vertex/WexorPicaVertexSemantics.h"

namespace WexorNativeGame {

// What the transform stage found: the record and where the rigid model chain starts.
struct PicaTransformFinding {
    Frelk::RendererDuomar::PicaVertexTransformLayout layout;
    std::uint32_t model_chain_start = 0;
};

// The transform stage: the position, view, model and normal chains. Nothing when they are not found,
// disagree (then `aborted` is set) or the record is not available.
std::optional<PicaTransformFinding> DecodeQmdTransformPrograms(const PicaLoadedVertexProgram& program,
                                                               const SemanticSourceTable& table, bool* aborted);

// Runs every stage and writes the found layouts and their flags into `layout`.
void AnalyseWexorPicaVertexLayouts(const PicaLoadedVertexProgram& program, const SemanticSourceTable& table,
                                   Frelk::RendererDuomar::PicaVertexShaderHookLayout& layout);

}  // namespace WexorNativeGame
