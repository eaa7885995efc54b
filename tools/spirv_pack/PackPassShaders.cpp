// The pack step: compiles every row of the pass-text table with the options of its variant (variant 2:
// the pass compile; variant 1: the renderer's general compile) and writes the built-in pass pack.
//   wexor_pack_pass_shaders <output pack>
// Any row that does not compile fails the build, naming the row. A pack whose bytes did not change is left
// as it is, so its time stays and nothing that embeds it is rebuilt (the step reruns whenever the renderer's
// code changes, because the texts are code of this program).
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "tools/spirv_pack/PassShaderPackTexts.h"
#include "tools/spirv_pack/SpirvPackWriter.h"

namespace {

using Frelk::Renderer::SpirvStage;
using Frelk::Tools::PassShaderPackText;
using Frelk::Tools::SpirvPackWriterEntry;

SpirvPackWriterEntry CompileRow(const PassShaderPackText& row) {
    SpirvStage stage{};
    if (!Frelk::Tools::PassShaderPackTextStage(row.name, &stage)) {
        throw std::runtime_error("the name gives no stage (.vert, .frag or .comp)");
    }
    SpirvPackWriterEntry entry;
    entry.kind = 2;
    entry.stage = static_cast<std::uint32_t>(stage);
    entry.variant = row.variant;
    entry.name = row.text();
    entry.defines = row.defines;
    if (row.variant == 2) {
        entry.spirv = Frelk::Renderer::CompilePassShaderSpirv(entry.name, stage, row.name, row.defines);
    } else if (row.variant == 1 && row.defines.empty()) {
        entry.spirv = Frelk::Renderer::CompileShadercSpirv(entry.name, stage, row.name);
    } else {
        throw std::runtime_error("variant 1 takes no defines and no other variant is asked for");
    }
    return entry;
}

bool SameAsFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    return in &&
           std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output pack>\n", argv[0]);
        return 2;
    }
    std::vector<SpirvPackWriterEntry> entries;
    for (const PassShaderPackText& row : Frelk::Tools::PassShaderPackTexts()) {
        try {
            entries.push_back(CompileRow(row));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "pass pack: %s (variant %u): %s\n", row.name, row.variant, failure.what());
            return 1;
        }
    }
    const std::vector<std::uint8_t> pack = Frelk::Tools::WriteSpirvPack(entries);
    if (SameAsFile(argv[1], pack)) {
        return 0;
    }
    std::string error;
    if (!Frelk::Tools::WriteSpirvPackFile(argv[1], pack, &error)) {
        std::fprintf(stderr, "pass pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
