#include "prism/Value.h"

namespace prism {

NativeWord invoke(NativeFunction function, const NativeWord* arguments, std::size_t count) {
    if (count > kMaxNativeArguments || function.trampoline == nullptr) {
        return 0;
    }
    return function.trampoline(arguments, count);
}

std::unique_ptr<Value> adopt_native_result(NativeWord answer) {
    return std::unique_ptr<Value>(reinterpret_cast<Value*>(answer));
}

}  // namespace prism
