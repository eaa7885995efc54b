#pragma once
// Where the graphics settings runtime loads its settings from and stores them to: the engine
// configuration document, reached through a port the host installs while it initialises its GUI. The
// runtime copies the installed port once, when it is built, so a port installed later is never used by
// it. Implementations may throw std::exception from any operation; the runtime catches it.
#include <memory>
#include <mutex>

#include <nlohmann/json_fwd.hpp>

namespace Frelk::Wexor {

class GraphicsSettingsPersistencePort {
public:
    virtual ~GraphicsSettingsPersistencePort() = default;

    // Fills `root` with the whole configuration document; false when none is available (then `root`
    // is not to be used).
    virtual bool LoadRoot(nlohmann::json& root) = 0;
    // Stores the value as the top-level "Graphics" block and writes the file; true only when written.
    virtual bool StoreGraphics(const nlohmann::json& block) = 0;
    // The same for the "GraphicsPresets" block.
    virtual bool StoreGraphicsPresets(const nlohmann::json& block) = 0;
};

// Guards the installed port only. Never taken while the runtime's own mutex is held.
std::mutex& PersistencePortMutex();

// Puts `port` in the process-wide slot; the port it replaces is released before the lock is given up.
void InstallGraphicsSettingsPersistencePort(std::shared_ptr<GraphicsSettingsPersistencePort> port);

// A copy of the installed port, or null.
std::shared_ptr<GraphicsSettingsPersistencePort> InstalledGraphicsSettingsPersistencePort();

}  // namespace Frelk::Wexor
