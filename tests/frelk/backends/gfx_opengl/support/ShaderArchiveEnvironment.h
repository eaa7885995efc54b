#pragma once
// An engine context whose resource manager serves the built template archive "rlq.v2s", optionally beside
// test archives made in its temporary folder.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

namespace wexor::test::combiner {

// The archive the build packs from app/bundle/rlq/.
std::string BuiltShaderArchive();

class ShaderArchiveEnvironment {
public:
    // `extra` archives (entry name, bytes) are made as zips in the temporary folder and served first.
    explicit ShaderArchiveEnvironment(const std::vector<std::pair<std::string, std::string>>& extra = {},
                                      bool with_built_archive = true);

    VuriTest::ResourceTestEnvironment& Resources() { return environment_; }

private:
    VuriTest::ResourceTestEnvironment environment_;
};

}  // namespace wexor::test::combiner
