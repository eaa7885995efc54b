// Reading the user locations of a SPIR-V entry point, and stripping a vertex shader's unread outputs
// with SPIRV-Tools' dead-output passes.

#include "frelk/wexor/shaders/SpirvStageInterface.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include <spirv-tools/optimizer.hpp>

namespace Frelk::Wexor {
namespace {

constexpr std::uint32_t kMagic = 0x07230203;
constexpr std::size_t kHeaderWords = 5;

// The SPIR-V opcodes, decorations and storage classes that the reader looks at.
enum Op : std::uint32_t {
    kOpEntryPoint = 15,
    kOpTypeBool = 20,
    kOpTypeInt = 21,
    kOpTypeFloat = 22,
    kOpTypeVector = 23,
    kOpTypeMatrix = 24,
    kOpTypeArray = 28,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpConstant = 43,
    kOpVariable = 59,
    kOpDecorate = 71,
    kOpMemberDecorate = 72,
};
constexpr std::uint32_t kStoragePrivate = 6;
constexpr std::uint32_t kDecorationRelaxedPrecision = 0;
constexpr std::uint32_t kDecorationBuiltIn = 11;
constexpr std::uint32_t kDecorationLocation = 30;
constexpr std::uint32_t kStorageInput = 1;
constexpr std::uint32_t kStorageOutput = 3;

struct Instruction {
    std::uint32_t opcode = 0;
    std::span<const std::uint32_t> operands;  // the words after the opcode word
};

// Calls `visit` for each instruction; false when an instruction runs past the end or has no words.
template <typename Visit>
bool ForEachInstruction(std::span<const std::uint32_t> words, Visit visit) {
    if (words.size() <= kHeaderWords || words[0] != kMagic) {
        return false;
    }
    for (std::size_t at = kHeaderWords; at < words.size();) {
        const std::uint32_t count = words[at] >> 16;
        if (count == 0 || at + count > words.size()) {
            return false;
        }
        visit(Instruction{words[at] & 0xFFFFu, words.subspan(at + 1, count - 1)});
        at += count;
    }
    return true;
}

// The words a literal string takes, its terminating zero included.
std::size_t StringWords(std::span<const std::uint32_t> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t word = words[i];
        if ((word & 0xFFu) == 0 || (word & 0xFF00u) == 0 || (word & 0xFF0000u) == 0 || (word & 0xFF000000u) == 0) {
            return i + 1;
        }
    }
    return words.size();
}

struct Module {
    std::unordered_map<std::uint32_t, Instruction> types;              // type and constant definitions by result id
    std::unordered_map<std::uint32_t, std::uint32_t> locations;        // Location decorations by target
    std::unordered_map<std::uint64_t, std::uint32_t> memberLocations;  // by struct id << 32 | member
    std::unordered_set<std::uint32_t> builtIns;                        // targets decorated BuiltIn
    std::unordered_set<std::uint32_t> builtInStructs;                  // structs with a BuiltIn member
    std::unordered_set<std::uint32_t> builtInValues;                   // every BuiltIn the module names
    std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> variables;  // id: type, class
    std::vector<std::uint32_t> interface;
    bool entryPoint = false;
};

bool Read(std::span<const std::uint32_t> words, Module& module) {
    return ForEachInstruction(words, [&](const Instruction& instruction) {
        const std::span<const std::uint32_t> operands = instruction.operands;
        switch (instruction.opcode) {
            case kOpEntryPoint:
                if (!module.entryPoint && operands.size() >= 2) {
                    module.entryPoint = true;
                    const std::size_t name = StringWords(operands.subspan(2));
                    if (2 + name <= operands.size()) {
                        const auto ids = operands.subspan(2 + name);
                        module.interface.assign(ids.begin(), ids.end());
                    }
                }
                break;
            case kOpDecorate:
                if (operands.size() >= 3 && operands[1] == kDecorationLocation) {
                    module.locations[operands[0]] = operands[2];
                } else if (operands.size() >= 3 && operands[1] == kDecorationBuiltIn) {
                    module.builtIns.insert(operands[0]);
                    module.builtInValues.insert(operands[2]);
                }
                break;
            case kOpMemberDecorate:
                if (operands.size() >= 4 && operands[2] == kDecorationLocation) {
                    module.memberLocations[(std::uint64_t{operands[0]} << 32) | operands[1]] = operands[3];
                } else if (operands.size() >= 4 && operands[2] == kDecorationBuiltIn) {
                    module.builtInStructs.insert(operands[0]);
                    module.builtInValues.insert(operands[3]);
                }
                break;
            case kOpVariable:
                if (operands.size() >= 3) {
                    module.variables[operands[1]] = {operands[0], operands[2]};
                }
                break;
            case kOpTypeBool:
            case kOpTypeInt:
            case kOpTypeFloat:
            case kOpTypeVector:
            case kOpTypeMatrix:
            case kOpTypeArray:
            case kOpTypeStruct:
            case kOpTypePointer:
                if (!operands.empty()) {
                    module.types[operands[0]] = instruction;
                }
                break;
            case kOpConstant:
                if (operands.size() >= 3) {
                    module.types[operands[1]] = instruction;
                }
                break;
            default:
                break;
        }
    });
}

const Instruction* Find(const Module& module, std::uint32_t id) {
    const auto found = module.types.find(id);
    return found == module.types.end() ? nullptr : &found->second;
}

// The locations a value of the type takes; 0 for a type the reader does not know.
std::uint32_t LocationCount(const Module& module, std::uint32_t type, int depth = 0) {
    const Instruction* definition = Find(module, type);
    if (definition == nullptr || depth > 16) {
        return 0;
    }
    const std::span<const std::uint32_t> operands = definition->operands;
    switch (definition->opcode) {
        case kOpTypeBool:
        case kOpTypeInt:
        case kOpTypeFloat:
            return 1;
        case kOpTypeVector: {
            // A 64-bit vector of three or four components takes two locations.
            const Instruction* component = operands.size() >= 3 ? Find(module, operands[1]) : nullptr;
            const bool wide = component != nullptr && component->operands.size() >= 2 && component->operands[1] == 64;
            return wide && operands[2] > 2 ? 2 : 1;
        }
        case kOpTypeMatrix:
            return operands.size() >= 3 ? operands[2] * LocationCount(module, operands[1], depth + 1) : 0;
        case kOpTypeArray: {
            const Instruction* length = operands.size() >= 3 ? Find(module, operands[2]) : nullptr;
            if (length == nullptr || length->opcode != kOpConstant) {
                return 0;
            }
            return length->operands[2] * LocationCount(module, operands[1], depth + 1);
        }
        case kOpTypeStruct: {
            std::uint32_t total = 0;
            for (std::size_t member = 1; member < operands.size(); ++member) {
                total += LocationCount(module, operands[member], depth + 1);
            }
            return total;
        }
        default:
            return 0;
    }
}

void AddRange(std::vector<std::uint32_t>& locations, std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        locations.push_back(first + i);
    }
}

