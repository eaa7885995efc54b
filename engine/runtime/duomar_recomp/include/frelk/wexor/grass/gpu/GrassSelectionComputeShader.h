#pragma once
// The compute program of the grass GPU selection: "#version 450" and one text holding the three passes
// (count, scan with the budget cut, scatter), of which the define GRASS_SELECTION_PASS (0, 1, 2; 0 when
// unset) picks one. Its buffer layouts are those the selector writes and reads.
#include <string>

namespace Frelk::Wexor {

std::string BuildGrassSelectionComputeShader();

}  // namespace Frelk::Wexor
