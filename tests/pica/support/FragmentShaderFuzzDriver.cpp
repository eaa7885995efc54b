/*
 * Turns fuzz bytes into a register file, decodes it as a draw and generates fragment shaders from
 * it, checking every outcome. RunFragmentShaderFuzzInput lays six-byte records over a small draw
 * and passes each accepted shader to CheckRecord. BuildFragmentShaderFuzzCorpus writes its seeds
 * in that same record layout, so the reader and the writer have to change together. With
 * WEXOR_LIBFUZZER_ENTRY defined, a libFuzzer entry point runs the same check on each input and
 * aborts on a violation.
 */
#include "tests/pica/support/FragmentShaderFuzzDriver.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderRefusals.h"
#include "tests/pica/support/FuzzCorpusMutator.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

namespace {

using namespace WexorNativeGame;

constexpr std::uint16_t kFirstRegister = WexorPicaRegister::kTextureUnitConfig;
// Counted from register 0x080 this reaches 0x1FF, so no record can write a register outside that
// range.
constexpr std::uint16_t kRegisterSpan = 0x180;

// Returns the first broken promise, or an empty text. The order of the checks matters: once the
// offsets are known to ascend and the last one lies inside the text, all the earlier ones do too,
// and the comparison at the main declaration cannot throw.
std::string CheckRecord(const WexorPicaGeneratedFragmentShader& shader) {
    const std::string& text = shader.source;
    if (shader.text_size != text.size()) return "text size differs from the text";
    if (shader.source_identity != Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(text)) {
        return "source identity is not the text's";
    }
    const std::uint64_t offsets[] = {shader.main_declaration_offset,   shader.main_body_offset,
                                     shader.lighting_extension_offset, shader.combiner_end_offset,
                                     shader.alpha_test_end_offset,     shader.fog_end_offset,
                                     shader.output_end_offset};
    for (std::size_t k = 1; k < std::size(offsets); ++k) {
        if (offsets[k - 1] > offsets[k]) return "offsets out of order";
    }
    // The bound is tested first because substr throws for a position past the end.
    if (shader.output_end_offset >= text.size() || text.substr(shader.output_end_offset) != "}\n") {
        return "output end is not before the closing brace";
    }
    // 14 is the length of the literal, newline included.
    if (text.compare(shader.main_declaration_offset, 14, "void main() {\n") != 0) return "main declaration misplaced";
    for (unsigned unit = 0; unit < 3; ++unit) {
        // A mask of 0b101 requires units 0 and 2 to have a kind and unit 1 to be Unused.
        const bool sampled = (shader.texture_mask >> unit) & 1u;
        if (sampled != (shader.texture_inputs[unit].kind != WexorPicaFragmentTextureKind::Unused)) {
            return "texture inputs disagree with the texture mask";
        }
    }
    return {};
}

}  // namespace

std::string RunFragmentShaderFuzzInput(const std::uint8_t* data, std::size_t size, std::vector<std::string>* accepted) {
    // The flag byte is read further down without another size check.
    if (size == 0) return {};
    PicaRegisterStateBuilder registers;
    registers.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
    auto packet = std::make_unique<WexorPicaDrawPacket>(registers.Packet());
    // A tail shorter than a record is ignored: 12 bytes hold the flag byte, one record and five
    // unused bytes.
    for (std::size_t at = 1; at + 6 <= size; at += 6) {
        const std::uint16_t offset = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k)
            value |= std::uint32_t{data[at + 2 + k]} << (8 * k);
        // When two records reach the same register, the later one wins.
        packet->registers[kFirstRegister + offset % kRegisterSpan] = value;
    }
    WexorPicaDecodedDrawState decoded;
    if (!DecodeWexorPicaDrawState(*packet, decoded)) return {};
    // Forced after decoding, so the flag overrides whatever type the registers gave, while the
    // packet's registers stay as they were.
    if (data[0] & 1u) decoded.textures[0].type = WexorPicaTextureType::Shadow2D;

    // One record serves all four combinations, so CheckRecord also sees anything a run leaves over
    // from the one before.
    auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
    for (WexorPicaTevMode mode : {WexorPicaTevMode::Specialized, WexorPicaTevMode::Parametric}) {
        for (WexorPicaShaderBuildPurpose purpose :
             {WexorPicaShaderBuildPurpose::Draw, WexorPicaShaderBuildPurpose::RegisterOnly}) {
            std::string error;
            if (!GenerateWexorPicaFragmentShader(*packet, decoded, *shader, &error, purpose, mode)) {
                // A known refusal skips just this combination; the remaining ones still run.
                if (!IsFragmentShaderRefusal(error)) return "unknown refusal: " + error;
                continue;
            }
            std::string broken = CheckRecord(*shader);
            if (!broken.empty()) return broken;
            if (accepted != nullptr) accepted->push_back(shader->source);
        }
    }
    return {};
}

std::vector<std::vector<std::uint8_t>> BuildFragmentShaderFuzzCorpus(std::size_t mutations) {
    std::vector<std::vector<std::uint8_t>> corpus;
    const auto add = [&](std::uint8_t flags, std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> values) {
        std::vector<std::uint8_t> input = {flags};
        for (const auto& [id, value] : values) {
            // The inverse of the reader's mapping: 0x0C0 becomes offset 0x40, stored as bytes 40
            // 00. An id below the first register would wrap and land elsewhere: 0x07F gives
            // 0xFFFF, which the reader takes to 0x17F.
            const auto offset = static_cast<std::uint16_t>(id - kFirstRegister);
            input.push_back(static_cast<std::uint8_t>(offset));
            input.push_back(static_cast<std::uint8_t>(offset >> 8));
            for (int k = 0; k < 4; ++k)
                input.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        }
        corpus.push_back(std::move(input));
    };
    add(0, {});
    // Lit (one light, bump from texture 1, shadow from texture 0), textured, fogged and alpha-tested.
    add(0, {{0x080, 0x3},
            {0x08F, 1},
            {0x1C2, 0},
            {0x1C3, 0x10190000},
            {0x1C4, 0x00FF00FF},
            {0x0C0, 0x00030301},
            {0x0C2, 0x00010001},
            {0x0E0, 0x10005},
            {0x104, 0x4041}});
    // The procedural texture, selected in every stage, and a shadow-map output.
    add(0, {{0x080, 0x400}, {0x0A8, 0x40}, {0x0AC, 0x8000}, {0x0C0, 0x60006}, {0x100, 3}});
    // A shadow texture 0 sampled by stage 0.
    add(1, {{0x080, 0x1}, {0x083, 0x20000000}, {0x0C0, 0x30003}});
    // One refusal of each kind: fog modes 7 and 3, an unsupported selector, a refused procedural texture.
    add(0, {{0x0E0, 7}});
    add(0, {{0x0E0, 3}});
    add(0, {{0x0C8, 0x7}});
    add(0, {{0x080, 0x400}, {0x0A8, 0x7}, {0x0C0, 0x6}});
    // Comes after the last seed, because the mutator draws from what the corpus holds when it is
    // called.
    AppendFuzzMutations(corpus, mutations);
    return corpus;
}

}  // namespace wexor::test

#ifdef WEXOR_LIBFUZZER_ENTRY
#include <cstdio>
#include <cstdlib>

// The abort is what libFuzzer records as a crash, keeping the input that caused it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = wexor::test::RunFragmentShaderFuzzInput(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
#endif
