#pragma once
// Names of work files, and the marker that proves a work folder ours, for both system sides of
// WorkFiles.
#include <cstddef>
#include <string>

namespace os::detail {

// A fresh work name: ".tolvarin-" and six random letters or digits.
std::string workName();
// The folder part of a path in "/" form: "." for a bare name, "/" for the root.
std::string folderOf(const std::string& path);
// folder + "/" + name; name alone when folder is "" or ".".
std::string join(const std::string& folder, const std::string& name);

// The file a work folder holds from its making on: it names the folder itself (its name and the
// system's identity of it: device and inode, or volume serial and file index), so that a copy of
// the folder, or a folder of the same name made otherwise, proves nothing. Not itself a work name.
inline constexpr char kMarkerName[] = ".tolvarin-work";
// A marker is never larger; one that is proves nothing.
inline constexpr size_t kMarkerMaxSize = 256;
// The marker's bytes for the folder named name with that identity.
std::string markerText(const std::string& name, unsigned long long volume, unsigned long long index);

}  // namespace os::detail
