#include "base/QX_Sys.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"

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
                        const std::function<void(const std::string& temp)>& write) {
    // A linked file is replaced where the link leads, so that the link stays.
    const std::string target = os::replacementTarget(fileName);
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    os::WorkFolder work;
    if (!work.create(folder)) RaiseQX("TFileQX.CreateNew. FileName=" + fileName, os::lastError());
    const std::string temp = work.path() + "/" + name;
    write(temp);
    // On the disk, with the replaced file's permissions, before it takes that file's place; the
    // folder's new entry on the disk afterwards: a crash leaves the old file or the whole new one.
    bool renamed = false;
    if (!os::publishFile(temp, target, os::keptMode(target), renamed))
        RaiseQX("TFileQX.CreateNew. FileName=" + fileName, os::lastError());
}
