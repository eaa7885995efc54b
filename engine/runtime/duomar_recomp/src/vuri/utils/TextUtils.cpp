// Quote-aware splitting and lower-casing.

#include "vuri/utils/TextUtils.h"

#include <cctype>

namespace Vuri {

namespace {

void TakePiece(std::vector<std::string>& pieces, std::string piece, bool keepQuotes) {
    if (piece.empty()) {
        return;
    }
    // Quotes go only when they enclose the whole piece; the size test keeps a lone quote from
    // counting as both ends.
    if (!keepQuotes && piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') {
        piece = piece.substr(1, piece.size() - 2);
        if (piece.empty()) {
            return;
        }
    }
    pieces.push_back(std::move(piece));
}

}  // namespace

// A separator between quotes does not split: a,"b,c" gives a and b,c when quotes are dropped.
// After an unclosed quote the rest stays one piece, and empty pieces are left out.
std::vector<std::string> splitText(const std::string& text, char separator, bool keepQuotes) {
    std::vector<std::string> pieces;
    bool insideQuotes = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            insideQuotes = !insideQuotes;
        } else if (text[i] == separator && !insideQuotes) {
            TakePiece(pieces, text.substr(start, i - start), keepQuotes);
            start = i + 1;
        }
    }
    TakePiece(pieces, text.substr(start), keepQuotes);
    return pieces;
}

std::string toLowerCase(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, hence the unsigned cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace Vuri
