/*
 * Builds the message that refuses the editor's texts, checking in a fixed order and stopping at
 * the first fault: the typed file name of a quest without a file, then a file already at the
 * package path, then the name, item texts and link lines through FindQuestTextFault. Each message
 * is a field label, ": " and a reason from the language table. RefuseEditTexts shows that message
 * as an error box.
 */
#include "ui/EditRefusal.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "quest/PackageName.h"
#include "quest/Quest.h"
#include "quest/QuestText.h"

#include <QWidget>

namespace {

QString field(const char16_t* key) {
    return LangQ(key);
}

// Drops one trailing colon from the label, so "File name:" becomes "File name" before ": " is
// added.
QString fileField() {
    QString label = LangQ(u"FormEdit.FileName");
    if (label.endsWith(u':')) label.chop(1);
    return label;
}

}  // namespace

QString EditRefusal(const TQuest& quest, const QString& fileName, const QString& name,
                    const QString& itemName, const QString& itemText) {
    // The package path as the save will take it.
    WStr path = quest.PackagePath;
    // Only a quest without a file takes its path from the typed name; an empty typed name skips
    // both file checks.
    if (path.empty()) {
        path = TypedPackagePath(W(fileName));
        if (!path.empty() && PackageNameFaultOf(WView(path)) != PackageNameFault::None)
            return fileField() + ": " + LangQ(u"FormEdit.ErrorFileName");
    }
    if (!path.empty()) {
        // A non-empty result is put after the reason in the message.
        const std::string foreign = quest.ForeignFileAt(path);
        if (!foreign.empty())
            return fileField() + ": " + LangQ(u"FormEdit.ErrorFileExists") + " " +
                   QString::fromStdString(foreign);
    }

    // The name goes through DescriptionValue and the item texts are trimmed, so the check sees
    // them in that form.
    const auto fault =
        FindQuestTextFault(DescriptionValue(W(name)), TrimQX(W(itemName)), TrimQX(W(itemText)), quest);
    if (!fault) return {};
    QString where;
    switch (fault->Field) {
    case QuestField::Name:
        where = field(u"FormEdit.FieldQuestName");
        break;
    case QuestField::ItemName:
        where = field(u"FormEdit.FieldItemName");
        break;
    case QuestField::ItemText:
        where = field(u"FormEdit.FieldItemText");
        break;
    case QuestField::Links:
        where = field(u"FormEdit.FieldLinks") + " " + QString::number(fault->Picture + 1);
        break;
    }
    // Any fault other than Brace or Comment gets the line-end reason.
    const char16_t* reason = fault->Fault == TextFault::Brace     ? u"FormEdit.ErrorTextBrace"
                             : fault->Fault == TextFault::Comment ? u"FormEdit.ErrorTextComment"
                                                                  : u"FormEdit.ErrorTextLineEnd";
    return where + ": " + LangQ(reason);
}

bool RefuseEditTexts(QWidget* owner, const TQuest* quest, const QString& fileName, const QString& name,
                     const QString& itemName, const QString& itemText) {
    // A null quest gives an empty refusal, so no box is shown and false is returned.
    const QString refusal = quest ? EditRefusal(*quest, fileName, name, itemName, itemText) : QString();
    if (refusal.isEmpty()) return false;
    CurrentDialogs().message(owner, refusal, owner->windowTitle(), MsgIcon::Error, MsgButtons::Ok);
    return true;
}
