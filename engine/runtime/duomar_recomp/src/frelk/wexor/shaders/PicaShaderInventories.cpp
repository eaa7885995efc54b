#include "frelk/wexor/shaders/PicaShaderInventories.h"

namespace Frelk::Wexor {

bool UnavailableShaderRecordFile::Refuse(std::string* error) const {
    if (error != nullptr) {
        *error = std::string(what_) + " are not available in this build";
    }
    return false;
}

}  // namespace Frelk::Wexor
