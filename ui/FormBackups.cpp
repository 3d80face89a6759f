/*
 * Fills a list dialog with the connection backups, one row per backup: its file, its date, and how
 * it differs from the current file. Each cell gets a short text and a whole text. Rows are built
 * in the order of backups_, so the selected row indexes that vector. Restoring asks first, and the
 * list is re-read afterwards.
 */
#include "ui/FormBackups.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "ui/Handler.h"

#include <QDateTime>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Entries joined; in a line only the first few and how many more.
QString entries(const std::vector<WStr>& list, bool whole) {
    // With five entries, a line shows the first three, then AndMore with 2.
    constexpr size_t kInLine = 3;
    QStringList parts;
    for (size_t i = 0; i < list.size() && (whole || i < kInLine); ++i)
        parts << Q(list[i]);
    if (!whole && list.size() > kInLine) parts << LangQ(u"FormMain.AndMore").arg(list.size() - kInLine);
    return parts.join(", ");
}

}  // namespace

QString BackupDate(const TConnectionBackup& backup) {
    // Time is seconds since the epoch and is shown in local time.
    return QDateTime::fromSecsSinceEpoch(backup.Time).toLocalTime().toString("dd.MM.yyyy HH:mm:ss");
}

QString BackupDifference(const TConnectionDifference& d, bool whole) {
    // The checks run in order, and the first that applies wins. Bytes that differ while no entries
    // differ give "Other".
    if (!d.CurrentExists) return LangQ(u"FormBackups.Missing");
    if (!d.Readable) return LangQ(u"FormBackups.Unreadable");
    if (d.SameBytes) return LangQ(u"FormBackups.Same");
    if (d.OnlyInBackup.empty() && d.OnlyInCurrent.empty()) return LangQ(u"FormBackups.Other");
    QStringList parts;
    if (!d.OnlyInBackup.empty())
        parts << LangQ(u"FormBackups.OnlyBackup").arg(entries(d.OnlyInBackup, whole));
    if (!d.OnlyInCurrent.empty())
        parts << LangQ(u"FormBackups.OnlyCurrent").arg(entries(d.OnlyInCurrent, whole));
    // The whole form puts each part on its own line, while the short form keeps them on one.
    return parts.join(whole ? "\n" : "; ");
}

TFormBackups::TFormBackups(const TGameFolder& game, QWidget* parent)
    : TListDialog(
          "FormBackups", LangQ(u"FormBackups.Caption"), "GridBackups",
          {LangQ(u"FormBackups.ColFile"), LangQ(u"FormBackups.ColDate"), LangQ(u"FormBackups.ColDiff")},
          parent),
      game_(game) {
    Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    ButtonBackupRestore =
        AddCommand("ButtonBackupRestore", LangQ(u"FormBackups.ButRestore"), [this] { ButtonRestoreClick(); });
    ButtonBackupClose = AddClose("ButtonBackupClose", LangQ(u"FormBackups.ButClose"));
    resize(640, 340);

    connect(Grid, &QTableWidget::itemSelectionChanged, this,
            Handler([this] { ButtonBackupRestore->setEnabled(SelectedRow() >= 0); }));
    Reload();
}

void TFormBackups::Reload() {
    backups_ = ListConnectionBackups(game_);
    std::vector<std::vector<Cell>> rows;
    for (const TConnectionBackup& b : backups_) {
        const TConnectionDifference d = CompareWithCurrent(game_, b);
        const QString file = Q(b.File), date = BackupDate(b);
        rows.push_back({{file, file}, {date, date}, {BackupDifference(d), BackupDifference(d, true)}});
    }
    ShowRows(rows, LangQ(u"FormBackups.None"), LangQ(u"FormBackups.Intro"));
    // The earlier selection may be gone after the rows are replaced, so the button follows the
    // current one.
    ButtonBackupRestore->setEnabled(SelectedRow() >= 0);
}

void TFormBackups::ButtonRestoreClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    // A copy, so the backup stays valid even if Reload replaces backups_.
    const TConnectionBackup backup = backups_[static_cast<size_t>(row)];
    if (CurrentDialogs().message(this,
                                 LangQ(u"FormBackups.QueryRestore").arg(Q(backup.File), BackupDate(backup)),
                                 windowTitle(), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    try {
        RestoreConnectionBackup(game_, backup);
    } catch (...) {
        // On failure the list is re-read to show what is now on disk, and the exception goes on to
        // the caller with restored_ unchanged.
        Reload();
        throw;
    }
    restored_ = true;
    Reload();
}
