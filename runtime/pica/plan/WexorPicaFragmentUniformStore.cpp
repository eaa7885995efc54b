// Interning fragment uniform records by content for the plan builder.

#include "runtime/pica/plan/WexorPicaFragmentUniformStore.h"

namespace WexorNativeGame {

WexorPicaSharedFragmentUniforms WexorPicaFragmentUniformStore::Build(const WexorPicaDrawPacket& packet) {
    WexorPicaFragmentUniformState& scratch = Scratch();
    BuildWexorPicaFragmentUniformState(packet, scratch);
    return Intern(scratch);
}

}  // namespace WexorNativeGame
