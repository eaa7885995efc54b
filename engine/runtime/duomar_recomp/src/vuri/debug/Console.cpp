// The developer console's command registry and line runner.

#include "vuri/debug/Console.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "vuri/utils/StringHelper.h"

namespace Vuri {

Console::~Console() {
    spdlog::trace("destruct console");
}

void Console::Init() {}

// The first registration of a name wins; a later entry is dropped with a warning.
void Console::AddCommand(const std::string& name, CommandEntry entry) {
    if (mCommands.contains(name)) {
        spdlog::warn("Attempting to add command {} that already exists", name);
        return;
    }
    mCommands.emplace(name, std::move(entry));
}

bool Console::HasCommand(const std::string& name) const {
    return mCommands.contains(name);
}

// The reference leads into the registry, so changes through it take effect at once. An unknown
// name throws, so test with HasCommand first.
CommandEntry& Console::GetCommand(const std::string& name) {
    const auto it = mCommands.find(name);
    if (it == mCommands.end()) {
        throw std::out_of_range("Command not found: " + name);
    }
    return it->second;
}

std::map<std::string, CommandEntry>& Console::GetCommands() {
    return mCommands;
}

// Optional arguments get square brackets and required ones angle brackets. A required "name" and
// an optional "value" give "<name> [value] ", including the trailing space.
std::string Console::BuildUsage(const CommandEntry& entry) const {
    std::string usage;
    for (const CommandArgument& argument : entry.arguments) {
        usage += (argument.optional ? "[" : "<") + argument.name + (argument.optional ? "] " : "> ");
    }
    return usage;
}

std::string Console::BuildUsage(const std::string& name) {
    return BuildUsage(GetCommand(name));
}

// The handler receives all the words, with the command name first. A result of 0 can also mean
// that the command is unknown or has no handler.
std::int32_t Console::Run(const std::string& line, std::string* output) {
    const std::vector<std::string> words = StringHelper::Split(line, " ");
    const auto it = mCommands.find(words.front());
    if (it == mCommands.end()) {
        spdlog::info("Command handler not found: {}", words.front());
        return 0;
    }
    const CommandHandler& handler = it->second.handler;
    // Locking the weak pointer yields null when no shared_ptr owns this console, where
    // shared_from_this would throw.
    const std::int32_t result = handler ? handler(weak_from_this().lock(), words, output) : 0;
    if (output != nullptr) {
        spdlog::info("Command \"{}\" returned {} with output: {}", line, result, *output);
    } else {
        spdlog::info("Command \"{}\" returned {}", line, result);
    }
    return result;
}

}  // namespace Vuri
