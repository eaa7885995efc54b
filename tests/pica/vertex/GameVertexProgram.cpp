// The game-idiom vertex program builder.

#include "tests/pica/vertex/GameVertexProgram.h"

namespace wexor::test {

namespace {

constexpr std::uint32_t kSkinningRoutine = 100;
constexpr std::uint32_t kCoordinateRoutine = 200;
constexpr unsigned N = kNoSemantic;

// Three (or four) DP chain rows k: dest.<k> = dot(c[row + k], source).
void Chain(VertexProgramAssembler& p, VertexOp op, std::uint32_t n, VertexDestination dest, VertexOperand row,
           VertexOperand source) {
    static const char* kLetters[] = {"x", "y", "z", "w"};
    for (std::uint32_t k = 0; k < n; ++k) {
        VertexOperand uniform = row;
        uniform.index += k;
        p.Arith(op, dest.Mask(kLetters[k]), uniform, source);
    }
}

// The texture-coordinate code at 0..8: a broadcast, a comparison, a conditional call of the routine and the
// two matrix feeds, enclosed by IFU b5, then the output move.
void CoordinateCode(VertexProgramAssembler& p) {
    p.At(0).IfU(5, 9, 0);
    p.Arith(VertexOp::MOV, TmpDst(10).Mask("xy"), Uni(15).Swizzle("yyyy"));
    p.Cmp(Uni(16).Swizzle("zwzw"), 0, 0, Tmp(10));
    p.IfC(CondAll(false, false), 8, 0);
    p.Arith(VertexOp::MOV, TmpDst(11).Mask("xy"), Uni(17).Swizzle("zzzz"));
    p.Call(kCoordinateRoutine, 14);
    p.Arith(VertexOp::DP4, TmpDst(7).Mask("x"), Uni(12), Tmp(6));
    p.Arith(VertexOp::DP4, TmpDst(7).Mask("y"), Uni(13), Tmp(6));
    p.Arith(VertexOp::MOV, Out(2).Mask("xy"), Tmp(7));
}

// One route at `at`: IFU b<boolean> around a MUL of the input's .xy by a uniform component, then the shared
// offset broadcast into .zw.
void Route(VertexProgramAssembler& p, std::uint32_t at, std::uint32_t boolean, std::uint32_t input, VertexOperand scale,
           bool swizzled) {
    p.At(at).IfU(boolean, at + 3, 0);
    p.Arith(VertexOp::MUL, TmpDst(6).Mask("xy"), scale, In(input).Swizzle(swizzled ? "yxzw" : "xyzw"));
    p.Arith(VertexOp::MOV, TmpDst(6).Mask("zw"), Uni(24).Swizzle("wwww"));
}

void CoordinateRoutine(VertexProgramAssembler& p, const GameVertexProgramKnobs& knobs) {
    const std::uint32_t d = kCoordinateRoutine;
    p.At(d).Cmp(Uni(18), 0, 0, Tmp(11));
    p.Nop();
    p.IfC(CondAll(true, false), d + 6, 8);
    Route(p, d + 3, 6, 4, Uni(19).Swizzle("xxxx"), knobs.route_swizzle);
    p.At(d + 6).IfC(CondAll(false, true), d + 10, 3);
    Route(p, d + 7, 7, 6, Uni(25).Swizzle("yyyy"), false);
    Route(p, d + 10, 8, 7, Uni(26).Swizzle("zzzz"), false);
    p.At(d + 13).Nop();
}

// Rigid model chain under IFU b0's then part; skinning CALL sites in its else part, split by IFU b2.
void SkeletonCode(VertexProgramAssembler& p, const GameVertexProgramKnobs& knobs) {
    const auto site = [&](const char* component) {
        p.Arith(VertexOp::MUL, TmpDst(5).Mask("x"), Uni(8).Swizzle("xxxx"), In(2).Swizzle(component));
        p.Arith(VertexOp::MUL, TmpDst(5).Mask("w"), Uni(8).Swizzle("yyyy"), In(3).Swizzle(component));
        p.Call(kSkinningRoutine, 8);
    };
    p.At(9);
    if (knobs.skinned_switch) {
        p.IfU(0, 13, 11);
    } else {
        p.Nop();
    }
    Chain(p, VertexOp::DP4, 3, TmpDst(1), Uni(20), knobs.negated_model_chain ? In(0).Neg() : In(0));
    if (knobs.bone_count_switch) {
        p.IfU(2, 17, 7);
    } else {
        p.Nop();
    }
    site("xxxx");
    site("yyyy");
    site(knobs.third_bone_component ? "zzzz" : "xxxx");
    p.Nop();
    p.At(kSkinningRoutine).Arith(VertexOp::MOVA, VertexDestination{}.Mask("x"), Tmp(5));
    Chain(p, VertexOp::DP4, 3, TmpDst(1), Uni(20).Relative(1), Tmp(8));
    Chain(p, VertexOp::DP3, 3, TmpDst(3), Uni(20).Relative(1), Tmp(9));
    p.Nop();
}

// The tint block at `at`: two uniform moves, three light rows dotted with the view normal and read back for
// their w, the inner IFU scaling v5, and the closing comparison.
void TintBlock(VertexProgramAssembler& p, std::uint32_t at, bool short_block) {
    const std::uint32_t end = at + (short_block ? 13 : 14);
    p.At(at).IfU(3, end, 0);
    p.Arith(VertexOp::MOV, TmpDst(10), Uni(30));
    p.Arith(VertexOp::MOV, TmpDst(11), Uni(31));
    for (std::uint32_t k = 0; k < 3; ++k) {
        p.Arith(VertexOp::DP3, TmpDst(12).Mask("x"), Uni(32 + k).Neg(), Tmp(4));
    }
    p.IfU(4, at + 8, 0);
    p.Arith(VertexOp::MUL, TmpDst(13), Uni(35).Swizzle("xxxx"), In(5));
    for (std::uint32_t k = 0; k < 3; ++k) {
        p.Arith(VertexOp::MOV, TmpDst(14).Mask("x"), Uni(32 + k).Swizzle("wwww"));
    }
    p.Cmp(Uni(36).Swizzle("yyyy"), 0, 0, Tmp(10));
    while (p.Here() < end) {
        p.Nop();
    }
}

}  // namespace

VertexProgramAssembler GameVertexProgram(const GameVertexProgramKnobs& knobs) {
    VertexProgramAssembler p;
    CoordinateCode(p);
    CoordinateRoutine(p, knobs);
    SkeletonCode(p, knobs);
    p.At(24);
    Chain(p, VertexOp::DP4, 3, TmpDst(2), knobs.relative_view_chain ? Uni(4).Relative(1) : Uni(4), Tmp(1));
    Chain(p, VertexOp::DP4, 4, Out(0), Uni(0), Tmp(2));
    Chain(p, VertexOp::DP3, 3, TmpDst(3), Uni(20), In(1));
    Chain(p, VertexOp::DP3, 3, TmpDst(4), Uni(4), Tmp(3));
    p.Arith(VertexOp::MUL, TmpDst(8), Uni(9).Swizzle("wwww"), In(0));
    p.Arith(VertexOp::MUL, TmpDst(9), Uni(9).Swizzle("zzzz"), In(1));
    p.Arith(VertexOp::MOV, TmpDst(15).Mask("x"), Uni(10).Swizzle("xxxx"));
    p.Cmp(Uni(11), 3, 3, Tmp(15));
    TintBlock(p, p.Here(), knobs.short_tint_block);
    if (knobs.second_tint_block) {
        TintBlock(p, p.Here(), false);
    }
    if (knobs.position_chain_twice) {
        Chain(p, VertexOp::DP4, 4, Out(0), Uni(40), Tmp(2));
    }
    if (knobs.second_u_writer) {
        p.Arith(VertexOp::MOV, Out(2).Mask("x"), Tmp(9));
    }
    if (knobs.rewrite_view_normal) {
        p.Arith(VertexOp::ADD, TmpDst(4), Tmp(4), Tmp(3));
    }
    if (knobs.second_normal_scale) {
        p.Arith(VertexOp::MUL, TmpDst(9), Uni(9).Swizzle("xxxx"), In(1));
    }
    p.End();
    return p;
}

VertexShaderDraw GameVertexDraw(const GameVertexProgramKnobs& knobs) {
    VertexShaderDraw draw(GameVertexProgram(knobs));
    draw.Outputs({{0, {0, 1, 2, 3}}, {2, {12, 13, N, N}}});
    return draw;
}

}  // namespace wexor::test
