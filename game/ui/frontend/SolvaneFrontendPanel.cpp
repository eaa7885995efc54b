#include "game/ui/frontend/SolvaneFrontendPanel.h"

#include <utility>

namespace SolvaneFrontend {

Panel::Panel(std::string label) : label_(std::move(label)) {}

const char* Panel::Label() const {
    return label_.c_str();
}

const char* Panel::Group() const {
    return nullptr;
}

void Panel::Draw() {}

std::shared_ptr<Panel> MakePanel(std::string label) {
    return std::make_shared<Panel>(std::move(label));
}

}  // namespace SolvaneFrontend
