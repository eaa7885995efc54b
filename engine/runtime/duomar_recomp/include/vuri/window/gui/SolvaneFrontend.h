#pragma once
// The front end's process-wide values, kept beside the GUI host as the lowest layer that reads them.
// Each is written by one owner and read by anyone; the atomics may be read from any thread.
#include <atomic>

namespace SolvaneFrontend {

// The adaptive texture memory switch in effect (default true). Written only by the graphics settings
// runtime, with release ordering, after it is built and after every applied change; readers outside
// that runtime's lock use it as the current value.
extern std::atomic<bool> AndroidAdaptiveTextureMemory;

}  // namespace SolvaneFrontend
