/*
 * Gives language-table texts as QStrings, and picks a count's noun form from the last two digits
 * of its absolute value.
 */
#include "app/LangText.h"

#include "app/QtText.h"

QString LangQ(WView key) {
    return Q(LangText(key));
}

QString LangCount(WView key, long long n) {
    const long long m = n < 0 ? -n : n;
    const char16_t* form = u".Many";
    // 111 ends in 11, so it takes .Many; 121 takes .One.
    if (m % 10 == 1 && m % 100 != 11)
        form = u".One";
    else if (m % 10 >= 2 && m % 10 <= 4 && (m % 100 < 12 || m % 100 > 14))
        form = u".Few";
    return LangQ(WStr(key) + form).replace(QLatin1String("%1"), QString::number(n));
}
