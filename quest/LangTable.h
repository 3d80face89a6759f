#pragma once
// The language table: the block "Rus" of the parameter text compiled into the program, with every
// text the windows and the command-line tool show (keys such as "FormMain.ButConnect"). No Qt:
// the windows take their texts through LangQ in app/LangText.h.
#include "base/QX_Str.h"

#include <cstddef>
#include <initializer_list>
#include <string>

class TBlockParQX;

// The table in use; null before start-up has loaded it.
extern TBlockParQX* LangTable;

// The text of a key such as "FormMain.ButConnect" ("." "/" or "\" between names); "" for an
// absent key. Never raises. Keys missing from the table are looked up in the table of texts added
// since (LangMore), so that the original table stays as it was; those are found even before the
// table is loaded (the command-line tool loads it only when it prints a text of its own).
WStr LangText(WView key);
// The text of key as UTF-8 with "%1", "%2" ... replaced by args in turn: the messages the quest
// layer raises in the user's words.
std::string LangTextOf(WView key, std::initializer_list<std::string> args = {});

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