// The locations of one interface variable of the given pointee type.
void AddVariable(const Module& module, std::uint32_t variable, std::uint32_t pointee,
                 std::vector<std::uint32_t>& locations) {
    if (module.builtIns.contains(variable) || module.builtInStructs.contains(pointee)) {
        return;
    }
    if (const auto found = module.locations.find(variable); found != module.locations.end()) {
        AddRange(locations, found->second, std::max<std::uint32_t>(1, LocationCount(module, pointee)));
        return;
    }
    // A block without a location of its own: its members carry theirs.
    const Instruction* type = Find(module, pointee);
    if (type == nullptr || type->opcode != kOpTypeStruct) {
        return;
    }
    for (std::size_t member = 1; member < type->operands.size(); ++member) {
        const auto found = module.memberLocations.find((std::uint64_t{pointee} << 32) | (member - 1));
        if (found != module.memberLocations.end()) {
            AddRange(locations, found->second,
                     std::max<std::uint32_t>(1, LocationCount(module, type->operands[member])));
        }
    }
}

void SortUnique(std::vector<std::uint32_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

SpirvStageInterface Interface(const Module& module) {
    SpirvStageInterface result;
    result.valid = module.entryPoint;
    for (const std::uint32_t id : module.interface) {
        const auto variable = module.variables.find(id);
        if (variable == module.variables.end()) {
            continue;
        }
        const auto [pointerType, storage] = variable->second;
        const Instruction* pointer = Find(module, pointerType);
        if (pointer == nullptr || pointer->opcode != kOpTypePointer || pointer->operands.size() < 3) {
            continue;
        }
        if (storage == kStorageInput) {
            AddVariable(module, id, pointer->operands[2], result.inputs);
        } else if (storage == kStorageOutput) {
            AddVariable(module, id, pointer->operands[2], result.outputs);
        }
    }
    SortUnique(result.inputs);
    SortUnique(result.outputs);
    return result;
}

bool Covers(const std::vector<std::uint32_t>& read, const std::vector<std::uint32_t>& written) {
    return std::includes(read.begin(), read.end(), written.begin(), written.end());
}

// The user-location outputs none of whose locations the fragment stage reads.
std::unordered_set<std::uint32_t> UnreadOutputVariables(const Module& module, const std::vector<std::uint32_t>& read) {
    std::unordered_set<std::uint32_t> unread;
    for (const std::uint32_t id : module.interface) {
        const auto variable = module.variables.find(id);
        if (variable == module.variables.end() || variable->second.second != kStorageOutput) {
            continue;
        }
        const Instruction* pointer = Find(module, variable->second.first);
        if (pointer == nullptr || pointer->opcode != kOpTypePointer || pointer->operands.size() < 3) {
            continue;
        }
        std::vector<std::uint32_t> locations;
        AddVariable(module, id, pointer->operands[2], locations);
        const bool anyRead = std::any_of(locations.begin(), locations.end(), [&](std::uint32_t location) {
            return std::binary_search(read.begin(), read.end(), location);
        });
        if (!locations.empty() && !anyRead) {
            unread.insert(id);
        }
    }
    return unread;
}

// The module with the given output variables made private to the shader: a vertex shader that reads back
// what it wrote (a view vector it also derives its position from) keeps the stores the dead-output pass
// must leave, but no longer passes the value on. The variables lose their decorations (but relaxed
// precision) and, before SPIR-V 1.4, their place in the entry point's interface; the access chains into
// them are retyped by SPIRV-Tools' storage-class fix afterwards.
std::vector<std::uint32_t> PrivatizeOutputs(std::span<const std::uint32_t> words, const Module& module,
                                            const std::unordered_set<std::uint32_t>& variables) {
    std::unordered_map<std::uint32_t, std::uint32_t> privatePointers;  // Output pointer type: Private one
    for (const std::uint32_t id : variables) {
        privatePointers.emplace(module.variables.at(id).first, 0);
    }
    std::vector<std::uint32_t> out(words.begin(), words.begin() + kHeaderWords);
    std::uint32_t bound = words[3];
    const bool interfaceListsEveryVariable = words[1] >= 0x00010400u;
    ForEachInstruction(words, [&](const Instruction& instruction) {
        const std::span<const std::uint32_t> operands = instruction.operands;
        std::vector<std::uint32_t> edited(operands.begin(), operands.end());
        switch (instruction.opcode) {
            case kOpEntryPoint:
                if (!interfaceListsEveryVariable && edited.size() >= 2) {
                    const std::size_t first = 2 + StringWords(operands.subspan(2));
                    edited.erase(
                        std::remove_if(edited.begin() + static_cast<std::ptrdiff_t>(std::min(first, edited.size())),
                                       edited.end(), [&](std::uint32_t id) { return variables.contains(id); }),
                        edited.end());
                }
                break;
            case kOpDecorate:
                if (!operands.empty() && variables.contains(operands[0]) &&
                    (operands.size() < 2 || operands[1] != kDecorationRelaxedPrecision)) {
                    return;
                }
                break;
            case kOpVariable:
                if (operands.size() >= 3 && variables.contains(operands[1])) {
                    edited[0] = privatePointers.at(operands[0]);
                    edited[2] = kStoragePrivate;
                }
                break;
            default:
                break;
        }
        out.push_back(static_cast<std::uint32_t>((edited.size() + 1) << 16) | instruction.opcode);
        out.insert(out.end(), edited.begin(), edited.end());
        // The Private pointer type follows the Output one it mirrors, so it is declared before any use.
        if (instruction.opcode == kOpTypePointer && operands.size() >= 3) {
            if (const auto found = privatePointers.find(operands[0]); found != privatePointers.end()) {
                found->second = bound++;
                out.push_back((4u << 16) | kOpTypePointer);
                out.push_back(found->second);
                out.push_back(kStoragePrivate);
                out.push_back(operands[2]);
            }
        }
    });
    out[3] = bound;
    return out;
}

std::vector<std::uint32_t> RunOptimizer(std::span<const std::uint32_t> words, spvtools::Optimizer& optimizer) {
    optimizer.SetMessageConsumer([](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
    spvtools::OptimizerOptions options;
    options.set_run_validator(false);
    std::vector<std::uint32_t> result;
    if (!optimizer.Run(words.data(), words.size(), &result, options)) {
        return {};
    }
    return result;
}

}  // namespace

SpirvStageInterface ReflectSpirvStageInterface(std::span<const std::uint32_t> words) {
    Module module;
    if (!Read(words, module)) {
        return {};
    }
    return Interface(module);
}

std::vector<std::uint32_t> StripUnreadVertexOutputs(std::span<const std::uint32_t> vertex,
                                                    std::span<const std::uint32_t> fragment) {
    Module vertexModule;
    const SpirvStageInterface read = ReflectSpirvStageInterface(fragment);
    if (!read.valid || !Read(vertex, vertexModule) || !vertexModule.entryPoint) {
        return {};
    }
    if (Covers(read.inputs, Interface(vertexModule).outputs)) {
        return {vertex.begin(), vertex.end()};
    }
    // The outputs the fragment stage does not read become private variables first: a vertex shader that
    // reads back what it wrote (a view vector it also derives its position from) keeps those stores, which
    // a dead-output pass run on the outputs would drop, leaving the read with no value. Private values
    // nobody reads are then removed like any dead code. Every built-in the vertex shader writes is kept:
    // the rasteriser, not the fragment shader, reads them.
    const std::unordered_set<std::uint32_t> unread = UnreadOutputVariables(vertexModule, read.inputs);
    if (unread.empty()) {
        return {};
    }
    const std::vector<std::uint32_t> privatized = PrivatizeOutputs(vertex, vertexModule, unread);
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_2);
    optimizer.RegisterPass(spvtools::CreateFixStorageClassPass())
        .RegisterPass(spvtools::CreateAggressiveDCEPass())
        .RegisterPass(spvtools::CreateRemoveUnusedInterfaceVariablesPass())
        .RegisterPass(spvtools::CreateDeadVariableEliminationPass());
    std::vector<std::uint32_t> stripped = RunOptimizer(privatized, optimizer);
    const SpirvStageInterface written = ReflectSpirvStageInterface(stripped);
    if (!written.valid || !Covers(read.inputs, written.outputs)) {
        return {};
    }
    return stripped;
}

MatchedVertexStage MatchVertexStage(std::span<const std::uint32_t> vertex, std::span<const std::uint32_t> fragment) {
    MatchedVertexStage stage{StripUnreadVertexOutputs(vertex, fragment), {}};
    if (stage.words.empty()) {
        stage.words.assign(vertex.begin(), vertex.end());
    }
    const SpirvStageInterface read = ReflectSpirvStageInterface(stage.words);
    stage.attributes = read.inputs;
    stage.attributesKnown = read.valid;
    return stage;
}

bool MatchedVertexStage::ReadsAttribute(std::uint32_t location) const {
    return !attributesKnown || std::binary_search(attributes.begin(), attributes.end(), location);
}

}  // namespace Frelk::Wexor
