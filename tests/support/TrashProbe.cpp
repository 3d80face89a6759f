#include "TrashProbe.h"

#include "platform/Path.h"
#include "TempDir.h"

#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Under Wine the folder of the host's trash on drive Z:, made ready (Wine makes only the trash's
// own folders); "" on Windows itself.
std::string wineTrashFiles() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return {};
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data || data[0] != '/') return {};
    const std::string folder = std::string("Z:") + data;
    os::createPrivateFolders(folder);
    return folder + "/Trash/files";
}
#endif

}  // namespace

TrashProbe::TrashProbe(std::string dataFolder) {
#ifdef _WIN32
    (void)dataFolder;
    files_ = wineTrashFiles();
    if (!files_.empty())
        for (const std::string& name : os::listFiles(files_, "*")) before_.insert(name);
#else
    files_ = std::move(dataFolder) + "/Trash/files";
#endif
}

bool TrashProbe::Holds(const std::string& name, const std::string& bytes) const {
#ifdef _WIN32
    if (files_.empty()) return true;
    // Wine keeps the name, with a number after it when the name is taken.
    for (const std::string& there : os::listFiles(files_, name + "*"))
        if (!before_.count(there) && TempDir::read(files_ + "/" + there) == bytes) return true;
    return false;
#else
    return os::fileExists(files_ + "/" + name) && TempDir::read(files_ + "/" + name) == bytes;
#endif
}

bool TrashProbe::Freedesktop() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}
