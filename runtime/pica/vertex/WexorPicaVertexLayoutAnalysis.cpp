// Layout analysis of the game's vertex programs: texture coordinates, transform, skeleton and surface.

#include "runtime/pica/vertex/WexorPicaVertexLayoutAnalysis.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace WexorNativeGame {

namespace {

namespace Hooks = Frelk::RendererDuomar;
namespace Op = PicaVertexOpcode;

// Searches a loaded vertex program for fixed instruction shapes and turns the register numbers it
// meets into layout records. Texture coordinates are traced on their own, backwards from the
// output components to two matrix rows, then to the code that picks a source. The transform is
// also traced backwards, from the position output through three matrix chains to an input, and its
// result feeds the skeleton and surface searches. Where occurrences of a shape must agree, a
// disagreement drops the record. A record and its flag reach the caller's layout together, after
// its availability check.
constexpr std::uint8_t kTextureCoordinateU = 12;
constexpr std::uint8_t kTextureCoordinateV = 13;
constexpr std::uint8_t kCompareLessEqual = 3;
constexpr std::uint8_t kComponentW = 3;

// A stage's outcome: found, not found (later stages still run) or aborted (no later stage runs).
enum class Stage { Found, NotFound, Abort };

// Takes `count` bits starting at bit `first`; the opcode, for example, is Bits(word, 26, 6).
// `count` must stay below 32, because shifting a 32-bit one by 32 is undefined.
std::uint32_t Bits(std::uint32_t word, unsigned first, unsigned count) {
    return word >> first & ((1u << count) - 1u);
}

bool IsFlow(const PicaLoadedVertexProgram& program, std::uint32_t i, std::uint8_t opcode) {
    return i < program.Size() && Bits(program.words[i], 26, 6) == opcode;
}

// A value every occurrence must agree on: unset, set, or in conflict.
template <typename T>
struct Agreement {
    std::optional<T> value;
    bool conflict = false;

