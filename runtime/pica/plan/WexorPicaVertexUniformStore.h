#pragma once

// The plan builder's store of vertex uniform records (see WexorPicaRecordStore): a frame draws many
// meshes with few vertex programs and few distinct uniform sets, so draws with equal records share one
// and a frame's plans touch a few records instead of 1.6 KiB each.

#include "runtime/pica/plan/WexorPicaRecordStore.h"
#include "runtime/pica/vertex/WexorPicaSharedVertexUniforms.h"

namespace WexorNativeGame {

class WexorPicaVertexUniformStore : public WexorPicaRecordStore<WexorPicaVertexUniformState> {
public:
    // The interned record of the packet's vertex uniforms.
    WexorPicaSharedVertexUniforms Build(const WexorPicaDrawPacket& packet) {
        return Intern(BuildWexorPicaVertexUniformState(packet));
    }
};

}  // namespace WexorNativeGame
