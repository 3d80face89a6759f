#pragma once
// The quest editor's refusal of texts the quest's files cannot keep: a file name the quest list
// cannot carry or that names another file, and names, texts and link lines its description cannot
// hold. The rules live in quest/ (PackageName.h, QuestText.h, TQuest::ForeignFileAt); this gives
// their message, naming the field.
#include <QString>

class QWidget;
class TQuest;

// The message for the editor's texts as they stand (fileName only counts for a quest without a
// file yet), or "" when Ok may store and save them.
QString EditRefusal(const TQuest& quest, const QString& fileName, const QString& name,
                    const QString& itemName, const QString& itemText);

// Shows EditRefusal's message in a message box of owner, with owner's caption; true when there was
// one. No quest: nothing to refuse.
bool RefuseEditTexts(QWidget* owner, const TQuest* quest, const QString& fileName, const QString& name,
                     const QString& itemName, const QString& itemText);
