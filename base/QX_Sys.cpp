#include "base/QX_Sys.h"

#include "base/QX_Mem.h"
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

void WriteFileReplacing(const std::string& fileName,
                        const std::function<void(const std::string& temp)>& write, bool sync) {
    const std::string native = os::nativePath(fileName);
    const size_t slash = native.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    const std::string temp = os::createUniqueFile(folder, name + ".");
    if (temp.empty()) RaiseQX("TFileQX.CreateNew. FileName=" + fileName);
    try {
        write(temp);
    } catch (...) {
        os::deleteFile(temp);
        throw;
    }
    // On the disk before it takes the old file's place, so that a crash leaves the old file or
    // the whole new one.
    if ((sync && !os::syncToDisk(temp)) || !os::setOrdinaryPermissions(temp) ||
        !os::renameFile(temp, native)) {
        os::deleteFile(temp);
        RaiseQX("TFileQX.CreateNew. FileName=" + fileName);
    }
    if (sync) os::syncToDisk(folder);
}
