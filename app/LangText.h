#pragma once
// The language table for the windows: LangQ gives a text of the table (quest/LangTable.h) as a
// QString.
#include "quest/LangTable.h"

#include <QString>

// The text of a key such as "FormMain.ButConnect", ready for a widget; "" for an absent key.
QString LangQ(WView key);
// A count with its noun in the right Russian form: the text of key + ".One" (1, 21, 31 ...),
// key + ".Few" (2-4, 22-24 ...) or key + ".Many" (0, 5-20, 25 ...), "%1" replaced by n.
QString LangCount(WView key, long long n);
