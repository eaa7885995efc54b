/*
 * Sets the load limit of the block profile's hash table and keeps the block trace a sliding window
 * by evicting before it appends.
 */
#include "game/timing/NativeWidescreenProjectionState.h"

namespace WexorA32Window {

NativeWidescreenProjectionState::NativeWidescreenProjectionState() {
    blockProfileSamples.max_load_factor(1.0f);
}

void NativeWidescreenProjectionState::RecordBlockEntry(const A32BlockTraceRecord& record) {
    ++blockTraceObserved;
    if (blockTrace.size() >= kBlockTraceCapacity) {
        blockTrace.pop_front();
        blockTraceTruncated = true;
    }
    blockTrace.push_back(record);
}

}  // namespace WexorA32Window
