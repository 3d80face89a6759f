// What the main window shows of its quests and their selection: the grid's refresh, which
// commands are enabled and, where one is not, why (its tooltip; for Connect also the status line,
// from the same rule), how many rows the filter shows, how many packages could not be read and
// whether the game's pictures can be.
#include "ui/FormMain.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "platform/CodePage.h"
#include "quest/Connectability.h"
#include "quest/Connection.h"
#include "quest/GameImageStore.h"
#include "quest/QuestInstall.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <utility>

TQuest* TFormMain::QuestAt(int row) const {
    const int i = DGQuest->Model().QuestIndex(row);  // the filter may hide quests
    return i >= 0 ? Quests[static_cast<size_t>(i)].get() : nullptr;
}

TQuest* TFormMain::SelectedQuest() const {
    const QModelIndex current = DGQuest->currentIndex();
    return current.isValid() ? QuestAt(current.row()) : nullptr;
}

std::vector<const TQuest*> TFormMain::SelectedQuests() const {
    std::vector<const TQuest*> quests;
    const auto [top, bottom] = DGQuest->SelectionRows();
    for (int r = top; r <= bottom; ++r)
        if (const TQuest* q = QuestAt(r)) quests.push_back(q);
    return quests;
}

void TFormMain::UpdateCommands(TQuest* quest) {
    if (!quest) quest = SelectedQuest();
    const auto [top, bottom] = DGQuest->SelectionRows();
    const std::vector<const TQuest*> selected = quest ? SelectedQuests() : std::vector<const TQuest*>();
    // Where a command cannot run, its button says why; for Connect the status line says it too.
    // A connection file that may not be written stops both ways, whatever the selection.
    const bool readOnly = !ReadOnlyFile_.empty();
    const ConnectRefusal refusal = readOnly ? ConnectRefusal::ReadOnly : ConnectRefusalOf(selected);
    const bool canConnect = refusal == ConnectRefusal::None;
    const bool canDisconnect = !readOnly && std::any_of(selected.begin(), selected.end(),
                                                        [](const TQuest* q) { return q->Connected; });
    const QString noQuest = LangQ(u"Tip.NoQuest");
    const QString readOnlyTip =
        readOnly ? LangQ(u"ListState.ReadOnlyFile").arg(Q(os::fromUtf8(ReadOnlyFile_))) : QString();
    ButtonConnect->setEnabled(canConnect);
    ButtonDisconnect->setEnabled(canDisconnect);
    ButtonDelete->setEnabled(quest != nullptr);
    ButtonEdit->setEnabled(quest != nullptr && top == bottom);
    ButtonConnect->setToolTip(canConnect ? QString()
                              : readOnly ? readOnlyTip
                                         : LangQ(ConnectRefusalKey(refusal)));
    ButtonDisconnect->setToolTip(canDisconnect ? QString()
                                 : readOnly    ? readOnlyTip
                                 : quest       ? LangQ(u"Tip.NotConnected")
                                               : noQuest);
    ButtonEdit->setToolTip(ButtonEdit->isEnabled() ? QString() : quest ? LangQ(u"Tip.SelectOne") : noQuest);
    ButtonDelete->setToolTip(quest ? QString() : noQuest);
    MMFileEdit->setEnabled(ButtonEdit->isEnabled());
    MMFileDelete->setEnabled(ButtonDelete->isEnabled());
    MMConnectConnect->setEnabled(canConnect);
    MMConnectDisconnect->setEnabled(canDisconnect);
    MMConnectToggle->setEnabled(canConnect || canDisconnect);

    // Nothing selected: nothing to explain; a read-only list is said whatever is selected.
    const QString why = readOnly                                           ? LangQ(ConnectRefusalKey(refusal))
                        : canConnect || refusal == ConnectRefusal::NoQuest ? QString()
                                                                           : ButtonConnect->toolTip();
    // Else one quest in several files (the same Id), until the user removes the extra ones.
    LabelStatus->setText(why.isEmpty() ? DuplicateStatus_ : why);
    LabelStatus->setToolTip(why.isEmpty() ? DuplicateStatusTip_
                                          : why);  // whole, where the status line cuts it

    const QuestGridModel& model = DGQuest->Model();
    LabelShown->setText(
        !model.Filtered() ? QString() : LangQ(u"Status.Shown").arg(model.ShownCount()).arg(Quests.size()));
    LabelShown->setVisible(!LabelShown->text().isEmpty());
    LabelLost->setText(
        Unreadable.empty()
            ? QString()
            : QStringLiteral("<a href=\"lost\">%1</a>")
                  .arg(LangCount(u"Status.Lost", static_cast<long long>(Unreadable.size())).toHtmlEscaped()));
    LabelLost->setVisible(!Unreadable.empty());
}

void TFormMain::RefreshGrid() {
    // The grid keeps a current row, as a grid with a fixed header row always has one.
    const QModelIndex before = DGQuest->currentIndex();
    const int row = before.isValid() ? before.row() : 0;
    const int column = before.isValid() ? before.column() : 0;
    ReadOnlyFile_ = ReadOnlyConnectionFile(Game);  // once per refresh, not for each row or click
    ReadNumbers();
    FindDuplicates();
    DGQuest->Model().Refresh();
    if (!DGQuest->currentIndex().isValid()) {
        const int rows = DGQuest->Model().rowCount();
        DGQuest->setCurrentIndex(DGQuest->Model().index(std::min(row, rows - 1), column));
    }
    DGQuest->viewport()->update();
    UpdateCommands();
}

void TFormMain::FindDuplicates() {
    // The rows' name cells are marked, with the files of the same Id as the rows' tooltip; the
    // status line names them all.
    QStringList groups;
    std::unordered_map<const TQuest*, QString> rows;
    for (const std::vector<const TQuest*>& group : DuplicateIds(Quests)) {
        QStringList files;
        for (const TQuest* q : group)
            files << Q(q->PackagePath);
        const QString joined = files.join(QStringLiteral(", "));
        groups << joined;
        for (const TQuest* q : group)
            rows.emplace(q, LangQ(u"ArchiveInstall.DuplicateTip").arg(joined));
    }
    DGQuest->Model().SetDuplicates(std::move(rows));
    const QString all = groups.join(QStringLiteral("; "));
    DuplicateStatus_ = groups.isEmpty() ? QString() : LangQ(u"ArchiveInstall.DuplicateIds").arg(all);
    DuplicateStatusTip_ = groups.isEmpty() ? QString() : LangQ(u"ArchiveInstall.DuplicateTip").arg(all);
}

void TFormMain::FindUnreadable() {
    Unreadable = FindUnreadablePackages(Game, Quests);
    UpdateCommands();
}

void TFormMain::CheckGamePictures() {
    // Without this, missing game pictures show only as black pictures and an empty browser.
    const std::string problem = GamePicturesProblem(Game);
    LabelGamePictures->setText(problem.empty() ? QString() : LangQ(u"GamePictures.Status"));
    LabelGamePictures->setToolTip(
        problem.empty() ? QString() : LangQ(u"FormGameImage.Message").arg(QString::fromStdString(problem)));
    LabelGamePictures->setVisible(!problem.empty());
}

void TFormMain::ShowNotListed() {
    if (NotListedText_.isEmpty()) return;
    const QString text = std::exchange(NotListedText_, QString());
    CurrentDialogs().message(this, text, windowTitle(), MsgIcon::Error, MsgButtons::Ok);
}
