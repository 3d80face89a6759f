// The main window's commands: New, Edit, Delete to the trash, every way to connect and disconnect
// (button, menu, Space, a double click: all through ConnectQuestsOf), the filter, the listing,
// the packages that could not be read, installing packages (by a command or a drop), the copies of
// the connection files and the game folder.
#include "ui/FormMain.h"

#include "app/Dialogs.h"
#include "app/GameFolderChoice.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "app/Trash.h"
#include "base/QX_Mem.h"
#include "platform/Cause.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"
#include "quest/QuestArchive.h"
#include "quest/QuestInstall.h"
#include "ui/FormBackups.h"
#include "ui/FormLost.h"
#include "ui/Handler.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace {
// Repaints the grid when a command ends, also when it fails half-way: the rows then show what the
// connection list on disk says.
struct RefreshAtEnd {
    TFormMain& form;
    ~RefreshAtEnd() { form.RefreshGrid(); }
};
}  // namespace

void TFormMain::ButtonNewClick() {
    ClearFilter();  // the new row has no name yet: a filter would hide it
    Quests.push_back(std::make_unique<TQuest>(Game));
    RefreshGrid();
    const int column = DGQuest->currentIndex().isValid() ? DGQuest->currentIndex().column() : 0;
    const int row =
        DGQuest->Model().RowOf(static_cast<int>(Quests.size()) - 1);  // the order may put it anywhere
    DGQuest->setCurrentIndex(DGQuest->Model().index(row, column));
    DGQuest->scrollTo(DGQuest->currentIndex());
}

void TFormMain::ButtonEditClick() {
    TQuest* quest = SelectedQuest();
    if (!quest) return;
    if (EditQuest) EditQuest(*quest);
    RefreshGrid();
}

void TFormMain::ButtonDeleteClick() {
    if (!SelectedQuest()) return;
    if (CurrentDialogs().message(this, DeleteQuestion(), windowTitle(), MsgIcon::Question,
                                 MsgButtons::YesNo) != MsgResult::Yes)
        return;
    TrashSelection();  // the packages go to the trash, from where they can be put back
}

void TFormMain::ConnectQuestsOf(const std::vector<TQuest*>& quests, ConnectWay way) {
    RefreshAtEnd refresh{*this};
    // The files as they were before the batch and after it, for Undo; the lock keeps another
    // program's change from falling between them.
    TGameFolderLock lock(Game);
    UndoStep step;
    step.Before = ReadConnectionFilesState(Game);
    std::vector<bool> was;
    for (const TQuest* q : quests)
        was.push_back(q->Connected);
    const auto keep = [&] {
        step.After = ReadConnectionFilesState(Game);
        if (step.After == step.Before) return;
        std::vector<const TQuest*> connected, disconnected;
        for (size_t i = 0; i < quests.size(); ++i)
            if (quests[i]->Connected != was[i])
                (quests[i]->Connected ? connected : disconnected).push_back(quests[i]);
        if (disconnected.empty() && !connected.empty())
            step.Text = UndoText(u"Undo.Connect", u"Undo.ConnectMany", connected);
        else if (connected.empty() && !disconnected.empty())
            step.Text = UndoText(u"Undo.Disconnect", u"Undo.DisconnectMany", disconnected);
        else
            step.Text = LangQ(u"Undo.Toggle").arg(connected.size() + disconnected.size());
        PushUndo(std::move(step));
    };
    try {
        // One batch whatever the way: the files read and written once, one copy of each kept.
        if (way == ConnectWay::Toggle)
            ToggleConnections(quests);
        else
            ConnectQuests(quests, way == ConnectWay::Connect);
    } catch (...) {
        try {
            keep();  // what was written before the failure can be taken back as well
        } catch (...) {
        }
        throw;
    }
    keep();
}

void TFormMain::ConnectSelection(ConnectWay way) {
    std::vector<TQuest*> quests;
    const auto [top, bottom] = DGQuest->SelectionRows();
    for (int r = top; r <= bottom; ++r)
        if (TQuest* q = QuestAt(r)) quests.push_back(q);
    ConnectQuestsOf(quests, way);
}

void TFormMain::ButtonConnectClick() {
    ConnectSelection(ConnectWay::Connect);
}
void TFormMain::ButtonDisconnectClick() {
    ConnectSelection(ConnectWay::Disconnect);
}
void TFormMain::MMConnectToggleClick() {
    ConnectSelection(ConnectWay::Toggle);
}

