#include "quest/LangTable.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"

#include <cstring>

TBlockParQX* LangTable = nullptr;

WStr LangText(WView key) {
    if (!LangTable) return {};
    try {
        if (LangTable->Par_CountPath(key) >= 1) return LangTable->Par_Get(key);
    } catch (const ErrorQX&) {
    }
    return {};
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
