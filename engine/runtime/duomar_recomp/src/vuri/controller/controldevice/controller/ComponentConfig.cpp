/*
 * Moves controller settings between the components and the context's console variables. The
 * variables are looked up on each call, so a context that appears later is picked up. Storing and
 * saving are separate steps, which lets a caller make several changes before one save.
 */
#include "vuri/controller/controldevice/controller/ComponentConfig.h"

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

// Port index 0 and "HasConfig" give ".Controllers.Port1.HasConfig".
std::string PortVariableName(uint8_t portIndex, const std::string& rest) {
    return ".Controllers.Port" + std::to_string(portIndex + 1) + "." + rest;
}

std::vector<std::string> SplitMappingIds(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // For "a,b," the start moves from 0 to 2 to 4, which is the text's size, so the loop ends
    // without an empty last piece.
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

void StoreMappingIdList(const std::string& name, const std::string& text) {
    const auto variables = ContextConsoleVariables();
    if (variables == nullptr) {
        return;
    }
    if (text.empty()) {
        variables->ClearVariable(name.c_str());
    } else {
        variables->SetString(name.c_str(), text.c_str());
    }
}

// The default must not be null, as without a context it becomes the returned string.
std::string ReadStringVariable(const std::string& name, const char* defaultValue) {
    const auto variables = ContextConsoleVariables();
    return variables == nullptr ? defaultValue : variables->GetString(name.c_str(), defaultValue);
}

int32_t ReadIntegerVariable(const std::string& name, int32_t defaultValue) {
    const auto variables = ContextConsoleVariables();
    return variables == nullptr ? defaultValue : variables->GetInteger(name.c_str(), defaultValue);
}

void StoreIntegerVariable(const std::string& name, int32_t value) {
    if (const auto variables = ContextConsoleVariables()) {
        variables->SetInteger(name.c_str(), value);
    }
}

void SaveConsoleVariables() {
    if (const auto variables = ContextConsoleVariables()) {
        variables->Save();
    }
}

void MarkPortConfigured(uint8_t portIndex) {
    StoreIntegerVariable(PortVariableName(portIndex, "HasConfig"), 1);
    SaveConsoleVariables();
}

bool PointerOverCapturePopup() {
    const auto gui = ContextGui();
    // Over an item of the popup the answer is false, so a click on that item is not captured as a
    // binding.
    return gui != nullptr && !gui->IsMouseOverAnyGuiItem() && gui->IsMouseOverActivePopup();
}

}  // namespace Vuri
