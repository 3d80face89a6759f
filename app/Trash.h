#pragma once
// The desktop's trash, from where the user can put a file back: on POSIX the freedesktop trash that
// file managers show (app/posix/Trash.cpp), on Windows the Recycle Bin (app/win32/Trash.cpp).
#include <string>

// Moves a file (an absolute path) to the trash of its disk. False when it could not be moved, with
// errno telling why; the file then stays where it was.
//
// POSIX: the user's own trash, $XDG_DATA_HOME/Trash (else ~/.local/share/Trash), when the file lies
// on the same disk; else the trash of the disk's top folder (MoveToTrashOnVolume). An info file
// "<name>.trashinfo" with its old path and the date is made first (exclusively, under the first
// free name, "<name>-0001" on), then the file is renamed into "files" under the same name, never
// over anything there. errno is ENOENT when no data folder is known, else what the system said of
// a folder that could not be made, of the info file or of the rename; no info file is left.
//
// Windows: the Recycle Bin of the file's drive, through the shell, with no question or progress
// window; only where the bin cannot take the file does the shell ask before deleting it for good.
// errno is ENOENT for a missing file, kLockedError for one another program holds, EACCES when
// access is refused, ECANCELED when the shell gave up (or that question was answered No), EIO
// otherwise.
bool MoveToTrash(const std::string& path);

// Moves a file to the trash of the disk whose top folder is topdir (EXDEV when the file does not
// lie below it). POSIX: $topdir/.Trash/$uid when $topdir/.Trash is a folder (not a link) with the
// sticky bit, else $topdir/.Trash-$uid; the missing folders are made readable by the user alone,
// and one found that is a link or belongs to another user is not used (EPERM). The info file holds
// the path relative to topdir. MoveToTrash calls it for a file on another disk than home's trash.
// Windows: each drive has its own Recycle Bin, so this is MoveToTrash. As MoveToTrash otherwise.
bool MoveToTrashOnVolume(const std::string& path, const std::string& topdir);

// Where MoveToTrash put a file: its old path, the file in the trash's "files" and its info file.
struct TrashedFile {
    std::string Original, File, Info;
    long long Size = 0, ModifiedNs = 0;  // the file as it went in, to know it again
};

// MoveToTrash that also notes where the file went (where is set only when it was moved).
bool MoveToTrashNoting(const std::string& path, TrashedFile& where);

// True when RestoreFromTrash can put files back on this system: the freedesktop trash, whose
// folders the program reads; not yet the Recycle Bin, from which the user takes files back himself.
bool TrashRestores();

// Puts a file MoveToTrash took back at its old path and removes its info file. False with errno
// set when it cannot: EEXIST when the old name is taken again, ENOENT when the file is no longer
// in the trash or is another file now (its size or time differ); the trash stays as it was then.
bool RestoreFromTrash(const TrashedFile& trashed);
