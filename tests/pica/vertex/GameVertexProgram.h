#pragma once

// Test-only builder of a vertex program written in the game's idioms: the texture-coordinate code with
// its called routine and three routes, the position, view, model and normal chains, the skeleton (CALL
// sites fed by MULs, a MOVA-entered routine with relative chains, IFUs for rigid against skinned and for the
// bone count) and the surface tint block with its inner IFU. Each knob breaks or changes one element; the
// registers and uniforms used are fixed and listed below, so tests write the expected layout bytes by hand.
//
// Inputs: v0 position, v1 normal, v2 bone index, v3 bone weight, v4/v6/v7 texture-coordinate routes,
// v5 tint input. Uniforms: c0-c3 clip, c4-c6 view, c20-c22 model (and bone palette), c12/c13 u/v rows.
// Booleans: b5 coordinate code, b6-b8 routes, b0 skinned switch, b2 bone count, b3 tint, b4 inner block.
// Outputs: o0 position, o2 texture coordinate 0.

#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/pica/vertex/VertexShaderDraw.h"

namespace wexor::test {

struct GameVertexProgramKnobs {
    bool route_swizzle = false;         // the first route reads its input as .yx
    bool second_u_writer = false;       // another MOV writes u from a different temporary
    bool position_chain_twice = false;  // a second position chain from other rows
    bool negated_model_chain = false;   // the model chain's input negated
    bool relative_view_chain = false;   // the view chain addressed relative to a0
    bool skinned_switch = true;         // the IFU between rigid and skinned code
    bool bone_count_switch = true;      // the IFU with one CALL against two
    bool third_bone_component = false;  // a third CALL site reading the index's z
    bool rewrite_view_normal = false;   // the view-space normal written again later
    bool second_tint_block = false;     // the tint block twice
    bool short_tint_block = false;      // a then part of exactly 12 instructions
    bool second_normal_scale = false;   // the normal input scaled by another uniform too
};

VertexProgramAssembler GameVertexProgram(const GameVertexProgramKnobs& knobs = {});

// The program with its output maps: position in o0, texture coordinate 0 in o2.xy.
VertexShaderDraw GameVertexDraw(const GameVertexProgramKnobs& knobs = {});

}  // namespace wexor::test
