// The main window's live list (the watcher, F5, a reload that keeps the records of unchanged
// packages, the selection, the filter and the scroll position), the order of the rows by a column,
// and Undo of this window's connects, disconnects and deletes.
#include "ui/FormMain.h"

#include "app/Dialogs.h"
#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "base/QX_Mem.h"
#include "platform/Cause.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"
#include "ui/Handler.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <set>
#include <unordered_map>

TFormMain::FileStamp TFormMain::StampOf(const std::string& name) const {
    const std::string path = Game.Package(os::fromUtf8(name));
    FileStamp stamp;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return stamp;
    stamp.Size = info.size();
    stamp.Modified = info.lastModified().toMSecsSinceEpoch();
    os::FileInfo file;
    if (os::fileInfo(path, file)) {
        stamp.Device = file.device;
        stamp.Inode = file.inode;
    }
    return stamp;
}

void TFormMain::TakeStamps() {
    Stamps_.clear();
    for (const auto& q : Quests)
        if (!q->PackagePath.empty()) {
            const std::string name = os::toUtf8(q->PackagePath);
            Stamps_[name] = StampOf(name);
        }
}

void TFormMain::WatchFiles() {
    QStringList wanted;
    for (const std::string& folder : {Game.Quests(), Game.Path()})
        if (!folder.empty() && os::folderExists(folder)) wanted << QString::fromStdString(folder);
    // A file written in place is seen only as a file; a file replaced by a rename drops out of the
    // watcher and is seen as a change of its folder, and is added again here.
    for (const std::string& file : {Game.ConnectionList(), Game.ConnectionHistory()}) {
        const std::string found = file.empty() ? std::string() : os::findCaseInsensitive(file);
        if (!found.empty() && os::fileExists(found)) wanted << QString::fromStdString(found);
    }
    const QStringList watched = Watcher->files() + Watcher->directories();
    for (const QString& path : wanted)
        if (!watched.contains(path)) Watcher->addPath(path);
}

void TFormMain::ReadNumbers() {
    std::unordered_map<const TQuest*, WStr> numbers;
    try {
        const TConnectionListKeys keys = ReadConnectionListKeys(Game);
        for (const auto& q : Quests) {
            if (q->PackagePath.empty()) continue;
            WStr number = keys.Number(q->PackagePath);
            if (!number.empty()) numbers.emplace(q.get(), std::move(number));
        }
    } catch (const ErrorQX&) {
        // An unreadable list shows no numbers; the commands that need it say why.
    } catch (const AbortQX&) {
    }
    DGQuest->Model().SetNumbers(std::move(numbers));
}

TFormMain::GridPlace TFormMain::SavePlace() const {
    GridPlace place;
    const auto note = [](const TQuest* q, std::vector<std::string>& named,
                         std::vector<const TQuest*>& unsaved) {
        if (q->PackagePath.empty())
            unsaved.push_back(q);
        else
            named.push_back(os::toUtf8(q->PackagePath));
    };
    if (DGQuest->selectionModel()->hasSelection())
        for (const TQuest* q : SelectedQuests())
            note(q, place.Selected, place.SelectedNew);
    if (const TQuest* q = SelectedQuest()) {
        std::vector<std::string> named;
        std::vector<const TQuest*> unsaved;
        note(q, named, unsaved);
        if (!named.empty()) place.Current = named[0];
        if (!unsaved.empty()) place.CurrentNew = unsaved[0];
    }
    place.Column = DGQuest->currentIndex().isValid() ? DGQuest->currentIndex().column() : 0;
    place.Scroll = DGQuest->verticalScrollBar()->value();
    return place;
}

void TFormMain::RestorePlace(const GridPlace& place) {
    QuestGridModel& model = DGQuest->Model();
    std::unordered_map<std::string, int> rowByName;
    std::unordered_map<const TQuest*, int> rowByRecord;
    for (size_t i = 0; i < Quests.size(); ++i) {
        const int row = model.RowOf(static_cast<int>(i));
        if (row < 0) continue;
        const TQuest* q = Quests[i].get();
        if (q->PackagePath.empty())
            rowByRecord[q] = row;
        else
            rowByName.emplace(os::toUtf8(q->PackagePath), row);
    }
    const auto rowOf = [&](const std::string& name, const TQuest* record) {
        if (record) {
            const auto it = rowByRecord.find(record);
            return it == rowByRecord.end() ? -1 : it->second;
        }
        const auto it = rowByName.find(name);
        return it == rowByName.end() ? -1 : it->second;
    };
    const int current = rowOf(place.Current, place.CurrentNew);
    if (current >= 0)
        DGQuest->selectionModel()->setCurrentIndex(model.index(current, place.Column),
                                                   QItemSelectionModel::NoUpdate);
    QItemSelection selection;
    const auto select = [&](int row) {
        if (row >= 0) selection.select(model.index(row, 0), model.index(row, QuestGridModel::kColumns - 1));
    };
    for (const std::string& name : place.Selected)
        select(rowOf(name, nullptr));
    for (const TQuest* q : place.SelectedNew)
        select(rowOf({}, q));
    DGQuest->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    DGQuest->verticalScrollBar()->setValue(place.Scroll);
    UpdateCommands();
}

