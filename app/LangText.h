#pragma once
// The language table: the block "Rus" of the parameter text compiled into the program.
#include "base/QX_Str.h"

#include <QString>

class TBlockParQX;

// The table in use; null before start-up has loaded it.
extern TBlockParQX* LangTable;

// The text of a key such as "FormMain.ButConnect" ("." "/" or "\" between names); "" for an
// absent key. Never raises. Keys missing from the table are looked up in the table of texts added
// since (LangMore), so that the original table stays as it was.
WStr LangText(WView key);
// The same, ready for a widget.
QString LangQ(WView key);
// A count with its noun in the right Russian form: the text of key + ".One" (1, 21, 31 ...),
// key + ".Few" (2-4, 22-24 ...) or key + ".Many" (0, 5-20, 25 ...), "%1" replaced by n.
QString LangCount(WView key, long long n);

// The compiled-in resource: UTF-16LE parameter text with a byte-order mark.
extern const unsigned char kLangData[];
extern const std::size_t kLangData_size;

// The table of added texts: UTF-8 parameter text of the same form, compiled in byte for byte.
extern const unsigned char kLangMore[];
extern const std::size_t kLangMore_size;
// Its block "Rus", parsed on first use.
TBlockParQX& LangMoreTable();

// Parses the compiled-in resource into root (a sorted tree) and returns its block "Rus".
TBlockParQX* LoadLangTable(TBlockParQX& root);
