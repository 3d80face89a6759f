#include "app/LangText.h"

#include "app/QtText.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"

#include <cstring>

TBlockParQX* LangTable = nullptr;

namespace {

bool lookUp(TBlockParQX& table, WView key, WStr& text) {
    try {
        if (table.Par_CountPath(key) < 1) return false;
        text = table.Par_Get(key);
        return true;
    } catch (const ErrorQX&) {
        return false;
    }
}

}  // namespace

WStr LangText(WView key) {
    if (!LangTable) return {};
    WStr text;
    if (lookUp(*LangTable, key, text) || lookUp(LangMoreTable(), key, text)) return text;
    return {};
}

QString LangQ(WView key) {
    return Q(LangText(key));
}

QString LangCount(WView key, long long n) {
    const long long m = n < 0 ? -n : n;
    const char16_t* form = u".Many";
    if (m % 10 == 1 && m % 100 != 11)
        form = u".One";
    else if (m % 10 >= 2 && m % 10 <= 4 && (m % 100 < 12 || m % 100 > 14))
        form = u".Few";
    return LangQ(WStr(key) + form).replace(QLatin1String("%1"), QString::number(n));
}

TBlockParQX& LangMoreTable() {
    static TBlockParQX root(true);
    static TBlockParQX* rus = [] {
        // The reader takes UTF-16 text after a byte-order mark; the file is kept as UTF-8.
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(kLangMore),
                                               static_cast<qsizetype>(kLangMore_size));
        TBufQX buf;
        buf.LenSet(static_cast<int32_t>(2 + 2 * text.size()));
        buf.Data[0] = 0xFF;
        buf.Data[1] = 0xFE;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            buf.Data[2 + 2 * i] = static_cast<uint8_t>(c & 0xFF);
            buf.Data[3 + 2 * i] = static_cast<uint8_t>(c >> 8);
        }
        root.LoadFromBuf(buf, false);
        return root.Block_Get(u"Rus");
    }();
    return *rus;
}

TBlockParQX* LoadLangTable(TBlockParQX& root) {
    {
        TBufQX buf;
        buf.LenSet(static_cast<int32_t>(kLangData_size));
        std::memcpy(buf.Data, kLangData, kLangData_size);
        root.LoadFromBuf(buf, false);
    }
    return root.Block_Get(u"Rus");
}