void TFormMain::ReloadQuestList() {
    // A dialog or the editor may hold a record of the list: the reload waits until it is closed.
    if (QApplication::activeModalWidget()) {
        ReloadTimer->start();
        return;
    }
    ReloadTimer->stop();  // F5 during a burst: one reload is enough
    WatchFiles();
    const GridPlace place = SavePlace();
    std::vector<std::string> names;
    const bool listable = QuestFolderListable(Game);
    if (listable) names = os::listFiles(Game.Quests(), "*.pkg");
    const std::set<std::string> present(names.begin(), names.end());

    // The records kept: those whose package is the file they were read from (all of them when the
    // folder cannot be listed just now), and the unsaved new quests, which stay last.
    TQuestList kept, unsaved, dropped;
    std::set<std::string> keptNames;
    for (auto& q : Quests) {
        if (q->PackagePath.empty()) {
            unsaved.push_back(std::move(q));
            continue;
        }
        const std::string name = os::toUtf8(q->PackagePath);
        const auto stamp = Stamps_.find(name);
        if (!listable || (present.count(name) && stamp != Stamps_.end() && stamp->second == StampOf(name))) {
            keptNames.insert(name);
            kept.push_back(std::move(q));
        } else {
            dropped.push_back(std::move(q));
        }
    }
    Quests = std::move(kept);
    dropped.clear();  // their packages are let go before they are read again
    {
        const TListingSources sources(Game);
        for (const std::string& name : names) {
            if (keptNames.count(name)) continue;
            if (std::unique_ptr<TQuest> q = LoadListedPackage(Game, name, nullptr, &sources.Sources()))
                InsertQuestSorted(Quests, std::move(q));
        }
    }
    for (auto& q : unsaved)
        Quests.push_back(std::move(q));
    try {
        RefreshConnectedFlags(Quests);
    } catch (const ErrorQX&) {
        // A list that cannot be read now leaves the flags as they were; Connect says why.
    } catch (const AbortQX&) {
    }
    TakeStamps();
    RefreshGrid();
    RestorePlace(place);
    FindUnreadable();
}

void TFormMain::SortGrid(int column) {
    QuestGridModel& model = DGQuest->Model();
    const Qt::SortOrder order = model.SortColumn() == column && model.SortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    const GridPlace place = SavePlace();
    model.SetSort(column, order);
    DGQuest->ShowSort();
    RegWriteString(u"", u"QuestSort",
                   W(QStringLiteral("%1,%2").arg(column).arg(order == Qt::DescendingOrder ? "desc" : "asc")));
    RefreshGrid();
    RestorePlace(place);
    DGQuest->scrollTo(DGQuest->currentIndex());
}

QString TFormMain::UndoText(const char16_t* key, const char16_t* manyKey,
                            const std::vector<const TQuest*>& quests) {
    if (quests.size() == 1) {
        QString name = Q(quests[0]->Name);
        return LangQ(key).arg(name.replace('&', "&&"));  // a menu text: "&" would make a mnemonic
    }
    return LangQ(manyKey).arg(quests.size());
}

void TFormMain::PushUndo(UndoStep step) {
    Undo_.push_back(std::move(step));
    UpdateUndo();
}

void TFormMain::UpdateUndo() {
    if (!MMEditUndo) return;
    const bool can = !Undo_.empty();
    MMEditUndo->setEnabled(can);
    MMEditUndo->setText(can ? Undo_.back().Text : LangQ(u"Undo.Menu"));
    const QString why = can ? QString() : LangQ(u"Undo.Nothing");
    MMEditUndo->setToolTip(can ? MMEditUndo->text() : why);
    MMEditUndo->setStatusTip(why);
}

void TFormMain::MMEditUndoClick() {
    if (Undo_.empty()) return;
    // A step that is refused is dropped: what it would put back is no longer what it changed.
    const UndoStep step = std::move(Undo_.back());
    Undo_.pop_back();
    const auto fileName = [](const std::string& path) {
        return QFileInfo(QString::fromStdString(path)).fileName();
    };
    QString refusal;
    // The list is read again once anything was put back, also when a later part fails; the
    // message comes after, when the game folder's lock is let go.
    struct AtEnd {
        TFormMain& form;
        bool reload = false;
        ~AtEnd() {
            if (reload) Handler([this] { form.ReloadQuestList(); })();
            form.UpdateUndo();
        }
    } atEnd{*this};
    {
        TGameFolderLock lock(Game);  // from the checks to the last write
        for (const TrashedFile& t : step.Trashed) {
            if (!refusal.isEmpty()) break;
            if (!TrashRestores())
                refusal = LangQ(u"Undo.NoRestore").arg(fileName(t.Original));
            else if (os::fileExists(t.Original))
                refusal = LangQ(u"Undo.NameTaken").arg(fileName(t.Original));
            else if (!os::fileExists(t.File))
                refusal = LangQ(u"Undo.TrashGone").arg(fileName(t.Original));
        }
        if (refusal.isEmpty()) {
            const TConnectionFilesState now = ReadConnectionFilesState(Game);
            if (now.List != step.After.List)
                refusal = LangQ(u"Undo.Changed").arg("Tolvarin.txt");
            else if (now.History != step.After.History)
                refusal = LangQ(u"Undo.Changed").arg("Tolvarin.hst");
        }
        for (const TrashedFile& t : step.Trashed) {
            if (!refusal.isEmpty()) break;
            if (RestoreFromTrash(t)) {
                atEnd.reload = true;
                continue;
            }
            const int code = errno;
            refusal = code == ENOENT ? LangQ(u"Undo.TrashGone").arg(fileName(t.Original))
                      : code == EEXIST
                          ? LangQ(u"Undo.NameTaken").arg(fileName(t.Original))
                          : LangQ(u"Undo.Failed").arg(QString::fromStdString(os::causeText(code)));
        }
        if (refusal.isEmpty()) {
            atEnd.reload = true;
            const std::string changed = RestoreConnectionFilesState(Game, step.Before, step.After);
            if (!changed.empty()) refusal = LangQ(u"Undo.Changed").arg(QString::fromStdString(changed));
        }
    }
    if (!refusal.isEmpty())
        CurrentDialogs().message(this, refusal, windowTitle(), MsgIcon::Error, MsgButtons::Ok);
}
