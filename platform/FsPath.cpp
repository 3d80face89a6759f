/*
 * Converts between this layer's UTF-8 strings and std::filesystem paths by copying the bytes
 * through std::u8string, so no locale or code-page conversion applies.
 */
#include "platform/FsPath.h"

#include "platform/Path.h"

namespace os {

std::filesystem::path fsPath(const std::string& path) {
    const std::string native = nativePath(path);
    return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

std::string fromFsPath(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace os
