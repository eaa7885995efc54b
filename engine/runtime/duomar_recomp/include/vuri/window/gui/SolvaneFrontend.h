#pragma once
// The front end's process-wide values that the GUI host reads and writes, kept beside it as the lowest
// layer that needs them: whether the native front end is active, whether the start-up screen shows, the
// drawable-to-window pixel ratio, and the interface fonts carried in the binary (Liberation Sans 1.07.4,
// Regular and Bold, as TrueType data) with the ImGui font the GUI makes of the bold face, and the artwork.
//
// Main thread only, except the atomics, which other threads may read.

#include <atomic>
#include <cstddef>

struct ImFont;

namespace SolvaneFrontend {

// True while the native front end is active (default false).
extern std::atomic<bool> NativeFrontendEnabled;
// True while the start-up screen is shown (default true).
extern bool StartupVisible;
// Drawable pixels per window pixel, 1 to 4 (default 1).
extern float InterfacePixelRatio;

// The adaptive texture memory switch in effect (default true). Written only by the graphics settings
// runtime, with release ordering, after it is built and after every applied change; readers outside
// that runtime's lock use it as the current value.
extern std::atomic<bool> AndroidAdaptiveTextureMemory;

inline constexpr std::size_t kInterfaceFontBytes = 139512;
inline constexpr std::size_t kInterfaceBoldBytes = 137052;
extern const unsigned char InterfaceFont[kInterfaceFontBytes];
extern const unsigned char InterfaceBold[kInterfaceBoldBytes];
// The program's artwork: a square RGBA PNG carried in the binary.
extern const unsigned char VelloruArtwork[];
extern const std::size_t VelloruArtworkSize;
// The bold interface font in ImGui's atlas; set by the GUI host's Init, null before.
extern ImFont* InterfaceBoldFont;

}  // namespace SolvaneFrontend
