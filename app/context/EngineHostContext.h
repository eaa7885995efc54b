#pragma once
// The process-wide engine context of a run: created from the launch record's engine arguments with every
// engine service, the engine window and the audio output, and torn down at the end. Each start first
// writes a launch marker beside the configuration file and removes it 60 seconds later or after a normal
// end; a marker found at start means the previous run ended early (a crash or a forced stop), and the
// run then asks the graphics settings for safe presentation through KESTROWE_SAFE_PRESENTATION.
// Main thread only; the marker's deleter is the one thread started here.
#include <chrono>
#include <filesystem>
#include <string>

#include "app/launch/WexorNativeGameLaunch.h"

namespace Frelk {
class GfxRenderingAPI;
class RastelWindow;
}  // namespace Frelk

// Creates and initialises the engine context; throws std::runtime_error naming the step that failed. With
// args.headless no window is created.
void InitContextForDemo(const Args& args);
// Removes the marker this run armed; never throws.
void ClearLaunchMarkerForDemo();
// Shuts the connected gamepads down and destroys the engine context (also when there is none).
void DestroyContextForDemo();
// One critical line in the engine log; nothing before the context exists; never throws.
void LogFatalErrorForDemo(const char* message);
// The engine context's window as the renderer window; throws when there is none of that kind.
Frelk::RastelWindow& GetActiveRastelWindowForDemo();
// The window's rendering API; throws when it has none.
Frelk::GfxRenderingAPI& GetActiveRenderingApiForDemo(Frelk::RastelWindow& window);
// A path containing ":/" (an archive named by a scheme) lexically normalised, any other made absolute.
std::string ResolveHostResourcePath(const std::filesystem::path& path);
// Remembers the marker as this run's and starts the detached thread that removes it after the delay.
void ArmLaunchMarker(const std::string& marker);

// The marker's path for a configuration file.
std::string LaunchMarkerPath(const std::string& configPath);
// Test seam: the delay before the deleter removes the marker (60 seconds in the program).
void SetLaunchMarkerDelayForTesting(std::chrono::milliseconds delay);
