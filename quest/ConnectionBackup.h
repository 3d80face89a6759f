#pragma once
// Dated copies of the connection list "Tolvarin.txt" and the history "Tolvarin.hst", taken before
// each rewrite, so that a wrong rewrite can be undone. They live in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), one folder per game folder:
//   Tolvarin/backups/<game folder's name>-<CRC-32 of its full path, 8 hex digits>/
// each copy named "<sequence, 6 digits>-<YYYYMMDD-HHMMSS, UTC>-<file name>". Of each file the newest
// 20 copies are kept, and also the newest copy of each of the last 30 days (UTC, today included).
#include "base/QX_Str.h"
#include "quest/GameDir.h"

class TBufQX;

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kConnectionBackupsKept = 20;
constexpr int kConnectionBackupDays = 30;

struct TConnectionBackup {
    std::string Path;  // the copy
    WStr File;         // the file it is a copy of: "Tolvarin.txt" or "Tolvarin.hst"
    int32_t Sequence = 0;
    int64_t Time = 0;  // when it was taken: seconds since 1970-01-01 00:00 UTC
};

// How a copy differs from the file as it is now. Parameters ("name=value", numbered entries and
// "Next" alike) are compared as a collection: those of the copy that the file lacks and those
// of the file that the copy lacks.
struct TConnectionDifference {
    bool CurrentExists = true;
    bool Readable = true;  // false when the copy or the file cannot be read as parameter text
    bool SameBytes = false;
    std::vector<WStr> OnlyInBackup;
    std::vector<WStr> OnlyInCurrent;
};

// The folder of the copies for the game folder; "" when the user has no data folder.
std::string ConnectionBackupFolder(const TGameFolder& game);

// Keeps a copy of fileName, one of the two connection files, before it is replaced by
// replacement (when known): nothing when it does not exist, has another name, holds the
// replacement's bytes already (no change), or equals its newest copy. The copy is written whole or
// not at all; raises when it cannot be, so that the rewrite does not happen without it.
void BackupConnectionFile(const TGameFolder& game, const std::string& fileName,
                          const TBufQX* replacement = nullptr);

// The copies for the game folder, newest first.
std::vector<TConnectionBackup> ListConnectionBackups(const TGameFolder& game);

TConnectionDifference CompareWithCurrent(const TGameFolder& game, const TConnectionBackup& backup);

// Puts a copy back in its file's place in the game folder, after keeping a copy of the file as it
// is; the file is replaced in one step. Raises on failure, leaving the file as it was.
void RestoreConnectionBackup(const TGameFolder& game, const TConnectionBackup& backup);

// The two connection files as they are at one moment: each one's bytes, none when it is missing.
// A step of the main window keeps the state before it and after it, so that it can be undone.
struct TConnectionFilesState {
    std::optional<std::string> List, History;
    bool operator==(const TConnectionFilesState&) const = default;
};

// The connection files of the game folder as they are now. Raises when one exists but cannot be read.
TConnectionFilesState ReadConnectionFilesState(const TGameFolder& game);

// Puts the connection files back as before says, under the game folder's lock, only when they are
// now as expected says; else changes nothing and answers the name of the first file that differs
// ("Tolvarin.txt" or "Tolvarin.hst"). Each file replaced is kept as a dated copy first, one that
// was missing before is removed. "" when done (or nothing was to do); raises when a file cannot
// be written (a read-only file stops it before anything changes).
std::string RestoreConnectionFilesState(const TGameFolder& game, const TConnectionFilesState& before,
                                        const TConnectionFilesState& expected);
