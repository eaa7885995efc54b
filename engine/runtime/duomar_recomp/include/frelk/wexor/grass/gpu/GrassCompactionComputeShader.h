#pragma once
// The compute program of the grass instance compaction: "#version 450", the anchor and instance word
// counts as defines, then the program that expands one visible root per invocation into a blade instance
// with its interaction bend and motion history. Its buffer layouts are those the compactor writes.
#include <string>

namespace Frelk::Wexor {

std::string BuildGrassCompactionComputeShader();

}  // namespace Frelk::Wexor
