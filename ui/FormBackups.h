#pragma once
// The copies of the connection list and history: when each was taken and how it differs from the
// file as it is now; a copy can be put back (the file as it is is kept as a copy first).
#include "quest/ConnectionBackup.h"
#include "ui/ListDialog.h"

class TFormBackups : public TListDialog {
public:
    // The copies of the game folder's connection files.
    explicit TFormBackups(const TGameFolder& game, QWidget* parent = nullptr);

    // Reads the copies again and shows them, newest first.
    void Reload();
    const std::vector<TConnectionBackup>& Backups() const { return backups_; }
    // True once a copy was put back.
    bool Restored() const { return restored_; }

private:
    void ButtonRestoreClick();

    TGameFolder game_;
    std::vector<TConnectionBackup> backups_;
    bool restored_ = false;

    QPushButton* ButtonBackupRestore;
    QPushButton* ButtonBackupClose;
};

// A copy's date as the window shows it: local time, "31.01.2024 23:59:59".
QString BackupDate(const TConnectionBackup& backup);
// How a copy differs from the file, in a line, and whole (for its tooltip).
QString BackupDifference(const TConnectionDifference& difference, bool whole = false);
