#pragma once

// The plan builder's store of fragment uniform records (see WexorPicaRecordStore): draws with equal
// records share one, so a frame's plans touch a few records instead of 6 KiB each.

#include <cstdint>

#include "runtime/pica/fragment/WexorPicaSharedFragmentUniforms.h"
#include "runtime/pica/plan/WexorPicaRecordStore.h"

namespace WexorNativeGame {

class WexorPicaFragmentUniformStore : public WexorPicaRecordStore<WexorPicaFragmentUniformState> {
public:
    // The interned record of the packet's fragment uniforms, built in the store's own scratch record.
    WexorPicaSharedFragmentUniforms Build(const WexorPicaDrawPacket& packet);
};

// The store's content hash over every byte of the record; equal bytes give equal hashes.
inline std::uint64_t HashWexorPicaFragmentUniformBytes(const WexorPicaFragmentUniformState& record) {
    return HashWexorPicaRecordBytes(&record, sizeof(record));
}

}  // namespace WexorNativeGame
