#pragma once
// The language table for the windows: LangQ gives a text of the table (quest/LangTable.h) as a
// QString.
#include "quest/LangTable.h"

#include <QString>

// The text of a key such as "FormMain.ButConnect", ready for a widget; "" for an absent key.
QString LangQ(WView key);
