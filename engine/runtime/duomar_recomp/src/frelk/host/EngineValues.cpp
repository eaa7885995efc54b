// The renderer host's access to the engine context's console variables, configuration and file drops,
// answering the caller's default when no engine runs.

#include "frelk/host/EngineValues.h"

#include <utility>

#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/FileDropMgr.h"

namespace Frelk {

namespace {

// Looks the context up on each call and keeps nothing between calls, so the functions below work
// before the engine starts and pick it up once it exists.
std::shared_ptr<Vuri::ConsoleVariable> ConsoleVariables() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context == nullptr ? nullptr : context->GetConsoleVariables();
}

}  // namespace

// The default covers two cases: no console variables at all, and a store that is asked for a name
// and handed the same default.
std::int32_t EngineCVarInteger(const char* name, std::int32_t defaultValue) {
    const auto cvars = ConsoleVariables();
    return cvars == nullptr ? defaultValue : cvars->GetInteger(name, defaultValue);
}

float EngineCVarFloat(const char* name, float defaultValue) {
    const auto cvars = ConsoleVariables();
    return cvars == nullptr ? defaultValue : cvars->GetFloat(name, defaultValue);
}

// Without console variables the value is dropped, not queued, so a write made before the engine
// starts has no effect later.
void SetEngineCVarInteger(const char* name, std::int32_t value) {
    if (const auto cvars = ConsoleVariables()) {
        cvars->SetInteger(name, value);
    }
}

// Reads the configuration, a separate store from the console variables above; a value set with
// SetEngineCVarInteger is not looked up here.
std::int32_t EngineConfigInt(const std::string& key, std::int32_t defaultValue) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const auto config = context == nullptr ? nullptr : context->GetConfig();
    return config == nullptr ? defaultValue : config->GetInt(key, defaultValue);
}

// With no context or no drop manager the path is discarded. The string is taken by value, so the
// pointer passed on stays valid for the length of the call.
void DeliverDroppedFile(std::string path) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    if (const auto drops = context == nullptr ? nullptr : context->GetFileDropMgr()) {
        drops->SetDroppedFile(path.c_str());
    }
}

}  // namespace Frelk
