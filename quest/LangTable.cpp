/*
 * Serves texts by key from two parameter tables, both built from resources compiled into the
 * program. LangText asks the loaded LangTable first and LangMoreTable second, and LangTextOf fills
 * in its placeholders. LangMoreTable parses its resource once, on first call, so it answers even
 * while LangTable is still null.
 */
#include "quest/LangTable.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"

#include <cstring>
#include <string_view>

TBlockParQX* LangTable = nullptr;

namespace {

bool lookUp(TBlockParQX& table, WView key, WStr& text) {
    try {
        // Counting first makes an absent key a plain false, and any ErrorQX from the table also
        // counts as absent.
        if (table.Par_CountPath(key) < 1) return false;
        text = table.Par_Get(key);
        return true;
    } catch (const ErrorQX&) {
        return false;
    }
}

}  // namespace

WStr LangText(WView key) {
    WStr text;
    if (LangTable && lookUp(*LangTable, key, text)) return text;
    if (lookUp(LangMoreTable(), key, text)) return text;
    return {};
}

std::string LangTextOf(WView key, std::initializer_list<std::string> args) {
    std::string text = os::toUtf8(LangText(key));
    // One pass from the left, so that an argument holding "%2" is not replaced in turn.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // n is the argument index that the next character names. For "%2" it is '2' - '1' = 1, the
        // second argument. A '%' at the end, "%0" or a digit past the arguments gives n >=
        // args.size(), so that text stays as written.
        const size_t n = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '1') : args.size();
        if (text[i] == '%' && n < args.size()) {
            out += *(args.begin() + n);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TBlockParQX& LangMoreTable() {
    static TBlockParQX root(true);
    static TBlockParQX* rus = [] {
        // The reader takes UTF-16 text after a byte-order mark; the file is kept as UTF-8.
        const std::u16string text =
            os::fromUtf8(std::string_view(reinterpret_cast<const char*>(kLangMore), kLangMore_size));
        TBufQX buf;
        // Two bytes for the mark, then two per UTF-16 unit, low byte first.
        buf.LenSet(static_cast<int32_t>(2 + 2 * text.size()));
        buf.Data[0] = 0xFF;
        buf.Data[1] = 0xFE;
        for (size_t i = 0; i < text.size(); ++i) {
            buf.Data[2 + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
            buf.Data[3 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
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
