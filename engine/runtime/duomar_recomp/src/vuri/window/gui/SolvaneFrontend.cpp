#include "vuri/window/gui/SolvaneFrontend.h"

namespace SolvaneFrontend {

std::atomic<bool> AndroidAdaptiveTextureMemory{true};

}  // namespace SolvaneFrontend
