#include "vuri/window/gui/SolvaneFrontend.h"

namespace SolvaneFrontend {

std::atomic<bool> AndroidAdaptiveTextureMemory{true};
std::atomic<bool> NativeFrontendEnabled{false};
bool StartupVisible = true;
float InterfacePixelRatio = 1.0f;
ImFont* InterfaceBoldFont = nullptr;

}  // namespace SolvaneFrontend
