#include "ui/FormBackups.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "ui/Handler.h"
#include "ui/RowTable.h"

#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Entries joined; in a line only the first few and how many more.
QString entries(const std::vector<WStr>& list, bool whole) {
    constexpr size_t kInLine = 3;
    QStringList parts;
    for (size_t i = 0; i < list.size() && (whole || i < kInLine); ++i)
        parts << Q(list[i]);
    if (!whole && list.size() > kInLine) parts << LangQ(u"FormMain.AndMore").arg(list.size() - kInLine);
    return parts.join(", ");
}

}  // namespace

QString BackupDate(const TConnectionBackup& backup) {
    return QDateTime::fromSecsSinceEpoch(backup.Time).toLocalTime().toString("dd.MM.yyyy HH:mm:ss");
}

QString BackupDifference(const TConnectionDifference& d, bool whole) {
    if (!d.CurrentExists) return LangQ(u"FormBackups.Missing");
    if (!d.Readable) return LangQ(u"FormBackups.Unreadable");
    if (d.SameBytes) return LangQ(u"FormBackups.Same");
    if (d.OnlyInBackup.empty() && d.OnlyInCurrent.empty()) return LangQ(u"FormBackups.Other");
    QStringList parts;
    if (!d.OnlyInBackup.empty())
        parts << LangQ(u"FormBackups.OnlyBackup").arg(entries(d.OnlyInBackup, whole));
    if (!d.OnlyInCurrent.empty())
        parts << LangQ(u"FormBackups.OnlyCurrent").arg(entries(d.OnlyInCurrent, whole));
    return parts.join(whole ? "\n" : "; ");
}

TFormBackups::TFormBackups(const TGameFolder& game, QWidget* parent) : QDialog(parent), game_(game) {
    setObjectName("FormBackups");
    setWindowTitle(LangQ(u"FormBackups.Caption"));
    setFont(QFont("MS Sans Serif", 8));  // as the other windows
    auto* layout = new QVBoxLayout(this);
    LabelIntro = new QLabel(this);
    LabelIntro->setObjectName("LabelIntro");
    LabelIntro->setWordWrap(true);
    layout->addWidget(LabelIntro);

    GridBackups = NewRowTable(
        "GridBackups",
        {LangQ(u"FormBackups.ColFile"), LangQ(u"FormBackups.ColDate"), LangQ(u"FormBackups.ColDiff")}, this);
    GridBackups->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    GridBackups->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    GridBackups->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(GridBackups, 1);

    auto* buttons = new QHBoxLayout;
    ButtonBackupRestore = new QPushButton(LangQ(u"FormBackups.ButRestore"), this);
    ButtonBackupRestore->setObjectName("ButtonBackupRestore");
    ButtonBackupClose = new QPushButton(LangQ(u"FormBackups.ButClose"), this);
    ButtonBackupClose->setObjectName("ButtonBackupClose");
    ButtonBackupRestore->setAutoDefault(false);
    ButtonBackupClose->setAutoDefault(false);
    buttons->addWidget(ButtonBackupRestore);
    buttons->addStretch(1);
    buttons->addWidget(ButtonBackupClose);
    layout->addLayout(buttons);
    resize(640, 340);

    OnClick(ButtonBackupRestore, this, [this] { ButtonRestoreClick(); });
    OnClick(ButtonBackupClose, this, [this] { accept(); });
    connect(GridBackups, &QTableWidget::itemSelectionChanged, this,
            Handler([this] { ButtonBackupRestore->setEnabled(SelectedRow() >= 0); }));
    Reload();
}

void TFormBackups::Reload() {
    backups_ = ListConnectionBackups(game_);
    LabelIntro->setText(LangQ(backups_.empty() ? u"FormBackups.None" : u"FormBackups.Intro"));
    GridBackups->setRowCount(static_cast<int>(backups_.size()));
    for (size_t i = 0; i < backups_.size(); ++i) {
        const TConnectionBackup& b = backups_[i];
        const TConnectionDifference d = CompareWithCurrent(game_, b);
        const QString texts[3] = {Q(b.File), BackupDate(b), BackupDifference(d)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setToolTip(c == 2 ? BackupDifference(d, true) : texts[c]);
            GridBackups->setItem(static_cast<int>(i), c, item);
        }
    }
    if (!backups_.empty()) GridBackups->selectRow(0);
    ButtonBackupRestore->setEnabled(SelectedRow() >= 0);
}

int TFormBackups::SelectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = GridBackups->selectedRanges();
    if (ranges.isEmpty()) return -1;
    const int row = ranges.first().topRow();
    return row < static_cast<int>(backups_.size()) ? row : -1;
}

void TFormBackups::ButtonRestoreClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    const TConnectionBackup backup = backups_[static_cast<size_t>(row)];
    if (CurrentDialogs().message(this,
                                 LangQ(u"FormBackups.QueryRestore").arg(Q(backup.File), BackupDate(backup)),
                                 windowTitle(), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    try {
        RestoreConnectionBackup(game_, backup);
    } catch (...) {
        Reload();
        throw;
    }
    restored_ = true;
    Reload();
}
