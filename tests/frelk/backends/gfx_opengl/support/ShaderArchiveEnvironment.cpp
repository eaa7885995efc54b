// The built template archive behind a test engine context.

#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"

namespace wexor::test::combiner {

std::string BuiltShaderArchive() {
    // The path is a macro fixed when this source is compiled.
    return WEXOR_RLQ_ARCHIVE_PATH;
}

ShaderArchiveEnvironment::ShaderArchiveEnvironment(const std::vector<std::pair<std::string, std::string>>& extra,
                                                   bool with_built_archive) {
    std::vector<std::string> archives;
    // No zip is made for an empty list. The extra archive goes in ahead of the built one, and that
    // order is what Start receives; with neither, it receives an empty list.
    if (!extra.empty()) {
        archives.push_back(environment_.MakeZip("extra.v2s", extra));
    }
    if (with_built_archive) {
        archives.push_back(BuiltShaderArchive());
    }
    environment_.Start(archives);
}

}  // namespace wexor::test::combiner
