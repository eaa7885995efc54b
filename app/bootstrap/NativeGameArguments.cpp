// The owning argument list of NativeGameArguments.h.

#include "app/bootstrap/NativeGameArguments.h"

#include <utility>

namespace WexorNativeGame {

NativeGameArguments::NativeGameArguments(std::vector<std::string> strings) : strings_(std::move(strings)) {
    Point();
}

NativeGameArguments::NativeGameArguments(int count, char** arguments) {
    for (int i = 0; i < count; ++i) {
        // A null entry becomes an empty string, so Count() still matches the given count.
        strings_.emplace_back(arguments[i] != nullptr ? arguments[i] : "");
    }
    Point();
}

NativeGameArguments& NativeGameArguments::operator=(const NativeGameArguments& other) {
    if (this != &other) {
        strings_ = other.strings_;
        // The new strings hold their characters elsewhere, so the pointers are rebuilt from them.
        Point();
    }
    return *this;
}

void NativeGameArguments::Point() {
    pointers_.clear();
    // One slot beyond the strings holds the closing null: three strings make four entries, while
    // Count() stays 3.
    pointers_.reserve(strings_.size() + 1);
    for (std::string& text : strings_) {
        pointers_.push_back(text.data());
    }
    pointers_.push_back(nullptr);
}

}  // namespace WexorNativeGame
