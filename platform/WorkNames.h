#pragma once
// Names of work files, for both system sides of WorkFiles.
#include <string>

namespace os::detail {

// A fresh work name: ".tolvarin-" and six random letters or digits.
std::string workName();
// The folder part of a path in "/" form: "." for a bare name, "/" for the root.
std::string folderOf(const std::string& path);
// folder + "/" + name; name alone when folder is "" or ".".
std::string join(const std::string& folder, const std::string& name);

}  // namespace os::detail