void TFormMain::DGQuestDblClick(const QPoint& viewportPos) {
    const QModelIndex index = DGQuest->indexAt(viewportPos);
    if (TQuest* q = index.isValid() ? QuestAt(index.row()) : nullptr)
        ConnectQuestsOf({q}, ConnectWay::Toggle);
}

void TFormMain::MMFileGameFolderClick() {
    // The window may stay (unsaved new quests): then the folder stays as well.
    if (ChangeGameFolder(this, Game) && !close()) ForgetGameFolderChange(Game);
}

void TFormMain::LoadQuestList() {
    std::vector<QuestListFailure> failures;
    ::LoadQuestList(Game, Quests, &failures);
    TakeStamps();
    WatchFiles();
    // Quests that could not be held open are not left out unsaid.
    const int32_t held = CountOpenFileLimitFailures(failures);
    NotListedText_ = held > 0 ? QString::fromStdString(NotListedForOpenFileLimitText(held)) : QString();
    FindUnreadable();
    CheckGamePictures();
    if (isVisible()) ShowNotListed();
}

void TFormMain::MMFileLostClick() {
    TFormLost form(
        Game, [this] { return FindUnreadablePackages(Game, Quests); }, this);
    form.exec();
    FindUnreadable();
}

void TFormMain::SetFilter(const QString& text) {
    if (EditFilter && EditFilter->text() != text) {
        EditFilter->setText(text);  // which comes back here
        return;
    }
    if (text == DGQuest->Model().Filter()) return;
    // The current quest stays current when the filter keeps it; otherwise the first row is.
    const TQuest* current = SelectedQuest();
    int currentIndex = -1;
    for (size_t i = 0; i < Quests.size(); ++i)
        if (Quests[i].get() == current) currentIndex = static_cast<int>(i);
    DGQuest->Model().SetFilter(text);
    DGQuest->clearSelection();
    RefreshGrid();
    const int row = std::max(0, DGQuest->Model().RowOf(currentIndex));
    const int column = DGQuest->currentIndex().isValid() ? DGQuest->currentIndex().column() : 0;
    DGQuest->setCurrentIndex(DGQuest->Model().index(row, column));
    UpdateCommands();
}

QString TFormMain::DeleteQuestion() const {
    constexpr int kNamed = 5;
    QStringList lines;
    const auto [top, bottom] = DGQuest->SelectionRows();
    int count = 0;
    for (int r = top; r <= bottom; ++r) {
        const TQuest* q = QuestAt(r);
        if (!q) continue;
        if (++count > kNamed) continue;
        QString line = QStringLiteral("«%1»").arg(Q(q->Name));
        if (!q->PackagePath.empty()) line += QStringLiteral(" (%1)").arg(Q(FileNameQX(q->PackagePath)));
        lines << line;
    }
    if (count > kNamed) lines << LangQ(u"FormMain.AndMore").arg(count - kNamed);
    return LangQ(u"FormMain.QueryDelete") + "\n\n" + lines.join('\n') + "\n\n" + LangQ(u"FormMain.TrashNote");
}

void TFormMain::TrashSelection() {
    QStringList failed;
    auto refresh = [this] {
        DGQuest->clearSelection();
        RefreshGrid();
    };
    // The records first: the rows' order need not be the list's, and each removal shifts the list.
    const std::vector<const TQuest*> chosen = SelectedQuests();
    UndoStep step;
    QStringList trashed;  // the names of the quests whose packages went to the trash
    try {
        TGameFolderLock lock(Game);  // the connection files from before the first to after the last
        step.Before = ReadConnectionFilesState(Game);
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
            const auto at =
                std::find_if(Quests.begin(), Quests.end(), [it](const auto& q) { return q.get() == *it; });
            if (at == Quests.end()) continue;
            const QString file = Q(FileNameQX((*at)->PackagePath));
            const QString name = Q((*at)->Name);  // the record is gone once its file is
            int cause = 0;
            const auto remove = [&](const std::string& path) {
                TrashedFile where;
                if (!MoveToTrashNoting(path, where)) return false;
                step.Trashed.push_back(where);
                trashed.prepend(name);
                return true;
            };
            if (!TrashQuest(Quests, static_cast<size_t>(at - Quests.begin()), remove, &cause))
                failed.prepend(QStringLiteral("%1 (%2)").arg(file, QString::fromStdString(os::causeText(cause))));
        }
        step.After = ReadConnectionFilesState(Game);
    } catch (...) {
        refresh();  // the rows done so far are gone from the list
        throw;
    }
    if (!step.Trashed.empty()) {
        step.Text = trashed.size() == 1 ? LangQ(u"Undo.Delete").arg(QString(trashed[0]).replace('&', "&&"))
                                        : LangQ(u"Undo.DeleteMany").arg(trashed.size());
        PushUndo(std::move(step));
    }
    refresh();
    FindUnreadable();
    if (!failed.isEmpty())
        CurrentDialogs().message(this, LangQ(u"FormMain.TrashFailed").arg(failed.join(", ")), windowTitle(),
                                 MsgIcon::Error, MsgButtons::Ok);
}

