#pragma once
// Helpers for tests of the parameter tree.
#include "params/QX_BlockPar.h"

#include <string>

// A compact form of a tree (UTF-8): a parameter as name=[value], a comment line as #[comment], a
// parameter's comment as #[comment] right after it, a block as name^{...} (sorted) or name~{...}.
std::string Dump(const TBlockParQX& block);

// "" when the list, the counters and (in sorted blocks) the index with its groups are consistent,
// at every depth; otherwise a description of the first fault found.
std::string TreeFault(const TBlockParQX& block);

// Both trees hold the same elements with the same kinds, names, values, comments and sort modes.
bool SameTree(const TBlockParQX& a, const TBlockParQX& b);

// Parameter text from UTF-8 source: 8-bit in the code page, or UTF-16LE with the mark.
std::string Ansi(const std::string& utf8);
std::string Utf16(const std::string& utf8);
