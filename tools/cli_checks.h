// Argument checks with messages a user reads without a second look.
#pragma once

#include <CLI/CLI.hpp>

namespace tarvex_tool {

// A number greater than zero.
CLI::Validator positive();

// A whole number that fits in 64 bits: the command-line parser would take a
// larger one as the largest 64-bit value without a word.
CLI::Validator fitsIn64Bits();

}  // namespace tarvex_tool
