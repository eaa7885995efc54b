#pragma once
// The renderer host's reads and writes of the engine context's console variables, configuration and
// file-drop manager. Without an engine context (or without the service asked for) reads give the
// caller's default, writes and drops do nothing: the host also runs under tools and tests that start no
// engine.

#include <cstdint>
#include <string>

namespace Frelk {

std::int32_t EngineCVarInteger(const char* name, std::int32_t defaultValue);
float EngineCVarFloat(const char* name, float defaultValue);
void SetEngineCVarInteger(const char* name, std::int32_t value);
std::int32_t EngineConfigInt(const std::string& key, std::int32_t defaultValue);
// Hands a path dropped onto the window to the engine's file-drop manager.
void DeliverDroppedFile(std::string path);

}  // namespace Frelk
