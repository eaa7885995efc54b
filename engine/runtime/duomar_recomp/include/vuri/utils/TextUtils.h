#pragma once

// Small text helpers: quote-aware splitting and lower-casing.

#include <string>
#include <vector>

namespace Vuri {

// Splits at the separator outside double-quoted stretches; empty pieces are dropped, and unless
// keepQuotes is set a piece wrapped in quotes loses them.
std::vector<std::string> splitText(const std::string& text, char separator, bool keepQuotes);
std::string toLowerCase(std::string text);

}  // namespace Vuri
