/*
 * Hands the queue's pending work to callers as one reusable batch, emptied list by list.
 */
#include "runtime/pica/submission/WexorPicaSubmissionStream.h"

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace WexorNativeGame {

bool WexorPicaSubmissionStream::Take(WexorNativePicaSubmissionQueue& queue) {
    queue.TakePendingBatch(batch_);
    // Any one list is enough: a batch holding just a memory fill still needs a visit.
    return !batch_.draws.empty() || !batch_.completions.empty() || !batch_.display_transfers.empty() ||
           !batch_.memory_fills.empty();
}

void WexorPicaSubmissionStream::Clear() {
    batch_.draws.clear();
    batch_.completions.clear();
    batch_.display_transfers.clear();
    batch_.memory_fills.clear();
}

}  // namespace WexorNativeGame