    // The first candidate is kept, and a different later one raises `conflict`, which is not
    // lowered again. Adding 5, 5 and 7 leaves value 5 with conflict set, so Found() is false
    // although `value` is filled.
    void Add(const T& candidate) {
        if (value && !(*value == candidate)) {
            conflict = true;
        }
        value = value ? value : candidate;
    }
    bool Found() const { return value && !conflict; }
};

struct Feed {
    std::uint8_t temporary = 0;
    std::uint8_t selector = 0;
    bool operator==(const Feed&) const = default;
};

// Stage 1 step 1: the MOVs from a temporary into the output component carrying `semantic`.
Agreement<Feed> OutputFeeds(const PicaLoadedVertexProgram& program, const SemanticSource& semantic) {
    Agreement<Feed> feeds;
    for (std::uint32_t i = 0; i < program.Size(); ++i) {
        const auto view = DecodeArithmeticInstruction(program, i);
        // Destinations below the temporary base are output registers. Moves from an input or a
        // uniform are skipped and do not count as a conflict.
        if (!view || view->opcode != Op::kMov || view->address_index != 0 || view->Negated(1) ||
            view->source1 < kPicaTemporaryBase || view->source1 >= kPicaUniformBase ||
            view->destination >= kPicaTemporaryBase) {
            continue;
        }
        if (view->destination == semantic.output_register && view->Writes(semantic.component)) {
            // The selector tells which component of the temporary lands in the output: with a
            // source swizzle of zwzw, output x is fed by z, so component 2 is recorded.
            feeds.Add({static_cast<std::uint8_t>(view->source1 - kPicaTemporaryBase),
                       SourceComponent(*view, 1, semantic.component)});
        }
    }
    return feeds;
}

Agreement<PicaMatrixFeed> MatrixFeeds(const PicaLoadedVertexProgram& program, CoordinateFeed feed) {
    Agreement<PicaMatrixFeed> rows;
    for (std::uint32_t i = 0; i < program.Size(); ++i) {
        if (const auto match = DecodeMatrixFeed(program, i, feed)) {
            rows.Add(*match);
        }
    }
    return rows;
}

// What is known before code positions are searched: where u and v end up, the uniform rows that
// produce them and the temporary both rows read.
struct CoordinateRows {
    CoordinateFeed u, v;
    std::uint8_t row_u = 0, row_v = 0, source = 0;
};

bool MatrixFeedAt(const PicaLoadedVertexProgram& program, std::uint32_t i, CoordinateFeed feed, std::uint8_t row,
                  std::uint8_t source) {
    const auto match = DecodeMatrixFeed(program, i, feed);
    return match && match->uniform == row && match->temporary == source;
}

// The three routes of the coordinate routine called at `call`; writes layout bytes [4]-[6] and [12]-[28].
bool DecodeCoordinateRoutine(const PicaLoadedVertexProgram& program, std::uint32_t call, std::uint8_t t2,
                             const CoordinateRows& rows, Hooks::PicaVertexTextureCoordinateLayout& layout) {
    // A CALL holds its target in bits 10-21 and the instruction count in bits 0-7, so the routine
    // covers [d, d + n). Fewer than four instructions cannot hold the comparison, the branch at d
    // + 2 and a route starting at d + 3.
    const std::uint32_t d = Bits(program.words[call], 10, 12);
    const std::uint32_t n = Bits(program.words[call], 0, 8);
    if (n < 4 || d + n > program.Size()) {
        return false;
    }
    const auto compare = DecodeEqualUniformComparison(program, d, t2);
    if (!compare || !IsConditionalBranch(program, d + 2, true, false)) {
        return false;
    }
    // The branch target starts the else part, which must itself open with the second test. Flags x
    // true, y false take route 0, x false, y true take route 1, and what remains takes route 2.
    const std::uint32_t b = Bits(program.words[d + 2], 10, 12);
    if (b >= d + n || !IsConditionalBranch(program, b, false, true)) {
        return false;
    }
    // With d = 100, n = 20, b = 108, e = 114 and e_count = 6, the routes are searched in [103,
    // 108), [109, 114) and [114, 120). The last one may end exactly at d + n.
    const std::uint32_t e = Bits(program.words[b], 10, 12);
    const std::uint32_t e_count = Bits(program.words[b], 0, 8);
    if (e >= d + n || e + e_count > d + n) {
        return false;
    }
    const std::array<std::optional<PicaCoordinateSourceRoute>, 3> routes{
        DecodeCoordinateSourceRoute(program, d + 3, b, rows.source),
        DecodeCoordinateSourceRoute(program, b + 1, e, rows.source),
        DecodeCoordinateSourceRoute(program, e, e + e_count, rows.source)};
    // Routes may differ in input, scale and boolean, but the layout keeps one offset, so all three
    // must share its uniform and component. A false return can leave some routes already written;
    // the caller then discards the record.
    for (std::size_t r = 0; r < routes.size(); ++r) {
        if (!routes[r] || routes[r]->offset_uniform != routes[0]->offset_uniform ||
            routes[r]->offset_component != routes[0]->offset_component) {
            return false;
        }
        layout.routes[r] = {routes[r]->input_register,
                            {routes[r]->scale_uniform, routes[r]->scale_component},
                            routes[r]->boolean_uniform};
    }
    layout.routine_compare_uniform = compare->uniform;
    layout.routine_compare_x = compare->x;
    layout.routine_compare_y = compare->y;
    layout.u_uniform = rows.row_u;
    layout.v_uniform = rows.row_v;
    layout.offset = {routes[0]->offset_uniform, routes[0]->offset_component};
    layout.route_count = 3;
    return true;
}

// Stage 1 step 3 at index a.
std::optional<Hooks::PicaVertexTextureCoordinateLayout> DecodeCoordinateCode(const PicaLoadedVertexProgram& program,
                                                                             std::uint32_t a,
                                                                             const CoordinateRows& rows) {
    // The window is MOV, CMP, IFC, MOV, CALL, DP4, DP4 at a to a + 6. Testing the agreed matrix
    // rows first rejects other positions before the rest is decoded.
    if (!MatrixFeedAt(program, a + 5, rows.u, rows.row_u, rows.source) ||
        !MatrixFeedAt(program, a + 6, rows.v, rows.row_v, rows.source)) {
        return std::nullopt;
    }
    const auto first = DecodeUniformBroadcastMove(program, a, 0, 1);
    const auto first_compare = first ? DecodeEqualUniformComparison(program, a + 1, first->temporary) : std::nullopt;
    const auto second = DecodeUniformBroadcastMove(program, a + 3, 0, 1);
    // The IFC needs both flags false, so this path runs when the first selector equals neither
    // constant. The second MOV then loads the temporary that the called routine compares.
    if (!first_compare || !IsConditionalBranch(program, a + 2, false, false) || !second ||
        !IsFlow(program, a + 4, Op::kCall)) {
        return std::nullopt;
    }
    // Finds the innermost IFU whose then part contains `a`; a window without such a guard is
    // rejected.
    const auto boolean = FindEnclosingBooleanUniform(program, a, 0);
    if (!boolean) {
        return std::nullopt;
    }
    Hooks::PicaVertexTextureCoordinateLayout layout;
    if (!DecodeCoordinateRoutine(program, a + 4, second->temporary, rows, layout)) {
        return std::nullopt;
    }
    layout.present = 1;
    layout.boolean_uniform = *boolean;
    layout.call_selector = {second->uniform, second->component};
    layout.first_selector = {first->uniform, first->component};
    layout.first_compare_uniform = first_compare->uniform;
    layout.first_compare_x = first_compare->x;
    layout.first_compare_y = first_compare->y;
    return layout;
}

void FindTextureCoordinates(const PicaLoadedVertexProgram& program, const SemanticSourceTable& table,
                            Hooks::PicaVertexShaderHookLayout& layout) {
    if (!table[kTextureCoordinateU].present || !table[kTextureCoordinateV].present) {
        return;
    }
    const auto u = OutputFeeds(program, table[kTextureCoordinateU]);
    const auto v = OutputFeeds(program, table[kTextureCoordinateV]);
    // u and v have to come from two different components of one temporary; equal selectors would
    // mean both outputs read the same value.
    if (!u.Found() || !v.Found() || u.value->temporary != v.value->temporary ||
        u.value->selector == v.value->selector) {
        return;
    }
    CoordinateRows rows{{u.value->temporary, u.value->selector}, {v.value->temporary, v.value->selector}};
    const auto u_rows = MatrixFeeds(program, rows.u);
    const auto v_rows = MatrixFeeds(program, rows.v);
    // Both rows must read the same temporary, because the routes are recognised by their writes to
    // that one register.
    if (!u_rows.Found() || !v_rows.Found() || u_rows.value->temporary != v_rows.value->temporary ||
        program.Size() < 7) {
        return;
    }
    rows.row_u = u_rows.value->uniform;
    rows.row_v = v_rows.value->uniform;
    rows.source = u_rows.value->temporary;
    // The first window that decodes and passes Available() fills slot 0 and ends the search. One
    // that decodes but is not available does not stop it.
    for (std::uint32_t a = 0; a + 7 <= program.Size(); ++a) {
        const auto found = DecodeCoordinateCode(program, a, rows);
        if (found && found->Available()) {
            layout.texture_coordinates[0] = *found;
            layout.flags |= Hooks::kPicaVertexHookTextureCoordinates;
            return;
        }
    }
}

bool NoRelative(const DotMatrixChain& chain) {
    return chain.address_index == 0;
}
bool IsTemporaryRegister(std::uint8_t raw) {
    return raw >= kPicaTemporaryBase && raw < kPicaUniformBase;
}
bool IsInputRegister(std::uint8_t raw) {
    return raw < kPicaTemporaryBase;
}

// Every chain without relative addressing that `keep` selects must agree on `field`; Abort on disagreement.
template <typename Keep, typename Field>
Stage AgreeingChains(const PicaLoadedVertexProgram& program, std::uint8_t opcode, std::uint32_t n, Keep keep,
                     Field field, std::optional<DotMatrixChain>& first) {
    for (std::uint32_t i = 0; i + n <= program.Size(); ++i) {
        const auto chain = DecodeDotMatrixChain(program, i, opcode, n);
        if (!chain || !NoRelative(*chain) || !keep(*chain)) {
            continue;
        }
        // `field` decides what has to match. On Abort `first` still holds the earlier chain, so
        // callers must check the returned stage before using it.
        if (first && !field(*first, *chain)) {
            return Stage::Abort;
        }
        first = first ? first : chain;
    }
    return first ? Stage::Found : Stage::NotFound;
}

// Step 1 of the transform stage: the position chain into the output register carrying position x..w.
Stage FindPositionChain(const PicaLoadedVertexProgram& program, const SemanticSourceTable& table,
                        std::optional<DotMatrixChain>& chain) {
    // The four position components must sit in order in one output register, because a chain is
    // matched as a whole register whose rows write x, y, z and w in turn.
    for (std::uint8_t k = 0; k < 4; ++k) {
        if (!table[k].present || table[k].component != k || table[k].output_register != table[0].output_register) {
            return Stage::NotFound;
        }
    }
    const std::uint8_t position = table[0].output_register;
    const Stage stage = AgreeingChains(
        program, Op::kDp4, 4, [&](const DotMatrixChain& c) { return c.destination == position; },
        [](const DotMatrixChain& a, const DotMatrixChain& b) {
            return a.first_row == b.first_row && a.source == b.source;
        },
        chain);
    // A position chain that reads an input directly has no earlier matrix step to trace, so it
    // counts as not found and not as a disagreement.
    return stage == Stage::Found && !IsTemporaryRegister(chain->source) ? Stage::NotFound : stage;
}

}  // namespace

