#pragma once
// Work files and work folders: where a writer builds a file before it replaces the user's file,
// and the clean-up of what a killed run left behind.
//
// A work folder is named ".tolvarin-" followed by six letters or digits, is created exclusively
// (never through a link, never over anything that stands at the name), is the user's alone and is
// held, by a lock, for as long as its writer works in it. Right after it is made, while held, it
// gets a marker that names the folder itself: that marker, not the name, proves it Tolvarin's.
// Every work file lives inside a work folder. The clean-up removes only proven work folders that
// nobody holds; a name alone proves nothing, so that the user's files that only look like ours
// stay.
#include "platform/File.h"

#include <string>
#include <vector>

namespace os {

// True for a name of the work-file pattern: ".tolvarin-" and six letters or digits.
bool isWorkName(const std::string& name);

// A private folder for one writer's work, beside the files it is to replace so that they move
// into place in one rename. Only the user may enter it; it holds its marker, is held while the
// object lives, and is removed with what is left in it when the object goes.
class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Creates the folder in folder with its marker; false (errno set) when it cannot be made, and
    // then no folder of this making is left (unless the process is killed meanwhile: then an empty
    // one, which the clean-up cannot prove and leaves alone).
    bool create(const std::string& folder);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Creates a new work file in folder, open for reading and writing in file (and so held); its path,
// or "" when none can be made (errno set). folder is a work folder: a work file lying elsewhere is
// never proven a leftover, and a killed writer's would stay.
std::string createWorkFile(const std::string& folder, File& file);

// The file that replacing path must replace: the end of a chain of links at path when it ends in
// an existing file (so that the link stays and its target gets the new content), else path.
std::string replacementTarget(const std::string& path);

// The permission bits a replacement of path gets: the bits of the file at path, or, when there is
// none, those of a new file (0666 less the umask). Whether the set-user-ID and set-group-ID bits
// may stay is publishFile's to decide, from the owner and group the work file has.
unsigned keptMode(const std::string& path);

// Puts the finished work file temp in target's place: temp gets mode (less the set-user-ID bit when
// temp's owner is not target's, less the set-group-ID bit when its owner or group is not) and
// reaches the disk, is renamed over target, and the folder's new entry reaches the disk. False
// (errno set) on any failure; renamed tells whether target was replaced all the same (a failure of
// the last step).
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

// Removes what killed runs left in folder: the work folders there that are the user's own, proven
// by their marker and held by nobody. Inside one it removes files and links (as names, never
// followed), empty folders and the work folders of nested writers, each proven and unheld in turn,
// then the folder; a folder that is not empty after that stays, with its marker, and no other tree is
// removed. Returns how many work folders went. leftAlone, when given, gets the paths of the
// entries of a work name that stay for want of proof: work files, links, folders without a
// marker that names them (copies, the user's own folders); a folder another process holds, or
// another user's, is not among them.
int removeLeftovers(const std::string& folder, std::vector<std::string>* leftAlone = nullptr);

}  // namespace os
