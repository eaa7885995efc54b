#pragma once
// An engine context in a temporary home for the controller components and the mapping factories: a
// deck with the given default tables and button names whose gamepad manager runs over SDL's virtual
// joysticks, a fake window with a GUI host, and what the tests read back from the saved configuration.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"

namespace vuri_test {

class PlainDeck : public Vuri::ControlDeck {
public:
    using Vuri::ControlDeck::ControlDeck;
    void WriteToPad(void* /*pads*/) override {}
};

class DeckTestContext : public GuiTestContext {
protected:
    // Call from the test's SetUp after its isolation check.
    void StartDeck(std::shared_ptr<Vuri::ControllerDefaultMappings> defaults = nullptr,
                   std::unordered_map<uint32_t, std::string> buttonNames = {{1, "A"}, {2, "B"}},
                   std::vector<std::shared_ptr<Vuri::GuiWindow>> windows = {}) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        GuiTestContext::SetUp();
        deck_ = std::make_shared<PlainDeck>(std::vector<uint32_t>{}, std::move(defaults), std::move(buttonNames));
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        ASSERT_TRUE(deck_->GetConnectedPhysicalDeviceManager()->Initialize(""));
        OpenWindow(std::move(windows));
    }
    void TearDown() override {
        pads_.clear();
        if (deck_ != nullptr) {
            deck_->GetConnectedPhysicalDeviceManager()->Shutdown();
        }
        GuiTestContext::TearDown();
    }

    wexor::test::VirtualPad& AddPad(wexor::test::VirtualPadDesc desc = {}) {
        desc.product = static_cast<uint16_t>(pads_.size() + 1);
        pads_.push_back(std::make_unique<wexor::test::VirtualPad>(desc));
        deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads();
        return *pads_.back();
    }
    SDL_GameController* Gamepad(const wexor::test::VirtualPad& pad) {
        return deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).at(pad.id());
    }
    void SetAxis(wexor::test::VirtualPad& pad, SDL_GameControllerAxis axis, Sint16 value) {
        ASSERT_TRUE(pad.ControllerAxisTo(Gamepad(pad), axis, value)) << value;
    }
    // The pads of port 0 in the order the factories visit them.
    std::vector<wexor::test::VirtualPad*> PadsInVisitingOrder() {
        std::vector<wexor::test::VirtualPad*> ordered;
        for (const auto& [id, gamepad] :
             deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0)) {
            for (const auto& pad : pads_) {
                if (pad->id() == id) {
                    ordered.push_back(pad.get());
                }
            }
        }
        return ordered;
    }

    // The value the saved configuration file holds for the console variable, if any.
    std::optional<nlohmann::json> Saved(const std::string& name) const {
        const nlohmann::json file = nlohmann::json::parse(ReadFile(ConfigFile()), nullptr, false);
        if (file.is_discarded() || !file.contains("CVars")) {
            return std::nullopt;
        }
        const nlohmann::json* node = &file["CVars"];
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = name.find('.', start);
            const std::string piece = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (!node->is_object() || !node->contains(piece)) {
                return std::nullopt;
            }
            node = &(*node)[piece];
            if (dot == std::string::npos) {
                return *node;
            }
            start = dot + 1;
        }
    }
    bool StoreHas(const std::string& name) {
        return std::string(Cvars().GetString(name.c_str(), "<absent>")) != "<absent>" ||
               Cvars().GetInteger(name.c_str(), -12345) != -12345;
    }

    std::shared_ptr<PlainDeck> deck_;
    std::vector<std::unique_ptr<wexor::test::VirtualPad>> pads_;
};

}  // namespace vuri_test
