#pragma once
// Work files and work folders: where a writer builds a file before it replaces the user's file,
// and the clean-up of what a killed run left behind.
//
// Every work file and work folder is named ".tolvarin-" followed by six letters or digits, is
// created exclusively (never through a link, never over anything that stands at the name) and is
// held, by a lock, for as long as its writer works with it. The clean-up removes only such names
// that nobody holds, so that it never takes the work of a live writer.
#include "platform/File.h"

#include <string>
#include <vector>

namespace os {

// True for a name of the work-file pattern: ".tolvarin-" and six letters or digits.
bool isWorkName(const std::string& name);

// A private folder for one writer's work, beside the files it is to replace so that they move
// into place in one rename. Only the user may enter it; it is held while the object lives, and
// removed with what is left in it when the object goes.
class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Creates the folder in folder; false (errno set) when it cannot be made.
    bool create(const std::string& folder);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Creates a new work file in folder, open for reading and writing in file (and so held); its path,
// or "" when none can be made (errno set).
std::string createWorkFile(const std::string& folder, File& file);

// The file that replacing path must replace: the end of a chain of links at path when it ends in
// an existing file (so that the link stays and its target gets the new content), else path.
std::string replacementTarget(const std::string& path);

// The permission bits a replacement of path gets: the bits of the file at path, or, when there is
// none, those of a new file (0666 less the umask).
unsigned keptMode(const std::string& path);

// Puts the finished work file temp in target's place: temp gets mode and reaches the disk, is
// renamed over target, and the folder's new entry reaches the disk. False (errno set) on any
// failure; renamed tells whether target was replaced all the same (a failure of the last step).
bool publishFile(const std::string& temp, const std::string& target, unsigned mode, bool& renamed);

// Puts the finished work file temp at target where nothing stands yet: as publishFile, but the
// rename never replaces an entry at target (a file, a link, anything that appeared meanwhile); it
// then fails with EEXIST and temp stays where it was.
bool publishNewFile(const std::string& temp, const std::string& target, unsigned mode);

// Renames the finished work file temp, still open for writing in this process or not, to target
// only while nothing stands there; false with EEXIST (temp stays) when something does. On POSIX
// nothing reaches the disk here: after many files one syncFileSystem (Path.h) does it for all.
// Windows has no such flush for an ordinary user, so there the file is flushed and the rename
// written through here.
bool placeNewFile(const std::string& temp, const std::string& target);

// Forces a folder's entries to the disk after a rename; false (errno set) when that fails.
bool syncFolder(const std::string& folder);

// Removes what killed runs left in folder: work files and work folders, and the regular files whose
// names match one of legacyPatterns ("*" and "?", letter case ignored; names earlier versions used),
// when modified at least minAgeSeconds ago. Only the user's own entries with a single link that no
// live process holds are removed; links are removed as names, never followed. Returns how many
// entries were removed.
int removeLeftovers(const std::string& folder, const std::vector<std::string>& legacyPatterns = {},
                    long minAgeSeconds = 0);

}  // namespace os
