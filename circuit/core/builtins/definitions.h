#pragma once

// The definitions, one file each beside this one; builtins.cpp puts them in order.

#include "circuit/core/builtins.h"

namespace qm {

extern const TBuiltinDef MarshallBuiltin;
extern const TBuiltinDef FenderBuiltin;
extern const TBuiltinDef VoxBuiltin;
extern const TBuiltinDef JamesBuiltin;
extern const TBuiltinDef ESeriesBuiltin;
extern const TBuiltinDef BenchBuiltin;
extern const TBuiltinDef BigMuffBuiltin;
extern const TBuiltinDef HiwattBuiltin;

} // namespace qm
