#pragma once
// Quest packages inside downloaded archives (zip, 7z, rar, tar and its compressions), read with
// libarchive. Every regular entry whose name ends in ".pkg", at any depth, is extracted into a work
// file of a work folder in the quest folder, under a name the program makes itself, and handed to
// the caller, who checks and installs it as a single package (CheckInstallAs, InstallPackage in
// QuestInstall.h). The names inside the archive choose no path: only their last component becomes
// the installed file's name, through the package-name rules. Everything else in the archive
// (other files, folders, links, devices) is ignored and named in the result.
//
// Sizes are bounded twice: an entry whose header declares more than kArchivePackageLimit bytes is
// refused before a byte of it is read, and the bytes read are counted, so that an entry that
// inflates past the limit is refused with its work file removed. At most kArchiveEntryLimit
// entries are looked at and at most kArchiveReadLimit bytes of packages are read from one archive.
//
// A build without libarchive (the Windows build) has the same interface: IsArchive is false
// for every file, and ReadArchive raises the language table's "ArchiveInstall.Unsupported".
#include "quest/Quest.h"

#include <functional>
#include <string>
#include <vector>

// An entry larger than this is no quest package: the quest limit and room for its tables.
constexpr int64_t kArchivePackageLimit = kQuestTotalLimit + (int64_t{4} << 20);
// Entries looked at in one archive; the rest are left, and the result says so.
constexpr int32_t kArchiveEntryLimit = 10000;
// Bytes of packages read from one archive in all; later packages are refused.
constexpr int64_t kArchiveReadLimit = int64_t{1} << 30;

enum class ArchiveEntryKind {
    Package,     // a .pkg extracted whole: handed to the caller
    NotPackage,  // a file whose name does not end in ".pkg": ignored
    NotFile,     // a folder, a link, a device: ignored
    TooLarge,    // a .pkg declared or read larger than kArchivePackageLimit: nothing kept of it
    OverTotal,   // a .pkg after kArchiveReadLimit bytes of packages: not read
    Encrypted,   // a .pkg that is encrypted: not read
    Damaged,     // a .pkg whose data libarchive could not read: Detail says why
};

struct TArchiveEntry {
    std::string Name;      // the entry's name in the archive (UTF-8), for showing only
    std::string FileName;  // its last component: the name a package gets in the quest folder
    ArchiveEntryKind Kind = ArchiveEntryKind::NotFile;
    std::string Detail;  // libarchive's words for Damaged
};

struct TArchiveRead {
    std::vector<TArchiveEntry> Entries;  // every entry looked at, in the archive's order
    bool TooManyEntries = false;         // stopped after kArchiveEntryLimit entries
    std::string Failure;                 // libarchive's words when the archive broke off; "" else
    bool Encrypted = false;              // it broke off at a listing that is encrypted (7z, rar)
};

// True when this build reads archives.
bool ArchivesSupported();

// True when the file is an archive this build reads, judged by its content (a name ending in
// ".pkg" is always a package, never an archive).
bool IsArchive(const std::string& path);

// Reads the archive at path, calling onPackage for each package entry with the work file its
// bytes were extracted to (in a work folder of game's quest folder). The work file is removed
// when onPackage returns, the work folder when the read ends. Raises ErrorQX naming the archive
// when it cannot be opened or is no archive, and naming the work file when it cannot be written;
// a break of the archive later on is the result's Failure. Either way the packages before stay
// handed over. What onPackage raises ends the read and passes through.
TArchiveRead ReadArchive(const TGameFolder& game, const std::string& path,
                         const std::function<void(const TArchiveEntry& entry, const std::string& workFile)>& onPackage);

// The language table's words for an entry that was not handed over (its Kind not Package).
std::string ArchiveEntryText(const TArchiveEntry& entry);