void TFormMain::MMConnectBackupsClick() {
    TFormBackups form(Game, this);
    struct Refresh {
        TFormMain* main;
        const TFormBackups& form;
        ~Refresh() {
            if (!form.Restored()) return;
            RefreshConnectedFlags(main->Quests);
            main->RefreshGrid();
        }
    } refresh{this, form};
    form.exec();
}

namespace {

// The local files among dropped URLs.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

QString refusalText(const TInstallCheck& c) {
    switch (c.Refusal) {
    case InstallRefusal::None:
        return {};
    case InstallRefusal::NotPackage:
        return ArchivesSupported() ? LangQ(u"Install.NotPkg") : LangQ(u"ArchiveInstall.Unsupported").arg(Q(c.FileName));
    case InstallRefusal::InQuestFolder:
        return LangQ(u"Install.InQuestFolder");
    case InstallRefusal::NameOutsideCodePage:
        return LangQ(u"Reason.Name");
    case InstallRefusal::Unreadable: {
        TUnreadablePackage p;
        p.Reason = c.Reason;
        return UnreadableReason(p);
    }
    case InstallRefusal::Listed:
        return LangQ(u"Install.Listed").arg(Q(c.ListedName));
    case InstallRefusal::TooLarge:
        if (c.Reason == QuestLoadError::EntryTooLarge)
            return LangQ(u"Install.EntryTooLarge").arg(Q(c.LargeEntry)).arg(kQuestEntryLimit >> 20);
        return LangQ(u"Install.QuestTooLarge").arg(kQuestTotalLimit >> 20);
    case InstallRefusal::SameId:
        return LangQ(u"ArchiveInstall.SameId").arg(Q(c.UpdateName), Q(c.UpdateOf));
    }
    return {};
}

}  // namespace

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    Handler([this](const QStringList& f) {
        InstallFiles(f);
        DGQuest->setFocus();  // the keys work on the new rows at once
    })(files);
}

void TFormMain::MMFileInstallClick() {
    FileDialogRequest request;
    // Quests come as packages or in the archives they are shared in.
    request.filter = ArchivesSupported()
                         ? LangQ(u"ArchiveInstall.Filter") +
                               QStringLiteral("|*.pkg *.zip *.7z *.rar *.tar *.tar.gz *.tgz *.tar.xz *.txz *.tar.bz2 "
                                              "*.tbz2 *.tar.zst|*.pkg|*.pkg")
                         : QStringLiteral("*.pkg|*.pkg");
    request.defaultSuffix = QStringLiteral("pkg");
    request.multiple = true;
    request.initialFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QStringList files = CurrentDialogs().chooseFiles(this, request);
    if (!files.isEmpty()) InstallFiles(files);
}

