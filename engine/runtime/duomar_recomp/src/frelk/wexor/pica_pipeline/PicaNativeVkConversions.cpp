// The one throw of the PICA fixed-function conversions, out of line so the inline conversions stay small.
#include "frelk/wexor/pica_pipeline/PicaNativeVkConversions.h"

#include <stdexcept>

namespace Frelk::Wexor::NativeVkConversionDetail {

void ThrowInvalidCode(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace Frelk::Wexor::NativeVkConversionDetail
