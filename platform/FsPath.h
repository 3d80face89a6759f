#pragma once
// Paths between this layer's form (UTF-8, "\" or "/") and std::filesystem, whose narrow strings
// are not UTF-8 on Windows.
#include <filesystem>
#include <string>

namespace os {

std::filesystem::path fsPath(const std::string& path);
// The path in this layer's form: UTF-8 with "/" between names.
std::string fromFsPath(const std::filesystem::path& path);

}  // namespace os
