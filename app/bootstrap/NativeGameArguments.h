#pragma once
// An argument list that owns its text, for the parser's count-and-pointer interface: the strings and a
// parallel array of pointers to their characters, ended by a null entry as argv is. The strings are
// fixed once the list is made, so the pointers stay valid for the list's lifetime.

#include <string>
#include <vector>

namespace WexorNativeGame {

class NativeGameArguments {
public:
    explicit NativeGameArguments(std::vector<std::string> strings);
    NativeGameArguments(int count, char** arguments);
    NativeGameArguments(const NativeGameArguments& other) : NativeGameArguments(other.strings_) {}
    NativeGameArguments& operator=(const NativeGameArguments& other);

    int Count() const { return static_cast<int>(strings_.size()); }
    char** Data() { return pointers_.data(); }
    const std::vector<std::string>& Strings() const { return strings_; }

private:
    void Point();

    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace WexorNativeGame
