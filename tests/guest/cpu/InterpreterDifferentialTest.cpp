// The interpreter against qemu-arm: hand-written and randomised A32 sequences over registers and a memory
// window run under the reference and through the dispatcher and block executor (with every way of packing
// the words), compared register by register and byte by byte.
//
// Left out here because the console's rules differ from the reference on purpose (pinned by
// ExecuteCoreTest.cpp instead): the PC value STM stores, and STREX after an unrelated store.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/guest/cpu/support/GuestProgram.h"
#include "tests/guest/support/QemuA32.h"

namespace wexor::recomp::a32 {
namespace {

using test::kQemuWindowAddress;
using test::QemuA32Case;
using test::QemuA32Options;
using test::QemuA32Outcome;
using test::QemuA32State;

// The window is 1024 bytes. Handwritten fills it through RandomWindow, and the same constant goes
// to the reference as its window size, so both sides start from memory of equal length.
constexpr std::uint32_t kWindowSize = 0x400;
// Window registers: r10, r11 and r12 point into the window at these offsets; r9 is a small index.
constexpr std::uint32_t kBaseOffsets[3] = {0x100, 0x200, 0x300};

std::vector<std::uint8_t> RandomWindow(std::mt19937_64& random) {
    std::vector<std::uint8_t> window(kWindowSize);
    for (std::uint8_t& byte : window) {
        byte = static_cast<std::uint8_t>(random());
    }
    return window;
}

// Operand values rich in the boundaries of shifts, carries and saturation.
std::uint32_t InterestingValue(std::mt19937_64& random) {
    // Shift amounts cluster around 0 and 32, sign changes around 0x7FFFFFFF and 0x80000000, and
    // patterns such as 0x00FF00FF and 0x7F80807F exercise the halfword and byte lane operations.
    static const std::uint32_t specials[] = {0u,          1u,          2u,          31u,         32u,
                                             33u,         0xFFu,       0x100u,      0x7FFFu,     0x8000u,
                                             0xFFFFu,     0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu,
                                             0xFFFFFFFEu, 0x40000000u, 0x00FF00FFu, 0x7F80807Fu};
    // A quarter of the draws come from the table, a quarter are below 64 and so work as shift
    // amounts, and the remaining half are arbitrary 32-bit values.
    switch (random() % 4) {
        case 0:
            return specials[random() % std::size(specials)];
        case 1:
            return static_cast<std::uint32_t>(random() % 64);
        default:
            return static_cast<std::uint32_t>(random());
    }
}

// Draws random values for r0 to r14, then replaces r9 to r12 with values that memory operands can
// rely on. SequenceGenerator mirrors these four registers, so a change here has to be matched
// there.
QemuA32State WindowState(std::mt19937_64& random) {
    QemuA32State state;
    for (std::uint32_t i = 0; i < 15; ++i) {
        state.r[i] = InterestingValue(random);
    }
    // The index is a multiple of 4 from 0 to 28. With the largest shift the generator uses, lsl
    // #2, it reaches 112 bytes, and adding or subtracting it keeps a word-aligned base word
    // aligned.
    state.r[9] = 4u * static_cast<std::uint32_t>(random() % 8);
    for (std::uint32_t i = 0; i < 3; ++i) {
        state.r[10 + i] = kQemuWindowAddress + kBaseOffsets[i];
    }
    // The mask keeps the top five bits: N, Z, C, V and the sticky saturation flag Q. Mode and
    // control bits stay zero.
    state.cpsr = static_cast<std::uint32_t>(random()) & 0xF8000000u;
    return state;
}

// One test input with a label for failure messages. The initial state and window inside the
// reference case also seed the interpreter run, so both sides start from the same data.
struct Sample {
    std::string name;
    QemuA32Case reference;
};

// Takes the outcome as well as the sample because the address the snippet ran at is known only
// after the reference has run.
std::string Describe(const Sample& sample, const QemuA32Outcome& outcome) {
    std::ostringstream text;
    text << sample.name << "\n" << sample.reference.snippet << "\ninitial:";
    for (std::uint32_t i = 0; i < 15; ++i) {
        text << " r" << i << "=0x" << std::hex << sample.reference.initial.r[i];
    }
    text << " cpsr=0x" << sample.reference.initial.cpsr << "\nat 0x" << outcome.snippet_address << std::dec;
    return text.str();
}

// Converts the reference's register layout into the interpreter's. Fields not copied here keep the
// zero from value initialisation; the start address is not among the copied values because it is
// passed to RunGuestProgram separately.
GuestState ToGuest(const QemuA32State& in) {
    GuestState state{};
    for (std::uint32_t i = 0; i < 15; ++i) {
        state.r[i] = in.r[i];
    }
    state.cpsr = in.cpsr & 0xF8000000u;
    state.fpscr = in.fpscr;
    for (std::uint32_t i = 0; i < 32; ++i) {
        state.vfp[i] = in.s[i];
    }
    return state;
}

// Runs all samples under the reference in one call, then replays each one through the interpreter
// in three packing styles. The ASSERT macros return from this function only, so a caller with more
// work to do has to check HasFailure itself.
void CompareWithReference(const std::vector<Sample>& samples, const QemuA32Options& options) {
    std::string missing;
    ASSERT_TRUE(test::QemuA32ToolsAvailable(&missing))
        << "the interpreter reference needs " << missing << " (scripts/install-deps installs them)";
    std::vector<QemuA32Case> cases;
    for (const Sample& sample : samples) {
        cases.push_back(sample.reference);
    }
    std::vector<QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(test::RunQemuA32(cases, options, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), samples.size());

    for (std::size_t index = 0; index < samples.size(); ++index) {
        const Sample& sample = samples[index];
        const QemuA32Outcome& expected = outcomes[index];
        // Snippets finish by falling off their last word, so the expected stop is the address just
        // after it. Five words placed at 0x8000 would end at 0x8014.
        const std::uint32_t end = expected.snippet_address + 4u * static_cast<std::uint32_t>(expected.code.size());
        std::vector<std::uint8_t> window = sample.reference.window;
        // Pads a window shorter than the configured size with zeros. Samples built by Handwritten
        // already have the full length when the options use kWindowSize.
        window.resize(options.window_size, 0);
        // Each program runs with all words dedicated where they can be, all through ExecuteCore, and mixed.
        for (const std::uint64_t style_seed :
             {testing::kDedicatedStyle, testing::kCoreStyle, std::uint64_t{0x5EED0000} + index}) {
            // The words and their address come from the reference's outcome, so both sides execute
            // identical code at an identical place. Without that, results that depend on pc, such
            // as a stored link register, would differ. Each style starts again from the sample's
            // initial state.
            const testing::GuestProgramRun run =
                testing::RunGuestProgram(expected.code, expected.snippet_address, ToGuest(sample.reference.initial),
                                         kQemuWindowAddress, window, style_seed);
            const std::string context = Describe(sample, expected) + " style seed " + std::to_string(style_seed);
            ASSERT_TRUE(run.error.empty()) << run.error;
            // Nothing is registered beyond the last word, so MissingBlock at `end` is how a run
            // completes normally. Any other kind or address means it stopped early or went astray,
            // and comparing registers would then say little.
            ASSERT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::MissingBlock, end))
                << context << "\nstopped with kind " << static_cast<int>(run.result.kind) << " at 0x" << std::hex
                << run.result.pc << " detail 0x" << run.result.detail;
            for (std::uint32_t r = 0; r < 15; ++r) {
                EXPECT_EQ(run.state.r[r], expected.final.r[r]) << "r" << r << "\n" << context;
            }
            // The program counter is checked against the computed end address, not against the
            // reference's final state.
            EXPECT_EQ(run.state.r[kRegPc], end) << context;
            // Only N, Z, C, V and Q are compared. Snippets that read the status register into a
            // general register apply the same mask, because general registers are compared in
            // full.
            EXPECT_EQ(run.state.cpsr & 0xF8000000u, expected.final.cpsr & 0xF8000000u) << "flags\n" << context;
            EXPECT_EQ(run.state.fpscr, expected.final.fpscr) << context;
            for (std::uint32_t s = 0; s < 32; ++s) {
                EXPECT_EQ(run.state.vfp[s], expected.final.s[s]) << "s" << s << "\n" << context;
            }
            // Reports the first differing byte and leaves the loop, so one misplaced store does
            // not flood the log with up to 1024 failures.
            for (std::size_t byte = 0; byte < run.window.size(); ++byte) {
                if (run.window[byte] != expected.window[byte]) {
                    ADD_FAILURE() << "window byte 0x" << std::hex << byte << ": 0x" << int{run.window[byte]}
                                  << " instead of 0x" << int{expected.window[byte]} << "\n"
                                  << context;
                    break;
                }
            }
            // The EXPECT checks above let a whole sample be reported at once; this then stops
            // before the next style or sample. HasFailure covers the entire current test, so an
            // earlier failure in it ends the comparison here too.
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// Builds a sample whose registers and memory depend on the seed alone. The state is drawn before
// the window from one generator, so swapping the two or adding a draw changes the data of every
// sample. Callers may overwrite the snippet or single registers afterwards.
Sample Handwritten(const std::string& name, const std::string& snippet, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Sample sample{name, {}};
    sample.reference.snippet = snippet;
    sample.reference.initial = WindowState(random);
    sample.reference.window = RandomWindow(random);
    return sample;
}

TEST(InterpreterDifferential, HandwrittenPrograms) {
    // Some programs have results that can be worked out by hand. The counting loop adds 1 to 100
    // and leaves r0 = 5050 and r1 = 101. In "call and return", r0 goes 3, 15, 16. In "register
    // call", `add r0, pc, #8` reads pc as its own address plus 8 and so targets the fifth word; r1
    // becomes 5 there and 6 after the return.
    const std::vector<std::pair<const char*, const char*>> programs = {
        {"counting loop", "mov r0, #0\n mov r1, #1\n1: add r0, r0, r1\n add r1, r1, #1\n cmp r1, #101\n blt 1b\n"},
        {"call and return",
         "mov r0, #3\n bl 2f\n b 3f\n2: add r0, r0, r0, lsl #2\n stmdb r11!, {r0, lr}\n ldmia r11!, {r1, lr}\n bx lr\n"
         "3: add r0, r0, #1\n"},
        {"register call", "add r0, pc, #8\n blx r0\n b 2f\n nop\n mov r1, #5\n bx lr\n2: add r1, r1, #1\n"},
        {"conditional execution",
         "cmp r0, r1\n movgt r2, r0\n movle r2, r1\n subs r3, r0, r1\n rsblt r3, r3, #0\n addeq r4, r4, #1\n"
         " tst r5, #0x80\n orrne r6, r6, #1\n teq r7, r7\n biceq r8, r8, #0xF0\n cmn r0, r1\n mvnvs r13, r0\n"
         " adcs r14, r0, r1\n sbcs r2, r2, r3\n rscs r4, r5, r6, ror #7\n movhi r0, #1\n movls r0, #2\n"},
        {"flag setting moves",
         "movs r0, r1, lsl #1\n adc r2, r2, #0\n movs r3, r4, lsr #32\n adc r2, r2, #0\n movs r5, r6, asr #32\n"
         " adc r2, r2, r2\n movs r7, r8, rrx\n adc r2, r2, #1\n ands r13, r14, #0xF0000000\n mrs r14, apsr\n"
         " and r14, r14, #0xF8000000\n"},
        {"status moves",
         "mrs r0, apsr\n and r0, r0, #0xF8000000\n msr apsr_nzcvq, r1\n mrs r2, apsr\n and r2, r2, #0xF8000000\n"},
        {"multiplies",
         "mul r0, r1, r2\n mla r3, r1, r2, r3\n muls r4, r3, r3\n umull r5, r6, r1, r2\n umlal r5, r6, r3, r4\n"
         " smull r7, r8, r1, r2\n smlals r7, r8, r2, r1\n umaal r13, r14, r7, r8\n smulbt r0, r1, r2\n"
         " smlatb r3, r4, r5, r6\n smlaltt r5, r6, r7, r8\n smlald r0, r1, r2, r3\n smlsldx r2, r3, r4, r5\n"},
        {"media",
         "clz r0, r1\n rev r2, r3\n rev16 r4, r5\n revsh r6, r7\n sxtb r8, r1, ror #8\n uxtah r0, r0, r3, ror #16\n"
         " sxtab r1, r2, r3, ror #24\n sxth r13, r14\n uxtb16 r4, r6, ror #8\n sxtb16 r5, r7\n uxtab r6, r6, r8\n"
         " sxtah r7, r8, r1\n uxth r8, r2, ror #16\n pkhbt r2, r3, r4, lsl #5\n pkhtb r5, r6, r7, asr #32\n"
         " pkhtb r14, r1, r2, asr #3\n uqsub8 r13, r0, r1\n"},
        {"saturation",
         "ssat r0, #8, r1\n usat r2, #7, r3, asr #4\n ssat r4, #32, r5, lsl #3\n usat r6, #0, r7\n"
         " qadd r8, r1, r2\n qsub r13, r3, r4\n qdadd r14, r5, r6\n qdsub r0, r7, r8\n ssat r1, #1, r1, asr #32\n"
         " usat r2, #31, r2, lsl #31\n"},
        {"word and byte transfers",
         "ldr r0, [r10, #4]!\n ldr r1, [r10], #-8\n str r2, [r11, r9, lsl #2]\n ldrb r3, [r11, -r9]!\n"
         " strb r4, [r12], r9, lsl #1\n ldrt r5, [r12], #4\n strbt r6, [r12], #-4\n ldrb r7, [r10, #-0xF1]\n"
         " str r8, [r11, #-4]!\n ldr r13, [r11, r9, lsl #2]\n str r14, [r10, -r9]\n ldr r0, [pc, #-12]\n"
         " str pc, [r12, #16]\n"},
        {"halfword, signed and doubleword transfers",
         "ldrd r0, r1, [r10, #8]\n strd r2, r3, [r11, #-16]!\n ldrh r4, [r10, #2]\n ldrsh r5, [r10, r9]\n"
         " ldrsb r6, [r11], #3\n strh r7, [r12, #-6]\n ldrd r2, r3, [r12], r9\n strd r4, r5, [r10, -r9]!\n"
         " ldrsh r8, [r11, #-1]\n strh r13, [r12], #-2\n ldrh r14, [r12, -r9]!\n"},
        {"load and store multiple",
         "stmdb r11!, {r0-r3}\n ldmia r11!, {r4-r7}\n stmib r10, {r0, r5, r14}\n ldmda r12, {r1, r2}\n"
         " stmda r12!, {r3, r4, r13}\n ldmdb r10, {r0, r8, r14}\n stmdb r10!, {r0-r8}\n ldmia r10!, {r0-r3}\n stm r10, "
         "{r9-r12}\n"
         " ldmib r12!, {r0, r1}\n stmdb r11, {r1, r10, r11}\n"},
        {"exclusives and swaps",
         "ldrex r0, [r10]\n add r0, r0, #1\n strex r1, r0, [r10]\n ldrexb r2, [r11]\n strexb r3, r2, [r11]\n"
         " ldrexh r4, [r12]\n strexh r5, r4, [r12]\n ldrexd r6, r7, [r11]\n strexd r8, r6, r7, [r11]\n"
         " strex r13, r0, [r10]\n ldrex r14, [r12]\n clrex\n strex r14, r0, [r12]\n swp r0, r1, [r10]\n"
         " swpb r2, r3, [r11]\n swp r4, r4, [r12]\n"},
        {"system, barriers and hints",
         "mcr p15, 0, r0, c7, c10, 4\n mcr p15, 0, r0, c7, c10, 5\n nop\n yield\n pld [r10, #4]\n"
         " pld [r11, -r9]\n add r0, r0, #1\n"},
        {"faulting store is not reached", "cmp r0, r0\n strne r0, [r0]\n ldrne r1, [r1]\n moveq r2, #7\n"},
    };
    std::vector<Sample> samples;
    // Incremented before each use, so the 15 programs with 4 variants each take seeds 101 to 160,
    // and no two variants share their random registers and memory. Inserting a program shifts the
    // seeds of those after it.
    std::uint64_t seed = 100;
    for (const auto& [name, snippet] : programs) {
        for (int variant = 0; variant < 4; ++variant) {
            samples.push_back(Handwritten(name, snippet, ++seed));
        }
    }
    CompareWithReference(samples, QemuA32Options{kWindowSize, "arm1176"});
}

TEST(InterpreterDifferential, WideMovesAndBarriers) {
    // Encodings newer than the reference's default processor: run on one that has them.
    std::vector<Sample> samples;
    // Yields seeds 501 to 504, apart from the range used by the handwritten programs.
    std::uint64_t seed = 500;
    for (int variant = 0; variant < 4; ++variant) {
        // The `.arch` directive makes the assembler accept these encodings; the processor option
        // below makes the reference execute them. The first pair builds 0xDEADBEEF in r0, while
        // the lone movt on r1 must keep the lower half. `mls r7, r7, r7, r8` checks that sources
        // are read before the destination is written.
        samples.push_back(Handwritten("wide moves, multiply-subtract and barriers",
                                      ".arch armv7-a\n movw r0, #0xBEEF\n movt r0, #0xDEAD\n movt r1, #0x1234\n"
                                      " movw r2, #0\n mls r3, r4, r5, r6\n mls r7, r7, r7, r8\n dmb sy\n dsb sy\n"
                                      " isb\n movwne r13, #0x7FFF\n movteq r14, #0x8000\n",
                                      ++seed));
    }
    CompareWithReference(samples, QemuA32Options{kWindowSize, "cortex-a9"});
}

TEST(InterpreterDifferential, ShifterOperandEdges) {
    // Every shift type by register amounts around 0 and 32, with both carries; immediate forms too.
    std::vector<Sample> samples;
    std::mt19937_64 random(7);
    const char* types[] = {"lsl", "lsr", "asr", "ror"};
    for (const char* type : types) {
        // A register shift uses only the bottom byte of the amount. 256 therefore acts as 0 and
        // leaves value and carry alone, while 0xFFFFFF20 acts as 32: for lsl the result is 0 and
        // the carry is bit 0 of the value, which is 1 for 0x80000001 and 0 for 0x7FFFFFFE.
        for (const std::uint32_t amount : {0u, 1u, 7u, 31u, 32u, 33u, 64u, 255u, 256u, 0xFFFFFF20u}) {
            for (const std::uint32_t value : {0x80000001u, 0x7FFFFFFEu}) {
                for (const std::uint32_t carry : {0u, kCpsrC}) {
                    Sample sample = Handwritten(std::string("movs/adds by register ") + type, "", random());
                    // The flags of movs are saved in r3 before adds overwrites them, and those of
                    // ands in r7. The masking uses `and` without the s suffix, which leaves the
                    // flags alone. With a shift of zero, ands passes on the carry produced by
                    // adds.
                    sample.reference.snippet = std::string("movs r0, r1, ") + type + " r2\n mrs r3, apsr\n" +
                                               " adds r4, r5, r1, " + type + " r2\n ands r6, r1, r1, " + type +
                                               " r2\n mrs r7, apsr\n and r3, r3, #0xF8000000\n" +
                                               " and r7, r7, #0xF8000000\n";
                    sample.reference.initial.r[1] = value;
                    sample.reference.initial.r[2] = amount;
                    // V starts set because a logical operation such as movs must leave it
                    // unchanged; a version that cleared it would show up in r3.
                    sample.reference.initial.cpsr = carry | kCpsrV;
                    samples.push_back(sample);
                }
            }
        }
        for (const std::uint32_t amount : {0u, 1u, 16u, 31u}) {
            for (const std::uint32_t carry : {0u, kCpsrC}) {
                Sample sample = Handwritten(std::string("movs by immediate ") + type, "", random());
                // Immediate encodings give amount 0 a special meaning for three of the types, and
                // the assembler spells those differently: lsr and asr become "#32" and ror becomes
                // "rrx". Only lsl keeps "#0". For 0x80000001 with carry set, rrx gives 0xC0000000
                // and carries out 1.
                const std::string shift = amount == 0 && std::string(type) != "lsl"
                                              ? (std::string(type) == "ror" ? "rrx" : std::string(type) + " #32")
                                              : std::string(type) + " #" + std::to_string(amount);
                sample.reference.snippet = "movs r0, r1, " + shift + "\n mrs r3, apsr\n and r3, r3, #0xF8000000\n" +
                                           " bics r4, r5, r1, " + shift + "\n mrs r7, apsr\n and r7, r7, #0xF8000000\n";
                sample.reference.initial.r[1] = 0x80000001u;
                sample.reference.initial.cpsr = carry;
                samples.push_back(sample);
            }
        }
    }
    // An immediate encoded without rotation, 0xFF here, leaves the carry as it was. A rotated one
    // copies its bit 31 into the carry: 0x3FC00 and 0x104 clear it, 0xF000000F and 0x80000000 set
    // it. Both starting carries are needed to tell these cases apart.
    for (const std::uint32_t imm : {0xFFu, 0x3FC00u, 0xF000000Fu, 0x80000000u, 0x104u}) {
        for (const std::uint32_t carry : {0u, kCpsrC}) {
            Sample sample = Handwritten("movs and tst with rotated immediates", "", random());
            sample.reference.snippet = "movs r0, #" + std::to_string(imm) +
                                       "\n mrs r3, apsr\n and r3, r3, #0xF8000000\n" + " tst r1, #" +
                                       std::to_string(imm) + "\n mrs r7, apsr\n and r7, r7, #0xF8000000\n";
            sample.reference.initial.cpsr = carry;
            samples.push_back(sample);
        }
    }
    // One reference run covers all 202 samples: 160 shifts by register, 32 by immediate and 10
    // rotated immediates.
    CompareWithReference(samples, QemuA32Options{kWindowSize, "arm1176"});
}

// Random instruction sequences. Memory operations keep their bases inside the window and aligned; code
// that a forward branch may skip never moves a base, so the generator always knows where they point.
class SequenceGenerator {
public:
    // One random stream feeds every sequence, so what Next returns depends on all earlier calls as
    // well as on the seed.
    explicit SequenceGenerator(std::uint64_t seed) : random_(seed) {}

    // Emits `length` steps, each chosen by a percentage draw. A step is not always one
    // instruction: an exclusive can emit a load and a store. The emitters return complete text and
    // update offsets_ when they move a base, so steps must be appended in the order they are
    // generated.
    Sample Next(std::uint32_t length) {
        Sample sample = Handwritten("random sequence", "", random_());
        // Each sequence starts with freshly initialised registers, so the tracked positions must
        // be reset to the offsets WindowState used for r10 to r12, and the index to the value it
        // drew for r9.
        offsets_[0] = kBaseOffsets[0];
        offsets_[1] = kBaseOffsets[1];
        offsets_[2] = kBaseOffsets[2];
        index_ = sample.reference.initial.r[9];
        std::ostringstream code;
        std::uint32_t label = 10;
        int open_label = -1;
        std::uint32_t close_after = 0;
        for (std::uint32_t i = 0; i < length; ++i) {
            // Read before the step is chosen, so it tells whether this step lies between a forward
            // branch and its label. Transfer and Multiple then avoid write-back. Draws of 90 and
            // above become data processing there, which also keeps branches from nesting.
            const bool skippable = open_label >= 0;
            const std::uint32_t pick = static_cast<std::uint32_t>(random_() % 100);
            if (pick < 34) {
                code << DataProcessing();
            } else if (pick < 46) {
                code << Multiply();
            } else if (pick < 58) {
                code << Media();
            } else if (pick < 80) {
                code << Transfer(skippable);
            } else if (pick < 86) {
                code << Multiple(skippable);
            } else if (pick < 90) {
                // Needs no `skippable` argument because it never moves a base. Labels are placed
                // between steps, so a branch cannot land between the exclusive load and its store.
                code << Exclusive();
            } else if (pick < 93 && !skippable) {
                code << Swap();
            } else if (!skippable) {
                open_label = static_cast<int>(label++);
                // The countdown already runs in the step that emits the branch. A value of 1 puts
                // the label directly after the branch, so both outcomes continue at the same
                // place; a value of 4 lets the branch skip three steps.
                close_after = 1 + static_cast<std::uint32_t>(random_() % 4);
                code << " b" << Condition(true) << " " << open_label << "f\n";
            } else {
                code << DataProcessing();
            }
            // The order of the two tests matters: the counter is decremented only while a label is
            // open. Otherwise it would wrap below zero between branches.
            if (open_label >= 0 && --close_after == 0) {
                code << open_label << ":\n";
                open_label = -1;
            }
        }
        // A branch emitted near the end may still be waiting for its label. Placing it here makes
        // the target the end of the snippet, which is where the run is expected to stop.
        if (open_label >= 0) {
            code << open_label << ":\n";
        }
        sample.reference.snippet = code.str();
        return sample;
    }

private:
    // Returns a value from 0 to n - 1; n must not be zero. Callers with a fixed table pass its
    // length as a literal, so changing a table means changing that number too.
    std::uint32_t Pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

    // Instructions get a condition about one time in three; a branch always gets one, as its label
    // is there to be either skipped to or reached. The empty string means the instruction always
    // executes.
    std::string Condition(bool branch = false) {
        static const char* conditions[] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs",
                                           "vc", "hi", "ls", "ge", "lt", "gt", "le"};
        if (!branch && Pick(3) != 0) {
            return "";
        }
        return conditions[Pick(14)];
    }

    // Destinations: never the window registers or the index.
    std::string Destination() {
        // r13 and r14 are ordinary destinations here, since random sequences use neither a stack
        // nor a call. r9 to r12 are absent because overwriting them would invalidate index_ and
        // offsets_.
        static const char* registers[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r13", "r14"};
        return registers[Pick(11)];
    }
    // The same set as Destination, for callers that must compare register numbers before
    // formatting them. The two tables have to stay in step.
    std::uint32_t DestinationNumber() {
        static const std::uint32_t registers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14};
        return registers[Pick(11)];
    }
    std::string Source(bool allow_pc = false) {
        // Reading the window registers and the index is harmless, so they are included. r15 is
        // drawn only if the caller permits it.
        const std::uint32_t r = Pick(allow_pc ? 16 : 15);
        return r == 15 ? "pc" : "r" + std::to_string(r);
    }

    std::string Operand2(bool allow_pc) {
        static const char* shifts[] = {"lsl", "lsr", "asr", "ror"};
        // Both flags describe the operand returned by this call and are read by DataProcessing
        // straight after it, so they must be cleared on every call.
        shifted_by_register_ = false;
        immediate_ = false;
        switch (Pick(4)) {
            case 0: {
                immediate_ = true;
                // An A32 immediate is eight bits rotated right by an even amount, so building it
                // this way means it can always be encoded. For example, 0xFF rotated by 4 gives
                // 0xF000000F.
                const std::uint32_t value = RotateRight8(static_cast<std::uint32_t>(random_() & 0xFF), 2 * Pick(16));
                return "#" + std::to_string(value);
            }
            case 1:
                return Source(allow_pc);
            case 2: {
                const std::uint32_t type = Pick(5);
                if (type == 4) {
                    return Source(allow_pc) + ", rrx";
                }
                // The ranges follow the encodings: lsl takes 0 to 31, ror 1 to 31, and lsr and asr
                // 1 to 32. The missing ror #0 is the encoding of rrx, which has its own case
                // above.
                const std::uint32_t amount = type == 0 ? Pick(32) : type == 3 ? 1 + Pick(31) : 1 + Pick(32);
                return Source(allow_pc) + ", " + shifts[type] + " #" + std::to_string(amount);
            }
            default:  // never with r15
                shifted_by_register_ = true;
                return Source() + ", " + shifts[Pick(4)] + " " + Source();
        }
    }

    static std::uint32_t RotateRight8(std::uint32_t value, std::uint32_t rotation) {
        // Rotation 0 is handled apart because the left shift would then be by 32, which is
        // undefined for a 32-bit type in C++.
        return rotation == 0 ? value : (value >> rotation) | (value << (32 - rotation));
    }

    std::string DataProcessing() {
        static const char* writers[] = {"and", "eor", "sub", "rsb", "add", "adc",
                                        "sbc", "rsc", "orr", "bic", "mov", "mvn"};
        static const char* tests[] = {"tst", "teq", "cmp", "cmn"};
        // r15 may be an operand except where a register shifts by a register.
        const std::string operand = Operand2(true);
        // The assembler turns "op rd, pc, #imm" into an address computation of its own, so no pc there.
        const bool shift_by_register = shifted_by_register_ || immediate_;
        std::ostringstream text;
        // One instruction in five is a comparison. Those have no destination and always set the
        // flags, so they take no s suffix.
        if (Pick(5) == 0) {
            text << " " << tests[Pick(4)] << Condition() << " " << Source(!shift_by_register) << ", ";
        } else {
            const std::string op = writers[Pick(12)];
            text << " " << op << (Pick(2) ? "s" : "") << Condition() << " " << Destination() << ", ";
            // The two moves have only the flexible operand; the other writers need a first source
            // register as well.
            if (op != "mov" && op != "mvn") {
                text << Source(!shift_by_register) << ", ";
            }
        }
        text << operand << "\n";
        return text.str();
    }

    std::string Multiply() {
        std::ostringstream text;
        const std::string cond = Condition();
        std::uint32_t lo = DestinationNumber();
        std::uint32_t hi = DestinationNumber();
        // The long multiplies write two registers, and the architecture leaves the result
        // unpredictable if both halves name the same one, so redraw until they differ.
        while (hi == lo) {
            hi = DestinationNumber();
        }
        const std::string rlo = "r" + std::to_string(lo);
        const std::string rhi = "r" + std::to_string(hi);
        const char* xy[] = {"bb", "bt", "tb", "tt"};
        switch (Pick(13)) {
            case 0:
                text << " mul" << (Pick(2) ? "s" : "") << cond << " " << Destination() << ", " << Source() << ", "
                     << Source();
                break;
            case 1:
                text << " mla" << (Pick(2) ? "s" : "") << cond << " " << Destination() << ", " << Source() << ", "
                     << Source() << ", " << Source();
                break;
            case 2:
                text << " umull" << (Pick(2) ? "s" : "") << cond << " " << rlo << ", " << rhi << ", " << Source()
                     << ", " << Source();
                break;
            case 3:
                text << " umlal" << (Pick(2) ? "s" : "") << cond << " " << rlo << ", " << rhi << ", " << Source()
                     << ", " << Source();
                break;
            case 4:
                text << " smull" << (Pick(2) ? "s" : "") << cond << " " << rlo << ", " << rhi << ", " << Source()
                     << ", " << Source();
                break;
            case 5:
                text << " smlal" << (Pick(2) ? "s" : "") << cond << " " << rlo << ", " << rhi << ", " << Source()
                     << ", " << Source();
                break;
            case 6:
                text << " umaal" << cond << " " << rlo << ", " << rhi << ", " << Source() << ", " << Source();
                break;
            case 7:
                text << " smul" << xy[Pick(4)] << cond << " " << Destination() << ", " << Source() << ", " << Source();
                break;
            case 8:
                // The accumulate can overflow and then sets Q, which is part of the compared
                // flags. The suffix picks the bottom or top halfword of each factor.
                text << " smla" << xy[Pick(4)] << cond << " " << Destination() << ", " << Source() << ", " << Source()
                     << ", " << Source();
                break;
            case 9:
                text << " smlal" << xy[Pick(4)] << cond << " " << rlo << ", " << rhi << ", " << Source() << ", "
                     << Source();
                break;
            case 10:
                text << " smlald" << (Pick(2) ? "x" : "") << cond << " " << rlo << ", " << rhi << ", " << Source()
                     << ", " << Source();
                break;
            case 11:
                text << " smlsld" << (Pick(2) ? "x" : "") << cond << " " << rlo << ", " << rhi << ", " << Source()
                     << ", " << Source();
                break;
            default:
                // The thirteenth draw is a second plain mul that never sets flags, so mul turns up
                // about twice as often as the other forms.
                text << " mul" << cond << " " << Destination() << ", " << Source() << ", " << Source();
                break;
        }
        text << "\n";
        return text.str();
    }

    std::string Media() {
        std::ostringstream text;
        const std::string cond = Condition();
        const std::string d = Destination();
        // The extend instructions encode their rotation in two bits, so multiples of 8 are the
        // only choices.
        const char* rotations[] = {"", ", ror #8", ", ror #16", ", ror #24"};
        const char* extends[] = {"sxtb", "sxth", "uxtb", "uxth", "sxtb16", "uxtb16"};
        const char* accumulating[] = {"sxtab", "sxtah", "uxtab", "uxtah"};
        const char* saturating[] = {"qadd", "qsub", "qdadd", "qdsub"};
        const char* reversals[] = {"rev", "rev16", "revsh"};
        switch (Pick(10)) {
            case 0:
                text << " clz" << cond << " " << d << ", " << Source();
                break;
            case 1:
                text << " " << reversals[Pick(3)] << cond << " " << d << ", " << Source();
                break;
            case 2:
                text << " " << extends[Pick(6)] << cond << " " << d << ", " << Source() << rotations[Pick(4)];
                break;
            case 3:
                text << " " << accumulating[Pick(4)] << cond << " " << d << ", " << Source() << ", " << Source()
                     << rotations[Pick(4)];
                break;
            case 4:
                text << " pkhbt" << cond << " " << d << ", " << Source() << ", " << Source() << ", lsl #" << Pick(32);
                break;
            case 5:
                text << " pkhtb" << cond << " " << d << ", " << Source() << ", " << Source() << ", asr #"
                     << 1 + Pick(32);
                break;
            case 6: {
                // Zero means no shift, 1 a left shift by 0 to 31, and 2 an arithmetic right shift
                // by 1 to 32. The usat case below draws in the same way.
                const std::uint32_t shift = Pick(3);
                // ssat takes a width of 1 to 32, and #8 clamps to -128..127. usat takes 0 to 31,
                // where #7 clamps to 0..127 and #0 always gives 0. Clamping sets Q.
                text << " ssat" << cond << " " << d << ", #" << 1 + Pick(32) << ", " << Source();
                if (shift == 1) text << ", lsl #" << Pick(32);
                if (shift == 2) text << ", asr #" << 1 + Pick(32);
                break;
            }
            case 7: {
                const std::uint32_t shift = Pick(3);
                text << " usat" << cond << " " << d << ", #" << Pick(32) << ", " << Source();
                if (shift == 1) text << ", lsl #" << Pick(32);
                if (shift == 2) text << ", asr #" << 1 + Pick(32);
                break;
            }
            case 8:
                text << " " << saturating[Pick(4)] << cond << " " << d << ", " << Source() << ", " << Source();
                break;
            default:
                text << " uqsub8" << cond << " " << d << ", " << Source() << ", " << Source();
                break;
        }
        text << "\n";
        return text.str();
    }

    // A window register and its offset from the window's start.
    std::uint32_t Base() { return Pick(3); }
    // The same number, 0 to 2, selects the register r10 to r12 and its entry in offsets_.
    static std::string BaseName(std::uint32_t base) { return "r" + std::to_string(10 + base); }

    // An immediate offset (a multiple of `align`) that keeps [offset + delta, + size) inside the window.
    std::int32_t Offset(std::uint32_t base, std::uint32_t align, std::uint32_t size, std::int32_t limit) {
        for (;;) {
            // Integer division truncates towards zero, so rounding to the alignment never exceeds
            // the limit. With limit 255 and alignment 4, the lowest draw of -255 becomes -252.
            const std::int32_t delta = (static_cast<std::int32_t>(Pick(2 * limit + 1)) - limit) /
                                       static_cast<std::int32_t>(align) * static_cast<std::int32_t>(align);
            const std::int64_t at = static_cast<std::int64_t>(offsets_[base]) + delta;
            // Offsets that miss the range are redrawn. The 0x20 bytes kept free at each end leave
            // room for accesses made directly at a moved base: a base may come to rest at 0x3E0,
            // and an eight-byte access there ends at 0x3E8, still below 0x400.
            if (at >= 0x20 && at + size <= kWindowSize - 0x20) {
                return delta;
            }
        }
    }

    // Emits one single-register or doubleword load or store. It chooses the form, data register,
    // addressing mode and offset, and records any base movement in offsets_.
    std::string Transfer(bool skippable) {
        struct Form {
            const char* op;
            std::uint32_t size;
            bool load;
            bool extra;  // halfword, signed or doubleword encoding
        };
        static const Form forms[] = {{"ldr", 4, true, false},   {"str", 4, false, false}, {"ldrb", 1, true, false},
                                     {"strb", 1, false, false}, {"ldrh", 2, true, true},  {"strh", 2, false, true},
                                     {"ldrsb", 1, true, true},  {"ldrsh", 2, true, true}, {"ldrd", 8, true, true},
                                     {"strd", 8, false, true}};
        const Form& form = forms[Pick(10)];
        const std::uint32_t base = Base();
        const bool doubleword = form.size == 8;
        std::string data;
        if (doubleword) {
            // Doubleword transfers need an even register followed by its successor. The pairs run
            // from r0, r1 to r6, r7 and so stay clear of the index and window registers.
            const std::uint32_t pair = 2 * Pick(4);
            data = "r" + std::to_string(pair) + ", r" + std::to_string(pair + 1);
        } else if (form.load) {
            data = Destination();
        } else {
            std::uint32_t r = Pick(15);
            // Storing the base register while writing it back is unpredictable, so the base is
            // excluded, for simplicity in every addressing mode. The other window registers and
            // the index may be stored.
            while (r == 10 + base) {
                r = Pick(15);
            }
            data = "r" + std::to_string(r);
        }
        const std::uint32_t align = form.size >= 4 ? 4 : form.size;
        // Bases only move (by multiples of 4) where the code always runs.
        const std::uint32_t mode = skippable ? 0 : Pick(3);  // 0 offset, 1 pre-indexed write-back, 2 post-indexed
        std::ostringstream text;
        // Forms with write-back carry no condition. If one did, the generator could not know
        // whether the base had moved.
        text << " " << form.op << (mode == 0 ? Condition() : "") << " " << data << ", [" << BaseName(base);
        const bool by_register = Pick(3) == 0;
        std::int32_t delta = 0;
        std::string offset;
        if (by_register) {
            const bool subtract = Pick(2) != 0;
            std::uint32_t shift = 0;
            // The halfword, signed and doubleword encodings have no room for a shifted index, so
            // their shift stays 0.
            if (!form.extra && Pick(2) != 0) {
                shift = Pick(3);
            }
            delta = static_cast<std::int32_t>(index_ << shift) * (subtract ? -1 : 1);
            // `at` is the offset being accessed and `after` the one a write-back leaves in the
            // base. Post-indexing accesses the old base, so the two differ there. With base 0x100,
            // r9 = 28 and lsl #2 subtracted, delta is -112 and `after` is 0x90.
            const std::int64_t at = static_cast<std::int64_t>(offsets_[base]) + (mode == 2 ? 0 : delta);
            const std::int64_t after = static_cast<std::int64_t>(offsets_[base]) + delta;
            // If the index would lead out of the permitted range, the empty string makes the code
            // below use an immediate offset instead. The check applies to the moved base as well,
            // as later instructions will use it.
            if (at < 0x20 || at + form.size > kWindowSize - 0x20 || after < 0x20 || after > kWindowSize - 0x20) {
                delta = 0;
                offset = "";
            } else {
                offset = std::string(subtract ? "-r9" : "r9") + (shift != 0 ? ", lsl #" + std::to_string(shift) : "");
            }
        }
        if (offset.empty()) {
            // The extra encodings hold an eight-bit offset, hence 255. The word and byte forms
            // could encode more, but the smaller limit keeps them near the base.
            const std::int32_t limit = form.extra ? 255 : 0x7F;
            // With write-back even a byte access moves in steps of 4. A post-increment of 3 would
            // leave the base misaligned for the word, multiple or exclusive access that may
            // follow.
            delta = Offset(base, mode == 0 ? align : 4, form.size, limit);
            offset = "#" + std::to_string(delta);
        }
        if (mode == 2) {
            text << "], " << offset;
        } else {
            text << ", " << offset << "]" << (mode == 1 ? "!" : "");
        }
        if (mode != 0) {
            // Must mirror what the emitted instruction does to its base register, or later range
            // checks would work from the wrong position.
            offsets_[base] = static_cast<std::uint32_t>(static_cast<std::int32_t>(offsets_[base]) + delta);
        }
        text << "\n";
        return text.str();
    }

    std::string Multiple(bool skippable) {
        static const char* modes[] = {"ia", "ib", "da", "db"};
        const std::uint32_t base = Base();
        const bool load = Pick(2) != 0;
        const bool writeback = !skippable && Pick(2) != 0;
        std::uint32_t list = 0;
        // Loading r9 to r12 would destroy the index or a window pointer, so load lists stop at r8.
        // Stores may read any of r0 to r14.
        const std::uint32_t candidates = load ? 9 : 15;  // loads only into r0..r8
        // An empty register list is not a valid instruction. The base is removed inside the loop
        // so that a list holding nothing else is drawn again.
        while (list == 0) {
            for (std::uint32_t r = 0; r < candidates; ++r) {
                if (Pick(3) == 0) {
                    list |= 1u << r;
                }
            }
            // With write-back, the value stored for the base is defined only when it is the lowest
            // register in the list, so it is left out altogether.
            if (!load && writeback) {
                list &= ~(1u << (10 + base));
            }
        }
        if (!load && Pick(2) == 0) {
            list |= 1u << 14;
        }
        const std::uint32_t count = static_cast<std::uint32_t>(__builtin_popcount(list));
        const std::uint32_t mode = Pick(4);
        // Computes the lowest address touched. For base 0x200 and three registers, ia starts at
        // 0x200, ib at 0x204, da at 0x1F8 and db at 0x1F4.
        const std::int64_t start = offsets_[base] + (mode == 0   ? 0
                                                     : mode == 1 ? 4
                                                     : mode == 2 ? -4 * std::int64_t(count) + 4
                                                                 : -4 * std::int64_t(count));
        // A transfer that does not fit is replaced by a data processing instruction. This returns
        // before offsets_ is touched, so the tracked base stays correct.
        if (start < 0x20 || start + 4 * count > kWindowSize - 0x20) {
            return DataProcessing();
        }
        std::ostringstream text;
        text << " " << (load ? "ldm" : "stm") << modes[mode] << (writeback ? "" : Condition()) << " " << BaseName(base)
             << (writeback ? "!" : "") << ", {";
        bool first = true;
        for (std::uint32_t r = 0; r < 16; ++r) {
            if ((list & (1u << r)) != 0) {
                text << (first ? "" : ", ") << "r" << r;
                first = false;
            }
        }
        text << "}\n";
        if (writeback) {
            // The increment modes raise the base by 4 per register and the decrement modes lower
            // it, whether the address steps before or after. The 64-bit cast keeps the negative
            // amount signed: three registers with db take 0x200 to 0x1F4.
            offsets_[base] =
                static_cast<std::uint32_t>(offsets_[base] + (mode < 2 ? 4 * count : -4 * std::int64_t(count)));
        }
        return text.str();
    }

    std::string Exclusive() {
        // An exclusive load and the store right after it (nothing in between), or a store with no reservation.
        const std::uint32_t base = Base();
        // Doubleword exclusives need eight-byte alignment, but write-backs move bases in steps of
        // 4. A base at 0x104 therefore gets one of the smaller sizes.
        const bool doubleword = offsets_[base] % 8 == 0 && Pick(4) == 0;
        const char* suffixes[] = {"", "b", "h"};
        const std::string suffix = doubleword ? "d" : suffixes[Pick(3)];
        const std::string b = BaseName(base);
        std::ostringstream text;
        if (doubleword) {
            const std::uint32_t pair = 2 * Pick(4);
            std::uint32_t value = 2 * Pick(4);
            std::uint32_t status = DestinationNumber();
            // The status register of an exclusive store must not overlap the stored registers, or
            // the result is unpredictable. It cannot be the base either, because DestinationNumber
            // does not return window registers.
            while (status == value || status == value + 1) {
                status = DestinationNumber();
            }
            text << " ldrexd r" << pair << ", r" << pair + 1 << ", [" << b << "]\n"
                 << " strexd r" << status << ", r" << value << ", r" << value + 1 << ", [" << b << "]\n";
            return text.str();
        }
        const std::uint32_t loaded = DestinationNumber();
        std::uint32_t status = DestinationNumber();
        std::uint32_t value = Pick(15);
        while (status == value || value == 10 + base) {
            value = Pick(15);
        }
        // In about one case in four the load is omitted. Each exclusive store ends the reservation
        // before it, so a lone store must fail, report 1 in its status register and leave memory
        // alone.
        if (Pick(4) != 0) {
            text << " ldrex" << suffix << " r" << loaded << ", [" << b << "]\n";
        }
        text << " strex" << suffix << " r" << status << ", r" << value << ", [" << b << "]\n";
        return text.str();
    }

    std::string Swap() {
        const std::uint32_t base = Base();
        std::uint32_t value = Pick(15);
        // A swap whose stored register is also its base is unpredictable. The loaded register may
        // equal the stored one, and the old value must still reach memory.
        while (value == 10 + base) {
            value = Pick(15);
        }
        std::ostringstream text;
        text << " swp" << (Pick(2) ? "b" : "") << " " << Destination() << ", r" << value << ", [" << BaseName(base)
             << "]\n";
        return text.str();
    }

    std::mt19937_64 random_;
    bool shifted_by_register_ = false;
    bool immediate_ = false;
    // Where r10 to r12 point, relative to the window's start, once the code emitted so far has
    // run. Transfer and Multiple update it; Exclusive and Swap only read it or leave it alone.
    std::uint32_t offsets_[3] = {};
    // The value of r9, constant throughout a sequence because no emitted instruction writes that
    // register.
    std::uint32_t index_ = 0;
};

TEST(InterpreterDifferential, RandomSequences) {
    // The fixed seed makes the same build generate the same programs on each run, so a reported
    // name such as "random sequence 2.17" can be found again.
    SequenceGenerator generator(0xA32D1FFull);
    // Six batches of 60 sequences give 360 in all, with one reference run per batch, so a failure
    // is reported without running the later batches.
    for (int batch = 0; batch < 6; ++batch) {
        std::vector<Sample> samples;
        for (int i = 0; i < 60; ++i) {
            samples.push_back(generator.Next(24));
            samples.back().name = "random sequence " + std::to_string(batch) + "." + std::to_string(i);
        }
        CompareWithReference(samples, QemuA32Options{kWindowSize, "arm1176"});
        // A failed ASSERT inside the helper ends only the helper, so the test has to stop itself
        // here.
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace wexor::recomp::a32
