#pragma once

// Everything the submission queue held at one moment, taken out together so that the draws and the work
// ordered against them agree.

#include <vector>

#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace WexorNativeGame {

struct WexorPicaSubmissionBatch {
    std::vector<WexorPicaDrawSubmission> draws;
    std::vector<WexorPicaCompletionSubmission> completions;
    std::vector<WexorPicaDisplayTransferSubmission> display_transfers;
    std::vector<WexorPicaMemoryFillSubmission> memory_fills;
};

}  // namespace WexorNativeGame
