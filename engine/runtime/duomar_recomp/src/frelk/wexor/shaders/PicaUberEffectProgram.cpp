#include "frelk/wexor/shaders/PicaUberEffectProgram.h"

namespace Frelk::Wexor {

bool PicaUberEffectSupports(const PicaEffectDecisions&, const PicaUberEffectProgramRequest&) {
    return false;
}

std::string BuildPicaUberEffectProgram(const PicaUberEffectProgramRequest&) {
    return {};
}

}  // namespace Frelk::Wexor
