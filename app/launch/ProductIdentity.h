#pragma once

// Who the runtime says it is: the names that the launch record, the engine context and the product
// information all carry, kept in one place so that they never disagree.

namespace WexorNativeGame {

inline constexpr const char* kProductApplicationName = "Velloru SolVane";
// Reverse-domain identifier of the product; also the engine context's short name.
inline constexpr const char* kProductApplicationId = "com.velloru.solvane";
// The runtime's own name: the program name of the usage text and the product information's "runtime".
inline constexpr const char* kProductRuntimeName = "wexor_native_game";

}  // namespace WexorNativeGame
