#pragma once
// The engine's control deck, implemented by the input layer; the engine context only stores it.
namespace Vuri {

class ControlDeck {
public:
    virtual ~ControlDeck() = 0;
};

inline ControlDeck::~ControlDeck() = default;

}  // namespace Vuri