// Works against the data flow. The temporary read by the four-row position chain must be written
// by the three-row view chain, whose own source must be written by the model chain, which reads an
// input. Each search is keyed on what the one before it found, so a missing link ends the trace.
std::optional<PicaTransformFinding> DecodeQmdTransformPrograms(const PicaLoadedVertexProgram& program,
                                                               const SemanticSourceTable& table, bool* aborted) {
    if (program.Size() < 4) {
        return std::nullopt;
    }
    std::optional<DotMatrixChain> position;
    const Stage stage = FindPositionChain(program, table, position);
    // Reports a disagreement among position chains. The searches below return nothing both for a
    // missing and for an ambiguous chain and leave this value as it is.
    if (aborted != nullptr) {
        *aborted = stage == Stage::Abort;
    }
    if (stage != Stage::Found) {
        return std::nullopt;
    }
    const auto view = FindConsistentDotMatrixChain(program, Op::kDp4, 3, [&](const DotMatrixChain& c) {
        return NoRelative(c) && c.destination == position->source && IsTemporaryRegister(c.source);
    });
    const auto model = view ? FindConsistentDotMatrixChain(program, Op::kDp4, 3,
                                                           [&](const DotMatrixChain& c) {
                                                               return NoRelative(c) && c.destination == view->source &&
                                                                      IsInputRegister(c.source);
                                                           })
                            : std::nullopt;
    // The normal goes through the same model rows with DP3, which leaves out the w term. Matching
    // first_row is what ties it to the position's model matrix.
    const auto normal = model ? FindConsistentDotMatrixChain(program, Op::kDp3, 3,
                                                             [&](const DotMatrixChain& c) {
                                                                 return NoRelative(c) &&
                                                                        c.first_row == model->first_row &&
                                                                        IsInputRegister(c.source);
                                                             })
                              : std::nullopt;
    // `normal` can be set only when `view` and `model` are, so this one test covers the
    // dereferences below.
    if (!normal) {
        return std::nullopt;
    }
    // Each first uniform is followed by its row count, 4 for position and 3 for view and model,
    // then come the position and normal inputs. The model chain's start is kept so that the
    // skeleton stage can tell which branch arm holds the unskinned path.
    PicaTransformFinding finding{
        {1, position->first_row, 4, view->first_row, 3, model->first_row, 3, model->source, normal->source},
        model->start};
    if (!finding.layout.Available()) {
        return std::nullopt;
    }
    return finding;
}

