#include "base/QX_Sys.h"

#include "platform/CodePage.h"
#include "platform/Path.h"

WStr MakeTempFileName() {
    const std::string folder = os::tempFolder();
    if (folder.empty()) return {};
    return os::fromUtf8(os::createUniqueFile(folder, "tlv"));
}

WStr SystemErrorText(int code) {
    const std::string text = os::errorText(code);
    if (text.empty() || text.rfind("Unknown error", 0) == 0) return {};
    return os::fromUtf8(text);
}
