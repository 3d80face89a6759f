#pragma once
// The name index of a large folder table, shared by the folder's lookups and its editing.
#include "pack/QX_HsFile.h"

#include <string>
#include <unordered_map>
#include <vector>

// The index of a large table: each live name (NameUp up to its first NUL) with the lowest record
// that holds it, and the spare records, lowest first. It is made from the records on first use and
// kept up to date by the folder's own editing operations; a record found changed behind its back
// (through Entries) makes it be made again.
struct THsFolderQX::Index {
    std::unordered_map<std::string, int32_t> names;
    std::vector<int32_t> spare;  // a min-heap; records taken since are skipped when met
    bool repeated = false;       // a damaged table may hold one live name in several records
};
