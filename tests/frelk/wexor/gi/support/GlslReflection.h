#pragma once
// glslangValidator's reflection of a compute source: the kind of every live binding of set 0 and the
// offsets of uniform block members, the oracle for the kernels' layouts and parameter records.
#include <map>
#include <string>

namespace wexor::test::gi {

enum class ReflectedKind { UniformBuffer, StorageBuffer, StorageImage };

struct Reflection {
    bool ok = false;
    std::string log;
    std::map<int, ReflectedKind> bindings;
    std::map<std::string, int> offsets;  // "Block.member" -> byte offset
};

Reflection ReflectCompute(const std::string& source, const std::string& name);

}  // namespace wexor::test::gi