void TFormMain::InstallFiles(const QStringList& files) {
    ReloadQuestList();  // a package another program put into the quest folder is listed, not installed
    QStringList installed, refused, ignored;
    std::vector<const TQuest*> added;
    // One package, a file of its own or an archive's entry: shown names it for the messages.
    const auto install = [&](const TInstallCheck& check, const QString& shown) {
        if (check.Refusal != InstallRefusal::None) {
            refused << QStringLiteral("%1 — %2").arg(shown, refusalText(check));
            return;
        }
        if (!check.UpdateOf.empty()) {
            if (CurrentDialogs().message(this,
                                         LangQ(u"ArchiveInstall.QueryUpdate")
                                             .arg(shown, Q(check.QuestName), Q(check.UpdateName), Q(check.UpdateOf)),
                                         LangQ(u"Install.Title"), MsgIcon::Question,
                                         MsgButtons::YesNo) != MsgResult::Yes) {
                refused << QStringLiteral("%1 — %2").arg(shown, LangQ(u"ArchiveInstall.NotUpdated"));
                return;
            }
        } else if (!check.Existing.empty() &&
                   CurrentDialogs().message(this, LangQ(u"Install.QueryReplace").arg(Q(check.Existing)),
                                            LangQ(u"Install.Title"), MsgIcon::Question,
                                            MsgButtons::YesNo) != MsgResult::Yes) {
            refused << QStringLiteral("%1 — %2").arg(shown, LangQ(u"Install.NotReplaced"));
            return;
        }
        try {
            const TQuest* quest = InstallIntoList(Game, check, Quests, MoveToTrash);
            installed << (check.UpdateOf.empty()
                              ? QStringLiteral("«%1» (%2)").arg(Q(quest->Name), Q(quest->PackagePath))
                              : LangQ(u"ArchiveInstall.Updated").arg(Q(quest->Name), Q(quest->PackagePath)));
            added.push_back(quest);
        } catch (const InstallTrashError& e) {
            refused << QStringLiteral("%1 — %2").arg(
                shown, LangQ(u"Install.TrashFailed").arg(Q(check.Existing), QString::fromStdString(os::causeText(e.code()))));
        } catch (const ErrorQX& e) {
            refused << QStringLiteral("%1 — %2").arg(
                shown, LangQ(u"Install.Failed").arg(QString::fromStdString(ShownText(e))));
        } catch (const AbortQX&) {
            refused << QStringLiteral("%1 — %2").arg(shown, LangQ(u"Install.Failed").arg(QString()));
        }
        // An update took a record out of the list: the grid must not show it while the next
        // question is open.
        RefreshGrid();
    };
    for (const QString& file : files) {
        const std::string path = DiskName(file);
        if (!IsArchive(path)) {
            const TInstallCheck check = CheckInstall(Game, path, Quests);
            // An update's FileName is the old file's: the question names the file given.
            install(check, check.UpdateOf.empty() ? Q(check.FileName) : QFileInfo(file).fileName());
            continue;
        }
        const QString archive = QFileInfo(file).fileName();
        const auto inArchive = [&](const std::string& entry) {
            return LangQ(u"ArchiveInstall.Entry").arg(QString::fromStdString(entry), archive);
        };
        try {
            const TArchiveRead read = ReadArchive(Game, path, [&](const TArchiveEntry& entry, const std::string& work) {
                install(CheckInstallAs(Game, work, entry.FileName, Quests), inArchive(entry.Name));
            });
            for (const TArchiveEntry& entry : read.Entries) {
                if (entry.Kind == ArchiveEntryKind::Package) continue;
                const QString line = QStringLiteral("%1 — %2").arg(inArchive(entry.Name),
                                                                   QString::fromStdString(ArchiveEntryText(entry)));
                const bool ignore = entry.Kind == ArchiveEntryKind::NotPackage || entry.Kind == ArchiveEntryKind::NotFile;
                (ignore ? ignored : refused) << line;
            }
            if (read.TooManyEntries)
                refused << QStringLiteral("%1 — %2").arg(archive, LangQ(u"ArchiveInstall.TooMany").arg(kArchiveEntryLimit));
            if (!read.Failure.empty())
                refused << QStringLiteral("%1 — %2").arg(
                    archive, LangQ(u"ArchiveInstall.BrokeOff").arg(QString::fromStdString(read.Failure)));
        } catch (const ErrorQX& e) {
            refused << QStringLiteral("%1 — %2").arg(archive, QString::fromStdString(ShownText(e)));
        }
    }
    if (!added.empty()) {
        // The new rows are shown and selected, the filter emptied so that they are seen.
        ClearFilter();
        DGQuest->clearSelection();
        RefreshGrid();
        for (size_t i = 0; i < Quests.size(); ++i) {
            if (std::find(added.begin(), added.end(), Quests[i].get()) == added.end()) continue;
            const int row = DGQuest->Model().RowOf(static_cast<int>(i));
            DGQuest->setCurrentIndex(DGQuest->Model().index(row, 1));
            DGQuest->scrollTo(DGQuest->currentIndex());
        }
    }
    FindUnreadable();  // a package put in place of an unreadable one, say
    QStringList text;
    if (!installed.isEmpty()) text << LangQ(u"Install.Installed") + "\n" + installed.join('\n');
    if (!refused.isEmpty()) text << LangQ(u"Install.Refused") + "\n" + refused.join('\n');
    if (!ignored.isEmpty()) text << LangQ(u"ArchiveInstall.Ignored") + "\n" + ignored.join('\n');
    CurrentDialogs().message(this, text.join("\n\n"), LangQ(u"Install.Title"),
                             refused.isEmpty() ? MsgIcon::Information : MsgIcon::Error, MsgButtons::Ok);
}
