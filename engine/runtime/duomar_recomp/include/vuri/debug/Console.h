#pragma once
// The command registry behind the developer console: commands registered by name, and lines split
// into words and run by the handler of their first word.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vuri {

class Console;

struct CommandArgument {
    std::string name;
    std::uint32_t kind = 0;  // carried for the GUI; the console does not interpret it
    bool optional = false;
};

using CommandHandler =
    std::function<int(std::shared_ptr<Console> console, const std::vector<std::string>& args, std::string* output)>;

struct CommandEntry {
    CommandHandler handler;
    std::string description;
    std::vector<CommandArgument> arguments;
};

class Console : public std::enable_shared_from_this<Console> {
public:
    Console() = default;
    ~Console();

    void Init();
    // Keeps the first entry when the name is registered already.
    void AddCommand(const std::string& name, CommandEntry entry);
    bool HasCommand(const std::string& name) const;
    // Throws std::out_of_range ("Command not found: " + name) for an unknown name.
    CommandEntry& GetCommand(const std::string& name);
    std::map<std::string, CommandEntry>& GetCommands();
    std::string BuildUsage(const CommandEntry& entry) const;
    std::string BuildUsage(const std::string& name);
    std::int32_t Run(const std::string& line, std::string* output);

private:
    std::map<std::string, CommandEntry> mCommands;
};

}  // namespace Vuri