namespace {

// The skinning routine: its entry (the MOVA before the skinned position chain) and the temporary it reads.
struct SkinningRoutine {
    std::uint32_t entry = 0;
    std::uint8_t index_temporary = 0;
};

std::optional<SkinningRoutine> FindSkinningRoutine(const PicaLoadedVertexProgram& program, std::uint8_t model_row) {
    // Skinned chains use the same first uniform as the rigid model matrix, but go through an
    // address register, so a bone's rows are reached relative to model_row.
    const auto skinned = [&](const DotMatrixChain& c) {
        return c.address_index != 0 && c.first_row == model_row && IsTemporaryRegister(c.source);
    };
    const auto position = FindConsistentDotMatrixChain(program, Op::kDp4, 3, skinned);
    const auto normal = FindConsistentDotMatrixChain(program, Op::kDp3, 3, skinned);
    // The entry lies one instruction before the position chain; for a chain at index 0, start - 1
    // would wrap around.
    if (!position || !normal || position->start == 0) {
        return std::nullopt;
    }
    const auto temporary = DecodeMovaTemporary(program, position->start - 1);
    if (!temporary) {
        return std::nullopt;
    }
    return SkinningRoutine{position->start - 1, *temporary};
}

std::uint32_t CountCalls(const std::vector<std::uint32_t>& calls, std::uint32_t begin, std::uint32_t end) {
    return static_cast<std::uint32_t>(
        std::count_if(calls.begin(), calls.end(), [&](std::uint32_t c) { return c >= begin && c < end; }));
}

// The skeleton stage; the record when it is found and available.
std::optional<Hooks::PicaVertexSkeletonLayout> FindSkeleton(const PicaLoadedVertexProgram& program,
                                                            const PicaTransformFinding& transform) {
    const auto routine = FindSkinningRoutine(program, transform.layout.model_first_uniform);
    if (!routine) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> calls;
    Agreement<std::uint8_t> index_input, weight_input;
    std::uint8_t index_components = 0;
    for (std::uint32_t i = 0; i < program.Size(); ++i) {
        if (!IsFlow(program, i, Op::kCall) || Bits(program.words[i], 10, 12) != routine->entry) {
            continue;
        }
        calls.push_back(i);
        // The routine's arguments are looked for in the three instructions before the call. A call
        // at 50 examines 47, 48 and 49, and the clamp to 0 keeps a call near the program start
        // from wrapping.
        for (std::uint32_t j = i >= 3 ? i - 3 : 0; j < i; ++j) {
            const auto feed = DecodeInputMultiplyFeed(program, j, routine->index_temporary);
            // `written` has x in bit 0, so 0x3 stands for a write to x or y, taken as the bone
            // index, and 0x8 for a write to w, taken as the weight. One MUL can feed both.
            if (feed && (feed->written & 0x3) != 0) {
                index_input.Add(feed->input_register);
                // Remembers which components of the index input are read. Calls that read x, y and
                // z give 0b111 and so three bones; a repeated component counts once.
                index_components |= static_cast<std::uint8_t>(1u << feed->component);
            }
            if (feed && (feed->written & 0x8) != 0) {
                weight_input.Add(feed->input_register);
            }
        }
    }
    if (calls.empty() || !index_input.Found() || !weight_input.Found()) {
        return std::nullopt;
    }
    std::uint32_t bones = static_cast<std::uint32_t>(std::popcount(index_components));
    std::optional<std::uint8_t> skinned_switch;
    // Keeps the none value when no branch separates one bone from several. Unlike the skinned
    // switch, it is not demanded before the availability check.
    std::uint8_t count_switch = Hooks::kPicaVertexLayoutNone;
    for (std::uint32_t i = 0; i < program.Size(); ++i) {
        const auto branch = DecodeUniformBranch(program, i);
        if (!branch) {
            continue;
        }
        const std::uint32_t then_calls = CountCalls(calls, branch->then_begin, branch->then_end);
        const std::uint32_t else_calls = CountCalls(calls, branch->else_begin, branch->else_end);
        const std::uint32_t model = transform.model_chain_start;
        const bool model_in_then = model >= branch->then_begin && model < branch->then_end;
        const bool model_in_else = model >= branch->else_begin && model < branch->else_end;
        // The rigid model chain in one arm and skinning calls in the other identify the boolean
        // that chooses between them. If several branches fit, the last in program order is kept.
        if ((model_in_then && else_calls > 0) || (model_in_else && then_calls > 0)) {
            skinned_switch = branch->boolean_uniform;
        }
        // An arm with one call against an arm with two or more chooses between one bone and
        // several. With 1 and 3 calls, bones becomes at least 3 even if fewer index components
        // were seen.
        if (std::min(then_calls, else_calls) == 1 && std::max(then_calls, else_calls) >= 2) {
            count_switch = branch->boolean_uniform;
            bones = std::max(bones, std::max(then_calls, else_calls));
        }
    }
    // The range test also keeps the narrowing of `bones` to 8 bits below exact.
    if (bones < 1 || bones > 4 || !skinned_switch) {
        return std::nullopt;
    }
    const Hooks::PicaVertexSkeletonLayout skeleton{
        1, *skinned_switch,    count_switch,        transform.layout.model_first_uniform,
        3, *index_input.value, *weight_input.value, static_cast<std::uint8_t>(bones)};
    if (!skeleton.Available()) {
        return std::nullopt;
    }
    return skeleton;
}

// Steps 1-3 of the surface stage: the temporary holding the view-space normal, never written again after
// the view normal chain.
std::optional<std::uint8_t> FindViewNormal(const PicaLoadedVertexProgram& program,
                                           const Hooks::PicaVertexTransformLayout& transform) {
    const auto same_destination = [](const DotMatrixChain& a, const DotMatrixChain& b) {
        return a.destination == b.destination;
    };
    std::optional<DotMatrixChain> model;
    // The stage is tested first, so model->destination is read only when a chain was found. That
    // register then becomes the source the view chain must read.
    if (AgreeingChains(
            program, Op::kDp3, 3,
            [&](const DotMatrixChain& c) {
                return c.first_row == transform.model_first_uniform && c.source == transform.normal_input;
            },
            same_destination, model) != Stage::Found ||
        !IsTemporaryRegister(model->destination)) {
        return std::nullopt;
    }
    std::optional<DotMatrixChain> view;
    if (AgreeingChains(
            program, Op::kDp3, 3,
            [&](const DotMatrixChain& c) {
                return c.first_row == transform.view_first_uniform && c.source == model->destination;
            },
            same_destination, view) != Stage::Found ||
        !IsTemporaryRegister(view->destination)) {
        return std::nullopt;
    }
    const std::uint8_t normal = view->destination;
    // Scans in instruction order to the program's end without following jumps. A second, agreeing
    // view chain further on also counts as a write and rejects the normal, because the scan begins
    // after the first one.
    for (std::uint32_t i = view->start + 3; i < program.Size(); ++i) {
        const std::uint32_t word = program.words[i];
        const auto arithmetic = DecodeArithmeticInstruction(program, i);
        // CMP and MOVA are excluded because they write condition flags and address registers.
        // Words the arithmetic decoder refuses are tested for the MAD forms, whose top three bits
        // are 110 or 111 and whose destination lies in bits 24-28.
        const bool writes = arithmetic ? arithmetic->opcode != Op::kCmp && arithmetic->opcode != Op::kMova &&
                                             arithmetic->destination == normal
                                       : Bits(word, 29, 3) >= 0b110 && Bits(word, 24, 5) == normal;
        if (writes) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint8_t>(normal - kPicaTemporaryBase);
}

bool IsPlainUniformMove(const std::optional<ArithmeticInstructionView>& view) {
    return view && view->opcode == Op::kMov && view->address_index == 0 && !view->Negated(1) &&
           view->source1 >= kPicaUniformBase && view->Selector(1) == 0x1B;
}

// Step 4 at the IFU at `i`: the tint block's moves, light rows and closing comparison.
bool DecodeTintBlock(const PicaLoadedVertexProgram& program, std::uint32_t i, Hooks::PicaVertexSurfaceLayout& layout) {
    // For an IFU at 40 the block has plain moves at 41-42, DP3 rows at 43-45, reads of the rows' w
    // at 48-50 and the comparison at 51. The instructions at 46 and 47 are not checked.
    const auto branch = DecodeUniformBranch(program, i);
    const auto first = DecodeArithmeticInstruction(program, i + 1);
    const auto second = DecodeArithmeticInstruction(program, i + 2);
    // The shortest accepted then part has 13 instructions, which keeps the comparison at i + 11
    // inside the block.
    if (!branch || branch->then_end - branch->then_begin <= 12 || !IsPlainUniformMove(first) ||
        !IsPlainUniformMove(second)) {
        return false;
    }
    const std::uint8_t normal = kPicaTemporaryBase + layout.normal_temporary;
    for (std::uint8_t k = 0; k < 3; ++k) {
        const auto dot = DecodeArithmeticInstruction(program, i + 3 + k);
        const auto move = DecodeArithmeticInstruction(program, i + 8 + k);
        // Light row k is used twice: its negated xyz is dotted with the view normal, and its w is
        // read later for component k. Requiring the same uniform in both places ties the two
        // groups together.
        if (!dot || dot->opcode != Op::kDp3 || dot->address_index != 0 || dot->source1 < kPicaUniformBase ||
            !dot->Negated(1) || dot->source2 != normal || dot->Negated(2) || dot->Selector(1) != 0x1B ||
            dot->Selector(2) != 0x1B || !move || move->opcode != Op::kMov || move->address_index != 0 ||
            move->source1 != dot->source1 || SourceComponent(*move, 1, k) != kComponentW) {
            return false;
        }
        layout.light_rows[k] = static_cast<std::uint8_t>(dot->source1 - kPicaUniformBase);
    }
    const auto compare = DecodeArithmeticInstruction(program, i + 11);
    if (!compare || compare->opcode != Op::kCmp || Bits(compare->word, 24, 3) != 0 || Bits(compare->word, 21, 3) != 0) {
        return false;
    }
    // The uniform may be on either side; source 2 is assumed when source 1 is not one, and the
    // next test confirms it. x and y must use the same component, since the layout keeps a single
    // selector.
    const int source = compare->source1 >= kPicaUniformBase ? 1 : 2;
    if (compare->Source(source) < kPicaUniformBase ||
        SourceComponent(*compare, source, 0) != SourceComponent(*compare, source, 1)) {
        return false;
    }
    layout.tint_boolean_uniform = branch->boolean_uniform;
    layout.tint_first_uniform = static_cast<std::uint8_t>(first->source1 - kPicaUniformBase);
    layout.tint_second_uniform = static_cast<std::uint8_t>(second->source1 - kPicaUniformBase);
    layout.light_selector = {static_cast<std::uint8_t>(compare->Source(source) - kPicaUniformBase),
                             SourceComponent(*compare, source, 0)};
    return true;
}

// Step 5 inside the tint block at `tint`: the inner IFU whose first instruction scales an input.
Stage DecodeInnerBlock(const PicaLoadedVertexProgram& program, std::uint32_t tint,
                       Hooks::PicaVertexSurfaceLayout& layout) {
    // Must be called with an index where DecodeTintBlock succeeded, because the branch is
    // dereferenced without a test.
    const auto outer = DecodeUniformBranch(program, tint);
    bool found = false;
    for (std::uint32_t i = outer->then_begin; i < outer->then_end; ++i) {
        const auto branch = DecodeUniformBranch(program, i);
        if (!branch || branch->then_begin >= branch->then_end) {
            continue;
        }
        const auto view = DecodeArithmeticInstruction(program, branch->then_begin);
        if (!view || view->opcode != Op::kMul) {
            continue;
        }
        const bool input_first = view->source1 < kPicaTemporaryBase;
        const std::uint8_t input = input_first ? view->source1 : view->source2;
        if (input >= kPicaTemporaryBase || view->Selector(input_first ? 1 : 2) != 0x1B) {
            continue;
        }
        const auto scale = DecodeInputScale(*view, input);
        // A MUL that opens an inner block with an unswizzled input must scale it by one uniform
        // component. Another shape, or a second block that fits, aborts the search.
        if (!scale || found) {
            return Stage::Abort;
        }
        found = true;
        layout.inner_boolean_uniform = branch->boolean_uniform;
        layout.inner_input = input;
        layout.inner_scale = {scale->uniform, scale->component};
    }
    return found ? Stage::Found : Stage::NotFound;
}

// Step 7: the skinned-normal scales and the bone comparison. False when a value disagrees.
bool FindSkinnedNormals(const PicaLoadedVertexProgram& program, const Hooks::PicaVertexTransformLayout& transform,
                        const Hooks::PicaVertexSkeletonLayout& skeleton, Hooks::PicaVertexSurfaceLayout& layout) {
    Agreement<PicaScalarUniform> index, weight, normal, position, count, compare_x, compare_y;
    for (std::uint32_t i = 0; i < program.Size(); ++i) {
        const auto view = DecodeArithmeticInstruction(program, i);
        if (!view) {
            continue;
        }
        const std::array<std::pair<Agreement<PicaScalarUniform>*, std::uint8_t>, 4> scales{
            {{&index, skeleton.bone_index_input},
             {&weight, skeleton.bone_weight_input},
             {&normal, transform.normal_input},
             {&position, transform.position_input}}};
        for (const auto& [agreement, input] : scales) {
            if (const auto scale = DecodeInputScale(*view, input)) {
                agreement->Add(*scale);
            }
        }
        // The bone comparison is a pair: a MOV of one uniform component into a temporary, directly
        // followed by a CMP of that temporary with a uniform, less-or-equal for both x and y.
        const auto scalar = view->opcode == Op::kMov && IsTemporaryRegister(view->destination)
                                ? DecodeScalarUniform(*view, 1)
                                : std::nullopt;
        const auto next = scalar ? DecodeArithmeticInstruction(program, i + 1) : std::nullopt;
        if (!next || next->opcode != Op::kCmp || Bits(next->word, 24, 3) != kCompareLessEqual ||
            Bits(next->word, 21, 3) != kCompareLessEqual) {
            continue;
        }
        // Either operand order is accepted. The x and y thresholds are recorded apart because they
        // can be different components of the uniform.
        const bool uniform_first = next->source1 >= kPicaUniformBase && next->source2 == view->destination;
        const bool uniform_second = next->source2 >= kPicaUniformBase && next->source1 == view->destination;
        if (uniform_first || uniform_second) {
            const int source = uniform_first ? 1 : 2;
            const auto uniform = static_cast<std::uint8_t>(next->Source(source) - kPicaUniformBase);
            count.Add(*scalar);
            compare_x.Add({uniform, SourceComponent(*next, source, 0)});
            compare_y.Add({uniform, SourceComponent(*next, source, 1)});
        }
    }
    // A value that was not found is no failure here; its field stays at its default for the
    // availability check to judge. A disagreeing position scale is not part of this test, and
    // `put` leaves its field unset.
    if (index.conflict || weight.conflict || normal.conflict || count.conflict || compare_x.conflict ||
        compare_y.conflict) {
        return false;
    }
    const auto put = [](const Agreement<PicaScalarUniform>& found, Hooks::PicaVertexUniformComponent& field) {
        if (found.Found()) {
            field = {found.value->uniform, found.value->component};
        }
    };
    put(index, layout.bone_index_scale);
    put(weight, layout.bone_weight_scale);
    put(normal, layout.normal_scale);
    put(position, layout.position_scale);
    put(count, layout.bone_count);
    put(compare_x, layout.bone_comparison_x);
    put(compare_y, layout.bone_comparison_y);
    return layout.SkinnedNormalsAvailable();
}

// The surface stage; the record when it is found and available.
std::optional<Hooks::PicaVertexSurfaceLayout> FindSurface(
    const PicaLoadedVertexProgram& program, const Hooks::PicaVertexTransformLayout& transform,
    const std::optional<Hooks::PicaVertexSkeletonLayout>& skeleton) {
    if (program.Size() < 3) {
        return std::nullopt;
    }
    Hooks::PicaVertexSurfaceLayout layout;
    const auto normal = FindViewNormal(program, transform);
    if (!normal) {
        return std::nullopt;
    }
    layout.normal_temporary = *normal;
    std::optional<std::uint32_t> tint;
    for (std::uint32_t i = 0; i < program.Size(); ++i) {
        // A failed decode may already have written light rows, so each position works on a copy. A
        // second block that fits makes the choice ambiguous and drops the record.
        Hooks::PicaVertexSurfaceLayout candidate = layout;
        if (DecodeTintBlock(program, i, candidate)) {
            if (tint) {
                return std::nullopt;
            }
            tint = i;
            layout = candidate;
        }
    }
    // The order matters: the inner search needs a valid tint index, and Available() is asked after
    // the inner fields are filled.
    if (!tint || DecodeInnerBlock(program, *tint, layout) != Stage::Found || !layout.Available()) {
        return std::nullopt;
    }
    // With a skeleton, the skinned-normal values are mandatory and their failure drops the whole
    // surface record. Without one, they are not searched for.
    if (skeleton && !FindSkinnedNormals(program, transform, *skeleton, layout)) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace

// Texture coordinates do not influence the other stages. A missing transform ends the analysis,
// because its uniform rows and inputs are the search keys for skeleton and surface. A missing
// skeleton does not; the surface search then receives an empty optional.
void AnalyseWexorPicaVertexLayouts(const PicaLoadedVertexProgram& program, const SemanticSourceTable& table,
                                   Hooks::PicaVertexShaderHookLayout& layout) {
    FindTextureCoordinates(program, table, layout);
    const auto transform = DecodeQmdTransformPrograms(program, table, nullptr);
    if (!transform) {
        return;
    }
    layout.transform = transform->layout;
    layout.flags |= Hooks::kPicaVertexHookTransform;
    const auto skeleton = FindSkeleton(program, *transform);
    if (skeleton) {
        layout.skeleton = *skeleton;
        layout.flags |= Hooks::kPicaVertexHookSkeleton;
    }
    const auto surface = FindSurface(program, transform->layout, skeleton);
    if (surface) {
        layout.surface = *surface;
        layout.flags |= Hooks::kPicaVertexHookSurface;
    }
}

}  // namespace WexorNativeGame
